// The one mapping from a status record to the HRESULT a host method returns.
#pragma once

#include "foundation/status/tStatus.h"

#include "platform/wintypes.h"

namespace nQZPXISYSEXPERT_4_0_1 {

// The host's codes for the system's status families; every other code (successes, warnings,
// other errors, HRESULTs stored as codes) is returned as it is.
HRESULT statusToHResult(const nQZQUOBES100::tStatus& a_rStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
