// The simulated SMBus library "qzsmbus.dll" (entry points: qzsmbus.h).
//
// Machine section "qzsmbus.dll": one item per SMBus device, named by its device path (the text
// that QZSMBusOpen receives, matched exactly), with the values
//   "bus"                  text: the device's bus in the SMBus device model (qzsimsmbus.h), the
//                          one a system module of the same chassis names, so that both reach
//                          the same EEPROM and registers
//   "<id>"                 the attributes: texts (301, 302) or u32 (303 the firmware version,
//                          1001); an i32 is handed out as its bits
//   "writeFirmwareResult"  i32: when not 0, QZSMBusWriteFirmware returns it and writes nothing
//                          (-52002: the image needs a newer PXI software)
//
// Sessions: QZSMBusOpen opens a session on the device (handle kind "session"), or answers
// -420002 for an unknown path; QZSMBusClose closes it. An unknown or closed session gives
// -420003, a session whose device left the machine -420002, a null pointer -420001.
//
// Attributes: a text attribute is handed out as a pointer to the session's own copy, valid until
// the session is closed or that attribute is read again on it; SetAttribute keeps the stored
// type (a missing attribute becomes a u32); other types give -420007, a missing one -420006.
//
// Transfers run on the device's bus (the transfer flag, packet error checking, is accepted: the
// simulated bus never corrupts a packet); the model's failures become -420004 (nothing answers,
// also for a device without bus), -420005 (no such register) and -420001 (bad block size).
// GetChassisEEPROM and ReadI2CEEPROM are sequential reads of the EEPROM at 0xA4 and of the
// device at the address; a range past 256 gives -420001.
//
// QZSMBusWriteFirmware: the image's version is its first four bytes, low byte first (an image of
// fewer bytes gives -420001). Unless forced, a version not above the device's attribute 303
// gives -52005 and writes nothing. Otherwise the image is stored as "firmware" (bytes) and 303
// becomes its version.
//
// Journal (handle / attribute): QZSMBusOpen the new session (detail: the path); the others the
// session and the attribute id, or for transfers command << 8 | address, for GetChassisEEPROM
// the first byte, for ReadI2CEEPROM offset << 8 | address, for WriteFirmware the byte count
// (detail "force" when forced).
#pragma once

#include "deps/include/qzsmbus.h"
#include "simulators/qzsimctl/qzsimcore.h"
#include "simulators/qzsimctl/qzsimsmbus.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qzsim {

inline constexpr const char* kSMBusLibrary = "qzsmbus.dll";

class cSMBusSimulator {
public:
    cSMBusSimulator();
    ~cSMBusSimulator();
    cSMBusSimulator(const cSMBusSimulator&) = delete;
    cSMBusSimulator& operator=(const cSMBusSimulator&) = delete;

    int32_t open(const char* a_path, uint64_t* a_pSession);
    int32_t close(uint64_t a_session);
    int32_t getAttribute(uint64_t a_session, uint32_t a_id, void* a_pValue);
    int32_t setAttribute(uint64_t a_session, uint32_t a_id, const void* a_pValue);

    // One transfer on the session's bus: a_body(bus) returns the model's result.
    template <typename tBody>
    int32_t transfer(const char* a_entry, uint64_t a_session, uint8_t a_address, uint8_t a_command,
                     tBody a_body);

    int32_t chassisEeprom(uint64_t a_session, uint32_t a_first, uint32_t a_count,
                          uint8_t* a_pBuffer);
    int32_t readI2cEeprom(uint64_t a_session, uint32_t a_address, uint32_t a_offset,
                          uint32_t a_count, uint8_t* a_pBuffer);
    int32_t writeFirmware(uint64_t a_session, uint32_t a_size, const uint8_t* a_pImage,
                          bool a_force);

private:
    struct tSession {
        std::string path;
        std::map<uint32_t, std::string> texts; // handed out by getAttribute
    };

    // The session's device as the machine holds it now, or the code why there is none.
    int32_t device(uint64_t a_session, tItem& a_rDevice);
    static std::string busOf(const tItem& a_device);

    std::mutex m_lock;
    std::map<uint64_t, tSession> m_sessions;
};

// The library's code for a result of the SMBus model.
int32_t smbusCode(smbus::tResult a_result);

template <typename tBody>
int32_t cSMBusSimulator::transfer(const char* a_entry, uint64_t a_session, uint8_t a_address,
                                  uint8_t a_command, tBody a_body) {
    return callEntry(kSMBusLibrary, a_entry, a_session,
                     static_cast<uint32_t>(a_command) << 8 | a_address, [&](tCall&) -> int32_t {
                         tItem l_device;
                         if (const int32_t l_result = device(a_session, l_device)) {
                             return l_result;
                         }
                         return smbusCode(a_body(busOf(l_device)));
                     });
}

} // namespace qzsim
