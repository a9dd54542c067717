// The thread's last error, in Windows error numbers, and their message texts.
#pragma once

#include <cstdint>

namespace qzplat {

// Windows error numbers the platform layer produces.
enum : uint32_t {
    kErrorSuccess = 0,
    kErrorInvalidFunction = 1,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidData = 13,
    kErrorOutOfMemory = 14,
    kErrorNoMoreFiles = 18,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorHandleEof = 38,
    kErrorNotSupported = 50,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorBrokenPipe = 109,
    kErrorDiskFull = 112,
    kErrorSemTimeout = 121,
    kErrorInsufficientBuffer = 122,
    kErrorInvalidName = 123,
    kErrorModNotFound = 126,
    kErrorProcNotFound = 127,
    kErrorDirNotEmpty = 145,
    kErrorBusy = 170,
    kErrorAlreadyExists = 183,
    kErrorBadExeFormat = 193,
    kErrorEnvVarNotFound = 203,
    kErrorFilenameExcedRange = 206,
    kErrorMoreData = 234,
    kErrorWaitTimeout = 258,
    kErrorNoMoreItems = 259,
    kErrorDirectory = 267,
    kErrorIoPending = 997,
    kErrorBadDb = 1009,
    kErrorBadKey = 1010,
    kErrorCantOpenKey = 1011,
    kErrorCantRead = 1012,
    kErrorCantWrite = 1013,
    kErrorKeyDeleted = 1018,
    kErrorNoUnicodeTranslation = 1113,
    kErrorNotFound = 1168,
};

uint32_t getLastError();
void setLastError(uint32_t a_error);

// The Windows error number for a POSIX errno value.
uint32_t errorFromErrno(int a_errno);

// Sets the last error from errno and returns it.
uint32_t setLastErrorFromErrno();

// The fixed message text of an error number the layer produces ("...\r\n"), or null.
const char* errorMessage(uint32_t a_error);

} // namespace qzplat
