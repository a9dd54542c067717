// Critical sections, events and sleeping.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qzplat {

// A wait without a time limit.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class tWaitResult { kSignaled, kTimedOut, kFailed };

// A critical section. Recursive: the thread that holds it may enter it again, and leaves it as
// often as it entered. Usable with std::lock_guard.
//
// Uncontended, entering and leaving cost one atomic exchange each and no call into the C
// library: the property bag takes it around every operation. Contended, a waiter sleeps on
// the state word.
class tCriticalSection {
public:
    tCriticalSection() = default;
    tCriticalSection(const tCriticalSection&) = delete;
    tCriticalSection& operator=(const tCriticalSection&) = delete;

    void lock() {
        const pthread_t l_self = pthread_self();
        // Only this thread ever stores its own identity, and it clears it before leaving, so
        // seeing it means this thread holds the section.
        if (m_owner.load(std::memory_order_relaxed) == l_self) {
            ++m_depth;
            return;
        }
        int l_free = kFree;
        if (!m_state.compare_exchange_strong(l_free, kHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
            waitForState();
        }
        m_owner.store(l_self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void unlock() {
        if (--m_depth != 0) {
            return;
        }
        m_owner.store(pthread_t{}, std::memory_order_relaxed);
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) {
            m_state.notify_one();
        }
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithWaiters = 2;

    void waitForState();

    std::atomic<int> m_state{kFree};
    std::atomic<pthread_t> m_owner{};
    uint32_t m_depth = 0; // read and written only by the holder
};

enum class tEventReset { kAuto, kManual };

// An event. Auto-reset: a wait that sees it set clears it, so one set releases one waiter.
// Manual-reset: it stays set, releasing every waiter, until reset.
class tEvent {
public:
    explicit tEvent(tEventReset a_reset, bool a_initiallySet = false);
    tEvent(const tEvent&) = delete;
    tEvent& operator=(const tEvent&) = delete;

    void set();
    void reset();
    // kSignaled or kTimedOut; a_timeoutMs may be kInfinite.
    tWaitResult wait(uint32_t a_timeoutMs = kInfinite);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    const bool m_manual;
    bool m_set;
};

void sleepMs(uint32_t a_milliseconds);

} // namespace qzplat
