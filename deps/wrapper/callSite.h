// Reporting sites of a driver-library wrapper and the one way a wrapper call is reported.
//
// Each reporting site has one constant location record, written where the call is made:
//
//     static constexpr tQzStatusLocation kOpenSession =
//         qzwrapper::site(kFile, 59, "m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )");
//     qzwrapper::call(a_pStatus, kOpenSession,
//                     [&] { return m_PciBrdDynLib.OpenSession(a_Flags, &m_Session); });
//
// The file and line are the place the system reports (constants, never __FILE__/__LINE__); the
// error constant is the text of the call as the wrapper's source names it, or the name of a
// wrapper condition (kBrelManErrSoftwareFault). A status record (nQZQUOBES100::tStatus) keeps
// only code, component, file and line; a JSON status keeps the error constant too.
#pragma once

#include "foundation/status/tQzJsonStatus.h"
#include "foundation/status/tStatus.h"

#include <cstdint>

namespace qzwrapper {

// A site's location record, component "vorbex". A null error constant records the place
// without an "error_constant" member.
constexpr tQzStatusLocation site(const char* a_pFile, uint32_t a_line,
                                 const char* a_pErrorConstant = nullptr) {
    return {a_pFile, a_line, QZ_STATUS_COMPONENT, a_pErrorConstant};
}

// Whether the status holds an error (code < 0); a warning is no error. Statuses are never null.
inline bool holdsError(const tQzJsonStatus* a_pStatus) {
    return a_pStatus->code < 0;
}
inline bool holdsError(const nQZQUOBES100::tStatus* a_pStatus) {
    return a_pStatus->isError();
}

// Records a non-zero result at the site (a positive one as a warning) under the first-error
// rule: a held error stays, a held warning gives way only to an error. 0 records nothing.
void report(tQzJsonStatus* a_pStatus, int32_t a_result, const tQzStatusLocation& a_rSite);
void report(nQZQUOBES100::tStatus* a_pStatus, int32_t a_result, const tQzStatusLocation& a_rSite);

// Frees a JSON status's text (through its hook), leaving the code.
void releaseText(tQzJsonStatus& a_rStatus);

// One library call of a session class: nothing (the library is not called) when the status
// holds an error; otherwise a_call() and its result reported at the site.
template <class tStatusRecord, class tCall>
void call(tStatusRecord* a_pStatus, const tQzStatusLocation& a_rSite, tCall&& a_call) {
    if (!holdsError(a_pStatus)) {
        report(a_pStatus, a_call(), a_rSite);
    }
}

} // namespace qzwrapper
