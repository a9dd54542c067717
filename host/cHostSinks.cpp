/*
 * Collects what the plug-in calls back with, so that the host can read it later from its own
 * thread. The notification sink turns an event's name enumerator into strings, records the event
 * under the mutex, wakes waiters and then calls the listener. The item sink holds a reference to
 * the bags it is given, and its destructor gives them back.
 */
#include "host/cHostSinks.h"

#include "host/tBstr.h"

#include <new>

namespace qzhost {

std::vector<std::u16string> drainNames(IkzSysEnumStringList* a_pNames) {
    std::vector<std::u16string> l_names;
    tBstr l_name;
    ULONG l_fetched = 0;
    // A null enumerator gives an empty list, and so does one that has nothing to hand out.
    while (a_pNames != nullptr && a_pNames->Next(1, l_name.out(), &l_fetched) == S_OK &&
           l_fetched == 1) {
        l_names.push_back(l_name.text());
    }
    return l_names;
}

cHostNotificationSink* cHostNotificationSink::create(tListener a_listener) {
    return new (std::nothrow) cHostNotificationSink(std::move(a_listener));
}

cHostNotificationSink::cHostNotificationSink(tListener a_listener)
    : m_listener(std::move(a_listener)) {}

bool cHostNotificationSink::waitForEvents(size_t a_count,
                                          std::chrono::milliseconds a_timeout) const {
    std::unique_lock l_lock(m_mutex);
    // The count is a total since creation, so to wait for one more event a caller passes
    // eventCount() + 1.
    return m_arrived.wait_for(l_lock, a_timeout, [&] { return m_events.size() >= a_count; });
}

size_t cHostNotificationSink::eventCount() const {
    std::lock_guard l_guard(m_mutex);
    return m_events.size();
}

std::vector<tItemEvent> cHostNotificationSink::events() const {
    std::lock_guard l_guard(m_mutex);
    return m_events;
}

HRESULT cHostNotificationSink::QueryInterface(REFIID a_iid, void** a_ppObject) {
    // With the empty list, IID_IUnknown is the one id that succeeds; others get E_NOINTERFACE.
    return answer(a_iid, a_ppObject, {});
}

HRESULT cHostNotificationSink::OnItemEvent(IkzSysExpert3* /*a_pOwner*/, ULONG a_code,
                                           IkzSysEnumStringList* a_pNames) {
    try {
        tItemEvent l_event{a_code, drainNames(a_pNames), std::chrono::steady_clock::now()};
        {
            std::lock_guard l_guard(m_mutex);
            m_events.push_back(l_event);
        }
        m_arrived.notify_all();
        // Called after the lock is released, so a listener may itself call eventCount() or
        // events() without deadlock.
        if (m_listener) {
            m_listener(l_event);
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

cHostItemSink* cHostItemSink::create() {
    return new (std::nothrow) cHostItemSink();
}

cHostItemSink::~cHostItemSink() {
    for (IkzSysPropertyBag4* l_pBag : m_bags) {
        l_pBag->Release();
    }
}

HRESULT cHostItemSink::QueryInterface(REFIID a_iid, void** a_ppObject) {
    return answer(a_iid, a_ppObject, {});
}
HRESULT cHostItemSink::Reserved3() {
    return E_NOTIMPL;
}
HRESULT cHostItemSink::Reserved4() {
    return E_NOTIMPL;
}

HRESULT cHostItemSink::OnItem(IkzSysPropertyBag4* a_pBag) {
    if (a_pBag == nullptr) {
        return E_POINTER;
    }
    try {
        // Stored before AddRef: if push_back throws, no reference has been taken that would need
        // giving back.
        m_bags.push_back(a_pBag);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    a_pBag->AddRef();
    return S_OK;
}

} // namespace qzhost
