// The exported entry points of the simulated "qzsmbus.dll".
#include "simulators/qzsmbus/cSMBusSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cSMBusSimulator g_simulator;

using qzsim::smbus::tResult;
namespace smbus = qzsim::smbus;

} // namespace

extern "C" {

// Uses the one g_simulator that the other exports share, so a session opened here is known to
// them. The session number goes out through a_pSession because the return value is taken up by the
// result code.
int32_t QZSMBusOpen(const char* a_devicePath, uint64_t* a_pSession) {
    return g_simulator.open(a_devicePath, a_pSession);
}

int32_t QZSMBusClose(uint64_t a_session) {
    return g_simulator.close(a_session);
}

// The value travels as an untyped pointer, so nothing here checks its type or size. The caller's
// storage has to suit the attribute named by a_attributeId.
int32_t QZSMBusGetAttribute(uint64_t a_session, uint32_t a_attributeId, void* a_pValue) {
    return g_simulator.getAttribute(a_session, a_attributeId, a_pValue);
}

int32_t QZSMBusSetAttribute(uint64_t a_session, uint32_t a_attributeId, const void* a_pValue) {
    return g_simulator.setAttribute(a_session, a_attributeId, a_pValue);
}

int32_t QZSMBusQuickWrite(uint64_t a_session, uint8_t a_address) {
    // Bit 0 of an SMBus address byte is the direction, and a quick command carries nothing else.
    // Clearing it makes this a write whatever the caller passed: 0x51 & 0xFE gives 0x50. transfer
    // itself still gets the address as passed, and 0 for the command, which this transaction
    // lacks.
    return g_simulator.transfer(
        "QZSMBusQuickWrite", a_session, a_address, 0,
        [&](const std::string& a_bus) { return smbus::quickCommand(a_bus, a_address & 0xFE); });
}

int32_t QZSMBusQuickRead(uint64_t a_session, uint8_t a_address) {
    // The counterpart of the quick write: setting bit 0 turns 0x50 into 0x51, and an address that
    // is already odd stays as it is.
    return g_simulator.transfer(
        "QZSMBusQuickRead", a_session, a_address, 0,
        [&](const std::string& a_bus) { return smbus::quickCommand(a_bus, a_address | 1); });
}

// The unnamed last parameter keeps its place in the exported signature but has no effect; the
// other byte, word and block calls treat theirs the same way.
int32_t QZSMBusSendByte(uint64_t a_session, uint8_t a_address, uint8_t a_data, uint32_t) {
    return g_simulator.transfer(
        "QZSMBusSendByte", a_session, a_address, 0,
        [&](const std::string& a_bus) { return smbus::sendByte(a_bus, a_address, a_data); });
}

int32_t QZSMBusReceiveByte(uint64_t a_session, uint8_t a_address, uint32_t, uint8_t* a_pData) {
    return g_simulator.transfer(
        "QZSMBusReceiveByte", a_session, a_address, 0, [&](const std::string& a_bus) {
            // The null test comes first because *a_pData is bound to a reference, which a null
            // pointer cannot supply. Testing inside the lambda sends the refusal through transfer,
            // like the result of a real bus access.
            return a_pData == nullptr ? tResult::kInvalid
                                      : smbus::receiveByte(a_bus, a_address, *a_pData);
        });
}

int32_t QZSMBusWriteByte(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint8_t a_data,
                         uint32_t) {
    // The lambda captures the parameters by reference, so it must not be kept or run after this
    // function returns.
    return g_simulator.transfer("QZSMBusWriteByte", a_session, a_address, a_command,
                                [&](const std::string& a_bus) {
                                    return smbus::writeByte(a_bus, a_address, a_command, a_data);
                                });
}

int32_t QZSMBusReadByte(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint32_t,
                        uint8_t* a_pData) {
    return g_simulator.transfer(
        "QZSMBusReadByte", a_session, a_address, a_command, [&](const std::string& a_bus) {
            return a_pData == nullptr ? tResult::kInvalid
                                      : smbus::readByte(a_bus, a_address, a_command, *a_pData);
        });
}

int32_t QZSMBusWriteWord(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint16_t a_word,
                         uint32_t) {
    return g_simulator.transfer("QZSMBusWriteWord", a_session, a_address, a_command,
                                [&](const std::string& a_bus) {
                                    return smbus::writeWord(a_bus, a_address, a_command, a_word);
                                });
}

int32_t QZSMBusReadWord(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint32_t,
                        uint16_t* a_pWord) {
    return g_simulator.transfer(
        "QZSMBusReadWord", a_session, a_address, a_command, [&](const std::string& a_bus) {
            return a_pWord == nullptr ? tResult::kInvalid
                                      : smbus::readWord(a_bus, a_address, a_command, *a_pWord);
        });
}

// Sends a word and receives one in a single transaction, hence both a_word and a_pAnswer. The
// answer pointer is tested before it is dereferenced.
int32_t QZSMBusProcessCall(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                           uint16_t a_word, uint32_t, uint16_t* a_pAnswer) {
    return g_simulator.transfer(
        "QZSMBusProcessCall", a_session, a_address, a_command, [&](const std::string& a_bus) {
            return a_pAnswer == nullptr
                       ? tResult::kInvalid
                       : smbus::processCall(a_bus, a_address, a_command, a_word, *a_pAnswer);
        });
}

int32_t QZSMBusWriteBlock(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint8_t a_count,
                          const uint8_t* a_pData, uint32_t) {
    return g_simulator.transfer(
        "QZSMBusWriteBlock", a_session, a_address, a_command, [&](const std::string& a_bus) {
            // The exported signature has the count before the data, while smbus::writeBlock takes
            // the data first.
            return smbus::writeBlock(a_bus, a_address, a_command, a_pData, a_count);
        });
}

int32_t QZSMBusReadBlock(uint64_t a_session, uint8_t a_address, uint8_t a_command, uint32_t,
                         uint32_t* a_pCount, uint8_t* a_pBuffer) {
    return g_simulator.transfer(
        "QZSMBusReadBlock", a_session, a_address, a_command, [&](const std::string& a_bus) {
            // Only the count is dereferenced here, so only the count is tested here; the buffer is
            // handed on as a pointer.
            return a_pCount == nullptr
                       ? tResult::kInvalid
                       : smbus::readBlock(a_bus, a_address, a_command, a_pBuffer, *a_pCount);
        });
}

int32_t QZSMBusGetChassisEEPROM(uint64_t a_session, uint32_t a_firstByte, uint32_t a_count,
                                uint8_t* a_pBuffer) {
    return g_simulator.chassisEeprom(a_session, a_firstByte, a_count, a_pBuffer);
}

// Unlike the bus transfers above, this takes a 32-bit address and does not go through transfer;
// readI2cEeprom receives the arguments unchanged and in the same order.
int32_t QZSMBusReadI2CEEPROM(uint64_t a_session, uint32_t a_address, uint32_t a_offset,
                             uint32_t a_count, uint8_t* a_pBuffer) {
    return g_simulator.readI2cEeprom(a_session, a_address, a_offset, a_count, a_pBuffer);
}

int32_t QZSMBusWriteFirmware(uint64_t a_session, uint32_t a_size, const uint8_t* a_pImage,
                             bool a_force) {
    return g_simulator.writeFirmware(a_session, a_size, a_pImage, a_force);
}

} // extern "C"
