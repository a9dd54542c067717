/*
 * Simulates a device manager library with sessions, each holding the set of devices seen when it
 * was opened and a queue of notifications. Entry points that take a session pass through call,
 * which handles faults and unknown sessions before the body runs; attribute reads then share
 * deviceValue for the lookup. m_lock guards the session map, the queues, the waiter count and the
 * stop flag. One condition variable serves both the waiting callers, woken by a notification, a
 * finalize or the unload, and the destructor, which waits for those callers to leave.
 */
#include "simulators/qzbrelmgr/cBrelMgrSimulator.h"

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace qzsim {

namespace {

std::string ownPath() {
    // dladdr finds the module holding the given address, so the path is that of the library
    // containing brelManager_initialize; if it finds none, the result is empty.
    Dl_info l_info{};
    const bool l_found = dladdr(reinterpret_cast<void*>(&brelManager_initialize), &l_info) != 0;
    return l_found && l_info.dli_fname != nullptr ? l_info.dli_fname : std::string();
}

bool numberIs(const tItem& a_item, const char* a_key, uint32_t a_value) {
    // A missing value or a text counts as no match and not as an error.
    const auto l_it = a_item.attributes.find(a_key);
    return l_it != a_item.attributes.end() && l_it->second.isNumber() &&
           l_it->second.asU64() == a_value;
}

} // namespace

cBrelMgrSimulator::cBrelMgrSimulator() {
    libraryLoaded(kBrelMgrLibrary, ownPath());
    setNotifyHook(kBrelMgrLibrary, &cBrelMgrSimulator::notifyHook, this);
}

cBrelMgrSimulator::~cBrelMgrSimulator() {
    // Removed first, so that no new notification reaches an object being torn down.
    setNotifyHook(kBrelMgrLibrary, nullptr, nullptr);
    {
        std::unique_lock l_lock(m_lock);
        m_stop = true;
        m_changed.notify_all();
        // Woken callers still use m_lock and m_changed, so the members may go only after the last
        // of them has counted itself out. The wait gives up m_lock, which they need to do so.
        m_changed.wait(l_lock, [&] { return m_waiting == 0; });
    }
    libraryUnloaded(kBrelMgrLibrary, ownPath());
}

template <typename tBody>
int32_t cBrelMgrSimulator::call(const char* a_entry, uint32_t a_session, uint64_t a_handle,
                                uint32_t a_attribute, tBody a_body) {
    tCall l_call(kBrelMgrLibrary, a_entry, a_handle, a_attribute);
    // An injected fault wins over all checks, even that of the session.
    if (l_call.faulted()) {
        return l_call.result();
    }
    bool l_known = false;
    {
        // The lock is dropped before the body runs because the bodies take it themselves and it is
        // not recursive. A finalize may slip in between, so bodies that use the session look it up
        // again.
        std::lock_guard l_guard(m_lock);
        l_known = m_sessions.count(a_session) != 0;
    }
    return l_call.finish(l_known ? a_body(l_call) : kBrelManErrInvalidSession);
}

int32_t cBrelMgrSimulator::notifyHook(void* a_pContext, uint32_t a_type, uint64_t a_session) {
    cBrelMgrSimulator& l_self = *static_cast<cBrelMgrSimulator*>(a_pContext);
    std::lock_guard l_guard(l_self.m_lock);
    // A named session that does not exist is an error, while session 0 succeeds even when no
    // session is open.
    int32_t l_result = a_session == 0 ? kQzSimOk : kQzSimErrNotFound;
    for (auto& [l_session, l_pState] : l_self.m_sessions) {
        if (a_session == 0 || a_session == l_session) {
            l_pState->notifications.push_back(a_type);
            l_result = kQzSimOk;
        }
    }
    // Waiters of all sessions share the condition variable, so all are woken and each checks its
    // own queue; waking just one might pick the wrong session.
    l_self.m_changed.notify_all();
    return l_result;
}

// Does not use call, since there is no session to check yet.
int32_t cBrelMgrSimulator::initialize(uint32_t a_flags, uint32_t* a_pSession) {
    tCall l_call(kBrelMgrLibrary, "brelManager_initialize", 0, a_flags);
    if (l_call.faulted()) {
        return l_call.result();
    }
    if (a_pSession == nullptr) {
        return l_call.finish(kBrelManErrSoftwareFault);
    }
    auto l_pSession = std::make_shared<tSession>();
    for (const tItem& l_item : items(kBrelMgrLibrary)) {
        // Callers receive device handles as uint32_t; a larger one would be cut off and could look
        // like another device.
        if (l_item.handle <= 0xFFFFFFFFu) {
            l_pSession->devices.insert(l_item.handle);
        }
    }
    const uint32_t l_session = static_cast<uint32_t>(openHandle(kBrelMgrLibrary, "session"));
    // The call began with handle 0; the journal gets the new session here.
    l_call.setHandle(l_session);
    {
        std::lock_guard l_guard(m_lock);
        m_sessions.emplace(l_session, std::move(l_pSession));
    }
    *a_pSession = l_session;
    return l_call.finish(kBrelManSuccess);
}

int32_t cBrelMgrSimulator::finalize(uint32_t a_session) {
    return call("brelManager_finalize", a_session, a_session, 0, [&](tCall&) -> int32_t {
        {
            std::lock_guard l_guard(m_lock);
            const auto l_it = m_sessions.find(a_session);
            // Two threads may finalize the same session and both pass the check in call; the one
            // that comes second ends here and does not close the handle again.
            if (l_it == m_sessions.end()) {
                return kBrelManErrInvalidSession;
            }
            // Waiters hold the session state itself and no longer look in the map, so erasing the
            // entry would not end their wait; this flag does.
            l_it->second->finalized = true;
            m_sessions.erase(l_it);
            m_changed.notify_all();
        }
        closeHandle(kBrelMgrLibrary, a_session);
        return kBrelManSuccess;
    });
}

int32_t cBrelMgrSimulator::waitForNotification(uint32_t a_session, uint32_t* a_pType) {
    return call(
        "brelManager_waitForNotification", a_session, a_session, 0, [&](tCall& a_rCall) -> int32_t {
            // Tested before waiting, so a call with a null pointer takes no notification from the
            // queue.
            if (a_pType == nullptr) {
                return kBrelManErrSoftwareFault;
            }
            std::unique_lock l_lock(m_lock);
            const auto l_it = m_sessions.find(a_session);
            if (l_it == m_sessions.end()) {
                return kBrelManErrInvalidSession;
            }
            // Shares ownership, because finalize may erase the map entry while this call sleeps.
            const std::shared_ptr<tSession> l_pSession = l_it->second;
            // Counted before the wait gives up the lock, so the destructor cannot overlook this
            // caller.
            ++m_waiting;
            a_rCall.setDetail("waiting");
            m_changed.wait(l_lock, [&] {
                return m_stop || l_pSession->finalized || !l_pSession->notifications.empty();
            });
            --m_waiting;
            // Tells the destructor that the count has dropped; it may be waiting for 0.
            m_changed.notify_all();
            // A finalized session gives nothing more, even with types still queued. On unload
            // alone, a type already queued is still delivered.
            if (l_pSession->notifications.empty() || l_pSession->finalized) {
                return kBrelManErrFinalized;
            }
            *a_pType = l_pSession->notifications.front();
            l_pSession->notifications.pop_front();
            return kBrelManSuccess;
        });
}

int32_t cBrelMgrSimulator::deviceHandle(uint32_t a_session, uint32_t a_bus, uint32_t a_device,
                                        uint32_t a_function, uint32_t* a_pDevice) {
    // Only the journal uses this packed form: bus 3, device 0, function 1 give 0x030001. The
    // search below compares the full arguments, so bus 0x103 is journaled as 3 but does not match
    // an item on bus 3.
    const uint32_t l_location = (a_bus & 0xFF) << 16 | (a_device & 0xFF) << 8 | (a_function & 0xFF);
    return call("brelManager_getDeviceHandle", a_session, a_session, l_location,
                [&](tCall&) -> int32_t {
                    if (a_pDevice == nullptr) {
                        return kBrelManErrSoftwareFault;
                    }
                    std::set<uint64_t> l_known;
                    {
                        std::lock_guard l_guard(m_lock);
                        const auto l_it = m_sessions.find(a_session);
                        if (l_it == m_sessions.end()) {
                            return kBrelManErrInvalidSession;
                        }
                        // Copied so that the items can be searched without holding m_lock.
                        l_known = l_it->second->devices;
                    }
                    for (const tItem& l_item : items(kBrelMgrLibrary)) {
                        // The session's set leaves out devices added after it was opened, and
                        // going through the current items leaves out those removed since.
                        if (l_known.count(l_item.handle) != 0 && numberIs(l_item, "bus", a_bus) &&
                            numberIs(l_item, "device", a_device) &&
                            numberIs(l_item, "function", a_function)) {
                            *a_pDevice = static_cast<uint32_t>(l_item.handle);
                            return kBrelManSuccess;
                        }
                    }
                    return kBrelManErrDeviceNotFound;
                });
}

int32_t cBrelMgrSimulator::deviceValue(uint32_t a_session, uint32_t a_device, uint32_t a_id,
                                       tValue& a_rOut) {
    {
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        if (l_it == m_sessions.end()) {
            return kBrelManErrInvalidSession;
        }
        // Handle 0 is refused even if an item with that handle was enumerated.
        if (a_device == 0 || l_it->second->devices.count(a_device) == 0) {
            return kBrelManErrDeviceNotFound;
        }
    }
    tItem l_item;
    // The device was there when the session opened but may have left the machine since.
    if (!findItem(kBrelMgrLibrary, a_device, l_item)) {
        return kBrelManErrDeviceNotFound;
    }
    const auto l_it = l_item.attributes.find(attributeKey(a_id));
    if (l_it == l_item.attributes.end()) {
        return kBrelManErrValueNotAvailable;
    }
    a_rOut = l_it->second;
    return kBrelManSuccess;
}

int32_t cBrelMgrSimulator::attributeI32(uint32_t a_session, uint32_t a_device, uint32_t a_id,
                                        int32_t* a_pValue) {
    return call("brelManager_getDeviceAttributeI32", a_session, a_device, a_id,
                [&](tCall&) -> int32_t {
                    if (a_pValue == nullptr) {
                        return kBrelManErrSoftwareFault;
                    }
                    tValue l_value;
                    // Any code other than 0 ends the read and goes to the caller unchanged, with
                    // the output left alone.
                    if (const int32_t l_result = deviceValue(a_session, a_device, a_id, l_value)) {
                        return l_result;
                    }
                    // Unsigned values are accepted too and keep their bits, so a u32 of 0xFFFFFFFF
                    // is read as -1.
                    if (l_value.type() != tType::kI32 && l_value.type() != tType::kU32) {
                        return kBrelManErrWrongType;
                    }
                    *a_pValue = static_cast<int32_t>(l_value.asU32());
                    return kBrelManSuccess;
                });
}

int32_t cBrelMgrSimulator::attributeText(uint32_t a_session, uint32_t a_device, uint32_t a_id,
                                         char* a_pBuffer) {
    return call("brelManager_getDeviceAttributeUTF8", a_session, a_device, a_id,
                [&](tCall&) -> int32_t {
                    if (a_pBuffer == nullptr) {
                        return kBrelManErrSoftwareFault;
                    }
                    tValue l_value;
                    if (const int32_t l_result = deviceValue(a_session, a_device, a_id, l_value)) {
                        return l_result;
                    }
                    if (l_value.type() != tType::kText) {
                        return kBrelManErrWrongType;
                    }
                    const std::string& l_text = l_value.data();
                    // Equality is refused as well, because the terminator needs a byte: in a
                    // 256-byte buffer a text of 255 bytes fits and one of 256 does not.
                    if (l_text.size() >= kBrelManTextBufferSize) {
                        return kBrelManErrTextTooLong;
                    }
                    // The extra byte copies the terminator that c_str guarantees.
                    std::memcpy(a_pBuffer, l_text.c_str(), l_text.size() + 1);
                    return kBrelManSuccess;
                });
}

} // namespace qzsim
