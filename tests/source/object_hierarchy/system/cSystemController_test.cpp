/*
 * Runs the system controller object against simulated driver libraries. Tests describe a machine
 * in JSON, deliver library notifications and then compare three things: the registrations found in
 * the simulator's journal, the events the host received and the values in the object's property
 * bag. The journal and the event list both accumulate, so each step clears the first and counts
 * from a mark in the second. Registration order is part of what is checked.
 */
#include "tests/source/object_hierarchy/system/localSystemFixture.h"

#include "source/object_hierarchy/cacheSeams.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::kCfgApiLibrary;
using qztest::longOf;
using qztest::textOf;
using qztest::ulongOf;

// A machine whose configuration library lists no controller at first.
constexpr char kNoController[] = R"({"sections": {
  "qzpxicfgapi.dll": {"attributes": {"3": 17}, "items": [{"name": "chassis3", "handle": 4096, "flags": 2,
                                 "attributes": {"260": 3}}]},
  "qzcntdrv.dll": {"attributes": {"402653440": "CTRL-7"}},
  "qzyandle.dll": {"items": [
    {"name": "c3", "flags": 1, "attributes": {"number": 3}},
    {"name": "c3s2", "flags": 2, "parent": "c3", "attributes": {"number": 2, "8202": "Slot two"}}]}}})";

// Both differ from handle 4096, which chassis3 has in the machine text, so a journal entry shows
// which item it belongs to.
constexpr uint64_t kFirst = 8192;
constexpr uint64_t kSecond = 8193;

class SystemController : public qztest::LocalSystemFixture {
protected:
    using tRegistrations = std::vector<std::pair<uint64_t, uint32_t>>;

    // The (filter item, kind) of each call of the entry point since the last call.
    tRegistrations calls(const char* a_pEntry) const {
        // Reading leaves the journal as it is, so several entry points can be queried after one
        // step, but the caller must clear it beforehand to leave out older calls.
        tRegistrations l_calls;
        for (uint32_t l_index = 0; l_index < qzsim_journalCount(); ++l_index) {
            tQzSimJournalEntry l_entry{};
            if (qzsim_journalEntry(l_index, &l_entry) == kQzSimOk &&
                l_entry.kind == kQzSimEventCall && std::string(l_entry.entry) == a_pEntry) {
                l_calls.emplace_back(l_entry.handle, l_entry.attribute);
            }
        }
        return l_calls;
    }
    // Delivers a notification of the library and waits for it; the registrations it made and
    // undid, and the host events it caused.
    struct tOutcome {
        tRegistrations registered;
        tRegistrations unregistered;
        size_t events;
    };
    tOutcome notify(uint32_t a_kind, uint64_t a_item) {
        // Clearing the journal and noting the event count first limits the outcome to this one
        // notification. Both are read only after the flush, since work still pending would be
        // missed.
        qzsim_journalClear();
        const size_t l_before = m_notifier.events().size();
        EXPECT_EQ(qzsim_notify(kCfgApiLibrary, a_kind, a_item), kQzSimOk);
        flushNotifications();
        const auto l_events = m_notifier.events();
        // The content of each new event is checked here, so tests need to compare only the count.
        for (size_t l_index = l_before; l_index < l_events.size(); ++l_index) {
            EXPECT_EQ(l_events[l_index],
                      (qztest::tRecordingNotifier::tEvent{3, u"PXISystemController", true}));
        }
        return {calls("QzPxiCfgApi_RegisterNotificationHandler"),
                calls("QzPxiCfgApi_UnregisterNotificationHandler"), l_events.size() - l_before};
    }
    void addController(const char* a_pName, uint64_t a_handle, uint32_t a_chassisNumber) {
        // For "first", 8192 and 3 this gives {"name": "first", "handle": 8192, "flags": 16,
        // "attributes": {"260": 3}}. The name goes in unescaped, so it must not contain quotes or
        // backslashes.
        const std::string l_item =
            std::string(R"({"name": ")") + a_pName + R"(", "handle": )" + std::to_string(a_handle) +
            R"(, "flags": 16, "attributes": {"260": )" + std::to_string(a_chassisNumber) + "}}";
        // A failed assertion leaves only this helper, and the calling test runs on.
        ASSERT_EQ(qzsim_addItem(kCfgApiLibrary, l_item.c_str(), nullptr), kQzSimOk);
    }
};

TEST_F(SystemController, FollowsTheControllerAndTheSelection) {
    configure("", {"A"}, {});
    start(kNoController);
    // Drops what the start logged, so the next check sees only the registrations made while the
    // object is created.
    qzsim_journalClear();
    makeSystemController();
    // Added controllers and system changes; nothing for a controller yet.
    EXPECT_EQ(calls("QzPxiCfgApi_RegisterNotificationHandler"), (tRegistrations{{0, 3}, {0, 8}}));
    EXPECT_EQ(textOf(bag(), sys::kTagItemName), "PXISystemController");
    EXPECT_EQ(longOf(bag(), 0x102A000), -1000);
    EXPECT_EQ(ulongOf(bag(), sys::kTagCategory), 0x40000u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), 0u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), 0u);
    EXPECT_EQ(textOf(bag(), sys::kTagSlot1Name), "");

    addController("first", kFirst, 3);
    tOutcome l_outcome = notify(3, kFirst);
    // Filtered by the new controller's handle, unlike the two above, which use item 0. Kind 5
    // comes before kind 4.
    EXPECT_EQ(l_outcome.registered, (tRegistrations{{kFirst, 5}, {kFirst, 4}}));
    EXPECT_TRUE(l_outcome.unregistered.empty());
    EXPECT_EQ(l_outcome.events, 1u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), 3u);
    EXPECT_EQ(textOf(bag(), sys::kTagControllerIdentity), "CTRL-7");
    EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), 1u);
    // Chassis number 3 selects the c3 entries of the machine text. Slot 2 has a name there through
    // c3s2; slot 1 has no entry, so its name is built from the numbers as "PXI3Slot1".
    EXPECT_EQ(textOf(bag(), sys::kTagSlot2Name), "Slot two");
    EXPECT_EQ(textOf(bag(), sys::kTagSlot1Name), "PXI3Slot1");

    // The same controller again changes no registration.
    l_outcome = notify(3, kFirst);
    EXPECT_TRUE(l_outcome.registered.empty());
    EXPECT_TRUE(l_outcome.unregistered.empty());

    // Another controller takes the registrations over.
    addController("second", kSecond, 0);
    // The second controller reports chassis 0, so the number and the known identity of the first
    // must not linger after the switch.
    l_outcome = notify(3, kSecond);
    EXPECT_EQ(l_outcome.unregistered, (tRegistrations{{kFirst, 5}, {kFirst, 4}}));
    EXPECT_EQ(l_outcome.registered, (tRegistrations{{kSecond, 5}, {kSecond, 4}}));
    EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), 0u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), 0u);
    // The first one's changes reach nobody any more.
    EXPECT_EQ(notify(5, kFirst).events, 0u);

    const uint32_t l_three = 3;
    ASSERT_EQ(
        qzsim_setAttribute(kCfgApiLibrary, "second", "260", kQzSimU32, &l_three, sizeof l_three),
        kQzSimOk);
    // The attribute was changed in the simulated library beforehand; the kind-5 notification makes
    // the object read it again. Going from 0 to 3 also brings the identity back.
    EXPECT_EQ(notify(5, kSecond).events, 1u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), 3u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), 1u);

    // Kind 4 takes the controller away: its two registrations are dropped and the values return to
    // those seen before one was added.
    l_outcome = notify(4, kSecond);
    EXPECT_EQ(l_outcome.unregistered, (tRegistrations{{kSecond, 5}, {kSecond, 4}}));
    EXPECT_EQ(l_outcome.events, 1u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), 0u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), 0u);
    EXPECT_EQ(textOf(bag(), sys::kTagSlot1Name), "");

    // The selection changed outside.
    std::ofstream(configPath(), std::ios::binary)
        << "[ResourceManager]\nName = \"A\"\nMethod = \"User\"\n";
    // The temporary stream is destroyed at the end of its statement, so the file is written before
    // this notification causes a fresh read. The method "User" is reported as 2.
    EXPECT_EQ(notify(8, 0).events, 1u);
    EXPECT_EQ(ulongOf(bag(), sys::kTagResourceManagerMethod), 2u);
    EXPECT_EQ(textOf(bag(), sys::kTagResourceManager), "A");

    // A kind it has no use for: nothing refreshed, nobody told.
    const size_t l_before = m_notifier.events().size();
    const nQzPxiCfgWrapper::tCfgApiNotification l_link{7, 0, kFirst, 16, 0};
    qzsim_journalClear();
    // Called directly because the object registers only for kinds 3, 8, 5 and 4, so the library
    // has no kind-7 registration to deliver through.
    m_pObject->onNotification(&l_link);
    EXPECT_EQ(m_notifier.events().size(), l_before);
    EXPECT_EQ(qzsim_journalCount(), 0u);

    qzsim_journalClear();
    m_pObject.reset();
    // The controller's pair went with the kind-4 notification, which leaves just the two
    // registrations on item 0.
    EXPECT_EQ(calls("QzPxiCfgApi_UnregisterNotificationHandler"), (tRegistrations{{0, 3}, {0, 8}}));
}

// A refused kind-4 registration takes the kind-5 one back, so a later retry registers each once
// and the teardown finds exactly what is registered; an unregistration entered with an error
// keeps both.
TEST_F(SystemController, FailedRegistrationIsUndoneAndRetried) {
    configure("", {}, {});
    start(kNoController);
    makeSystemController();
    addController("first", kFirst, 3);
    // Matches on attribute 4, the kind in a registration call, so the kind-5 call before it still
    // succeeds. It strikes once, which lets the retry pass.
    const tQzSimFault l_fault{kCfgApiLibrary,
                              "QzPxiCfgApi_RegisterNotificationHandler",
                              -313040,
                              kQzSimFaultFirst,
                              1,
                              kQzSimMatchAttribute,
                              0,
                              4};
    uint32_t l_id = 0;
    ASSERT_EQ(qzsim_injectFault(&l_fault, &l_id), kQzSimOk);
    tOutcome l_outcome = notify(3, kFirst);
    // The journal lists the refused call too, so both attempts appear here, while only kind 5 has
    // to be taken back.
    EXPECT_EQ(l_outcome.registered, (tRegistrations{{kFirst, 5}, {kFirst, 4}}));
    EXPECT_EQ(l_outcome.unregistered, (tRegistrations{{kFirst, 5}}));
    EXPECT_EQ(l_outcome.events, 0u);

    // Repeating the notification for a controller already registered would change nothing. Here
    // both calls are made again, which shows that the failed attempt was not remembered as done.
    l_outcome = notify(3, kFirst);
    EXPECT_EQ(l_outcome.registered, (tRegistrations{{kFirst, 5}, {kFirst, 4}}));
    EXPECT_TRUE(l_outcome.unregistered.empty());
    EXPECT_EQ(l_outcome.events, 1u);

    auto* const l_pController = static_cast<sys::cSystemController*>(m_pObject.get());
    tStatus l_failed;
    l_failed.setCode(-52000, "vorbex", "test", 1);
    qzsim_journalClear();
    // The status already carries an error, so no call may reach the library and the code must stay
    // -52000.
    l_pController->unregisterControllerNotifications(&l_failed);
    EXPECT_TRUE(calls("QzPxiCfgApi_UnregisterNotificationHandler").empty());
    EXPECT_EQ(l_failed.code, -52000);

    qzsim_journalClear();
    m_pObject.reset();
    // Both controller registrations are still held after the refused attempt, and teardown removes
    // them between kinds 3 and 8.
    EXPECT_EQ(calls("QzPxiCfgApi_UnregisterNotificationHandler"),
              (tRegistrations{{0, 3}, {kFirst, 5}, {kFirst, 4}, {0, 8}}));
    // Each call found its registration.
    for (uint32_t l_index = 0; l_index < qzsim_journalCount(); ++l_index) {
        tQzSimJournalEntry l_entry{};
        ASSERT_EQ(qzsim_journalEntry(l_index, &l_entry), kQzSimOk);
        EXPECT_TRUE(l_entry.kind != kQzSimEventCall || l_entry.result == 0) << l_entry.entry;
    }
}

// A machine without "configuration.ini" and without the PXISA keys still starts.
TEST_F(SystemController, IsTheCacheObjectOnceItsMakerIsInstalled) {
    configure(std::nullopt, {}, {});
    start(kNoController);
    // The maker has to be set before initialize, which creates the object through it.
    sys::setSystemControllerMaker(&sys::cSystemController::create);
    tStatus l_status;
    m_pCache->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0);
    // Held to the end of the test, so the map stays locked while the pointer found in it is used.
    std::lock_guard l_guard(m_pCache->getMapLock());
    sys::iObject* const l_pObject = m_pCache->findObject(u"PXISystemController");
    // The cast yields null both for a missing object and for one of another class, so this check
    // covers both.
    ASSERT_NE(dynamic_cast<sys::cSystemController*>(l_pObject), nullptr);
    EXPECT_EQ(textOf(l_pObject->getPropertyBag(), sys::kTagResourceManager), "(None Selected)");
    // Creation is reported as a single event of kind 1, whereas later changes arrive as kind 3.
    EXPECT_EQ(m_notifier.events(),
              (std::vector<qztest::tRecordingNotifier::tEvent>{{1, u"PXISystemController", true}}));
}

} // namespace
