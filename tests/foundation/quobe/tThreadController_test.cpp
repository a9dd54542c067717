/*
 * Checks when a thread controller may start a thread, using a worker whose body blocks until the
 * test releases it. m_entered tells the test that the body was reached, and m_release holds it
 * there, so the running state can be examined without racing against the thread's end. A restart
 * needs finish first. A start refused because the worker runs leaves the thread and its handle
 * alone, while a start under a held error drops the handle of the ended thread.
 */
#include "foundation/quobe/tThreadController.h"

#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using nQZQUOBES100::tStatus;

// A worker as the system builds them: it holds its body until released, and its owner's
// destructor releases and joins it before the controller goes.
class tWorker : public quobe::iThread, public quobe::tThreadController {
public:
    ~tWorker() override {
        // The release comes before the wait, or a blocked body would hold the destructor for ever.
        // The join is needed before the events are destroyed, as the body still uses them. The
        // handle is invalid when no thread was started or a failed start dropped it.
        m_release.set();
        if (isHandleValid()) {
            handle().wait();
        }
    }

    void run() override {
        m_runThreadId = qzplat::currentThreadId();
        ++m_runs;
        // Signalled after the id and the count are stored, so a test that has waited for it can
        // read both.
        m_entered.set();
        m_release.wait();
    }

    // Starts the worker on a clean status and waits until its body runs; the thread's id.
    uint32_t startAndEnter() {
        tStatus l_status;
        start(*this, &l_status);
        EXPECT_EQ(l_status.code, 0);
        // The event is auto-reset: this wait uses the signal up, so the next call waits for the
        // next run and not for this one.
        EXPECT_EQ(m_entered.wait(), qzplat::tWaitResult::kSignaled);
        return threadId();
    }

    // Lets the running body end and joins it, as an owner does before a restart.
    void finish() {
        m_release.set();
        ASSERT_EQ(handle().wait(), qzplat::tWaitResult::kSignaled);
        // Comes after the join, since clearing the mark earlier would let a new start through
        // while the old body still runs.
        clearRunning();
        // The event is manual-reset and stays set, so without this the next body would run
        // straight through. Resetting before the join could block the old body again.
        m_release.reset();
    }

    std::atomic<int> m_runs{0};
    std::atomic<uint32_t> m_runThreadId{0};
    qzplat::tEvent m_entered{qzplat::tEventReset::kAuto};
    qzplat::tEvent m_release{qzplat::tEventReset::kManual};
};

TEST(ThreadController, StartRunsTheBodyOnItsOwnThread) {
    tWorker l_worker;
    EXPECT_FALSE(l_worker.isRunning());
    EXPECT_EQ(l_worker.threadId(), 0u);

    tStatus l_status;
    l_worker.start(l_worker, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_TRUE(l_worker.isRunning());
    EXPECT_TRUE(l_worker.isHandleValid());
    EXPECT_NE(l_worker.threadId(), 0u);
    EXPECT_NE(l_worker.threadId(), qzplat::currentThreadId());
    EXPECT_EQ(l_worker.threadId(), l_worker.handle().id());
    ASSERT_EQ(l_worker.m_entered.wait(), qzplat::tWaitResult::kSignaled);
    EXPECT_EQ(l_worker.m_runThreadId, l_worker.threadId());
}

TEST(ThreadController, StartWhileRunningIsRefused) {
    tWorker l_worker;
    const uint32_t l_firstId = l_worker.startAndEnter();

    tStatus l_status;
    l_worker.start(l_worker, &l_status);
    EXPECT_EQ(l_status.code, -52016);
    EXPECT_STREQ(l_status.component, "vorbex");
    EXPECT_STREQ(l_status.file, "foundation/quobe/tThreadController.cpp");
    EXPECT_EQ(l_status.line, 56u);
    EXPECT_EQ(l_worker.threadId(), l_firstId);
    EXPECT_TRUE(l_worker.isRunning());
    EXPECT_TRUE(l_worker.isHandleValid());

    l_worker.finish();
    EXPECT_EQ(l_worker.m_runs, 1) << "nothing else was started";
}

TEST(ThreadController, StartAgainAfterTheFirstThreadEnded) {
    tWorker l_worker;
    const uint32_t l_firstId = l_worker.startAndEnter();
    l_worker.finish();
    EXPECT_TRUE(l_worker.isHandleValid()) << "the first handle is held until the next start";

    EXPECT_NE(l_worker.startAndEnter(), l_firstId);
    EXPECT_TRUE(l_worker.isRunning());
    l_worker.finish();
    EXPECT_EQ(l_worker.m_runs, 2);
}

TEST(ThreadController, HeldErrorStartsNothingAndDropsTheOldHandle) {
    tWorker l_worker;
    l_worker.startAndEnter();
    l_worker.finish();

    tStatus l_failed;
    l_failed.setCode(-7, "other", "earlier", 3);
    // The first thread has ended and its mark is cleared, so the held error alone stops this
    // start. The old handle goes all the same, and the id reads 0 again.
    l_worker.start(l_worker, &l_failed);
    EXPECT_EQ(l_failed.code, -7);
    EXPECT_EQ(l_failed.line, 3u);
    EXPECT_FALSE(l_worker.isRunning());
    EXPECT_FALSE(l_worker.isHandleValid());
    EXPECT_EQ(l_worker.threadId(), 0u);
    EXPECT_EQ(l_worker.m_runs, 1);
}

} // namespace
