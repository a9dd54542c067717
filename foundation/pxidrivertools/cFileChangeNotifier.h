// Watches one file on a thread of its own and tells registered handlers when its last-write
// time changes.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/quobe/tThreadController.h"
#include "foundation/status/tStatus.h"
#include "platform/dirwatch.h"
#include "platform/sync.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {

class iFileNotificationHandler {
public:
    // Runs on the notifier's thread under its handler lock, so it must not add or remove
    // handlers. An error in a_pStatus means that watching has failed.
    virtual void onFileChanged(const char16_t* a_pPath, nQZQUOBES100::tStatus* a_pStatus) = 0;

protected:
    ~iFileNotificationHandler() = default;
};

class cFileChangeNotifier : public nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::iThread,
                            public nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tThreadController {
public:
    // An idle notifier for a_path, which must hold a separator ('\' or '/'; -52005). Errors go
    // into the status and into the notifier's own status, which then blocks it.
    cFileChangeNotifier(std::u16string_view a_path, nQZQUOBES100::tStatus* a_pStatus);
    // Stops and joins the thread.
    ~cFileChangeNotifier() override;
    cFileChangeNotifier(const cFileChangeNotifier&) = delete;
    cFileChangeNotifier& operator=(const cFileChangeNotifier&) = delete;

    // Registers a handler (a_pUnused is not read). The first one starts the thread and returns
    // once it watches the folder; an error of the thread until then goes into the status.
    // Ignored while the own status holds an error.
    void addHandler(iFileNotificationHandler* a_pHandler, void* a_pUnused,
                    nQZQUOBES100::tStatus* a_pStatus);

    // Unregisters a handler; after the last one the thread is stopped and joined and the own
    // status is cleared. Waits for a call of the handlers that is running.
    void removeHandler(iFileNotificationHandler* a_pHandler);

    // The thread body.
    void run() override;

private:
    // The watched file's last-write time, retried for a while; 0 when it cannot be read.
    uint64_t readWriteTime() const;
    void recordOwn(int32_t a_code, uint32_t a_line);
    // Calls every handler with the path and the own status; the caller holds the lock.
    void callHandlers();
    void stopThread();

    std::list<iFileNotificationHandler*> m_Handlers;
    nQZQUOBES100::tStatus m_OwnStatus;
    std::u16string m_Path;
    qzplat::tWakeEvent m_StopEvent;
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex m_HandlerLock;
    qzplat::tEvent m_StartedEvent{qzplat::tEventReset::kAuto};
};

} // namespace nQzPxiDriverTools_1_0
