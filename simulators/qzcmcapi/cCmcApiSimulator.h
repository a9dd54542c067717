// The simulated chassis-management-controller library "qzcmcapi.dll" (entry points: qzcmcapi.h).
//
// Machine section "qzcmcapi.dll":
//   "items"  the controllers; "name" is the resource name (the chassis' system-module
//            descriptor, best given as an identity shared with the other sections).
//            "attributes" keyed by id and instance ("0x20000200", "0x10100201:1"); the value is
//            read as the type that bits 28-31 of the id give (1 text, 2 u32, 4 double, 5 u64,
//            6 i64): numbers convert, a text must be a text. An id without a value at that
//            instance (or with a text where a number belongs, or the reverse) is not supported
//            (-313116); the getter or setter of another type than the id's is refused (-313115).
//            Named values:
//              "firmwareUpdate" i32 (default 0): FirmwareUpdate's result; an image taken
//                               (result >= 0) is stored as "firmwareImage" bytes and counted
//                               in "firmwareUpdates" u32, written by the library
//              "updateAction:<n>" u32: once the n-th image is taken (n from 1, as
//                               "firmwareUpdates" counts), attribute 0x20000709 holds this
//                               value; after an image without one it keeps what it held
//              "selfTest" i32 (default 0), "selfTestResult" u32 (default 0): PerformSelfTest's
//                               result and the value it hands out
//              "reset" i32 (default 0): PerformDeviceReset's result
//              "raw:<command>"  bytes, the answer to Raw; its request is stored as
//                               "raw:<command>:request" bytes
//              "memory:<space>" bytes, what ReadMemory reads
//              "writeLog"       text, written by the library: one line per write that reached
//                               the controller, in order, "0x%08X:<instance>=<value>\n" (numbers
//                               in decimal, doubles in their shortest form, texts as they are)
//
// Sessions: OpenSession opens a session (handle kind "session") on the controller of that name;
// any number per controller, each with its own handle. Every other call refuses an unknown or
// closed session with -313114 and a controller that has left the machine with -313121.
// A batch belongs to its session: StartBatchUpdate opens it (-313118 when one is open), the
// setters then only check and stage their writes, CommitBatchUpdate makes them in order,
// RevertBatchUpdate and CloseSession drop them (-313118 without a batch). Reads always see the
// controller's values.
//
// Journal (handle / attribute of each call): OpenSession the new session (detail: the resource
// name); attribute calls the session / the id (detail: the instance); FirmwareUpdate the session
// (detail "value=<v> force=<f>"); PerformSelfTest the session / the test type; Raw and
// ReadMemory the session / the command or space; the others the session.
#pragma once

#include "deps/include/qzcmcapi.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qzsim {

inline constexpr const char* kCmcApiLibrary = "qzcmcapi.dll";

class cCmcApiSimulator {
public:
    cCmcApiSimulator();
    ~cCmcApiSimulator();
    cCmcApiSimulator(const cCmcApiSimulator&) = delete;
    cCmcApiSimulator& operator=(const cCmcApiSimulator&) = delete;

    int32_t openSession(const char* a_resourceName, uint64_t* a_pSession);
    int32_t closeSession(uint64_t a_session);
    int32_t getText(uint64_t a_session, uint32_t a_id, uint32_t a_index, char* a_buffer,
                    uint32_t* a_pSize);
    // A number of the type's width into a_pValue.
    int32_t getNumber(const char* a_entry, uint64_t a_session, uint32_t a_id, uint32_t a_index,
                      tType a_type, void* a_pValue);
    // a_valid false: the caller gave no value (a null text).
    int32_t set(const char* a_entry, uint64_t a_session, uint32_t a_id, uint32_t a_index,
                const tValue& a_value, bool a_valid = true);
    int32_t startBatch(uint64_t a_session);
    int32_t revertBatch(uint64_t a_session);
    int32_t commitBatch(uint64_t a_session);
    int32_t firmwareUpdate(uint64_t a_session, const uint8_t* a_pImage, uint32_t a_byteCount,
                           uint32_t a_value, uint32_t a_force);
    int32_t selfTest(uint64_t a_session, uint32_t a_testType, uint32_t* a_pResult);
    int32_t reset(uint64_t a_session);
    int32_t raw(uint64_t a_session, uint32_t a_command, uint32_t a_writeSize, uint32_t a_readSize,
                uint8_t* a_pData);
    int32_t readMemory(uint64_t a_session, uint32_t a_space, uint32_t a_address, uint32_t a_count,
                       uint8_t* a_pBuffer);

private:
    struct tWrite {
        uint32_t id = 0;
        uint32_t instance = 0;
        tValue value;
    };
    struct tSession {
        uint64_t device = 0;
        bool batching = false;
        std::vector<tWrite> staged;
    };

    // Journals the call and consults the fault table, then runs the body under m_lock.
    template <typename tBody>
    int32_t call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute, tBody a_body);
    // Under m_lock: the session, or the code why it cannot be used.
    int32_t findSession(uint64_t a_session, tSession** a_ppSession);
    // Under m_lock: the attribute's value as its id's type, or the code why a_type cannot have
    // it.
    int32_t findAttribute(const tSession& a_session, uint32_t a_id, uint32_t a_index, tType a_type,
                          tValue* a_pValue);
    // Under m_lock: makes the write and logs it.
    void write(uint64_t a_device, const tWrite& a_write);

    std::mutex m_lock;
    std::map<uint64_t, tSession> m_sessions;
};

} // namespace qzsim
