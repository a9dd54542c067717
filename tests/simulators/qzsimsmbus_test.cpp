// The SMBus device model of the simulation core, driven directly and through the control API.
#include "simulators/qzsimctl/qzsimctl.h"
#include "simulators/qzsimctl/qzsimsmbus.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace smbus = qzsim::smbus;
using smbus::tResult;

// Bus "b1": an EEPROM of four stored bytes and a device at 0x50; bus "b2": nothing but a device
// at 0xA4 made of registers; bus "held": acquired by someone else from the start.
const char* const kMachine = R"({"sections": {"smbus": {"items": [
  {"name": "b1", "attributes": {"eeprom": {"bytes": "00112233"},
    "0x50:0x10": {"bytes": "3412"}, "0x50": {"bytes": "aa"},
    "0x50:0x20": {"bytes": "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021"}}},
  {"name": "b2", "attributes": {"0xA4:0x69": {"bytes": "5a"}}},
  {"name": "held", "attributes": {"held": true}}
]}}})";

// The model is reached through bus names and holds its state outside the fixture. Each test
// therefore loads kMachine afresh and resets the simulator afterwards, or registers and locks left
// by one test would show up in the next.
class QzSimSmbus : public ::testing::Test {
protected:
    // A failed fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs
    // against a machine that did not load. TearDown still runs then.
    void SetUp() override { ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine)); }
    void TearDown() override { qzsim_reset(); }

    // Reads the whole store through the control API, not over the bus, which gives the tests a
    // second view of the same bytes. It uses EXPECT because the ASSERT macros need a function
    // returning void; after a failure the caller goes on with what is in the buffer.
    std::string eeprom(const char* a_bus) {
        std::string l_bytes(smbus::kEepromSize, '\0');
        EXPECT_EQ(qzsim_smbusReadEeprom(a_bus, 0, l_bytes.data(), smbus::kEepromSize), kQzSimOk);
        return l_bytes;
    }

    // As a fixture member, the folder outlives the test body and TearDown, and so the reset as
    // well.
    qztest::TempFolder m_folder;
};

TEST_F(QzSimSmbus, TheEepromIsOneStoreForBytesImageAndIdentity) {
    std::string l_image = eeprom("b1");
    // The explicit length is needed because the literal starts with a NUL: without it the expected
    // string would be empty. Four bytes come from the machine, the fifth is the 0xFF of an
    // unstored address.
    EXPECT_EQ(l_image.substr(0, 5), std::string("\x00\x11\x22\x33\xFF", 5))
        << "bytes the machine does not store read as erased";

    // Written through the control API and read back over the bus, so a second copy behind either
    // path would show here.
    const uint8_t l_identity = 0x7E;
    ASSERT_EQ(qzsim_smbusWriteEeprom("b1", 0x69, &l_identity, 1), kQzSimOk);
    uint8_t l_byte = 0;
    ASSERT_EQ(smbus::readByte("b1", 0xA4, 0x69, l_byte), tResult::kOk);
    EXPECT_EQ(l_byte, 0x7E);
    ASSERT_EQ(smbus::readByte("b1", 0xA5, 0x69, l_byte), tResult::kOk) << "bit 0 is R/W";
    EXPECT_EQ(l_byte, 0x7E);

    // Now the other direction: a bus write at 0x80 has to appear both in the sequential read and
    // in the control API's image, next to the 0x7E written before.
    ASSERT_EQ(smbus::writeByte("b1", 0xA4, 0x80, 0x42), tResult::kOk);
    uint8_t l_all[256] = {};
    ASSERT_EQ(smbus::readSequential("b1", 0xA4, 0, 256, l_all), tResult::kOk);
    l_image = eeprom("b1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(l_all), 256), l_image);
    EXPECT_EQ(l_image[0x80], 0x42);
    EXPECT_EQ(static_cast<uint8_t>(l_image[0x69]), 0x7E);

    // Words and blocks wrap at the end; each transfer moves the current address behind it.
    ASSERT_EQ(smbus::writeWord("b1", 0xA4, 0xFF, 0xBEEF), tResult::kOk);
    uint16_t l_word = 0;
    ASSERT_EQ(smbus::readWord("b1", 0xA4, 0xFF, l_word), tResult::kOk);
    EXPECT_EQ(l_word, 0xBEEF);
    // Words travel low byte first: 0xBEEF at 0xFF puts 0xEF at 0xFF and 0xBE at address 0. The
    // current address is then 1, where the machine stored 0x11.
    EXPECT_EQ(static_cast<uint8_t>(eeprom("b1")[0]), 0xBE);
    ASSERT_EQ(smbus::receiveByte("b1", 0xA4, l_byte), tResult::kOk);
    EXPECT_EQ(l_byte, 0x11) << "the byte after the word";
    // On the EEPROM, send byte sets the current address to 0x69 and stores nothing, so the
    // following receive byte still finds the identity value there.
    ASSERT_EQ(smbus::sendByte("b1", 0xA4, 0x69), tResult::kOk);
    ASSERT_EQ(smbus::receiveByte("b1", 0xA4, l_byte), tResult::kOk);
    EXPECT_EQ(l_byte, 0x7E);

    uint8_t l_block[32] = {};
    uint32_t l_count = 0;
    ASSERT_EQ(smbus::readBlock("b1", 0xA4, 0x68, l_block, l_count), tResult::kOk);
    // The EEPROM keeps no block lengths, so a block read delivers the full 32 bytes from the given
    // address on. Index 1 is therefore address 0x69.
    EXPECT_EQ(l_count, 32u);
    EXPECT_EQ(l_block[1], 0x7E);
    uint16_t l_answer = 0;
    ASSERT_EQ(smbus::processCall("b1", 0xA4, 0x00, 0x0102, l_answer), tResult::kOk);
    // The answer is the word from before the call: 0xBE at address 0 and 0x11 at address 1 give
    // 0x11BE. The argument 0x0102 is stored afterwards as 02 01.
    EXPECT_EQ(l_answer, 0x11BE);
    EXPECT_EQ(eeprom("b1").substr(0, 2), "\x02\x01");
}

TEST_F(QzSimSmbus, RegisterDevicesAnswerByCommand) {
    uint8_t l_byte = 0;
    uint16_t l_word = 0;
    ASSERT_EQ(smbus::readWord("b1", 0x50, 0x10, l_word), tResult::kOk);
    // The stored bytes 34 12 are read low byte first.
    EXPECT_EQ(l_word, 0x1234);
    ASSERT_EQ(smbus::readByte("b1", 0x51, 0x00, l_byte), tResult::kOk) << "\"0x50\" is command 0";
    EXPECT_EQ(l_byte, 0xAA);
    ASSERT_EQ(smbus::readWord("b1", 0x50, 0x00, l_word), tResult::kOk);
    // The register holds the single byte AA, which becomes the low half; the high half is filled
    // with 0.
    EXPECT_EQ(l_word, 0x00AA) << "missing bytes read 0";

    uint8_t l_block[32] = {};
    uint32_t l_count = 0;
    ASSERT_EQ(smbus::readBlock("b1", 0x50, 0x20, l_block, l_count), tResult::kOk);
    // The machine stores 34 bytes in this register, 0x00 to 0x21. The read stops after 32, so the
    // last one delivered is 0x1F.
    EXPECT_EQ(l_count, 32u) << "a block is at most 32 bytes";
    EXPECT_EQ(l_block[31], 0x1F);

    const uint8_t l_data[3] = {7, 8, 9};
    // Register 0x30 is not in the machine: the write creates it, and its length of 3 becomes the
    // count of later block reads.
    ASSERT_EQ(smbus::writeBlock("b1", 0x50, 0x30, l_data, 3), tResult::kOk);
    ASSERT_EQ(smbus::readBlock("b1", 0x50, 0x30, l_block, l_count), tResult::kOk);
    EXPECT_EQ(l_count, 3u);
    EXPECT_EQ(l_block[2], 9);
    uint8_t l_stored[8];
    // The size goes in as the buffer's capacity, 8, and comes back as the register's length, 3.
    uint32_t l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_smbusGetRegister("b1", 0x50, 0x30, l_stored, &l_size), kQzSimOk);
    EXPECT_EQ(l_size, 3u);

    uint16_t l_answer = 0;
    ASSERT_EQ(smbus::processCall("b1", 0x50, 0x10, 0x5678, l_answer), tResult::kOk);
    EXPECT_EQ(l_answer, 0x1234) << "the old word, then the new one is stored";
    ASSERT_EQ(smbus::readWord("b1", 0x50, 0x10, l_word), tResult::kOk);
    EXPECT_EQ(l_word, 0x5678);

    // Send byte chooses the register that receive byte reads.
    ASSERT_EQ(smbus::sendByte("b1", 0x50, 0x10), tResult::kOk);
    ASSERT_EQ(smbus::receiveByte("b1", 0x50, l_byte), tResult::kOk);
    EXPECT_EQ(l_byte, 0x78);

    // Without an EEPROM, 0xA4 is a register device like any other.
    ASSERT_EQ(smbus::readByte("b2", 0xA4, 0x69, l_byte), tResult::kOk);
    EXPECT_EQ(l_byte, 0x5A);
    uint8_t l_two[2] = {};
    // On a register device a sequential read needs a register for every address in the range. 0x68
    // has none, so the read of two fails although 0x69 exists.
    EXPECT_EQ(smbus::readSequential("b2", 0xA4, 0x68, 2, l_two), tResult::kNoRegister);
    ASSERT_EQ(smbus::readSequential("b2", 0xA4, 0x69, 1, l_two), tResult::kOk);
    EXPECT_EQ(l_two[0], 0x5A);
}

TEST_F(QzSimSmbus, RefusesWhatNoDeviceAnswers) {
    uint8_t l_byte = 0;
    uint8_t l_block[32] = {};
    uint32_t l_count = 0;
    // One byte longer than the largest block, so the refused count of 33 still has real memory
    // behind it.
    const uint8_t l_data[33] = {};
    // The calls run while the table is being initialised, in the order of its rows; the loop below
    // merely compares. The sequential read is refused because 250 + 7 is 257, one past the 256
    // bytes.
    const struct {
        const char* what;
        tResult result;
        tResult expected;
    } l_cases[] = {
        {"no bus", smbus::readByte("none", 0x50, 0, l_byte), tResult::kNoBus},
        {"empty bus name", smbus::quickCommand("", 0x50), tResult::kNoBus},
        {"no device", smbus::quickCommand("b1", 0x60), tResult::kNoDevice},
        {"no device for a write", smbus::writeByte("b1", 0x60, 0, 1), tResult::kNoDevice},
        {"no EEPROM", smbus::readByte("held", 0xA4, 0, l_byte), tResult::kNoDevice},
        {"no register", smbus::readByte("b1", 0x50, 0x11, l_byte), tResult::kNoRegister},
        {"empty block", smbus::writeBlock("b1", 0x50, 0, l_data, 0), tResult::kInvalid},
        {"long block", smbus::writeBlock("b1", 0x50, 0, l_data, 33), tResult::kInvalid},
        {"no block buffer", smbus::readBlock("b1", 0x50, 0x10, nullptr, l_count),
         tResult::kInvalid},
        {"past the end", smbus::readSequential("b1", 0xA4, 250, 7, l_block), tResult::kInvalid},
        {"present device", smbus::quickCommand("b1", 0x51), tResult::kOk},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(l_case.result, l_case.expected) << l_case.what;
    }
    // The read rows share l_byte and are all refused, so any value but 0 would come from a failed
    // read.
    EXPECT_EQ(l_byte, 0) << "a failed read delivers nothing";
}

TEST_F(QzSimSmbus, BusLockAndItsSwitch) {
    // Starts at a value that is neither 0 nor 1, so the 0 checked below has to come from the call.
    uint32_t l_held = 7;
    ASSERT_EQ(qzsim_smbusIsHeld("b1", &l_held), kQzSimOk);
    EXPECT_EQ(l_held, 0u);
    EXPECT_EQ(smbus::release("b1"), tResult::kNotHeld);
    ASSERT_EQ(smbus::acquire("b1"), tResult::kOk);
    // The lock is not recursive: a second acquire without a release reports busy, even from the
    // same thread.
    EXPECT_EQ(smbus::acquire("b1"), tResult::kBusy);
    ASSERT_EQ(qzsim_smbusIsHeld("b1", &l_held), kQzSimOk);
    EXPECT_EQ(l_held, 1u);
    uint8_t l_byte = 0;
    EXPECT_EQ(smbus::readByte("b1", 0xA4, 0, l_byte), tResult::kOk) << "transfers ignore the lock";
    ASSERT_EQ(smbus::release("b1"), tResult::kOk);

    // While the switch is on, acquire and release both fail. The acquire after it is switched off
    // succeeds, which shows that the failed attempt did not leave the bus held.
    ASSERT_EQ(qzsim_smbusSetLockFails("b1", 1), kQzSimOk);
    EXPECT_EQ(smbus::acquire("b1"), tResult::kLockFails);
    EXPECT_EQ(smbus::release("b1"), tResult::kLockFails);
    ASSERT_EQ(qzsim_smbusSetLockFails("b1", 0), kQzSimOk);
    EXPECT_EQ(smbus::acquire("b1"), tResult::kOk);

    EXPECT_EQ(smbus::acquire("held"), tResult::kBusy) << "a machine may start with the bus held";
    EXPECT_EQ(smbus::acquire("none"), tResult::kNoBus);
    EXPECT_EQ(qzsim_smbusIsHeld("none", &l_held), kQzSimErrNotFound);
}

TEST_F(QzSimSmbus, ControlApiMakesBusesAndChecksRanges) {
    const uint8_t l_bytes[4] = {1, 2, 3, 4};
    // 254 + 2 ends exactly at 256 and fits; three bytes from the same offset are refused below.
    ASSERT_EQ(qzsim_smbusWriteEeprom("new", 254, l_bytes, 2), kQzSimOk) << "makes the bus";
    EXPECT_EQ(eeprom("new").substr(253), "\xFF\x01\x02");
    EXPECT_EQ(qzsim_smbusWriteEeprom("new", 254, l_bytes, 3), kQzSimErrInvalid);
    EXPECT_EQ(qzsim_smbusWriteEeprom("", 0, l_bytes, 1), kQzSimErrInvalid);
    uint8_t l_out[4];
    // Bus "b2" exists but has no EEPROM, and reading does not make one, unlike writing.
    EXPECT_EQ(qzsim_smbusReadEeprom("b2", 0, l_out, 1), kQzSimErrNotFound);
    EXPECT_EQ(qzsim_smbusReadEeprom("new", 255, l_out, 2), kQzSimErrInvalid);

    EXPECT_EQ(qzsim_smbusSetRegister("new", 0xA5, 0, l_bytes, 1), kQzSimErrInvalid)
        << "the EEPROM takes every register of 0xA4";
    // Bit 0 is dropped here too: what is set at 0x31 is read at 0x30.
    ASSERT_EQ(qzsim_smbusSetRegister("other", 0x31, 0x02, l_bytes, 4), kQzSimOk);
    uint16_t l_word = 0;
    ASSERT_EQ(smbus::readWord("other", 0x30, 0x02, l_word), tResult::kOk);
    EXPECT_EQ(l_word, 0x0201);
    uint32_t l_size = 2;
    // A buffer that is too small is answered with the needed size, 4, in place of the capacity
    // passed in.
    EXPECT_EQ(qzsim_smbusGetRegister("other", 0x30, 0x02, l_out, &l_size), kQzSimErrBufferSmall);
    EXPECT_EQ(l_size, 4u);
    EXPECT_EQ(qzsim_smbusGetRegister("other", 0x30, 0x03, l_out, &l_size), kQzSimErrNotFound);

    // The model's values are the machine's: the reset empties them.
    qzsim_reset();
    EXPECT_EQ(smbus::quickCommand("other", 0x30), tResult::kNoBus);
}

// Writers that honour the lock never lose an update of a shared register.
TEST_F(QzSimSmbus, TheLockSerialisesReadModifyWrite) {
    constexpr int kThreads = 4;
    // The product with kThreads, 200, must stay below 256: the counter is one byte and would wrap,
    // while the expected value would not.
    constexpr int kRounds = 50;
    const uint8_t l_zero = 0;
    // The register has to exist before the threads start, since reading a missing one is refused.
    ASSERT_EQ(qzsim_smbusSetRegister("b1", 0x70, 0x00, &l_zero, 1), kQzSimOk);
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < kThreads; ++l_t) {
        l_threads.emplace_back([] {
            for (int l_round = 0; l_round < kRounds; ++l_round) {
                // Acquire reports busy and does not wait, so each thread retries until it gets the
                // bus.
                while (smbus::acquire("b1") != tResult::kOk) {
                    std::this_thread::yield();
                }
                uint8_t l_value = 0;
                EXPECT_EQ(smbus::readByte("b1", 0x70, 0, l_value), tResult::kOk);
                // Transfers ignore the lock, so only holding it keeps the read and the write
                // together. Two threads that both read 5 would both store 6 and lose one update.
                EXPECT_EQ(smbus::writeByte("b1", 0x70, 0, static_cast<uint8_t>(l_value + 1)),
                          tResult::kOk);
                EXPECT_EQ(smbus::release("b1"), tResult::kOk);
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    uint8_t l_final = 0;
    ASSERT_EQ(smbus::readByte("b1", 0x70, 0, l_final), tResult::kOk);
    EXPECT_EQ(l_final, kThreads * kRounds);
}

} // namespace
