// The simulated system-module library, and the SMBus device model it shares with "qzsmbus.dll";
// both simulators are linked into this test (never loaded by the test itself).
#include "deps/include/pxisasystemmodule.h"
#include "deps/include/qzsmbus.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// One name serves as the file looked for on disk, the key of this library's section in kMachine,
// and the key for journal, attribute and fault calls, so the spellings must agree.
constexpr const char* kLib = "qzpxiesysmod.dll";

// Two modules of the maker on the chassis buses, one of another vendor sharing the first bus,
// and the SMBus device of the first chassis on that same bus.
const char* const kMachine = R"({
  "identities": {"chassis1.bus": "chassis1"},
  "sections": {
    "qzpxiesysmod.dll": {"items": [
      {"name": "m1", "attributes": {"vendor": "Carvell", "module": "QZ-PXIe-SM",
        "moduleArg1": "PXI1", "moduleArg2": "0", "bus": {"identity": "chassis1.bus"},
        "100": 2, "101": 5, "102": 9, "0": 16, "200": "QZ PXIe-1092", "201": 7}},
      {"name": "m2", "attributes": {"vendor": "Carvell", "module": "QZ-PXIe-SM",
        "moduleArg1": "PXI2", "moduleArg2": "0", "bus": "chassis2", "100": 4}},
      {"name": "acme", "attributes": {"vendor": "Acme", "module": "Bridge",
        "moduleArg1": "a", "moduleArg2": "b", "bus": {"identity": "chassis1.bus"}}}
    ]},
    "qzsmbus.dll": {"items": [
      {"name": "PXI1::SMBUS", "attributes": {"bus": {"identity": "chassis1.bus"}, "303": 1}}
    ]},
    "smbus": {"items": [
      {"name": "chassis1", "attributes": {"0x50:0x10": {"bytes": "3412"}}},
      {"name": "chassis2"}
    ]}
  }})";

// Gives each test a freshly loaded machine with a known EEPROM image on chassis1. Chassis2 gets no
// image, and the tests that expect a missing device there depend on that.
class QzPxieSysModSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // The image descends so that no two offsets hold the same value and no byte equals its own
        // offset. A read from the wrong place therefore shows: offset 0x69 (105) holds 255 - 105 =
        // 150, or 0x96.
        for (int l_i = 0; l_i < 256; ++l_i) {
            m_image[l_i] = static_cast<uint8_t>(255 - l_i);
        }
        ASSERT_EQ(qzsim_smbusWriteEeprom("chassis1", 0, m_image, 256), kQzSimOk);
    }
    // Faults, the lock switch and changed identities are held by the simulator rather than by the
    // fixture object, so they are dropped here.
    void TearDown() override { qzsim_reset(); }

    // One SMBus operation on module m1 with the wrapper's zeroed count and buffer.
    int32_t operation(uint32_t a_operation, uint8_t a_address, uint8_t a_command,
                      std::vector<uint8_t> a_write = {}, uint32_t a_flag = 0) {
        // Clearing the results first means that whatever a test sees came from this call. Each
        // call overwrites them, so check m_count and m_read before running the next operation.
        m_count = 0;
        std::memset(m_read, 0, sizeof m_read);
        return PXISA_SystemModule_SMBusOperation("PXI1", "0", a_operation, a_address, a_command,
                                                 a_flag, static_cast<uint32_t>(a_write.size()),
                                                 a_write.empty() ? nullptr : a_write.data(),
                                                 &m_count, m_read);
    }

    qztest::TempFolder m_folder;
    uint8_t m_image[256] = {};
    uint32_t m_count = 0;
    // Room for 32 bytes, the longest block in a classic SMBus block transfer.
    uint8_t m_read[32] = {};
};

TEST_F(QzPxieSysModSim, BuiltIntoAFolderOfItsOwn) {
    // Both simulators are linked into this test, so the contents of the folder, not the loaded
    // modules, have to show that they are built apart.
    const std::filesystem::path l_folder = QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD;
    EXPECT_TRUE(std::filesystem::exists(l_folder / kLib));
    EXPECT_FALSE(std::filesystem::exists(l_folder / "qzsmbus.dll"));
}

TEST_F(QzPxieSysModSim, CountsModulesByVendorAndModule) {
    // Vendor and module must match on the same item, with exact case. "Carvell" and "Bridge" both
    // occur in the machine, but on different items, so that pair counts 0.
    const struct {
        const char* vendor;
        const char* module;
        uint32_t expected;
    } l_cases[] = {
        {"Carvell", "QZ-PXIe-SM", 2},
        {"Acme", "Bridge", 1},
        {"carvell", "QZ-PXIe-SM", 0},
        {"Carvell", "Bridge", 0},
    };
    for (const auto& l_case : l_cases) {
        // No case expects 99, so a call that succeeds without storing its count fails the
        // comparison, the zero cases included.
        uint32_t l_count = 99;
        ASSERT_EQ(PXISA_SystemModule_GetCount(l_case.vendor, l_case.module, &l_count),
                  kQzSysModSuccess);
        EXPECT_EQ(l_count, l_case.expected) << l_case.vendor << " " << l_case.module;
    }
    EXPECT_EQ(PXISA_SystemModule_GetCount("Carvell", nullptr, nullptr),
              kQzSysModErrInvalidArgument);
    // Four table rows and the rejected call make five: a call refused for its arguments is
    // journaled too.
    EXPECT_EQ(qzsim_journalCalls(kLib, "PXISA_SystemModule_GetCount"), 5u);
}

TEST_F(QzPxieSysModSim, InformationValuesHaveTheirIdentifiersKind) {
    uint32_t l_number = 0;
    for (const auto& [l_id, l_expected] :
         std::vector<std::pair<uint32_t, uint32_t>>{{100, 2}, {101, 5}, {102, 9}, {0, 16}}) {
        ASSERT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", l_id, &l_number),
                  kQzSysModSuccess);
        EXPECT_EQ(l_number, l_expected) << l_id;
    }
    char l_text[256];
    // With the buffer full of 'x', the terminating NUL must come from the call itself.
    std::memset(l_text, 'x', sizeof l_text);
    ASSERT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", 200, l_text), kQzSysModSuccess);
    EXPECT_STREQ(l_text, "QZ PXIe-1092");

    // A text longer than the buffer is cut to 255 characters and its NUL.
    const std::string l_long(300, 'L');
    ASSERT_EQ(qzsim_setAttribute(kLib, "m1", "202", kQzSimText, l_long.data(),
                                 static_cast<uint32_t>(l_long.size())),
              kQzSimOk);
    // The call takes no buffer size, so a caller asking for a text must always provide 256 bytes.
    // Here the 300 characters end at index 254 and the NUL takes index 255.
    ASSERT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", 202, l_text), kQzSysModSuccess);
    EXPECT_EQ(std::strlen(l_text), 255u);

    // The identifier decides the kind, not the stored value: 201 is a text identifier, so the
    // number 7 stored under it is refused rather than converted.
    EXPECT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", 201, l_text), kQzSysModErrWrongKind);
    // Module m2 exists but has no attribute 101, which is reported differently from a module that
    // does not exist, such as PXI9 below.
    EXPECT_EQ(PXISA_SystemModule_GetInformation("PXI2", "0", 101, &l_number),
              kQzSysModErrNoInformation);
    EXPECT_EQ(PXISA_SystemModule_GetInformation("PXI9", "0", 100, &l_number),
              kQzSysModErrUnknownModule);
    EXPECT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", 100, nullptr),
              kQzSysModErrInvalidArgument);
    // The reverse mismatch: 103 is a numeric identifier, so a text stored there is refused.
    ASSERT_EQ(qzsim_setAttribute(kLib, "m1", "103", kQzSimText, "x", 1), kQzSimOk);
    EXPECT_EQ(PXISA_SystemModule_GetInformation("PXI1", "0", 103, &l_number),
              kQzSysModErrWrongKind);
}

TEST_F(QzPxieSysModSim, SmbusOperationsRunOnTheModulesBus) {
    // At the EEPROM's address 0xA4 the command byte is the offset into the image.
    ASSERT_EQ(operation(kPxisaSmbusReadByte, 0xA4, 0x69), kQzSysModSuccess);
    EXPECT_EQ(m_read[0], m_image[0x69]) << "the identity byte is the EEPROM's byte 0x69";
    EXPECT_EQ(m_count, 1u);

    // The machine declares no register 0x11 on this device, so the write creates it. Reading 0x40,
    // which nothing writes, reports a missing register in the table below.
    ASSERT_EQ(operation(kPxisaSmbusWriteByte, 0x50, 0x11, {0x99}), kQzSysModSuccess);
    ASSERT_EQ(operation(kPxisaSmbusReadByte, 0x50, 0x11), kQzSysModSuccess);
    EXPECT_EQ(m_read[0], 0x99);
    // Register 0x10 holds the bytes 34 12, giving 0x34 | 0x12 << 8 = 0x1234. The 0x99 just written
    // to 0x11 does not show up as the high byte, so commands name separate registers, not
    // neighbouring bytes.
    ASSERT_EQ(operation(kPxisaSmbusReadWord, 0x50, 0x10), kQzSysModSuccess);
    EXPECT_EQ(m_read[0] | m_read[1] << 8, 0x1234) << "low byte first";
    EXPECT_EQ(m_count, 2u);
    ASSERT_EQ(operation(kPxisaSmbusWriteWord, 0x50, 0x12, {0xCD, 0xAB}), kQzSysModSuccess);
    // A process call sends a word and receives one. The answer is the 0xABCD stored by the
    // preceding write, not the 0x0001 sent here.
    ASSERT_EQ(operation(kPxisaSmbusProcessCall, 0x50, 0x12, {0x01, 0x00}), kQzSysModSuccess);
    EXPECT_EQ(m_read[0] | m_read[1] << 8, 0xABCD);
    ASSERT_EQ(operation(kPxisaSmbusBlockWrite, 0x50, 0x13, {1, 2, 3}), kQzSysModSuccess);
    // A block read passes no length; the count of 3 comes from what the block write stored.
    ASSERT_EQ(operation(kPxisaSmbusBlockRead, 0x50, 0x13), kQzSysModSuccess);
    EXPECT_EQ(m_count, 3u);
    EXPECT_EQ(m_read[2], 3);
    // Send byte selects the register that the following receive byte reads, so the order matters:
    // selecting 0x10 yields its first byte, 0x34.
    ASSERT_EQ(operation(kPxisaSmbusSendByte, 0x50, 0, {0x10}), kQzSysModSuccess);
    ASSERT_EQ(operation(kPxisaSmbusReceiveByte, 0x50, 0), kQzSysModSuccess);
    EXPECT_EQ(m_read[0], 0x34);
    // 0x51 is answered by the device declared at 0x50, because the lowest bit of an 8-bit SMBus
    // address is the read/write direction.
    EXPECT_EQ(operation(kPxisaSmbusQuickCommand, 0x51, 0), kQzSysModSuccess);

    // The operations run in order while this table is built, and each row keeps just the result
    // code, so it does not matter that they share m_count and m_read. The "unknown module" row
    // differs from m1 in its second argument alone, which shows that both arguments must match.
    const struct {
        const char* what;
        int32_t result;
        int32_t expected;
    } l_cases[] = {
        {"nothing answers", operation(kPxisaSmbusQuickCommand, 0x60, 0), kQzSysModErrNoDevice},
        {"no register", operation(kPxisaSmbusReadByte, 0x50, 0x40), kQzSysModErrNoRegister},
        {"flag 2", operation(kPxisaSmbusReadByte, 0xA4, 0, {}, 2), kQzSysModErrInvalidArgument},
        {"byte count", operation(kPxisaSmbusWriteWord, 0x50, 0, {1}), kQzSysModErrInvalidArgument},
        {"empty block", operation(kPxisaSmbusBlockWrite, 0x50, 0), kQzSysModErrInvalidArgument},
        {"operation 12", operation(12, 0x50, 0), kQzSysModErrUnknownOperation},
        {"no read buffer",
         PXISA_SystemModule_SMBusOperation("PXI1", "0", kPxisaSmbusReadByte, 0xA4, 0, 0, 0, nullptr,
                                           &m_count, nullptr),
         kQzSysModErrInvalidArgument},
        {"unknown module",
         PXISA_SystemModule_SMBusOperation("PXI1", "1", kPxisaSmbusReadByte, 0xA4, 0, 0, 0, nullptr,
                                           &m_count, m_read),
         kQzSysModErrUnknownModule},
        {"bus without EEPROM",
         PXISA_SystemModule_SMBusOperation("PXI2", "0", kPxisaSmbusReadByte, 0xA4, 0x69, 0, 0,
                                           nullptr, &m_count, m_read),
         kQzSysModErrNoDevice},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(l_case.result, l_case.expected) << l_case.what;
    }
}

TEST_F(QzPxieSysModSim, AcquireAndReleaseHonourTheLockSwitch) {
    // Acquire and release transfer no data, so null count and buffer pointers are accepted here,
    // unlike for a read.
    auto l_lock = [](uint32_t a_operation) {
        return PXISA_SystemModule_SMBusOperation("PXI1", "0", a_operation, 0, 0, 0, 0, nullptr,
                                                 nullptr, nullptr);
    };
    EXPECT_EQ(l_lock(kPxisaSmbusReleaseBus), kQzSysModErrBusNotHeld);
    ASSERT_EQ(l_lock(kPxisaSmbusAcquireBus), kQzSysModSuccess);
    // The holder is a module, not a thread or process: this call comes from the same thread and is
    // still turned away, because both modules resolve to chassis1.
    EXPECT_EQ(PXISA_SystemModule_SMBusOperation("a", "b", kPxisaSmbusAcquireBus, 0, 0, 0, 0,
                                                nullptr, nullptr, nullptr),
              kQzSysModErrBusBusy)
        << "a module of another vendor on the same bus";
    ASSERT_EQ(l_lock(kPxisaSmbusReleaseBus), kQzSysModSuccess);

    ASSERT_EQ(qzsim_smbusSetLockFails("chassis1", 1), kQzSimOk);
    EXPECT_EQ(l_lock(kPxisaSmbusAcquireBus), kQzSysModErrBusLock);
    // Nothing holds the bus at this point, yet the answer is the lock error and not the "not held"
    // error seen at the start: the switch takes precedence.
    EXPECT_EQ(l_lock(kPxisaSmbusReleaseBus), kQzSysModErrBusLock);
    EXPECT_EQ(operation(kPxisaSmbusReadByte, 0xA4, 0x69), kQzSysModSuccess)
        << "transfers work without the lock";
    // Starting from 1 proves that the call stored the 0, and so that the failed acquire did not
    // leave the bus held.
    uint32_t l_held = 1;
    ASSERT_EQ(qzsim_smbusIsHeld("chassis1", &l_held), kQzSimOk);
    EXPECT_EQ(l_held, 0u);
}

TEST_F(QzPxieSysModSim, JournalAndFaultsSeeOperationCommandAndAddress) {
    // Entries are read by index below. After clearing, the EEPROM call is entry 0 and the SMBus
    // operation entry 1; another library call placed before them would shift both.
    qzsim_journalClear();
    uint8_t l_eeprom[256];
    ASSERT_EQ(PXISA_SystemModule_GetChassisEEPROM("PXI1", "0", l_eeprom), kQzSysModSuccess);
    EXPECT_EQ(std::memcmp(l_eeprom, m_image, 256), 0);
    ASSERT_EQ(operation(kPxisaSmbusReadByte, 0xA4, 0x69), kQzSysModSuccess);
    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "PXISA_SystemModule_SMBusOperation");
    EXPECT_EQ(l_entry.handle, qzsim_itemHandle(kLib, "m1"));
    // The journal packs operation, command and address into one number: 4 << 16 | 0x69 << 8 | 0xA4
    // = 0x469A4, where 4 is the read byte operation.
    EXPECT_EQ(l_entry.attribute, 4u << 16 | 0x69u << 8 | 0xA4u);

    // A byte-by-byte reader fails at exactly the faulted command.
    tQzSimFault l_fault{
        kLib, "PXISA_SystemModule_SMBusOperation", -1, kQzSimFaultEvery, 0, kQzSimMatchAttribute,
        0,    4u << 16 | 0x10u << 8 | 0xA4u};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    int l_failed = -1;
    // The loop stops at the first failure, after sixteen good reads of commands 0x00 to 0x0F. If
    // nothing fails, l_failed stays -1 and the check below reports it.
    for (int l_i = 0; l_i < 256 && l_failed < 0; ++l_i) {
        if (operation(kPxisaSmbusReadByte, 0xA4, static_cast<uint8_t>(l_i)) != kQzSysModSuccess) {
            l_failed = l_i;
        }
    }
    EXPECT_EQ(l_failed, 0x10);

    EXPECT_EQ(PXISA_SystemModule_GetChassisEEPROM("PXI2", "0", l_eeprom), kQzSysModErrNoDevice);
    EXPECT_EQ(PXISA_SystemModule_GetChassisEEPROM("x", "y", l_eeprom), kQzSysModErrUnknownModule);
    EXPECT_EQ(PXISA_SystemModule_GetChassisEEPROM("PXI1", "0", nullptr),
              kQzSysModErrInvalidArgument);
}

// The system module and the SMBus library of one chassis reach one device model.
TEST_F(QzPxieSysModSim, SharesTheSmbusDevicesWithTheSmbusLibrary) {
    uint64_t l_session = 0;
    // This item names the same bus identity as module m1, which is what joins the two libraries.
    ASSERT_EQ(QZSMBusOpen("PXI1::SMBUS", &l_session), kQzSMBusSuccess);
    uint8_t l_byte = 0;
    ASSERT_EQ(QZSMBusReadByte(l_session, 0xA4, 0x69, 0, &l_byte), kQzSMBusSuccess);
    ASSERT_EQ(operation(kPxisaSmbusReadByte, 0xA4, 0x69), kQzSysModSuccess);
    EXPECT_EQ(l_byte, m_read[0]);

    // A write through one library is what the other reads, EEPROM image included.
    ASSERT_EQ(QZSMBusWriteByte(l_session, 0xA4, 0x69, 0x42, 0), kQzSMBusSuccess);
    uint8_t l_eeprom[256];
    ASSERT_EQ(PXISA_SystemModule_GetChassisEEPROM("PXI1", "0", l_eeprom), kQzSysModSuccess);
    EXPECT_EQ(l_eeprom[0x69], 0x42);
    ASSERT_EQ(operation(kPxisaSmbusWriteByte, 0xA4, 0x00, {0x24}), kQzSysModSuccess);
    uint8_t l_viaSmbus[256];
    ASSERT_EQ(QZSMBusGetChassisEEPROM(l_session, 0, 256, l_viaSmbus), kQzSMBusSuccess);
    EXPECT_EQ(l_viaSmbus[0], 0x24);
    // l_eeprom was read before byte 0 was changed, so the comparison starts at byte 1. It still
    // covers the 0x42 at offset 0x69.
    EXPECT_EQ(std::memcmp(l_viaSmbus + 1, l_eeprom + 1, 255), 0);
    ASSERT_EQ(operation(kPxisaSmbusWriteWord, 0x50, 0x10, {0x78, 0x56}), kQzSysModSuccess);
    uint16_t l_word = 0;
    ASSERT_EQ(QZSMBusReadWord(l_session, 0x50, 0x10, 0, &l_word), kQzSMBusSuccess);
    EXPECT_EQ(l_word, 0x5678);

    // Renaming the shared bus moves both libraries' devices.
    ASSERT_EQ(qzsim_setIdentity("chassis1.bus", kQzSimText, "chassis2", 8), kQzSimOk);
    EXPECT_EQ(QZSMBusReadByte(l_session, 0xA4, 0x69, 0, &l_byte), kQzSMBusErrNoDevice);
    EXPECT_EQ(operation(kPxisaSmbusReadByte, 0xA4, 0x69), kQzSysModErrNoDevice);
    ASSERT_EQ(QZSMBusClose(l_session), kQzSMBusSuccess);
}

// Runs two threads per library against one chassis. Each thread writes a byte of its own and reads
// one that nobody writes, so the final contents are predictable however the threads interleave.
TEST_F(QzPxieSysModSim, BothLibrariesOnManyThreads) {
    constexpr int kRounds = 100;
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 2; ++l_t) {
        // l_t is captured by value because the loop variable changes while the thread runs. The
        // thread uses local buffers instead of operation(), whose m_count and m_read would be
        // shared between threads.
        l_threads.emplace_back([l_t] {
            for (int l_round = 0; l_round < kRounds; ++l_round) {
                const uint8_t l_value = static_cast<uint8_t>(l_round);
                uint8_t l_read[32] = {};
                uint32_t l_count = 0;
                EXPECT_EQ(PXISA_SystemModule_SMBusOperation("PXI1", "0", kPxisaSmbusWriteByte, 0x50,
                                                            static_cast<uint8_t>(0x20 + l_t), 0, 1,
                                                            &l_value, &l_count, l_read),
                          kQzSysModSuccess);
                EXPECT_EQ(PXISA_SystemModule_SMBusOperation("PXI1", "0", kPxisaSmbusReadByte, 0xA4,
                                                            0x69, 0, 0, nullptr, &l_count, l_read),
                          kQzSysModSuccess);
            }
        });
        l_threads.emplace_back([l_t] {
            uint64_t l_session = 0;
            // A failed ASSERT returns from this lambda alone: it ends this thread's work while the
            // other threads carry on.
            ASSERT_EQ(QZSMBusOpen("PXI1::SMBUS", &l_session), kQzSMBusSuccess);
            for (int l_round = 0; l_round < kRounds; ++l_round) {
                uint8_t l_byte = 0;
                EXPECT_EQ(QZSMBusWriteByte(l_session, 0xA4, static_cast<uint8_t>(0x80 + l_t),
                                           static_cast<uint8_t>(l_round), 0),
                          kQzSMBusSuccess);
                EXPECT_EQ(QZSMBusReadByte(l_session, 0x50, 0x10, 0, &l_byte), kQzSMBusSuccess);
            }
            EXPECT_EQ(QZSMBusClose(l_session), kQzSMBusSuccess);
        });
    }
    // All threads must be joined before the image is read, and destroying a thread that is still
    // joinable would terminate the program.
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    uint8_t l_eeprom[256];
    // Reads through the simulator's control interface, so the result depends on neither library's
    // own read path.
    ASSERT_EQ(qzsim_smbusReadEeprom("chassis1", 0, l_eeprom, 256), kQzSimOk);
    // Rounds run from 0 to 99, so the last value written to each thread's byte is 99. Offset 0x69
    // was only read and must still hold 0x96.
    EXPECT_EQ(l_eeprom[0x80], kRounds - 1);
    EXPECT_EQ(l_eeprom[0x81], kRounds - 1);
    EXPECT_EQ(l_eeprom[0x69], m_image[0x69]);
}

} // namespace
