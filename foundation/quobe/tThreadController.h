// The controller half of every worker thread: starts a thread that runs an iThread's body.
//
// A worker class derives from iThread and tThreadController, in this order, and adds its own
// stop flag and wake-up event. Stopping and joining are the owner's: it sets its stop flag,
// signals its event and waits on handle() in its own destructor, then clears the running flag.
// The controller's destructor only drops the handle; it does not wait. The controller takes no
// lock: it is used by the thread that owns the worker object.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/status/tStatus.h"
#include "platform/thread.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

class tThreadController {
public:
    // A start while the controller counts a thread as running.
    static constexpr int32_t kThreadAlreadyRunning = -52016;

    tThreadController() = default;
    tThreadController(const tThreadController&) = delete;
    tThreadController& operator=(const tThreadController&) = delete;
    virtual ~tThreadController();

    // Starts a thread, named "vorbex", that calls a_rTarget.run() once. While running is set:
    // -52016 and nothing else. Otherwise drops the handle of an earlier thread, and when the
    // status holds no error starts the new one (-52008 when it cannot be created). Running and
    // handle valid are set when the status holds no error afterwards.
    void start(iThread& a_rTarget, nQZQUOBES100::tStatus* a_pStatus);

    // The id of the last thread started, or 0.
    uint32_t threadId() const { return m_ThreadId; }
    // The last thread started; wait on it to join the thread.
    const qzplat::tThreadHandle& handle() const { return m_Handle; }
    bool isRunning() const { return m_Running; }
    // For the owner once it has joined the thread, so that it may be started again.
    void clearRunning() { m_Running = false; }
    bool isHandleValid() const { return m_HandleValid; }

private:
    static void threadProcedure(void* a_pController);
    static void runTarget(iThread* a_pTarget);
    void closeHandle();

    uint32_t m_ThreadId = 0;
    iThread* m_pTarget = nullptr;
    void (*m_pfEntry)(iThread*) = nullptr;
    qzplat::tThreadHandle m_Handle;
    bool m_Running = false;
    bool m_HandleValid = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
