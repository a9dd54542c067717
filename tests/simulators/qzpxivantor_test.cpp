// The simulated chassis-management driver, linked into this test (never loaded by the test
// itself).
#include "deps/include/qzpxivantor.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/simulators/vantorMachine.h"
#include "tests/support/SimMachine.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Names the library for the control calls and is also the file name that the folder test looks for
// on disk.
constexpr const char* kLib = "qzpxivantor.dll";
// Serves as the resource name for opening a session and as the item name in the control calls.
constexpr const char* kChassis = "PXI1::CHASSIS";

// Each test gets one chassis session in m_session; further ones go into m_sessions. TearDown
// closes both and then expects no handle of any kind to be left.
class QzPxiVantorSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, qztest::kVantorMachine));
        ASSERT_EQ(QZPXIVANTOR_openChassis(kChassis, &m_session), kQzPxiVantorSuccess);
    }
    void TearDown() override {
        // The results are ignored on purpose: a test may have closed a listed session already, as
        // the firmware test does, and the second close is then refused.
        for (const uint64_t l_session : m_sessions) {
            QZPXIVANTOR_close(l_session);
        }
        // A test that closes the main session itself sets it to 0, so the close here must succeed
        // whenever it runs.
        if (m_session != 0) {
            EXPECT_EQ(QZPXIVANTOR_close(m_session), kQzPxiVantorSuccess);
        }
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // Takes the opening function as an argument, so chassis and REM sessions share one path. The
    // plug-and-play open has no name parameter and does not fit, so tests that use it add its
    // handle to m_sessions themselves.
    uint64_t open(int32_t (*a_open)(const char*, uint64_t*), const char* a_name) {
        uint64_t l_session = 0;
        EXPECT_EQ(a_open(a_name, &l_session), kQzPxiVantorSuccess) << a_name;
        m_sessions.push_back(l_session);
        return l_session;
    }

    // The list through the size protocol: the query, then the read.
    std::string list(int32_t (*a_list)(char*, uint32_t*)) {
        uint32_t l_size = 0;
        EXPECT_EQ(a_list(nullptr, &l_size), kQzPxiVantorErrBufferTooSmall);
        // The filler shows up in the comparison if the driver reports a size but leaves bytes
        // unwritten.
        std::string l_buffer(l_size, 'x');
        EXPECT_EQ(a_list(l_buffer.data(), &l_size), kQzPxiVantorSuccess);
        // The read must report the same size as the query. The helper needs a list of at least one
        // byte, because a size query on no bytes at all succeeds instead of reporting a small
        // buffer.
        EXPECT_EQ(l_size, l_buffer.size());
        return l_buffer;
    }

    // Reads what the simulator holds for an item, past the driver's own calls. The string is built
    // from the returned length, so zero bytes inside binary values such as I2C contents are kept;
    // values may have up to 64 bytes.
    std::string named(const char* a_item, const char* a_key) {
        char l_buffer[64] = {};
        uint32_t l_size = sizeof l_buffer;
        EXPECT_EQ(qzsim_getAttribute(kLib, a_item, a_key, nullptr, l_buffer, &l_size), kQzSimOk)
            << a_key;
        return std::string(l_buffer, l_size);
    }

    qztest::TempFolder m_folder;
    // 0 stands for a session that the test has closed, and TearDown then skips it.
    uint64_t m_session = 0;
    std::vector<uint64_t> m_sessions;
};

// Opens one session of each kind on top of the one from SetUp, counts them by kind, then tries
// names of the wrong kind, an unknown name and null arguments.
TEST_F(QzPxiVantorSim, OpensSessionsByResourceNameAndKind) {
    const uint64_t l_second = open(QZPXIVANTOR_openChassis, kChassis);
    EXPECT_NE(l_second, m_session) << "each session has its own handle";
    open(QZPXIVANTOR_openRem, "REM0");
    uint64_t l_pnp = 0;
    ASSERT_EQ(QZPXIVANTOR_openPnp(&l_pnp), kQzPxiVantorSuccess);
    m_sessions.push_back(l_pnp);
    // One is the session from SetUp, the other the second open of the same chassis.
    EXPECT_EQ(qzsim_openHandles(kLib, "chassis"), 2u);
    EXPECT_EQ(qzsim_openHandles(kLib, "rem"), 1u);
    EXPECT_EQ(qzsim_openHandles(kLib, "pnp"), 1u);

    uint64_t l_session = 0;
    // The name exists, but as another kind of item; the lookup goes by name and kind together.
    EXPECT_EQ(QZPXIVANTOR_openChassis("REM0", &l_session), kQzPxiVantorErrResourceNotFound);
    EXPECT_EQ(QZPXIVANTOR_openRem(kChassis, &l_session), kQzPxiVantorErrResourceNotFound);
    EXPECT_EQ(QZPXIVANTOR_openChassis("CABLE0", &l_session), kQzPxiVantorErrResourceNotFound)
        << "cables are only listed";
    EXPECT_EQ(QZPXIVANTOR_openChassis("PXI9::CHASSIS", &l_session),
              kQzPxiVantorErrResourceNotFound);
    EXPECT_EQ(QZPXIVANTOR_openChassis(nullptr, &l_session), kQzPxiVantorErrInvalidArgument);
    EXPECT_EQ(QZPXIVANTOR_openPnp(nullptr), kQzPxiVantorErrInvalidArgument);
    // None of the refused opens above may write a handle.
    EXPECT_EQ(l_session, 0u);

    tQzSimJournalEntry l_entry{};
    // Entry 0 is the open from SetUp, so the journal starts with the first driver call and records
    // the resource name as its detail.
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QZPXIVANTOR_openChassis");
    EXPECT_EQ(l_entry.handle, m_session);
    EXPECT_STREQ(l_entry.detail, kChassis);
}

// Sends the same calls through a closed handle, 0 and a number never handed out, then through an
// open session whose chassis has been removed.
TEST_F(QzPxiVantorSim, RefusesClosedUnknownAndVanishedSessions) {
    const uint64_t l_closed = open(QZPXIVANTOR_openChassis, kChassis);
    ASSERT_EQ(QZPXIVANTOR_close(l_closed), kQzPxiVantorSuccess);
    // The session is closed already, so nothing is left for TearDown to do with it.
    m_sessions.clear();
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    int64_t l_i64 = 0;
    uint64_t l_u64 = 0;
    double l_double = 0;
    bool l_bool = false;
    uint8_t l_byte = 0;
    tQzPxiVantorSelfTestResults l_details{};
    // Calls the entry points with otherwise usable arguments, so that the session decides the
    // result. The elements of a braced list are evaluated from left to right, which makes the
    // close run last; it has to stay last, since it ends the session for the calls after it.
    const auto l_all = [&](uint64_t a_session) {
        return std::vector<int32_t>{
            QZPXIVANTOR_getAttributeUTF8(a_session, 100, nullptr, &l_u32),
            QZPXIVANTOR_getAttributeU32(a_session, 101, &l_u32),
            QZPXIVANTOR_setAttributeU32(a_session, 101, 1),
            QZPXIVANTOR_getAttributeI32(a_session, 102, &l_i32),
            QZPXIVANTOR_getAttributeI64(a_session, 103, &l_i64),
            QZPXIVANTOR_getAttributeU64(a_session, 104, &l_u64),
            QZPXIVANTOR_setAttributeUTF8(a_session, 100, "x", 2),
            QZPXIVANTOR_setAttributeI64(a_session, 103, 1),
            QZPXIVANTOR_setAttributeU64(a_session, 104, 1),
            QZPXIVANTOR_getAttributeDBL(a_session, 105, &l_double),
            QZPXIVANTOR_setAttributeDBL(a_session, 105, 1),
            QZPXIVANTOR_updateFirmware(a_session, 1, &l_byte, 1),
            QZPXIVANTOR_performSelfTest(a_session, 0, &l_details),
            QZPXIVANTOR_performDeviceReset(a_session),
            _QZPXIVANTOR_readGpio(a_session, 1, 0, 3, &l_bool),
            _QZPXIVANTOR_writeGpio(a_session, 1, 0, 3, 0),
            _QZPXIVANTOR_rawI2CWriteRead(a_session, 1, 0, 80, 1, &l_byte, 1, &l_byte),
            QZPXIVANTOR_startUpdateFirmware(a_session),
            QZPXIVANTOR_completeUpdateFirmware(a_session),
            QZPXIVANTOR_waitForNotification(a_session, 0, &l_u32),
            QZPXIVANTOR_close(a_session),
        };
    };
    // The casts give the three values one type, which the braced list needs.
    for (const uint64_t l_session : {l_closed, uint64_t(0), uint64_t(12345)}) {
        const std::vector<int32_t> l_results = l_all(l_session);
        for (size_t l_i = 0; l_i < l_results.size(); ++l_i) {
            EXPECT_EQ(l_results[l_i], kQzPxiVantorErrInvalidSession) << "entry " << l_i;
        }
    }
    // A device that left the machine: its sessions stay open but reach nothing.
    ASSERT_EQ(qzsim_removeItem(kLib, kChassis), kQzSimOk);
    // The missing device is reported before any other state: the firmware calls do not complain
    // about an update that was not started, and the wait does not time out.
    const std::vector<int32_t> l_results = l_all(m_session);
    // The bound leaves out the last result, the close, which is checked separately below.
    for (size_t l_i = 0; l_i + 1 < l_results.size(); ++l_i) {
        EXPECT_EQ(l_results[l_i], kQzPxiVantorErrResourceNotFound) << "entry " << l_i;
    }
    EXPECT_EQ(l_results.back(), kQzPxiVantorSuccess) << "closing still works";
    // The last call in the list closed the main session, so TearDown must not close it again.
    m_session = 0;
}

// Reads each type once, tries the mismatches, writes new values and reads them back, then shows
// that the same kind of key leads to different values on different sessions.
TEST_F(QzPxiVantorSim, ServesTypedAttributesAndRefusesTheWrongType) {
    uint32_t l_u32 = 0;
    int32_t l_i32 = 0;
    int64_t l_i64 = 0;
    uint64_t l_u64 = 0;
    double l_double = 0;
    ASSERT_EQ(QZPXIVANTOR_getAttributeU32(m_session, 101, &l_u32), kQzPxiVantorSuccess);
    EXPECT_EQ(l_u32, 5u);
    ASSERT_EQ(QZPXIVANTOR_getAttributeI32(m_session, 102, &l_i32), kQzPxiVantorSuccess);
    EXPECT_EQ(l_i32, -3);
    ASSERT_EQ(QZPXIVANTOR_getAttributeI64(m_session, 103, &l_i64), kQzPxiVantorSuccess);
    // The value lies below the 32-bit minimum of -2147483648, so a cut to 32 bits would change it.
    EXPECT_EQ(l_i64, -5000000000);
    ASSERT_EQ(QZPXIVANTOR_getAttributeU64(m_session, 104, &l_u64), kQzPxiVantorSuccess);
    // This is the highest unsigned 64-bit value; handled as a signed number it would turn into -1.
    EXPECT_EQ(l_u64, 0xFFFFFFFFFFFFFFFFu);
    ASSERT_EQ(QZPXIVANTOR_getAttributeDBL(m_session, 105, &l_double), kQzPxiVantorSuccess);
    EXPECT_EQ(l_double, 24.5);

    // Key 100 is a text, 101 to 104 are U32, I32, I64 and U64, and 105 is a double. The types must
    // match exactly: key 101 holds 5, which would fit a signed number, and is still refused.
    const int32_t l_wrong[] = {
        QZPXIVANTOR_getAttributeU32(m_session, 102, &l_u32),
        QZPXIVANTOR_getAttributeI32(m_session, 101, &l_i32),
        QZPXIVANTOR_getAttributeI64(m_session, 104, &l_i64),
        QZPXIVANTOR_getAttributeU64(m_session, 103, &l_u64),
        QZPXIVANTOR_getAttributeDBL(m_session, 101, &l_double),
        QZPXIVANTOR_getAttributeU32(m_session, 100, &l_u32),
        QZPXIVANTOR_getAttributeUTF8(m_session, 101, nullptr, &l_u32),
        QZPXIVANTOR_setAttributeU32(m_session, 105, 1),
        QZPXIVANTOR_setAttributeI64(m_session, 104, 1),
        QZPXIVANTOR_setAttributeU64(m_session, 103, 1),
        QZPXIVANTOR_setAttributeDBL(m_session, 101, 1),
        QZPXIVANTOR_setAttributeUTF8(m_session, 101, "x", 2),
    };
    for (size_t l_i = 0; l_i < std::size(l_wrong); ++l_i) {
        EXPECT_EQ(l_wrong[l_i], kQzPxiVantorErrWrongType) << "call " << l_i;
    }
    EXPECT_EQ(QZPXIVANTOR_getAttributeU32(m_session, 999, &l_u32),
              kQzPxiVantorErrAttributeNotFound);
    EXPECT_EQ(QZPXIVANTOR_setAttributeU32(m_session, 999, 1), kQzPxiVantorErrAttributeNotFound)
        << "a setter creates nothing";
    EXPECT_EQ(QZPXIVANTOR_getAttributeU32(m_session, 101, nullptr), kQzPxiVantorErrInvalidArgument);

    ASSERT_EQ(QZPXIVANTOR_setAttributeU32(m_session, 101, 7), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_setAttributeI64(m_session, 103, -1), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_setAttributeU64(m_session, 104, 9), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_setAttributeDBL(m_session, 105, -0.25), kQzPxiVantorSuccess);
    // Reading all four back after all four writes also shows that no write touched a neighbouring
    // key.
    ASSERT_EQ(QZPXIVANTOR_getAttributeU32(m_session, 101, &l_u32), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_getAttributeI64(m_session, 103, &l_i64), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_getAttributeU64(m_session, 104, &l_u64), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_getAttributeDBL(m_session, 105, &l_double), kQzPxiVantorSuccess);
    EXPECT_EQ(l_u32, 7u);
    EXPECT_EQ(l_i64, -1);
    EXPECT_EQ(l_u64, 9u);
    EXPECT_EQ(l_double, -0.25);

    // A plug-and-play session reads the driver's own attributes; each device session its own.
    uint64_t l_pnp = 0;
    ASSERT_EQ(QZPXIVANTOR_openPnp(&l_pnp), kQzPxiVantorSuccess);
    m_sessions.push_back(l_pnp);
    char l_text[16] = {};
    // The variable now carries the size: the capacity of 16 goes in and the length comes out, so
    // it is set again before the next read.
    l_u32 = sizeof l_text;
    ASSERT_EQ(QZPXIVANTOR_getAttributeUTF8(l_pnp, 1, l_text, &l_u32), kQzPxiVantorSuccess);
    EXPECT_STREQ(l_text, "2.4.0");
    l_u32 = sizeof l_text;
    // Key 100 is the key that the text tests use on the chassis, but through this session it reads
    // the text of REM0.
    ASSERT_EQ(QZPXIVANTOR_getAttributeUTF8(open(QZPXIVANTOR_openRem, "REM0"), 100, l_text, &l_u32),
              kQzPxiVantorSuccess);
    EXPECT_STREQ(l_text, "QZ REM");
}

// Queries a size, tries a buffer that is too small, reads the text, then covers the sizes accepted
// when writing.
TEST_F(QzPxiVantorSim, TextsFollowTheSizeProtocol) {
    uint32_t l_size = 0;
    ASSERT_EQ(QZPXIVANTOR_getAttributeUTF8(m_session, 100, nullptr, &l_size),
              kQzPxiVantorErrBufferTooSmall);
    // "QZ PXIe-1095" has 12 characters, and the terminator makes 13.
    EXPECT_EQ(l_size, 13u) << "the text and its terminator";
    char l_small[4] = "abc";
    l_size = sizeof l_small;
    EXPECT_EQ(QZPXIVANTOR_getAttributeUTF8(m_session, 100, l_small, &l_size),
              kQzPxiVantorErrBufferTooSmall);
    EXPECT_EQ(l_size, 13u);
    EXPECT_STREQ(l_small, "abc") << "a buffer that is too small is left alone";
    std::string l_buffer(13, 'x');
    // The refused call left 13 in l_size, which is exactly the capacity of the new buffer.
    ASSERT_EQ(QZPXIVANTOR_getAttributeUTF8(m_session, 100, l_buffer.data(), &l_size),
              kQzPxiVantorSuccess);
    // The explicit length keeps the zero at the end in the comparison; without it the expected
    // string would stop after 12 characters.
    EXPECT_EQ(l_buffer, std::string("QZ PXIe-1095\0", 13));
    EXPECT_EQ(QZPXIVANTOR_getAttributeUTF8(m_session, 100, l_buffer.data(), nullptr),
              kQzPxiVantorErrInvalidArgument);

    const std::string l_text = "renamed";
    // The count includes the terminator, so the 7 characters of "renamed" are passed as 8.
    ASSERT_EQ(QZPXIVANTOR_setAttributeUTF8(m_session, 100, l_text.c_str(),
                                           static_cast<uint32_t>(l_text.length() + 1)),
              kQzPxiVantorSuccess);
    // The stored value has no terminator; the driver adds one when it is read.
    EXPECT_EQ(named(kChassis, "100"), l_text);
    // The one count that fits this text is 8: 0 leaves out everything, 3 ends before the
    // terminator and 9 goes one past it.
    for (const uint32_t l_wrongSize : {0u, 3u, 9u}) {
        EXPECT_EQ(QZPXIVANTOR_setAttributeUTF8(m_session, 100, "renamed", l_wrongSize),
                  kQzPxiVantorErrInvalidArgument)
            << l_wrongSize;
    }
    EXPECT_EQ(QZPXIVANTOR_setAttributeUTF8(m_session, 100, nullptr, 1),
              kQzPxiVantorErrInvalidArgument);
    ASSERT_EQ(QZPXIVANTOR_setAttributeUTF8(m_session, 100, "", 1), kQzPxiVantorSuccess);
    l_size = 0;
    ASSERT_EQ(QZPXIVANTOR_getAttributeUTF8(m_session, 100, nullptr, &l_size),
              kQzPxiVantorErrBufferTooSmall);
    EXPECT_EQ(l_size, 1u) << "the empty text still needs its terminator";
}

// Each entry ends with a zero and one more zero ends the list. The expected strings give their
// length explicitly, because they would otherwise stop at the first zero.
TEST_F(QzPxiVantorSim, ListsAreMultiStringsWithTheSizeProtocol) {
    // Each name has 13 characters and a zero, so two make 28, and the final zero makes 29.
    EXPECT_EQ(list(QZPXIVANTOR_getChassisList),
              std::string("PXI1::CHASSIS\0PXI2::CHASSIS\0\0", 29));
    EXPECT_EQ(list(QZPXIVANTOR_getRemList), std::string("REM0\0\0", 6));
    EXPECT_EQ(list(QZPXIVANTOR_getHDCableList), std::string("CABLE0\0\0", 8));

    char l_small[8] = "abcdefg";
    uint32_t l_size = sizeof l_small;
    EXPECT_EQ(QZPXIVANTOR_getChassisList(l_small, &l_size), kQzPxiVantorErrBufferTooSmall);
    EXPECT_EQ(l_size, 29u);
    // As with single texts, a buffer that is too small is not filled in part.
    EXPECT_STREQ(l_small, "abcdefg");
    EXPECT_EQ(QZPXIVANTOR_getChassisList(l_small, nullptr), kQzPxiVantorErrInvalidArgument);

    ASSERT_EQ(qzsim_removeItem(kLib, "REM0"), kQzSimOk);
    // With no entries left, the zero that ends the list remains, so the size is 1 and not 0.
    EXPECT_EQ(list(QZPXIVANTOR_getRemList), std::string(1, '\0')) << "the empty list";

    // A list the machine gives verbatim, empty entries and all.
    ASSERT_EQ(qzsim_setAttribute(kLib, nullptr, "chassisList", kQzSimBytes, "a\0\0b\0\0", 6),
              kQzSimOk);
    // The bytes come back unchanged, although a reader that stops at the first empty entry would
    // not get as far as "b".
    EXPECT_EQ(list(QZPXIVANTOR_getChassisList), std::string("a\0\0b\0\0", 6));
    // Here the list has no bytes at all, unlike the empty list above with its one zero. The query
    // succeeds with size 0, so the list helper cannot be used.
    ASSERT_EQ(qzsim_setAttribute(kLib, nullptr, "hdCableList", kQzSimBytes, nullptr, 0), kQzSimOk);
    l_size = 0;
    EXPECT_EQ(QZPXIVANTOR_getHDCableList(nullptr, &l_size), kQzPxiVantorSuccess)
        << "nothing to ask a size for";
    EXPECT_EQ(l_size, 0u);
}

// Runs the hardware calls on the chassis session, first with results from the machine and then
// with scripted ones, and ends with the same kind of calls on a plug-and-play session, which has
// no device behind it.
TEST_F(QzPxiVantorSim, DrivesGpioRawI2CSelfTestAndReset) {
    bool l_state = false;
    ASSERT_EQ(_QZPXIVANTOR_readGpio(m_session, 1, 0, 3, &l_state), kQzPxiVantorSuccess);
    EXPECT_TRUE(l_state);
    ASSERT_EQ(_QZPXIVANTOR_readGpio(m_session, 1, 0, 4, &l_state), kQzPxiVantorSuccess);
    EXPECT_FALSE(l_state) << "a pin never written reads 0";
    ASSERT_EQ(_QZPXIVANTOR_writeGpio(m_session, 1, 0, 4, 1), kQzPxiVantorSuccess);
    ASSERT_EQ(_QZPXIVANTOR_readGpio(m_session, 1, 0, 4, &l_state), kQzPxiVantorSuccess);
    EXPECT_TRUE(l_state);
    // A pin takes 0 or 1; 2 is not rounded to "on".
    EXPECT_EQ(_QZPXIVANTOR_writeGpio(m_session, 1, 0, 4, 2), kQzPxiVantorErrInvalidArgument);
    EXPECT_EQ(_QZPXIVANTOR_readGpio(m_session, 1, 0, 4, nullptr), kQzPxiVantorErrInvalidArgument);

    // The I2C device at port 0, address 80 holds 00 11 22 33.
    uint8_t l_read[4] = {};
    const uint8_t l_offset[] = {1};
    // The written byte is the offset, so the read starts at 1 and gets 11 22 33. The fourth byte
    // lies past the end of the contents and reads as FF.
    ASSERT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 80, 1, l_offset, 4, l_read),
              kQzPxiVantorSuccess);
    EXPECT_EQ(std::vector<int>(l_read, l_read + 4), std::vector<int>({0x11, 0x22, 0x33, 0xFF}));
    // The first byte sets the offset to 2 and the second is stored there, which moves the position
    // to 3, where the read finds 33.
    const uint8_t l_write[] = {2, 0xAA};
    ASSERT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 80, 2, l_write, 1, l_read),
              kQzPxiVantorSuccess);
    EXPECT_EQ(l_read[0], 0x33) << "the read continues behind the written bytes";
    // Just the byte at offset 2 has changed. The length is explicit because the contents begin
    // with a zero.
    EXPECT_EQ(named(kChassis, "i2c:1:0:80"), std::string("\x00\x11\xAA\x33", 4));
    // From offset 3 the two data bytes would go to 3 and 4, but the device holds four bytes, 0 to
    // 3, so the write is refused.
    const uint8_t l_past[] = {3, 1, 2};
    EXPECT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 80, 3, l_past, 0, nullptr),
              kQzPxiVantorErrInvalidArgument);
    // The address is valid but no device sits there, which is a different error from the malformed
    // address below.
    EXPECT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 81, 1, l_offset, 1, l_read),
              kQzPxiVantorErrI2CNoAcknowledge);
    // 0x80 is 128, one above the highest 7-bit value.
    EXPECT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 0x80, 1, l_offset, 1, l_read),
              kQzPxiVantorErrInvalidArgument)
        << "not a 7-bit address";
    EXPECT_EQ(_QZPXIVANTOR_rawI2CWriteRead(m_session, 1, 0, 80, 0, nullptr, 1, nullptr),
              kQzPxiVantorErrInvalidArgument);

    tQzPxiVantorSelfTestResults l_results{};
    // With the filler in place, a text written without its terminator would run on into the x
    // characters and fail the comparison.
    std::memset(l_results.text, 'x', sizeof l_results.text);
    // The outcome is given twice, as the return value and in the structure, and the two must
    // agree.
    EXPECT_EQ(QZPXIVANTOR_performSelfTest(m_session, 2, &l_results), 313001);
    EXPECT_EQ(l_results.code, 313001);
    EXPECT_EQ(l_results.testType, 2u);
    EXPECT_STREQ(l_results.text, "fan 2 slow");
    const std::string l_long(300, 'y');
    ASSERT_EQ(qzsim_setAttribute(kLib, kChassis, "selfTestText", kQzSimText, l_long.data(), 300),
              kQzSimOk);
    ASSERT_EQ(QZPXIVANTOR_performSelfTest(m_session, 2, &l_results), 313001);
    // The text has 300 characters; 255 of them and a terminator are what fits.
    EXPECT_EQ(std::strlen(l_results.text), 255u) << "cut and terminated";
    EXPECT_EQ(QZPXIVANTOR_performSelfTest(m_session, 2, nullptr), kQzPxiVantorErrInvalidArgument);

    // Without a scripted result the reset succeeds; the attribute set below then replaces that
    // result with -200.
    EXPECT_EQ(QZPXIVANTOR_performDeviceReset(m_session), kQzPxiVantorSuccess);
    const int32_t l_failure = -200;
    ASSERT_EQ(qzsim_setAttribute(kLib, kChassis, "reset", kQzSimI32, &l_failure, 4), kQzSimOk);
    EXPECT_EQ(QZPXIVANTOR_performDeviceReset(m_session), l_failure);

    uint64_t l_pnp = 0;
    ASSERT_EQ(QZPXIVANTOR_openPnp(&l_pnp), kQzPxiVantorSuccess);
    m_sessions.push_back(l_pnp);
    // The plug-and-play session is valid, so these calls are refused as unsupported and not as
    // made on an invalid session.
    EXPECT_EQ(_QZPXIVANTOR_readGpio(l_pnp, 1, 0, 3, &l_state), kQzPxiVantorErrNotSupported);
    EXPECT_EQ(QZPXIVANTOR_performDeviceReset(l_pnp), kQzPxiVantorErrNotSupported);
    EXPECT_EQ(QZPXIVANTOR_startUpdateFirmware(l_pnp), kQzPxiVantorErrNotSupported);
}

// Follows one update from start to complete. The update belongs to the session that started it and
// blocks other sessions of the same chassis, while another chassis is free to start its own.
TEST_F(QzPxiVantorSim, FirmwareUpdatesRunFromStartToCompleteOnOneSession) {
    const uint8_t l_image[] = {1, 2, 3};
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, l_image, 3),
              kQzPxiVantorErrUpdateNotStarted);
    EXPECT_EQ(QZPXIVANTOR_completeUpdateFirmware(m_session), kQzPxiVantorErrUpdateNotStarted);
    ASSERT_EQ(QZPXIVANTOR_startUpdateFirmware(m_session), kQzPxiVantorSuccess);
    const uint64_t l_other = open(QZPXIVANTOR_openChassis, kChassis);
    // The second session can neither start an update nor send an image into the running one.
    EXPECT_EQ(QZPXIVANTOR_startUpdateFirmware(l_other), kQzPxiVantorErrUpdateInProgress);
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(l_other, 2, l_image, 3), kQzPxiVantorErrUpdateInProgress);
    EXPECT_EQ(QZPXIVANTOR_startUpdateFirmware(open(QZPXIVANTOR_openChassis, "PXI2::CHASSIS")),
              kQzPxiVantorSuccess)
        << "another device updates on its own";

    // Bad arguments do not end the update: the valid image below is accepted without a new start.
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, nullptr, 3), kQzPxiVantorErrInvalidArgument);
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, l_image, 0), kQzPxiVantorErrInvalidArgument);
    ASSERT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, l_image, 3), kQzPxiVantorSuccess);
    // The image is stored under the second argument of the call, here 2.
    EXPECT_EQ(named(kChassis, "firmware:2"), std::string("\1\2\3", 3));
    const int32_t l_failure = -313240;
    ASSERT_EQ(qzsim_setAttribute(kLib, kChassis, "firmwareUpdate", kQzSimI32, &l_failure, 4),
              kQzSimOk);
    const uint8_t l_next[] = {9};
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, l_next, 1), l_failure);
    EXPECT_EQ(named(kChassis, "firmware:2"), std::string("\1\2\3", 3)) << "a refused image";
    // The refused image did not end the update either, so it can still be completed.
    ASSERT_EQ(QZPXIVANTOR_completeUpdateFirmware(m_session), kQzPxiVantorSuccess);
    // The scripted failure is still set, yet the answer is that no update was started: that check
    // comes first.
    EXPECT_EQ(QZPXIVANTOR_updateFirmware(m_session, 2, l_image, 3),
              kQzPxiVantorErrUpdateNotStarted);

    // Closing the updating session ends its update.
    const uint64_t l_updating = open(QZPXIVANTOR_openChassis, kChassis);
    ASSERT_EQ(QZPXIVANTOR_startUpdateFirmware(l_updating), kQzPxiVantorSuccess);
    ASSERT_EQ(QZPXIVANTOR_close(l_updating), kQzPxiVantorSuccess);
    // The close had released the chassis, so the other session gets its turn. This update is left
    // running, and TearDown closes its session.
    EXPECT_EQ(QZPXIVANTOR_startUpdateFirmware(l_other), kQzPxiVantorSuccess);
}

// Each session has its own queue. The type variable works both ways: it goes in as a mask, where 0
// accepts any type, and comes back as the type that was taken.
TEST_F(QzPxiVantorSim, NotificationsReachTheDevicesSessionsAndPlugAndPlay) {
    const uint64_t l_rem = open(QZPXIVANTOR_openRem, "REM0");
    uint64_t l_pnp = 0;
    ASSERT_EQ(QZPXIVANTOR_openPnp(&l_pnp), kQzPxiVantorSuccess);
    m_sessions.push_back(l_pnp);
    uint32_t l_type = 0;
    // With a time-out of 0 and nothing queued the call returns at once.
    EXPECT_EQ(QZPXIVANTOR_waitForNotification(m_session, 0, &l_type), kQzPxiVantorErrTimeout);
    EXPECT_EQ(QZPXIVANTOR_waitForNotification(m_session, 0, nullptr),
              kQzPxiVantorErrInvalidArgument);

    const uint64_t l_chassis = qzsim_itemHandle(kLib, kChassis);
    // Type 4 is queued before type 1, and the order matters for the checks that follow.
    ASSERT_EQ(qzsim_notify(kLib, 4, l_chassis), kQzSimOk);
    ASSERT_EQ(qzsim_notify(kLib, 1, l_chassis), kQzSimOk);
    l_type = 1;
    ASSERT_EQ(QZPXIVANTOR_waitForNotification(m_session, 0, &l_type), kQzPxiVantorSuccess);
    EXPECT_EQ(l_type, 1u) << "the mask picks the type, the other one stays";
    l_type = 0;
    // Type 4 was passed over by the mask and not dropped, so a wait for any type finds it now.
    ASSERT_EQ(QZPXIVANTOR_waitForNotification(m_session, 0, &l_type), kQzPxiVantorSuccess);
    EXPECT_EQ(l_type, 4u);
    // The plug-and-play session gets both in the order they were sent, although the chassis
    // session has already taken its own copies.
    for (const uint32_t l_expected : {4u, 1u}) {
        l_type = 0;
        ASSERT_EQ(QZPXIVANTOR_waitForNotification(l_pnp, 0, &l_type), kQzPxiVantorSuccess);
        EXPECT_EQ(l_type, l_expected);
    }
    // l_type still holds 1 from the loop, so this waits for a type that was sent to the chassis,
    // and REM0 has not received it.
    EXPECT_EQ(QZPXIVANTOR_waitForNotification(l_rem, 0, &l_type), kQzPxiVantorErrTimeout)
        << "another device's notification";
    ASSERT_EQ(qzsim_notify(kLib, 8, 0), kQzSimOk);
    l_type = 0;
    EXPECT_EQ(QZPXIVANTOR_waitForNotification(l_rem, 0, &l_type), kQzPxiVantorSuccess);
    EXPECT_EQ(l_type, 8u) << "item 0 reaches every session";
}

// Blocks a thread in an endless wait twice, first to be freed by a matching notification and then
// by the close of its session.
TEST_F(QzPxiVantorSim, AWaiterWakesForItsNotificationOrItsSessionsClose) {
    const uint64_t l_chassis = qzsim_itemHandle(kLib, kChassis);
    std::atomic<int32_t> l_result{1};
    // The mask accepts type 2 alone. The variable is not atomic, so it is read only after the
    // join.
    uint32_t l_type = 2;
    std::thread l_waiter([&] {
        l_result = QZPXIVANTOR_waitForNotification(m_session, QZPXIVANTOR_WAIT_FOREVER, &l_type);
    });
    // Until the waiter takes it, every wrong type stays queued; then the right one frees it.
    while (qzsim_journalCalls(kLib, "QZPXIVANTOR_waitForNotification") == 0) {
        // The loop ends while the waiter is still blocked, so the call has to be journaled on
        // entry; journaled on return, it would keep both threads waiting. If the waiter has not
        // blocked yet, the notifications below stay queued for it.
        std::this_thread::yield();
    }
    ASSERT_EQ(qzsim_notify(kLib, 1, l_chassis), kQzSimOk);
    ASSERT_EQ(qzsim_notify(kLib, 2, l_chassis), kQzSimOk);
    l_waiter.join();
    EXPECT_EQ(l_result.load(), kQzPxiVantorSuccess);
    EXPECT_EQ(l_type, 2u);

    const uint64_t l_closing = open(QZPXIVANTOR_openChassis, kChassis);
    // The test closes this session itself, so TearDown has no need to.
    m_sessions.clear();
    std::thread l_blocked([&] {
        uint32_t l_any = 0;
        l_result = QZPXIVANTOR_waitForNotification(l_closing, QZPXIVANTOR_WAIT_FOREVER, &l_any);
    });
    // The first waiter accounts for one journaled call; the second call shows that this thread has
    // entered its wait.
    while (qzsim_journalCalls(kLib, "QZPXIVANTOR_waitForNotification") < 2) {
        std::this_thread::yield();
    }
    ASSERT_EQ(QZPXIVANTOR_close(l_closing), kQzPxiVantorSuccess);
    l_blocked.join();
    // A wait cut off by the close reports the same error as a call on a session that was closed
    // before, so the result does not depend on which came first.
    EXPECT_EQ(l_result.load(), kQzPxiVantorErrInvalidSession);

    // A time-out gives up on its own (type 1 is still queued).
    l_type = 0x80;
    // The mask 0x80 does not match the queued type 1, so the wait has nothing to take and runs
    // out.
    EXPECT_EQ(QZPXIVANTOR_waitForNotification(m_session, 20, &l_type), kQzPxiVantorErrTimeout);
}

// The fault covers the first call. That one returns success without reaching the driver, and the
// second gets the usual answer to a size query.
TEST_F(QzPxiVantorSim, TheFaultTableAnswersInsteadOfTheDriver) {
    // A list size query answered with success leaves the size as it was.
    const tQzSimFault l_fault{kLib, "QZPXIVANTOR_getChassisList", 0, kQzSimFaultNth, 1, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    uint32_t l_size = 0;
    EXPECT_EQ(QZPXIVANTOR_getChassisList(nullptr, &l_size), kQzPxiVantorSuccess);
    EXPECT_EQ(l_size, 0u);
    EXPECT_EQ(QZPXIVANTOR_getChassisList(nullptr, &l_size), kQzPxiVantorErrBufferTooSmall);
    // The call answered by the fault is journaled like the one the driver answered.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QZPXIVANTOR_getChassisList"), 2u);
}

// The two builds of the driver share one file name, so each needs its own install path with a
// Drivers folder below it.
TEST(QzPxiVantorSimFolders, TheDriverLivesInAnInstallPathsDriversFolder) {
    const std::filesystem::path l_root = QZSIM_ROOT_SIMULATORS_QZPXIVANTOR;
    // Paths are compared by their text, element by element, so the two definitions must spell the
    // folder in the same way.
    EXPECT_EQ(std::filesystem::path(QZSIM_FOLDER_SIMULATORS_QZPXIVANTOR), l_root / "Drivers");
    EXPECT_TRUE(std::filesystem::is_regular_file(l_root / "Drivers" / kLib));
    const std::filesystem::path l_variant = QZSIM_ROOT_SIMULATORS_QZPXIVANTOR_NO_RAW_I2C;
    EXPECT_NE(l_variant, l_root);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_variant / "Drivers" / kLib));
}

} // namespace
