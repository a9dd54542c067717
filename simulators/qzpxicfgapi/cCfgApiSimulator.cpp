/*
 * Answers the QzPxiCfgApi calls from the simulated machine's items and delivers notifications on
 * one background thread. Apart from the two status calls, calls run through call(), which journals
 * them, lets a fault replace the body and keeps a failure as the session's last status. Queries
 * work on a fresh snapshot of the items. Attribute writes, re-enumeration and the notify hook add
 * events to one queue under m_lock; deliver() takes them off in order and runs the matching
 * callbacks with the lock released. Calls other than initialize() need a session that it opened.
 */
#include "simulators/qzpxicfgapi/cCfgApiSimulator.h"

#include "simulators/qzsimctl/qzsimcore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qzsim {

namespace {

const char* const kSession = "session";
// Not 0: the chassis's trigger configuration is locked (set while it is unidentified).
constexpr uint32_t kAttrChassisLocked = 266;

// Handle 0 finds nothing, even if an item carried it. The result points into a_items, so it is
// good only while that vector lives unchanged; a caller needs its snapshot in a variable, not a
// temporary.
const tItem* byHandle(const std::vector<tItem>& a_items, uint64_t a_handle) {
    for (const tItem& l_item : a_items) {
        if (l_item.handle == a_handle && a_handle != 0) {
            return &l_item;
        }
    }
    return nullptr;
}

// Names are not checked for duplicates: of two items with one name the first in list order wins,
// and it then counts as the parent of the items that give this name.
const tItem* byName(const std::vector<tItem>& a_items, const std::string& a_name) {
    for (const tItem& l_item : a_items) {
        if (l_item.name == a_name) {
            return &l_item;
        }
    }
    return nullptr;
}

// Items name their parent by text, not by handle. No parent name and a name that is not in the
// list give the same null, so both end a walk upwards.
const tItem* parentOf(const std::vector<tItem>& a_items, const tItem& a_item) {
    return a_item.parent.empty() ? nullptr : byName(a_items, a_item.parent);
}

// The item itself when it is a chassis, else its nearest chassis parent.
const tItem* chassisOf(const std::vector<tItem>& a_items, const tItem& a_item) {
    const tItem* l_p = &a_item;
    // The step limit ends the walk when parents form a loop. If A and B name each other and
    // neither is a chassis, steps 0, 1 and 2 look at A, B and A, and the answer is null. A chain
    // without a loop is not cut short, as it cannot be longer than the list.
    for (size_t l_steps = 0; l_p != nullptr && l_steps <= a_items.size(); ++l_steps) {
        if ((l_p->flags & kQzPxiCfgApiChassisMask) != 0) {
            return l_p;
        }
        l_p = parentOf(a_items, *l_p);
    }
    return nullptr;
}

// The size protocol of the lists: the count holds the capacity on entry and the length on exit.
template <typename tElement>
int32_t copyList(const std::vector<tElement>& a_list, tElement* a_pBuffer, uint32_t* a_pCount) {
    const uint32_t l_needed = static_cast<uint32_t>(a_list.size());
    // The capacity has to be read before the count is overwritten. With a capacity of 2 and a list
    // of 3 the count becomes 3 and nothing is copied, so the caller can come back with enough
    // room. An empty list fits even a null buffer.
    const bool l_fits = l_needed == 0 || (a_pBuffer != nullptr && *a_pCount >= l_needed);
    *a_pCount = l_needed;
    if (!l_fits) {
        return kQzPxiCfgApiErrBufferTooSmall;
    }
    std::copy(a_list.begin(), a_list.end(), a_pBuffer);
    return kQzPxiCfgApiSuccess;
}

// A chassis item of the list, or the code why the handle is not one.
int32_t findChassis(const std::vector<tItem>& a_items, uint64_t a_handle,
                    const tItem** a_ppChassis) {
    *a_ppChassis = byHandle(a_items, a_handle);
    if (*a_ppChassis == nullptr) {
        return kQzPxiCfgApiErrNotFound;
    }
    // An item that is no chassis is still left in *a_ppChassis, so callers must go by the code and
    // not by the pointer.
    return ((*a_ppChassis)->flags & kQzPxiCfgApiChassisMask) != 0 ? kQzPxiCfgApiSuccess
                                                                  : kQzPxiCfgApiErrInvalidArgument;
}

// The opening checks of every call: the session first, then the caller's out arguments.
int32_t opening(bool a_hasSession, bool a_argumentsGiven) {
    // Callers use the result directly as an if condition, which relies on kQzPxiCfgApiSuccess
    // being 0. When the session is unknown and an argument is null as well, the session error
    // wins.
    if (!a_hasSession) {
        return kQzPxiCfgApiErrNoSession;
    }
    return a_argumentsGiven ? kQzPxiCfgApiSuccess : kQzPxiCfgApiErrInvalidArgument;
}

} // namespace

cCfgApiSimulator::cCfgApiSimulator() {
    libraryLoaded(kCfgApiLibrary, modulePath(reinterpret_cast<void*>(&QzPxiCfgApi_Initialize)));
    // The hook gets this object as its context, so it must be withdrawn before the object is gone.
    // No thread is started here; the first initialize() does that.
    setNotifyHook(kCfgApiLibrary, &cCfgApiSimulator::notifyHook, this);
}

cCfgApiSimulator::~cCfgApiSimulator() {
    // The hook goes first, because it queues events into this object and would otherwise still
    // find it during the teardown.
    setNotifyHook(kCfgApiLibrary, nullptr, nullptr);
    {
        // m_stop is set under the lock so that the delivery thread cannot miss it between testing
        // its wait condition and going to sleep.
        std::lock_guard l_guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    // The join is made without m_lock, since deliver() needs the lock to see m_stop and leave. A
    // callback that is still running is waited for. If no session was ever opened there is no
    // thread to join.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    libraryUnloaded(kCfgApiLibrary, modulePath(reinterpret_cast<void*>(&QzPxiCfgApi_Initialize)));
}

// The body runs without m_lock and takes it where it needs session state. The mutex is not
// recursive, so the lock for lastStatus is taken only after the body has returned. A faulted call
// skips the body and so changes no session or item, yet its code becomes the last status like that
// of a body that failed.
template <typename tBody>
int32_t cCfgApiSimulator::call(const char* a_entry, uint64_t a_session, uint64_t a_handle,
                               uint32_t a_attribute, tBody a_body) {
    tCall l_call(kCfgApiLibrary, a_entry, a_handle, a_attribute);
    const int32_t l_result = l_call.faulted() ? l_call.result() : a_body(l_call);
    // Success does not reset an earlier failure; only clearStatus() does. The session is searched
    // for because it may not exist: initialize() passes 0, and a caller may pass a closed one.
    if (l_result != kQzPxiCfgApiSuccess) {
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        if (l_it != m_sessions.end()) {
            l_it->second.lastStatus = l_result;
        }
    }
    return l_call.finish(l_result);
}

// The lock is released before the answer is used, so it describes one moment only. Bodies that
// read or change session state do not use this but look the session up under a lock they keep.
bool cCfgApiSimulator::hasSession(uint64_t a_session) {
    std::lock_guard l_guard(m_lock);
    return m_sessions.count(a_session) != 0;
}

// The caller must hold m_lock and must call notify_all on m_changed when it has queued its events,
// as nothing here wakes the delivery thread. Tickets rise across all sessions, which lets flush()
// tell events queued before it from later ones.
void cCfgApiSimulator::queue(uint64_t a_session, uint32_t a_kind, uint64_t a_item,
                             uint32_t a_flags) {
    tEvent& l_event = m_queue.emplace_back();
    l_event.ticket = m_nextTicket++;
    l_event.session = a_session;
    l_event.record.kind = a_kind;
    l_event.record.item = a_item;
    l_event.record.itemTypeFlags = a_flags;
}

// The caller must have set removed on the registrations under this same lock, or deliver() could
// start the callback again after the wait. Waiting releases the lock, which deliver() needs in
// order to count running down.
void cCfgApiSimulator::waitForCallbacks(
    std::unique_lock<std::mutex>& a_rLock,
    const std::vector<std::shared_ptr<tRegistration>>& a_registrations) {
    // A callback that unregisters itself must not wait for its own return.
    const std::thread::id l_self = std::this_thread::get_id();
    m_changed.wait(a_rLock, [&] {
        return std::all_of(a_registrations.begin(), a_registrations.end(), [&](const auto& a_p) {
            return a_p->running == 0 || a_p->runningOn == l_self;
        });
    });
}

// Runs on the thread that initialize() starts, until the destructor sets m_stop. An event is
// finished for all its registrations before the next is taken, so callbacks do not overlap, and a
// slow one holds up the events of the other sessions too.
void cCfgApiSimulator::deliver() {
    std::unique_lock l_lock(m_lock);
    for (;;) {
        // m_changed also signals finished callbacks and ended sessions, so a wake-up alone does
        // not mean that there is an event; the condition decides.
        m_changed.wait(l_lock, [&] { return m_stop || !m_queue.empty(); });
        // Tested before an event is taken, so events still queued at this point are dropped.
        if (m_stop) {
            return;
        }
        // The event is kept in a member rather than a local variable so that flush() can see whose
        // event is being delivered while the lock is open.
        m_current = m_queue.front();
        m_queue.pop_front();
        m_delivering = true;
        // A copy is needed because handlers can be added or removed while the lock is open for a
        // callback, which would upset a loop over the session's own vector. The shared pointers
        // also keep a registration alive until its callback has returned. A handler registered
        // after this point does not get this event, and an event of a session that is gone reaches
        // nobody.
        std::vector<std::shared_ptr<tRegistration>> l_registrations;
        const auto l_it = m_sessions.find(m_current.session);
        if (l_it != m_sessions.end()) {
            l_registrations = l_it->second.registrations;
        }
        const tQzPxiCfgApiNotification& l_record = m_current.record;
        for (const std::shared_ptr<tRegistration>& l_pRegistration : l_registrations) {
            tRegistration& l_r = *l_pRegistration;
            // A filter passes when its item is 0 or the event's item and its mask shares a bit
            // with the item's flags. Mask 0x6 takes flags 0x4 but not 0x1. Mask 0 takes nothing,
            // and an event with flags 0 reaches only registrations without a filter.
            const bool l_matches =
                l_r.kind == l_record.kind &&
                (!l_r.hasFilter || ((l_r.filter.item == 0 || l_r.filter.item == l_record.item) &&
                                    (l_r.filter.itemTypeMask & l_record.itemTypeFlags) != 0));
            // An earlier callback of this same event may have led to an unregister while the lock
            // was open, so removed is tested again right before each call.
            if (l_r.removed || !l_matches) {
                continue;
            }
            // Counted before the lock opens, so that a thread which unregisters the handler now
            // sees the callback as running and waits for it.
            ++l_r.running;
            l_r.runningOn = std::this_thread::get_id();
            // Each callback gets its own copy, so a change it makes to the record reaches neither
            // the next callback nor m_current.
            tQzPxiCfgApiNotification l_copy = l_record;
            // The lock must be open during the callback, because a callback may call API functions
            // that take m_lock themselves and would otherwise block for good.
            l_lock.unlock();
            callbackStarting(kCfgApiLibrary);
            l_r.callback(&l_copy, l_r.context);
            l_lock.lock();
            --l_r.running;
            // Wakes unregisterHandler() or finalize() if one of them waits for this callback.
            m_changed.notify_all();
        }
        // The event counts as done for flush() only now, after its last callback, and not when it
        // left the queue.
        m_delivering = false;
        m_changed.notify_all();
    }
}

// Turns a notification asked for from outside into one event for each open session. The kind is
// passed on as it is, and the item need not exist.
int32_t cCfgApiSimulator::notifyHook(void* a_pContext, uint32_t a_kind, uint64_t a_item) {
    cCfgApiSimulator& l_self = *static_cast<cCfgApiSimulator*>(a_pContext);
    uint32_t l_flags = 0;
    const bool l_known = findItemFlags(kCfgApiLibrary, a_item, l_flags);
    std::lock_guard l_guard(l_self.m_lock);
    for (const auto& [l_session, l_state] : l_self.m_sessions) {
        const auto l_it = l_state.announced.find(a_item);
        // An item that is gone has no flags to look up, so those last announced to a session are
        // used; with flags of 0 a filtered handler would not hear of it. If sessions hold
        // different flags, the last one visited decides.
        if (!l_known && l_it != l_state.announced.end()) {
            l_flags = l_it->second.flags;
        }
    }
    // What the sessions have been told is left unchanged, so a later re-enumeration still reports
    // any difference it finds for this item.
    for (const auto& [l_session, l_state] : l_self.m_sessions) {
        l_self.queue(l_session, a_kind, a_item, l_flags);
    }
    l_self.m_changed.notify_all();
    return kQzSimOk;
}

// Queues the change to every open session, including the one that made it. It takes m_lock itself,
// so it must be called without it, after the value has been stored.
void cCfgApiSimulator::attributesChanged(uint64_t a_item, uint64_t a_oldRevision,
                                         uint64_t a_newRevision) {
    uint32_t l_flags = 0;
    findItemFlags(kCfgApiLibrary, a_item, l_flags);
    std::lock_guard l_guard(m_lock);
    for (auto& [l_session, l_state] : m_sessions) {
        // The session now knows this change; a change it has not seen yet stays for re-enumeration.
        const auto l_it = l_state.announced.find(a_item);
        // If the session knows revision 5 and the write went from 5 to 6, it is moved to 6 and
        // re-enumeration stays silent about it. If it knows only 4, it stays at 4 and
        // re-enumeration will report the item as changed.
        if (l_it != l_state.announced.end() && l_it->second.revision == a_oldRevision) {
            l_it->second.revision = a_newRevision;
        }
        queue(l_session, kQzPxiCfgApiAttributesChanged, a_item, l_flags);
    }
    m_changed.notify_all();
}

int32_t cCfgApiSimulator::initialize(uint64_t* a_pSession) {
    return call("QzPxiCfgApi_Initialize", 0, 0, 0, [&](tCall& a_rCall) -> int32_t {
        // Tested before the handle is opened, so a refused call leaves no open handle behind.
        if (a_pSession == nullptr) {
            return kQzPxiCfgApiErrInvalidArgument;
        }
        const uint64_t l_session = openHandle(kCfgApiLibrary, kSession);
        // The journal entry was begun before the session existed, with handle 0, so the handle is
        // filled in here.
        a_rCall.setHandle(l_session);
        std::lock_guard l_guard(m_lock);
        // A new session has been told of no items, so its first re-enumeration reports each item
        // as added.
        m_sessions.emplace(l_session, tSession());
        // The first session starts the thread and later ones share it; it goes on running when the
        // last session closes. deliver() begins by taking m_lock, which is held here, so
        // m_threadId is set before a callback can call flush().
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { deliver(); });
            m_threadId = m_thread.get_id();
        }
        *a_pSession = l_session;
        return kQzPxiCfgApiSuccess;
    });
}

// When this returns, no callback of the session is running or will start, except the one that made
// the call itself. A second call with the same session gets kQzPxiCfgApiErrNoSession, since the
// entry is gone.
int32_t cCfgApiSimulator::finalize(uint64_t a_session) {
    return call("QzPxiCfgApi_Finalize", a_session, a_session, 0, [&](tCall&) -> int32_t {
        {
            std::unique_lock l_lock(m_lock);
            const auto l_it = m_sessions.find(a_session);
            if (l_it == m_sessions.end()) {
                return kQzPxiCfgApiErrNoSession;
            }
            // Moved out before the erase, because the wait below still needs the registrations
            // after the session's own state is gone.
            const std::vector<std::shared_ptr<tRegistration>> l_registrations =
                std::move(l_it->second.registrations);
            m_sessions.erase(l_it);
            for (const auto& l_p : l_registrations) {
                // deliver() may be working through its own copy of the list, which the erase does
                // not touch; the flag keeps it from starting the rest.
                l_p->removed = true;
            }
            std::erase_if(m_queue, [&](const tEvent& a_e) { return a_e.session == a_session; });
            waitForCallbacks(l_lock, l_registrations);
        }
        // A flush() of this session may be waiting for events that have just been thrown away, so
        // it has to test its condition again.
        m_changed.notify_all();
        closeHandle(kCfgApiLibrary, a_session);
        return kQzPxiCfgApiSuccess;
    });
}

// Compares the machine with what this session was last told and queues the differences to this
// session only. If it was told of item 1 at revision 3 and item 2 at revision 1, and the machine
// has item 2 at revision 2 and a new item 3, it queues removed 1, changed 2 and added 3. The call
// returns without waiting for the callbacks; flush() does that.
int32_t cCfgApiSimulator::reenumerateSystem(uint64_t a_session) {
    return call("QzPxiCfgApi_ReenumerateSystem", a_session, a_session, 0, [&](tCall&) -> int32_t {
        const std::vector<tItem> l_items = items(kCfgApiLibrary);
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        if (l_it == m_sessions.end()) {
            return kQzPxiCfgApiErrNoSession;
        }
        std::map<uint64_t, tAnnounced>& l_announced = l_it->second.announced;
        for (auto l_a = l_announced.begin(); l_a != l_announced.end();) {
            if (byHandle(l_items, l_a->first) == nullptr) {
                // The flags come from the earlier announcement, as the item is no longer there to
                // supply them and filters need them.
                queue(a_session, kQzPxiCfgApiItemRemoved, l_a->first, l_a->second.flags);
                l_a = l_announced.erase(l_a);
            } else {
                ++l_a;
            }
        }
        for (const tItem& l_item : l_items) {
            // try_emplace leaves an existing entry as it was, so the old revision is still there
            // for the comparison below.
            const auto [l_a, l_new] =
                l_announced.try_emplace(l_item.handle, tAnnounced{l_item.flags, l_item.revision});
            if (l_new) {
                queue(a_session, kQzPxiCfgApiItemAdded, l_item.handle, l_item.flags);
            } else if (l_a->second.revision != l_item.revision) {
                l_a->second = tAnnounced{l_item.flags, l_item.revision};
                queue(a_session, kQzPxiCfgApiItemChanged, l_item.handle, l_item.flags);
            }
        }
        m_changed.notify_all();
        return kQzPxiCfgApiSuccess;
    });
}

// The journal shows the filter's item as the handle, or 0 without a filter, and the kind as the
// attribute. Equal registrations are not merged: registering twice means two calls for each event
// and needs two unregisters.
int32_t cCfgApiSimulator::registerHandler(uint64_t a_session, uint32_t a_kind,
                                          const tQzPxiCfgApiNotificationFilter* a_pFilter,
                                          tQzPxiCfgApiCallback a_callback, void* a_pContext) {
    return call("QzPxiCfgApi_RegisterNotificationHandler", a_session,
                a_pFilter != nullptr ? a_pFilter->item : 0, a_kind, [&](tCall&) -> int32_t {
                    std::lock_guard l_guard(m_lock);
                    const auto l_it = m_sessions.find(a_session);
                    if (l_it == m_sessions.end()) {
                        return kQzPxiCfgApiErrNoSession;
                    }
                    if (a_callback == nullptr) {
                        return kQzPxiCfgApiErrInvalidArgument;
                    }
                    auto l_pRegistration = std::make_shared<tRegistration>();
                    l_pRegistration->kind = a_kind;
                    l_pRegistration->hasFilter = a_pFilter != nullptr;
                    if (a_pFilter != nullptr) {
                        // Copied, so the caller's filter need not outlive the call. The context is
                        // kept as a bare pointer and must stay valid until the handler is
                        // unregistered or the session finalized.
                        l_pRegistration->filter = *a_pFilter;
                    }
                    l_pRegistration->callback = a_callback;
                    l_pRegistration->context = a_pContext;
                    l_it->second.registrations.push_back(std::move(l_pRegistration));
                    return kQzPxiCfgApiSuccess;
                });
}

// After a successful return from any thread but the delivery thread, the callback is neither
// running nor started again, so its context can be released.
int32_t cCfgApiSimulator::unregisterHandler(uint64_t a_session, uint32_t a_kind,
                                            const tQzPxiCfgApiNotificationFilter* a_pFilter,
                                            tQzPxiCfgApiCallback a_callback, void* a_pContext) {
    return call(
        "QzPxiCfgApi_UnregisterNotificationHandler", a_session,
        a_pFilter != nullptr ? a_pFilter->item : 0, a_kind, [&](tCall&) -> int32_t {
            std::unique_lock l_lock(m_lock);
            const auto l_it = m_sessions.find(a_session);
            if (l_it == m_sessions.end()) {
                return kQzPxiCfgApiErrNoSession;
            }
            std::vector<std::shared_ptr<tRegistration>>& l_list = l_it->second.registrations;
            // Kind, filter, callback and context must all be equal to those registered. No filter
            // and a filter full of zeros are different here. Of several equal registrations the
            // oldest is taken.
            const auto l_found = std::find_if(l_list.begin(), l_list.end(), [&](const auto& a_p) {
                const bool l_sameFilter =
                    a_p->hasFilter == (a_pFilter != nullptr) &&
                    (a_pFilter == nullptr || (a_p->filter.item == a_pFilter->item &&
                                              a_p->filter.itemTypeMask == a_pFilter->itemTypeMask));
                return a_p->kind == a_kind && l_sameFilter && a_p->callback == a_callback &&
                       a_p->context == a_pContext;
            });
            if (l_found == l_list.end()) {
                return kQzPxiCfgApiErrNotFound;
            }
            // Held by its own pointer, since the erase destroys the list's element and the flag
            // and the wait still need the registration.
            const std::shared_ptr<tRegistration> l_pRegistration = *l_found;
            l_list.erase(l_found);
            l_pRegistration->removed = true;
            waitForCallbacks(l_lock, {l_pRegistration});
            return kQzPxiCfgApiSuccess;
        });
}

// Waits until the events this session had queued at the time of the call are delivered or dropped.
// Events queued later, and those of other sessions, are not waited for as such.
int32_t cCfgApiSimulator::flush(uint64_t a_session) {
    return call("QzPxiCfgApi_FlushNotificationQueue", a_session, a_session, 0,
                [&](tCall&) -> int32_t {
                    std::unique_lock l_lock(m_lock);
                    if (m_sessions.count(a_session) == 0) {
                        return kQzPxiCfgApiErrNoSession;
                    }
                    // From a callback the queue cannot drain before it returns.
                    if (std::this_thread::get_id() == m_threadId) {
                        return kQzPxiCfgApiSuccess;
                    }
                    // Newer events get higher tickets, so a steady stream of them cannot keep this
                    // call waiting. If 12 is the last ticket given out, an event with ticket 13 is
                    // ignored below.
                    const uint64_t l_last = m_nextTicket - 1;
                    m_changed.wait(l_lock, [&] {
                        // An event being delivered has already left the queue, so it has to be
                        // checked separately, or the call could return in the middle of its
                        // callbacks.
                        const bool l_current = m_delivering && m_current.session == a_session &&
                                               m_current.ticket <= l_last;
                        return !l_current &&
                               std::none_of(m_queue.begin(), m_queue.end(), [&](const tEvent& a_e) {
                                   return a_e.session == a_session && a_e.ticket <= l_last;
                               });
                    });
                    return kQzPxiCfgApiSuccess;
                });
}

// An item counts once if it shares at least one bit with a_flags, so 0 counts nothing.
// componentList() uses the same test, so the count gives the room it needs as long as the machine
// does not change in between.
int32_t cCfgApiSimulator::componentCount(uint64_t a_session, uint32_t a_flags, uint32_t* a_pCount) {
    return call(
        "QzPxiCfgApi_GetComponentCount", a_session, a_session, a_flags, [&](tCall&) -> int32_t {
            if (const int32_t l_result = opening(hasSession(a_session), a_pCount != nullptr)) {
                return l_result;
            }
            const std::vector<tItem> l_items = items(kCfgApiLibrary);
            *a_pCount = static_cast<uint32_t>(
                std::count_if(l_items.begin(), l_items.end(),
                              [&](const tItem& a_item) { return (a_item.flags & a_flags) != 0; }));
            return kQzPxiCfgApiSuccess;
        });
}

int32_t cCfgApiSimulator::componentList(uint64_t a_session, uint32_t a_flags, uint64_t* a_pItems,
                                        uint32_t* a_pCount) {
    return call(
        "QzPxiCfgApi_GetComponentList", a_session, a_session, a_flags, [&](tCall&) -> int32_t {
            if (const int32_t l_result = opening(hasSession(a_session), a_pCount != nullptr)) {
                return l_result;
            }
            std::vector<uint64_t> l_list;
            for (const tItem& l_item : items(kCfgApiLibrary)) {
                if ((l_item.flags & a_flags) != 0) {
                    l_list.push_back(l_item.handle);
                }
            }
            return copyList(l_list, a_pItems, a_pCount);
        });
}

// An item without a parent is its own root. The root is simply the last item on the way up; its
// flags are not looked at.
int32_t cCfgApiSimulator::root(uint64_t a_session, uint64_t a_item, uint64_t* a_pRoot) {
    return call(
        "QzPxiCfgApi_GetChassisOrControllerRoot", a_session, a_item, 0, [&](tCall&) -> int32_t {
            if (const int32_t l_result = opening(hasSession(a_session), a_pRoot != nullptr)) {
                return l_result;
            }
            const std::vector<tItem> l_items = items(kCfgApiLibrary);
            const tItem* l_p = byHandle(l_items, a_item);
            if (l_p == nullptr) {
                return kQzPxiCfgApiErrNotFound;
            }
            // Going up from one of n items takes at most n - 1 steps, so the limit only matters
            // when parents form a loop, which it ends.
            for (size_t l_steps = 0; l_steps < l_items.size(); ++l_steps) {
                const tItem* l_pParent = parentOf(l_items, *l_p);
                if (l_pParent == nullptr) {
                    break;
                }
                l_p = l_pParent;
            }
            *a_pRoot = l_p->handle;
            return kQzPxiCfgApiSuccess;
        });
}

// Takes the first embedded controller in list order. A controller of another kind is not reported
// here, only by controllerFromChassis().
int32_t cCfgApiSimulator::controller(uint64_t a_session, uint64_t* a_pController) {
    return call("QzPxiCfgApi_GetController", a_session, a_session, 0, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pController != nullptr)) {
            return l_result;
        }
        for (const tItem& l_item : items(kCfgApiLibrary)) {
            if ((l_item.flags & kQzPxiCfgApiEmbeddedControllerMask) != 0) {
                *a_pController = l_item.handle;
                return kQzPxiCfgApiSuccess;
            }
        }
        return kQzPxiCfgApiErrNotFound;
    });
}

int32_t cCfgApiSimulator::controllerFromChassis(uint64_t a_session, uint64_t a_chassis,
                                                uint64_t* a_pController) {
    return call(
        "QzPxiCfgApi_GetControllerFromChassis", a_session, a_chassis, 0, [&](tCall&) -> int32_t {
            if (const int32_t l_result = opening(hasSession(a_session), a_pController != nullptr)) {
                return l_result;
            }
            const std::vector<tItem> l_items = items(kCfgApiLibrary);
            const tItem* l_pChassis = nullptr;
            if (const int32_t l_result = findChassis(l_items, a_chassis, &l_pChassis)) {
                return l_result;
            }
            for (const tItem& l_item : l_items) {
                // The nearest chassis decides, so a controller in a chassis that itself has a
                // chassis as its parent belongs to the inner one. Comparing pointers works because
                // both point into the same snapshot.
                if ((l_item.flags & kQzPxiCfgApiControllerMask) != 0 &&
                    chassisOf(l_items, l_item) == l_pChassis) {
                    *a_pController = l_item.handle;
                    return kQzPxiCfgApiSuccess;
                }
            }
            return kQzPxiCfgApiErrNotFound;
        });
}

int32_t cCfgApiSimulator::busDevFunc(uint64_t a_session, uint64_t a_item, uint8_t* a_pBus,
                                     uint8_t* a_pDevice, uint8_t* a_pFunction) {
    return call("QzPxiCfgApi_GetDeviceBusDevFunc", a_session, a_item, 0, [&](tCall&) -> int32_t {
        if (const int32_t l_result =
                opening(hasSession(a_session),
                        a_pBus != nullptr && a_pDevice != nullptr && a_pFunction != nullptr)) {
            return l_result;
        }
        tItem l_item;
        if (!findItem(kCfgApiLibrary, a_item, l_item)) {
            return kQzPxiCfgApiErrNotFound;
        }
        // Collected here first, so that a missing third value leaves all three of the caller's
        // variables untouched.
        uint8_t l_address[3] = {};
        const char* const l_keys[3] = {"bus", "device", "function"};
        for (int l_i = 0; l_i < 3; ++l_i) {
            const auto l_it = l_item.attributes.find(l_keys[l_i]);
            // A value that does not fit a byte is treated like a missing one: bus 256 gives
            // kQzPxiCfgApiErrAttributeNotFound, not bus 0.
            if (l_it == l_item.attributes.end() || !l_it->second.isNumber() ||
                l_it->second.asU64() > 255) {
                return kQzPxiCfgApiErrAttributeNotFound;
            }
            l_address[l_i] = static_cast<uint8_t>(l_it->second.asU64());
        }
        *a_pBus = l_address[0];
        *a_pDevice = l_address[1];
        *a_pFunction = l_address[2];
        return kQzPxiCfgApiSuccess;
    });
}

int32_t cCfgApiSimulator::chassisByNumber(uint64_t a_session, uint32_t a_number,
                                          uint64_t* a_pChassis) {
    return call("QzPxiCfgApi_GetChassis", a_session, a_session, a_number, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pChassis != nullptr)) {
            return l_result;
        }
        const std::string l_key = attributeKey(kQzPxiCfgApiAttrChassisNumber);
        for (const tItem& l_item : items(kCfgApiLibrary)) {
            const auto l_it = l_item.attributes.find(l_key);
            // A chassis without a number, or with one that is not numeric, is passed over. If two
            // have the same number, the first in list order is returned.
            if ((l_item.flags & kQzPxiCfgApiChassisMask) != 0 && l_it != l_item.attributes.end() &&
                l_it->second.isNumber() && l_it->second.asU64() == a_number) {
                *a_pChassis = l_item.handle;
                return kQzPxiCfgApiSuccess;
            }
        }
        return kQzPxiCfgApiErrNotFound;
    });
}

int32_t cCfgApiSimulator::containingChassis(uint64_t a_session, uint64_t a_item,
                                            uint64_t* a_pChassis) {
    return call("QzPxiCfgApi_GetContainingChassis", a_session, a_item, 0, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pChassis != nullptr)) {
            return l_result;
        }
        const std::vector<tItem> l_items = items(kCfgApiLibrary);
        const tItem* l_pItem = byHandle(l_items, a_item);
        // A chassis is answered with itself. An unknown item and an item outside any chassis both
        // end in kQzPxiCfgApiErrNotFound.
        const tItem* l_pChassis = l_pItem != nullptr ? chassisOf(l_items, *l_pItem) : nullptr;
        if (l_pChassis == nullptr) {
            return kQzPxiCfgApiErrNotFound;
        }
        *a_pChassis = l_pChassis->handle;
        return kQzPxiCfgApiSuccess;
    });
}

// Stores the choice as up to three separate writes but reports them to the sessions as a single
// change, from the revision before the first to the last one that follows without a gap.
int32_t cCfgApiSimulator::identifyPxi1Chassis(uint64_t a_session, uint64_t a_chassis,
                                              const char* a_vendor, const char* a_model) {
    return call(
        "QzPxiCfgApi_IdentifyPxi1Chassis", a_session, a_chassis, 0, [&](tCall& a_rCall) -> int32_t {
            if (const int32_t l_result =
                    opening(hasSession(a_session), a_vendor != nullptr && a_model != nullptr)) {
                return l_result;
            }
            // Set only after the null test, since a string cannot be built from a null pointer.
            a_rCall.setDetail(std::string(a_vendor) + "|" + a_model);
            tItem l_item;
            if (!findItem(kCfgApiLibrary, a_chassis, l_item)) {
                return kQzPxiCfgApiErrNotFound;
            }
            // Tests the one PXI chassis flag and not the whole chassis mask, so other kinds of
            // chassis are refused as well as items that are no chassis.
            if ((l_item.flags & kQzPxiCfgApiPxiChassis) == 0) {
                return kQzPxiCfgApiErrInvalidArgument;
            }
            const uint64_t l_old = l_item.revision;
            uint64_t l_new = l_old;
            // An empty choice leaves the chassis unidentified.
            const bool l_clear = a_vendor[0] == '\0' && a_model[0] == '\0';
            const std::pair<uint32_t, const char*> l_values[2] = {
                {kQzPxiCfgApiAttrVendor, a_vendor}, {kQzPxiCfgApiAttrModel, a_model}};
            for (const auto& [l_id, l_text] : l_values) {
                uint64_t l_before = 0;
                uint64_t l_after = 0;
                const int32_t l_result =
                    l_clear ? removeValue(kCfgApiLibrary, a_chassis, attributeKey(l_id), &l_before,
                                          &l_after)
                            : setValue(kCfgApiLibrary, a_chassis, attributeKey(l_id),
                                       tValue::text(l_text), &l_before, &l_after);
                // Another change in between stays for the next re-enumeration.
                if (l_result == kQzSimOk && l_before == l_new) {
                    l_new = l_after;
                }
            }
            // An unidentified chassis reads as locked.
            uint64_t l_before = 0;
            uint64_t l_after = 0;
            if (setValue(kCfgApiLibrary, a_chassis, attributeKey(kAttrChassisLocked),
                         tValue::u32(l_clear ? 1 : 0), &l_before, &l_after) == kQzSimOk &&
                l_before == l_new) {
                l_new = l_after;
            }
            attributesChanged(a_chassis, l_old, l_new);
            return kQzPxiCfgApiSuccess;
        });
}

int32_t cCfgApiSimulator::containedPeripherals(uint64_t a_session, uint64_t a_chassis,
                                               uint64_t* a_pItems, uint32_t* a_pCount) {
    return call(
        "QzPxiCfgApi_GetContainedPeripherals", a_session, a_chassis, 0, [&](tCall&) -> int32_t {
            if (const int32_t l_result = opening(hasSession(a_session), a_pCount != nullptr)) {
                return l_result;
            }
            const std::vector<tItem> l_items = items(kCfgApiLibrary);
            const tItem* l_pChassis = nullptr;
            if (const int32_t l_result = findChassis(l_items, a_chassis, &l_pChassis)) {
                return l_result;
            }
            std::vector<uint64_t> l_list;
            for (const tItem& l_item : l_items) {
                // As with controllers, only the nearest chassis counts, so the content of a nested
                // chassis is not listed for the outer one.
                if ((l_item.flags & kQzPxiCfgApiPeripheralMask) != 0 &&
                    chassisOf(l_items, l_item) == l_pChassis) {
                    l_list.push_back(l_item.handle);
                }
            }
            return copyList(l_list, a_pItems, a_pCount);
        });
}

int32_t cCfgApiSimulator::chassisBusList(uint64_t a_session, uint64_t a_chassis, uint8_t* a_pBuses,
                                         uint32_t* a_pCount) {
    return call("QzPxiCfgApi_GetChassisBusList", a_session, a_chassis, 0, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pCount != nullptr)) {
            return l_result;
        }
        const std::vector<tItem> l_items = items(kCfgApiLibrary);
        const tItem* l_pChassis = nullptr;
        if (const int32_t l_result = findChassis(l_items, a_chassis, &l_pChassis)) {
            return l_result;
        }
        std::vector<uint8_t> l_buses;
        // Each byte of the value is one bus number. A chassis without "buses" gives an empty list
        // and success, not an error.
        const auto l_it = l_pChassis->attributes.find("buses");
        if (l_it != l_pChassis->attributes.end()) {
            l_buses.assign(l_it->second.data().begin(), l_it->second.data().end());
        }
        return copyList(l_buses, a_pBuses, a_pCount);
    });
}

int32_t cCfgApiSimulator::getAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_id,
                                       void* a_pValue, uint32_t* a_pSize) {
    return call("QzPxiCfgApi_GetAttribute", a_session, a_item, a_id, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pSize != nullptr)) {
            return l_result;
        }
        uint32_t l_flags = 0;
        // Item 0 skips the test for existence and goes straight to getValue(). For a real item the
        // flags are fetched here because kQzPxiCfgApiAttrKindFlags may need them below.
        if (a_item != 0 && !findItemFlags(kCfgApiLibrary, a_item, l_flags)) {
            return kQzPxiCfgApiErrNotFound;
        }
        tValue l_value;
        if (!getValue(kCfgApiLibrary, a_item, attributeKey(a_id), l_value)) {
            // A port without a link is an absent value, not an unknown attribute.
            if (a_item != 0 &&
                (a_id == kQzPxiCfgApiAttrPort0Link || a_id == kQzPxiCfgApiAttrPort1Link)) {
                return kQzPxiCfgApiErrValueAbsent;
            }
            // The kind flags are the item's own flags unless the machine gives the attribute.
            if (a_id != kQzPxiCfgApiAttrKindFlags || a_item == 0) {
                return kQzPxiCfgApiErrAttributeNotFound;
            }
            l_value = tValue::u32(l_flags);
        }
        const std::string& l_data = l_value.data();
        const bool l_text = l_value.type() == tType::kText;
        // Text needs one byte more for the terminator: "ABCD" needs 5, while four raw bytes need
        // 4. The size is written back even when the buffer is too small, so a null buffer with
        // size 0 asks for it.
        const uint32_t l_needed = static_cast<uint32_t>(l_data.size()) + (l_text ? 1 : 0);
        const bool l_fits = *a_pSize >= l_needed && (a_pValue != nullptr || l_needed == 0);
        *a_pSize = l_needed;
        if (!l_fits) {
            return kQzPxiCfgApiErrBufferTooSmall;
        }
        // An empty value of raw bytes may come with a null buffer, which must not be passed to
        // memcpy even for a length of 0. Text needs at least 1 byte, so its buffer is not null
        // when the terminator is written.
        if (!l_data.empty()) {
            std::memcpy(a_pValue, l_data.data(), l_data.size());
        }
        if (l_text) {
            static_cast<char*>(a_pValue)[l_data.size()] = '\0';
        }
        return kQzPxiCfgApiSuccess;
    });
}

int32_t cCfgApiSimulator::setAttribute(uint64_t a_session, uint64_t a_item, uint32_t a_id,
                                       const void* a_pValue) {
    return call("QzPxiCfgApi_SetAttribute", a_session, a_item, a_id, [&](tCall&) -> int32_t {
        if (const int32_t l_result = opening(hasSession(a_session), a_pValue != nullptr)) {
            return l_result;
        }
        if (a_item != 0 && !hasItem(kCfgApiLibrary, a_item)) {
            return kQzPxiCfgApiErrNotFound;
        }
        const std::string l_key = attributeKey(a_id);
        // The caller passes no type or size, so the stored value supplies them; u32 is the type if
        // getValue() does not put another value here.
        tValue l_old = tValue::u32(0);
        getValue(kCfgApiLibrary, a_item, l_key, l_old);
        const char* l_pBytes = static_cast<const char*>(a_pValue);
        // Text is read up to its terminator, so its length may change. Raw bytes keep their
        // present length: for a stored value of 6 bytes the caller must supply 6. Numbers are read
        // in the size of their type.
        const size_t l_size = l_old.type() == tType::kText    ? std::strlen(l_pBytes)
                              : l_old.type() == tType::kBytes ? l_old.data().size()
                                                              : typeSize(l_old.type());
        uint64_t l_oldRevision = 0;
        uint64_t l_newRevision = 0;
        if (setValue(kCfgApiLibrary, a_item, l_key,
                     tValue(l_old.type(), std::string(l_pBytes, l_size)), &l_oldRevision,
                     &l_newRevision) != kQzSimOk) {
            return kQzPxiCfgApiErrNotFound;
        }
        attributesChanged(a_item, l_oldRevision, l_newRevision);
        return kQzPxiCfgApiSuccess;
    });
}

// Does not go through call(), which would store this call's own failure, such as a null pointer,
// over the status that the caller wants to read.
int32_t cCfgApiSimulator::lastStatus(uint64_t a_session, int32_t* a_pStatus) {
    tCall l_call(kCfgApiLibrary, "QzPxiCfgApi_GetLastStatus", a_session);
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    const auto l_it = m_sessions.find(a_session);
    if (l_it == m_sessions.end()) {
        return l_call.finish(kQzPxiCfgApiErrNoSession);
    }
    if (a_pStatus == nullptr) {
        return l_call.finish(kQzPxiCfgApiErrInvalidArgument);
    }
    *a_pStatus = l_it->second.lastStatus;
    return l_call.finish(kQzPxiCfgApiSuccess);
}

// Stays outside call() as well, so a fault injected into this call does not become the last
// status.
int32_t cCfgApiSimulator::clearStatus(uint64_t a_session) {
    tCall l_call(kCfgApiLibrary, "QzPxiCfgApi_ClearStatus", a_session);
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    const auto l_it = m_sessions.find(a_session);
    if (l_it == m_sessions.end()) {
        return l_call.finish(kQzPxiCfgApiErrNoSession);
    }
    l_it->second.lastStatus = 0;
    return l_call.finish(kQzPxiCfgApiSuccess);
}

} // namespace qzsim
