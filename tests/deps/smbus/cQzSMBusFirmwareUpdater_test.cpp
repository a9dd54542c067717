// The SMBus firmware updater against the simulated library: the library's own version decision
// on writing, and the version check.
#include "deps/smbus/cQzSMBusFirmwareUpdater.h"
#include "platform/wintypes.h"
#include "deps/include/qzsmbus.h"
#include "tests/deps/smbus/smbusFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cQzSMBusFirmwareUpdater;
using nQZQUOBES100::tStatus;
using qztest::kDevicePath;
using qztest::kSMBusLib;

// The four bytes differ, so a mix-up of their order would give another version.
constexpr uint32_t kDevice = 0x01020304;
constexpr const char* kUpdaterFile =
    "source\\object_hierarchy\\controllers\\cQzSMBusFirmwareUpdater";

// An image the simulated library versions by its first four bytes.
std::vector<uint8_t> image(uint32_t a_version) {
    // The version goes in with its low byte first: 0x01020304 becomes 04 03 02 01. The fifth byte
    // is not part of the version and brings the image size to 5.
    return {static_cast<uint8_t>(a_version), static_cast<uint8_t>(a_version >> 8),
            static_cast<uint8_t>(a_version >> 16), static_cast<uint8_t>(a_version >> 24), 0xEE};
}

class SMBusFirmwareUpdater : public qztest::SMBusFixture {
protected:
    // The journal shows one whole cycle: open, mode, the work, close.
    static void expectOneSession(const char* a_pWork) {
        // The counts cover everything since the journal was last cleared, so a caller clears it
        // right before the call it wants to check.
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusOpen"), 1u);
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, a_pWork), 1u);
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusClose"), 1u);
    }
    cQzSMBusFirmwareUpdater m_updater;
};

TEST_F(SMBusFirmwareUpdater, NewerEqualAndOlderImages) {
    const struct {
        int32_t offset; // image version - device version
        bool force;
        // The write gives an equal and an older image the same refusal, while the check tells them
        // apart with 1 and KZ_E_FW_VERSION_ORDER. Force turns all of these answers into 0.
        int32_t update; // the library's answer to the write
        int32_t check;  // the version check's
    } l_cases[] = {
        {1, false, 0, 0},
        {0, false, kQzSMBusErrImageNotNewer, 1},
        {-1, false, kQzSMBusErrImageNotNewer, KZ_E_FW_VERSION_ORDER},
        {1, true, 0, 0},
        {0, true, 0, 0},
        {-1, true, 0, 0},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(std::to_string(l_case.offset) + (l_case.force ? " forced" : ""));
        // The signed offset is converted to unsigned for the addition, so -1 wraps round and gives
        // 0x01020303.
        const uint32_t l_version = kDevice + l_case.offset;
        setVersion(kDevice);
        char l_text[16];
        // The text is hexadecimal without a prefix or leading zeros, so 0x01020304 is passed as
        // "1020304".
        snprintf(l_text, sizeof l_text, "%x", l_version);

        qzsim_journalClear();
        tStatus l_check;
        m_updater.CheckVersion(l_case.force, l_text, kDevicePath, &l_check);
        EXPECT_EQ(l_check.code, l_case.check);
        if (l_case.check != 0) {
            // The file name tells which layer set the error. The version comparison is made in the
            // updater itself, while a refused write is reported by the wrapper around the library.
            EXPECT_STREQ(l_check.file, kUpdaterFile);
        }
        // A forced check still opens a session and reads the version, although its answer is 0
        // whatever the version.
        expectOneSession("QZSMBusGetAttribute");

        qzsim_journalClear();
        tStatus l_update;
        const std::vector<uint8_t> l_image = image(l_version);
        m_updater.Update(l_image.data(), static_cast<uint32_t>(l_image.size()), l_case.force,
                         kDevicePath, &l_update);
        EXPECT_EQ(l_update.code, l_case.update);
        if (l_case.update != 0) {
            EXPECT_STREQ(l_update.file, qztest::kSMBusWrapperFile);
        }
        expectOneSession("QZSMBusWriteFirmware");
        tQzSimJournalEntry l_write{};
        // Entries count from 0, so this is the third from the end: two more entries follow the
        // write in each session.
        ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 3, &l_write), kQzSimOk);
        EXPECT_STREQ(l_write.detail, l_case.force ? "force" : "");
        // For a write, the journal's attribute field holds the image size.
        EXPECT_EQ(l_write.attribute, l_image.size());
    }
}

TEST_F(SMBusFirmwareUpdater, ImageThatNeedsANewerSoftware) {
    const int32_t l_code = kQzSMBusErrNeedsNewerSoftware;
    // The planted result stands in for the library's own decision. The image is newer and forced,
    // and the error still has to come through, with the session closed after it.
    ASSERT_EQ(
        qzsim_setAttribute(kSMBusLib, kDevicePath, "writeFirmwareResult", kQzSimI32, &l_code, 4),
        kQzSimOk);
    const std::vector<uint8_t> l_image = image(kDevice + 1);
    tStatus l_status;
    m_updater.Update(l_image.data(), 5, true, kDevicePath, &l_status);
    EXPECT_EQ(l_status.code, kQzSMBusErrNeedsNewerSoftware);
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusClose"), 1u);
}

// The image version text is read as a Windows strtoul (text, 0, 16) reads it: a device of that
// version makes the check answer "the same".
TEST_F(SMBusFirmwareUpdater, VersionTexts) {
    // Reading stops at the first character that is not a hexadecimal digit, so "12g4" gives 0x12,
    // and text without digits gives 0. A minus sign negates modulo 2^32: "-10" is minus 16, which
    // is 0xFFFFFFF0.
    const struct {
        const char* text;
        uint32_t value;
    } l_cases[] = {
        {"0a", 10},
        {"0x1F", 0x1F},
        {"  \t1020304", 0x01020304},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0xFFFFFFFF}, // beyond 32 bits: clamped, not wrapped
        {"123456789ABCDEF0123", 0xFFFFFFFF},
        {"12g4", 0x12},
        {"g1", 0},
        {"", 0},
        {"0x", 0},
        {"0xg", 0},
        {"+7", 7},
        {"-1", 0xFFFFFFFF},
        {"-10", 0xFFFFFFF0},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.text);
        setVersion(l_case.value);
        tStatus l_status;
        m_updater.CheckVersion(false, l_case.text, kDevicePath, &l_status);
        EXPECT_EQ(l_status.code, 1);

        // With the device one version ahead, the image counts as older. For 0xFFFFFFFF the
        // addition wraps to 0, so the image is newer instead and the check passes.
        setVersion(l_case.value + 1);
        tStatus l_older;
        m_updater.CheckVersion(false, l_case.text, kDevicePath, &l_older);
        EXPECT_EQ(l_older.code, l_case.value == 0xFFFFFFFF ? 0 : KZ_E_FW_VERSION_ORDER);
    }
}

TEST_F(SMBusFirmwareUpdater, FailedReadStaysAndHeldErrorDoesNothing) {
    inject("QZSMBusGetAttribute", -420099);
    tStatus l_status;
    m_updater.CheckVersion(false, "0", kDevicePath, &l_status);
    EXPECT_EQ(l_status.code, -420099) << "the comparison with 0 does not replace it";
    EXPECT_STREQ(l_status.file, qztest::kSMBusWrapperFile);
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusClose"), 1u);

    qzsim_journalClear();
    // With an error already held, neither call may reach the library, so the null image of size 0
    // is not looked at.
    tStatus l_held = errorStatus();
    m_updater.CheckVersion(true, "1", kDevicePath, &l_held);
    m_updater.Update(nullptr, 0, true, kDevicePath, &l_held);
    EXPECT_STREQ(l_held.file, "earlier");
    EXPECT_EQ(qzsim_journalCount(), 0u) << "nothing loaded";
}

TEST_F(SMBusFirmwareUpdater, MissingWriteFirmwareOpensNothing) {
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZSMBUS_NO_WRITEFIRMWARE, 1);
    const std::vector<uint8_t> l_image = image(kDevice + 1);
    tStatus l_status;
    m_updater.Update(l_image.data(), 5, false, kDevicePath, &l_status);
    EXPECT_EQ(l_status.code, -52005);
    // The absent function is noticed before a session begins, so not even an open is recorded and
    // there is nothing to close.
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, nullptr), 0u);
}

} // namespace
