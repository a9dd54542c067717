/*
 * Opens a file as a whole text, creating it when missing, and rewrites it under a lock. The
 * constructor converts the path, opens the stream with retries and prepares the file lock without
 * taking it. update is the full cycle: it locks a side file, or the target when there is none,
 * passes the target's text to the edit and gives the result to replace. That writes a temporary
 * file and moves it over the target, or falls back to writeAll in place. Failures leave as
 * exceptions built from errno and the last error, so both must survive from the failed call to the
 * throw.
 */
#include "foundation/jsonfile/tLockableFile.h"

#include "foundation/qzerr/Exception.h"
#include "foundation/qzerr/StatusGuard.h"
#include "foundation/qzerr/errorContext.h"
#include "foundation/status/qzJsonWriter.h"
#include "foundation/status/statusCodes.h"
#include "foundation/status/tStatus.h"
#include "platform/fileio.h"
#include "platform/guid.h"
#include "platform/lasterror.h"
#include "platform/sharedfile.h"
#include "platform/utf.h"

#include <atomic>
#include <cerrno>
#include <string>

namespace qzjsonconfig {
namespace {

constexpr int kAttempts = 6;
constexpr uint32_t kRetryDelayMs = 10;
// Another writer's update takes milliseconds; one that holds the lock for 5 s is stuck.
constexpr int kLockWaits = 100;
constexpr uint32_t kLockDelayMs = 50;

const tQzStatusLocation kOpenLocation = {"foundation/jsonfile/tLockableFile.cpp", 113,
                                         QZ_STATUS_COMPONENT,
                                         "nQZQUOBES100::tStatus::kResourceNotFound"};

constexpr size_t kReadChunk = 128;

std::atomic<tLockableFile::tRetryWait> g_pfRetryWait{nullptr};

void waitBeforeRetry(uint32_t a_milliseconds = kRetryDelayMs) {
    // The acquire load pairs with the release store in setRetryWait: whatever the caller prepared
    // before installing its function is visible when it runs here.
    const tLockableFile::tRetryWait l_pfWait = g_pfRetryWait.load(std::memory_order_acquire);
    if (l_pfWait != nullptr) {
        l_pfWait(a_milliseconds);
    } else {
        qzplat::sleepMs(a_milliseconds);
    }
}

bool refusedForWriting(int a_errno) {
    return a_errno == EACCES || a_errno == EPERM || a_errno == EROFS;
}

FILE* openExisting(const std::u16string& a_path, tLockableFile::tAccess a_access,
                   bool& a_rWritable) {
    a_rWritable = true;
    FILE* l_pStream = qzplat::regularFileOpen(a_path.c_str(), qzplat::tFileAccess::kReadWrite);
    // errno still belongs to the failed open. Only a refusal leads to the read-only attempt, and
    // only when the caller accepts that; a missing file keeps its error for openOrCreate.
    if (l_pStream == nullptr && a_access == tLockableFile::tAccess::kReadWriteOrReadOnly &&
        refusedForWriting(errno)) {
        a_rWritable = false;
        l_pStream = qzplat::regularFileOpen(a_path.c_str(), qzplat::tFileAccess::kReadOnly);
    }
    return l_pStream;
}

// Makes a missing file exist, empty; an existing one is left alone.
void createIfMissing(const std::u16string& a_path) {
    // Exclusive creation fails when the file is there, so one that another process made in the
    // meantime is not touched. The result is ignored because the open that follows decides.
    const int l_fd = qzplat::fileOpen(a_path.c_str(),
                                      qzplat::kOpenReadWrite | qzplat::kOpenCreate |
                                          qzplat::kOpenExclusive | qzplat::kOpenBinary,
                                      qzplat::kPermissionRead | qzplat::kPermissionWrite);
    if (l_fd >= 0) {
        qzplat::fileClose(l_fd);
    }
}

[[noreturn]] void throwOpenFailure(const char* a_pPath, const qzerr::Win32ErrorText& a_rError) {
    qzerr::Exception l_exception;
    tQzJsonStatus* const l_pStatus = &l_exception.status();
    qzerr::SetError(l_pStatus, nQZQUOBES100::tStatus::kResourceNotFound, &kOpenLocation);
    qzerr::AddUsageValue(qzerr::AddComment(qzerr::AddOrderedData(l_pStatus), "Failed to open file"),
                         {tLockableFile::kUsageTypeFilePath, a_pPath != nullptr ? a_pPath : ""});
    qzerr::AddWin32Error(qzerr::GetJsonCursor(l_pStatus), a_rError);
    throw l_exception;
}

// -52012 at a_line with the comment and the operating-system error of the moment.
[[noreturn]] void throwEndOfData(const char* a_pComment, uint32_t a_line) {
    if (errno != 0) {
        qzplat::setLastErrorFromErrno();
    }
    const qzerr::Win32ErrorText l_error;
    const tQzStatusLocation l_location = {__FILE__, a_line, QZ_STATUS_COMPONENT,
                                          "nQZQUOBES100::tStatus::kEndOfData"};
    qzerr::Exception l_exception;
    tQzJsonStatus* const l_pStatus = &l_exception.status();
    qzerr::SetError(l_pStatus, nQZQUOBES100::tStatus::kEndOfData, &l_location);
    qzerr::AddComment(qzerr::AddOrderedData(l_pStatus), a_pComment);
    qzerr::AddWin32Error(qzerr::GetJsonCursor(l_pStatus), l_error);
    throw l_exception;
}

// A name beside the target that no one else uses: the target's name and a random suffix.
std::u16string temporaryBeside(const std::u16string& a_target) {
    GUID l_guid{};
    if (qzplat::coCreateGuid(&l_guid) != S_OK) {
        throwEndOfData("Failed to write file", __LINE__);
    }
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string l_name = a_target + u'.';
    const auto* const l_pBytes = reinterpret_cast<const uint8_t*>(&l_guid);
    // Eight bytes of the GUID make 16 hex digits, high half first: 0x3F is written as 3f. The name
    // differs from the target's only by its suffix, so both lie in one folder and fileReplace does
    // not have to cross volumes.
    for (size_t l_index = 0; l_index < 8; ++l_index) {
        l_name += kHex[l_pBytes[l_index] >> 4];
        l_name += kHex[l_pBytes[l_index] & 0x0F];
    }
    return l_name + u".tmp";
}

// Open and create go through one strict conversion: a path that is not valid UTF-8 names no
// file, and no file of another name is created for it.
std::u16string pathOf(const char* a_pPath) {
    std::u16string l_path;
    if (a_pPath == nullptr || !qzplat::utf8ToUtf16(a_pPath, l_path, qzplat::tConversion::kStrict)) {
        // Set by hand so that the Win32ErrorText built next reports the bad path and not a stale
        // error.
        qzplat::setLastError(a_pPath == nullptr ? qzplat::kErrorInvalidParameter
                                                : qzplat::kErrorNoUnicodeTranslation);
        throwOpenFailure(a_pPath, qzerr::Win32ErrorText());
    }
    return l_path;
}

// Retrying cannot make a FIFO or a folder a file, nor a read-only file writable.
bool worthRetrying() {
    return errno != ENOTSUP && errno != EISDIR && !refusedForWriting(errno);
}

FILE* openOrCreate(const char* a_pPath, const std::u16string& a_path,
                   tLockableFile::tAccess a_access, bool& a_rWritable) {
    // The first pass only opens, so an existing file needs no create. Passes 1 to 6 create, open
    // and, on failure, wait 10 ms: at most seven opens and 60 ms of waiting before the last error
    // is thrown.
    for (int l_attempt = 0;; ++l_attempt) {
        if (l_attempt > 0) {
            createIfMissing(a_path);
        }
        if (FILE* l_pStream = openExisting(a_path, a_access, a_rWritable)) {
            return l_pStream;
        }
        // Judged before Win32ErrorText is built, since that may touch errno; l_error in turn is
        // taken before the wait can replace the last error.
        const bool l_worthRetrying = worthRetrying();
        const qzerr::Win32ErrorText l_error;
        if (!l_worthRetrying) {
            throwOpenFailure(a_pPath, l_error);
        }
        if (l_attempt > 0) {
            waitBeforeRetry();
            if (l_attempt == kAttempts) {
                throwOpenFailure(a_pPath, l_error);
            }
        }
    }
}

const tQzStatusLocation kLockLocation = {"foundation/jsonfile/tLockableFile.cpp", __LINE__,
                                         QZ_STATUS_COMPONENT, "qzquobeerr_osFault"};

// -52008 "Failed to lock file" with the path and the last error.
[[noreturn]] void throwLockFailure(const char* a_pPath) {
    const qzerr::Win32ErrorText l_error;
    qzerr::Exception l_exception;
    tQzJsonStatus* const l_pStatus = &l_exception.status();
    qzerr::SetError(l_pStatus, qzquobeerr_osFault, &kLockLocation);
    qzerr::AddUsageValue(qzerr::AddComment(qzerr::AddOrderedData(l_pStatus), "Failed to lock file"),
                         {tLockableFile::kUsageTypeFilePath, a_pPath});
    qzerr::AddWin32Error(qzerr::GetJsonCursor(l_pStatus), l_error);
    throw l_exception;
}

// Takes an exclusive lock, trying every 50 ms for 5 s.
void lockExclusive(qzfiskel::tFileLock& a_rLock, const char* a_pPath) {
    tQzJsonStatus l_status;
    // A false with no error in the status is a conflict and is tried again. After 101 tries with
    // 100 waits of 50 ms between them it gives up; the last error is set anew because the waiting
    // may have changed it.
    for (int l_wait = 0; !a_rLock.lock(false, &l_status); ++l_wait) {
        if (l_status.code < 0) {
            throw qzerr::Exception(l_status);
        }
        if (l_wait == kLockWaits) {
            qzplat::setLastError(qzplat::kErrorLockViolation);
            throwLockFailure(a_pPath);
        }
        waitBeforeRetry(kLockDelayMs);
    }
}

// An open descriptor, closed with the scope.
struct tDescriptor {
    int m_Fd;
    explicit tDescriptor(int a_fd) : m_Fd(a_fd) {}
    tDescriptor(const tDescriptor&) = delete;
    tDescriptor& operator=(const tDescriptor&) = delete;
    ~tDescriptor() {
        if (m_Fd >= 0) {
            qzplat::fileClose(m_Fd);
        }
    }
};

} // namespace

void tLockableFile::tStreamCloser::operator()(FILE* a_pStream) const {
    std::fclose(a_pStream);
}

// Members are initialised in the order of their declaration, not of this list: m_Path has to come
// before m_pStream, and m_pStream before m_FileLock, as each is built from the one before.
tLockableFile::tLockableFile(const char* a_pPath, tAccess a_access)
    : m_Path(pathOf(a_pPath)), m_pStream(openOrCreate(a_pPath, m_Path, a_access, m_Writable)),
      m_FileLock(m_pStream.get()) {}

tLockableFile::~tLockableFile() = default;

void tLockableFile::readAll(std::string& a_rText) {
    FILE* const l_pStream = m_pStream.get();
    std::rewind(l_pStream);
    a_rText.clear();
    char l_chunk[kReadChunk];
    size_t l_read = 0;
    // A full chunk means there may be more; a short one ends the loop, at the end of the file or
    // on an error, which ferror then tells apart. 300 bytes arrive as 128, 128 and 44; 256 bytes
    // take a third, empty read.
    do {
        l_read = std::fread(l_chunk, 1, sizeof l_chunk, l_pStream);
        a_rText.append(l_chunk, l_read);
    } while (l_read == sizeof l_chunk);
    if (std::ferror(l_pStream) != 0) {
        throwEndOfData("Failed to read file", __LINE__);
    }
}

void tLockableFile::writeAll(const char* a_pBegin, const char* a_pEnd) {
    FILE* const l_pStream = m_pStream.get();
    std::rewind(l_pStream);
    int64_t l_written = 0;
    for (const char* l_p = a_pBegin; l_p != a_pEnd; ++l_p, ++l_written) {
        if (std::fwrite(l_p, 1, 1, l_pStream) != 1) {
            throwEndOfData("Failed to write file", __LINE__);
        }
    }
    // fileCommit works on the descriptor, so stdio's buffer has to be emptied first. Truncating to
    // l_written removes the tail of a longer old text: 10 bytes over 25 leave 10. A failed flush
    // sets the stream's error flag, which is read below.
    std::fflush(l_pStream);
    const int l_fd = qzplat::streamDescriptor(l_pStream);
    qzplat::fileTruncate(l_fd, l_written);
    qzplat::fileCommit(l_fd);
    if (std::ferror(l_pStream) != 0) {
        throwEndOfData("Failed to flush file", __LINE__);
    }
}

// Builds the new text in a temporary file and swaps it in with one call, so a failure before the
// swap leaves the old file as it was. After a swap m_pStream is still open on the old file: call
// readAll before replace, not after.
void tLockableFile::replace(const char* a_pBegin, const char* a_pEnd) {
    if (!m_Writable) {
        // A file this process may not write is not replaced either.
        errno = EACCES;
        throwEndOfData("Failed to write file", __LINE__);
    }
    qzplat::tFileOwnership l_ownership;
    std::u16string l_target;
    if (qzplat::getFileOwnership(qzplat::streamDescriptor(m_pStream.get()), l_ownership) != 0 ||
        !qzplat::finalPath(m_Path.c_str(), l_target)) {
        throwEndOfData("Failed to write file", __LINE__);
    }
    const std::u16string l_temporary = temporaryBeside(l_target);
    FILE* const l_pStream = qzplat::createPrivateFile(l_temporary.c_str());
    if (l_pStream == nullptr) {
        if (refusedForWriting(errno)) {
            // A folder this process may not write, with a file it may: the text is built
            // whole, so only a failing disk can leave the file half written.
            writeAll(a_pBegin, a_pEnd);
            return;
        }
        throwEndOfData("Failed to write file", __LINE__);
    }
    const size_t l_size = static_cast<size_t>(a_pEnd - a_pBegin);
    const int l_fd = qzplat::streamDescriptor(l_pStream);
    const char* l_pComment = nullptr;
    if (qzplat::setFileOwnership(l_fd, l_ownership) != 0 ||
        std::fwrite(a_pBegin, 1, l_size, l_pStream) != l_size) {
        l_pComment = "Failed to write file";
    } else if (std::fflush(l_pStream) != 0 || qzplat::fileCommit(l_fd) != 0) {
        l_pComment = "Failed to flush file";
    }
    // fclose may overwrite errno, so the first failure's value is kept and put back. Only when
    // fclose itself is the first to fail does its own errno stand.
    const int l_errno = errno;
    if (std::fclose(l_pStream) != 0 && l_pComment == nullptr) {
        l_pComment = "Failed to flush file";
    } else {
        errno = l_errno;
    }
    if (l_pComment == nullptr && qzplat::fileReplace(l_temporary.c_str(), l_target.c_str()) != 0) {
        l_pComment = "Failed to write file";
    }
    if (l_pComment != nullptr) {
        // Removing the temporary file may change errno, which throwEndOfData reads for its report.
        const int l_failure = errno;
        qzplat::fileRemove(l_temporary.c_str());
        errno = l_failure;
        throwEndOfData(l_pComment, __LINE__);
    }
}

// The side lock is taken before the target is opened: a writer who waited with the file already
// open would read the inode that the previous writer replaced. No unlock is called; closing the
// lock file's descriptor ends the lock, and as l_lockFile is declared before l_file it is closed
// after it, when the replacement is complete.
void tLockableFile::update(const char* a_pPath, const tEdit& a_rEdit) {
    const std::u16string l_path = pathOf(a_pPath);
    // The file itself gets a new inode with each replacement: a lock on it would guard the old.
    const tDescriptor l_lockFile(qzplat::openLockFile((l_path + u".lock").c_str(), l_path.c_str()));
    // A refusal or ENOENT is no failure here: l_pSideLock stays null and the target itself is
    // locked further down.
    if (l_lockFile.m_Fd < 0 && !refusedForWriting(errno) && errno != ENOENT) {
        throwLockFailure(a_pPath);
    }
    std::unique_ptr<qzfiskel::tFileLock> l_pSideLock;
    if (l_lockFile.m_Fd >= 0) {
        qzerr::StatusGuard l_guard;
        l_pSideLock = std::make_unique<qzfiskel::tFileLock>(l_lockFile.m_Fd, l_guard.status());
    }
    if (l_pSideLock != nullptr) {
        lockExclusive(*l_pSideLock, a_pPath);
    }
    tLockableFile l_file(a_pPath);
    if (l_pSideLock == nullptr) {
        // No lock file can be made: the file is then rewritten in place and keeps its inode.
        lockExclusive(l_file.fileLock(), a_pPath);
    }
    std::string l_text;
    l_file.readAll(l_text);
    std::string l_newText;
    // A missing file was created on opening, so the edit sees an empty text for it. When the edit
    // returns false nothing is written, but such a new file stays behind, empty.
    if (a_rEdit(l_text, l_newText)) {
        l_file.replace(l_newText.data(), l_newText.data() + l_newText.size());
    }
}

// Applies to the whole process, including waits already under way in other threads from their next
// round on; null goes back to sleeping.
void tLockableFile::setRetryWait(tRetryWait a_pfWait) {
    g_pfRetryWait.store(a_pfWait, std::memory_order_release);
}

} // namespace qzjsonconfig
