/*
 * Runs threads against a work record that lives on the test's stack, and checks what their handles
 * report while they run and after they end. The thread stops at a manual-reset event until the
 * test sets it, so a wait that should time out does so however the threads are scheduled. The
 * thread writes plain fields with no lock. The test reads them only after a wait on the thread, or
 * on an event set after the write, has succeeded.
 */
#include "platform/lasterror.h"
#include "platform/thread.h"

#include <cstring>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using qzplat::tEvent;
using qzplat::tEventReset;
using qzplat::tThreadHandle;
using qzplat::tWaitResult;

struct tWork {
    // Manual reset keeps the event signaled once set, so a thread that reaches its wait late still
    // passes.
    tEvent go{tEventReset::kManual};
    tEvent named{tEventReset::kManual};
    uint32_t seenId = 0;
    int result = 0; // written by the thread, read after a wait
    std::string name;
};

void recordAndWait(void* a_p) {
    auto* l_pWork = static_cast<tWork*>(a_p);
    l_pWork->seenId = qzplat::currentThreadId();
    l_pWork->go.wait();
    l_pWork->result = 42;
}

void reportName(void* a_p) {
    auto* l_pWork = static_cast<tWork*>(a_p);
    // The name is set from outside after the thread has started; without this wait the thread
    // could read its name too early.
    l_pWork->named.wait();
    char l_name[16] = {};
    pthread_getname_np(pthread_self(), l_name, sizeof l_name);
    l_pWork->name = l_name;
}

TEST(Thread, HandleCanBeWaitedOnRepeatedlyAndTimesOut) {
    tWork l_work;
    tThreadHandle l_thread = qzplat::startThread(recordAndWait, &l_work);
    ASSERT_TRUE(l_thread.isOpen());
    EXPECT_EQ(l_thread.wait(20), tWaitResult::kTimedOut);
    l_work.go.set();
    EXPECT_EQ(l_thread.wait(), tWaitResult::kSignaled);
    // An ended thread stays signaled, so a second wait and a zero-time poll succeed too, unlike a
    // second pthread_join.
    EXPECT_EQ(l_thread.wait(), tWaitResult::kSignaled);
    EXPECT_EQ(l_thread.wait(0), tWaitResult::kSignaled);
    EXPECT_EQ(l_work.result, 42);
    EXPECT_NE(l_thread.id(), 0u);
    EXPECT_EQ(l_work.seenId, l_thread.id());
    EXPECT_NE(qzplat::currentThreadId(), l_thread.id());
    EXPECT_EQ(qzplat::currentThreadId(), qzplat::currentThreadId());
}

struct tSharedWait {
    tThreadHandle target;
    tWork* pWork;
    int seen = 0;
};

void waitForTarget(void* a_p) {
    auto* l_pWait = static_cast<tSharedWait*>(a_p);
    // After any other wait result seen stays 0, which the test tells apart from 42.
    if (l_pWait->target.wait() == tWaitResult::kSignaled) {
        l_pWait->seen = l_pWait->pWork->result;
    }
}

TEST(Thread, SeveralThreadsWaitOnOneThread) {
    tWork l_work;
    tThreadHandle l_target = qzplat::startThread(recordAndWait, &l_work);
    // All four records exist before the first waiter starts. The vector must not grow afterwards,
    // because the threads hold pointers to its elements.
    std::vector<tSharedWait> l_waits(4, tSharedWait{l_target, &l_work});
    std::vector<tThreadHandle> l_waiters;
    for (auto& l_wait : l_waits) {
        l_waiters.push_back(qzplat::startThread(waitForTarget, &l_wait));
    }
    l_work.go.set();
    for (auto& l_waiter : l_waiters) {
        EXPECT_EQ(l_waiter.wait(), tWaitResult::kSignaled);
    }
    for (const auto& l_wait : l_waits) {
        EXPECT_EQ(l_wait.seen, 42);
    }
    EXPECT_NE(l_waiters[0].id(), l_waiters[1].id());
}

TEST(Thread, ClosingTheHandleLetsTheThreadRunOn) {
    struct tArgs {
        tWork work;
        tEvent done{tEventReset::kManual};
    } l_args;
    tThreadHandle l_thread = qzplat::startThread(
        [](void* a_p) {
            auto* l_pArgs = static_cast<tArgs*>(a_p);
            recordAndWait(&l_pArgs->work);
            l_pArgs->done.set();
        },
        &l_args);
    tThreadHandle l_copy = l_thread;
    l_thread.close();
    EXPECT_FALSE(l_thread.isOpen());
    EXPECT_EQ(l_thread.id(), 0u);
    EXPECT_EQ(l_thread.wait(), tWaitResult::kFailed);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidHandle);
    // Closing one handle leaves the copy usable, and the thread still stands at its gate.
    EXPECT_EQ(l_copy.wait(10), tWaitResult::kTimedOut);
    l_copy.close(); // the last handle: the thread detaches and frees itself when it ends
    l_args.work.go.set();
    // With no handle left, this event is how the test learns that result has been written.
    EXPECT_EQ(l_args.done.wait(), tWaitResult::kSignaled);
    EXPECT_EQ(l_args.work.result, 42);
}

TEST(Thread, NameIsSetForDebuggersAndPriorityReportsNormal) {
    tWork l_work;
    tThreadHandle l_thread = qzplat::startThread(reportName, &l_work);
    EXPECT_TRUE(l_thread.setName("vorbex-and-a-long-tail"));
    l_work.named.set();
    EXPECT_EQ(l_thread.wait(), tWaitResult::kSignaled);
    // Linux keeps 15 characters and a terminating NUL, so the 22 characters given are cut after
    // "lo".
    EXPECT_EQ(l_work.name, "vorbex-and-a-lo");
    EXPECT_FALSE(l_thread.setName("late"));
    EXPECT_EQ(l_thread.priority(), qzplat::kThreadPriorityNormal);
    EXPECT_TRUE(l_thread.setPriority(qzplat::kThreadPriorityNormal));
}

TEST(Thread, StartWithoutProcedureFails) {
    tThreadHandle l_thread = qzplat::startThread(nullptr, nullptr);
    EXPECT_FALSE(l_thread.isOpen());
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidParameter);
}

} // namespace
