// A small file that several processes read and rewrite: opened without waiting on what is not a
// regular file, guarded by a lock file beside it, and replaced by a new file that keeps what the
// old one had (mode, owner, the link that pointed at it).
//
// Paths are UTF-16 with "\" or "/" as separator. Descriptors are opened close-on-exec.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qzplat {

enum class tFileAccess { kReadWrite, kReadOnly };

// A stream ("r+b" or "rb") on the file at a_path, without sharing restrictions. Opening never
// waits: a FIFO, a device or a folder is refused with errno ENOTSUP (the last error 50, 267 for
// a folder opened for writing). Null with the last error set as streamOpen sets it (2 or 3 for
// a missing file, 5 for one this process may not open so) and errno kept.
FILE* regularFileOpen(const char16_t* a_path, tFileAccess a_access);

// The permission bits (with set-id and sticky), owner and group of a file.
struct tFileOwnership {
    uint32_t mode = 0;
    uint32_t owner = 0;
    uint32_t group = 0;
};

// Of the file open on a_fd. 0, or -1 with errno.
int getFileOwnership(int a_fd, tFileOwnership& a_rOut);

// Gives the file open on a_fd the owner and group where this process may (the group alone when
// only that is allowed; a refusal is no error), then the mode. 0, or -1 with errno.
int setFileOwnership(int a_fd, const tFileOwnership& a_rOwnership);

// The file that a_path names once every symbolic link on the way is followed: the one to
// replace. False with errno.
bool finalPath(const char16_t* a_path, std::u16string& a_rOut);

// Creates a new file that only its owner can read and write, failing when the name exists (a
// link included). A write-only stream ("wb"), or null with errno.
FILE* createPrivateFile(const char16_t* a_path);

// Opens the lock file at a_path, creating it when it is missing with the permission bits, owner
// and group of the file at a_like (the ordinary ones when that does not exist). Read-write, or
// read-only where it cannot be opened for writing: a whole-file lock needs no write access. A
// lock file that is not a regular file is refused (ENOTSUP). A descriptor, or -1 with errno and
// the last error set.
int openLockFile(const char16_t* a_path, const char16_t* a_like);

} // namespace qzplat
