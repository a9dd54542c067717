// Status codes of the PXISA configuration and the mapping of C error numbers and ini-library
// codes onto them.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {

enum : int32_t {
    kStatusPXISAConfigurationLocked = -26808, // the file lock was not obtained in time
    kConfigErrorFailed = -50003,
    kConfigErrorNotFound = -50005,
    kConfigErrorUnknown = -50150,
    kConfigErrorIniLibrary = -50175,
    kConfigErrorNoFolder = -50202, // no common application-data folder
    kConfigErrorNoSpace = -50203,
    kConfigErrorCannotOpen = -50204,
    kConfigErrorRead = -50207,
    kConfigErrorReadOnly = -50208, // a write to a storage opened read-only
    kConfigErrorIo = -50209,
    kConfigErrorNoMemory = -50352,
};

// Records the status code of a negative C error number or ini-library code (0 counts as a
// failure too) by the usual precedence, with the place and no details:
//   -5021..-5024 -50175; -5001, -5003, -5004, -13, -22, -24 -50204; -5002 -50207; -28 -50203;
//   -12 -50352; -5 -50209; -2 -50005; 0 -50003; anything else -50150.
void SetStatusFromErrno(int32_t a_code, tQzJsonStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
