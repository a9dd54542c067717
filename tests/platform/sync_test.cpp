/*
 * Checks the critical section, the two kinds of event and waiting for threads. Worker functions
 * get a pointer to data on the test's stack, so the tests wait for their threads before that data
 * goes away. Counters show how many threads came through, and a wait with a time limit tells a
 * blocked thread from one that has ended.
 */
#include "platform/sync.h"
#include "platform/thread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

using qzplat::tEvent;
using qzplat::tEventReset;
using qzplat::tWaitResult;

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    qzplat::tCriticalSection l_section;
    int l_counter = 0; // plain int: the sanitizer sees any unguarded access
    // Captures nothing, so it converts to a plain function pointer; its data comes in through the
    // argument instead.
    const auto l_work = [](void* a_p) {
        auto* l_pArgs = static_cast<std::pair<qzplat::tCriticalSection*, int*>*>(a_p);
        for (int l_i = 0; l_i < 1000; ++l_i) {
            std::lock_guard<qzplat::tCriticalSection> l_outer(*l_pArgs->first);
            // The same thread locks a second time, which would block for good if the section were
            // not recursive. Others get in only after both guards are gone.
            std::lock_guard<qzplat::tCriticalSection> l_inner(*l_pArgs->first);
            ++*l_pArgs->second;
        }
    };
    std::pair<qzplat::tCriticalSection*, int*> l_args(&l_section, &l_counter);
    std::vector<qzplat::tThreadHandle> l_threads;
    for (int l_i = 0; l_i < 4; ++l_i) {
        l_threads.push_back(qzplat::startThread(l_work, &l_args));
        ASSERT_TRUE(l_threads.back().isOpen());
    }
    for (auto& l_thread : l_threads) {
        EXPECT_EQ(l_thread.wait(), tWaitResult::kSignaled);
    }
    // 4 threads times 1000 rounds; a lost update would leave less.
    EXPECT_EQ(l_counter, 4000);
}

// One row of the event table: how the event is created and what two waits in a row must return.
struct tEventCase {
    tEventReset reset;
    bool initiallySet;
    tWaitResult first;
    tWaitResult second; // right after the first wait
};

TEST(Event, SetResetAndWaitPerKind) {
    const tEventCase kCases[] = {
        {tEventReset::kAuto, false, tWaitResult::kTimedOut, tWaitResult::kTimedOut},
        {tEventReset::kAuto, true, tWaitResult::kSignaled, tWaitResult::kTimedOut},
        {tEventReset::kManual, false, tWaitResult::kTimedOut, tWaitResult::kTimedOut},
        {tEventReset::kManual, true, tWaitResult::kSignaled, tWaitResult::kSignaled},
    };
    for (const auto& l_case : kCases) {
        const bool l_manual = l_case.reset == tEventReset::kManual;
        SCOPED_TRACE(l_manual ? "manual" : "auto");
        tEvent l_event(l_case.reset, l_case.initiallySet);
        EXPECT_EQ(l_event.wait(10), l_case.first);
        // A wait of 0 only looks. The first wait has used up an automatic event, while a manual
        // one is still set.
        EXPECT_EQ(l_event.wait(0), l_case.second);
        l_event.set();
        l_event.set(); // a second set does not count twice
        EXPECT_EQ(l_event.wait(0), tWaitResult::kSignaled);
        // The two sets left a single signal, which the wait before has taken from the automatic
        // event.
        EXPECT_EQ(l_event.wait(0), l_manual ? tWaitResult::kSignaled : tWaitResult::kTimedOut);
        // Only the manual event is still set here, so this is the call that clears it.
        l_event.reset();
        EXPECT_EQ(l_event.wait(0), tWaitResult::kTimedOut);
    }
}

struct tWaiters {
    tEvent* pEvent;
    // Atomic because several waiting threads may count at the same time.
    std::atomic<int> woken{0};
};

void waitOnce(void* a_p) {
    auto* l_pWaiters = static_cast<tWaiters*>(a_p);
    if (l_pWaiters->pEvent->wait() == tWaitResult::kSignaled) {
        ++l_pWaiters->woken;
    }
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
    tEvent l_event(tEventReset::kAuto);
    tWaiters l_waiters{&l_event};
    qzplat::tThreadHandle l_first = qzplat::startThread(waitOnce, &l_waiters);
    qzplat::tThreadHandle l_second = qzplat::startThread(waitOnce, &l_waiters);
    // A thread need not be waiting yet: the event stays set until one wait takes it.
    l_event.set();
    // One of the two ends; the other stays blocked until the next set.
    bool l_firstEnded = false;
    // Either thread may get the signal, so both are polled in turn with short waits.
    for (;;) {
        if (l_first.wait(1) == tWaitResult::kSignaled) {
            l_firstEnded = true;
            break;
        }
        if (l_second.wait(1) == tWaitResult::kSignaled) {
            break;
        }
    }
    EXPECT_EQ(l_waiters.woken.load(), 1);
    // The thread that did not end must still be blocked; the time limit keeps this check from
    // hanging.
    EXPECT_EQ((l_firstEnded ? l_second : l_first).wait(50), tWaitResult::kTimedOut);
    // Releases the remaining thread, without which the unlimited waits below would not return.
    l_event.set();
    EXPECT_EQ(l_first.wait(), tWaitResult::kSignaled);
    EXPECT_EQ(l_second.wait(), tWaitResult::kSignaled);
    EXPECT_EQ(l_waiters.woken.load(), 2);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    tEvent l_event(tEventReset::kManual);
    tWaiters l_waiters{&l_event};
    std::vector<qzplat::tThreadHandle> l_threads;
    for (int l_i = 0; l_i < 3; ++l_i) {
        l_threads.push_back(qzplat::startThread(waitOnce, &l_waiters));
    }
    // A manual event stays set, so a thread that reaches its wait only after this call gets
    // through as well.
    l_event.set();
    for (auto& l_thread : l_threads) {
        EXPECT_EQ(l_thread.wait(), tWaitResult::kSignaled);
    }
    EXPECT_EQ(l_waiters.woken.load(), 3);
}

} // namespace
