// The thread body half of every worker thread of the system.
#pragma once

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

class iThread {
public:
    virtual ~iThread() = 0;
    // The thread body, run once per start of the controller.
    virtual void run() = 0;
};

inline iThread::~iThread() = default;

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
