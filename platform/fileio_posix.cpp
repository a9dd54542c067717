/*
 * Maps C-runtime style file calls to POSIX ones. Paths pass through toFileSystemPath(), which
 * converts them strictly and sets EINVAL for those it refuses, so a damaged name cannot reach a
 * different file. Opening, reading, truncating and committing start again when a signal interrupts
 * them. Results are reported through errno; streamOpen() sets the last error as well.
 */
#include "platform/fileio.h"

#include "platform/files.h"
#include "platform/lasterror.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qzplat {
namespace {

// Sets errno itself, since nativePathStrict() reports a refusal just by its result. a_rOut is then
// unchanged.
bool toFileSystemPath(const char16_t* a_path, std::string& a_rOut) {
    if (a_path == nullptr) {
        errno = EINVAL;
        return false;
    }
    if (!nativePathStrict(std::u16string_view(a_path), a_rOut)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace

int fileOpen(const char16_t* a_path, uint32_t a_flags, uint32_t a_permission) {
    // kOpenReadOnly is 0 and has no bit to list. kOpenBinary is accepted but changes nothing
    // below, as POSIX files have no text mode.
    constexpr uint32_t kKnown = kOpenWriteOnly | kOpenReadWrite | kOpenCreate | kOpenTruncate |
                                kOpenExclusive | kOpenBinary;
    // Write-only and read-write together (1 | 2 = 3) name no access mode and are refused like
    // unknown bits.
    if ((a_flags & ~kKnown) != 0 ||
        (a_flags & (kOpenWriteOnly | kOpenReadWrite)) == (kOpenWriteOnly | kOpenReadWrite)) {
        errno = EINVAL;
        return -1;
    }
    std::string l_path;
    if (!toFileSystemPath(a_path, l_path)) {
        return -1;
    }
    int l_flags = O_CLOEXEC;
    l_flags |= (a_flags & kOpenReadWrite)   ? O_RDWR
               : (a_flags & kOpenWriteOnly) ? O_WRONLY
                                            : O_RDONLY;
    if (a_flags & kOpenCreate) {
        l_flags |= O_CREAT;
    }
    if (a_flags & kOpenTruncate) {
        l_flags |= O_TRUNC;
    }
    if (a_flags & kOpenExclusive) {
        l_flags |= O_EXCL;
    }
    // The single read and write permissions are spread over owner, group and others: both together
    // give 0666, which a umask of 022 cuts to 0644.
    mode_t l_mode = 0;
    if (a_permission & kPermissionRead) {
        l_mode |= S_IRUSR | S_IRGRP | S_IROTH;
    }
    if (a_permission & kPermissionWrite) {
        l_mode |= S_IWUSR | S_IWGRP | S_IWOTH;
    }
    int l_fd;
    do {
        l_fd = ::open(l_path.c_str(), l_flags, l_mode);
    } while (l_fd < 0 && errno == EINTR);
    return l_fd;
}

int64_t fileRead(int a_fd, void* a_buffer, uint32_t a_count) {
    auto* l_pOut = static_cast<char*>(a_buffer);
    uint64_t l_done = 0;
    while (l_done < a_count) {
        const ssize_t l_got = ::read(a_fd, l_pOut + l_done, a_count - l_done);
        if (l_got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes already read are not thrown away: when 60 of 100 bytes arrived before the
            // error, the answer is 60. A lasting error then shows as -1 on the next call.
            return l_done > 0 ? static_cast<int64_t>(l_done) : -1;
        }
        if (l_got == 0) {
            break;
        }
        l_done += static_cast<uint64_t>(l_got);
    }
    return static_cast<int64_t>(l_done);
}

int64_t fileSeek(int a_fd, int64_t a_offset, int a_origin) {
    // The SEEK_ values are not negative, so -1 can stand for an unknown origin.
    const int l_whence = a_origin == kSeekSet   ? SEEK_SET
                         : a_origin == kSeekCur ? SEEK_CUR
                         : a_origin == kSeekEnd ? SEEK_END
                                                : -1;
    if (l_whence < 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int64_t>(::lseek(a_fd, static_cast<off_t>(a_offset), l_whence));
}

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
int fileClose(int a_fd) {
    return ::close(a_fd);
}

int fileSize(const char16_t* a_path, int64_t* a_pSize) {
    std::string l_path;
    if (a_pSize == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (!toFileSystemPath(a_path, l_path)) {
        return -1;
    }
    struct stat l_stat;
    // stat follows symbolic links, so the size is that of the target. On failure *a_pSize keeps
    // its value.
    if (::stat(l_path.c_str(), &l_stat) != 0) {
        return -1;
    }
    *a_pSize = static_cast<int64_t>(l_stat.st_size);
    return 0;
}

int fileReplace(const char16_t* a_source, const char16_t* a_target) {
    std::string l_source;
    std::string l_target;
    if (!toFileSystemPath(a_source, l_source) || !toFileSystemPath(a_target, l_target)) {
        return -1;
    }
    // rename() swaps the name in one step but works only within one file system; across two it
    // fails with EXDEV.
    return std::rename(l_source.c_str(), l_target.c_str());
}

int fileRemove(const char16_t* a_path) {
    std::string l_path;
    if (!toFileSystemPath(a_path, l_path)) {
        return -1;
    }
    return ::unlink(l_path.c_str());
}

FILE* streamOpen(const char16_t* a_path, const char* a_pMode) {
    std::string l_path;
    if (a_pMode == nullptr || !toFileSystemPath(a_path, l_path)) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    // The "e" asks fopen for close-on-exec: "r+b" becomes "r+be".
    const std::string l_mode = std::string(a_pMode) + "e";
    FILE* l_pStream;
    do {
        l_pStream = std::fopen(l_path.c_str(), l_mode.c_str());
    } while (l_pStream == nullptr && errno == EINTR);
    if (l_pStream == nullptr) {
        const int l_errno = errno;
        // Both codes can mean a missing file or a missing folder, so missingPathError() looks at
        // the folder to choose between 2 and 3.
        setLastError(l_errno == ENOENT || l_errno == ENOTDIR ? missingPathError(a_path)
                                                             : errorFromErrno(l_errno));
        // Callers report the C error too; the folder probe above may have changed it.
        errno = l_errno;
    }
    return l_pStream;
}

int streamDescriptor(FILE* a_pStream) {
    return a_pStream != nullptr ? ::fileno(a_pStream) : -1;
}

// A length beyond the current end fills the gap with zero bytes. The descriptor's position does
// not move, even when it ends up past the new end.
int fileTruncate(int a_fd, int64_t a_length) {
    int l_result;
    do {
        l_result = ::ftruncate(a_fd, static_cast<off_t>(a_length));
    } while (l_result != 0 && errno == EINTR);
    return l_result;
}

// fsync covers what has reached the kernel. Data still in the buffer of a stream over this
// descriptor must be flushed first.
int fileCommit(int a_fd) {
    int l_result;
    do {
        l_result = ::fsync(a_fd);
    } while (l_result != 0 && errno == EINTR);
    return l_result;
}

FILE* memoryStreamOpen(char** a_ppBuffer, size_t* a_pSize) {
    if (a_ppBuffer == nullptr || a_pSize == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return ::open_memstream(a_ppBuffer, a_pSize);
}

} // namespace qzplat
