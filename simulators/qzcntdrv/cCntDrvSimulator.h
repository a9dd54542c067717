// The simulated controller driver "qzcntdrv.dll" (entry points: qzcntdrv.h).
//
// Machine section "qzcntdrv.dll":
//   "attributes"  the driver's own attributes by id, read and written with session 0.
//   "items"       the controllers; the first one is the controller the system runs on. Its
//                 attributes by id, typed: a text for getAttributeUTF8, a u32, an i32 or a
//                 double for the like-named reads; plus the named values
//                   "updateFirmwareResult"  i32, the result of updateFirmware2 (default 0)
//                   "selfTestResult"        i32, the result of performSelfTest (default 0)
//                 and, written by a successful updateFirmware2, "firmware" (bytes, the image)
//                 and "firmwareFlags" (u32).
//
// Sessions: openController opens a session on the first controller (handle kind "session"), or
// answers -26932 when the machine has none; closeController closes it. A session whose
// controller left the machine answers -26932; an unknown or closed one -26933. Session 0 is the
// driver itself: attribute reads and writes reach the section's attributes; the firmware update
// and the self-test need a controller (-26933).
//
// Attributes are typed: reading or writing one as another type gives -26935, a missing one
// -26934 (the setters create a missing one with their type). getAttributeUTF8 answers a null
// buffer or a buffer smaller than the text and its terminator with -26930 and the size needed,
// writing nothing. A null pointer gives -26931.
//
// updateFirmware2: a configured "updateFirmwareResult" other than 0 is returned and nothing is
// written (-26936 is the driver's rejection); otherwise a null or empty image gives -26931, and
// the image and the flags are stored. performSelfTest returns "selfTestResult" (-26938 is the
// driver's failure), whatever the type.
//
// Journal (handle / attribute): openController the new session; the others the session and the
// attribute id, the flags (updateFirmware2) or the self-test type.
#pragma once

#include "deps/include/qzcntdrv.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qzsim {

inline constexpr const char* kCntDrvLibrary = "qzcntdrv.dll";

class cCntDrvSimulator {
public:
    cCntDrvSimulator();
    ~cCntDrvSimulator();
    cCntDrvSimulator(const cCntDrvSimulator&) = delete;
    cCntDrvSimulator& operator=(const cCntDrvSimulator&) = delete;

    int32_t openController(uint64_t* a_pSession);
    int32_t closeController(uint64_t a_session);
    int32_t getText(uint64_t a_session, uint32_t a_id, char* a_buffer, uint64_t* a_pSize);
    int32_t getU32(uint64_t a_session, uint32_t a_id, uint32_t* a_pValue);
    int32_t getI32(uint64_t a_session, uint32_t a_id, int32_t* a_pValue);
    int32_t getDouble(uint64_t a_session, uint32_t a_id, double* a_pValue);
    int32_t setText(uint64_t a_session, uint32_t a_id, const char* a_value);
    int32_t setU32(uint64_t a_session, uint32_t a_id, uint32_t a_value);
    int32_t updateFirmware(uint64_t a_session, const void* a_pImage, uint64_t a_size,
                           uint32_t a_flags);
    int32_t selfTest(uint64_t a_session, uint32_t a_type);

private:
    // The machine item of a session (0 for the driver), or the code why there is none.
    int32_t controllerOf(uint64_t a_session, uint64_t& a_rItem);
    // Reads an attribute of the session's item that must have the type.
    int32_t read(uint64_t a_session, uint32_t a_id, uint32_t a_type, tValue& a_rValue);
    int32_t write(uint64_t a_session, uint32_t a_id, const tValue& a_value);

    std::mutex m_lock;
    std::map<uint64_t, uint64_t> m_sessions; // session -> controller item
};

} // namespace qzsim
