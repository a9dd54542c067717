// Internal to the data tree: errors with their "qztramel_debug" detail object.
#pragma once

#include "foundation/status/qzJsonWriter.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000::detail {

// Records a_code at a_rLocation and opens the "qztramel_debug" object; the cursor is inside it,
// or null when the code was refused or the text cannot be written.
qzjson::Writer reportWithDebug(tQzJsonStatus* a_pStatus, int32_t a_code,
                               const tQzStatusLocation& a_rLocation);

inline bool holdsError(const tQzJsonStatus* a_pStatus) {
    return a_pStatus != nullptr && a_pStatus->code < 0;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000::detail
