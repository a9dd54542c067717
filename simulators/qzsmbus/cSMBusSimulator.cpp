/*
 * Answers the SMBus library's entry points from the simulated machine. Each entry point runs its
 * body through callEntry, which journals the call and lets an injected fault replace the body.
 * Calls on a session pass through device(), which turns the session into a fresh copy of its
 * machine item; attributes are then read from that copy, while changes go back through setValue
 * and EEPROM reads go to the shared bus model. The session table is the only state kept here,
 * guarded by m_lock, which is released before the machine is searched or changed.
 */
#include "simulators/qzsmbus/cSMBusSimulator.h"

#include <cstring>

namespace qzsim {

namespace {

const char* const kSession = "session";

} // namespace

// Folds the model's results into the library's smaller set of codes. Several results share one
// code, so a caller can't tell a missing bus from a silent address.
int32_t smbusCode(smbus::tResult a_result) {
    switch (a_result) {
    case smbus::tResult::kOk:
        return kQzSMBusSuccess;
    case smbus::tResult::kNoRegister:
        return kQzSMBusErrNoRegister;
    case smbus::tResult::kInvalid:
        return kQzSMBusErrInvalidArgument;
    default:
        // No bus, no device, and the lock results, which this library never asks for.
        return kQzSMBusErrNoDevice;
    }
}

// The address of one of this library's own entry points lets modulePath find the file to journal.
// The destructor must report the same library name, because the loaded count is loads minus
// unloads.
cSMBusSimulator::cSMBusSimulator() {
    libraryLoaded(kSMBusLibrary, modulePath(reinterpret_cast<void*>(&QZSMBusOpen)));
}

cSMBusSimulator::~cSMBusSimulator() {
    libraryUnloaded(kSMBusLibrary, modulePath(reinterpret_cast<void*>(&QZSMBusOpen)));
}

// Only the path is copied under the lock; the item is looked up by name on each call. A test's
// change to the machine therefore shows in sessions already open, and a removed device is noticed
// at the next call. a_rDevice is a copy, so altering it doesn't alter the machine.
int32_t cSMBusSimulator::device(uint64_t a_session, tItem& a_rDevice) {
    std::string l_path;
    {
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        if (l_it == m_sessions.end()) {
            return kQzSMBusErrInvalidSession;
        }
        l_path = l_it->second.path;
    }
    return findItemByName(kSMBusLibrary, l_path, a_rDevice) ? kQzSMBusSuccess
                                                            : kQzSMBusErrNoDevicePath;
}

// A missing "bus" value, or one that isn't text, gives an empty name, and the transfer then ends
// as if nothing answered.
std::string cSMBusSimulator::busOf(const tItem& a_device) {
    const auto l_it = a_device.attributes.find("bus");
    return l_it != a_device.attributes.end() && l_it->second.type() == tType::kText
               ? l_it->second.data()
               : std::string();
}

int32_t cSMBusSimulator::open(const char* a_path, uint64_t* a_pSession) {
    return callEntry(kSMBusLibrary, "QZSMBusOpen", 0, 0, [&](tCall& a_rCall) -> int32_t {
        if (a_path == nullptr || a_pSession == nullptr) {
            return kQzSMBusErrInvalidArgument;
        }
        a_rCall.setDetail(a_path);
        tItem l_device;
        if (!findItemByName(kSMBusLibrary, a_path, l_device)) {
            return kQzSMBusErrNoDevicePath;
        }
        // The handle is opened only after the arguments and the path are accepted, so a refused
        // open leaves no handle counted.
        const uint64_t l_session = openHandle(kSMBusLibrary, kSession);
        // callEntry was given handle 0 since none existed yet; this puts the new session into the
        // journal entry.
        a_rCall.setHandle(l_session);
        {
            std::lock_guard l_guard(m_lock);
            m_sessions.emplace(l_session, tSession{a_path, {}});
        }
        *a_pSession = l_session;
        return kQzSMBusSuccess;
    });
}

int32_t cSMBusSimulator::close(uint64_t a_session) {
    return callEntry(kSMBusLibrary, "QZSMBusClose", a_session, 0, [&](tCall&) -> int32_t {
        {
            std::lock_guard l_guard(m_lock);
            // The erase is both test and removal, so of two closes of one session only one reaches
            // closeHandle. It also frees the session's texts, ending the pointers handed out by
            // getAttribute.
            if (m_sessions.erase(a_session) == 0) {
                return kQzSMBusErrInvalidSession;
            }
        }
        closeHandle(kSMBusLibrary, a_session);
        return kQzSMBusSuccess;
    });
}

int32_t cSMBusSimulator::getAttribute(uint64_t a_session, uint32_t a_id, void* a_pValue) {
    return callEntry(kSMBusLibrary, "QZSMBusGetAttribute", a_session, a_id, [&](tCall&) -> int32_t {
        tItem l_device;
        if (const int32_t l_result = device(a_session, l_device)) {
            return l_result;
        }
        // Checked after the session, so a bad session with a null pointer reports the session.
        if (a_pValue == nullptr) {
            return kQzSMBusErrInvalidArgument;
        }
        const auto l_it = l_device.attributes.find(attributeKey(a_id));
        if (l_it == l_device.attributes.end()) {
            return kQzSMBusErrAttributeNotFound;
        }
        const tValue& l_value = l_it->second;
        if (l_value.type() == tType::kText) {
            std::lock_guard l_guard(m_lock);
            // Looked up again because device() gave up the lock, and another thread may have
            // closed the session since.
            const auto l_session = m_sessions.find(a_session);
            if (l_session == m_sessions.end()) {
                return kQzSMBusErrInvalidSession;
            }
            // The copy lives in the session because l_device dies with this call. Map nodes don't
            // move, so reading another attribute leaves earlier pointers valid.
            std::string& l_copy = l_session->second.texts[a_id];
            l_copy = l_value.data();
            *static_cast<const char**>(a_pValue) = l_copy.c_str();
            return kQzSMBusSuccess;
        }
        if (l_value.type() != tType::kU32 && l_value.type() != tType::kI32) {
            return kQzSMBusErrWrongType;
        }
        *static_cast<uint32_t*>(a_pValue) = l_value.asU32();
        return kQzSMBusSuccess;
    });
}

int32_t cSMBusSimulator::setAttribute(uint64_t a_session, uint32_t a_id, const void* a_pValue) {
    return callEntry(kSMBusLibrary, "QZSMBusSetAttribute", a_session, a_id, [&](tCall&) -> int32_t {
        tItem l_device;
        if (const int32_t l_result = device(a_session, l_device)) {
            return l_result;
        }
        if (a_pValue == nullptr) {
            return kQzSMBusErrInvalidArgument;
        }
        const std::string l_key = attributeKey(a_id);
        const auto l_it = l_device.attributes.find(l_key);
        // The stored type decides how a_pValue is read, so it must be known before the pointer is
        // followed.
        const tType l_type = l_it != l_device.attributes.end() ? l_it->second.type() : tType::kU32;
        tValue l_value;
        if (l_type == tType::kText) {
            // For a text, a_pValue points to a char pointer, not to the characters, mirroring what
            // getAttribute fills in.
            const char* l_text = *static_cast<const char* const*>(a_pValue);
            if (l_text == nullptr) {
                return kQzSMBusErrInvalidArgument;
            }
            l_value = tValue::text(l_text);
        } else if (l_type == tType::kU32 || l_type == tType::kI32) {
            uint32_t l_number = 0;
            std::memcpy(&l_number, a_pValue, sizeof l_number);
            // The four bytes are kept unchanged under the stored type, so an i32 given the bits
            // 0xFFFFFFFF holds -1.
            l_value = tValue(l_type, std::string(reinterpret_cast<const char*>(&l_number), 4));
        } else {
            return kQzSMBusErrWrongType;
        }
        // Written by handle, since l_device is only a copy. Any refusal is reported as a missing
        // device.
        return setValue(kSMBusLibrary, l_device.handle, l_key, l_value) == kQzSimOk
                   ? kQzSMBusSuccess
                   : kQzSMBusErrNoDevicePath;
    });
}

int32_t cSMBusSimulator::chassisEeprom(uint64_t a_session, uint32_t a_first, uint32_t a_count,
                                       uint8_t* a_pBuffer) {
    return callEntry(kSMBusLibrary, "QZSMBusGetChassisEEPROM", a_session, a_first,
                     [&](tCall&) -> int32_t {
                         tItem l_device;
                         if (const int32_t l_result = device(a_session, l_device)) {
                             return l_result;
                         }
                         // Range and buffer are left to the model: first 250 with count 6 ends at
                         // 256 and passes, count 7 is refused.
                         return smbusCode(smbus::readSequential(
                             busOf(l_device), smbus::kEepromAddress, a_first, a_count, a_pBuffer));
                     });
}

int32_t cSMBusSimulator::readI2cEeprom(uint64_t a_session, uint32_t a_address, uint32_t a_offset,
                                       uint32_t a_count, uint8_t* a_pBuffer) {
    // Offset 0x10 at address 0xA4 is journaled, and matched by faults, as 0x10A4.
    return callEntry(kSMBusLibrary, "QZSMBusReadI2CEEPROM", a_session, a_offset << 8 | a_address,
                     [&](tCall&) -> int32_t {
                         tItem l_device;
                         if (const int32_t l_result = device(a_session, l_device)) {
                             return l_result;
                         }
                         // Must come before the cast, which would cut 0x1A4 down to 0xA4 and read
                         // the wrong device.
                         if (a_address > 0xFF) {
                             return kQzSMBusErrInvalidArgument;
                         }
                         return smbusCode(smbus::readSequential(busOf(l_device),
                                                                static_cast<uint8_t>(a_address),
                                                                a_offset, a_count, a_pBuffer));
                     });
}

int32_t cSMBusSimulator::writeFirmware(uint64_t a_session, uint32_t a_size, const uint8_t* a_pImage,
                                       bool a_force) {
    return callEntry(
        kSMBusLibrary, "QZSMBusWriteFirmware", a_session, a_size, [&](tCall& a_rCall) -> int32_t {
            if (a_force) {
                a_rCall.setDetail("force");
            }
            tItem l_device;
            if (const int32_t l_result = device(a_session, l_device)) {
                return l_result;
            }
            // Tested before the image, so a configured failure is returned even for a null or
            // short one. The cast restores the sign: 0xFFFF34DE becomes -52002.
            const auto l_configured = l_device.attributes.find("writeFirmwareResult");
            if (l_configured != l_device.attributes.end() && l_configured->second.asU32() != 0) {
                return static_cast<int32_t>(l_configured->second.asU32());
            }
            if (a_pImage == nullptr || a_size < 4) {
                return kQzSMBusErrInvalidArgument;
            }
            // Bytes 02 01 00 00 give 0x02 + 0x0100 = 258. The top byte is widened to unsigned
            // before its shift, as 0x80 and above would not fit a signed int.
            const uint32_t l_version =
                static_cast<uint32_t>(a_pImage[0] | a_pImage[1] << 8 | a_pImage[2] << 16 |
                                      static_cast<uint32_t>(a_pImage[3]) << 24);
            const std::string l_versionKey = attributeKey(kQzSMBusAttrFirmwareVersion);
            const auto l_current = l_device.attributes.find(l_versionKey);
            // Without a stored version the device counts as 0, so an unforced image needs version
            // 1 or more.
            const uint32_t l_deviceVersion =
                l_current != l_device.attributes.end() ? l_current->second.asU32() : 0;
            // An equal version is refused too; force skips only this comparison, not the size
            // check or a configured result.
            if (!a_force && l_version <= l_deviceVersion) {
                return kQzSMBusErrImageNotNewer;
            }
            setValue(
                kSMBusLibrary, l_device.handle, "firmware",
                tValue::bytes(std::string_view(reinterpret_cast<const char*>(a_pImage), a_size)));
            setValue(kSMBusLibrary, l_device.handle, l_versionKey, tValue::u32(l_version));
            return kQzSMBusSuccess;
        });
}

} // namespace qzsim
