// The queue between the threads that report item events and the host's notification sink: posts
// only take the queue lock briefly, and the handler's own thread delivers the events one by one,
// so the host is never called back under a system lock and a slow sink blocks no reporter.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/quobe/tThreadController.h"
#include "foundation/qz/olm/StringBase.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/expert.h"
#include "platform/kzsys/sinks.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

// The item names of one event, in the form the names enumerator takes over.
using tKorbelNameList = std::vector<qz::olm::WideString>;

// One queued event: a host event code (kKzSysEventItemAdded and the others) and its names.
struct tKorbelNotification {
    uint32_t m_Code = 0;
    std::unique_ptr<tKorbelNameList> m_pNames;
};

// Lock order: the sink lock before the queue lock; the handler's thread never holds both.
class cKorbelNotificationHandler : public nQZQUOBE000::iThread,
                                   public nQZQUOBE000::tThreadController {
public:
    // The line recorded when an event cannot be appended to the queue.
    static constexpr uint32_t kQueueAppendLine = 142;

    // a_pOwner (not owned) is handed to the sink with every event. An event that cannot be
    // made records -52008. The owner starts the thread afterwards: start(handler, status).
    cKorbelNotificationHandler(IkzSysExpert3* a_pOwner, nQZQUOBES100::tStatus* a_pStatus);
    cKorbelNotificationHandler(const cKorbelNotificationHandler&) = delete;
    cKorbelNotificationHandler& operator=(const cKorbelNotificationHandler&) = delete;
    // Stops and joins the thread, drops the events it did not take and releases the sink.
    ~cKorbelNotificationHandler() override;

    // A sink (a reference of its own is taken) discards every queued event first; null
    // releases the current sink, and later events are dropped until one is set. May be called
    // from inside a delivery.
    void setHostSink(IkzSysNotificationSink* a_pSink);

    // Queues one event. The handler owns a_pNames from the call on, also when it cannot queue
    // them; nothing is queued when the status holds an error. Exhaustion records -52000.
    void post(uint32_t a_code, std::unique_ptr<tKorbelNameList> a_pNames,
              nQZQUOBES100::tStatus* a_pStatus);

    // The thread body: delivers every queued event, then waits for the next post or the stop.
    void run() override;

private:
    std::unique_ptr<tKorbelNotification> takeFront(uint64_t& a_rSinkChanges);
    void deliver(std::unique_ptr<tKorbelNotification> a_pEvent, uint64_t a_sinkChanges);
    // Frees the queued events; for a new sink also the ones the thread has taken already.
    void discardQueue(bool a_forNewSink);

    IkzSysExpert3* const m_pOwner;
    std::list<std::unique_ptr<tKorbelNotification>> m_Queue;
    std::atomic<bool> m_Stop{false};
    IkzSysNotificationSink* m_pHostSink = nullptr;
    // Sinks set so far; changed under both locks, so either lock suffices to read it. An event
    // taken from the queue before a sink was set is dropped like the queued ones.
    uint64_t m_SinkChanges = 0;
    nQZQUOBE000::tFastMutex m_QueueLock;
    nQZQUOBE000::tFastMutex m_SinkLock;
    std::unique_ptr<qzplat::tEvent> m_pWakeEvent;
};

} // namespace nQZPXISYSEXPERT_4_0_1
