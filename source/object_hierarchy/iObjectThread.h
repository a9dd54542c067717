// The base of every worker thread that a hardware object owns (a firmware update, for one).
//
// The object that starts the thread hands it to iObject::addThread and owns it from then on: it
// reaps the thread once the thread says it has finished, and joins every remaining one when the
// object is uninitialised. A derived run() sets the finished flag as its last act.
#pragma once

#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tThreadController.h"

#include <atomic>

namespace nQZPXISYSEXPERT_4_0_1 {

class iObjectThread : public nQZQUOBE000::iThread, public nQZQUOBE000::tThreadController {
public:
    iObjectThread() = default;
    // Drops the thread handle; it does not wait: joining is the owner's.
    ~iObjectThread() override;

    // Does nothing.
    void run() override;

    // Read by the owner on another thread than the one that sets it.
    bool isFinished() const { return m_Finished.load(); }

protected:
    void setFinished() { m_Finished.store(true); }

private:
    std::atomic<bool> m_Finished{false};
};

} // namespace nQZPXISYSEXPERT_4_0_1
