// The re-run thread: on each request it asks the host, through the host's system library, to
// run this expert again. Committing code only signals the thread and never waits for the host.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tThreadController.h"
#include "foundation/status/tStatus.h"
#include "platform/sync.h"
#include "platform/wintypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace nQZPXISYSEXPERT_4_0_1 {

// The expert whose run the thread asks for: {7CA60370-B4BB-11D3-8C4F-00A02416C493}.
inline constexpr GUID kRerunExpertId = {
    0x7CA60370, 0xB4BB, 0x11D3, {0x8C, 0x4F, 0x00, 0xA0, 0x24, 0x16, 0xC4, 0x93}};

// Flags of the host-configuration request.
inline constexpr uint32_t kRerunConfigurationFlags = 0x840;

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
