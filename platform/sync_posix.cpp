#include "platform/sync.h"

#include <chrono>
#include <thread>

namespace qzplat {

void tCriticalSection::waitForState() {
    // Marks the section as awaited, so that the holder's leaving wakes a sleeper.
    while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
        m_state.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }
}

tEvent::tEvent(tEventReset a_reset, bool a_initiallySet)
    : m_manual(a_reset == tEventReset::kManual), m_set(a_initiallySet) {}

void tEvent::set() {
    // Notified under the lock: a waiter may destroy the event as soon as its wait returns.
    std::lock_guard<std::mutex> l_lock(m_mutex);
    m_set = true;
    if (m_manual) {
        m_condition.notify_all();
    } else {
        m_condition.notify_one();
    }
}

void tEvent::reset() {
    std::lock_guard<std::mutex> l_lock(m_mutex);
    m_set = false;
}

tWaitResult tEvent::wait(uint32_t a_timeoutMs) {
    std::unique_lock<std::mutex> l_lock(m_mutex);
    const auto l_isSet = [this] { return m_set; };
    if (a_timeoutMs == kInfinite) {
        m_condition.wait(l_lock, l_isSet);
    } else if (!m_condition.wait_for(l_lock, std::chrono::milliseconds(a_timeoutMs), l_isSet)) {
        return tWaitResult::kTimedOut;
    }
    if (!m_manual) {
        m_set = false;
    }
    return tWaitResult::kSignaled;
}

void sleepMs(uint32_t a_milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(a_milliseconds));
}

} // namespace qzplat
