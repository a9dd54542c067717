// The host's sinks: the notification sink that records each item event as it arrives (and lets
// a caller print it at once), and the item sink of an enumeration that keeps every bag.
#pragma once

#include "host/cHostUnknown.h"

#include "platform/kzsys/sinks.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qzhost {

struct tItemEvent {
    ULONG code = 0;
    std::vector<std::u16string> names;
    std::chrono::steady_clock::time_point arrived;
};

class cHostNotificationSink : public cHostUnknown<IkzSysNotificationSink> {
public:
    using tListener = std::function<void(const tItemEvent&)>;

    // With one reference for the caller. The listener runs on the delivering thread, after the
    // event was recorded.
    static cHostNotificationSink* create(tListener a_listener = {});

    // True once at least a_count events arrived in all.
    bool waitForEvents(size_t a_count, std::chrono::milliseconds a_timeout) const;
    size_t eventCount() const;
    std::vector<tItemEvent> events() const;

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override;
    HRESULT OnItemEvent(IkzSysExpert3* a_pOwner, ULONG a_code,
                        IkzSysEnumStringList* a_pNames) override;

private:
    explicit cHostNotificationSink(tListener a_listener);

    const tListener m_listener;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<tItemEvent> m_events;
};

class cHostItemSink : public cHostUnknown<IkzSysItemSink> {
public:
    // With one reference for the caller.
    static cHostItemSink* create();

    // The bags in the order they came; each holds a reference the sink releases.
    const std::vector<IkzSysPropertyBag4*>& bags() const { return m_bags; }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override;
    HRESULT Reserved3() override;
    HRESULT Reserved4() override;
    HRESULT OnItem(IkzSysPropertyBag4* a_pBag) override;

private:
    cHostItemSink() = default;
    ~cHostItemSink() override;

    std::vector<IkzSysPropertyBag4*> m_bags;
};

// The texts an enumerator hands out, taken one by one until it answers anything but S_OK.
std::vector<std::u16string> drainNames(IkzSysEnumStringList* a_pNames);

} // namespace qzhost
