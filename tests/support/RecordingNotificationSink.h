// A host notification sink that records every event it receives (owner, code and the names its
// enumerator yields) and lets a test wait for them and act inside a delivery.
#pragma once

#include "host/cHostUnknown.h"

#include "platform/bstr.h"
#include "platform/kzsys/sinks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qztest {

class RecordingNotificationSink : public qzhost::cHostUnknown<IkzSysNotificationSink> {
public:
    struct tEvent {
        IkzSysExpert3* owner;
        ULONG code;
        std::vector<std::u16string> names;
    };
    using tAction = std::function<void(const tEvent&)>;

    // With one reference for the caller.
    static RecordingNotificationSink* create() { return new RecordingNotificationSink(); }

    // Run inside each delivery after the event was recorded; it may throw out of OnItemEvent.
    // Set it before the sink is handed over.
    void onEvent(tAction a_action) { m_action = std::move(a_action); }
    // Set to true by the destructor.
    void watchDestruction(std::atomic<bool>* a_pDestroyed) { m_pDestroyed = a_pDestroyed; }

    // True once at least a_count events arrived.
    bool waitForEvents(size_t a_count,
                       std::chrono::milliseconds a_timeout = std::chrono::seconds(20)) const {
        std::unique_lock l_lock(m_mutex);
        return m_arrived.wait_for(l_lock, a_timeout, [&] { return m_events.size() >= a_count; });
    }
    std::vector<tEvent> events() const {
        std::lock_guard l_guard(m_mutex);
        return m_events;
    }
    // References held now, the caller's included.
    ULONG references() const { return referenceCount(); }
    // Whether a delivery ever began while another was running.
    bool overlapped() const { return m_overlapped.load(); }
    // Deliveries that ran their action to the end.
    int completed() const { return m_completed.load(); }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        return answer(a_iid, a_ppObject, {});
    }

    HRESULT OnItemEvent(IkzSysExpert3* a_pOwner, ULONG a_code,
                        IkzSysEnumStringList* a_pNames) override {
        if (m_inCall.exchange(true)) {
            m_overlapped = true;
        }
        tEvent l_event{a_pOwner, a_code, {}};
        BSTR l_name = nullptr;
        ULONG l_fetched = 0;
        while (a_pNames != nullptr && a_pNames->Next(1, &l_name, &l_fetched) == S_OK) {
            l_event.names.emplace_back(l_name, qzplat::sysStringLen(l_name));
            qzplat::sysFreeString(l_name);
        }
        {
            std::lock_guard l_guard(m_mutex);
            m_events.push_back(l_event);
        }
        m_arrived.notify_all();
        try {
            if (m_action) {
                m_action(l_event);
            }
        } catch (...) {
            m_inCall = false;
            throw;
        }
        // Touches the sink after the action, which may have replaced it in the handler.
        ++m_completed;
        m_inCall = false;
        return S_OK;
    }

private:
    RecordingNotificationSink() = default;
    ~RecordingNotificationSink() override {
        if (m_pDestroyed != nullptr) {
            *m_pDestroyed = true;
        }
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<tEvent> m_events;
    tAction m_action;
    std::atomic<bool>* m_pDestroyed = nullptr;
    std::atomic<bool> m_inCall{false};
    std::atomic<bool> m_overlapped{false};
    std::atomic<int> m_completed{0};
};

} // namespace qztest
