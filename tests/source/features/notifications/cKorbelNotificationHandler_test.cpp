/*
 * Checks that item events posted to a handler reach the host's sink in order, one at a time, on
 * the handler's own thread. Events go in through a notifier or directly through post, wait in a
 * queue, and are taken by the thread once start was called. Setting a sink discards what is queued
 * and releases the sink before it, so tests set the sink before they post. Most checks come after
 * the handler is destroyed, since its destructor joins the thread and the record can no longer
 * change. The sink's reference count shows who still holds it.
 */
#include "source/features/notifications/cKorbelNotificationHandler.h"
#include "source/features/notifications/cKorbelNotifier.h"

#include "tests/support/ComRef.h"
#include "tests/support/FailingNothrowNew.h"
#include "tests/support/FakeExpert.h"
#include "tests/support/RecordingNotificationSink.h"
#include "tests/support/ScopedTaskMemFailure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qz::olm::WideString;
using qztest::RecordingNotificationSink;
using tEvent = RecordingNotificationSink::tEvent;

// The expert's side of the notifier: posts to whatever handler it has now.
class tTestNotifier : public sys::cKorbelNotifier {
public:
    // The pointer is not owned and may be null, in which case events are dropped without an error.
    explicit tTestNotifier(sys::cKorbelNotificationHandler* a_pHandler) : m_pHandler(a_pHandler) {}

    void notifyItemAdded(const WideString& a_rName, tStatus* a_pStatus) override {
        postItemAdded(m_pHandler, a_rName, a_pStatus);
    }
    void notifyItemRemoved(const WideString& a_rName, tStatus* a_pStatus) override {
        postItemRemoved(m_pHandler, a_rName, a_pStatus);
    }
    void notifyItemChanged(const WideString& a_rName, tStatus* a_pStatus) override {
        postItemChanged(m_pHandler, a_rName, a_pStatus);
    }

private:
    sys::cKorbelNotificationHandler* m_pHandler;
};

// The test's reference to a new sink.
class tSinkRef : public qztest::ComRef<RecordingNotificationSink> {
public:
    // Takes over the reference that create returns. A count of 1 therefore means that only the
    // test holds the sink, and 2 that the handler holds it too.
    tSinkRef() : ComRef(RecordingNotificationSink::create()) {}
};

class NotificationHandler : public testing::Test {
protected:
    // Makes the handler without starting its thread, so a test can fill the queue first. EXPECT is
    // used because ASSERT returns from the function, which a constructor does not allow.
    NotificationHandler() {
        tStatus l_status;
        m_pHandler = std::make_unique<sys::cKorbelNotificationHandler>(&m_owner, &l_status);
        EXPECT_EQ(l_status.code, 0);
    }

    void start() {
        tStatus l_status;
        m_pHandler->start(*m_pHandler, &l_status);
        ASSERT_EQ(l_status.code, 0);
    }

    // Posts one event with one name, the way the expert does.
    void post(uint32_t a_code, const char16_t* a_pName) {
        tStatus l_status;
        m_pHandler->post(a_code, names({a_pName}), &l_status);
        ASSERT_EQ(l_status.code, 0);
    }

    // The list is handed to post as a unique_ptr, which passes its ownership to the handler.
    static std::unique_ptr<sys::tKorbelNameList> names(std::vector<const char16_t*> a_names) {
        auto l_pNames = std::make_unique<sys::tKorbelNameList>();
        for (const char16_t* l_pName : a_names) {
            l_pNames->emplace_back(l_pName);
        }
        return l_pNames;
    }

    // Destroys the handler, joining its thread: nothing is delivered afterwards.
    void finish() { m_pHandler.reset(); }

    // Declared before the handler and so destroyed after it: the handler keeps this pointer and
    // passes it on with each event.
    qztest::FakeExpert m_owner;
    std::unique_ptr<sys::cKorbelNotificationHandler> m_pHandler;
};

// Joins the names of all events into one list, in order of delivery. Where one event ends and the
// next begins is lost, so tests that care look at the events themselves.
std::vector<std::u16string> namesOf(const std::vector<tEvent>& a_events) {
    std::vector<std::u16string> l_names;
    for (const tEvent& l_event : a_events) {
        l_names.insert(l_names.end(), l_event.names.begin(), l_event.names.end());
    }
    return l_names;
}

TEST_F(NotificationHandler, NothingPostedBeforeASinkIsDelivered) {
    // Repeated: the thread may be just taking an early event when the sink is set.
    for (int l_round = 0; l_round < 100; ++l_round) {
        tStatus l_status;
        // Each round needs a new handler that has had no sink yet.
        m_pHandler = std::make_unique<sys::cKorbelNotificationHandler>(&m_owner, &l_status);
        start();
        post(kKzSysEventItemAdded, u"Early1");
        post(kKzSysEventItemAdded, u"Early2");
        post(kKzSysEventItemRemoved, u"Early3");
        tSinkRef l_sink;
        m_pHandler->setHostSink(l_sink.get());
        post(kKzSysEventItemAdded, u"Late");
        ASSERT_TRUE(l_sink->waitForEvents(1));
        finish();
        // Compared after finish, so an early event that was delivered late would show up here too.
        ASSERT_EQ(namesOf(l_sink->events()), std::vector<std::u16string>{u"Late"})
            << "round " << l_round;
    }
}

TEST_F(NotificationHandler, SettingASinkDiscardsWhatIsQueued) {
    // Not started yet, so the events stay queued until the thread runs.
    tSinkRef l_first, l_second;
    m_pHandler->setHostSink(l_first.get());
    post(kKzSysEventItemAdded, u"Queued1");
    post(kKzSysEventItemChanged, u"Queued2");
    m_pHandler->setHostSink(l_second.get());
    // The count is back to 1 before the thread has ever run: the release happens in setHostSink
    // itself.
    EXPECT_EQ(l_first->references(), 1u) << "the replaced sink is released";
    post(kKzSysEventItemRemoved, u"After");
    start();
    ASSERT_TRUE(l_second->waitForEvents(1));
    finish();
    EXPECT_TRUE(l_first->events().empty());
    EXPECT_EQ(namesOf(l_second->events()), std::vector<std::u16string>{u"After"});
}

TEST_F(NotificationHandler, TheNotifierDeliversEachKindOnceWithOwnerAndName) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    start();
    tTestNotifier l_notifier(m_pHandler.get());
    tStatus l_status;
    l_notifier.notifyItemAdded(WideString(u"PXI1Slot2"), &l_status);
    l_notifier.notifyItemRemoved(WideString(u"PXI1Slot3"), &l_status);
    l_notifier.notifyItemChanged(WideString(u"PXISystemController"), &l_status);
    // One check is enough for the three calls, because an error held in the status is not
    // overwritten by later ones.
    ASSERT_EQ(l_status.code, 0);
    ASSERT_TRUE(l_sink->waitForEvents(3));
    finish();

    const std::vector<tEvent> l_events = l_sink->events();
    ASSERT_EQ(l_events.size(), 3u);
    const std::pair<ULONG, std::u16string> l_expected[] = {
        {1, u"PXI1Slot2"}, {2, u"PXI1Slot3"}, {3, u"PXISystemController"}};
    for (size_t l_i = 0; l_i < 3; ++l_i) {
        EXPECT_EQ(l_events[l_i].owner, &m_owner);
        EXPECT_EQ(l_events[l_i].code, l_expected[l_i].first);
        EXPECT_EQ(l_events[l_i].names, std::vector<std::u16string>{l_expected[l_i].second});
    }
    EXPECT_EQ(l_sink->references(), 1u) << "the handler's reference went with it";
}

TEST_F(NotificationHandler, OrderIsKeptAcrossPostingThreadsOneDeliveryAtATime) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    start();
    // Four threads with 150 events each make 600 deliveries to wait for.
    constexpr int kThreads = 4;
    constexpr int kEach = 150;
    tTestNotifier l_notifier(m_pHandler.get());
    std::vector<std::thread> l_posters;
    for (int l_t = 0; l_t < kThreads; ++l_t) {
        l_posters.emplace_back([&, l_t] {
            for (int l_n = 0; l_n < kEach; ++l_n) {
                tStatus l_status;
                // The name carries the thread and its running number, such as "2:17", so the order
                // can be checked from the names alone.
                const std::string l_name = std::to_string(l_t) + ":" + std::to_string(l_n);
                l_notifier.notifyItemChanged(WideString(l_name.c_str()), &l_status);
                EXPECT_EQ(l_status.code, 0);
            }
        });
    }
    for (std::thread& l_poster : l_posters) {
        l_poster.join();
    }
    ASSERT_TRUE(l_sink->waitForEvents(kThreads * kEach));
    finish();

    // Holds the next number expected from each thread. Events of different threads may mix freely,
    // but within one thread a lost, doubled or swapped event breaks the sequence.
    int l_next[kThreads] = {};
    for (const std::u16string& l_name : namesOf(l_sink->events())) {
        // The names consist of digits and a colon only, so narrowing each character loses nothing.
        const std::string l_narrow(l_name.begin(), l_name.end());
        const int l_thread = std::stoi(l_narrow.substr(0, l_narrow.find(':')));
        EXPECT_EQ(std::stoi(l_narrow.substr(l_narrow.find(':') + 1)), l_next[l_thread]++)
            << "events of one thread arrive in posting order";
    }
    // The sequence check alone would miss events lost at the end of a thread's run; the totals
    // cover them.
    for (int l_count : l_next) {
        EXPECT_EQ(l_count, kEach);
    }
    EXPECT_FALSE(l_sink->overlapped());
}

TEST_F(NotificationHandler, ANullSinkReleasesTheOldOneAndLaterEventsAreDropped) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    EXPECT_EQ(l_sink->references(), 2u);
    start();
    post(kKzSysEventItemAdded, u"Delivered");
    ASSERT_TRUE(l_sink->waitForEvents(1));

    m_pHandler->setHostSink(nullptr);
    EXPECT_EQ(l_sink->references(), 1u);
    post(kKzSysEventItemAdded, u"Dropped");
    m_pHandler->setHostSink(nullptr); // nothing to release
    finish();
    EXPECT_EQ(namesOf(l_sink->events()), std::vector<std::u16string>{u"Delivered"});
}

TEST_F(NotificationHandler, AThrowingSinkIsIgnored) {
    tSinkRef l_sink;
    // Atomic because the callback runs on the handler's thread.
    std::atomic<int> l_thrown{0};
    l_sink->onEvent([&](const tEvent& a_event) {
        if (a_event.names == std::vector<std::u16string>{u"First"}) {
            ++l_thrown;
            throw std::runtime_error("the host's fault");
        }
    });
    m_pHandler->setHostSink(l_sink.get());
    start();
    post(kKzSysEventItemAdded, u"First");
    post(kKzSysEventItemAdded, u"Second");
    ASSERT_TRUE(l_sink->waitForEvents(2));
    finish();
    EXPECT_EQ(l_thrown, 1);
    EXPECT_EQ(namesOf(l_sink->events()), (std::vector<std::u16string>{u"First", u"Second"}));
    // Both events are recorded, but the call that threw does not count as completed.
    EXPECT_EQ(l_sink->completed(), 1);
}

TEST_F(NotificationHandler, ASinkMayReplaceItselfFromInsideADelivery) {
    std::atomic<bool> l_firstGone{false};
    // A plain pointer instead of a tSinkRef, so that the test can give its own reference away and
    // the handler decides how long the sink lives.
    RecordingNotificationSink* const l_pFirst = RecordingNotificationSink::create();
    tSinkRef l_second;
    l_pFirst->watchDestruction(&l_firstGone);
    qzplat::tEvent l_replaced(qzplat::tEventReset::kManual);
    l_pFirst->onEvent([&](const tEvent&) {
        // Called on the delivering thread in the middle of a delivery. It would block for good if
        // the handler held a lock around the call that setHostSink needs too.
        m_pHandler->setHostSink(l_second.get());
        l_replaced.set();
    });
    m_pHandler->setHostSink(l_pFirst);
    l_pFirst->Release(); // the handler holds the only reference now
    start();

    // The first sink finishes its call on the delivery's own reference, then goes.
    post(kKzSysEventItemAdded, u"ToFirst");
    // The second event may be posted only after the replacement, because setting a sink discards
    // what is queued.
    ASSERT_EQ(l_replaced.wait(20000), qzplat::tWaitResult::kSignaled);
    post(kKzSysEventItemAdded, u"ToSecond");
    ASSERT_TRUE(l_second->waitForEvents(1));
    finish();
    // Looked at after finish: the delivery still holds a reference while the callback runs, so the
    // sink may go a little later than the replacement.
    EXPECT_TRUE(l_firstGone);
    EXPECT_EQ(namesOf(l_second->events()), std::vector<std::u16string>{u"ToSecond"});
}

TEST_F(NotificationHandler, TheDestructorJoinsTheWaitingThreadAndReleasesTheSink) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    start();
    post(kKzSysEventItemAdded, u"One");
    ASSERT_TRUE(l_sink->waitForEvents(1));
    // Copied beforehand, since the handle is needed when the handler no longer exists.
    const qzplat::tThreadHandle l_thread = m_pHandler->handle();
    finish();
    // A wait of 0 only asks for the state, so the thread must have ended before the destructor
    // returned.
    EXPECT_EQ(l_thread.wait(0), qzplat::tWaitResult::kSignaled) << "the thread has ended";
    EXPECT_EQ(l_sink->references(), 1u);
}

TEST_F(NotificationHandler, TheDestructorWaitsForADeliveryInProgress) {
    tSinkRef l_sink;
    qzplat::tEvent l_entered(qzplat::tEventReset::kManual);
    // Reset by hand only, so it stays set after the first delivery. The second one, for "Behind",
    // runs through the same callback and passes the wait at once.
    qzplat::tEvent l_release(qzplat::tEventReset::kManual);
    l_sink->onEvent([&](const tEvent&) {
        l_entered.set();
        l_release.wait();
    });
    m_pHandler->setHostSink(l_sink.get());
    start();
    post(kKzSysEventItemAdded, u"Slow");
    // From here on the first delivery is surely in progress and held up in the callback.
    ASSERT_EQ(l_entered.wait(20000), qzplat::tWaitResult::kSignaled);
    // Taken by the thread with the whole queue it finds before it looks at the stop flag.
    post(kKzSysEventItemRemoved, u"Behind");

    std::atomic<bool> l_destroyed{false};
    std::thread l_destroyer([&] {
        finish();
        l_destroyed = true;
    });
    EXPECT_FALSE(l_destroyed) << "the delivery is still running";
    // Must come before the join: the destructor waits for the delivery, and the delivery waits for
    // this event.
    l_release.set();
    l_destroyer.join();
    EXPECT_EQ(l_sink->completed(), 2);
    EXPECT_EQ(namesOf(l_sink->events()), (std::vector<std::u16string>{u"Slow", u"Behind"}));
    EXPECT_EQ(l_sink->references(), 1u);
}

TEST_F(NotificationHandler, ANeverStartedHandlerFreesItsQueueAndSink) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    post(kKzSysEventItemAdded, u"Never");
    post(kKzSysEventItemAdded, u"Delivered");
    // With no thread to join, the destructor has to free the two queued events and the sink's
    // reference by itself.
    finish();
    EXPECT_TRUE(l_sink->events().empty());
    EXPECT_EQ(l_sink->references(), 1u);
}

TEST_F(NotificationHandler, UnusableEventsAreDroppedWithoutStoppingTheThread) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    start();
    tStatus l_status;
    m_pHandler->post(kKzSysEventItemAdded, nullptr, &l_status); // no names to enumerate
    // Two names in one event must arrive as one delivery with both names, not as two.
    m_pHandler->post(kKzSysEventItemChanged, names({u"A", u"B"}), &l_status);
    ASSERT_EQ(l_status.code, 0);
    ASSERT_TRUE(l_sink->waitForEvents(1));
    finish();
    ASSERT_EQ(l_sink->events().size(), 1u);
    EXPECT_EQ(l_sink->events()[0].names, (std::vector<std::u16string>{u"A", u"B"}));
}

TEST_F(NotificationHandler, AHeldErrorPostsNothing) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    tTestNotifier l_notifier(m_pHandler.get());
    using tNotify = void (sys::cKorbelNotifier::*)(const WideString&, tStatus*);
    for (tNotify l_notify :
         {&sys::cKorbelNotifier::notifyItemAdded, &sys::cKorbelNotifier::notifyItemRemoved,
          &sys::cKorbelNotifier::notifyItemChanged}) {
        tStatus l_status;
        // All four calls of the round get a status that already holds an error; they must queue
        // nothing and leave its code and file as they are.
        l_status.setCode(-1, "other", "earlier", 7);
        (l_notifier.*l_notify)(WideString(u"PXI1"), &l_status);
        m_pHandler->post(kKzSysEventItemAdded, names({u"PXI2"}), &l_status);
        EXPECT_EQ(l_status.code, -1);
        EXPECT_STREQ(l_status.file, "earlier");
    }
    start();
    // Deliveries keep the order of posting, so anything queued by the loop would have arrived
    // before the marker.
    post(kKzSysEventItemAdded, u"Marker");
    ASSERT_TRUE(l_sink->waitForEvents(1));
    finish();
    EXPECT_EQ(namesOf(l_sink->events()), std::vector<std::u16string>{u"Marker"});
}

TEST(NotificationHandlerCreation, AWakeUpEventThatCannotBeMadeIsAnOsFault) {
    qztest::FakeExpert l_owner;
    tStatus l_status;
    std::unique_ptr<sys::cKorbelNotificationHandler> l_pHandler;
    {
        qztest::ScopedNothrowNewFailure l_exhausted;
        // make_unique uses the ordinary new and still succeeds; only allocations by nothrow new
        // inside the constructor fail. The result is a handler without its wake-up event, and the
        // error is in the status.
        l_pHandler = std::make_unique<sys::cKorbelNotificationHandler>(&l_owner, &l_status);
    }
    EXPECT_EQ(l_status.code, -52008);
    // The status still holds the error of the creation, and start must respect it.
    l_pHandler->start(*l_pHandler, &l_status);
    EXPECT_FALSE(l_pHandler->isRunning()) << "a failed creation starts no thread";

    // Still usable as far as it goes, and destroyed cleanly.
    tStatus l_postStatus;
    auto l_pNames = std::make_unique<sys::tKorbelNameList>();
    l_pNames->emplace_back(u"PXI1");
    l_pHandler->post(kKzSysEventItemAdded, std::move(l_pNames), &l_postStatus);
    // Posting works without the event and without a thread; the entry is freed with the handler.
    EXPECT_EQ(l_postStatus.code, 0);
}

TEST(Notifier, WithoutAHandlerTheEventIsDropped) {
    tTestNotifier l_notifier(nullptr);
    tStatus l_status;
    l_notifier.notifyItemAdded(WideString(u"PXI1"), &l_status);
    l_notifier.notifyItemRemoved(WideString(u"PXI1"), &l_status);
    l_notifier.notifyItemChanged(WideString(u"PXI1"), &l_status);
    EXPECT_EQ(l_status.code, 0);
}

TEST_F(NotificationHandler, ExhaustedMemoryLosesOnlyThatEvent) {
    tSinkRef l_sink;
    m_pHandler->setHostSink(l_sink.get());
    start();
    tTestNotifier l_notifier(m_pHandler.get());

    // The name list or the queued entry cannot be made.
    for (int l_allowed : {0, 1}) {
        tStatus l_status;
        {
            qztest::ScopedNothrowNewFailure l_exhausted(l_allowed);
            l_notifier.notifyItemAdded(WideString(u"Lost"), &l_status);
        }
        EXPECT_EQ(l_status.code, -52000);
        EXPECT_STREQ(l_status.file, "memoryallocation");
        EXPECT_EQ(l_status.line, 272u);
    }

    // The name cannot be copied: the expert's line of each operation.
    struct tCase {
        void (sys::cKorbelNotifier::*notify)(const WideString&, tStatus*);
        uint32_t line;
    };
    // Made before memory runs out, so that what fails is the copy inside the notifier and not this
    // name.
    const WideString l_name(u"Lost");
    for (const tCase& l_case : {tCase{&sys::cKorbelNotifier::notifyItemAdded, 1091},
                                tCase{&sys::cKorbelNotifier::notifyItemRemoved, 1120},
                                tCase{&sys::cKorbelNotifier::notifyItemChanged, 1149}}) {
        tStatus l_status;
        {
            qztest::ScopedTaskMemFailure l_exhausted(&qztest::ScopedTaskMemFailure::all);
            (l_notifier.*l_case.notify)(l_name, &l_status);
        }
        EXPECT_EQ(l_status.code, -52000);
        EXPECT_STREQ(l_status.component, "vorbex");
        EXPECT_STREQ(l_status.file, "source\\cPxiSysExpert");
        EXPECT_EQ(l_status.line, l_case.line);
    }

    // Shows that the handler and its thread outlived all five failures, and that no lost event
    // left anything in the queue.
    post(kKzSysEventItemAdded, u"Kept");
    ASSERT_TRUE(l_sink->waitForEvents(1));
    finish();
    EXPECT_EQ(namesOf(l_sink->events()), std::vector<std::u16string>{u"Kept"});
}

} // namespace
