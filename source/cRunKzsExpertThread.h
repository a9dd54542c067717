// Stand-in of the re-run thread with its interface only; the real thread replaces this header.
#pragma once

#include "foundation/status/tStatus.h"

namespace nQZPXISYSEXPERT_4_0_1 {

class cRunKzsExpertThread {
public:
    explicit cRunKzsExpertThread(nQZQUOBES100::tStatus*) {}
    ~cRunKzsExpertThread() = default;
    void requestRerun() {}
};

} // namespace nQZPXISYSEXPERT_4_0_1
