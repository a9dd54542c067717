// The CMC API wrapper against the simulated library, which the wrapper loads itself.
#include "deps/cmcapi/cCmcApiWrapper.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nQzCmcApi::cCmcApiWrapper;
using nQZQUOBES100::tStatus;

// Exercises the CMC API wrapper end to end against a simulated library, checking both what the
// wrapper returns and what it asks of the library. The fixture loads a JSON machine and points
// QZ_LIBRARY_PATH at the simulator before a wrapper exists, because the wrapper loads the library
// itself when constructed. Tests then act through the wrapper and compare its status with the
// simulator's journal of loads, calls and unloads. Faults are injected into the simulator by entry
// name. Teardown destroys the wrapper first, then checks for leftovers, then resets the simulator.
constexpr const char* kLib = "qzcmcapi.dll";
constexpr const char* kFile = "qzcmcapi\\ccmcapiwrapper";
constexpr const char* kResource = "Carvell##QZ PXIe-1095##0##0";

// One attribute of each type (bits 28-31 of the id: 1 text, 2 u32, 4 double, 5 u64, 6 i64).
constexpr uint32_t kVersion = 0x10000708;
// The long text of the machine is stored under this id, so reading it takes the two-call path of
// GetAttributeString.
constexpr uint32_t kDescription = 0x10000A51;
constexpr uint32_t kFanName = 0x10100201;
constexpr uint32_t kFanSpeed = 0x20000200;
constexpr uint32_t kTemperature = 0x40100002;
constexpr uint32_t kTimestamp = 0x50000A55;
constexpr uint32_t kOffset = 0x60000989;

// 300 characters do not fit the wrapper's first text buffer, which holds 255 and a terminator.
const std::string kLongText(300, 'd');

// Keys are an attribute id with an optional ":index"; without one the index is 0, so the fan speed
// is logged as 0x20000200:0. The entries selfTest, raw:7 and memory:1 feed the operations that are
// not attribute access. Tests compare against these literals, so a changed value here must be
// changed there too.
std::string machine() {
    return R"({"sections": {"qzcmcapi.dll": {"items": [
  {"name": "Carvell##QZ PXIe-1095##0##0", "attributes": {
    "0x10000708": "1.2.0f3", "0x10100201:2": "Fan 2", "0x10000A51": ")" +
           kLongText + R"(", "0x20000200": 1200, "0x40100002:1": {"double": 31.5},
    "0x50000A55": {"u64": "0x123456789AB"}, "0x60000989": {"i64": "-42"},
    "selfTest": 0, "selfTestResult": 7, "raw:7": {"bytes": "a1a2a3"},
    "memory:1": {"bytes": "0001020304"}}}
]}}})";
}

// A negative code is an error, which makes the wrapper's operations do nothing. The file name
// "earlier" differs from the wrapper's own, so a test can tell an untouched status from one that
// was rewritten with the same code.
tStatus errorStatus() {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "earlier", 1);
    return l_status;
}

// A positive code is a warning: it does not stop the wrapper from working, unlike the status from
// errorStatus().
tStatus warningStatus() {
    tStatus l_status;
    l_status.setCode(5, "vorbex", "earlier", 1);
    return l_status;
}

// Comparing the file as well as the code shows that the wrapper itself recorded the result, since
// a status prepared by a test carries "earlier" there.
void expectReported(const tStatus& a_status, int32_t a_code) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.file, kFile);
    EXPECT_STREQ(a_status.component, "vorbex");
}

class CmcApiWrapper : public ::testing::Test {
protected:
    // The path must be set before open() or a constructor runs, as that is when the library is
    // looked up.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZCMCAPI, 1);
    }
    void TearDown() override {
        // The wrapper has to go before the checks below, because its destructor closes the session
        // and unloads the library. Wrappers that are locals of a test body are already gone by
        // now. The reset of the simulator comes last, after its counts have been read.
        m_pWrapper.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "released wrappers unload the library";
        EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // A wrapper with a session on the controller.
    cCmcApiWrapper& open() {
        // The fixture owns the wrapper, so the returned reference is valid until m_pWrapper is
        // reset or replaced. A failed open is recorded as a test failure but does not end the
        // test.
        tStatus l_status;
        m_pWrapper = std::make_unique<cCmcApiWrapper>(kResource, &l_status);
        EXPECT_EQ(l_status.code, 0);
        return *m_pWrapper;
    }

    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode, uint32_t a_count = 0) {
        // The ASSERT leaves only this helper when it fails; the calling test is marked failed but
        // runs on.
        tQzSimFault l_fault{kLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    static std::string writeLog() {
        char l_buffer[1024] = {};
        uint32_t l_type = 0;
        // One byte is held back so that the zero-filled buffer stays terminated. The call turns
        // l_size from the capacity into the length of the log, which then bounds the returned
        // string.
        uint32_t l_size = sizeof l_buffer - 1;
        if (qzsim_getAttribute(kLib, kResource, "writeLog", &l_type, l_buffer, &l_size) !=
            kQzSimOk) {
            return "";
        }
        return std::string(l_buffer, l_size);
    }

    static std::vector<std::string> journalEntries() {
        std::vector<std::string> l_entries;
        // Calls are listed by entry name and loads as "load"; whatever is neither is listed as
        // "unload". One vector can thus express the order of library events and calls together.
        for (uint32_t l_index = 0; l_index < qzsim_journalCount(); ++l_index) {
            tQzSimJournalEntry l_entry{};
            qzsim_journalEntry(l_index, &l_entry);
            l_entries.push_back(l_entry.kind == kQzSimEventCall   ? l_entry.entry
                                : l_entry.kind == kQzSimEventLoad ? "load"
                                                                  : "unload");
        }
        return l_entries;
    }

    qztest::TempFolder m_folder;
    std::unique_ptr<cCmcApiWrapper> m_pWrapper;
};

TEST_F(CmcApiWrapper, ConstructorLoadsAndOpensDestructorClosesThenUnloads) {
    open();
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    tStatus l_status;
    EXPECT_TRUE(m_pWrapper->IsOpen(&l_status));
    // Destroying the wrapper here, not in TearDown, puts the close and the unload into the journal
    // that is compared next. The close must precede the unload, since the entry point is gone once
    // the library is.
    m_pWrapper.reset();
    EXPECT_EQ(journalEntries(), (std::vector<std::string>{"load", "QzCmcApi_OpenSession",
                                                          "QzCmcApi_CloseSession", "unload"}));
}

TEST_F(CmcApiWrapper, ConstructorWithAnErrorHeldNeitherLoadsNorOpens) {
    tStatus l_status = errorStatus();
    m_pWrapper = std::make_unique<cCmcApiWrapper>(kResource, &l_status);
    EXPECT_EQ(l_status.code, -1);
    EXPECT_STREQ(l_status.file, "earlier");
    EXPECT_EQ(qzsim_journalCount(), 0u);
    // A fresh status is needed: with the held error IsOpen would be false whatever the session's
    // state, and the check would prove nothing.
    tStatus l_fresh;
    EXPECT_FALSE(m_pWrapper->IsOpen(&l_fresh));
}

TEST_F(CmcApiWrapper, SecondOpenClosesTheFirstSession) {
    cCmcApiWrapper& l_cmc = open();
    // Drops the load and the first open, so the comparison below sees just the calls made by the
    // second open.
    qzsim_journalClear();
    tStatus l_status;
    // The old session is closed before the new one is requested. That order is why a failing open,
    // as tried next, ends with no session at all instead of the previous one.
    l_cmc.OpenSession(kResource, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(journalEntries(),
              (std::vector<std::string>{"QzCmcApi_CloseSession", "QzCmcApi_OpenSession"}));
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);

    // A failed open leaves no session behind, and nothing to close.
    l_cmc.OpenSession("Nobody##Here##0##0", &l_status);
    expectReported(l_status, kQzCmcApiErrResourceNotFound);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
    // l_status now holds the failed open's error, which alone would make IsOpen false.
    tStatus l_fresh;
    EXPECT_FALSE(l_cmc.IsOpen(&l_fresh));
    qzsim_journalClear();
    l_cmc.Close();
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(CmcApiWrapper, IsOpenWithAnErrorHeldIsFalse) {
    cCmcApiWrapper& l_cmc = open();
    tStatus l_held = errorStatus();
    EXPECT_FALSE(l_cmc.IsOpen(&l_held));
    // The session is open in both halves; the sign of the held code decides. With -1 the answer is
    // false, with 5 it is true.
    tStatus l_warning = warningStatus();
    EXPECT_TRUE(l_cmc.IsOpen(&l_warning));
}

TEST_F(CmcApiWrapper, TypedAttributesPassIdAndIndexUnchanged) {
    cCmcApiWrapper& l_cmc = open();
    tStatus l_status;
    uint32_t l_speed = 0;
    double l_temperature = 0;
    uint64_t l_timestamp = 0;
    int64_t l_offset = 0;
    std::string l_name;
    // One status runs through the five reads. A failing read would leave its error there and stop
    // the later ones, so the single check of the code afterwards covers the whole chain.
    l_cmc.GetAttributeU32(kFanSpeed, 0, l_speed, &l_status);
    l_cmc.GetAttributeD64(kTemperature, 1, l_temperature, &l_status);
    l_cmc.GetAttributeU64(kTimestamp, 0, l_timestamp, &l_status);
    l_cmc.GetAttributeI64(kOffset, 0, l_offset, &l_status);
    l_cmc.GetAttributeString(kFanName, 2, l_name, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_speed, 1200u);
    EXPECT_EQ(l_temperature, 31.5);
    // The value needs more than 32 bits, so a wrapper that passed it through a 32-bit variable
    // would be caught here.
    EXPECT_EQ(l_timestamp, 0x123456789ABu);
    EXPECT_EQ(l_offset, -42);
    EXPECT_EQ(l_name, "Fan 2");

    // Ids, indexes and values are checked through the simulator's write log, which has one
    // "id:index=value" line per write in call order. The temperature at index 1, for example, must
    // appear as 0x40100002:1=30.25.
    l_cmc.SetAttributeU32(kFanSpeed, 0, 1500, &l_status);
    l_cmc.SetAttributeD64(kTemperature, 1, 30.25, &l_status);
    l_cmc.SetAttributeU64(kTimestamp, 0, 5, &l_status);
    l_cmc.SetAttributeI64(kOffset, 0, -7, &l_status);
    l_cmc.SetAttributeString(kFanName, 2, "Rear", &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(writeLog(), "0x20000200:0=1500\n0x40100002:1=30.25\n0x50000A55:0=5\n"
                          "0x60000989:0=-7\n0x10100201:2=Rear\n");

    // The library's refusals are recorded as they come.
    l_cmc.GetAttributeD64(kFanSpeed, 0, l_temperature, &l_status);
    expectReported(l_status, kQzCmcApiErrWrongType);
    // l_status carries the wrong-type error from here on and would keep the next read from being
    // made.
    tStatus l_missing;
    l_cmc.GetAttributeU32(0x20000999, 0, l_speed, &l_missing);
    expectReported(l_missing, kQzCmcApiErrNotSupported);
    EXPECT_EQ(l_speed, 1200u) << "a refused read leaves the value";
}

// Every operation: the library's result recorded (a warning too), nothing called with an error
// held, and nothing called without a library.
TEST_F(CmcApiWrapper, EachOperationRecordsTheResultAndCallsNothingWhenItMustNot) {
    // Static storage lets the capture-free lambdas in the table use these variables. The 8 bytes
    // cover the largest request made on them, 4 bytes for the firmware image and for the memory
    // read.
    static uint32_t s_u32;
    static uint64_t s_u64;
    static int64_t s_i64;
    static double s_double;
    static std::string s_text;
    static uint8_t s_bytes[8];
    const struct {
        const char* entry;
        std::function<void(cCmcApiWrapper&, tStatus*)> run;
    } l_operations[] = {
        {"QzCmcApi_OpenSession", [](auto& a_r, tStatus* a_p) { a_r.OpenSession(kResource, a_p); }},
        {"QzCmcApi_GetAttributeString",
         [](auto& a_r, tStatus* a_p) { a_r.GetAttributeString(kVersion, 0, s_text, a_p); }},
        {"QzCmcApi_SetAttributeString",
         [](auto& a_r, tStatus* a_p) { a_r.SetAttributeString(kVersion, 0, "x", a_p); }},
        {"QzCmcApi_GetAttributeD64",
         [](auto& a_r, tStatus* a_p) { a_r.GetAttributeD64(kTemperature, 1, s_double, a_p); }},
        {"QzCmcApi_SetAttributeD64",
         [](auto& a_r, tStatus* a_p) { a_r.SetAttributeD64(kTemperature, 1, 1.0, a_p); }},
        {"QzCmcApi_GetAttributeU32",
         [](auto& a_r, tStatus* a_p) { a_r.GetAttributeU32(kFanSpeed, 0, s_u32, a_p); }},
        {"QzCmcApi_SetAttributeU32",
         [](auto& a_r, tStatus* a_p) { a_r.SetAttributeU32(kFanSpeed, 0, 1, a_p); }},
        {"QzCmcApi_GetAttributeI64",
         [](auto& a_r, tStatus* a_p) { a_r.GetAttributeI64(kOffset, 0, s_i64, a_p); }},
        {"QzCmcApi_SetAttributeI64",
         [](auto& a_r, tStatus* a_p) { a_r.SetAttributeI64(kOffset, 0, 1, a_p); }},
        {"QzCmcApi_GetAttributeU64",
         [](auto& a_r, tStatus* a_p) { a_r.GetAttributeU64(kTimestamp, 0, s_u64, a_p); }},
        {"QzCmcApi_SetAttributeU64",
         [](auto& a_r, tStatus* a_p) { a_r.SetAttributeU64(kTimestamp, 0, 1, a_p); }},
        {"QzCmcApi_StartBatchUpdate", [](auto& a_r, tStatus* a_p) { a_r.StartBatchUpdate(a_p); }},
        {"QzCmcApi_RevertBatchUpdate", [](auto& a_r, tStatus* a_p) { a_r.RevertBatchUpdate(a_p); }},
        {"QzCmcApi_CommitBatchUpdate", [](auto& a_r, tStatus* a_p) { a_r.CommitBatchUpdate(a_p); }},
        {"QzCmcApi_FirmwareUpdate",
         [](auto& a_r, tStatus* a_p) { a_r.FirmwareUpdate(s_bytes, 4, 0, 1, a_p); }},
        {"QzCmcApi_PerformSelfTest",
         [](auto& a_r, tStatus* a_p) { a_r.PerformSelfTest(1, s_u32, a_p); }},
        {"QzCmcApi_PerformDeviceReset",
         [](auto& a_r, tStatus* a_p) { a_r.PerformDeviceReset(a_p); }},
        {"QzCmcApi_Raw", [](auto& a_r, tStatus* a_p) { a_r.Raw(7, 0, 3, s_bytes, a_p); }},
        {"QzCmcApi_ReadMemory",
         [](auto& a_r, tStatus* a_p) { a_r.ReadMemory(1, 0, 4, s_bytes, a_p); }},
    };
    cCmcApiWrapper& l_cmc = open();
    // Default construction loads no library, so operations on this wrapper must end in the
    // wrapper's own kCmcApiErrEntryMissing.
    cCmcApiWrapper l_unloaded;
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.entry);
        // One negative and one positive code: an error and a warning must both reach the caller
        // unchanged.
        for (const int32_t l_code : {-313135, 313111}) {
            qzsim_clearFaults();
            qzsim_journalClear();
            // Both reads of a text fail, so that the second failure is the one reported.
            inject(l_op.entry, l_code, kQzSimFaultEvery);
            tStatus l_status;
            l_op.run(l_cmc, &l_status);
            expectReported(l_status, l_code);
            // At least one call, not exactly one, because GetAttributeString calls its entry a
            // second time after a failure.
            EXPECT_GE(qzsim_journalCalls(kLib, l_op.entry), 1u);
        }
        // An injected open result opened nothing.
        qzsim_clearFaults();
        // Needed after the OpenSession row in particular, where the wrapper is left without a
        // session; the following rows rely on l_cmc having one.
        tStatus l_reopen;
        l_cmc.OpenSession(kResource, &l_reopen);
        ASSERT_EQ(l_reopen.code, 0);

        // Cleared once for both runs below, so the final count of 0 covers the call with a held
        // error and the call on the unloaded wrapper.
        qzsim_journalClear();
        tStatus l_held = errorStatus();
        l_op.run(l_cmc, &l_held);
        EXPECT_EQ(l_held.code, -1);
        EXPECT_STREQ(l_held.file, "earlier");
        tStatus l_none;
        l_op.run(l_unloaded, &l_none);
        expectReported(l_none, nQzCmcApi::kCmcApiErrEntryMissing);
        EXPECT_EQ(qzsim_journalCount(), 0u);
    }
}

TEST_F(CmcApiWrapper, LongTextIsReadWithASecondCallAndReturnedWhole) {
    cCmcApiWrapper& l_cmc = open();
    // The limit is 256 bytes with the terminator: 255 characters need 256 bytes and one call, 256
    // characters need 257 bytes and a second call.
    const struct {
        std::string stored;
        uint32_t calls;
    } l_cases[] = {
        {std::string(255, 'a'), 1}, // with its terminator exactly the first buffer
        {std::string(256, 'b'), 2},
        {kLongText, 2},
        {"", 1},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.stored.size());
        ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "0x10000A51", kQzSimText,
                                     l_case.stored.data(),
                                     static_cast<uint32_t>(l_case.stored.size())),
                  kQzSimOk);
        qzsim_journalClear();
        // The old content shows that the result replaces the string, also when the stored text is
        // empty.
        std::string l_text = "old";
        tStatus l_status;
        l_cmc.GetAttributeString(kDescription, 0, l_text, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(l_text, l_case.stored);
        EXPECT_EQ(qzsim_journalCalls(kLib, "QzCmcApi_GetAttributeString"), l_case.calls);
    }
}

TEST_F(CmcApiWrapper, AnyFirstTextFailureIsRetriedOnceAndOnlyTheSecondIsReported) {
    cCmcApiWrapper& l_cmc = open();
    // A first failure of another kind: the second read succeeds and the status ends clean,
    // the warning held before included.
    inject("QzCmcApi_GetAttributeString", kQzCmcApiErrDeviceFault, kQzSimFaultFirst, 1);
    std::string l_text = "old";
    tStatus l_status = warningStatus();
    l_cmc.GetAttributeString(kVersion, 0, l_text, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_text, "1.2.0f3");

    // Both fail: the second failure stands and the text is left alone.
    qzsim_clearFaults();
    // The codes of the two faults differ, so the reported one tells which read's result was kept.
    // The old faults are cleared first to start the count anew.
    inject("QzCmcApi_GetAttributeString", kQzCmcApiErrDeviceFault, kQzSimFaultFirst, 1);
    inject("QzCmcApi_GetAttributeString", kQzCmcApiErrInvalidArgument, kQzSimFaultEvery);
    qzsim_journalClear();
    tStatus l_failed;
    l_cmc.GetAttributeString(kVersion, 0, l_text, &l_failed);
    expectReported(l_failed, kQzCmcApiErrInvalidArgument);
    // The text is still the one read in the first half of this test, not an empty or partly read
    // string.
    EXPECT_EQ(l_text, "1.2.0f3");
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzCmcApi_GetAttributeString"), 2u);
}

TEST_F(CmcApiWrapper, BatchCommitWritesAndRevertLeavesTheOldValue) {
    cCmcApiWrapper& l_cmc = open();
    tStatus l_status;
    l_cmc.StartBatchUpdate(&l_status);
    l_cmc.SetAttributeU32(kFanSpeed, 0, 900, &l_status);
    l_cmc.SetAttributeString(kVersion, 0, "9.9", &l_status);
    uint32_t l_speed = 0;
    // Read inside the batch, the attribute still has the machine's 1200, although 900 has been
    // staged without an error.
    l_cmc.GetAttributeU32(kFanSpeed, 0, l_speed, &l_status);
    EXPECT_EQ(l_speed, 1200u) << "held back until the commit";
    l_cmc.CommitBatchUpdate(&l_status);
    l_cmc.GetAttributeU32(kFanSpeed, 0, l_speed, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_speed, 900u);

    // A group that fails is reverted with a fresh status, so that the revert is made.
    l_cmc.StartBatchUpdate(&l_status);
    l_cmc.SetAttributeU32(kFanSpeed, 0, 100, &l_status);
    // The id is absent from the machine, and the refusal comes at the staging call, not at a
    // commit. l_status then blocks further operations made with it, including the write of 200 and
    // a revert.
    l_cmc.SetAttributeU32(0x20000999, 0, 1, &l_status);
    EXPECT_EQ(l_status.code, kQzCmcApiErrNotSupported);
    l_cmc.SetAttributeU32(kFanSpeed, 0, 200, &l_status); // not even staged
    tStatus l_revert;
    l_cmc.RevertBatchUpdate(&l_revert);
    EXPECT_EQ(l_revert.code, 0);
    tStatus l_read;
    l_cmc.GetAttributeU32(kFanSpeed, 0, l_speed, &l_read);
    EXPECT_EQ(l_speed, 900u);
    // The log has the two committed writes and neither 100 nor 200, so nothing of the reverted
    // group reached the device.
    EXPECT_EQ(writeLog(), "0x20000200:0=900\n0x10000708:0=9.9\n");
}

TEST_F(CmcApiWrapper, FirmwareSelfTestResetAndRawAccessPassThrough) {
    cCmcApiWrapper& l_cmc = open();
    const uint8_t l_image[] = {1, 2, 3, 4};
    tStatus l_status;
    l_cmc.FirmwareUpdate(l_image, sizeof l_image, 0, 1, &l_status);
    tQzSimJournalEntry l_entry{};
    // The journal's last entry is the firmware call. Its detail shows that the third argument, 0,
    // and the fourth, 1, arrive in that order.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.detail, "value=0 force=1");

    uint32_t l_result = 0;
    l_cmc.PerformSelfTest(1, l_result, &l_status);
    EXPECT_EQ(l_result, 7u);
    uint8_t l_answer[3] = {};
    l_cmc.Raw(7, 0, sizeof l_answer, l_answer, &l_status);
    EXPECT_EQ(std::vector<int>(l_answer, l_answer + 3), (std::vector<int>{0xA1, 0xA2, 0xA3}));
    uint8_t l_memory[3] = {};
    // Starts at offset 2 of the stored bytes 0 1 2 3 4 and reads three of them, which gives 2 3 4.
    // A wrapper that swapped or dropped the offset would return different bytes.
    l_cmc.ReadMemory(1, 2, sizeof l_memory, l_memory, &l_status);
    EXPECT_EQ(std::vector<int>(l_memory, l_memory + 3), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(l_status.code, 0);

    const int32_t l_fault = kQzCmcApiErrDeviceFault;
    // The "reset" attribute sets what the simulated device reset answers. It comes after the check
    // for a clean status, because the reset leaves its error in l_status.
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "reset", kQzSimI32, &l_fault, sizeof l_fault),
              kQzSimOk);
    l_cmc.PerformDeviceReset(&l_status);
    expectReported(l_status, kQzCmcApiErrDeviceFault);
}

TEST_F(CmcApiWrapper, MissingLibraryIsTheLoadersCodeAndLaterCallsDoNothing) {
    qztest::TempFolder l_empty;
    // Replaces the simulator's folder from SetUp with an empty one, and must happen before the
    // wrapper is constructed.
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    tStatus l_status;
    m_pWrapper = std::make_unique<cCmcApiWrapper>(kResource, &l_status);
    // The loader's own code is kept, not the wrapper's kCmcApiErrEntryMissing that a wrapper
    // without a library reports for a clean status.
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_STREQ(l_status.component, "vorbex");
    tStatus l_fresh;
    EXPECT_FALSE(m_pWrapper->IsOpen(&l_fresh));
    uint32_t l_value = 3;
    // With the load error still held, the read changes neither the status nor the value, which
    // stays at 3.
    m_pWrapper->GetAttributeU32(kFanSpeed, 0, l_value, &l_status);
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_EQ(l_value, 3u);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(CmcApiWrapper, CallsAfterCloseReachTheLibraryWithoutASession) {
    cCmcApiWrapper& l_cmc = open();
    l_cmc.Close();
    // The second Close finds no session and makes no call, hence the count of 1.
    l_cmc.Close();
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzCmcApi_CloseSession"), 1u);
    uint32_t l_value = 0;
    tStatus l_status;
    // Close ends the session but keeps the library loaded. The read is therefore refused by the
    // library with its invalid-session code, and not by the wrapper for a missing entry.
    l_cmc.GetAttributeU32(kFanSpeed, 0, l_value, &l_status);
    expectReported(l_status, kQzCmcApiErrInvalidSession);
}

} // namespace
