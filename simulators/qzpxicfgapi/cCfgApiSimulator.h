// The simulated PXI configuration library "qzpxicfgapi.dll" (entry points: qzpxicfgapi.h).
//
// Machine section "qzpxicfgapi.dll":
//   "attributes"  the system attributes (item 0), by id.
//   "items"       the PXI items in the library's order: "flags" are the item-type flags,
//                 "parent" the containing item, "attributes" by id (256 vendor, 257 model,
//                 260 chassis number, 282 name ...; 258, the kind flags, answers "flags" as a
//                 u32 unless the item gives 258 itself; 289 and 290, the u64 chassis items at
//                 the other end of the port 0 and port 1 links, answer -313037 when the item
//                 gives none), plus the named values
//                   "bus", "device", "function"  u32 0..255, for GetDeviceBusDevFunc
//                   "buses"                      bytes, a chassis's bus numbers
// Relations: an item's chassis is the item itself when it has a chassis flag (0x2000003), else
// the nearest such item among its parents. A chassis's controller is the first item with a
// controller flag (0x3C) in that chassis; its peripherals are the items with a peripheral flag
// (0xEC0) in it. The root of an item is its topmost parent. GetController answers the first item
// with an embedded-controller flag (0x14), GetChassis the first chassis whose attribute 260 is
// the number.
//
// Sessions: Initialize opens a session (handle kind "session"), Finalize closes it; every other
// entry point refuses an unknown or closed session with -313041. Each session knows which items
// it announced: ReenumerateSystem compares the machine with that and queues, in this order,
// kind 4 for each announced item that is gone, then in machine order kind 3 for each new item and
// kind 6 for each item that changed since it was announced (flags or values set through the
// control API). SetAttribute and IdentifyPxi1Chassis store and queue kind 5 for the item; a
// control-API change is seen only by the next re-enumeration. IdentifyPxi1Chassis also sets 266
// (u32): 1 for the empty choice (vendor and model removed), else 0. qzsim_notify(library, kind,
// item) queues any kind for an item (its flags from the machine, else from what a session
// announced).
//
// Delivery: one thread delivers the queue in order; each notification goes to every registration
// of its session with that kind whose filter matches (no filter: all; else item 0 or equal, and
// mask AND flags non-zero), with a copy of the record each. Callbacks run outside the
// simulator's lock, never inside a registration call. FlushNotificationQueue returns once every
// notification of its session queued before it was delivered (at once when called on the
// delivery thread, from a callback). UnregisterNotificationHandler (same kind, filter values,
// callback and context; a null filter is not the same as a filter {0, -1}) waits for a callback
// of that registration running on another thread; none starts after it returns. Finalize does
// the same for all the session's registrations and drops its queued notifications.
//
// Journal (handle / attribute of each call): Initialize the new session; Finalize,
// ReenumerateSystem, FlushNotificationQueue, GetController, GetLastStatus, ClearStatus the
// session; Register/UnregisterNotificationHandler the filter's item / the kind;
// GetComponentCount and GetComponentList the session / the flags; GetChassis the session / the
// number; GetAttribute and SetAttribute the item / the id; the other item calls the item.
// IdentifyPxi1Chassis's detail is "vendor|model".
//
// Codes: -313038 for a null pointer, a non-chassis where a chassis is needed, a non-PXI-1
// chassis to identify; -313040 for an unknown item or registration; -313049 for a missing
// attribute (-313037 for a missing 289 or 290); -313032 with the needed size or count. GetLastStatus answers the session's last
// non-zero result, ClearStatus clears it.
#pragma once

#include "deps/include/qzpxicfgapi.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qzsim {

inline constexpr const char* kCfgApiLibrary = "qzpxicfgapi.dll";

class cCfgApiSimulator {
public:
    cCfgApiSimulator();
    ~cCfgApiSimulator();
    cCfgApiSimulator(const cCfgApiSimulator&) = delete;
    cCfgApiSimulator& operator=(const cCfgApiSimulator&) = delete;

    int32_t initialize(uint64_t* a_pSession);
    int32_t finalize(uint64_t a_session);
    int32_t reenumerateSystem(uint64_t a_session);
    int32_t registerHandler(uint64_t a_session, uint32_t a_kind,
                            const tQzPxiCfgApiNotificationFilter* a_pFilter,
                            tQzPxiCfgApiCallback a_callback, void* a_pContext);
    int32_t unregisterHandler(uint64_t a_session, uint32_t a_kind,
                              const tQzPxiCfgApiNotificationFilter* a_pFilter,
                              tQzPxiCfgApiCallback a_callback, void* a_pContext);
    int32_t flush(uint64_t a_session);
    int32_t componentCount(uint64_t a_session, uint32_t a_flags, uint32_t* a_pCount);
    int32_t componentList(uint64_t a_session, uint32_t a_flags, uint64_t* a_pItems,
                          uint32_t* a_pCount);
    int32_t root(uint64_t a_session, uint64_t a_item, uint64_t* a_pRoot);
    int32_t controller(uint64_t a_session, uint64_t* a_pController);
    int32_t controllerFromChassis(uint64_t a_session, uint64_t a_chassis, uint64_t* a_pController);
    int32_t busDevFunc(uint64_t a_session, uint64_t a_item, uint8_t* a_pBus, uint8_t* a_pDevice,
                       uint8_t* a_pFunction);
    int32_t chassisByNumber(uint64_t a_session, uint32_t a_number, uint64_t* a_pChassis);
    int32_t containingChassis(uint64_t a_session, uint64_t a_item, uint64_t* a_pChassis);
    int32_t identifyPxi1Chassis(uint64_t a_session, uint64_t a_chassis, const char* a_vendor,
                                const char* a_model);
    int32_t containedPeripherals(uint64_t a_session, uint64_t a_chassis, uint64_t* a_pItems,
                                 uint32_t* a_pCount);
    int32_t chassisBusList(uint64_t a_session, uint64_t a_chassis, uint8_t* a_pBuses,
                           uint32_t* a_pCount);
    int32_t getAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_id, void* a_pValue,
                         uint32_t* a_pSize);
    int32_t setAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_id, const void* a_pValue);
    int32_t lastStatus(uint64_t a_session, int32_t* a_pStatus);
    int32_t clearStatus(uint64_t a_session);

private:
    struct tAnnounced {
        uint32_t flags = 0;
        uint64_t revision = 0;
    };
    struct tRegistration {
        uint32_t kind = 0;
        bool hasFilter = false;
        tQzPxiCfgApiNotificationFilter filter{};
        tQzPxiCfgApiCallback callback = nullptr;
        void* context = nullptr;
        bool removed = false;
        uint32_t running = 0;
        std::thread::id runningOn;
    };
    struct tSession {
        std::map<uint64_t, tAnnounced> announced;
        std::vector<std::shared_ptr<tRegistration>> registrations;
        int32_t lastStatus = 0;
    };
    struct tEvent {
        uint64_t ticket = 0;
        uint64_t session = 0;
        tQzPxiCfgApiNotification record{};
    };

    static int32_t notifyHook(void* a_pContext, uint32_t a_kind, uint64_t a_item);

    // Journals the call, consults the fault table, runs the body, keeps the session's status.
    template <typename tBody>
    int32_t call(const char* a_entry, uint64_t a_session, uint64_t a_handle, uint32_t a_attribute,
                 tBody a_body);
    bool hasSession(uint64_t a_session);
    // Under m_lock.
    void queue(uint64_t a_session, uint32_t a_kind, uint64_t a_item, uint32_t a_flags);
    void waitForCallbacks(std::unique_lock<std::mutex>& a_rLock,
                          const std::vector<std::shared_ptr<tRegistration>>& a_registrations);
    // Queues kind 5 for the item to every session after a change from a_old to a_new revision.
    void attributesChanged(uint64_t a_item, uint64_t a_oldRevision, uint64_t a_newRevision);
    void deliver();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, tSession> m_sessions;
    std::deque<tEvent> m_queue;
    uint64_t m_nextTicket = 1;
    bool m_delivering = false;
    tEvent m_current;
    bool m_stop = false;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace qzsim
