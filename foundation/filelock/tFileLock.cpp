/*
 * Puts a non-waiting lock on a whole file through a borrowed descriptor, and turns system failures
 * into -52008 records. Both constructors store the descriptor and share init, which creates the
 * event; lock and unlock then work on the descriptor alone. A conflict with another holder is an
 * ordinary false from lock, so callers tell it from a failure by looking at the status code.
 */
#include "foundation/filelock/tFileLock.h"

#include "foundation/qzerr/StatusGuard.h"
#include "foundation/qzerr/errorContext.h"
#include "foundation/status/qzJsonWriter.h"
#include "platform/fileio.h"
#include "platform/filelock.h"
#include "platform/lasterror.h"

#include <new>

namespace qzfiskel {
namespace {

constexpr char kFile[] = "foundation/filelock/tFileLock.cpp";
constexpr char kOsFault[] = "qzquobeerr_osFault";

const tQzStatusLocation kEventLocation = {kFile, 41, QZ_STATUS_COMPONENT, kOsFault};
const tQzStatusLocation kUnlockLocation = {kFile, 72, QZ_STATUS_COMPONENT, kOsFault};
const tQzStatusLocation kLockLocation = {kFile, 120, QZ_STATUS_COMPONENT, kOsFault};

// Records -52008 with the thread's last error, which is taken first.
void recordOsFault(tQzJsonStatus* a_pStatus, const tQzStatusLocation& a_rLocation) {
    const qzerr::Win32ErrorText l_error;
    if (a_pStatus != nullptr && qzerr::SetError(a_pStatus, qzquobeerr_osFault, &a_rLocation)) {
        qzerr::AddWin32Error(qzerr::GetJsonCursor(a_pStatus), l_error);
    }
}

} // namespace

tFileLock::tFileLock(int a_fd, tQzJsonStatus* a_pStatus) : m_Fd(a_fd) {
    init(a_pStatus);
}

tFileLock::tFileLock(FILE* a_pStream) : m_Fd(qzplat::streamDescriptor(a_pStream)) {
    // The guard's status receives init's error, which leaves this constructor as an exception.
    qzerr::StatusGuard l_guard;
    init(l_guard.status());
}

tFileLock::~tFileLock() = default;

void tFileLock::init(tQzJsonStatus* a_pStatus) {
    if (a_pStatus != nullptr && a_pStatus->code < 0) {
        return;
    }
    // Auto-reset, not signalled.
    m_pEvent.reset(new (std::nothrow) qzplat::tEvent(qzplat::tEventReset::kAuto, false));
    if (!m_pEvent) {
        // A nothrow new sets no system error, so one is set here for recordOsFault to pick up.
        qzplat::setLastError(qzplat::kErrorNotEnoughMemory);
        recordOsFault(a_pStatus, kEventLocation);
    }
}

bool tFileLock::lock(bool a_shared, tQzJsonStatus* a_pStatus) {
    if (a_pStatus != nullptr && a_pStatus->code < 0) {
        return false;
    }
    const auto l_kind =
        a_shared ? qzplat::tFileLockKind::kShared : qzplat::tFileLockKind::kExclusive;
    if (qzplat::lockWholeFile(m_Fd, l_kind)) {
        return true;
    }
    // With a null status a failure looks the same as a conflict: both give false and nothing is
    // recorded.
    if (qzplat::getLastError() != qzplat::kErrorLockViolation) {
        recordOsFault(a_pStatus, kLockLocation);
    }
    return false;
}

void tFileLock::unlock() {
    if (qzplat::unlockWholeFile(m_Fd)) {
        return;
    }
    // Recorded for the error's details only: the caller learns nothing.
    tQzJsonStatus l_status;
    recordOsFault(&l_status, kUnlockLocation);
    // The status is local, so its text is given back through its own resize function before it
    // goes out of scope.
    if (l_status.text != nullptr) {
        l_status.resize(&l_status, 0);
    }
}

} // namespace qzfiskel
