// The simulated Yandle session library "qzyandle.dll" (entry points: qzyandle.h).
//
// Machine section "qzyandle.dll":
//   "attributes"  the attributes of every session, by id: u32 (or i32) values and texts. Id 0
//                 is answered by the simulator: 1 while the session is usable, 0 once invalidated.
//   "items"       the system as a tree: "flags" is the item's kind (1 chassis, 2 slot, 3 device,
//                 4 trigger bridge), "parent" the containing item (a slot's or trigger bridge's
//                 chassis, a device's slot). Named values:
//                   "number"   u32, of a chassis (its chassis number) and of a slot (its number)
//                   "address"  u64, of a device, for qzyandle_openDeviceByAddr
//                 and attributes by id: u32 (or i32) values and texts ("4098": "...",
//                 "12289": 5). An empty text is answered as a null text.
//
// Handles (kinds "session", "item", "container"): every open, duplicate, containing-item and
// next-item call returns a new handle; a closed or unknown handle is refused with -362001, and so
// is a handle of the wrong kind (a container where an item is needed, a slot where a chassis
// is). An item handle stays usable after its session is closed; once its item has left the
// machine it answers -362008. A session handle's duplicate is another handle to the same session.
//   openChassisByNumber: the first chassis with that "number"; openSlotByNumber: the first slot
//   of the chassis with that "number"; openDeviceByAddr: the first device with that "address";
//   openContainingItem: the nearest item of the kind (1 or 2) above the item (not the item).
//   Containers hold the items at their creation, in machine order: kind 0 of a session (every
//   chassis), 4096 of a chassis (its slots), 4097 of a chassis (its trigger bridges), 8192 of a
//   slot (its devices); another kind, or one that does not fit the item, is -362005. Iterators
//   run from begin (0) to end (the number of items); nextItem past the end is -362006.
//
// Invalidation: qzsim_notify(library, 1, session) invalidates that session (0: every session
// open now). An invalidated session reads 0 in attribute 0 and refuses to open or list items
// (-362007). qzyandle_waitForSessionInvalidation waits on the caller's thread for that, for the
// time-out or for qzyandle_cancelWaitForInvalidation, which ends the waits running on the
// session and, when none runs, the next one (a cancel is never lost between two calls). Closing
// a session handle cancels the waits running on its session; unloading the library ends them.
//
// Journal (handle / attribute of each call): openPXISession the new session / the flags;
// openChassisByNumber and openSlotByNumber the session or chassis / the number;
// openDeviceByAddr the session (detail: the address); openContainingItem the item / the kind;
// the attribute reads the handle / the id; getItemContainer the handle / the kind; nextItem the
// container / the iterator's value; waitForSessionInvalidation the session / the time-out
// (detail: "waiting" once the call waits); the others the handle they take. A failed call's
// detail is its "qzyandle_debug" detail.
#pragma once

#include "deps/include/qzyandle.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qzsim {

inline constexpr const char* kYandleLibrary = "qzyandle.dll";

// The notification kind of qzsim_notify that invalidates a session.
inline constexpr uint32_t kYandleInvalidate = 1;

class cYandleSimulator {
public:
    cYandleSimulator();
    ~cYandleSimulator();
    cYandleSimulator(const cYandleSimulator&) = delete;
    cYandleSimulator& operator=(const cYandleSimulator&) = delete;

    uint64_t openSession(uint32_t a_flags, tQzJsonStatus* a_pStatus);
    uint64_t openChassis(uint64_t a_session, uint32_t a_number, tQzJsonStatus* a_pStatus);
    uint64_t openSlot(uint64_t a_chassis, uint32_t a_number, tQzJsonStatus* a_pStatus);
    uint64_t openDevice(uint64_t a_session, uint64_t a_address, tQzJsonStatus* a_pStatus);
    uint64_t openContaining(uint64_t a_item, uint32_t a_kind, tQzJsonStatus* a_pStatus);
    uint32_t getU32(uint64_t a_item, uint32_t a_id, tQzJsonStatus* a_pStatus);
    const char* getText(uint64_t a_item, uint32_t a_id, tQzJsonStatus* a_pStatus);
    uint64_t container(uint64_t a_item, uint32_t a_kind, tQzJsonStatus* a_pStatus);
    uint64_t duplicateContainer(uint64_t a_container, tQzJsonStatus* a_pStatus);
    uint64_t iteratorBegin(uint64_t a_container, tQzJsonStatus* a_pStatus);
    uint64_t nextItem(uint64_t a_container, uint64_t* a_pIterator, tQzJsonStatus* a_pStatus);
    uint64_t iteratorEnd(uint64_t a_container, tQzJsonStatus* a_pStatus);
    void destroyContainer(uint64_t a_container);
    uint64_t duplicate(uint64_t a_item, tQzJsonStatus* a_pStatus);
    void close(uint64_t a_item);
    uint32_t waitForInvalidation(uint64_t a_session, uint32_t a_timeoutMs,
                                 tQzJsonStatus* a_pStatus);
    void cancelWait(uint64_t a_session);

private:
    enum class tKind { kSession, kItem, kContainer };
    struct tSessionState {
        bool valid = true;
        uint32_t waiting = 0;
        uint64_t cancels = 0;
        bool cancelPending = false;
    };
    struct tHandle {
        tKind kind = tKind::kItem;
        std::shared_ptr<tSessionState> session; // sessions
        uint64_t item = 0;                      // items: the machine item
        std::vector<uint64_t> list;             // containers: the machine items
        std::string text;                       // the last text answered through the handle
    };
    // What a body reports besides its code.
    struct tOutcome {
        int32_t code = 0;
        std::string detail;
    };

    static int32_t notifyHook(void* a_pContext, uint32_t a_kind, uint64_t a_session);

    // Journals the call, consults the fault table, runs the body and reports a failure into the
    // caller's status; a failed call returns tResult{}.
    template <typename tResult, typename tBody>
    tResult call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute,
                 tQzJsonStatus* a_pStatus, tBody a_body);
    // Under m_lock: the handle when it is open and of the kind.
    tHandle* find(uint64_t a_handle, tKind a_kind);
    uint64_t add(tHandle a_handle);
    // A new item handle for the item, or the outcome's code why not.
    uint64_t openItem(uint64_t a_item, tOutcome& a_rOutcome);
    // True for an open session handle whose session is usable.
    bool usableSession(uint64_t a_session, tOutcome& a_rOutcome);
    // A new handle to the first item of the kind that passes the test (-362002 with a_missing).
    template <typename tTest>
    uint64_t openFirst(uint32_t a_kind, tTest a_test, const std::string& a_missing,
                       tOutcome& a_rOutcome);
    // The machine item of an open item handle (of the kind, unless 0).
    bool itemOf(uint64_t a_handle, uint32_t a_kind, tItem& a_rOut, tOutcome& a_rOutcome);
    // The values that the attribute id is read from: the session's (a_rIsSession) or the item's.
    bool valuesOf(uint64_t a_handle, uint32_t a_id, bool& a_rIsSession,
                  std::map<std::string, tValue>& a_rOut, tOutcome& a_rOutcome);
    // Under m_lock: ends the waits running on the session.
    void cancelRunning(tSessionState& a_rSession);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, tHandle> m_handles;
    uint32_t m_waiting = 0;
    bool m_stop = false;
};

} // namespace qzsim
