/*
 * Opens, creates and describes files through POSIX calls for callers that pass UTF-16 paths. Paths
 * are converted first, opens are repeated when a signal interrupts them, and existing files are
 * opened without blocking and kept only if the descriptor proves to be a regular file. Callers
 * read errno after a failure, so cleanup code saves it around close and unlink, which may change
 * it. Regular and lock file opens also set the last error, while the other functions report
 * through errno alone.
 */
#include "platform/sharedfile.h"

#include "platform/files.h"
#include "platform/lasterror.h"
#include "platform/utf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qzplat {
namespace {

// A null path and one that cannot be converted both give EINVAL; a_rOut is meant for use only
// after true.
bool toFileSystemPath(const char16_t* a_path, std::string& a_rOut) {
    if (a_path == nullptr || !nativePathStrict(std::u16string_view(a_path), a_rOut)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// a_mode matters only with O_CREAT; other callers pass 0.
int openRetrying(const char* a_pPath, int a_flags, mode_t a_mode) {
    int l_fd;
    do {
        l_fd = ::open(a_pPath, a_flags | O_CLOEXEC, a_mode);
    } while (l_fd < 0 && errno == EINTR);
    return l_fd;
}

// Sets the last error of a failed open the way streamOpen does, keeping errno.
void reportOpenFailure(const char16_t* a_path) {
    // Saved because the calls below may change errno, and put back for the caller.
    const int l_errno = errno;
    setLastError(l_errno == ENOENT || l_errno == ENOTDIR ? missingPathError(a_path)
                                                         : errorFromErrno(l_errno));
    errno = l_errno;
}

// Keeps a descriptor that opened without waiting only when it is a regular file, and lets it
// block again. -1 with errno ENOTSUP (descriptor closed) otherwise.
int keepRegular(int a_fd) {
    struct stat l_info;
    // Asks about the open descriptor, not the path, so the answer holds for this very file even if
    // the name is given to another one meanwhile.
    const bool l_known = ::fstat(a_fd, &l_info) == 0;
    if (!l_known || !S_ISREG(l_info.st_mode)) {
        const int l_errno = l_known ? ENOTSUP : errno;
        ::close(a_fd);
        errno = l_errno;
        return -1;
    }
    const int l_flags = ::fcntl(a_fd, F_GETFL);
    // Clears the one flag and keeps the rest. Non-blocking mode was needed for the open alone,
    // where a FIFO could wait for its other end.
    if (l_flags < 0 || ::fcntl(a_fd, F_SETFL, l_flags & ~O_NONBLOCK) != 0) {
        const int l_errno = errno;
        ::close(a_fd);
        errno = l_errno;
        return -1;
    }
    return a_fd;
}

// The errors after which opening for reading may still succeed.
bool refusedForWriting(int a_errno) {
    return a_errno == EACCES || a_errno == EPERM || a_errno == EROFS;
}

} // namespace

FILE* regularFileOpen(const char16_t* a_path, tFileAccess a_access) {
    std::string l_path;
    if (!toFileSystemPath(a_path, l_path)) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    const bool l_write = a_access == tFileAccess::kReadWrite;
    // O_NOCTTY keeps a terminal named by the path from becoming the process's controlling one
    // before keepRegular refuses it.
    int l_fd =
        openRetrying(l_path.c_str(), (l_write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY, 0);
    if (l_fd >= 0) {
        l_fd = keepRegular(l_fd);
    }
    FILE* const l_pStream = l_fd >= 0 ? ::fdopen(l_fd, l_write ? "r+b" : "rb") : nullptr;
    if (l_pStream == nullptr) {
        // fdopen takes over the descriptor only when it succeeds, so after a failure it must be
        // closed here.
        if (l_fd >= 0) {
            const int l_errno = errno;
            ::close(l_fd);
            errno = l_errno;
        }
        reportOpenFailure(a_path);
    }
    return l_pStream;
}

int getFileOwnership(int a_fd, tFileOwnership& a_rOut) {
    struct stat l_info;
    if (::fstat(a_fd, &l_info) != 0) {
        return -1;
    }
    // Drops the file type bits: 0100644 becomes 0644.
    a_rOut.mode = static_cast<uint32_t>(l_info.st_mode & 07777);
    a_rOut.owner = static_cast<uint32_t>(l_info.st_uid);
    a_rOut.group = static_cast<uint32_t>(l_info.st_gid);
    return 0;
}

int setFileOwnership(int a_fd, const tFileOwnership& a_rOwnership) {
    struct stat l_info;
    if (::fstat(a_fd, &l_info) != 0) {
        return -1;
    }
    const auto l_owner = static_cast<uid_t>(a_rOwnership.owner);
    const auto l_group = static_cast<gid_t>(a_rOwnership.group);
    // Nothing is changed when both already match, which spares an unprivileged process a call that
    // could be refused.
    if (l_info.st_uid != l_owner || l_info.st_gid != l_group) {
        // Only a privileged process gives a file away; a member of the group may still set it.
        if (::fchown(a_fd, l_owner, l_group) != 0 && l_info.st_gid != l_group) {
            // An owner of -1 means leave it as it is. This second try is made only when the group
            // still differs, and its result is ignored because a refusal is allowed.
            static_cast<void>(::fchown(a_fd, static_cast<uid_t>(-1), l_group));
        }
    }
    // After the owner: changing it clears the set-id bits.
    return ::fchmod(a_fd, static_cast<mode_t>(a_rOwnership.mode & 07777));
}

bool finalPath(const char16_t* a_path, std::u16string& a_rOut) {
    std::string l_path;
    if (!toFileSystemPath(a_path, l_path)) {
        return false;
    }
    // With a null buffer realpath allocates the result, so it is released with free. It fails when
    // the file does not exist.
    const std::unique_ptr<char, decltype(&std::free)> l_pResolved(
        ::realpath(l_path.c_str(), nullptr), &std::free);
    if (l_pResolved == nullptr) {
        return false;
    }
    // File names on Linux are plain bytes and need not be UTF-8; one that is not cannot be
    // returned as UTF-16.
    if (!utf8ToUtf16(l_pResolved.get(), a_rOut, tConversion::kStrict)) {
        errno = EILSEQ;
        return false;
    }
    return true;
}

FILE* createPrivateFile(const char16_t* a_path) {
    std::string l_path;
    if (!toFileSystemPath(a_path, l_path)) {
        return nullptr;
    }
    // O_CREAT with O_EXCL makes the existence check and the creation one step, so two processes
    // cannot both create the file.
    const int l_fd = openRetrying(l_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    FILE* const l_pStream = l_fd >= 0 ? ::fdopen(l_fd, "wb") : nullptr;
    // The file is this call's own creation, so it is removed as well as closed; left behind, it
    // would make the next attempt fail with EEXIST.
    if (l_pStream == nullptr && l_fd >= 0) {
        const int l_errno = errno;
        ::close(l_fd);
        ::unlink(l_path.c_str());
        errno = l_errno;
    }
    return l_pStream;
}

int openLockFile(const char16_t* a_path, const char16_t* a_like) {
    std::string l_path;
    std::string l_like;
    if (!toFileSystemPath(a_path, l_path) || !toFileSystemPath(a_like, l_like)) {
        setLastError(kErrorInvalidParameter);
        return -1;
    }
    struct stat l_likeInfo;
    // stat follows links, so the attributes come from the file itself and not from a link to it.
    const bool l_hasLike = ::stat(l_like.c_str(), &l_likeInfo) == 0;
    // Created private and then given the file's attributes, so that it is never more open.
    int l_fd = openRetrying(l_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW,
                            l_hasLike ? 0600 : 0666);
    if (l_fd >= 0 && l_hasLike) {
        // Only the permission bits are taken over: a file with mode 04755 gives a lock file with
        // 0755.
        const tFileOwnership l_ownership = {static_cast<uint32_t>(l_likeInfo.st_mode & 0777),
                                            static_cast<uint32_t>(l_likeInfo.st_uid),
                                            static_cast<uint32_t>(l_likeInfo.st_gid)};
        // A new lock file that cannot get its attributes is removed, so later openers do not find
        // it with the wrong ones.
        if (setFileOwnership(l_fd, l_ownership) != 0) {
            const int l_errno = errno;
            ::close(l_fd);
            ::unlink(l_path.c_str());
            errno = l_errno;
            l_fd = -1;
        }
    } else if (l_fd < 0 && errno == EEXIST) {
        // The file was there already, so its attributes are left alone and O_CREAT is not used.
        l_fd = openRetrying(l_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
        if (l_fd < 0 && refusedForWriting(errno)) {
            l_fd = openRetrying(l_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
        }
    }
    if (l_fd >= 0) {
        // Applies to new and existing lock files alike, and also returns the descriptor to
        // blocking mode.
        l_fd = keepRegular(l_fd);
    }
    if (l_fd < 0) {
        reportOpenFailure(a_path);
    }
    return l_fd;
}

} // namespace qzplat
