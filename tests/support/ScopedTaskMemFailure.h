// Makes chosen task-memory requests fail while it lives.
#pragma once

#include "platform/taskmem.h"

#include <atomic>
#include <cstddef>
#include <functional>

namespace qztest {

class ScopedTaskMemFailure {
public:
    // a_refuse is asked with the size of every request; true makes that request fail.
    explicit ScopedTaskMemFailure(std::function<bool(size_t)> a_refuse)
        : m_refuse(std::move(a_refuse)) {
        qzplat::setTaskMemFailHook(&ScopedTaskMemFailure::hook, this);
    }
    ~ScopedTaskMemFailure() { qzplat::setTaskMemFailHook(nullptr, nullptr); }
    ScopedTaskMemFailure(const ScopedTaskMemFailure&) = delete;
    ScopedTaskMemFailure& operator=(const ScopedTaskMemFailure&) = delete;

    // Requests refused so far.
    int refused() const { return m_refused.load(); }

    // Refuses every request.
    static bool all(size_t) { return true; }

private:
    static bool hook(size_t a_bytes, void* a_pContext) {
        auto* l_pSelf = static_cast<ScopedTaskMemFailure*>(a_pContext);
        const bool l_refuse = l_pSelf->m_refuse(a_bytes);
        if (l_refuse) {
            ++l_pSelf->m_refused;
        }
        return l_refuse;
    }

    std::function<bool(size_t)> m_refuse;
    std::atomic<int> m_refused{0};
};

} // namespace qztest
