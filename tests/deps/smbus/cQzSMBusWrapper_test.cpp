// The SMBus wrapper against the simulated library, which the wrapper loads itself.
#include "deps/smbus/cQzSMBusWrapper.h"
#include "tests/deps/smbus/smbusFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cQzSMBusWrapper;
using nQZQUOBES100::tStatus;
using qztest::kDevicePath;
using qztest::kSMBusLib;

// Runs the SMBus wrapper against the simulated library and judges it by the values it returns, the
// status it leaves and the calls in the simulator's journal. Most tests go through Load, Open,
// some operations and Close, in that order, passing one status along. Since an operation with an
// error held calls nothing, the first failure stays in that status and a single check at the end
// covers the whole run. Wrappers are locals of the test bodies, so they are gone when the
// fixture's TearDown checks that the library is unloaded and its sessions are closed.
class SMBusWrapper : public qztest::SMBusFixture {
protected:
    // A loaded wrapper with an open session.
    void open(cQzSMBusWrapper& a_rWrapper) {
        tStatus l_status;
        a_rWrapper.Load(&l_status);
        a_rWrapper.Open(kDevicePath, &l_status);
        // A failed Load leaves its code in the shared status, so this one check covers both calls.
        // A fatal assertion here returns from this helper only; the calling test goes on.
        ASSERT_EQ(l_status.code, 0);
    }
};

TEST_F(SMBusWrapper, OpenSetsTheModeAndTransfersReachTheBus) {
    cQzSMBusWrapper l_smbus;
    open(l_smbus);
    tQzSimJournalEntry l_mode{};
    // Setting the mode is the last library call that Open makes, so it must be the newest journal
    // entry, at index count - 1.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_mode), kQzSimOk);
    EXPECT_STREQ(l_mode.entry, "QZSMBusSetAttribute");
    EXPECT_EQ(l_mode.attribute, 1001u);
    uint32_t l_type = 0;
    uint32_t l_value = 0;
    uint32_t l_size = sizeof l_value;
    // The simulator keeps attributes under their number written as text, so attribute 1001 is read
    // back as "1001".
    ASSERT_EQ(qzsim_getAttribute(kSMBusLib, kDevicePath, "1001", &l_type, &l_value, &l_size),
              kQzSimOk);
    EXPECT_EQ(l_value, 1u);

    tStatus l_status;
    uint16_t l_word = 0;
    l_smbus.ReadWord(0x50, 0x10, 0, l_word, &l_status);
    EXPECT_EQ(l_word, 0x1234);
    l_smbus.WriteWord(0x50, 0x20, 0xBEEF, 1, &l_status);
    l_smbus.ProcessCall(0x50, 0x20, 0x0102, 0, l_word, &l_status);
    EXPECT_EQ(l_word, 0xBEEF) << "the process call answers the old word";
    l_smbus.WriteByte(0x50, 0x21, 0x7A, 0, &l_status);
    uint8_t l_byte = 0;
    l_smbus.ReadByte(0x50, 0x21, 0, l_byte, &l_status);
    EXPECT_EQ(l_byte, 0x7A);
    // SendByte selects command 0x20, and ReceiveByte, which names no command, reads the first byte
    // there. The process call left 0x0102 stored low byte first, so the answer is 0x02.
    l_smbus.SendByte(0x50, 0x20, 0, &l_status);
    l_smbus.ReceiveByte(0x50, 0, l_byte, &l_status);
    EXPECT_EQ(l_byte, 0x02);
    // The 0 in the middle shows that the block is carried by its count: handled as text it would
    // end after 2 of its 4 bytes.
    const uint8_t l_block[] = {'Q', 'Z', 0, 'x'};
    l_smbus.WriteBlock(0x50, 0x22, sizeof l_block, l_block, 0, &l_status);
    uint32_t l_count = 0;
    uint8_t l_read[32] = {};
    l_smbus.ReadBlock(0x50, 0x22, 0, &l_count, l_read, &l_status);
    EXPECT_EQ(std::vector<uint8_t>(l_read, l_read + l_count),
              std::vector<uint8_t>(l_block, l_block + sizeof l_block));
    l_smbus.QuickWrite(0x50, &l_status);
    l_smbus.QuickRead(0x51, &l_status);
    EXPECT_EQ(l_status.code, 0);

    uint8_t l_eeprom[256] = {};
    l_smbus.ReadChassisEeprom(l_eeprom, &l_status);
    uint8_t l_part[4] = {};
    l_smbus.GetChassisEEPROM(0x69, 4, l_part, &l_status);
    uint8_t l_i2c[2] = {};
    l_smbus.ReadI2CEEPROM(0xA4, 0xFE, 2, l_i2c, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // The fixture's image holds 255 minus the offset, so offset 0 gives 255, offset 0x69 (105)
    // gives 150 and offset 0xFF gives 0. The last is the second byte of the read that starts at
    // 0xFE.
    EXPECT_EQ(l_eeprom[0], 255);
    EXPECT_EQ(l_eeprom[255], 0);
    EXPECT_EQ(l_part[0], 255 - 0x69);
    EXPECT_EQ(l_i2c[1], 0);
    tQzSimJournalEntry l_whole{};
    // Three EEPROM reads were just made with one library call each, so the whole read is third
    // from the end. Another library call among them would shift this index.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 3, &l_whole), kQzSimOk);
    EXPECT_STREQ(l_whole.entry, "QZSMBusGetChassisEEPROM");
    EXPECT_EQ(l_whole.attribute, 0u) << "from the first byte";

    std::string l_text301;
    std::string l_text302;
    l_smbus.GetAttributeString_301(l_text301, &l_status);
    l_smbus.GetAttributeString_302(l_text302, &l_status);
    l_smbus.GetAttributeU32(cQzSMBusWrapper::kAttributeFirmwareVersion, l_value, &l_status);
    EXPECT_EQ(l_text301, "QZ-BrelE");
    EXPECT_EQ(l_text302, "01A2B3C4");
    EXPECT_EQ(l_value, 0x01020304u);
    l_smbus.Close();
}

// Each operation with a status: the library's code merged with the wrapper's place, nothing
// called with an error held; texts change only on success.
TEST_F(SMBusWrapper, EachOperationMergesTheLibraryCode) {
    cQzSMBusWrapper l_smbus;
    open(l_smbus);
    uint8_t l_byte = 0;
    uint16_t l_word = 0;
    uint32_t l_count = 0;
    uint8_t l_buffer[256] = {};
    uint32_t l_value = 0;
    std::string l_text = "old";
    // Each row pairs the library function expected in the journal with the wrapper call that must
    // reach it. The lambdas capture by reference and share the buffers above. QZSMBusGetAttribute
    // appears twice, once for a text and once for a number.
    const struct {
        const char* entry;
        std::function<void(tStatus*)> run;
    } l_operations[] = {
        {"QZSMBusQuickWrite", [&](tStatus* a_p) { l_smbus.QuickWrite(0x50, a_p); }},
        {"QZSMBusQuickRead", [&](tStatus* a_p) { l_smbus.QuickRead(0x50, a_p); }},
        {"QZSMBusSendByte", [&](tStatus* a_p) { l_smbus.SendByte(0x50, 1, 0, a_p); }},
        {"QZSMBusReceiveByte", [&](tStatus* a_p) { l_smbus.ReceiveByte(0x50, 0, l_byte, a_p); }},
        {"QZSMBusWriteByte", [&](tStatus* a_p) { l_smbus.WriteByte(0x50, 1, 2, 0, a_p); }},
        {"QZSMBusReadByte", [&](tStatus* a_p) { l_smbus.ReadByte(0x50, 1, 0, l_byte, a_p); }},
        {"QZSMBusWriteWord", [&](tStatus* a_p) { l_smbus.WriteWord(0x50, 1, 2, 0, a_p); }},
        {"QZSMBusReadWord", [&](tStatus* a_p) { l_smbus.ReadWord(0x50, 1, 0, l_word, a_p); }},
        {"QZSMBusProcessCall",
         [&](tStatus* a_p) { l_smbus.ProcessCall(0x50, 1, 2, 0, l_word, a_p); }},
        {"QZSMBusWriteBlock",
         [&](tStatus* a_p) { l_smbus.WriteBlock(0x50, 1, 1, l_buffer, 0, a_p); }},
        {"QZSMBusReadBlock",
         [&](tStatus* a_p) { l_smbus.ReadBlock(0x50, 1, 0, &l_count, l_buffer, a_p); }},
        {"QZSMBusGetChassisEEPROM",
         [&](tStatus* a_p) { l_smbus.GetChassisEEPROM(0, 2, l_buffer, a_p); }},
        {"QZSMBusReadI2CEEPROM",
         [&](tStatus* a_p) { l_smbus.ReadI2CEEPROM(0xA4, 0, 2, l_buffer, a_p); }},
        {"QZSMBusGetAttribute", [&](tStatus* a_p) { l_smbus.GetAttributeString_301(l_text, a_p); }},
        {"QZSMBusGetAttribute", [&](tStatus* a_p) { l_smbus.GetAttributeU32(303, l_value, a_p); }},
        {"QZSMBusWriteFirmware",
         [&](tStatus* a_p) { l_smbus.WriteFirmware(l_buffer, 8, true, a_p); }},
    };
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.entry);
        // A negative code is an error and a positive one a warning. Both must arrive in the status
        // unchanged, and both must come from exactly one library call.
        for (const int32_t l_code : {-420099, 420099}) {
            qzsim_clearFaults();
            inject(l_op.entry, l_code);
            tStatus l_status;
            // The run with the positive code may change the text, so it is set back before every
            // run.
            l_text = "old";
            const uint32_t l_calls = qzsim_journalCalls(kSMBusLib, l_op.entry);
            l_op.run(&l_status);
            EXPECT_EQ(l_status.code, l_code);
            EXPECT_STREQ(l_status.file, qztest::kSMBusWrapperFile);
            EXPECT_STREQ(l_status.component, "vorbex");
            EXPECT_EQ(qzsim_journalCalls(kSMBusLib, l_op.entry), l_calls + 1);
            if (l_code < 0) {
                EXPECT_EQ(l_text, "old") << "a failed read hands out no text";
            }
        }
        qzsim_clearFaults();
        tStatus l_held = errorStatus();
        // A null entry name counts the calls to all functions of the library, so a call to a
        // function other than the row's own would show too.
        const uint32_t l_calls = qzsim_journalCalls(kSMBusLib, nullptr);
        l_op.run(&l_held);
        EXPECT_STREQ(l_held.file, "earlier");
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, nullptr), l_calls);
    }
    l_smbus.Close();
}

TEST_F(SMBusWrapper, NullTextFromTheLibraryIsEmpty) {
    cQzSMBusWrapper l_smbus;
    open(l_smbus);
    // The library answers success without handing out a text.
    inject("QZSMBusGetAttribute", 0);
    // Starting from "old" tells a text that was emptied from one that was never touched.
    std::string l_text = "old";
    tStatus l_status;
    l_smbus.GetAttributeString_302(l_text, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_text, "");
    l_smbus.Close();
}

TEST_F(SMBusWrapper, FailedOpenStillSetsTheModeAndKeepsItsError) {
    cQzSMBusWrapper l_smbus;
    tStatus l_status;
    l_smbus.Load(&l_status);
    // The fixture's machine has only PXI1::SMBUS, so this path fails to open.
    l_smbus.Open("PXI9::SMBUS", &l_status);
    EXPECT_EQ(l_status.code, kQzSMBusErrNoDevicePath);
    EXPECT_STREQ(l_status.file, qztest::kSMBusWrapperFile);
    // Unlike the operations in the table above, setting the mode is not skipped when the status
    // holds an error. The open's code must survive that extra call.
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusSetAttribute"), 1u);
    l_smbus.Close();
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusClose"), 0u) << "no session to close";
}

TEST_F(SMBusWrapper, CloseOfAClosedWrapperCallsNothing) {
    cQzSMBusWrapper l_smbus;
    // This Close comes before any Load, so it must cope without library functions or a session.
    l_smbus.Close();
    open(l_smbus);
    l_smbus.Close();
    l_smbus.Close();
    EXPECT_EQ(qzsim_journalCalls(kSMBusLib, "QZSMBusClose"), 1u);
}

TEST_F(SMBusWrapper, LibraryWithoutWriteFirmwareLoadsNothingUsable) {
    // Replaces the folder that SetUp chose, so it must come before Load. TearDown removes the
    // variable again.
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZSMBUS_NO_WRITEFIRMWARE, 1);
    {
        cQzSMBusWrapper l_smbus;
        tStatus l_status;
        l_smbus.Load(&l_status);
        EXPECT_EQ(l_status.code, -52005) << "the symbol lookup's code";
        // The failed symbol lookup does not unload the library; it stays until the wrapper is
        // destroyed at the end of this scope, which the check after the scope confirms.
        EXPECT_EQ(qzsim_libraryLoaded(kSMBusLib), 1u);
        l_smbus.Open(kDevicePath, &l_status);
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, nullptr), 0u) << "nothing opened";

        // A wrapper used with a fresh status after its failed load calls nothing either.
        tStatus l_fresh;
        uint8_t l_byte = 0;
        l_smbus.ReadByte(0x50, 0x10, 0, l_byte, &l_fresh);
        // The fresh status holds no error that could stop the call, so it is the wrapper's own
        // state that refuses it, with a code different from the failed load's.
        EXPECT_EQ(l_fresh.code, -52003);
        l_smbus.WriteFirmware(&l_byte, 1, false, &l_fresh);
        EXPECT_EQ(qzsim_journalCalls(kSMBusLib, nullptr), 0u);
    }
    EXPECT_EQ(qzsim_libraryLoaded(kSMBusLib), 0u);

    qztest::TempFolder l_empty;
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    cQzSMBusWrapper l_missing;
    tStatus l_status;
    l_missing.Load(&l_status);
    EXPECT_EQ(l_status.code, -52005);
    // A missing file gives the same -52005 as the missing symbol above, so the line is what tells
    // the two failures apart.
    EXPECT_EQ(l_status.line, 49u) << "the loader's place";
    tStatus l_fresh;
    l_missing.Open(kDevicePath, &l_fresh);
    EXPECT_EQ(l_fresh.code, -52003);
    l_missing.Close();
}

} // namespace
