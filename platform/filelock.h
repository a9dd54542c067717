// Whole-file locks that never wait.
//
// The lock belongs to the open file description behind the descriptor (flock): two opens of one
// file conflict even inside one process, and closing another descriptor of the file does not
// drop it. Classic fcntl record locks have neither property and are not used. A second lock
// through the same description changes the kind of lock it holds instead of conflicting.
#pragma once

namespace qzplat {

enum class tFileLockKind { kShared, kExclusive };

// Locks the whole file open on a_fd. False with the last error 33 when another description
// holds a conflicting lock, 6 for a bad descriptor, or another number for other failures.
bool lockWholeFile(int a_fd, tFileLockKind a_kind);

// Releases the lock; a file that is not locked is no error. False with the last error set.
bool unlockWholeFile(int a_fd);

} // namespace qzplat
