// The Brel manager wrapper against the simulated "qzbrelmgr.dll", which the wrapper loads itself.
#include "deps/brelmgr/cBrelManagerWrapper_sc.h"
#include "tests/deps/wrapper/journalFixture.h"
#include "tests/deps/wrapper/siteFixture.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc;
using qztest::siteOf;
using qztest::tOwnedJsonStatus;
using qztest::tSite;

constexpr const char* kLib = "qzbrelmgr.dll";

// Entries come back without the "brelManager_" prefix, and loading and unloading the library
// appear as "(load)" and "(unload)".
std::vector<std::string> callsSince(uint32_t a_from) {
    return qztest::journalSince(a_from, "brelManager_", qztest::kWithLoads);
}
constexpr const char* kFile = "cbrelmanagerwrapper_sc";
// The text expected with -388801, the code the wrapper reports by itself, without calling the
// library, when the session state does not allow the call.
constexpr const char* kFault = "kBrelManErrSoftwareFault";

// The longest text the wrapper can read. The machine below also holds one with an "x" added, 256
// characters, which must fail.
const std::string kLongest(255, 'n');

// One device, found at bus 10, device 0, function 0 under handle 200, with a number, a short text
// and the two texts at the length limit.
std::string machine() {
    return R"({"sections": {"qzbrelmgr.dll": {"items": [
      {"name": "link", "handle": 200, "attributes": {"bus": 10, "device": 0, "function": 0,
        "0x1006700": 20, "0x2006500": "Link A", "0x2006D00": ")" +
           kLongest + R"(", "0x2006E00": ")" + kLongest + R"(x"}}
    ]}}})";
}

class BrelManagerWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZBRELMGR, 1);
    }
    // The wrapper goes first, because the two checks count what its destructor leaves behind. The
    // simulator is reset last, as the checks still need its counts.
    void TearDown() override {
        m_wrapper.reset();
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // Constructed and initialized, as the system cache does.
    cBrelManagerWrapper_sc& open() {
        tOwnedJsonStatus l_status;
        // Construction and initialisation share one status, so the check below fails for an error
        // in either.
        m_wrapper.emplace(&l_status.status);
        m_wrapper->InitializeDefault(&l_status.status);
        EXPECT_EQ(l_status->code, 0) << l_status.text();
        return *m_wrapper;
    }

    // The fault hits every call of the entry until qzsim_clearFaults or the reset in TearDown.
    void inject(const char* a_pEntry, int32_t a_code) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, kQzSimFaultEvery, 0, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    // Constructed only, without a session.
    cBrelManagerWrapper_sc& construct() {
        m_wrapper.emplace(&m_construction.status);
        EXPECT_EQ(m_construction->code, 0) << m_construction.text();
        return *m_wrapper;
    }

    qztest::TempFolder m_folder;
    tOwnedJsonStatus m_construction;
    std::optional<cBrelManagerWrapper_sc> m_wrapper;
};

// The operations that need a session, with their lines and call texts.
struct tOperation {
    // The two line fields and the call text are compared with what the wrapper reports about its
    // own source. Moving or rewording those calls in the wrapper means updating the table in
    // operations().
    const char* entry;
    uint32_t noSessionLine;
    uint32_t callLine;
    const char* callText;
    std::function<void(cBrelManagerWrapper_sc&, tQzJsonStatus*)> run;
};

std::vector<tOperation> operations() {
    // The lambdas capture nothing, so their outputs go to statics. The tests that use the table
    // look only at the status and the journal, never at these values.
    static uint32_t s_u32;
    static int32_t s_i32;
    static std::string s_text;
    return {
        {"brelManager_waitForNotification", 170, 184,
         "m_pfWaitForNotifications( m_SessionHandle, &a_rType )",
         [](cBrelManagerWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.WaitForNotifications(s_u32, a_p);
         }},
        {"brelManager_getDeviceHandle", 200, 217,
         "m_pfGetDeviceHandle( m_SessionHandle, a_Bus, a_Device, a_Function, &a_rDeviceHandle )",
         [](cBrelManagerWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetDeviceHandle(10, 0, 0, s_u32, a_p);
         }},
        {"brelManager_getDeviceAttributeI32", 232, 248,
         "m_pfGetDeviceAttributeI32( m_SessionHandle, a_DeviceHandle, a_AttributeId, &a_rValue )",
         [](cBrelManagerWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetDeviceAttributeI32(200, 0x1006700, s_i32, a_p);
         }},
        {"brelManager_getDeviceAttributeUTF8", 263, 280,
         "m_pfGetDeviceAttributeUTF8( m_SessionHandle, a_DeviceHandle, a_AttributeId, l_Buffer )",
         [](cBrelManagerWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetDeviceAttributeUTF8(200, 0x2006500, s_text, a_p);
         }},
    };
}

TEST_F(BrelManagerWrapper, FinalizesTheSessionBeforeUnloading) {
    cBrelManagerWrapper_sc& l_wrapper = open();
    // One session is open. Of the two Finalize calls that follow, only the first may reach the
    // library, which the journal below shows as a single "finalize" before the second
    // "initialize".
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    l_wrapper.Finalize();
    l_wrapper.Finalize(); // no session: nothing
    tOwnedJsonStatus l_status;
    l_wrapper.Initialize(5, &l_status.status);
    // Destroyed with the second session still open: the destructor has to finalize it before it
    // unloads the library.
    m_wrapper.reset();
    EXPECT_EQ(callsSince(0), (std::vector<std::string>{"(load)", "initialize", "finalize",
                                                       "initialize", "finalize", "(unload)"}));
    // Counted from 0, entry 3 is the second "initialize", after the load, the first "initialize"
    // and the "finalize".
    tQzSimJournalEntry l_second{};
    ASSERT_EQ(qzsim_journalEntry(3, &l_second), kQzSimOk);
    EXPECT_EQ(l_second.attribute, 5u) << "the flags";
}

TEST_F(BrelManagerWrapper, SecondInitializeIsRefusedAndKeepsTheSession) {
    cBrelManagerWrapper_sc& l_wrapper = open();
    tOwnedJsonStatus l_status;
    l_wrapper.Initialize(0, &l_status.status);
    EXPECT_EQ(siteOf(l_status.status), (tSite{-388801, kFault, kFile, 147}));
    tOwnedJsonStatus l_read;
    uint32_t l_device = 0;
    // The refused call must not have replaced or closed the first session, so a read through it
    // still finds handle 200. The journal count then shows that the refusal came from the wrapper.
    l_wrapper.GetDeviceHandle(10, 0, 0, l_device, &l_read.status);
    EXPECT_EQ(l_read->code, 0);
    EXPECT_EQ(l_device, 200u);
    EXPECT_EQ(qzsim_journalCalls(kLib, "brelManager_initialize"), 1u);
}

TEST_F(BrelManagerWrapper, FailedInitializeLeavesNoSession) {
    // Can be set before the wrapper exists, because construction loads the library but does not
    // call this entry.
    inject("brelManager_initialize", kBrelManErrInvalidSession);
    cBrelManagerWrapper_sc& l_wrapper = construct();
    tOwnedJsonStatus l_status;
    l_wrapper.InitializeDefault(&l_status.status);
    EXPECT_EQ(siteOf(l_status.status),
              (tSite{kBrelManErrInvalidSession, "m_pfInitialize( a_Flags, &m_SessionHandle )",
                     kFile, 134}));
    tOwnedJsonStatus l_read;
    uint32_t l_type = 0;
    l_wrapper.WaitForNotifications(l_type, &l_read.status);
    EXPECT_EQ(siteOf(l_read.status), (tSite{-388801, kFault, kFile, 170}));
    m_wrapper.reset();
    // A session that was never opened must not be finalized by the destructor.
    EXPECT_EQ(qzsim_journalCalls(kLib, "brelManager_finalize"), 0u);
}

// Each operation runs on a clean status, on one with the warning 7 and on one with the error -7.
// The missing session replaces the first two, but an earlier error is kept with its origin.
TEST_F(BrelManagerWrapper, OperationsWithoutASessionReportEvenOverAWarning) {
    cBrelManagerWrapper_sc& l_wrapper = construct();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        const tSite l_noSession{-388801, kFault, kFile, int32_t(l_op.noSessionLine)};
        tOwnedJsonStatus l_clean;
        l_op.run(l_wrapper, &l_clean.status);
        EXPECT_EQ(siteOf(l_clean.status), l_noSession);

        tOwnedJsonStatus l_warned;
        qztest::holdEarlier(l_warned.status, 7);
        l_op.run(l_wrapper, &l_warned.status);
        EXPECT_EQ(siteOf(l_warned.status), l_noSession);

        tOwnedJsonStatus l_failed;
        qztest::holdEarlier(l_failed.status, -7);
        l_op.run(l_wrapper, &l_failed.status);
        EXPECT_EQ(siteOf(l_failed.status), (tSite{-7, "kEarlier", "earlier", 1}));
    }
    // A null entry name counts the calls of every entry. The load done by the construction is not
    // among them.
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
}

TEST_F(BrelManagerWrapper, EachOperationReportsTheLibraryResultWithItsCallText) {
    cBrelManagerWrapper_sc& l_wrapper = open();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        // One error and one warning: both must arrive unchanged and with the place of the call.
        for (const int32_t l_code : {-388899, 388001}) {
            // Removes the fault of the previous round, so only the new code is active; the cleared
            // journal lets the count below be exactly 1.
            qzsim_clearFaults();
            qzsim_journalClear();
            inject(l_op.entry, l_code);
            tOwnedJsonStatus l_status;
            l_op.run(l_wrapper, &l_status.status);
            EXPECT_EQ(siteOf(l_status.status),
                      (tSite{l_code, l_op.callText, kFile, int32_t(l_op.callLine)}));
            EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), 1u);
        }

        // An error held on entry: no call, the status as it was.
        qzsim_journalClear();
        tOwnedJsonStatus l_held;
        qztest::holdEarlier(l_held.status, -7);
        // The whole text is compared, not just the code, so anything added to the held status
        // would show.
        const std::string l_text = l_held.text();
        l_op.run(l_wrapper, &l_held.status);
        EXPECT_EQ(l_held.text(), l_text);
        EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
    }
    qzsim_clearFaults();
    tOwnedJsonStatus l_held;
    qztest::holdEarlier(l_held.status, -7);
    // The wrapper already has a session, yet the result is -7 and not -388801: the held error is
    // looked at before the session.
    l_wrapper.Initialize(0, &l_held.status);
    EXPECT_EQ(l_held->code, -7);
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
}

TEST_F(BrelManagerWrapper, ReadsDevicesAndTextsUpTo255Characters) {
    cBrelManagerWrapper_sc& l_wrapper = open();
    // One status serves all the reads, so the check for 0 further down covers every one of them up
    // to that point.
    tOwnedJsonStatus l_status;
    uint32_t l_device = 0;
    l_wrapper.GetDeviceHandle(10, 0, 0, l_device, &l_status.status);
    int32_t l_value = 0;
    l_wrapper.GetDeviceAttributeI32(l_device, 0x1006700, l_value, &l_status.status);
    EXPECT_EQ(l_value, 20);
    // Starts with other content to show that a read replaces the text instead of adding to it.
    std::string l_text = "old";
    l_wrapper.GetDeviceAttributeUTF8(l_device, 0x2006500, l_text, &l_status.status);
    EXPECT_EQ(l_text, "Link A");
    l_wrapper.GetDeviceAttributeUTF8(l_device, 0x2006D00, l_text, &l_status.status);
    EXPECT_EQ(l_text, kLongest) << "255 characters, whole";
    EXPECT_EQ(l_status->code, 0) << l_status.text();

    // A longer one does not fit the buffer; the text stays as it was.
    l_wrapper.GetDeviceAttributeUTF8(l_device, 0x2006E00, l_text, &l_status.status);
    EXPECT_EQ(l_status->code, kBrelManErrTextTooLong);
    EXPECT_EQ(l_text, kLongest);
}

TEST_F(BrelManagerWrapper, MissingEntryPointOrLibraryFailsConstruction) {
    // This variant of the library lacks the wait entry, so loading succeeds and the lookup of that
    // entry fails.
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZBRELMGR_NO_WAIT, 1);
    {
        tOwnedJsonStatus l_status;
        cBrelManagerWrapper_sc l_wrapper(&l_status.status);
        EXPECT_EQ(l_status->code, -52005);
        EXPECT_NE(l_status.text().find("\"brelManager_waitForNotification\""), std::string::npos)
            << l_status.text();

        // No session is opened on a library without all of its entry points.
        tOwnedJsonStatus l_init;
        // The object still exists after its failed construction and must refuse a session by
        // itself, without a library call.
        l_wrapper.InitializeDefault(&l_init.status);
        EXPECT_EQ(l_init->code, -388801);
        EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
    }
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);

    // An empty folder makes the load itself fail, with the same code -52005 as a missing entry.
    qztest::TempFolder l_empty;
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    tOwnedJsonStatus l_missing;
    { cBrelManagerWrapper_sc l_wrapper(&l_missing.status); }
    EXPECT_EQ(l_missing->code, -52005);
    const std::string l_text = l_missing.text();
    // The good library is reachable again, so the only thing that can stop the last construction
    // is the error already held in l_missing.
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZBRELMGR, 1);
    { cBrelManagerWrapper_sc l_wrapper(&l_missing.status); }
    EXPECT_EQ(l_missing.text(), l_text) << "with an error held nothing is loaded";
    EXPECT_EQ(qzsim_journalCount(), 2u) << "the variant's load and unload";
}

TEST_F(BrelManagerWrapper, FinalizeOnAnotherThreadReleasesAWaitingCall) {
    cBrelManagerWrapper_sc& l_wrapper = open();
    tOwnedJsonStatus l_first;
    uint32_t l_type = 0;
    std::thread l_waiter([&] { l_wrapper.WaitForNotifications(l_type, &l_first.status); });
    // Waits until the other thread is inside the library call, so the notification meets a waiting
    // call.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "brelManager_waitForNotification", 1));
    ASSERT_EQ(qzsim_notify(kLib, 9, 0), kQzSimOk);
    // The join comes before the checks because the other thread writes both l_type and l_first.
    l_waiter.join();
    EXPECT_EQ(l_first->code, 0);
    EXPECT_EQ(l_type, 9u);

    tOwnedJsonStatus l_second;
    std::thread l_blocked([&] { l_wrapper.WaitForNotifications(l_type, &l_second.status); });
    // The count is 2 because the first wait, though finished, is included.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kLib, "brelManager_waitForNotification", 2));
    // The second wait gets no notification, so only this call can end it. If Finalize did not
    // release it, the join below would hang.
    l_wrapper.Finalize();
    l_blocked.join();
    EXPECT_EQ(l_second->code, kBrelManErrFinalized);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
}

} // namespace
