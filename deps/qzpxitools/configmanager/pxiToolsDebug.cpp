/*
 * Records status codes together with the place they come from and, on request, opens a detail
 * object that callers fill in by chaining. Both other functions go through report, which picks the
 * status call by whether the location has a constant name.
 */
#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"

#include "foundation/status/statusCodes.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000::detail {

qzjson::Writer reportWithDebug(tQzJsonStatus* a_pStatus, int32_t a_code,
                               const tQzStatusLocation& a_rLocation) {
    // A refused code means the status keeps what it had, so no detail object may be opened in its
    // text.
    if (!report(a_pStatus, a_code, a_rLocation)) {
        return qzjson::Writer{};
    }
    return qzerr::GetJsonCursor(a_pStatus).BeginObjectMember("qzpxiTools_debug");
}

bool report(tQzJsonStatus* a_pStatus, int32_t a_code, const tQzStatusLocation& a_rLocation) {
    // Codes without a name carry only the place.
    return a_rLocation.error_constant != nullptr
               ? qzStatusSetError(a_pStatus, a_code, &a_rLocation)
               : qzStatusSetCodeAndLocation(a_pStatus, a_code, &a_rLocation);
}

// Called from std::bad_alloc handlers, hence a fixed location and no detail members.
void reportNoMemory(tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kQUOBEStatusMemoryFull"};
    report(a_pStatus, kQUOBEStatusMemoryFull, kLocation);
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000::detail
