/*
 * Files a library result in a JSON status or a status record: zero is dropped here, and anything
 * else goes to the status's own setter, which decides whether an earlier entry stays.
 */
#include "deps/wrapper/callSite.h"

namespace qzwrapper {

void report(tQzJsonStatus* a_pStatus, int32_t a_result, const tQzStatusLocation& a_rSite) {
    if (a_result == 0) {
        return;
    }
    if (a_rSite.error_constant != nullptr) {
        qzStatusSetError(a_pStatus, a_result, &a_rSite);
    } else {
        qzStatusSetCodeAndLocation(a_pStatus, a_result, &a_rSite);
    }
}

void releaseText(tQzJsonStatus& a_rStatus) {
    if (a_rStatus.text != nullptr && a_rStatus.resize != nullptr) {
        // A size of 0 asks the hook to free the text.
        a_rStatus.resize(&a_rStatus, 0);
    }
}

void report(nQZQUOBES100::tStatus* a_pStatus, int32_t a_result, const tQzStatusLocation& a_rSite) {
    if (a_result != 0) {
        a_pStatus->setCode(a_result, a_rSite.component, a_rSite.file, a_rSite.line);
    }
}

} // namespace qzwrapper
