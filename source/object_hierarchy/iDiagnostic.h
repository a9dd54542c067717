// The self-test and reset interface of chassis and devices; the system cache finds it on an
// object with a dynamic_cast.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class iDiagnostic {
public:
    using tStatus = nQZQUOBES100::tStatus;

    virtual ~iDiagnostic() = default;
    // The cache always passes test type 0; a_rMessage receives the test's text, if any.
    virtual void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) = 0;
    // The host's reset type and arguments, passed unchanged.
    virtual void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
                       tStatus* a_pStatus) = 0;
};

} // namespace nQZPXISYSEXPERT_4_0_1
