// The controller driver wrapper against the simulated driver, which the wrapper loads itself.
#include "deps/cntdrv/cCntDrvWrapper_sc.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nQzCntDrvWrapper::cCntDrvWrapper_sc;
using qztest::tOwnedJsonStatus;

// Runs the controller driver wrapper against a simulated driver and pins the results, the JSON
// details and the calls it makes. Constructing a wrapper loads the driver, and a separate
// OpenController starts a session, so the fixture offers make() for the first step and open() for
// both. Injected faults supply driver results, while the simulator's journal shows which entries
// were reached and in what order. Statuses hold a code and a JSON text, and tests compare both.
// QZ_LIBRARY_PATH must be set before the wrapper is made, and teardown destroys the wrapper before
// it resets the simulator.
constexpr const char* kLib = "qzcntdrv.dll";

// The attribute beside "items" belongs to the driver and is readable without a session; those
// inside belong to the controller. Keys may be hexadecimal or decimal, so "7" is the attribute
// that the tests read with the id 7.
const char* const kMachine = R"({"sections": {"qzcntdrv.dll": {
  "attributes": {"0x18000100": "QZ PXIe-8880"},
  "items": [
    {"name": "controller", "attributes": {"0x20019800": 3, "0x1002BD00": "00:1f,04",
      "7": -4, "8": {"double": 41.5}}}
  ]}}})";

// The details a wrapper call leaves: its call text, file, line and component.
std::string callText(const char* a_pCall, uint32_t a_line) {
    // The whole JSON text is compared, so the order of its members and the line number count. When
    // the line reported by the wrapper changes, the numbers passed in by the tests have to follow.
    return std::string("{\"error_constant\":\"") + a_pCall +
           "\",\"file\":\"ccntdrvwrapper_sc\",\"line\":" + std::to_string(a_line) +
           ",\"component\":\"vorbex\"}";
}

// The value of a string member of the status's "qzdynlib_debug" object.
std::string debugMember(const tOwnedJsonStatus& a_status, const char* a_pName) {
    size_t l_length = 0;
    // Two lookups, first the debug object and then the member in it. A null result becomes an
    // empty string, so an absent member shows up as a failed comparison and not as a crash.
    const char* l_pRaw = qzJsonGetString(
        qzJsonFindMember(qzJsonFindMember(a_status.status.text, "qzdynlib_debug"), a_pName),
        &l_length);
    return l_pRaw != nullptr ? std::string(l_pRaw, l_length) : std::string();
}

class CntDrvWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZCNTDRV, 1);
        // Taken before the test makes a wrapper. Counting from this baseline keeps sessions that
        // were open earlier out of openSessions().
        m_sessions = qzsim_openHandles(kLib, "session");
    }
    void TearDown() override {
        // Unloading happens in the wrapper's destructor, so the check below must follow it. Open
        // sessions are not checked here, because one test ends with a session that the driver
        // still holds.
        m_pWrapper.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "the wrapper unloads the driver";
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    cCntDrvWrapper_sc& make(tOwnedJsonStatus& a_rStatus) {
        // The load result goes to the caller's status and is not checked here, so failing loads
        // can be tested as well. If a wrapper is already held, the new one is constructed before
        // the old one is destroyed; reset first where the two must not overlap.
        m_pWrapper = std::make_unique<cCntDrvWrapper_sc>(&a_rStatus.status);
        return *m_pWrapper;
    }
    // A loaded wrapper with an open session.
    cCntDrvWrapper_sc& open() {
        tOwnedJsonStatus l_status;
        // Load and open share one status. A failed load makes OpenController do nothing, so the
        // check of the code covers both steps.
        make(l_status).OpenController(&l_status.status);
        EXPECT_EQ(l_status->code, 0) << l_status.text();
        return *m_pWrapper;
    }
    static void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode,
                       uint32_t a_count = 0) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    // Sessions the driver holds open beyond those at the start of the test.
    uint32_t openSessions() const { return qzsim_openHandles(kLib, "session") - m_sessions; }

    qztest::TempFolder m_folder;
    std::unique_ptr<cCntDrvWrapper_sc> m_pWrapper;
    uint32_t m_sessions = 0;
};

TEST_F(CntDrvWrapper, ReadsAndWritesTheControllerAndClosesBeforeUnloading) {
    cCntDrvWrapper_sc& l_driver = open();
    EXPECT_TRUE(l_driver.IsOpen());
    EXPECT_EQ(openSessions(), 1u);

    tOwnedJsonStatus l_status;
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    double l_double = 0;
    // Must be replaced by the read, so the old content would reveal a read that did nothing.
    std::string l_text = "old";
    l_driver.GetAttributeU32(0x20019800, l_u32, &l_status.status);
    l_driver.GetAttributeI32(7, l_i32, &l_status.status);
    l_driver.GetAttributeDBL(8, l_double, &l_status.status);
    l_driver.GetAttributeUTF8(0x1002BD00, l_text, &l_status.status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_u32, 3u);
    EXPECT_EQ(l_i32, -4);
    EXPECT_EQ(l_double, 41.5);
    EXPECT_EQ(l_text, "00:1f,04");

    l_driver.SetAttributeU32(0x20019800, 11, &l_status.status);
    // The new text has 7 characters and the old one 8, so a leftover tail of the old value would
    // fail the comparison below.
    l_driver.SetAttributeUTF8(0x1002BD00, "MR00:1C", &l_status.status);
    const uint8_t l_image[] = {1, 2, 3};
    l_driver.UpdateFirmware(l_image, sizeof l_image, 6, &l_status.status);
    l_driver.PerformSelfTest(0, &l_status.status);
    l_driver.GetAttributeU32(0x20019800, l_u32, &l_status.status);
    l_driver.GetAttributeUTF8(0x1002BD00, l_text, &l_status.status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_u32, 11u);
    EXPECT_EQ(l_text, "MR00:1C");
    uint32_t l_type = 0;
    char l_stored[8] = {};
    // Goes in as the capacity and comes back as the number of bytes stored, 3 for this image.
    uint32_t l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "controller", "firmware", &l_type, l_stored, &l_size),
              kQzSimOk);
    // Octal escapes for the bytes 1, 2 and 3 of l_image.
    EXPECT_EQ(std::string(l_stored, l_size), std::string("\1\2\3"));

    // Destroyed here so that the close and the unload are the last two journal entries, at l_count
    // - 2 and l_count - 1. Closing has to come first, as the driver cannot be called after it is
    // unloaded.
    m_pWrapper.reset();
    EXPECT_EQ(openSessions(), 0u);
    const uint32_t l_count = qzsim_journalCount();
    tQzSimJournalEntry l_close{};
    tQzSimJournalEntry l_unload{};
    ASSERT_EQ(qzsim_journalEntry(l_count - 2, &l_close), kQzSimOk);
    ASSERT_EQ(qzsim_journalEntry(l_count - 1, &l_unload), kQzSimOk);
    EXPECT_STREQ(l_close.entry, "QZCNTDRV_closeController");
    EXPECT_EQ(l_unload.kind, uint32_t(kQzSimEventUnload));
}

TEST_F(CntDrvWrapper, DriverAttributesWithoutAController) {
    tOwnedJsonStatus l_status;
    // Only the load is done, no OpenController; the read below therefore runs without a session
    // and must still reach the driver's own attribute.
    cCntDrvWrapper_sc& l_driver = make(l_status);
    std::string l_text;
    l_driver.GetAttributeUTF8(0x18000100, l_text, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_text, "QZ PXIe-8880");
    EXPECT_FALSE(l_driver.IsOpen());
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZCNTDRV_openController"), 0u);
}

// Every operation with a status: the library's result reported with the call's text and line,
// and nothing called when the status already holds an error.
TEST_F(CntDrvWrapper, EachOperationReportsItsCallText) {
    cCntDrvWrapper_sc& l_driver = open();
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    double l_double = 0;
    const uint8_t l_image[] = {1};
    // Each row names the driver entry, the call text and line expected in the details, and the
    // wrapper call that leads there. Reading a text attribute is left to a test of its own, since
    // it calls its entry twice.
    const struct {
        const char* entry;
        const char* call;
        uint32_t line;
        std::function<void(tQzJsonStatus*)> run;
    } l_operations[] = {
        {"QZCNTDRV_openController", "m_CntDrvDynLib.OpenController( &m_SessionId )", 54,
         [&](tQzJsonStatus* a_p) { l_driver.OpenController(a_p); }},
        {"QZCNTDRV_getAttributeU32",
         "m_CntDrvDynLib.GetAttributeU32( m_SessionId, a_AttributeId, &a_rValue )", 145,
         [&](tQzJsonStatus* a_p) { l_driver.GetAttributeU32(0x20019800, l_u32, a_p); }},
        {"QZCNTDRV_getAttributeI32",
         "m_CntDrvDynLib.GetAttributeI32( m_SessionId, a_AttributeId, &a_rValue )", 166,
         [&](tQzJsonStatus* a_p) { l_driver.GetAttributeI32(7, l_i32, a_p); }},
        {"QZCNTDRV_getAttributeDBL",
         "m_CntDrvDynLib.GetAttributeDBL( m_SessionId, a_AttributeId, &a_rValue )", 187,
         [&](tQzJsonStatus* a_p) { l_driver.GetAttributeDBL(8, l_double, a_p); }},
        {"QZCNTDRV_setAttributeUTF8",
         "m_CntDrvDynLib.SetAttributeUTF8( m_SessionId, a_AttributeId, a_Value.c_str() )", 208,
         [&](tQzJsonStatus* a_p) { l_driver.SetAttributeUTF8(9, "x", a_p); }},
        {"QZCNTDRV_setAttributeU32",
         "m_CntDrvDynLib.SetAttributeU32( m_SessionId, a_AttributeId, a_Value )", 229,
         [&](tQzJsonStatus* a_p) { l_driver.SetAttributeU32(9, 1, a_p); }},
        {"QZCNTDRV_updateFirmware2",
         "m_CntDrvDynLib.UpdateFirmware2( m_SessionId, a_pImage, a_ImageSize, a_Flags )", 252,
         [&](tQzJsonStatus* a_p) { l_driver.UpdateFirmware(l_image, 1, 0, a_p); }},
        {"QZCNTDRV_performSelfTest",
         "m_CntDrvDynLib.PerformSelfTest( m_SessionId, a_SelfTestType )", 271,
         [&](tQzJsonStatus* a_p) { l_driver.PerformSelfTest(0, a_p); }},
    };
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.entry);
        // An error and a warning. Both must leave the same details, so a positive code is reported
        // as fully as a negative one.
        for (const int32_t l_code : {-26999, 26999}) {
            qzsim_clearFaults();
            inject(l_op.entry, l_code, kQzSimFaultEvery);
            tOwnedJsonStatus l_status;
            // The journal is not cleared between passes, so the count before the call is the
            // reference for exactly one more.
            const uint32_t l_calls = qzsim_journalCalls(kLib, l_op.entry);
            l_op.run(&l_status.status);
            EXPECT_EQ(l_status->code, l_code);
            EXPECT_EQ(l_status.text(), callText(l_op.call, l_op.line));
            EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), l_calls + 1);
        }
        qzsim_clearFaults();
        tOwnedJsonStatus l_held;
        const tQzStatusLocation l_earlier = {"earlier", 1, "vorbex", nullptr};
        // The held error has details of its own. The text is compared before and after, which
        // catches a wrapper that keeps the code but rewrites the details.
        qzStatusSetError(&l_held.status, -1, &l_earlier);
        const std::string l_before = l_held.text();
        // A null entry name counts the calls to any entry of the driver, so a call to a different
        // one would be noticed too.
        const uint32_t l_calls = qzsim_journalCalls(kLib, nullptr);
        l_op.run(&l_held.status);
        EXPECT_EQ(l_held->code, -1);
        EXPECT_EQ(l_held.text(), l_before);
        EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), l_calls) << "nothing called";
    }
}

TEST_F(CntDrvWrapper, TextAttributeSizeQuery) {
    cCntDrvWrapper_sc& l_driver = open();
    // A text is read in two steps: the first call passes no buffer and asks for the size, the
    // second fills a buffer of that size. The texts differ, and so do the lines, 101 and 116, so
    // the details tell which step failed.
    const char* const kFirst =
        "m_CntDrvDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, 0, &l_BufferSize )";
    const char* const kSecond = "m_CntDrvDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, "
                                "&l_Buffer[0], &l_BufferSize )";
    // The normal path expects the first call to fail with "buffer too small". If it succeeds, as
    // the injected 0 in the second row makes it do, there is no second call and the string keeps
    // "old". A second "buffer too small" is reported, not retried. A warning from the second call
    // counts as an outcome with a text, which is empty here, while an error leaves the string
    // alone.
    const struct {
        const char* name;
        uint32_t attribute;
        uint32_t faultedCall; // 0: none
        int32_t faultCode;
        int32_t code;
        std::string details; // "" with code 0: no details left behind
        std::string text;
        uint32_t calls;
    } l_cases[] = {
        {"read", 0x1002BD00, 0, 0, 0, "{}", "00:1f,04", 2},
        {"fits in the first call", 0x1002BD00, 1, 0, 0, "", "old", 1},
        {"first call fails", 0x1002BD00, 1, -26999, -26999, callText(kFirst, 101), "old", 1},
        {"missing attribute", 0x1234, 0, 0, kQzCntDrvErrAttributeNotFound, callText(kFirst, 101),
         "old", 1},
        {"second call fails", 0x1002BD00, 2, -26999, -26999, callText(kSecond, 116), "old", 2},
        {"grown again", 0x1002BD00, 2, kQzCntDrvErrBufferTooSmall, kQzCntDrvErrBufferTooSmall,
         callText(kSecond, 116), "old", 2},
        {"second call warns", 0x1002BD00, 2, 26999, 26999, callText(kSecond, 116), "", 2},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // Removes the fault of the previous row, so that faultedCall counts from this row's own
        // first call.
        qzsim_clearFaults();
        if (l_case.faultedCall != 0) {
            inject("QZCNTDRV_getAttributeUTF8", l_case.faultCode, kQzSimFaultNth,
                   l_case.faultedCall);
        }
        const uint32_t l_calls = qzsim_journalCalls(kLib, "QZCNTDRV_getAttributeUTF8");
        tOwnedJsonStatus l_status;
        std::string l_text = "old";
        l_driver.GetAttributeUTF8(l_case.attribute, l_text, &l_status.status);
        EXPECT_EQ(l_status->code, l_case.code);
        EXPECT_EQ(l_status.text(), l_case.details);
        EXPECT_EQ(l_text, l_case.text);
        EXPECT_EQ(qzsim_journalCalls(kLib, "QZCNTDRV_getAttributeUTF8"), l_calls + l_case.calls);
    }
}

TEST_F(CntDrvWrapper, TextOutcomeReplacesAWarningHeldOnEntry) {
    cCntDrvWrapper_sc& l_driver = open();
    const tQzStatusLocation l_earlier = {"earlier", 1, "vorbex", "kWarning"};
    tOwnedJsonStatus l_status;
    // The warning has details with a constant of its own. A warning does not stop the read, and
    // after a successful one neither its code nor its details may remain, hence 0 and "{}".
    qzStatusSetError(&l_status.status, 5, &l_earlier);
    std::string l_text;
    l_driver.GetAttributeUTF8(0x1002BD00, l_text, &l_status.status);
    EXPECT_EQ(l_text, "00:1f,04");
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_status.text(), "{}") << "no details without their code";
}

TEST_F(CntDrvWrapper, CloseOfAClosedWrapperCallsNothingAndASecondOpenKeepsOnlyTheSecond) {
    tOwnedJsonStatus l_status;
    cCntDrvWrapper_sc& l_driver = make(l_status);
    // Loaded but never opened, so there is no session to close and no call is expected.
    l_driver.CloseController();
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);

    l_driver.OpenController(&l_status.status);
    // The wrapper remembers one session, and a further open replaces it without closing the
    // earlier one. The driver therefore counts two, unlike a wrapper that closes before it
    // reopens.
    l_driver.OpenController(&l_status.status);
    ASSERT_EQ(l_status->code, 0);
    EXPECT_EQ(openSessions(), 2u);
    tQzSimJournalEntry l_second{};
    // The open is the newest journal entry at this point; its handle identifies the second session
    // for the comparison with the close.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_second), kQzSimOk);
    l_driver.CloseController();
    l_driver.CloseController();
    EXPECT_FALSE(l_driver.IsOpen());
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZCNTDRV_closeController"), 1u);
    tQzSimJournalEntry l_close{};
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_close), kQzSimOk);
    EXPECT_EQ(l_close.handle, l_second.handle) << "the second session is the one closed";
    EXPECT_EQ(openSessions(), 1u) << "the first stays with the driver";
    // Destroying the wrapper adds no further close, since it has no session any more.
    m_pWrapper.reset();
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZCNTDRV_closeController"), 1u);
}

TEST_F(CntDrvWrapper, NoControllerToOpen) {
    // Replaces the machine from SetUp with one whose driver section has no controller. The driver
    // still loads, so it is the open that fails.
    ASSERT_TRUE(qztest::loadMachine(m_folder, R"({"sections": {"qzcntdrv.dll": {}}})"));
    tOwnedJsonStatus l_status;
    cCntDrvWrapper_sc& l_driver = make(l_status);
    l_driver.OpenController(&l_status.status);
    EXPECT_EQ(l_status->code, cCntDrvWrapper_sc::kNoController);
    EXPECT_EQ(l_status.text(), callText("m_CntDrvDynLib.OpenController( &m_SessionId )", 54));
    EXPECT_FALSE(l_driver.IsOpen());
}

TEST_F(CntDrvWrapper, FailedLoadCallsNothing) {
    qztest::TempFolder l_empty;
    // In the first row the library is not found. In the second it is found but lacks one entry
    // point, and it stays loaded until the wrapper is destroyed, which is why that row expects a
    // load count of 1. Both give the same code, so the debug member has to tell them apart.
    const struct {
        const char* name;
        const char* folder;
        const char* member;
        const char* value;
        uint32_t loaded;
    } l_cases[] = {
        {"missing library", l_empty.path().c_str(), "path", "qzcntdrv.dll", 0},
        {"missing entry point", QZSIM_FOLDER_SIMULATORS_QZCNTDRV_NO_SELFTEST, "qzdynlib_symbol",
         "QZCNTDRV_performSelfTest", 1},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qzsim_journalClear();
        setenv("QZ_LIBRARY_PATH", l_case.folder, 1);
        tOwnedJsonStatus l_status;
        cCntDrvWrapper_sc& l_driver = make(l_status);
        EXPECT_EQ(l_status->code, -52005);
        EXPECT_EQ(debugMember(l_status, l_case.member), l_case.value);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), l_case.loaded);
        // The following calls reuse this status with its load error. Its text must come through
        // unchanged, and the journal must show no call.
        const std::string l_text = l_status.text();
        uint32_t l_value = 0;
        l_driver.OpenController(&l_status.status);
        l_driver.GetAttributeU32(1, l_value, &l_status.status);
        l_driver.PerformSelfTest(0, &l_status.status);
        EXPECT_EQ(l_status.text(), l_text);
        EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
        // Unloads the library of this row before the next one changes the path and makes a new
        // wrapper.
        m_pWrapper.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
    }
}

} // namespace
