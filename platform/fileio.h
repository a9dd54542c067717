// File I/O in the manner of the C runtime's descriptor calls, on POSIX descriptors opened
// close-on-exec. Paths are UTF-16 with "\" or "/" as separator. Failures answer -1 with errno.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qzplat {

// Open flags, with the C runtime's values.
enum : uint32_t {
    kOpenReadOnly = 0x0000,
    kOpenWriteOnly = 0x0001,
    kOpenReadWrite = 0x0002,
    kOpenCreate = 0x0100,
    kOpenTruncate = 0x0200,
    kOpenExclusive = 0x0400, // with kOpenCreate: fails (EEXIST) when the file exists
    kOpenBinary = 0x8000,
};

// Permissions of a created file (subject to the umask).
enum : uint32_t {
    kPermissionWrite = 0x0080,
    kPermissionRead = 0x0100,
};

enum : int { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// A descriptor, or -1 (EINVAL for unknown flags or a path that is not valid UTF-16).
int fileOpen(const char16_t* a_path, uint32_t a_flags, uint32_t a_permission);
// Reads until a_count bytes or the end of the file; the count read, or -1.
int64_t fileRead(int a_fd, void* a_buffer, uint32_t a_count);
// The new position, or -1.
int64_t fileSeek(int a_fd, int64_t a_offset, int a_origin);
int fileClose(int a_fd);
// 0 with the size of the file a path names, or -1.
int fileSize(const char16_t* a_path, int64_t* a_pSize);

// Renames a_source to a_target, replacing an existing target in one step (MoveFileEx with
// MOVEFILE_REPLACE_EXISTING). 0, or -1.
int fileReplace(const char16_t* a_source, const char16_t* a_target);

// Removes a file. 0, or -1.
int fileRemove(const char16_t* a_path);

// A stream in the C mode a_pMode ("r+b" and the like), opened close-on-exec and without sharing
// restrictions. Null with the last error set: 2 for a missing file, 3 when its folder is missing
// too, 87 for a null argument or a path that is not valid UTF-16, others after errno; errno
// stays as the failed open left it (EINVAL for a bad argument).
FILE* streamOpen(const char16_t* a_path, const char* a_pMode);

// The descriptor under a stream, or -1 for null.
int streamDescriptor(FILE* a_pStream);

// Sets the length of the file open on a_fd. 0, or -1 with errno.
int fileTruncate(int a_fd, int64_t a_length);

// Commits what was written to the file open on a_fd to the disk (_commit). 0, or -1 with errno.
int fileCommit(int a_fd);

// A write-only stream into a growing memory block (open_memstream). After a flush or close,
// *a_ppBuffer holds the bytes written, followed by a NUL, and *a_pSize their count; the caller
// frees *a_ppBuffer with std::free after closing the stream. Null with errno on failure.
FILE* memoryStreamOpen(char** a_ppBuffer, size_t* a_pSize);

} // namespace qzplat
