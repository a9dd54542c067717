#include "foundation/jsonfile/tLockableFile.h"

#include "foundation/qzerr/Exception.h"
#include "foundation/qzerr/errorContext.h"
#include "foundation/status/qzJsonWriter.h"
#include "foundation/status/tStatus.h"
#include "platform/fileio.h"
#include "platform/lasterror.h"
#include "platform/utf.h"

#include <atomic>
#include <string>

namespace qzjsonconfig {
namespace {

constexpr int kAttempts = 6;
constexpr uint32_t kRetryDelayMs = 10;

const tQzStatusLocation kOpenLocation = {"foundation/jsonfile/tLockableFile.cpp", 113,
                                         QZ_STATUS_COMPONENT,
                                         "nQZQUOBES100::tStatus::kResourceNotFound"};

std::atomic<tLockableFile::tRetryWait> g_pfRetryWait{nullptr};

void waitBeforeRetry() {
    const tLockableFile::tRetryWait l_pfWait = g_pfRetryWait.load(std::memory_order_acquire);
    if (l_pfWait != nullptr) {
        l_pfWait(kRetryDelayMs);
    } else {
        qzplat::sleepMs(kRetryDelayMs);
    }
}

FILE* openExisting(const std::u16string& a_path) {
    return qzplat::streamOpen(a_path.c_str(), "r+b");
}

// Makes a missing file exist, empty; an existing one is left alone.
void createIfMissing(const std::u16string& a_path) {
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

FILE* openOrCreate(const char* a_pPath) {
    // Open and create go through one strict conversion: a path that is not valid UTF-8 names
    // no file, and no file of another name is created for it.
    std::u16string l_path;
    if (a_pPath == nullptr || !qzplat::utf8ToUtf16(a_pPath, l_path, qzplat::tConversion::kStrict)) {
        qzplat::setLastError(a_pPath == nullptr ? qzplat::kErrorInvalidParameter
                                                : qzplat::kErrorNoUnicodeTranslation);
        throwOpenFailure(a_pPath, qzerr::Win32ErrorText());
    }
    if (FILE* l_pStream = openExisting(l_path)) {
        return l_pStream;
    }
    for (int l_attempt = 1;; ++l_attempt) {
        createIfMissing(l_path);
        if (FILE* l_pStream = openExisting(l_path)) {
            return l_pStream;
        }
        const qzerr::Win32ErrorText l_error;
        waitBeforeRetry();
        if (l_attempt == kAttempts) {
            throwOpenFailure(a_pPath, l_error);
        }
    }
}

} // namespace

void tLockableFile::tStreamCloser::operator()(FILE* a_pStream) const {
    std::fclose(a_pStream);
}

tLockableFile::tLockableFile(const char* a_pPath)
    : m_pStream(openOrCreate(a_pPath)), m_FileLock(m_pStream.get()) {}

tLockableFile::~tLockableFile() = default;

void tLockableFile::setRetryWait(tRetryWait a_pfWait) {
    g_pfRetryWait.store(a_pfWait, std::memory_order_release);
}

} // namespace qzjsonconfig
