/*
 * Keeps a Windows-style last error for each thread and translates POSIX errno values into those
 * error numbers. A failing system call's errno goes through the translation into the thread's
 * slot, from which it can be read back later and turned into a fixed message text. The translation
 * and the message lookup are pure functions; only the setters change the slot.
 */
#include "platform/lasterror.h"

#include <cerrno>

namespace qzplat {
namespace {

// Each thread starts at kErrorSuccess and sees only its own errors, so an error must be read on
// the thread that set it.
thread_local uint32_t t_lastError = kErrorSuccess;

struct tMessage {
    uint32_t error;
    const char* text;
};

// Each text ends in "\r\n", so a caller that puts it inside a line of its own must strip the
// ending. An error number added to the enum needs an entry here too, or errorMessage returns null
// for it.
const tMessage kMessages[] = {
    {kErrorSuccess, "The operation completed successfully.\r\n"},
    {kErrorInvalidFunction, "Incorrect function.\r\n"},
    {kErrorFileNotFound, "The system cannot find the file specified.\r\n"},
    {kErrorPathNotFound, "The system cannot find the path specified.\r\n"},
    {kErrorTooManyOpenFiles, "The system cannot open the file.\r\n"},
    {kErrorAccessDenied, "Access is denied.\r\n"},
    {kErrorInvalidHandle, "The handle is invalid.\r\n"},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command.\r\n"},
    {kErrorInvalidData, "The data is invalid.\r\n"},
    {kErrorOutOfMemory, "Not enough memory resources are available to complete this operation.\r\n"},
    {kErrorNoMoreFiles, "There are no more files.\r\n"},
    {kErrorWriteFault, "The system cannot write to the specified device.\r\n"},
    {kErrorReadFault, "The system cannot read from the specified device.\r\n"},
    {kErrorGenFailure, "A device attached to the system is not functioning.\r\n"},
    {kErrorSharingViolation,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {kErrorLockViolation,
     "The process cannot access the file because another process has locked a portion of the "
     "file.\r\n"},
    {kErrorHandleEof, "Reached the end of the file.\r\n"},
    {kErrorNotSupported, "The request is not supported.\r\n"},
    {kErrorFileExists, "The file exists.\r\n"},
    {kErrorInvalidParameter, "The parameter is incorrect.\r\n"},
    {kErrorBrokenPipe, "The pipe has been ended.\r\n"},
    {kErrorDiskFull, "There is not enough space on the disk.\r\n"},
    {kErrorSemTimeout, "The semaphore timeout period has expired.\r\n"},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small.\r\n"},
    {kErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {kErrorModNotFound, "The specified module could not be found.\r\n"},
    {kErrorProcNotFound, "The specified procedure could not be found.\r\n"},
    {kErrorDirNotEmpty, "The directory is not empty.\r\n"},
    {kErrorBusy, "The requested resource is in use.\r\n"},
    {kErrorAlreadyExists, "Cannot create a file when that file already exists.\r\n"},
    {kErrorBadExeFormat, "The module is not a valid application.\r\n"},
    {kErrorEnvVarNotFound, "The system could not find the environment option that was entered.\r\n"},
    {kErrorFilenameExcedRange, "The filename or extension is too long.\r\n"},
    {kErrorMoreData, "More data is available.\r\n"},
    {kErrorWaitTimeout, "The wait operation timed out.\r\n"},
    {kErrorNoMoreItems, "No more data is available.\r\n"},
    {kErrorDirectory, "The directory name is invalid.\r\n"},
    {kErrorIoPending, "Overlapped I/O operation is in progress.\r\n"},
    {kErrorBadDb, "The configuration registry database is corrupt.\r\n"},
    {kErrorBadKey, "The configuration registry key is invalid.\r\n"},
    {kErrorCantOpenKey, "The configuration registry key could not be opened.\r\n"},
    {kErrorCantRead, "The configuration registry key could not be read.\r\n"},
    {kErrorCantWrite, "The configuration registry key could not be written.\r\n"},
    {kErrorKeyDeleted, "The configuration registry key has been marked for deletion.\r\n"},
    {kErrorNoUnicodeTranslation,
     "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {kErrorNotFound, "Element not found.\r\n"},
};

} // namespace

// Reading does not reset the value; it stays until the thread sets another.
uint32_t getLastError() { return t_lastError; }

void setLastError(uint32_t a_error) { t_lastError = a_error; }

// Several errno values share one Windows number, so the result cannot be mapped back to the errno.
uint32_t errorFromErrno(int a_errno) {
    switch (a_errno) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    // Missing rights and a read-only file system both come out as access denied (5).
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EEXIST:
        return kErrorFileExists;
    case EINVAL:
        return kErrorInvalidParameter;
    case EPIPE:
        return kErrorBrokenPipe;
    case ENOSPC:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorFilenameExcedRange;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    case EBUSY:
        return kErrorBusy;
    // On Linux EAGAIN has the same value as EWOULDBLOCK, so it is covered here, and a separate
    // case for it would not compile.
    case EWOULDBLOCK:
        return kErrorLockViolation;
    // Gives the wait timeout (258), not kErrorSemTimeout (121); code that tests for a timeout
    // after a translated errno must compare with 258.
    case ETIMEDOUT:
        return kErrorWaitTimeout;
    case EISDIR:
        return kErrorDirectory;
    case ENOTSUP:
        return kErrorNotSupported;
    case EIO:
        return kErrorGenFailure;
    // Any errno not listed, EINTR for example, becomes 31, the same as EIO, so a caller that must
    // tell them apart has to look at errno itself.
    default:
        return kErrorGenFailure;
    }
}

// Call it directly after the failing call, because any library call in between may change errno.
// With errno at 0 it stores kErrorSuccess; after ENOENT it stores and returns 2.
uint32_t setLastErrorFromErrno() {
    uint32_t l_error = errorFromErrno(errno);
    t_lastError = l_error;
    return l_error;
}

// Takes Windows error numbers, not errno values: an errno has to pass through errorFromErrno
// first, or it may match an unrelated text. The returned text is static and must not be freed.
const char* errorMessage(uint32_t a_error) {
    for (const auto& l_message : kMessages) {
        if (l_message.error == a_error) {
            return l_message.text;
        }
    }
    return nullptr;
}

} // namespace qzplat
