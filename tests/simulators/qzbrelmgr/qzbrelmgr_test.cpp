// The simulated Brel manager library, linked into this test (never loaded by the test itself).
#include "deps/include/qzbrelmgr.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// The same text is the section key inside machine() and the file name looked up in the folder test
// at the end, so renaming it means changing the literal in the JSON as well.
constexpr const char* kLib = "qzbrelmgr.dll";

// Builds the simulated machine as JSON with two devices at different locations. The raw strings
// break off inside the quotes of 0x2006D00 so that l_longest can be spliced in: "link" gets
// exactly 255 characters, while "far" gets an extra x and so 256, one more than a caller's buffer
// can hold beside the terminator.
std::string machine() {
    const std::string l_longest(255, 'n');
    return R"({"sections": {"qzbrelmgr.dll": {"items": [
      {"name": "link", "handle": 200, "attributes": {"bus": 10, "device": 0, "function": 0,
        "0x1006700": 20, "0x1006B00": -1, "0x2006500": "Link A", "0x2006D00": ")" +
           l_longest + R"("}},
      {"name": "far", "handle": 201, "attributes": {"bus": 27, "device": 3, "function": 1,
        "0x1006700": 19, "0x2006D00": ")" +
           l_longest + R"(x"}}
    ]}}})";
}

// Gives each test a freshly loaded machine and one open session. Tests may finalize m_session and
// open another, but must store the new one back in m_session, because TearDown finalizes whatever
// it holds. Any further session a test opens is its own to finalize, or the handle check at the
// end fails.
class QzBrelMgrSim : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine has to be loaded before the session opens, since a session only finds
        // devices that were present at its initialization.
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        ASSERT_EQ(brelManager_initialize(0, &m_session), kBrelManSuccess);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and then m_session can still be 0,
        // with nothing to finalize.
        if (m_session != 0) {
            EXPECT_EQ(brelManager_finalize(m_session), kBrelManSuccess);
        }
        // A null kind is passed here, where a test counting sessions passes "session". The count
        // must be taken after finalizing, or the fixture's own session would show up in it, and
        // before the reset.
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        // State must not carry over between tests: FaultsAndJournal expects a journal that starts
        // with its own SetUp.
        qzsim_reset();
    }

    qztest::TempFolder m_folder;
    uint32_t m_session = 0;
};

TEST_F(QzBrelMgrSim, RefusesUnknownAndFinalizedSessions) {
    uint32_t l_finalized = 0;
    ASSERT_EQ(brelManager_initialize(3, &l_finalized), kBrelManSuccess);
    EXPECT_NE(l_finalized, m_session);
    // Two are open here: the fixture's session and the one just initialized.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    ASSERT_EQ(brelManager_finalize(l_finalized), kBrelManSuccess);
    // A refused initialization must not leave a session behind; the caller would have no handle to
    // finalize it, and TearDown's check for open handles would fail.
    EXPECT_EQ(brelManager_initialize(0, nullptr), kBrelManErrSoftwareFault);

    uint32_t l_out = 0;
    int32_t l_value = 0;
    char l_text[kBrelManTextBufferSize];
    // Covers a handle that was valid once, zero, and a number never given out. Zero being refused
    // is what lets the fixture use 0 for "no session".
    for (const uint32_t l_session : {l_finalized, 0u, 12345u}) {
        // All other arguments are valid, so the session is the only reason to refuse. Finalizing
        // l_finalized here is its second finalize.
        const int32_t l_results[] = {
            brelManager_finalize(l_session),
            brelManager_waitForNotification(l_session, &l_out),
            brelManager_getDeviceHandle(l_session, 10, 0, 0, &l_out),
            brelManager_getDeviceAttributeI32(l_session, 200, 0x1006700, &l_value),
            brelManager_getDeviceAttributeUTF8(l_session, 200, 0x2006500, l_text),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            EXPECT_EQ(l_results[l_i], kBrelManErrInvalidSession) << "entry " << l_i;
        }
    }
}

TEST_F(QzBrelMgrSim, FindsDevicesByLocationAndReadsTheirAttributes) {
    // Reused for both lookups, so each must overwrite it; "far" is asked for first, which shows
    // that the location decides and not the order in the JSON.
    uint32_t l_device = 0;
    ASSERT_EQ(brelManager_getDeviceHandle(m_session, 27, 3, 1, &l_device), kBrelManSuccess);
    EXPECT_EQ(l_device, 201u);
    ASSERT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 0, &l_device), kBrelManSuccess);
    EXPECT_EQ(l_device, 200u);
    // Differs from "link" only in the function number, so a match on bus and device alone is not
    // enough.
    EXPECT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 1, &l_device),
              kBrelManErrDeviceNotFound);
    EXPECT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 0, nullptr), kBrelManErrSoftwareFault);

    int32_t l_value = 0;
    ASSERT_EQ(brelManager_getDeviceAttributeI32(m_session, 200, 0x1006700, &l_value),
              kBrelManSuccess);
    EXPECT_EQ(l_value, 0x14);
    ASSERT_EQ(brelManager_getDeviceAttributeI32(m_session, 200, 0x1006B00, &l_value),
              kBrelManSuccess);
    EXPECT_EQ(l_value, -1);
    char l_text[kBrelManTextBufferSize];
    ASSERT_EQ(brelManager_getDeviceAttributeUTF8(m_session, 200, 0x2006500, l_text),
              kBrelManSuccess);
    EXPECT_STREQ(l_text, "Link A");

    // 255 characters fill the buffer with the terminator; one more does not fit.
    ASSERT_EQ(brelManager_getDeviceAttributeUTF8(m_session, 200, 0x2006D00, l_text),
              kBrelManSuccess);
    EXPECT_EQ(std::string(l_text), std::string(255, 'n'));
    // Fills the buffer with a marker so that even a partial copy of the 256 character text would
    // be seen.
    std::memset(l_text, '?', sizeof l_text);
    EXPECT_EQ(brelManager_getDeviceAttributeUTF8(m_session, 201, 0x2006D00, l_text),
              kBrelManErrTextTooLong);
    EXPECT_EQ(l_text[0], '?') << "the buffer is left alone";

    // Each row asks for one attribute through the text or the integer call. An id the device lacks
    // gives "not available", even if a similar id exists, and an id it has with the other type
    // gives "wrong type". The last row shows the order of the checks: 0x1006700 is an integer read
    // as text, yet the unknown device 0 is what gets reported.
    const struct {
        uint32_t device;
        uint32_t id;
        bool text;
        int32_t result;
    } l_refused[] = {
        {200, 0x1006C00, false, kBrelManErrValueNotAvailable},
        {200, 0x2006700, true, kBrelManErrValueNotAvailable},
        {200, 0x2006500, false, kBrelManErrWrongType},
        {200, 0x1006700, true, kBrelManErrWrongType},
        {999, 0x1006700, false, kBrelManErrDeviceNotFound},
        {0, 0x1006700, true, kBrelManErrDeviceNotFound},
    };
    for (const auto& l_case : l_refused) {
        EXPECT_EQ(
            l_case.text
                ? brelManager_getDeviceAttributeUTF8(m_session, l_case.device, l_case.id, l_text)
                : brelManager_getDeviceAttributeI32(m_session, l_case.device, l_case.id, &l_value),
            l_case.result)
            << l_case.device << " " << l_case.id;
    }
    EXPECT_EQ(brelManager_getDeviceAttributeI32(m_session, 200, 0x1006700, nullptr),
              kBrelManErrSoftwareFault);
    EXPECT_EQ(brelManager_getDeviceAttributeUTF8(m_session, 200, 0x2006500, nullptr),
              kBrelManErrSoftwareFault);
}

TEST_F(QzBrelMgrSim, ASessionKnowsTheDevicesOfItsInitialization) {
    uint64_t l_added = 0;
    // The item names no handle, so the simulator picks one and returns it in l_added; the lookup
    // after reopening must give that same number.
    ASSERT_EQ(qzsim_addItem(kLib, R"({"name": "late", "attributes": {"bus": 5, "device": 0,
        "function": 0, "0x1006700": 20}})",
                            &l_added),
              kQzSimOk);
    uint32_t l_device = 0;
    EXPECT_EQ(brelManager_getDeviceHandle(m_session, 5, 0, 0, &l_device),
              kBrelManErrDeviceNotFound);
    int32_t l_value = 0;
    // Knowing the handle does not help: the older session refuses it for attribute reads just as
    // it does for the location.
    EXPECT_EQ(brelManager_getDeviceAttributeI32(m_session, static_cast<uint32_t>(l_added),
                                                0x1006700, &l_value),
              kBrelManErrDeviceNotFound);
    ASSERT_EQ(brelManager_finalize(m_session), kBrelManSuccess);
    ASSERT_EQ(brelManager_initialize(0, &m_session), kBrelManSuccess);
    ASSERT_EQ(brelManager_getDeviceHandle(m_session, 5, 0, 0, &l_device), kBrelManSuccess);
    EXPECT_EQ(l_device, l_added);

    // Removal, unlike adding, shows at once in a session that is already open, both by location
    // and by handle.
    ASSERT_EQ(qzsim_removeItem(kLib, "link"), kQzSimOk);
    EXPECT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 0, &l_device),
              kBrelManErrDeviceNotFound);
    EXPECT_EQ(brelManager_getDeviceAttributeI32(m_session, 200, 0x1006700, &l_value),
              kBrelManErrDeviceNotFound);
}

TEST_F(QzBrelMgrSim, WaitsForNotificationsOnTheCallersThread) {
    // Queued before the wait: taken at once, oldest first, per session.
    uint32_t l_other = 0;
    ASSERT_EQ(brelManager_initialize(0, &l_other), kBrelManSuccess);
    ASSERT_EQ(qzsim_notify(kLib, 7, m_session), kQzSimOk);
    // Session 0 addresses every open session, so 8 is queued behind 7 for m_session and is the
    // first one for l_other.
    ASSERT_EQ(qzsim_notify(kLib, 8, 0), kQzSimOk);
    // A notification for a session that does not exist is refused, not queued.
    EXPECT_EQ(qzsim_notify(kLib, 9, 4242), kQzSimErrNotFound);
    uint32_t l_type = 0;
    ASSERT_EQ(brelManager_waitForNotification(m_session, &l_type), kBrelManSuccess);
    EXPECT_EQ(l_type, 7u);
    ASSERT_EQ(brelManager_waitForNotification(m_session, &l_type), kBrelManSuccess);
    EXPECT_EQ(l_type, 8u);
    ASSERT_EQ(brelManager_waitForNotification(l_other, &l_type), kBrelManSuccess);
    EXPECT_EQ(l_type, 8u);
    EXPECT_EQ(brelManager_waitForNotification(m_session, nullptr), kBrelManErrSoftwareFault);

    // A wait in progress ends with the next notification.
    std::atomic<int32_t> l_result{1};
    std::atomic<uint32_t> l_received{0};
    std::thread l_waiter([&] {
        uint32_t l_got = 0;
        l_result = brelManager_waitForNotification(m_session, &l_got);
        l_received = l_got;
    });
    // Makes sure the thread is inside the call before notifying; otherwise the notification could
    // be queued first and the test would not cover a blocked wait. The number is a running total:
    // three waits answered above plus this one make 4, without the call refused for its null
    // pointer. Adding a wait earlier in the test shifts this number and the 5 below.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "brelManager_waitForNotification", 4));
    ASSERT_EQ(qzsim_notify(kLib, 3, m_session), kQzSimOk);
    l_waiter.join();
    EXPECT_EQ(l_result.load(), kBrelManSuccess);
    EXPECT_EQ(l_received.load(), 3u);

    // Finalizing the session releases its waiter.
    std::thread l_released([&] { l_result = brelManager_waitForNotification(l_other, &l_type); });
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "brelManager_waitForNotification", 5));
    // The blocked call reports "finalized", while a call made after this point would get "invalid
    // session". TearDown does not know l_other, so this also closes it.
    ASSERT_EQ(brelManager_finalize(l_other), kBrelManSuccess);
    l_released.join();
    EXPECT_EQ(l_result.load(), kBrelManErrFinalized);
}

TEST_F(QzBrelMgrSim, FaultsAndJournal) {
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    // The first lookup fails, the one after reopening succeeds.
    tQzSimFault l_fault{
        kLib, "brelManager_getDeviceHandle", kBrelManErrDeviceNotFound, kQzSimFaultNth, 1, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    uint32_t l_device = 0;
    EXPECT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 0, &l_device),
              kBrelManErrDeviceNotFound);
    ASSERT_EQ(brelManager_finalize(m_session), kBrelManSuccess);
    ASSERT_EQ(brelManager_initialize(0, &m_session), kBrelManSuccess);
    ASSERT_EQ(brelManager_getDeviceHandle(m_session, 10, 0, 0, &l_device), kBrelManSuccess);

    tQzSimJournalEntry l_entry{};
    // The first entry comes from SetUp, which opened the session before the test body ran. The
    // faulted lookup is recorded like any other call, while the qzsim_ control calls do not
    // appear.
    const char* const l_order[] = {"brelManager_initialize", "brelManager_getDeviceHandle",
                                   "brelManager_finalize", "brelManager_initialize",
                                   "brelManager_getDeviceHandle"};
    ASSERT_EQ(qzsim_journalCount(), std::size(l_order));
    for (uint32_t l_i = 0; l_i < std::size(l_order); ++l_i) {
        ASSERT_EQ(qzsim_journalEntry(l_i, &l_entry), kQzSimOk);
        EXPECT_STREQ(l_entry.entry, l_order[l_i]);
    }
    // After the loop l_entry still holds the last entry, the lookup in the reopened session, so
    // the handle is the new m_session.
    EXPECT_EQ(l_entry.handle, m_session);
    // The location is packed into one number with the bus from bit 16 up: bus 10 with device 0 and
    // function 0 gives 10 * 65536 = 655360.
    EXPECT_EQ(l_entry.attribute, 10u << 16);
    // Index 1 is the first lookup, the one the fault answered.
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.faulted, 1u);
}

// Needs neither machine nor session, so it does without the fixture. Both builds carry the same
// file name, which only works while their folders differ; in a shared folder one would overwrite
// the other.
TEST(QzBrelMgrSimFolders, EachBuildLandsUnderTheLoadedFileNameInItsOwnFolder) {
    const std::filesystem::path l_base = QZSIM_FOLDER_SIMULATORS_QZBRELMGR;
    const std::filesystem::path l_variant = QZSIM_FOLDER_SIMULATORS_QZBRELMGR_NO_WAIT;
    EXPECT_NE(l_base, l_variant);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_base / kLib));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_variant / kLib));
}

} // namespace
