// Critical sections, events and sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qzplat {

// A wait without a time limit.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class tWaitResult { kSignaled, kTimedOut, kFailed };

// A critical section. Recursive: the thread that holds it may enter it again, and leaves it as
// often as it entered. Usable with std::lock_guard.
class tCriticalSection {
public:
    tCriticalSection() = default;
    tCriticalSection(const tCriticalSection&) = delete;
    tCriticalSection& operator=(const tCriticalSection&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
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
