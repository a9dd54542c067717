// The whole-file lock of the file-access library: a cross-process lock that never waits.
//
// The lock belongs to the open file description behind the descriptor: two opens of one file
// conflict even inside one process. A caller that wants to wait retries.
#pragma once

#include "foundation/status/tQzJsonStatus.h"
#include "platform/sync.h"

#include <cstdio>
#include <memory>

namespace qzfiskel {

class tFileLock {
public:
    // Over a descriptor that the caller keeps open and closes. When the status holds no error,
    // creates the lock's event; a failure records -52008 and leaves no event.
    tFileLock(int a_fd, tQzJsonStatus* a_pStatus);
    // Over the descriptor of a stream; throws qzerr::Exception with the failure's status.
    explicit tFileLock(FILE* a_pStream);
    tFileLock(const tFileLock&) = delete;
    tFileLock& operator=(const tFileLock&) = delete;
    ~tFileLock();

    // True when the whole file is now locked, shared or exclusive. False with nothing recorded
    // when another holder's lock conflicts (or the status already holds an error); any other
    // failure records -52008 with the operating-system error.
    bool lock(bool a_shared, tQzJsonStatus* a_pStatus);

    // Releases the whole-file lock; reports nothing, and a file that is not locked is no error.
    void unlock();

private:
    void init(tQzJsonStatus* a_pStatus);

    int m_Fd;
    std::unique_ptr<qzplat::tEvent> m_pEvent;
};

} // namespace qzfiskel
