/*
 * Writes the containers' out-of-memory code into the caller's status; with a null status the
 * report is dropped.
 */
#include "foundation/pxidrivertools/cAllocator.h"

namespace nQzPxiDriverTools_1_0 {

void reportContainerExhausted(nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus != nullptr) {
        a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT,
                           "pxidrivertools/containers/cAllocator", 44);
    }
}

} // namespace nQzPxiDriverTools_1_0
