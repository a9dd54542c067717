/*
 * Carries item events from the threads that post them to the host's sink on a thread of its own. A
 * post appends one record under the queue lock and sets the wake event; the thread takes records
 * from the front and hands each to the sink under the sink lock. A counter of sinks set, copied
 * when a record is taken, ties it to the sink of that moment. Destruction joins the thread before
 * the queue, the event and the sink go.
 */
#include "source/features/notifications/cKorbelNotificationHandler.h"

#include "kzcom/CkzSysEnum.h"

#include "foundation/quobe/memoryallocation.h"

#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kHandlerFile[] = "source\\features\\notifications\\cKorbelNotificationHandler";

} // namespace

cKorbelNotificationHandler::cKorbelNotificationHandler(IkzSysExpert3* a_pOwner, tStatus* a_pStatus)
    : m_pOwner(a_pOwner) {
    m_pWakeEvent.reset(new (std::nothrow) qzplat::tEvent(qzplat::tEventReset::kAuto, false));
    if (m_pWakeEvent == nullptr) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusOSFault, nullptr, __FILE__,
                                             __LINE__);
    }
}

cKorbelNotificationHandler::~cKorbelNotificationHandler() {
    // The flag must be stored before the event is set: the other way round, the woken thread could
    // find it still false and wait again with no further wake to come.
    m_Stop.store(true);
    if (m_pWakeEvent != nullptr) {
        m_pWakeEvent->set();
    }
    // Every thread started is joined, also one whose start was reported as failed afterwards.
    if (handle().isOpen()) {
        handle().wait();
        clearRunning();
    }
    // What the thread had not taken when it saw the stop is dropped undelivered.
    discardQueue(false);
    m_pWakeEvent.reset();

    std::lock_guard l_sinkGuard(m_SinkLock);
    IkzSysNotificationSink* const l_pSink = m_pHostSink;
    m_pHostSink = nullptr;
    if (l_pSink != nullptr) {
        l_pSink->Release();
    }
}

void cKorbelNotificationHandler::setHostSink(IkzSysNotificationSink* a_pSink) {
    // A delivery holds this lock for the whole sink call, so another thread changing the sink
    // waits until that call is over; a change from inside the call takes the lock a second time on
    // the same thread.
    std::lock_guard l_sinkGuard(m_SinkLock);
    if (a_pSink != nullptr) {
        discardQueue(true);
        // Taken before the old one is released: the host may set the sink it has set already.
        a_pSink->AddRef();
    }
    IkzSysNotificationSink* const l_pOld = m_pHostSink;
    m_pHostSink = a_pSink;
    if (l_pOld != nullptr) {
        l_pOld->Release();
    }
}

void cKorbelNotificationHandler::post(uint32_t a_code, std::unique_ptr<tKorbelNameList> a_pNames,
                                      tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::unique_ptr<tKorbelNotification> l_pEvent(
        nQZQUOBE000::allocateObject<tKorbelNotification>(a_pStatus));
    if (l_pEvent == nullptr) {
        return;
    }
    l_pEvent->m_Code = a_code;
    l_pEvent->m_pNames = std::move(a_pNames);

    std::lock_guard l_queueGuard(m_QueueLock);
    try {
        // If the append throws, l_pEvent still owns the record and frees it on return; the wake
        // that follows then merely finds nothing new.
        m_Queue.push_back(std::move(l_pEvent));
    } catch (const std::bad_alloc&) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr,
                                             kHandlerFile, kQueueAppendLine);
    }
    if (m_pWakeEvent != nullptr) {
        m_pWakeEvent->set();
    }
}

std::unique_ptr<tKorbelNotification>
cKorbelNotificationHandler::takeFront(uint64_t& a_rSinkChanges) {
    std::lock_guard l_queueGuard(m_QueueLock);
    if (m_Queue.empty()) {
        return nullptr;
    }
    // Read under the same lock as the removal, so the number belongs to this event. With 1 copied
    // here and a new sink raising the count to 2 before the delivery, deliver compares 1 with 2
    // and calls no sink.
    a_rSinkChanges = m_SinkChanges;
    std::unique_ptr<tKorbelNotification> l_pEvent = std::move(m_Queue.front());
    m_Queue.pop_front();
    return l_pEvent;
}

void cKorbelNotificationHandler::discardQueue(bool a_forNewSink) {
    // Declared outside the locked block, so the events are freed after the queue lock is released
    // and posts wait only for the swap.
    std::list<std::unique_ptr<tKorbelNotification>> l_discarded;
    {
        std::lock_guard l_queueGuard(m_QueueLock);
        l_discarded.swap(m_Queue);
        if (a_forNewSink) {
            ++m_SinkChanges;
        }
    }
}

void cKorbelNotificationHandler::deliver(std::unique_ptr<tKorbelNotification> a_pEvent,
                                         uint64_t a_sinkChanges) {
    IkzSysEnumStringList* l_pNames = nullptr;
    try {
        l_pNames = CkzSysEnumItemNamesSTL::CreateOnVector(a_pEvent->m_pNames.get());
    } catch (...) {
        // Out of memory: the event is dropped, its names with it.
        return;
    }
    static_cast<void>(a_pEvent->m_pNames.release()); // the enumerator owns them now

    {
        std::lock_guard l_sinkGuard(m_SinkLock);
        // The delivery's own reference: the sink may replace itself from inside the call.
        IkzSysNotificationSink* const l_pSink =
            a_sinkChanges == m_SinkChanges ? m_pHostSink : nullptr;
        if (l_pSink != nullptr) {
            l_pSink->AddRef();
            try {
                static_cast<void>(l_pSink->OnItemEvent(m_pOwner, a_pEvent->m_Code, l_pNames));
            } catch (...) {
                // A throwing sink has had its event.
            }
            l_pSink->Release();
        }
    }
    l_pNames->Release();
}

void cKorbelNotificationHandler::run() {
    if (m_pWakeEvent == nullptr) {
        return;
    }
    for (;;) {
        if (m_Stop.load()) {
            return;
        }
        uint64_t l_sinkChanges = 0;
        while (std::unique_ptr<tKorbelNotification> l_pEvent = takeFront(l_sinkChanges)) {
            deliver(std::move(l_pEvent), l_sinkChanges);
        }
        // A post made after the queue was found empty leaves the auto-reset event set, and this
        // wait returns at once. Several posts may share one wake, which is why the loop above
        // drains the queue to its end.
        m_pWakeEvent->wait();
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
