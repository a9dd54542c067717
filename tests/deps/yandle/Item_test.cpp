// The Yandle handle classes over the loaded library, against the simulated "qzyandle.dll".
#include "deps/yandle/DynamicYANDLELibrary.h"
#include "deps/yandle/Item.h"
#include "foundation/qzerr/Exception.h"
#include "tests/deps/wrapper/journalFixture.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using qztest::tOwnedJsonStatus;
using namespace qzyandle;

constexpr const char* kLib = "qzyandle.dll";

// Strips the common prefix, so "qzyandle_close" in the journal is compared as "close".
std::vector<std::string> callsSince(uint32_t a_from, uint32_t a_detail = qztest::kCallsOnly) {
    return qztest::journalSince(a_from, "qzyandle_", a_detail);
}

// Attribute 1 of every item tells the items apart.
const char* const kMachine = R"({"sections": {"qzyandle.dll": {
  "items": [
    {"name": "chassis1", "flags": 1, "attributes": {"number": 1, "1": 1, "4098": "QZ PXIe-1092"}},
    {"name": "slot1", "flags": 2, "parent": "chassis1", "attributes": {"number": 1, "1": 11}},
    {"name": "slot2", "flags": 2, "parent": "chassis1", "attributes": {"number": 2, "1": 12,
      "8202": "PXI1Slot2"}},
    {"name": "slot3", "flags": 2, "parent": "chassis1", "attributes": {"number": 3, "1": 13}},
    {"name": "dmm", "flags": 3, "parent": "slot2", "attributes": {"address": {"u64": "0xA00001F00"},
      "1": 31, "12288": 10, "12289": 31, "12290": 7}},
    {"name": "bridge1", "flags": 4, "parent": "chassis1", "attributes": {"1": 21}},
    {"name": "bridge2", "flags": 4, "parent": "chassis1", "attributes": {"1": 22}},
    {"name": "chassis2", "flags": 1, "attributes": {"number": 2, "1": 2, "4098": ""}}
  ]}}})";

// Reads the telling attribute of each item in list order, and works for vectors of the derived
// handle classes too. Each read is itself a journalled call, so keep it out of a stretch whose
// calls are being compared.
std::vector<uint32_t> tags(const auto& a_items) {
    std::vector<uint32_t> l_tags;
    for (const Item& l_item : a_items) {
        l_tags.push_back(l_item.getU32Attribute(1));
    }
    return l_tags;
}

class YandleItem : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a machine
        // that didn't load.
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZYANDLE, 1);
    }
    void TearDown() override {
        // The session goes first, since closing its handle needs the library's entry points. The
        // handle and load counts are read before the simulator is reset, which would hide a leak.
        m_pSession.reset();
        m_library.reset();
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u) << "every handle was closed";
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // The library and the system's session, as the system cache makes them.
    Session& open() {
        m_library.emplace(&m_status.status);
        // A fatal assertion can't be used here, because it returns without a value and this
        // function returns a reference.
        EXPECT_EQ(m_status->code, 0) << m_status.text();
        // The session is given the address of the library inside the optional, so the library must
        // not be replaced or reset while the session or an item of it lives.
        m_pSession = Session::openPXISession(&*m_library, 0);
        return *m_pSession;
    }

    // Makes calls of one entry point fail with the not found code, either each time or at the
    // a_count-th call, depending on the mode.
    void inject(const char* a_pEntry, uint32_t a_mode, uint32_t a_count = 0) {
        tQzSimFault l_fault{kLib, a_pEntry, kQzYandleErrNotFound, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    qztest::TempFolder m_folder;
    tOwnedJsonStatus m_status;
    // Declared before the session and so destroyed after it, which keeps the right order even
    // without the explicit resets.
    std::optional<DynamicYANDLELibrary> m_library;
    std::shared_ptr<Session> m_pSession;
};

TEST_F(YandleItem, SessionIsClosedBeforeTheLibraryUnloads) {
    Session& l_session = open();
    EXPECT_NE(l_session.handle(), 0u);
    EXPECT_EQ(l_session.getU32Attribute(kQzYandleAttrSessionValid), 1u);
    m_pSession.reset();
    m_library.reset();
    // Loading and unloading don't appear in this list, which holds calls alone; the raw entries
    // below cover them.
    EXPECT_EQ(callsSince(0),
              (std::vector<std::string>{"openPXISession", "getU32Attribute", "close"}));
    tQzSimJournalEntry l_first{};
    tQzSimJournalEntry l_last{};
    ASSERT_EQ(qzsim_journalEntry(0, &l_first), kQzSimOk);
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_last), kQzSimOk);
    // With the load as the first event and the unload as the last, the close found above must have
    // happened while the library was still loaded.
    EXPECT_EQ(l_first.kind, uint32_t(kQzSimEventLoad));
    EXPECT_EQ(l_last.kind, uint32_t(kQzSimEventUnload));
}

TEST_F(YandleItem, LoadFailuresNameTheLibraryOrTheFirstMissingEntryPoint) {
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZYANDLE_NO_OPEN_SLOT, 1);
    {
        tOwnedJsonStatus l_status;
        DynamicYANDLELibrary l_library(&l_status.status);
        EXPECT_EQ(l_status->code, -52005);
        // The quotes are part of the search, so the name has to appear as a whole JSON string and
        // not as part of a longer one.
        EXPECT_NE(l_status.text().find("\"qzyandle_openSlotByNumber\""), std::string::npos)
            << l_status.text();
        EXPECT_EQ(l_status.text().find("qzyandle_openDeviceByAddr"), std::string::npos)
            << "the lookup stopped at the first missing entry point";
        // An incomplete library stays loaded for as long as its object lives; the destructor at
        // the end of the block unloads it.
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    }
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);

    qztest::TempFolder l_empty;
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    tOwnedJsonStatus l_missing;
    { DynamicYANDLELibrary l_library(&l_missing.status); }
    EXPECT_EQ(l_missing->code, -52005);

    // With an error held nothing is loaded and the status stays as it was.
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZYANDLE, 1);
    // l_missing still holds -52005 from the empty folder, which is the held error for the next
    // attempt.
    const std::string l_text = l_missing.text();
    { DynamicYANDLELibrary l_library(&l_missing.status); }
    EXPECT_EQ(l_missing.text(), l_text);
    // Neither the search in the empty folder nor the attempt with an error held adds an event.
    EXPECT_EQ(qzsim_journalCount(), 2u) << "one load and one unload, of the variant";
}

TEST_F(YandleItem, WalksTheTreeOfTheSession) {
    // The block ends the life of the items before the handle counts below are taken.
    Session& l_session = open();
    {
        const std::vector<Chassis> l_chassis = l_session.getChassis();
        EXPECT_EQ(tags(l_chassis), (std::vector<uint32_t>{1, 2}));
        const Chassis l_first = l_session.openChassisByNumber(1);
        EXPECT_EQ(l_first.getStringAttribute(kQzYandleAttrChassisText), "QZ PXIe-1092");
        // The bridges are children of the same chassis but of another kind, so they don't show up
        // among its slots.
        EXPECT_EQ(tags(l_first.getSlots()), (std::vector<uint32_t>{11, 12, 13}));
        const std::vector<TriggerBridge> l_bridges = l_first.getTriggerBridges();
        EXPECT_EQ(tags(l_bridges), (std::vector<uint32_t>{21, 22}));
        // Going up from a child opens a new handle to the parent. It is recognised by its tag 1,
        // as handles to the same item differ in value.
        EXPECT_EQ(l_bridges[1].openChassis().getU32Attribute(1), 1u);

        const Slot l_slot = l_first.openSlot2();
        EXPECT_EQ(l_slot.getStringAttribute(kQzYandleAttrSlotText), "PXI1Slot2");
        EXPECT_EQ(l_slot.openChassis().getU32Attribute(1), 1u);
        const std::vector<Device> l_devices = l_slot.getDevices();
        ASSERT_EQ(tags(l_devices), (std::vector<uint32_t>{31}));
        EXPECT_EQ(l_devices[0].openSlot().getU32Attribute(1), 12u);
        EXPECT_EQ(l_devices[0].openChassis().getU32Attribute(1), 1u);

        const Device l_device = l_session.openDeviceByAddr(0xA00001F00);
        // Taken after the device was opened, so that the journal from here on holds the calls of
        // getAddress alone.
        const uint32_t l_mark = qzsim_journalCount();
        // The values 10, 31 and 7 come from the attributes 12288, 12289 and 12290 of the item
        // "dmm". The order of the reads is checked as well, so reordering them in getAddress fails
        // this test.
        EXPECT_EQ(l_device.getAddress(), (Address{0, 10, 31, 7}));
        EXPECT_EQ(callsSince(l_mark, qztest::kWithAttribute),
                  (std::vector<std::string>{"getU32Attribute:12290", "getU32Attribute:12289",
                                            "getU32Attribute:12288"}))
            << "the last attribute first";

        // The generic query finds the same slots as getSlots, but gives them as plain items.
        const std::vector<Item> l_generic = l_first.getContainedItems(kSlotsOfChassis);
        EXPECT_EQ(tags(l_generic), (std::vector<uint32_t>{11, 12, 13}));
    }
    // Lists, their elements and the items opened on the way have each given their handle back; the
    // session isn't counted as an item.
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 0u);
    EXPECT_EQ(qzsim_openHandles(kLib, "container"), 0u);
}

TEST_F(YandleItem, ListElementsDuplicateTheFetchedHandleWhichIsThenClosed) {
    Session& l_session = open();
    const Chassis l_chassis = l_session.openChassisByNumber(1);
    uint32_t l_mark = qzsim_journalCount();
    const std::vector<TriggerBridge> l_bridges = l_chassis.getTriggerBridges();
    // One element costs four calls: the end test, the fetch, the duplicate that goes into the
    // list, and the close of the fetched handle. For two bridges that makes 2 + 4 * 2 + 2 = 12
    // calls.
    const std::vector<std::string> l_element = {"ItemIterator_end", "ItemIterator_nextItem",
                                                "duplicate", "close"};
    std::vector<std::string> l_expected = {"getItemContainer", "ItemIterator_begin"};
    l_expected.insert(l_expected.end(), l_element.begin(), l_element.end());
    l_expected.insert(l_expected.end(), l_element.begin(), l_element.end());
    l_expected.insert(l_expected.end(), {"ItemIterator_end", "destroyItemContainer"});
    EXPECT_EQ(callsSince(l_mark), l_expected);
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 3u) << "the chassis and the two elements";

    // An empty container gives an empty list and is destroyed.
    const Chassis l_empty = l_session.openChassisByNumber(2);
    // The mark moves past the opening of the second chassis, whose calls would otherwise be
    // counted.
    l_mark = qzsim_journalCount();
    EXPECT_TRUE(l_empty.getSlots().empty());
    EXPECT_EQ(callsSince(l_mark),
              (std::vector<std::string>{"getItemContainer", "ItemIterator_begin",
                                        "ItemIterator_end", "destroyItemContainer"}));
    EXPECT_EQ(qzsim_openHandles(kLib, "container"), 0u);
}

TEST_F(YandleItem, CopiesOwnHandlesOfTheirOwn) {
    Session& l_session = open();
    const uint32_t l_mark = qzsim_journalCount();
    {
        const Chassis l_null(&*m_library, 0);
        const Chassis l_copy = l_null;
        EXPECT_EQ(l_copy.handle(), 0u);
    }
    // Two objects held a null handle, so there are two closes and no duplicate.
    EXPECT_EQ(callsSince(l_mark), (std::vector<std::string>{"close", "close"}))
        << "a null handle is copied without a call and still closed";

    Chassis l_chassis = l_session.openChassisByNumber(1);
    {
        const Chassis l_copy = l_chassis;
        // A copy asks the library for a handle of its own. Sharing the value would close the same
        // handle twice.
        EXPECT_NE(l_copy.handle(), l_chassis.handle());
        EXPECT_EQ(qzsim_openHandles(kLib, "item"), 2u);
        Chassis l_other = l_session.openChassisByNumber(2);
        // Three handles are open before the assignment. The copy adds one and the replaced one is
        // closed, so there are three again; a leak would show as four.
        l_other = l_copy;
        EXPECT_EQ(l_other.getU32Attribute(1), 1u);
        EXPECT_EQ(qzsim_openHandles(kLib, "item"), 3u) << "the replaced handle was closed";
        // A move takes over the handle without a duplicate and closes the one it replaces, which
        // leaves l_chassis and l_copy.
        l_chassis = std::move(l_other);
        EXPECT_EQ(qzsim_openHandles(kLib, "item"), 2u);
    }
    EXPECT_EQ(l_chassis.getU32Attribute(1), 1u);
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 1u);
}

TEST_F(YandleItem, NullTextOfTheLibraryIsTheEmptyText) {
    Session& l_session = open();
    // The machine description gives this chassis an empty text, unlike chassis1.
    const Chassis l_chassis = l_session.openChassisByNumber(2);
    EXPECT_EQ(l_chassis.getStringAttribute(kQzYandleAttrChassisText), "");
}

TEST_F(YandleItem, FailedCallsThrowTheLibraryStatusAndLeaveNoHandle) {
    Session& l_session = open();
    const Chassis l_chassis = l_session.openChassisByNumber(1);
    // A chassis has no containing chassis.
    const Slot l_alias(&*m_library, m_library->duplicate(l_chassis.handle(), nullptr));
    const struct {
        const char* name;
        std::function<void()> run;
        int32_t code;
    } l_cases[] = {
        {"openChassisByNumber", [&] { l_session.openChassisByNumber(9); }, kQzYandleErrNotFound},
        {"openDeviceByAddr", [&] { l_session.openDeviceByAddr(1); }, kQzYandleErrNotFound},
        {"getStringAttribute", [&] { l_chassis.getStringAttribute(4242); },
         kQzYandleErrAttributeNotFound},
        {"getU32Attribute", [&] { l_chassis.getU32Attribute(kQzYandleAttrChassisText); },
         kQzYandleErrWrongType},
        {"getContainedItems", [&] { l_chassis.getContainedItems(8192); },
         kQzYandleErrInvalidArgument},
        {"openContainingItem", [&] { l_alias.openChassis(); }, kQzYandleErrNotFound},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        try {
            l_case.run();
            ADD_FAILURE() << "no exception";
        } catch (const qzerr::Exception& a_exception) {
            // The exception carries the status of the failed call, and its text includes the
            // details the library put into the status.
            EXPECT_EQ(a_exception.status().code, l_case.code);
            EXPECT_NE(std::string(a_exception.what()).find("\"qzyandle_debug\""),
                      std::string::npos);
        }
        // Checked after each case, so a handle lost on one failure path is reported under that
        // case's name.
        EXPECT_EQ(qzsim_openHandles(kLib, "item"), 2u) << "only the chassis and its alias";
        EXPECT_EQ(qzsim_openHandles(kLib, "container"), 0u);
    }
}

TEST_F(YandleItem, FailedFetchOrCopyInAListReleasesEverything) {
    Session& l_session = open();
    const Chassis l_chassis = l_session.openChassisByNumber(1);
    const struct {
        const char* entry;
        uint32_t nth;
    } l_cases[] = {
        {"qzyandle_ItemIterator_nextItem", 3}, // the third fetch
        {"qzyandle_duplicate", 2},             // the copy of the second element
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.entry);
        // Removes the fault of the previous row, so that just the one injected next can fire. The
        // chassis was opened before, so its calls don't meet a fault.
        qzsim_clearFaults();
        inject(l_case.entry, kQzSimFaultNth, l_case.nth);
        const uint32_t l_mark = qzsim_journalCount();
        // The machine has three slots, so both faults strike in the middle of building the list,
        // with finished elements already in it.
        EXPECT_THROW(l_chassis.getSlots(), qzerr::Exception);
        EXPECT_EQ(qzsim_openHandles(kLib, "item"), 1u) << "only the chassis";
        EXPECT_EQ(qzsim_openHandles(kLib, "container"), 0u);
        const std::vector<std::string> l_calls = callsSince(l_mark);
        // The container is destroyed once on the failure path too. For the closes, a failing third
        // fetch gives 3 fetched handles and 3 copies, so 6; a failing second copy gives 2 and 2,
        // so 4.
        EXPECT_EQ(std::count(l_calls.begin(), l_calls.end(), "destroyItemContainer"), 1);
        // Per element its fetched handle and its copy; the failed one's too, null as they are.
        EXPECT_EQ(std::count(l_calls.begin(), l_calls.end(), "close"),
                  static_cast<std::ptrdiff_t>(2 * l_case.nth))
            << "each fetched handle and each appended element";
    }
}

// Calls the library from its destructor, as a scope may while an exception unwinds it.
struct tUnwindingReader {
    const Chassis& chassis;
    uint32_t& value;
    uint64_t& opened;
    size_t& slots;
    // An exception that leaves a destructor during unwinding ends the program through
    // std::terminate. The handle classes therefore have to drop the failure and return an empty
    // result here.
    ~tUnwindingReader() {
        // The three calls fail in different ways: a text read as a number, a slot that chassis2
        // doesn't have, and a container refused by the injected fault.
        value = chassis.getU32Attribute(kQzYandleAttrChassisText);
        opened = chassis.openSlot2().handle();
        slots = chassis.getSlots().size();
    }
};

TEST_F(YandleItem, FailureWhileAnExceptionPropagatesIsDropped) {
    Session& l_session = open();
    const Chassis l_chassis = l_session.openChassisByNumber(2);
    // The starting 99 can't be mistaken for a result, so the zeros below show that each call came
    // back and its value was stored.
    uint32_t l_value = 99;
    uint64_t l_opened = 99;
    size_t l_slots = 99;
    inject("qzyandle_getItemContainer", kQzSimFaultEvery);
    try {
        // The reader is destroyed while the exception passes through this block, before the
        // handler is entered. Its results go to the outer variables, which outlive it.
        tUnwindingReader l_reader{l_chassis, l_value, l_opened, l_slots};
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(l_value, 0u) << "the failed read's result, returned";
    EXPECT_EQ(l_opened, 0u);
    EXPECT_EQ(l_slots, 0u);
    // Just the chassis is open, so the failed slot call left no handle behind.
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 1u);
}

TEST_F(YandleItem, WaitOfAnotherThreadEndsByCancelOrInvalidation) {
    Session& l_session = open();
    // Written by the waiting thread and read here after the join, which orders the two accesses.
    uint32_t l_result = 99;
    std::thread l_waiter(
        [&] { l_result = l_session.waitForSessionInvalidation(QZYANDLE_WAIT_FOREVER); });
    // The cancel may come only once the other thread is inside the library's wait; otherwise it
    // could pass before there is anything to end.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "qzyandle_waitForSessionInvalidation", 1));
    l_session.cancelWaitForInvalidation();
    l_waiter.join();
    EXPECT_EQ(l_result, 0u) << "cancelled";

    std::thread l_second(
        [&] { l_result = l_session.waitForSessionInvalidation(QZYANDLE_WAIT_FOREVER); });
    // The count is 2 because the first wait still counts, although it has already returned.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "qzyandle_waitForSessionInvalidation", 2));
    // Invalidates this session in the simulator, which ends the second wait with 1 where the
    // cancel gave 0.
    ASSERT_EQ(qzsim_notify(kLib, 1, l_session.handle()), kQzSimOk);
    l_second.join();
    EXPECT_EQ(l_result, 1u) << "invalidated";
    // The session's own attribute can still be read after the invalidation and has gone from 1 to
    // 0, while opening an item through it now throws.
    EXPECT_EQ(l_session.getU32Attribute(kQzYandleAttrSessionValid), 0u);
    try {
        l_session.openChassisByNumber(1);
        ADD_FAILURE() << "no exception";
    } catch (const qzerr::Exception& a_exception) {
        EXPECT_EQ(a_exception.status().code, kQzYandleErrSessionInvalid);
    }
}

} // namespace
