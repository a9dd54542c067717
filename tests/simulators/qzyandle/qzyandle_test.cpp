// The simulated Yandle session library, linked into this test (never loaded by the test itself).
#include "deps/include/qzyandle.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the qzyandle C interface against a simulated PXI machine described in JSON: handles,
// attributes, containers, session invalidation and injected faults. The fixture loads the machine
// and opens a session before a test, then demands that no handle is left open, so a test closes
// all it opened except the fixture's session. Library calls report into a status that keeps its
// first error, so a test sets the code back to 0 before it expects another. The qzsim calls act
// from the machine's side: they remove items, change attributes, invalidate sessions, inject
// faults and read the journal of calls.
constexpr const char* kLib = "qzyandle.dll";

// Attribute 1 of every item tells the items apart in lists.
const char* const kMachine = R"({"sections": {"qzyandle.dll": {
  "attributes": {"5": 42, "7": "PXI session"},
  "items": [
    {"name": "chassis1", "flags": 1, "attributes": {"number": 1, "1": 1, "4098": "QZ PXIe-1092"}},
    {"name": "slot1", "flags": 2, "parent": "chassis1", "attributes": {"number": 1, "1": 11}},
    {"name": "slot2", "flags": 2, "parent": "chassis1", "attributes": {"number": 2, "1": 12,
      "8202": "PXI1Slot2"}},
    {"name": "dmm", "flags": 3, "parent": "slot2", "attributes": {"address": {"u64": "0xA00001F00"},
      "1": 31, "12288": 10, "12289": 31, "12290": 0, "4099": ""}},
    {"name": "bridge1", "flags": 4, "parent": "chassis1", "attributes": {"1": 21}},
    {"name": "bridge2", "flags": 4, "parent": "chassis1", "attributes": {"1": 22}},
    {"name": "chassis2", "flags": 1, "attributes": {"number": 2, "1": 2, "4098": ""}}
  ]}}})";

// A JSON status that the test owns and releases.
struct tOwnedStatus {
    tQzJsonStatus status;
    // The status carries its own resize function; calling it with size 0 releases the text.
    ~tOwnedStatus() { status.resize(&status, 0); }
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    std::string text() const { return status.text != nullptr ? status.text : ""; }
};

// Google Test builds a new fixture object for each test, so the machine file and the session are
// not shared between tests.
class QzYandleSim : public ::testing::Test {
protected:
    // The machine must be loaded before the session opens, since the tests read the items and
    // attributes it describes. The ASSERT lines stop here on failure, and the test body is then
    // skipped.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        tOwnedStatus l_status;
        m_session = qzyandle_openPXISession(0, &l_status.status);
        ASSERT_NE(m_session, 0u);
        ASSERT_EQ(l_status.status.code, 0);
    }
    // The session closes first so that the expected count is zero, and the count is read before
    // the reset, while it still reflects the test. A test that an ASSERT ends early also reports
    // its unclosed handles here.
    void TearDown() override {
        qzyandle_close(m_session);
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // Attribute 1 of each item of the container, which is destroyed afterwards.
    std::vector<uint32_t> tags(uint64_t a_item, uint32_t a_kind) {
        tOwnedStatus l_status;
        const uint64_t l_container = qzyandle_getItemContainer(a_item, a_kind, &l_status.status);
        EXPECT_NE(l_container, 0u) << l_status.text();
        std::vector<uint32_t> l_tags;
        // There is no increment in the loop header: the iterator is a plain number that nextItem
        // moves forward, even when a fetch fails, so the loop ends in either case.
        for (uint64_t l_it = qzyandle_ItemIterator_begin(l_container, &l_status.status);
             l_it != qzyandle_ItemIterator_end(l_container, &l_status.status);) {
            // Each fetch opens a new handle that the caller owns, hence the close within the loop.
            const uint64_t l_item =
                qzyandle_ItemIterator_nextItem(l_container, &l_it, &l_status.status);
            l_tags.push_back(qzyandle_getU32Attribute(l_item, 1, &l_status.status));
            qzyandle_close(l_item);
        }
        qzyandle_destroyItemContainer(l_container);
        // The first error stays in the status, so one check after the loop covers all the calls
        // above.
        EXPECT_EQ(l_status.status.code, 0) << l_status.text();
        return l_tags;
    }

    qztest::TempFolder m_folder;
    // Zero until SetUp succeeds; closing 0 does nothing, so TearDown may run after a failed SetUp.
    uint64_t m_session = 0;
};

// Gives each entry point a handle that is closed, unknown or of the wrong kind, and expects a zero
// or null result with the error in the shared status.
TEST_F(QzYandleSim, RefusesClosedUnknownAndMisusedHandlesIntoTheStatus) {
    tOwnedStatus l_status;
    const uint64_t l_chassis = qzyandle_openChassisByNumber(m_session, 1, &l_status.status);
    const uint64_t l_container = qzyandle_getItemContainer(l_chassis, 4096, &l_status.status);
    // Only the duplicate is closed, which gives a stale handle while the chassis itself stays open
    // for the wrong-kind cases.
    const uint64_t l_closed = qzyandle_duplicate(l_chassis, &l_status.status);
    ASSERT_EQ(l_status.status.code, 0);
    qzyandle_close(l_closed);
    uint64_t l_iterator = 0;

    // The calls run while the table is being built. A braced list is evaluated from left to right,
    // so getU32Attribute is the first to fail, and the text checks below rely on that order.
    const struct {
        const char* entry;
        bool failed;
    } l_cases[] = {
        {"qzyandle_getU32Attribute", qzyandle_getU32Attribute(l_closed, 1, &l_status.status) == 0},
        {"qzyandle_getStringAttribute",
         qzyandle_getStringAttribute(12345, 4098, &l_status.status) == nullptr},
        {"qzyandle_openChassisByNumber",
         qzyandle_openChassisByNumber(l_chassis, 1, &l_status.status) == 0},
        {"qzyandle_openSlotByNumber",
         qzyandle_openSlotByNumber(m_session, 1, &l_status.status) == 0},
        {"qzyandle_openDeviceByAddr",
         qzyandle_openDeviceByAddr(l_container, 0, &l_status.status) == 0},
        {"qzyandle_openContainingItem", qzyandle_openContainingItem(0, 1, &l_status.status) == 0},
        {"qzyandle_getItemContainer",
         qzyandle_getItemContainer(l_container, 4096, &l_status.status) == 0},
        {"qzyandle_duplicateItemContainer",
         qzyandle_duplicateItemContainer(l_chassis, &l_status.status) == 0},
        {"qzyandle_ItemIterator_nextItem",
         qzyandle_ItemIterator_nextItem(l_closed, &l_iterator, &l_status.status) == 0},
        {"qzyandle_ItemIterator_end", qzyandle_ItemIterator_end(m_session, &l_status.status) == 0},
        {"qzyandle_duplicate", qzyandle_duplicate(l_container, &l_status.status) == 0},
        {"qzyandle_waitForSessionInvalidation",
         qzyandle_waitForSessionInvalidation(l_chassis, 0, &l_status.status) == 0},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_TRUE(l_case.failed) << l_case.entry;
    }
    EXPECT_EQ(l_status.status.code, kQzYandleErrInvalidHandle);
    // The first error stays: the status names the first refused call.
    const std::string l_text = l_status.text();
    EXPECT_NE(l_text.find(R"("error_constant":"kQzYandleErrInvalidHandle")"), std::string::npos)
        << l_text;
    EXPECT_NE(l_text.find(R"("component":"qzyandle")"), std::string::npos) << l_text;
    EXPECT_NE(l_text.find(R"("qzyandle_debug":{"entry":"qzyandle_getU32Attribute","detail":)"),
              std::string::npos)
        << l_text;
    EXPECT_EQ(qzyandle_getU32Attribute(l_closed, 1, nullptr), 0u) << "a null status is allowed";

    // Closing what is closed or unknown does nothing; each handle closes once.
    qzyandle_close(l_closed);
    qzyandle_close(0);
    // An item handle is not accepted as a container, so the chassis stays open and the next count
    // is 1. The session is not counted as an item.
    qzyandle_destroyItemContainer(l_chassis);
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 1u);
    qzyandle_destroyItemContainer(l_container);
    qzyandle_close(l_chassis);
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 0u);
    EXPECT_EQ(qzsim_openHandles(kLib, "container"), 0u);
}

TEST_F(QzYandleSim, OpensItemsByNumberAddressAndContainment) {
    tOwnedStatus l_status;
    const uint64_t l_chassis = qzyandle_openChassisByNumber(m_session, 1, &l_status.status);
    EXPECT_STREQ(qzyandle_getStringAttribute(l_chassis, 4098, &l_status.status), "QZ PXIe-1092");
    const uint64_t l_slot = qzyandle_openSlotByNumber(l_chassis, 2, &l_status.status);
    EXPECT_STREQ(qzyandle_getStringAttribute(l_slot, 8202, &l_status.status), "PXI1Slot2");
    // The address needs more than 32 bits, which is why the machine gives it as a "u64" text and
    // this call takes it whole.
    const uint64_t l_device = qzyandle_openDeviceByAddr(m_session, 0xA00001F00, &l_status.status);
    EXPECT_EQ(qzyandle_getU32Attribute(l_device, 12289, &l_status.status), 31u);
    EXPECT_EQ(qzyandle_getStringAttribute(l_device, 4099, &l_status.status), nullptr)
        << "an empty text is a null text";
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();

    // Containing items: the nearest of the kind above the item.
    const struct {
        uint64_t item;
        uint32_t kind;
        uint32_t tag;
    } l_containing[] = {{l_device, 2, 12}, {l_device, 1, 1}, {l_slot, 1, 1}};
    // From dmm, kind 2 stops at its parent slot2 (tag 12), while kind 1 climbs one step further to
    // chassis1 (tag 1).
    for (const auto& l_case : l_containing) {
        const uint64_t l_item =
            qzyandle_openContainingItem(l_case.item, l_case.kind, &l_status.status);
        EXPECT_EQ(qzyandle_getU32Attribute(l_item, 1, &l_status.status), l_case.tag);
        qzyandle_close(l_item);
    }
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();

    // Session attributes come from the section; attribute 0 is the session's own.
    EXPECT_EQ(qzyandle_getU32Attribute(m_session, 0, &l_status.status), 1u);
    EXPECT_EQ(qzyandle_getU32Attribute(m_session, 5, &l_status.status), 42u);
    EXPECT_STREQ(qzyandle_getStringAttribute(m_session, 7, &l_status.status), "PXI session");
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();

    // The calls are wrapped in lambdas so that each runs only after the loop has cleared the code;
    // run at once, they would all report the first error. A chassis has no chassis above it, as
    // the search does not count the item itself. Slot attribute 99 does not exist, 8202 is a text
    // and 1 is a number.
    const struct {
        int32_t code;
        std::function<bool()> fails;
    } l_refused[] = {
        {kQzYandleErrNotFound,
         [&] { return !qzyandle_openChassisByNumber(m_session, 3, &l_status.status); }},
        {kQzYandleErrNotFound,
         [&] { return !qzyandle_openSlotByNumber(l_chassis, 9, &l_status.status); }},
        {kQzYandleErrInvalidHandle,
         [&] { return !qzyandle_openSlotByNumber(l_slot, 1, &l_status.status); }},
        {kQzYandleErrNotFound,
         [&] { return !qzyandle_openDeviceByAddr(m_session, 1, &l_status.status); }},
        {kQzYandleErrNotFound,
         [&] { return !qzyandle_openContainingItem(l_chassis, 1, &l_status.status); }},
        {kQzYandleErrInvalidArgument,
         [&] { return !qzyandle_openContainingItem(l_device, 3, &l_status.status); }},
        {kQzYandleErrAttributeNotFound,
         [&] { return !qzyandle_getU32Attribute(l_slot, 99, &l_status.status); }},
        {kQzYandleErrWrongType,
         [&] { return !qzyandle_getU32Attribute(l_slot, 8202, &l_status.status); }},
        {kQzYandleErrWrongType,
         [&] { return !qzyandle_getStringAttribute(l_slot, 1, &l_status.status); }},
    };
    for (size_t l_i = 0; l_i < std::size(l_refused); ++l_i) {
        l_status.status.code = 0;
        EXPECT_TRUE(l_refused[l_i].fails()) << "case " << l_i;
        EXPECT_EQ(l_status.status.code, l_refused[l_i].code) << "case " << l_i;
    }
    for (const uint64_t l_handle : {l_chassis, l_slot, l_device}) {
        qzyandle_close(l_handle);
    }
}

TEST_F(QzYandleSim, ContainersHoldTheItemsOfTheirCreation) {
    tOwnedStatus l_status;
    const uint64_t l_chassis = qzyandle_openChassisByNumber(m_session, 1, &l_status.status);
    const uint64_t l_chassis2 = qzyandle_openChassisByNumber(m_session, 2, &l_status.status);
    const uint64_t l_slot = qzyandle_openSlotByNumber(l_chassis, 2, &l_status.status);
    // The kind selects what is listed: 0 gives the chassis of a session, 4096 the slots and 4097
    // the bridges of a chassis, 8192 the devices of a slot. The order is that of the machine
    // description.
    EXPECT_EQ(tags(m_session, 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(tags(l_chassis, 4096), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(tags(l_chassis, 4097), (std::vector<uint32_t>{21, 22}));
    EXPECT_EQ(tags(l_slot, 8192), (std::vector<uint32_t>{31}));
    // A chassis without slots gives an empty container, not an error; tags() itself expects a
    // valid container handle.
    EXPECT_TRUE(tags(l_chassis2, 4096).empty());
    // Each kind belongs to one sort of parent: slots cannot be asked of a slot or a session, nor
    // devices or chassis of a chassis, and 5 is refused as well.
    for (const auto& [l_item, l_kind] :
         {std::pair{l_slot, 4096u}, std::pair{l_chassis, 8192u}, std::pair{l_chassis, 0u},
          std::pair{m_session, 4096u}, std::pair{l_chassis, 5u}}) {
        EXPECT_EQ(qzyandle_getItemContainer(l_item, l_kind, &l_status.status), 0u);
        EXPECT_EQ(l_status.status.code, kQzYandleErrInvalidArgument) << l_kind;
        l_status.status.code = 0;
    }

    // A duplicate iterates on its own; an item gone meanwhile fails its fetch, which still
    // advances the iterator; past the end is refused.
    const uint64_t l_container = qzyandle_getItemContainer(l_chassis, 4097, &l_status.status);
    const uint64_t l_copy = qzyandle_duplicateItemContainer(l_container, &l_status.status);
    // The original goes before the copy is used, which shows that the copy does not depend on it.
    qzyandle_destroyItemContainer(l_container);
    ASSERT_EQ(qzsim_removeItem(kLib, "bridge1"), kQzSimOk);
    uint64_t l_it = qzyandle_ItemIterator_begin(l_copy, &l_status.status);
    // The end stays 2 after bridge1 is removed, because the container keeps the list from its
    // creation. The fetches then go from 0 to 1 with an error, from 1 to 2 with bridge2 (tag 22),
    // and at 2 they are refused without moving.
    EXPECT_EQ(qzyandle_ItemIterator_end(l_copy, &l_status.status), 2u);
    ASSERT_EQ(l_status.status.code, 0);
    EXPECT_EQ(qzyandle_ItemIterator_nextItem(l_copy, &l_it, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrItemGone);
    EXPECT_EQ(l_it, 1u);
    l_status.status.code = 0;
    const uint64_t l_second = qzyandle_ItemIterator_nextItem(l_copy, &l_it, &l_status.status);
    EXPECT_EQ(qzyandle_getU32Attribute(l_second, 1, &l_status.status), 22u);
    EXPECT_EQ(qzyandle_ItemIterator_nextItem(l_copy, &l_it, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrIteratorEnd);
    EXPECT_EQ(l_it, 2u);
    l_status.status.code = 0;
    EXPECT_EQ(qzyandle_ItemIterator_nextItem(l_copy, nullptr, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrInvalidArgument);
    qzyandle_destroyItemContainer(l_copy);
    for (const uint64_t l_handle : {l_second, l_slot, l_chassis2, l_chassis}) {
        qzyandle_close(l_handle);
    }
}

TEST_F(QzYandleSim, HandlesAreOwnedSeparately) {
    tOwnedStatus l_status;
    // A second session, so that it can be closed before its items are used without disturbing the
    // fixture's own.
    uint64_t l_session = qzyandle_openPXISession(0, &l_status.status);
    const uint64_t l_chassis = qzyandle_openChassisByNumber(l_session, 1, &l_status.status);
    const uint64_t l_copy = qzyandle_duplicate(l_chassis, &l_status.status);
    EXPECT_NE(l_copy, l_chassis);
    qzyandle_close(l_chassis);
    qzyandle_close(l_session);
    EXPECT_STREQ(qzyandle_getStringAttribute(l_copy, 4098, &l_status.status), "QZ PXIe-1092")
        << "an item outlives the handles it came from";
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();

    // Texts stay valid until the next text read through the same handle.
    const uint64_t l_other = qzyandle_duplicate(l_copy, &l_status.status);
    // The pointer belongs to the text last read through l_copy. The new value is therefore read
    // through l_other; reading it through l_copy would end the validity of l_first before the
    // comparison.
    const char* l_first = qzyandle_getStringAttribute(l_copy, 4098, &l_status.status);
    ASSERT_EQ(qzsim_setAttribute(kLib, "chassis1", "4098", kQzSimText, "renamed", 7), kQzSimOk);
    EXPECT_STREQ(qzyandle_getStringAttribute(l_other, 4098, &l_status.status), "renamed");
    EXPECT_STREQ(l_first, "QZ PXIe-1092");

    ASSERT_EQ(qzsim_removeItem(kLib, "chassis1"), kQzSimOk);
    EXPECT_EQ(qzyandle_getU32Attribute(l_copy, 1, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrItemGone);
    // Removing the item makes its handles useless but does not close them: both still count and
    // must be closed.
    EXPECT_EQ(qzsim_openHandles(kLib, "item"), 2u);
    qzyandle_close(l_copy);
    qzyandle_close(l_other);
}

TEST_F(QzYandleSim, InvalidationEndsWaitsAndRefusesTheSession) {
    tOwnedStatus l_status;
    const uint64_t l_other = qzyandle_openPXISession(0, &l_status.status);
    EXPECT_EQ(qzyandle_waitForSessionInvalidation(m_session, 1, &l_status.status), 0u)
        << "the time-out passes";

    // A cancel before the wait is kept for it.
    qzyandle_cancelWaitForInvalidation(m_session);
    // This waits without a time limit, so it returns only because the earlier cancel was kept.
    EXPECT_EQ(
        qzyandle_waitForSessionInvalidation(m_session, QZYANDLE_WAIT_FOREVER, &l_status.status),
        0u);

    // Starts at 9, which is neither 0 (timed out or cancelled) nor 1 (invalidated), so the first
    // check cannot pass on the initial value.
    std::atomic<uint32_t> l_result{9};
    // The session is captured by value because the parameter is gone once this lambda returns,
    // while the thread still runs. The thread has its own status, since the test goes on using
    // l_status meanwhile. Read l_result only after the join.
    const auto l_wait = [&](uint64_t a_session) {
        return std::thread([&, a_session] {
            tOwnedStatus l_own;
            l_result = qzyandle_waitForSessionInvalidation(a_session, QZYANDLE_WAIT_FOREVER,
                                                           &l_own.status);
        });
    };
    const char* const kWait = "qzyandle_waitForSessionInvalidation";
    std::thread l_cancelled = l_wait(m_session);
    // The count covers the whole journal, not just the calls still blocked, so the expected number
    // rises by one with each new thread: 2, 3, then 4. Without this step the cancel could come
    // before the wait has begun.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, kWait, 2));
    qzyandle_cancelWaitForInvalidation(m_session);
    l_cancelled.join();
    EXPECT_EQ(l_result.load(), 0u);

    std::thread l_closed = l_wait(l_other);
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, kWait, 3));
    // Duplicated before the close, so that a handle to this session remains for the check that it
    // is still usable after the other one is invalidated.
    const uint64_t l_copy = qzyandle_duplicate(l_other, &l_status.status);
    qzyandle_close(l_other);
    l_closed.join();
    EXPECT_EQ(l_result.load(), 0u) << "closing a handle of the session cancels its waits";

    std::thread l_invalidated = l_wait(m_session);
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, kWait, 4));
    // Event 1 invalidates the session behind the given handle. The blocked wait then returns 1,
    // unlike the 0 of a cancel.
    ASSERT_EQ(qzsim_notify(kLib, 1, m_session), kQzSimOk);
    l_invalidated.join();
    EXPECT_EQ(l_result.load(), 1u);
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();

    // Attribute 0 goes from 1 to 0 and can still be read without an error, and a new wait returns
    // 1 at once. Opening items or containers from the session is refused.
    EXPECT_EQ(qzyandle_getU32Attribute(m_session, 0, &l_status.status), 0u);
    EXPECT_EQ(
        qzyandle_waitForSessionInvalidation(m_session, QZYANDLE_WAIT_FOREVER, &l_status.status),
        1u);
    EXPECT_EQ(qzyandle_getU32Attribute(l_copy, 0, &l_status.status), 1u)
        << "another session is usable";
    ASSERT_EQ(l_status.status.code, 0) << l_status.text();
    EXPECT_EQ(qzyandle_openChassisByNumber(m_session, 1, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrSessionInvalid);
    l_status.status.code = 0;
    EXPECT_EQ(qzyandle_getItemContainer(m_session, 0, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, kQzYandleErrSessionInvalid);
    EXPECT_EQ(qzsim_notify(kLib, 1, 777), kQzSimErrNotFound);
    EXPECT_EQ(qzsim_notify(kLib, 2, m_session), kQzSimErrInvalid);
    qzyandle_close(l_copy);
}

TEST_F(QzYandleSim, FaultsAndJournal) {
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    tOwnedStatus l_status;
    const uint64_t l_chassis = qzyandle_openChassisByNumber(m_session, 1, &l_status.status);
    // The fault hits the second matching call, and only calls on l_chassis match. The first
    // chassis read passes, the session read is not counted, and the second chassis read fails with
    // -362100.
    tQzSimFault l_fault{kLib, "qzyandle_getU32Attribute", -362100,   kQzSimFaultNth,
                        2,    kQzSimMatchHandle,          l_chassis, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    EXPECT_EQ(qzyandle_getU32Attribute(l_chassis, 1, &l_status.status), 1u);
    EXPECT_EQ(qzyandle_getU32Attribute(m_session, 5, &l_status.status), 42u) << "another handle";
    EXPECT_EQ(qzyandle_getU32Attribute(l_chassis, 1, &l_status.status), 0u);
    EXPECT_EQ(l_status.status.code, -362100);
    EXPECT_NE(l_status.text().find(R"("detail":"injected")"), std::string::npos);

    // The journal starts with the fixture's own call: 0 opens the session, 1 opens the chassis,
    // and 2 to 4 are the three reads, so entry 4 is the faulted one. A call added before these
    // shifts the indices.
    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "qzyandle_openPXISession");
    EXPECT_EQ(l_entry.handle, m_session);
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "qzyandle_openChassisByNumber");
    EXPECT_EQ(l_entry.handle, m_session);
    // For this entry point the attribute field holds the chassis number that was asked for.
    EXPECT_EQ(l_entry.attribute, 1u);
    ASSERT_EQ(qzsim_journalEntry(4, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.handle, l_chassis);
    EXPECT_EQ(l_entry.result, -362100);
    EXPECT_EQ(l_entry.faulted, 1u);
    qzyandle_close(l_chassis);
}

// Needs no machine or session, so it does not use the fixture. Both builds carry the same file
// name, so in a shared folder one would overwrite the other.
TEST(QzYandleSimFolders, EachBuildLandsUnderTheLoadedFileNameInItsOwnFolder) {
    const std::filesystem::path l_base = QZSIM_FOLDER_SIMULATORS_QZYANDLE;
    const std::filesystem::path l_variant = QZSIM_FOLDER_SIMULATORS_QZYANDLE_NO_OPEN_SLOT;
    EXPECT_NE(l_base, l_variant);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_base / kLib));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_variant / kLib));
}

} // namespace
