/*
 * Watches the folder of one file on a separate thread and calls the registered handlers when the
 * file's last write time changes. The first addHandler starts the thread and waits until run has
 * taken a baseline time and tried to open the watch. Removing the last handler sets the stop event
 * and waits for the thread to end. m_HandlerLock covers the handler list and the calls to the
 * handlers, and m_OwnStatus carries failures from the thread to addHandler and the handlers.
 */
#include "foundation/pxidrivertools/cFileChangeNotifier.h"

#include "platform/files.h"

#include <mutex>
#include <new>

namespace nQzPxiDriverTools_1_0 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFile[] = "pxidrivertools\\filenotification\\windows\\cfilechangenotifier";
constexpr char kSynchronizationFile[] = "quobe/quarks/synchronization";
constexpr int32_t kStatusWaitFailed = -52015;

// A file being replaced may be missing for a moment.
constexpr int kTimeAttempts = 20;
constexpr uint32_t kTimeRetryMs = 100;

constexpr char16_t kSeparators[] = u"\\/";

} // namespace

cFileChangeNotifier::cFileChangeNotifier(std::u16string_view a_path, tStatus* a_pStatus) {
    m_OwnStatus.merge(*a_pStatus);
    if (!a_pStatus->isError()) {
        try {
            m_Path.assign(a_path);
        } catch (const std::bad_alloc&) {
            a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, kFile, 47);
        }
    }
    // run splits the path at its last separator to find the folder to watch, so a bare name such
    // as "a.json" is refused here.
    if (!a_pStatus->isError() && m_Path.find_first_of(kSeparators) == std::u16string::npos) {
        a_pStatus->setCode(kQUOBEStatusInvalidParameter, QZ_STATUS_COMPONENT, kFile, 54);
    }
    if (!a_pStatus->isError() && !m_StopEvent.open()) {
        a_pStatus->setCode(kQUOBEStatusOSFault, QZ_STATUS_COMPONENT, kFile, 74);
    }
    m_OwnStatus.merge(*a_pStatus);
}

cFileChangeNotifier::~cFileChangeNotifier() {
    stopThread();
}

// Call this without m_HandlerLock: the thread takes that lock before it ends, so waiting with it
// held could block both. The event is set before the wait because the thread may be asleep in its
// folder watch.
void cFileChangeNotifier::stopThread() {
    if (m_StopEvent.isOpen()) {
        m_StopEvent.set();
    }
    if (isRunning() && isHandleValid()) {
        handle().wait();
        clearRunning();
    }
}

void cFileChangeNotifier::addHandler(iFileNotificationHandler* a_pHandler, void*,
                                     tStatus* a_pStatus) {
    std::unique_lock<nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex> l_lock(m_HandlerLock);
    // The own status is read under the lock: the thread writes it under the lock.
    if (m_OwnStatus.isError()) {
        return;
    }
    try {
        m_Handlers.push_back(a_pHandler);
    } catch (const std::bad_alloc&) {
        a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, kFile, 116);
        return;
    }
    // Only the first handler starts the thread; later ones are simply called by the one already
    // running.
    if (m_Handlers.size() != 1 || a_pStatus->isError()) {
        return;
    }
    // run may need this lock in recordOwn before it sets m_StartedEvent, so keeping it here would
    // leave both threads waiting.
    l_lock.unlock();
    // A stop of an earlier thread that ended on its own would still be set and end this one at
    // once: every thread starts on a fresh stop event.
    if (!m_StopEvent.open()) {
        a_pStatus->setCode(kQUOBEStatusOSFault, QZ_STATUS_COMPONENT, kFile, 74);
        return;
    }
    start(*this, a_pStatus);
    if (!a_pStatus->isError() && m_StartedEvent.wait() != qzplat::tWaitResult::kSignaled) {
        a_pStatus->setCode(kStatusWaitFailed, QZ_STATUS_COMPONENT, kSynchronizationFile, 1562);
    }
    l_lock.lock();
    // Picks up a failure that run recorded while starting, such as a folder that could not be
    // opened.
    if (m_OwnStatus.isError()) {
        a_pStatus->merge(m_OwnStatus);
    }
}

void cFileChangeNotifier::removeHandler(iFileNotificationHandler* a_pHandler) {
    std::unique_lock<nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex> l_lock(m_HandlerLock);
    for (auto l_it = m_Handlers.begin(); l_it != m_Handlers.end(); ++l_it) {
        if (*l_it == a_pHandler) {
            // Removes one entry per call, so a handler added twice stays registered until its
            // second removal.
            m_Handlers.erase(l_it);
            break;
        }
    }
    if (!m_Handlers.empty()) {
        return;
    }
    l_lock.unlock();
    stopThread();
    // An error left by the ended thread would make the next addHandler return without registering.
    m_OwnStatus.clear();
}

// Retries for about 2 s (20 times 100 ms), then answers 0. As 0 differs from an earlier real time,
// run reports a file that stays missing as a change, and reports it again when it returns.
uint64_t cFileChangeNotifier::readWriteTime() const {
    for (int l_attempt = 0; l_attempt < kTimeAttempts; ++l_attempt) {
        uint64_t l_time = 0;
        if (qzplat::getLastWriteTime(m_Path, l_time)) {
            return l_time;
        }
        if (!m_OwnStatus.isError()) {
            qzplat::sleepMs(kTimeRetryMs);
        }
    }
    return 0;
}

void cFileChangeNotifier::recordOwn(int32_t a_code, uint32_t a_line) {
    std::lock_guard<nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex> l_lock(m_HandlerLock);
    m_OwnStatus.setCode(a_code, QZ_STATUS_COMPONENT, kFile, a_line);
}

// The caller holds m_HandlerLock. Handlers get m_OwnStatus itself, so they can read a watch
// failure from it or write to it.
void cFileChangeNotifier::callHandlers() {
    for (iFileNotificationHandler* l_pHandler : m_Handlers) {
        l_pHandler->onFileChanged(m_Path.c_str(), &m_OwnStatus);
    }
}

void cFileChangeNotifier::run() {
    uint64_t l_lastTime = readWriteTime();
    if (m_OwnStatus.isError()) {
        // Each early return sets this event too, as addHandler is waiting for it.
        m_StartedEvent.set();
        return;
    }
    qzplat::tDirWatch l_watch;
    const size_t l_separator = m_Path.find_last_of(kSeparators);
    if (l_separator == std::u16string::npos) {
        recordOwn(kQUOBEStatusInvalidParameter, 371);
        m_StartedEvent.set();
        return;
    }
    try {
        // For "C:\cfg\a.json" the watched folder is "C:\cfg". When it cannot be opened, the loop
        // is skipped and the handlers are called once at the end with the error.
        if (!l_watch.open(std::u16string(m_Path, 0, l_separator))) {
            recordOwn(kQUOBEStatusInvalidParameter, 355);
        }
    } catch (const std::bad_alloc&) {
        recordOwn(kQUOBEStatusMemoryFull, 234);
        m_StartedEvent.set();
        return;
    }
    m_StartedEvent.set();

    while (l_watch.isOpen()) {
        const qzplat::tWatchResult l_result = l_watch.wait(m_StopEvent);
        if (l_result == qzplat::tWatchResult::kWoken) {
            break;
        }
        if (l_result != qzplat::tWatchResult::kChanged) {
            recordOwn(kQUOBEStatusOSFault, 324);
            break;
        }
        // The folder changed; the handlers hear of it only when the file's own time did.
        const uint64_t l_time = readWriteTime();
        if (l_time != l_lastTime || m_OwnStatus.isError()) {
            std::lock_guard<nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex> l_lock(m_HandlerLock);
            callHandlers();
            // Drops whatever the handlers wrote, so that it is not taken for a watch failure after
            // the loop.
            m_OwnStatus.clear();
            l_lastTime = l_time;
        }
        if (!l_watch.rearm()) {
            recordOwn(kQUOBEStatusOSFault, 339);
            break;
        }
    }
    l_watch.close();

    // The handlers learn that watching failed.
    if (m_OwnStatus.isError()) {
        std::lock_guard<nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex> l_lock(m_HandlerLock);
        callHandlers();
    }
}

} // namespace nQzPxiDriverTools_1_0
