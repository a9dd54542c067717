// The simulated chassis-management-controller library, linked into this test (never loaded by
// the test itself).
#include "deps/include/qzcmcapi.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the simulated chassis controller through its public calls and checks the outcome from
// the other side, through the qzsimctl control calls that read stored values, the write log and
// the journal. The fixture loads one machine description and opens a session before each test, so
// that open is journal entry 0 and a test's own first library call is entry 1. Sessions are
// handles onto shared controller state: attribute values, logs and image counts belong to the
// resource, while a batch belongs to one session. The tests close what they opened before the
// handle count is checked.
constexpr const char* kLib = "qzcmcapi.dll";
constexpr const char* kResource = "Carvell##QZ PXIe-1095##0##0";

// Attributes of each type: 1 text, 2 u32, 4 double, 5 u64, 6 i64.
constexpr uint32_t kVersion = 0x10000708;
// This attribute is stored per instance, so its machine key carries a suffix such as 0x10100201:2.
// Attributes read with index 0 are stored without a suffix.
constexpr uint32_t kFanName = 0x10100201;
constexpr uint32_t kDescription = 0x10000A51;
constexpr uint32_t kFanCount = 0x20000200;
constexpr uint32_t kLed = 0x20000805;
constexpr uint32_t kTemperature = 0x40100002;
constexpr uint32_t kTimestamp = 0x50000A55;
constexpr uint32_t kOffset = 0x60000989;

// Builds the JSON at run time to splice in a 300-character text, longer than the 256-byte buffer a
// test first offers. Several entries exist for error paths: 0x30000001 has a value but a top
// nibble that no getter accepts, and 0x20000300 holds text under a u32 id. The bytes under raw:7
// and memory:1 feed the raw command and the memory read.
std::string machine() {
    return std::string(R"({"sections": {"qzcmcapi.dll": {"items": [
  {"name": "Carvell##QZ PXIe-1095##0##0", "attributes": {
    "0x10000708": "1.2.0f3", "0x10100201:1": "Fan 1", "0x10100201:2": "Fan 2",
    "0x10000A51": ")") +
           std::string(300, 'd') + R"(",
    "0x20000200": 2, "0x20000805:1": 0, "0x20000805:2": 0,
    "0x40100002:1": {"double": 31.5}, "0x40100002:2": 25,
    "0x50000A55": {"u64": "0x123456789AB"}, "0x60000989": {"i64": "-42"},
    "0x30000001": 1, "0x20000300": "not a number",
    "raw:7": {"bytes": "a1a2a3"}, "memory:1": {"bytes": "0001020304"}}},
  {"name": "Other##Chassis##1##2"}
]}}})";
}

// Holds the machine folder, the default session and the list of sessions still to be closed. Tests
// that need a second session get it from open(), which also registers it for TearDown.
class QzCmcApiSim : public ::testing::Test {
protected:
    // The machine has to be loaded first, because opening looks the resource up in it.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        m_session = open();
    }
    // The close results are not checked, so a handle that a test has already closed may still be
    // in the list. The handle count is taken before the reset so that it reflects what the test
    // left open.
    void TearDown() override {
        for (const uint64_t l_session : m_sessions) {
            QzCmcApi_CloseSession(l_session);
        }
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // Registers the handle even when the open fails. It is then 0, which CloseSession refuses with
    // an error that TearDown disregards.
    uint64_t open(const char* a_resource = kResource) {
        uint64_t l_session = 0;
        EXPECT_EQ(QzCmcApi_OpenSession(a_resource, &l_session), kQzCmcApiSuccess);
        m_sessions.push_back(l_session);
        return l_session;
    }

    // Reads through the default session. The preset 0xDEAD is what comes back if the getter writes
    // nothing, so a failed read is not mistaken for a real 0.
    uint32_t u32(uint32_t a_id, uint32_t a_index) {
        uint32_t l_value = 0xDEAD;
        EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, a_id, a_index, &l_value), kQzCmcApiSuccess);
        return l_value;
    }

    // The 512 bytes hold the longest text of the machine, 300 characters and a terminator. The
    // zero fill makes the result an empty string if nothing is written.
    std::string text(uint32_t a_id, uint32_t a_index) {
        char l_buffer[512] = {};
        uint32_t l_size = sizeof l_buffer;
        EXPECT_EQ(QzCmcApi_GetAttributeString(m_session, a_id, a_index, l_buffer, &l_size),
                  kQzCmcApiSuccess);
        return l_buffer;
    }

    std::string named(const char* a_key) {
        std::string l_buffer(4096, '\0');
        uint32_t l_size = static_cast<uint32_t>(l_buffer.size());
        if (qzsim_getAttribute(kLib, kResource, a_key, nullptr, l_buffer.data(), &l_size) !=
            kQzSimOk) {
            return "<none>";
        }
        l_buffer.resize(l_size);
        return l_buffer;
    }

    qztest::TempFolder m_folder;
    uint64_t m_session = 0;
    std::vector<uint64_t> m_sessions;
};

// Three handles are open at the count: the one from SetUp, a second on the same resource and one
// on the other chassis. The failed opens leave the output at 0, and a name without its trailing
// ##0##0 part finds no resource.
TEST_F(QzCmcApiSim, OpensSeveralSessionsPerResourceEachWithItsOwnHandle) {
    const uint64_t l_second = open();
    EXPECT_NE(l_second, m_session);
    open("Other##Chassis##1##2");
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 3u);
    uint64_t l_session = 0;
    EXPECT_EQ(QzCmcApi_OpenSession("Carvell##QZ PXIe-1095", &l_session),
              kQzCmcApiErrResourceNotFound);
    EXPECT_EQ(QzCmcApi_OpenSession(nullptr, &l_session), kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_OpenSession(kResource, nullptr), kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(l_session, 0u);
    EXPECT_EQ(u32(kFanCount, 0), 2u);

    // Entry 0 is the open made by SetUp, whose detail is the resource name as passed.
    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QzCmcApi_OpenSession");
    EXPECT_EQ(l_entry.handle, m_session);
    EXPECT_STREQ(l_entry.detail, kResource);
}

TEST_F(QzCmcApiSim, RefusesClosedUnknownAndVanishedSessions) {
    const uint64_t l_closed = open();
    ASSERT_EQ(QzCmcApi_CloseSession(l_closed), kQzCmcApiSuccess);
    char l_text[8] = {};
    uint32_t l_size = sizeof l_text;
    uint32_t l_u32 = 0;
    int64_t l_i64 = 0;
    uint64_t l_u64 = 0;
    double l_double = 0;
    uint8_t l_bytes[4] = {};
    // Runs every session-taking call with arguments that are valid for the machine, so that only
    // the session can be the reason for a refusal. A braced list is evaluated from left to right,
    // which makes CloseSession the last call. Moved further up, it would turn the results after it
    // into invalid-session errors once the handle passed in is an open one.
    const auto l_all = [&](uint64_t a_session) {
        return std::vector<int32_t>{
            QzCmcApi_GetAttributeString(a_session, kVersion, 0, l_text, &l_size),
            QzCmcApi_SetAttributeString(a_session, kVersion, 0, "x"),
            QzCmcApi_GetAttributeD64(a_session, kTemperature, 1, &l_double),
            QzCmcApi_SetAttributeD64(a_session, kTemperature, 1, 1),
            QzCmcApi_GetAttributeU32(a_session, kFanCount, 0, &l_u32),
            QzCmcApi_SetAttributeU32(a_session, kFanCount, 0, 1),
            QzCmcApi_GetAttributeI64(a_session, kOffset, 0, &l_i64),
            QzCmcApi_SetAttributeI64(a_session, kOffset, 0, 1),
            QzCmcApi_GetAttributeU64(a_session, kTimestamp, 0, &l_u64),
            QzCmcApi_SetAttributeU64(a_session, kTimestamp, 0, 1),
            QzCmcApi_StartBatchUpdate(a_session),
            QzCmcApi_RevertBatchUpdate(a_session),
            QzCmcApi_CommitBatchUpdate(a_session),
            QzCmcApi_FirmwareUpdate(a_session, l_bytes, 1, 0, 0),
            QzCmcApi_PerformSelfTest(a_session, 1, &l_u32),
            QzCmcApi_PerformDeviceReset(a_session),
            QzCmcApi_Raw(a_session, 7, 0, 1, l_bytes),
            QzCmcApi_ReadMemory(a_session, 1, 0, 1, l_bytes),
            QzCmcApi_CloseSession(a_session),
        };
    };
    // A closed handle, zero and a number that no open returned get the same answer from all
    // entries.
    for (const uint64_t l_session : {l_closed, uint64_t(0), uint64_t(98765)}) {
        const std::vector<int32_t> l_results = l_all(l_session);
        for (size_t l_i = 0; l_i < l_results.size(); ++l_i) {
            EXPECT_EQ(l_results[l_i], kQzCmcApiErrInvalidSession) << "entry " << l_i;
        }
    }
    // Removing the resource leaves its session open. Calls then report the missing resource and
    // not an invalid session, and the last result, the close, succeeds, hence the loop bound that
    // stops one short.
    ASSERT_EQ(qzsim_removeItem(kLib, kResource), kQzSimOk);
    const std::vector<int32_t> l_results = l_all(m_session);
    for (size_t l_i = 0; l_i + 1 < l_results.size(); ++l_i) {
        EXPECT_EQ(l_results[l_i], kQzCmcApiErrResourceNotFound) << "entry " << l_i;
    }
    EXPECT_EQ(l_results.back(), kQzCmcApiSuccess) << "closing still works";
    // Both handles in the list are closed by now, so TearDown has nothing left to do for them.
    m_sessions.clear();
}

// The leading hex digit of the id decides which getter and setter accept it: 1 text, 2 u32, 4
// double, 5 u64, 6 i64. The stored value only has to convert to that type, as the integer 25 does
// when it is read as 25.0.
TEST_F(QzCmcApiSim, TheIdsTopNibbleTypesTheAttribute) {
    EXPECT_EQ(text(kVersion, 0), "1.2.0f3");
    EXPECT_EQ(text(kFanName, 2), "Fan 2");
    EXPECT_EQ(u32(kLed, 1), 0u);
    double l_double = 0;
    ASSERT_EQ(QzCmcApi_GetAttributeD64(m_session, kTemperature, 1, &l_double), kQzCmcApiSuccess);
    EXPECT_EQ(l_double, 31.5);
    ASSERT_EQ(QzCmcApi_GetAttributeD64(m_session, kTemperature, 2, &l_double), kQzCmcApiSuccess);
    EXPECT_EQ(l_double, 25.0) << "a number of the machine converts to the id's type";
    uint64_t l_u64 = 0;
    ASSERT_EQ(QzCmcApi_GetAttributeU64(m_session, kTimestamp, 0, &l_u64), kQzCmcApiSuccess);
    EXPECT_EQ(l_u64, 0x123456789ABu);
    int64_t l_i64 = 0;
    ASSERT_EQ(QzCmcApi_GetAttributeI64(m_session, kOffset, 0, &l_i64), kQzCmcApiSuccess);
    EXPECT_EQ(l_i64, -42);

    char l_text[8] = {};
    uint32_t l_size = sizeof l_text;
    uint32_t l_u32 = 0;
    // One row per id and one column per getter. The single 0 in a row sits under the getter that
    // matches the top nibble; for 0x40100002 that is the third column. The last row has no 0,
    // because no getter takes nibble 3 although the machine holds a value there.
    const struct {
        uint32_t id;
        int32_t results[5]; // text, u32, double, u64, i64 getter
    } l_cases[] = {
        {kVersion, {0, -313115, -313115, -313115, -313115}},
        {kFanCount, {-313115, 0, -313115, -313115, -313115}},
        {kTemperature, {-313115, -313115, 0, -313115, -313115}},
        {kTimestamp, {-313115, -313115, -313115, 0, -313115}},
        {kOffset, {-313115, -313115, -313115, -313115, 0}},
        {0x30000001, {-313115, -313115, -313115, -313115, -313115}},
    };
    for (const auto& l_case : l_cases) {
        // The temperature exists only as instances 1 and 2. Index 0 would fail for want of a
        // value, even with the matching getter.
        const uint32_t l_index = l_case.id == kTemperature ? 1 : 0;
        // The size is both input and output, so it is set again for each row. The version text
        // needs all 8 bytes: 7 characters and the terminator.
        l_size = sizeof l_text;
        const int32_t l_results[5] = {
            QzCmcApi_GetAttributeString(m_session, l_case.id, l_index, l_text, &l_size),
            QzCmcApi_GetAttributeU32(m_session, l_case.id, l_index, &l_u32),
            QzCmcApi_GetAttributeD64(m_session, l_case.id, l_index, &l_double),
            QzCmcApi_GetAttributeU64(m_session, l_case.id, l_index, &l_u64),
            QzCmcApi_GetAttributeI64(m_session, l_case.id, l_index, &l_i64),
        };
        for (int l_getter = 0; l_getter < 5; ++l_getter) {
            EXPECT_EQ(l_results[l_getter], l_case.results[l_getter])
                << std::hex << l_case.id << " getter " << l_getter;
        }
    }
    // Setters apply the same nibble rule, even where the value itself would convert, such as the
    // text "1" for a u32.
    EXPECT_EQ(QzCmcApi_SetAttributeU32(m_session, kTemperature, 1, 1), kQzCmcApiErrWrongType);
    EXPECT_EQ(QzCmcApi_SetAttributeString(m_session, kFanCount, 0, "1"), kQzCmcApiErrWrongType);

    // What the controller does not have: no value, no such instance, a value of the wrong kind.
    EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, 0x20000400, 0, &l_u32), kQzCmcApiErrNotSupported);
    // The machine has LED instances 1 and 2 only, so index 3 counts as an attribute the controller
    // lacks.
    EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, kLed, 3, &l_u32), kQzCmcApiErrNotSupported);
    EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, 0x20000300, 0, &l_u32), kQzCmcApiErrNotSupported);
    EXPECT_EQ(QzCmcApi_SetAttributeU32(m_session, 0x20000400, 0, 1), kQzCmcApiErrNotSupported)
        << "a setter creates nothing";
    EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, kFanCount, 0, nullptr),
              kQzCmcApiErrInvalidArgument);
}

// The size goes in as the capacity and comes back as the bytes needed, terminator included. A
// buffer that is too small is still filled with what fits.
TEST_F(QzCmcApiSim, LongTextsFollowTheSizeProtocolAndStayTerminated) {
    // The filler has no NUL in it, so the terminator found later must come from the getter. Of the
    // 256 bytes, 255 carry text and the last one ends it, while the size returned is 300 + 1 =
    // 301.
    std::vector<char> l_buffer(256, 'x');
    uint32_t l_size = 256;
    ASSERT_EQ(QzCmcApi_GetAttributeString(m_session, kDescription, 0, l_buffer.data(), &l_size),
              kQzCmcApiErrBufferTooSmall);
    EXPECT_EQ(l_size, 301u);
    EXPECT_EQ(std::string(l_buffer.data()), std::string(255, 'd')) << "what fits, terminated";
    // The returned size is used unchanged as the next capacity, which shows that it already counts
    // the terminator.
    l_buffer.assign(l_size, 'x');
    ASSERT_EQ(QzCmcApi_GetAttributeString(m_session, kDescription, 0, l_buffer.data(), &l_size),
              kQzCmcApiSuccess);
    EXPECT_EQ(std::string(l_buffer.data()), std::string(300, 'd'));

    // A null buffer with size 0 is a pure size query and yields 7 + 1 = 8. With a non-zero size,
    // the same null pointer is an invalid argument.
    l_size = 0;
    EXPECT_EQ(QzCmcApi_GetAttributeString(m_session, kVersion, 0, nullptr, &l_size),
              kQzCmcApiErrBufferTooSmall);
    EXPECT_EQ(l_size, 8u);
    l_size = 8;
    EXPECT_EQ(QzCmcApi_GetAttributeString(m_session, kVersion, 0, nullptr, &l_size),
              kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_GetAttributeString(m_session, kVersion, 0, l_buffer.data(), nullptr),
              kQzCmcApiErrInvalidArgument);
    // One byte leaves room for the terminator alone, so the result is an empty string and not an
    // untouched buffer.
    char l_one = 'x';
    l_size = 1;
    EXPECT_EQ(QzCmcApi_GetAttributeString(m_session, kVersion, 0, &l_one, &l_size),
              kQzCmcApiErrBufferTooSmall);
    EXPECT_EQ(l_one, '\0');
}

// Outside a batch, each accepted write changes the value and adds one line to the log, in call
// order, as id:instance=value. Index 0 is written out there as :0, although the machine key has no
// suffix.
TEST_F(QzCmcApiSim, WritesReachTheControllerAndItsWriteLog) {
    ASSERT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 1, 2), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeString(m_session, kVersion, 0, "2.0.0f0"), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeD64(m_session, kTemperature, 2, 25.5), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeI64(m_session, kOffset, 0, -7), kQzCmcApiSuccess);
    // The largest u64 value would show up as -1 in the log if it passed through a signed type on
    // the way.
    ASSERT_EQ(QzCmcApi_SetAttributeU64(m_session, kTimestamp, 0, 18446744073709551615u),
              kQzCmcApiSuccess);
    EXPECT_EQ(u32(kLed, 1), 2u);
    EXPECT_EQ(u32(kLed, 2), 0u) << "only the instance written";
    EXPECT_EQ(text(kVersion, 0), "2.0.0f0");
    const std::string l_log = "0x20000805:1=2\n"
                              "0x10000708:0=2.0.0f0\n"
                              "0x40100002:2=25.5\n"
                              "0x60000989:0=-7\n"
                              "0x50000A55:0=18446744073709551615\n";
    EXPECT_EQ(named("writeLog"), l_log);

    // A null text and an LED instance that does not exist are both refused. The log must read the
    // same afterwards.
    EXPECT_EQ(QzCmcApi_SetAttributeString(m_session, kVersion, 0, nullptr),
              kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 9, 1), kQzCmcApiErrNotSupported);
    EXPECT_EQ(named("writeLog"), l_log) << "refused writes are not logged";

    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QzCmcApi_SetAttributeU32");
    EXPECT_EQ(l_entry.handle, m_session);
    EXPECT_EQ(l_entry.attribute, kLed);
    EXPECT_STREQ(l_entry.detail, "1") << "the instance";
}

// Follows one batch through commit, one through revert and one through a close. LED 1 goes from 0
// to 9 by the other session's direct write, then to 2 by the commit, so staged values are applied
// at commit time and overwrite what came in between.
TEST_F(QzCmcApiSim, BatchesStageWritesUntilCommitAndDropThemOnRevert) {
    EXPECT_EQ(QzCmcApi_CommitBatchUpdate(m_session), kQzCmcApiErrBatch);
    EXPECT_EQ(QzCmcApi_RevertBatchUpdate(m_session), kQzCmcApiErrBatch);
    ASSERT_EQ(QzCmcApi_StartBatchUpdate(m_session), kQzCmcApiSuccess);
    // Batches do not nest. The second start is refused and the first batch stays open, as the
    // commit further down shows.
    EXPECT_EQ(QzCmcApi_StartBatchUpdate(m_session), kQzCmcApiErrBatch);
    ASSERT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 1, 2), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 2, 2), kQzCmcApiSuccess);
    EXPECT_EQ(QzCmcApi_SetAttributeU32(m_session, 0x20000400, 0, 1), kQzCmcApiErrNotSupported)
        << "a staged write is checked at once";
    // Even the session that staged the write reads the old value until it commits.
    EXPECT_EQ(u32(kLed, 1), 0u) << "held back until the commit";

    // Another session of the controller writes at once, outside the first one's batch.
    const uint64_t l_other = open();
    ASSERT_EQ(QzCmcApi_SetAttributeU32(l_other, kLed, 1, 9), kQzCmcApiSuccess);
    EXPECT_EQ(named("writeLog"), "0x20000805:1=9\n");
    ASSERT_EQ(QzCmcApi_CommitBatchUpdate(m_session), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kLed, 1), 2u);
    EXPECT_EQ(u32(kLed, 2), 2u);
    // The commit logs its writes in the order they were staged, after the direct write that
    // happened while they were held back. The refused write to 0x20000400 left no line.
    EXPECT_EQ(named("writeLog"), "0x20000805:1=9\n0x20000805:1=2\n0x20000805:2=2\n");
    EXPECT_EQ(QzCmcApi_CommitBatchUpdate(m_session), kQzCmcApiErrBatch) << "the batch is over";

    ASSERT_EQ(QzCmcApi_StartBatchUpdate(m_session), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 1, 5), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeString(m_session, kVersion, 0, "9.9.9f9"), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_RevertBatchUpdate(m_session), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kLed, 1), 2u) << "the old value stays";
    EXPECT_EQ(text(kVersion, 0), "1.2.0f3");
    EXPECT_EQ(named("writeLog"), "0x20000805:1=9\n0x20000805:1=2\n0x20000805:2=2\n");
    ASSERT_EQ(QzCmcApi_SetAttributeU32(m_session, kLed, 1, 6), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kLed, 1), 6u) << "after the revert writes go through again";

    // A session closed inside a batch drops it.
    ASSERT_EQ(QzCmcApi_StartBatchUpdate(l_other), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_SetAttributeU32(l_other, kLed, 2, 7), kQzCmcApiSuccess);
    ASSERT_EQ(QzCmcApi_CloseSession(l_other), kQzCmcApiSuccess);
    // The last handle in the list is the one just closed, since open() appends and nothing was
    // opened after it.
    m_sessions.pop_back();
    EXPECT_EQ(u32(kLed, 2), 2u);
}

TEST_F(QzCmcApiSim, FirmwareSelfTestAndResetGiveTheirScriptedResults) {
    const uint8_t l_image[] = {'F', 'W', 0};
    ASSERT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 3, 0, 1), kQzCmcApiSuccess);
    // The length is given explicitly because the image ends in a zero byte, which a plain C string
    // would drop.
    EXPECT_EQ(named("firmwareImage"), std::string("FW\0", 3));
    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.detail, "value=0 force=1");
    // A null image, a length of 0 and a force flag of 2 are all refused; the flag is accepted as 0
    // or 1.
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, nullptr, 3, 0, 0), kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 0, 0, 0), kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 3, 0, 2), kQzCmcApiErrInvalidArgument);
    // From here on the results are scripted: a value stored under a call's key becomes what that
    // call returns. The refused 2-byte image leaves the earlier 3-byte one in place.
    const int32_t l_invalid = kQzCmcApiErrInvalidFirmwareFile;
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "firmwareUpdate", kQzSimI32, &l_invalid, 4),
              kQzSimOk);
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 2, 0, 0), l_invalid);
    EXPECT_EQ(named("firmwareImage").size(), 3u) << "a refused image is not taken";

    // The preset 77 shows that a passing self-test really writes its 0. Once scripted, the result
    // code 5 is delivered although the call itself returns an error, so the two are independent.
    uint32_t l_result = 77;
    EXPECT_EQ(QzCmcApi_PerformSelfTest(m_session, 1, &l_result), kQzCmcApiSuccess);
    EXPECT_EQ(l_result, 0u);
    const uint32_t l_code = 5;
    const int32_t l_fault = kQzCmcApiErrDeviceFault;
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "selfTestResult", kQzSimU32, &l_code, 4),
              kQzSimOk);
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "selfTest", kQzSimI32, &l_fault, 4), kQzSimOk);
    EXPECT_EQ(QzCmcApi_PerformSelfTest(m_session, 1, &l_result), l_fault);
    EXPECT_EQ(l_result, 5u);
    EXPECT_EQ(QzCmcApi_PerformSelfTest(m_session, 1, nullptr), kQzCmcApiErrInvalidArgument);

    EXPECT_EQ(QzCmcApi_PerformDeviceReset(m_session), kQzCmcApiSuccess);
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "reset", kQzSimI32, &l_fault, 4), kQzSimOk);
    EXPECT_EQ(QzCmcApi_PerformDeviceReset(m_session), l_fault);
}

// A value stored as updateAction:N is copied to the update-action attribute when the Nth image is
// taken. The script covers images 1 and 3, leaving 2 as the case without an action.
TEST_F(QzCmcApiSim, TheNthTakenImageSetsItsScriptedUpdateAction) {
    constexpr uint32_t kUpdateAction = 0x20000709;
    const uint32_t l_first = 16;
    const uint32_t l_third = 32;
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "updateAction:1", kQzSimU32, &l_first, 4),
              kQzSimOk);
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "updateAction:3", kQzSimU32, &l_third, 4),
              kQzSimOk);
    uint32_t l_action = 0;
    EXPECT_EQ(QzCmcApi_GetAttributeU32(m_session, kUpdateAction, 0, &l_action),
              kQzCmcApiErrNotSupported);

    const uint8_t l_image[] = {'F', 'W'};
    ASSERT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 2, 0, 0), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kUpdateAction, 0), 16u);
    // The second image arrives through a new session, so the count belongs to the controller and
    // not to the session.
    ASSERT_EQ(QzCmcApi_FirmwareUpdate(open(), l_image, 2, 0, 0), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kUpdateAction, 0), 16u) << "an image without an action keeps the value";

    // Refused calls are not counted: the third image taken is the next one.
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 0, 0, 0), kQzCmcApiErrInvalidArgument);
    const int32_t l_invalid = kQzCmcApiErrInvalidFirmwareFile;
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "firmwareUpdate", kQzSimI32, &l_invalid, 4),
              kQzSimOk);
    EXPECT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 2, 0, 0), l_invalid);
    EXPECT_EQ(u32(kUpdateAction, 0), 16u);
    // A scripted 0 makes updates succeed again. Two refusals lie between the second and third
    // images, and had either been counted, this one would not have picked up the action stored for
    // number 3.
    const int32_t l_success = 0;
    ASSERT_EQ(qzsim_setAttribute(kLib, kResource, "firmwareUpdate", kQzSimI32, &l_success, 4),
              kQzSimOk);
    ASSERT_EQ(QzCmcApi_FirmwareUpdate(m_session, l_image, 2, 0, 0), kQzCmcApiSuccess);
    EXPECT_EQ(u32(kUpdateAction, 0), 32u);
    // The counter is read as its raw bytes, a 4-byte little-endian 3.
    EXPECT_EQ(named("firmwareUpdates"), std::string("\x03\0\0\0", 4));
    // The controller's own change is no write of a client.
    EXPECT_EQ(named("writeLog"), "<none>");
}

TEST_F(QzCmcApiSim, RawCommandsAndMemoryReads) {
    // One buffer serves both directions: the first 2 bytes go out as the request, then the 3-byte
    // response overwrites them. The request is kept under its own key for checking.
    uint8_t l_data[4] = {0x10, 0x20, 0, 0};
    ASSERT_EQ(QzCmcApi_Raw(m_session, 7, 2, 3, l_data), kQzCmcApiSuccess);
    EXPECT_EQ(std::vector<int>(l_data, l_data + 3), std::vector<int>({0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(named("raw:7:request"), "\x10\x20");
    // The scripted response has 3 bytes, so asking for 4 is refused, while command 8 has no
    // response at all and is unsupported.
    EXPECT_EQ(QzCmcApi_Raw(m_session, 7, 0, 4, l_data), kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_Raw(m_session, 8, 0, 1, l_data), kQzCmcApiErrNotSupported);
    EXPECT_EQ(QzCmcApi_Raw(m_session, 7, 1, 0, nullptr), kQzCmcApiErrInvalidArgument);

    // The area holds 5 bytes. Offset 2 with length 3 ends exactly at the last one, while offset 3
    // with length 3 would need a sixth.
    ASSERT_EQ(QzCmcApi_ReadMemory(m_session, 1, 2, 3, l_data), kQzCmcApiSuccess);
    EXPECT_EQ(std::vector<int>(l_data, l_data + 3), std::vector<int>({2, 3, 4}));
    EXPECT_EQ(QzCmcApi_ReadMemory(m_session, 1, 3, 3, l_data), kQzCmcApiErrInvalidArgument);
    // In 32-bit arithmetic this offset plus 2 wraps round to 1 and would seem to lie inside the
    // area. The read has to be refused all the same.
    EXPECT_EQ(QzCmcApi_ReadMemory(m_session, 1, 0xFFFFFFFF, 2, l_data),
              kQzCmcApiErrInvalidArgument);
    EXPECT_EQ(QzCmcApi_ReadMemory(m_session, 2, 0, 1, l_data), kQzCmcApiErrNotSupported);
}

// Each thread has its own session, and so its own batch, and its own LED instance, 10 to 17. The
// controller and its write log are shared by all of them.
TEST_F(QzCmcApiSim, SessionsOnSeveralThreadsBatchIndependently) {
    constexpr uint32_t kThreads = 8;
    constexpr uint32_t kRounds = 40;
    std::vector<std::thread> l_threads;
    // One counter per thread, sized before any thread starts. The threads write to separate
    // elements and the totals are read after the joins, so no lock is needed.
    std::vector<uint32_t> l_failures(kThreads, 0);
    for (uint32_t l_t = 0; l_t < kThreads; ++l_t) {
        // Each thread owns one instance of a fresh attribute.
        const std::string l_key = "0x20000805:" + std::to_string(10 + l_t);
        // The instance has to exist before its thread runs, because a setter does not create one.
        // The starting 0 is also the value expected after the revert in round 1.
        const uint32_t l_zero = 0;
        ASSERT_EQ(qzsim_setAttribute(kLib, kResource, l_key.c_str(), kQzSimU32, &l_zero, 4),
                  kQzSimOk);
        // The thread number is captured by value, since the loop variable moves on while the
        // thread runs.
        l_threads.emplace_back([&, l_t] {
            uint64_t l_session = 0;
            l_failures[l_t] += QzCmcApi_OpenSession(kResource, &l_session) != 0;
            for (uint32_t l_round = 1; l_round <= kRounds; ++l_round) {
                // Even rounds commit and odd rounds revert. Round 2 leaves 2; round 3 stages 3,
                // drops it and must still read 2, which is the round minus 1.
                const bool l_keep = l_round % 2 == 0;
                uint32_t l_value = 0;
                // The calls run in this order and stop at the first failure, so a round adds at
                // most 1 to the counter.
                l_failures[l_t] +=
                    QzCmcApi_StartBatchUpdate(l_session) != 0 ||
                    QzCmcApi_SetAttributeU32(l_session, kLed, 10 + l_t, l_round) != 0 ||
                    (l_keep ? QzCmcApi_CommitBatchUpdate(l_session)
                            : QzCmcApi_RevertBatchUpdate(l_session)) != 0 ||
                    QzCmcApi_GetAttributeU32(l_session, kLed, 10 + l_t, &l_value) != 0 ||
                    l_value != (l_keep ? l_round : l_round - 1);
            }
            l_failures[l_t] += QzCmcApi_CloseSession(l_session) != 0;
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_failures, std::vector<uint32_t>(kThreads, 0));
    // The log must fit the 4096 bytes that named() offers. Its 160 lines are at most 17 characters
    // long, such as 0x20000805:17=40 and a newline, or 2720 in all. More threads or rounds need a
    // larger buffer there.
    const std::string l_log = named("writeLog");
    EXPECT_EQ(std::count(l_log.begin(), l_log.end(), '\n'), kThreads * kRounds / 2)
        << "one line per committed write";
}

} // namespace
