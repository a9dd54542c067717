// The simulated SMBus library, linked into this test (never loaded by the test itself).
#include "deps/include/qzsmbus.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Both the section name in kMachine and the key for the control calls. The two must match, or the
// control calls would address a library without items.
constexpr const char* kLib = "qzsmbus.dll";

// The "bus" attribute ties a device path to an item of the smbus section: transfers on
// "PXI1::SMBUS" reach the devices of "chassis1", while "nobus" names no bus. Attribute 9 is a
// double, a type the library cannot deliver.
const char* const kMachine = R"({"sections": {
  "qzsmbus.dll": {"items": [
    {"name": "PXI1::SMBUS", "attributes": {"bus": "chassis1", "301": "QZ-BrelE",
      "302": "01A2B3C4", "303": {"u32": "0x01020304"}, "9": {"double": 1.5}}},
    {"name": "nobus", "attributes": {"303": 0}}
  ]},
  "smbus": {"items": [{"name": "chassis1", "attributes": {"0x50:0x10": {"bytes": "3412"},
    "0x50:0x11": {"bytes": "56"}}}]}
}})";

// Opens one session on a device whose bus has a known EEPROM image and two registers. The library
// is used through its own functions, while the control API prepares state and looks at results
// from outside.
class QzSMBusSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // Each byte holds its own address, so a value read back tells where it was read from.
        for (int l_i = 0; l_i < 256; ++l_i) {
            m_image[l_i] = static_cast<uint8_t>(l_i);
        }
        ASSERT_EQ(qzsim_smbusWriteEeprom("chassis1", 0, m_image, 256), kQzSimOk);
        ASSERT_EQ(QZSMBusOpen("PXI1::SMBUS", &m_session), kQzSMBusSuccess);
    }
    void TearDown() override {
        // Stays 0 when SetUp fails before the open, and there is nothing to close then.
        if (m_session != 0) {
            EXPECT_EQ(QZSMBusClose(m_session), kQzSMBusSuccess);
        }
        // Counted before the reset and after the fixture's own close, so a session that a test
        // forgot to close fails that test.
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    uint32_t version() {
        // Asks the library every time and keeps nothing, so a change made by a firmware write or
        // by the control API is seen at once.
        uint32_t l_version = 0;
        EXPECT_EQ(QZSMBusGetAttribute(m_session, kQzSMBusAttrFirmwareVersion, &l_version),
                  kQzSMBusSuccess);
        return l_version;
    }

    qztest::TempFolder m_folder;
    uint8_t m_image[256] = {};
    uint64_t m_session = 0;
};

TEST_F(QzSMBusSim, SessionsOpenOnKnownDevicePathsOnly) {
    // Not 0, so the check after the refused open can tell an untouched output from a cleared one.
    // The path differs from the known one only in case, which is enough to be refused.
    uint64_t l_session = 5;
    EXPECT_EQ(QZSMBusOpen("PXI1::smbus", &l_session), kQzSMBusErrNoDevicePath);
    EXPECT_EQ(l_session, 5u);
    EXPECT_EQ(QZSMBusOpen(nullptr, &l_session), kQzSMBusErrInvalidArgument);
    ASSERT_EQ(QZSMBusOpen("nobus", &l_session), kQzSMBusSuccess);
    // The fixture's session and the one just opened.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    uint8_t l_byte = 0;
    EXPECT_EQ(QZSMBusReadByte(l_session, 0xA4, 0, 0, &l_byte), kQzSMBusErrNoDevice)
        << "a device without bus reaches nothing";
    ASSERT_EQ(QZSMBusClose(l_session), kQzSMBusSuccess);

    uint32_t l_value = 0;
    uint16_t l_word = 0;
    uint32_t l_count = 0;
    uint8_t l_buffer[256];
    // Tries a handle that was valid and has been closed, then 0. The first entry is thus a second
    // close of the same session.
    for (const uint64_t l_closed : {l_session, uint64_t(0)}) {
        // The output pointers are set and the ranges fit, so the session is what remains to be
        // refused.
        const int32_t l_results[] = {
            QZSMBusClose(l_closed),
            QZSMBusGetAttribute(l_closed, 303, &l_value),
            QZSMBusSetAttribute(l_closed, 1001, &l_value),
            QZSMBusQuickWrite(l_closed, 0x50),
            QZSMBusQuickRead(l_closed, 0x50),
            QZSMBusSendByte(l_closed, 0x50, 0, 0),
            QZSMBusReceiveByte(l_closed, 0x50, 0, &l_byte),
            QZSMBusWriteByte(l_closed, 0x50, 0, 0, 0),
            QZSMBusReadByte(l_closed, 0x50, 0, 0, &l_byte),
            QZSMBusWriteWord(l_closed, 0x50, 0, 0, 0),
            QZSMBusReadWord(l_closed, 0x50, 0, 0, &l_word),
            QZSMBusProcessCall(l_closed, 0x50, 0, 0, 0, &l_word),
            QZSMBusWriteBlock(l_closed, 0x50, 0, 1, l_buffer, 0),
            QZSMBusReadBlock(l_closed, 0x50, 0, 0, &l_count, l_buffer),
            QZSMBusGetChassisEEPROM(l_closed, 0, 1, l_buffer),
            QZSMBusReadI2CEEPROM(l_closed, 0xA4, 0, 1, l_buffer),
            QZSMBusWriteFirmware(l_closed, 4, l_buffer, false),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            EXPECT_EQ(l_results[l_i], kQzSMBusErrInvalidSession) << "entry " << l_i;
        }
    }

    // The session outlives its device: transfers now report the missing path, yet TearDown still
    // expects the close to succeed.
    ASSERT_EQ(qzsim_removeItem(kLib, "PXI1::SMBUS"), kQzSimOk);
    EXPECT_EQ(QZSMBusReadByte(m_session, 0xA4, 0, 0, &l_byte), kQzSMBusErrNoDevicePath);
}

TEST_F(QzSMBusSim, AttributesAreNumbersOrLibraryOwnedTexts) {
    const char* l_301 = nullptr;
    const char* l_302 = nullptr;
    // The output is written by the attribute's type: a text attribute stores a pointer to
    // characters, a number a u32. The caller has to pass the address of a matching variable.
    ASSERT_EQ(QZSMBusGetAttribute(m_session, kQzSMBusAttrText301, &l_301), kQzSMBusSuccess);
    ASSERT_EQ(QZSMBusGetAttribute(m_session, kQzSMBusAttrText302, &l_302), kQzSMBusSuccess);
    EXPECT_STREQ(l_301, "QZ-BrelE") << "still valid after another attribute was read";
    EXPECT_STREQ(l_302, "01A2B3C4");
    EXPECT_EQ(version(), 0x01020304u);

    uint32_t l_value = 0;
    // Attribute 9 exists as a double, so it is refused for its type; 304 does not exist at all.
    EXPECT_EQ(QZSMBusGetAttribute(m_session, 9, &l_value), kQzSMBusErrWrongType);
    EXPECT_EQ(QZSMBusGetAttribute(m_session, 304, &l_value), kQzSMBusErrAttributeNotFound);
    EXPECT_EQ(QZSMBusGetAttribute(m_session, 303, nullptr), kQzSMBusErrInvalidArgument);

    // A missing attribute is written as a u32; a text one takes a text.
    const uint32_t l_one = 1;
    ASSERT_EQ(QZSMBusSetAttribute(m_session, kQzSMBusAttrMode1001, &l_one), kQzSMBusSuccess);
    ASSERT_EQ(QZSMBusGetAttribute(m_session, kQzSMBusAttrMode1001, &l_value), kQzSMBusSuccess);
    EXPECT_EQ(l_value, 1u);
    const char* const l_text = "renamed";
    // Takes the address of the pointer, mirroring how a text is read. The text is fetched again
    // afterwards, so the check does not rest on the pointer obtained before the change.
    ASSERT_EQ(QZSMBusSetAttribute(m_session, kQzSMBusAttrText302, &l_text), kQzSMBusSuccess);
    ASSERT_EQ(QZSMBusGetAttribute(m_session, kQzSMBusAttrText302, &l_302), kQzSMBusSuccess);
    EXPECT_STREQ(l_302, "renamed");
    EXPECT_EQ(QZSMBusSetAttribute(m_session, 9, &l_one), kQzSMBusErrWrongType);
    EXPECT_EQ(QZSMBusSetAttribute(m_session, 1001, nullptr), kQzSMBusErrInvalidArgument);
}

TEST_F(QzSMBusSim, TransfersReachTheDevicesOfItsBus) {
    uint8_t l_byte = 0;
    uint16_t l_word = 0;
    ASSERT_EQ(QZSMBusReadByte(m_session, 0xA4, 0x69, 0, &l_byte), kQzSMBusSuccess);
    EXPECT_EQ(l_byte, 0x69);
    ASSERT_EQ(QZSMBusReadWord(m_session, 0x50, 0x10, 1, &l_word), kQzSMBusSuccess);
    EXPECT_EQ(l_word, 0x1234);
    ASSERT_EQ(QZSMBusWriteWord(m_session, 0x50, 0x10, 0xBEEF, 0), kQzSMBusSuccess);
    // Returns the 0xBEEF written just before and leaves 0x0001 in the register.
    ASSERT_EQ(QZSMBusProcessCall(m_session, 0x50, 0x10, 0x0001, 0, &l_word), kQzSMBusSuccess);
    EXPECT_EQ(l_word, 0xBEEF);
    const uint8_t l_data[2] = {0xA, 0xB};
    ASSERT_EQ(QZSMBusWriteBlock(m_session, 0x50, 0x12, 2, l_data, 0), kQzSMBusSuccess);
    uint8_t l_block[32] = {};
    uint32_t l_count = 0;
    ASSERT_EQ(QZSMBusReadBlock(m_session, 0x50, 0x12, 0, &l_count, l_block), kQzSMBusSuccess);
    EXPECT_EQ(l_count, 2u);
    EXPECT_EQ(l_block[1], 0xB);
    // Selects register 0x11, whose single byte 0x56 the next call receives.
    ASSERT_EQ(QZSMBusSendByte(m_session, 0x50, 0x11, 0), kQzSMBusSuccess);
    ASSERT_EQ(QZSMBusReceiveByte(m_session, 0x50, 0, &l_byte), kQzSMBusSuccess);
    EXPECT_EQ(l_byte, 0x56);
    EXPECT_EQ(QZSMBusQuickWrite(m_session, 0x51), kQzSMBusSuccess);
    EXPECT_EQ(QZSMBusQuickRead(m_session, 0x50), kQzSMBusSuccess);
    EXPECT_EQ(QZSMBusQuickRead(m_session, 0x60), kQzSMBusErrNoDevice);
    EXPECT_EQ(QZSMBusReadByte(m_session, 0x50, 0x40, 0, &l_byte), kQzSMBusErrNoRegister);
    EXPECT_EQ(QZSMBusWriteBlock(m_session, 0x50, 0x12, 33, l_block, 0), kQzSMBusErrInvalidArgument);
    EXPECT_EQ(QZSMBusReadByte(m_session, 0x50, 0x10, 0, nullptr), kQzSMBusErrInvalidArgument);

    // The journal carries the command and the address, so faults can aim at one register.
    tQzSimJournalEntry l_entry{};
    // The newest entry belongs to the read with the null output just above, so refused calls are
    // recorded too. Its attribute is 0x1050: command 0x10 shifted up by 8, then address 0x50. A
    // library call added in between would move the index.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.attribute, 0x10u << 8 | 0x50u);
    EXPECT_EQ(l_entry.handle, m_session);
}

TEST_F(QzSMBusSim, EepromReadsTakeARange) {
    uint8_t l_buffer[256] = {};
    ASSERT_EQ(QZSMBusGetChassisEEPROM(m_session, 0, 256, l_buffer), kQzSMBusSuccess);
    EXPECT_EQ(std::memcmp(l_buffer, m_image, 256), 0);
    // Without clearing, index 16 would still hold 0x10 from the full read and the check for bytes
    // past the count would fail.
    std::memset(l_buffer, 0, sizeof l_buffer);
    ASSERT_EQ(QZSMBusGetChassisEEPROM(m_session, 0x60, 16, l_buffer), kQzSMBusSuccess);
    // Offset 0x60 plus index 9 is address 0x69.
    EXPECT_EQ(l_buffer[9], 0x69);
    EXPECT_EQ(l_buffer[16], 0) << "nothing past the count";
    EXPECT_EQ(QZSMBusGetChassisEEPROM(m_session, 250, 7, l_buffer), kQzSMBusErrInvalidArgument);

    ASSERT_EQ(QZSMBusReadI2CEEPROM(m_session, 0x50, 0x10, 2, l_buffer), kQzSMBusSuccess);
    EXPECT_EQ(l_buffer[0], 0x34);
    // Each address gives the first byte of its own register: 0x34 from 0x10, then 0x56 from 0x11.
    // The second byte of register 0x10 is not part of the range. A count of 3 needs register 0x12,
    // which this machine lacks.
    EXPECT_EQ(l_buffer[1], 0x56);
    EXPECT_EQ(QZSMBusReadI2CEEPROM(m_session, 0x50, 0x10, 3, l_buffer), kQzSMBusErrNoRegister);
    ASSERT_EQ(QZSMBusReadI2CEEPROM(m_session, 0xA4, 0xFE, 2, l_buffer), kQzSMBusSuccess);
    EXPECT_EQ(l_buffer[1], 0xFF);
    // Cut to eight bits the address would be 0xA4 and the read would succeed, so this shows that
    // it is refused, not shortened.
    EXPECT_EQ(QZSMBusReadI2CEEPROM(m_session, 0x1A4, 0, 1, l_buffer), kQzSMBusErrInvalidArgument);
}

TEST_F(QzSMBusSim, WriteFirmwareDecidesByVersionUnlessForced) {
    // The version is in the first four bytes, lowest first, followed by one byte of content:
    // 0x01020305 becomes 05 03 02 01 EE.
    auto l_image = [](uint32_t a_version) {
        return std::vector<uint8_t>{
            static_cast<uint8_t>(a_version), static_cast<uint8_t>(a_version >> 8),
            static_cast<uint8_t>(a_version >> 16), static_cast<uint8_t>(a_version >> 24), 0xEE};
    };
    const uint32_t l_device = 0x01020304;
    const struct {
        uint32_t version;
        bool force;
        int32_t expected;
    } l_cases[] = {
        {l_device - 1, false, kQzSMBusErrImageNotNewer},
        {l_device, false, kQzSMBusErrImageNotNewer},
        {l_device + 1, false, kQzSMBusSuccess},
        {l_device - 1, true, kQzSMBusSuccess},
        {l_device, true, kQzSMBusSuccess},
        {l_device + 1, true, kQzSMBusSuccess},
    };
    for (const auto& l_case : l_cases) {
        // A successful write changes the version, so it is put back before each case; otherwise
        // the result would depend on the order of the rows.
        ASSERT_EQ(qzsim_setAttribute(kLib, "PXI1::SMBUS", "303", kQzSimU32, &l_device, 4),
                  kQzSimOk);
        const std::vector<uint8_t> l_bytes = l_image(l_case.version);
        EXPECT_EQ(QZSMBusWriteFirmware(m_session, static_cast<uint32_t>(l_bytes.size()),
                                       l_bytes.data(), l_case.force),
                  l_case.expected)
            << l_case.version << " " << l_case.force;
        EXPECT_EQ(version(), l_case.expected == kQzSMBusSuccess ? l_case.version : l_device)
            << "a written image is the device's firmware";
    }
    char l_stored[8];
    uint32_t l_type = 0;
    uint32_t l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "PXI1::SMBUS", "firmware", &l_type, l_stored, &l_size),
              kQzSimOk);
    // The control API shows the last written image whole, the four version bytes and the 0xEE.
    EXPECT_EQ(l_size, 5u);

    const uint8_t l_short[3] = {};
    // Three bytes cannot hold a version, and force does not lift that check.
    EXPECT_EQ(QZSMBusWriteFirmware(m_session, 3, l_short, true), kQzSMBusErrInvalidArgument);
    EXPECT_EQ(QZSMBusWriteFirmware(m_session, 4, nullptr, true), kQzSMBusErrInvalidArgument);
    const int32_t l_newerSoftware = kQzSMBusErrNeedsNewerSoftware;
    // With this attribute set, the write returns the given code even for a newer image and with
    // force. The version stays at l_device + 1, left by the last row of the table.
    ASSERT_EQ(qzsim_setAttribute(kLib, "PXI1::SMBUS", "writeFirmwareResult", kQzSimI32,
                                 &l_newerSoftware, 4),
              kQzSimOk);
    const std::vector<uint8_t> l_newer = l_image(0x7FFFFFFF);
    EXPECT_EQ(QZSMBusWriteFirmware(m_session, 5, l_newer.data(), true),
              kQzSMBusErrNeedsNewerSoftware);
    EXPECT_EQ(version(), l_device + 1);

    tQzSimJournalEntry l_entry{};
    // The version check above added the newest entry, so the firmware write is the one before it.
    // Its attribute is the image size and its detail records the force flag.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 2, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QZSMBusWriteFirmware");
    EXPECT_STREQ(l_entry.detail, "force");
    EXPECT_EQ(l_entry.attribute, 5u);
}

} // namespace
