/*
 * Puts a data-tree error into a status and, once the status accepts the code, opens the object
 * that receives the caller's details.
 */
#include "foundation/datatree/tramelDebug.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000::detail {

qzjson::Writer reportWithDebug(tQzJsonStatus* a_pStatus, int32_t a_code,
                               const tQzStatusLocation& a_rLocation) {
    if (!qzStatusSetError(a_pStatus, a_code, &a_rLocation)) {
        return qzjson::Writer{};
    }
    return qzerr::GetJsonCursor(a_pStatus).BeginObjectMember("qztramel_debug");
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000::detail
