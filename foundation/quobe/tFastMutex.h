// The lock record of the whole system: a critical section and its initialised flag.
#pragma once

#include "platform/sync.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

// Recursive, like every critical section of the system. Usable with std::lock_guard.
class tFastMutex {
public:
    tFastMutex() : m_Initialized(true) {}
    tFastMutex(const tFastMutex&) = delete;
    tFastMutex& operator=(const tFastMutex&) = delete;
    ~tFastMutex() { m_Initialized = false; }

    void lock() { m_Section.lock(); }
    void unlock() { m_Section.unlock(); }

    bool isInitialized() const { return m_Initialized; }

private:
    qzplat::tCriticalSection m_Section;
    bool m_Initialized;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
