/*
 * Takes and drops flock locks through one helper that repeats interrupted calls and turns errno
 * into the last error. LOCK_NB makes a conflicting lock fail at once instead of waiting for its
 * holder.
 */
#include "platform/filelock.h"

#include "platform/lasterror.h"

#include <cerrno>
#include <sys/file.h>

namespace qzplat {
namespace {

bool callFlock(int a_fd, int a_operation) {
    int l_result;
    do {
        l_result = flock(a_fd, a_operation);
    } while (l_result != 0 && errno == EINTR);
    if (l_result != 0) {
        setLastErrorFromErrno(); // EWOULDBLOCK becomes 33
        return false;
    }
    return true;
}

} // namespace

bool lockWholeFile(int a_fd, tFileLockKind a_kind) {
    const int l_kind = a_kind == tFileLockKind::kShared ? LOCK_SH : LOCK_EX;
    return callFlock(a_fd, l_kind | LOCK_NB);
}

bool unlockWholeFile(int a_fd) {
    return callFlock(a_fd, LOCK_UN);
}

} // namespace qzplat
