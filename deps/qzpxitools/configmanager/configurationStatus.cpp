/*
 * Translates negative C error numbers and ini-library codes into the configuration's own status
 * codes and records the result. SetStatusFromErrno is the entry point; statusFromErrno holds the
 * table.
 */
#include "deps/qzpxitools/configmanager/configurationStatus.h"

#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {
namespace {

// The sign matters: -13 gives kConfigErrorCannotOpen, while a positive 13 matches no case and
// gives kConfigErrorUnknown.
int32_t statusFromErrno(int32_t a_code) {
    switch (a_code) {
    case -5021:
    case -5022:
    case -5023:
    case -5024:
        return kConfigErrorIniLibrary;
    case -5001:
    case -5003:
    case -5004:
    case -13: // EACCES
    case -22: // EINVAL
    case -24: // EMFILE
        return kConfigErrorCannotOpen;
    case -5002:
        return kConfigErrorRead;
    case -28: // ENOSPC
        return kConfigErrorNoSpace;
    case -12: // ENOMEM
        return kConfigErrorNoMemory;
    case -5: // EIO
        return kConfigErrorIo;
    case -2: // ENOENT
        return kConfigErrorNotFound;
    case 0:
        return kConfigErrorFailed;
    default:
        return kConfigErrorUnknown;
    }
}

} // namespace

// The recorded place is this function, whoever calls it, and the null constant makes report store
// no constant name.
void SetStatusFromErrno(int32_t a_code, tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT, nullptr};
    detail::report(a_pStatus, statusFromErrno(a_code), kLocation);
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
