// The simulated chassis-management driver "qzpxivantor.dll" (entry points: qzpxivantor.h), built
// into the simulated install path's "Drivers" folder.
//
// Machine section "qzpxivantor.dll":
//   "attributes"  the driver's own attributes (what a plug-and-play session reads), by id, plus
//                 the named values "chassisList", "remList", "hdCableList" (text or bytes): when
//                 present, the list entry point answers exactly these bytes instead of the names
//                 below (for malformed or unusual lists).
//   "items"       the devices; "name" is the resource name, "flags" the kind: 1 chassis, 2 REM
//                 device, 4 HD trigger cable (listed only). "attributes" by id, typed; a getter
//                 or setter of another type is refused, a setter creates nothing. Named values:
//                   "gpio:<subsystem>:<bank>:<pin>"    u32 0/1, a pin's state (absent reads 0)
//                   "i2c:<subsystem>:<port>:<address>" bytes, the memory of a raw I2C device
//                   "selfTest" i32 (default 0), "selfTestText" text: performSelfTest's result
//                   "reset" i32 (default 0): performDeviceReset's result
//                   "firmwareUpdate" i32 (default 0): updateFirmware's result; an image taken
//                                    (result >= 0) is stored as "firmware:<subsystem>" bytes
// Lists: the names of the items of kind 1, 2 or 4 in machine order, as a multi-string.
//
// Sessions: openChassis and openRem open a session (handle kind "chassis" or "rem") on the item
// of that kind and name; openPnp one of kind "pnp" on the driver itself. Any number of sessions
// per resource, each with its own handle. Every session call refuses an unknown or closed session
// with -313221, a device that has left the machine with -313222; GPIO, I2C, firmware, self-test
// and reset need a device session (-313228 on a plug-and-play one). A firmware update runs from
// startUpdateFirmware to completeUpdateFirmware on one session; another session of the device
// meanwhile gets -313230; closing the session ends the update.
//
// Notifications: qzsim_notify(library, type, item) queues the type for every session of the item
// and every plug-and-play session (item 0: every session). waitForNotification takes the oldest
// queued type that matches its mask, waiting for one if needed; closing the session wakes it with
// -313221.
//
// Journal (handle / attribute of each call): open* the new session (detail: the resource name);
// attribute calls the session / the id; updateFirmware, readGpio, writeGpio, rawI2CWriteRead the
// session / the subsystem (detail "bank:pin" or "port:address"); performSelfTest the session /
// the test type; waitForNotification the session / the mask; the lists 0; the others the session.
#pragma once

#include "deps/include/qzpxivantor.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace qzsim {

inline constexpr const char* kVantorLibrary = "qzpxivantor.dll";

class cVantorSimulator {
public:
    // Item kinds ("flags"); a plug-and-play session has none.
    enum tKind : uint32_t { kPnp = 0, kChassis = 1, kRem = 2, kHdCable = 4 };

    cVantorSimulator();
    ~cVantorSimulator();
    cVantorSimulator(const cVantorSimulator&) = delete;
    cVantorSimulator& operator=(const cVantorSimulator&) = delete;

    int32_t open(const char* a_entry, tKind a_kind, const char* a_resourceName,
                 uint64_t* a_pSession);
    int32_t close(uint64_t a_session);
    int32_t getText(uint64_t a_session, uint32_t a_id, char* a_buffer, uint32_t* a_pSize);
    int32_t setText(uint64_t a_session, uint32_t a_id, const char* a_text, uint32_t a_sizeWithNul);
    // A number of the type's width into a_pValue.
    int32_t getNumber(const char* a_entry, uint64_t a_session, uint32_t a_id, tType a_type,
                      void* a_pValue);
    int32_t setNumber(const char* a_entry, uint64_t a_session, uint32_t a_id,
                      const tValue& a_value);
    int32_t updateFirmware(uint64_t a_session, uint32_t a_subsystem, const uint8_t* a_pImage,
                           uint32_t a_size);
    int32_t selfTest(uint64_t a_session, uint32_t a_testType,
                     tQzPxiVantorSelfTestResults* a_pResults);
    int32_t reset(uint64_t a_session);
    int32_t readGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_bank, uint8_t a_pin,
                     bool* a_pState);
    int32_t writeGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_bank, uint8_t a_pin,
                      uint32_t a_state);
    int32_t rawI2C(uint64_t a_session, uint32_t a_subsystem, uint32_t a_port, uint16_t a_address,
                   uint8_t a_writeCount, const uint8_t* a_pWrite, uint8_t a_readCount,
                   uint8_t* a_pRead);
    int32_t startUpdate(uint64_t a_session);
    int32_t completeUpdate(uint64_t a_session);
    int32_t waitForNotification(uint64_t a_session, uint32_t a_timeoutMs, uint32_t* a_pType);
    int32_t list(const char* a_entry, tKind a_kind, const char* a_override, char* a_buffer,
                 uint32_t* a_pSize);

private:
    struct tSession {
        tKind kind = kPnp;
        uint64_t item = 0;
        std::deque<uint32_t> notifications;
    };

    static int32_t notifyHook(void* a_pContext, uint32_t a_type, uint64_t a_item);

    // Journals the call and consults the fault table, then runs the body under m_lock.
    template <typename tBody>
    int32_t call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute, tBody a_body);
    // Under m_lock: the session, or the code why there is none usable. a_device: refuse a
    // plug-and-play session.
    int32_t findSession(uint64_t a_session, bool a_device, tSession** a_ppSession);
    // Under m_lock: the device session running the firmware update of its device, or the code
    // why it is not.
    int32_t findUpdate(uint64_t a_session, tSession** a_ppSession);
    // Under m_lock: the session's attribute, or the code why it cannot be read as a_type.
    int32_t findAttribute(uint64_t a_session, uint32_t a_id, tType a_type, uint64_t* a_pItem,
                          tValue* a_pValue);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, tSession> m_sessions;
    // Device item -> the session running its firmware update.
    std::map<uint64_t, uint64_t> m_updates;
    bool m_stop = false;
};

} // namespace qzsim
