// The SMBus device model of the simulation core, shared by every simulator that reaches an SMBus
// (the PXISA system module and "qzsmbus.dll"), so that a byte written through one library is the
// byte read through the other.
//
// Machine section "smbus": one item per bus, named by the text that the libraries' own sections
// give as their "bus" value. Values of a bus item:
//   "eeprom"              bytes, at most 256: the EEPROM at address 0xA4 (bytes past the stored
//                         ones read as 0xFF, as erased cells). It is one store: the identity byte
//                         is its byte 0x69, read with command 0x69, and the chassis EEPROM image
//                         is its 256 bytes.
//   "<address>:<command>" bytes: a register of the device at that 8-bit address (bit 0, the
//                         read/write bit, cleared), as "0x50:0x10"; command 0 may be written
//                         "0x50". A device is present when it has a register (or, at 0xA4, the
//                         EEPROM); at 0xA4 the EEPROM, when there is one, takes every register.
//   "lockFails"           u32, the bus-lock switch: not 0 makes acquire and release fail.
//   "held"                u32, 1 while the bus is acquired (a machine may start with it held).
//   "pointer:<address>"   u32, kept by the model: a device's current command (decimal address).
//
// Transfers on a register device: write byte, word and block replace the register's bytes with
// the written ones (creating it); read byte and word take its first bytes (missing ones read 0),
// block read up to 32 of them; a process call answers the register's old word and then stores
// the written one. Each transfer with a command makes it the device's current command; send byte
// sets it, receive byte reads the first byte of that register. On the EEPROM the command is the
// byte offset (wrapping at 256): byte and word transfers and blocks of up to 32 bytes read and
// write consecutive bytes, and each moves the current offset behind them, where receive byte
// reads on (as a serial EEPROM's current-address read does). A quick command only asks whether
// the device answers.
//
// Bus lock: acquire fails while the switch is set or the bus is held; release fails while the
// switch is set or the bus is not held. Transfers do not look at the lock (the libraries that
// have no lock use the bus too).
//
// Every operation is atomic with respect to the others and to the control API's SMBus functions
// (qzsimctl.h).
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"

#include <cstdint>
#include <string_view>

namespace qzsim::smbus {

inline constexpr const char* kSection = "smbus";
inline constexpr uint8_t kEepromAddress = 0xA4;
inline constexpr uint32_t kEepromSize = 256;
inline constexpr uint32_t kBlockMax = 32;

enum class tResult {
    kOk,
    kNoBus,      // no such bus in the machine
    kNoDevice,   // nothing answers at the address
    kNoRegister, // the device has no such register
    kInvalid,    // a block of 0 or more than 32 bytes, a range past the end, a null pointer
    kBusy,       // acquire: the bus is held
    kLockFails,  // acquire or release with the lock switch set
    kNotHeld     // release of a bus that is not held
};

// Addresses are the 8-bit form; bit 0 is ignored.
QZSIM_API tResult quickCommand(std::string_view a_bus, uint8_t a_address);
QZSIM_API tResult sendByte(std::string_view a_bus, uint8_t a_address, uint8_t a_data);
QZSIM_API tResult receiveByte(std::string_view a_bus, uint8_t a_address, uint8_t& a_rData);
QZSIM_API tResult writeByte(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                            uint8_t a_data);
QZSIM_API tResult readByte(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                           uint8_t& a_rData);
QZSIM_API tResult writeWord(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                            uint16_t a_word);
QZSIM_API tResult readWord(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                           uint16_t& a_rWord);
QZSIM_API tResult processCall(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                              uint16_t a_word, uint16_t& a_rAnswer);
// a_count 1..32.
QZSIM_API tResult writeBlock(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                             const uint8_t* a_pData, uint32_t a_count);
// a_pBuffer holds 32 bytes; a_rCount receives the number read.
QZSIM_API tResult readBlock(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                            uint8_t* a_pBuffer, uint32_t& a_rCount);
// An I2C sequential read: a_count bytes from offset a_offset (offset + count at most 256), the
// EEPROM's bytes or the first byte of each register in turn.
QZSIM_API tResult readSequential(std::string_view a_bus, uint8_t a_address, uint32_t a_offset,
                                 uint32_t a_count, uint8_t* a_pBuffer);
QZSIM_API tResult acquire(std::string_view a_bus);
QZSIM_API tResult release(std::string_view a_bus);

} // namespace qzsim::smbus
