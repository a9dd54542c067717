// The re-run thread: on each request it asks the host, through the host's system library, to
// run this expert again. Committing code only signals the thread and never waits for the host.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tThreadController.h"
#include "foundation/status/tStatus.h"
#include "platform/sync.h"

#include <atomic>
#include <memory>

namespace nQZPXISYSEXPERT_4_0_1 {

class cRunKzsExpertThread final : public nQZQUOBE000::iThread,
                                  public nQZQUOBE000::tThreadController {
public:
    // Creates the wake-up event (-52008 when it cannot be made) and, when the status holds no
    // error, starts the thread.
    explicit cRunKzsExpertThread(nQZQUOBES100::tStatus* a_pStatus);
    cRunKzsExpertThread(const cRunKzsExpertThread&) = delete;
    cRunKzsExpertThread& operator=(const cRunKzsExpertThread&) = delete;
    // Stops the thread and waits for it; a request under way is finished first.
    ~cRunKzsExpertThread() override;

    // Wakes the thread unless it is stopping. Requests made before the thread wakes are served
    // by one run. Any thread may call it.
    void requestRerun();

    // The thread body: one host request per wake-up, until the stop or a failed initialisation
    // of the host's library.
    void run() override;

private:
    std::atomic<bool> m_Stop{false};
    std::unique_ptr<qzplat::tEvent> m_pWakeEvent;
};

} // namespace nQZPXISYSEXPERT_4_0_1
