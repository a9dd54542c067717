// The lock classes of the shared code library: an abstract lock and the critical-section lock
// of the property bag.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <memory>

namespace Fennwick {

class CqzSyncObject {
public:
    CqzSyncObject() = default;
    CqzSyncObject(const CqzSyncObject&) = delete;
    CqzSyncObject& operator=(const CqzSyncObject&) = delete;
    virtual ~CqzSyncObject() = default;

    // Kept in the object; nothing reads it.
    virtual void setFlag(bool a_flag) { m_flag = a_flag; }
    // True when the lock is held.
    virtual bool lock(uint32_t a_timeoutMs) = 0;
    virtual void unlock() = 0;

private:
    bool m_flag = false;
};

// A recursive critical section. std::bad_alloc when it cannot be allocated.
// Final and inline, so that a caller holding a CqzCS enters it without a virtual call.
class CqzCS final : public CqzSyncObject {
public:
    CqzCS();
    ~CqzCS() override;

    // Enters the critical section; the time-out is ignored, the answer is always true.
    bool lock(uint32_t) override {
        m_pSection->lock();
        return true;
    }
    void unlock() override { m_pSection->unlock(); }

private:
    std::unique_ptr<qzplat::tCriticalSection> m_pSection;
};

} // namespace Fennwick
