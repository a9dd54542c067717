// The simulated Brel manager library "qzbrelmgr.dll" (entry points: qzbrelmgr.h).
//
// Machine section "qzbrelmgr.dll":
//   "items"  the devices behind Brel links. A device's handle is its item handle, which must
//            fit in 32 bits (items with larger handles are no devices). Named values:
//              "bus", "device", "function"   u32, the device's PCI location
//            and attributes by id: i32 or u32 values (read as i32) and texts ("0x1006700": 20,
//            "0x2006500": "Link A").
//
// Sessions: brelManager_initialize opens one (handle kind "session") and enumerates the devices
// then in the machine; a session finds only those, as long as they are still in the machine, so
// a device added later is found after the session is finalized and initialized again.
// brelManager_finalize closes the session; every entry point refuses an unknown or finalized
// session with -388802.
//
// Notifications: qzsim_notify(library, type, session) queues the type for that session (session
// 0: for every session). brelManager_waitForNotification takes the oldest queued type, waiting
// on the caller's thread while there is none; finalizing the session from another thread ends
// every wait on it with -388807, and so does unloading the library.
//
// Reads: getDeviceHandle answers the first known device at that location (-388803 when none);
// getDeviceAttributeI32 and getDeviceAttributeUTF8 refuse a handle that is no device known to
// the session with -388803, answer -388804 for an attribute the device lacks and -388805 for one
// of the other type. A text takes at most 255 bytes with its terminator in the 256-byte buffer;
// a longer one is refused with -388806 and the buffer is left alone. A null pointer is -388801.
//
// Journal (handle / attribute of each call): initialize the new session / the flags; finalize
// and waitForNotification the session (detail: "waiting" once the call waits); getDeviceHandle
// the session / bus << 16 | device << 8 | function; the attribute reads the device handle / the
// id.
#pragma once

#include "deps/include/qzbrelmgr.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace qzsim {

inline constexpr const char* kBrelMgrLibrary = "qzbrelmgr.dll";

class cBrelMgrSimulator {
public:
    cBrelMgrSimulator();
    ~cBrelMgrSimulator();
    cBrelMgrSimulator(const cBrelMgrSimulator&) = delete;
    cBrelMgrSimulator& operator=(const cBrelMgrSimulator&) = delete;

    int32_t initialize(uint32_t a_flags, uint32_t* a_pSession);
    int32_t finalize(uint32_t a_session);
    int32_t waitForNotification(uint32_t a_session, uint32_t* a_pType);
    int32_t deviceHandle(uint32_t a_session, uint32_t a_bus, uint32_t a_device, uint32_t a_function,
                         uint32_t* a_pDevice);
    int32_t attributeI32(uint32_t a_session, uint32_t a_device, uint32_t a_id, int32_t* a_pValue);
    int32_t attributeText(uint32_t a_session, uint32_t a_device, uint32_t a_id, char* a_pBuffer);

private:
    struct tSession {
        std::set<uint64_t> devices;
        std::deque<uint32_t> notifications;
        bool finalized = false;
    };

    static int32_t notifyHook(void* a_pContext, uint32_t a_type, uint64_t a_session);

    // Journals the call, consults the fault table and refuses an unknown session before the
    // body runs.
    template <typename tBody>
    int32_t call(const char* a_entry, uint32_t a_session, uint64_t a_handle, uint32_t a_attribute,
                 tBody a_body);
    // The attribute of a device known to the session, or the code why there is none.
    int32_t deviceValue(uint32_t a_session, uint32_t a_device, uint32_t a_id, tValue& a_rOut);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint32_t, std::shared_ptr<tSession>> m_sessions;
    uint32_t m_waiting = 0;
    bool m_stop = false;
};

} // namespace qzsim
