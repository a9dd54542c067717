/*
 * Keeps one ini document in memory, and the file it came from open and locked from Open until
 * destruction. The constructor makes the document; Open then builds the path, opens the stream,
 * takes the lock and reads the file, each step needing the one before. The getters look only at
 * the document in memory, while the setters change it and have Save render it and rewrite the same
 * open file. The caller's status runs through the whole chain, and an error in it stops the next
 * step, so a change that recorded an error is not written.
 */
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"

#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/enumerateManagers.h"
#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"
#include "foundation/filelock/tFileLock.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "foundation/status/statusCodes.h"
#include "platform/fileio.h"
#include "platform/knownfolder.h"
#include "platform/sync.h"
#include "platform/utf.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {
namespace {

using detail::holdsError;

constexpr char kFolder[] = "PXISA\\";
constexpr char kFileName[] = "configuration.ini";
constexpr char kResourceManagerSection[] = "ResourceManager";
constexpr char kTriggerManagerSection[] = "TriggerManager";
constexpr char kReadOnlyText[] = "Attempted to write to configuration after opening as read only.";

// Write option 2 (write through a temporary file) doubles as "may not be written": the file is
// held open and locked, so it is rewritten in place instead.
constexpr uint32_t kReadOnlyOptions = 14;
// Differs from kReadOnlyOptions only in the bit worth 2: 14 & 2 is 2, so Save refuses, while 12 &
// 2 is 0 and Save goes on.
constexpr uint32_t kWritableOptions = 12;
constexpr uint32_t kRefusesWrite = kQzIniWriteThroughTemporary;

// Shared by all storages of the process; null stands for the real sleep.
std::atomic<tConfigurationStorage::tLockWait> g_pfLockWait{nullptr};

void waitForLock(uint32_t a_milliseconds) {
    // Loaded once into a local, so that another thread setting null between the test and the call
    // cannot cause a call through null.
    const tConfigurationStorage::tLockWait l_pfWait = g_pfLockWait.load(std::memory_order_acquire);
    if (l_pfWait != nullptr) {
        l_pfWait(a_milliseconds);
    } else {
        qzplat::sleepMs(a_milliseconds);
    }
}

// "internal_error" for a C runtime error.
qzjson::Writer addErrnoError(const qzjson::Writer& a_rCursor, int a_errno) {
    char l_buffer[256];
    // The returned pointer is used rather than l_buffer, because this form of strerror_r may
    // return a text of its own and leave the buffer untouched.
    const char* const l_pText = strerror_r(a_errno, l_buffer, sizeof l_buffer);
    qzjson::Writer l_cursor = a_rCursor.BeginObjectMember("internal_error")
                                  .AddStringMember({"api", "errno"})
                                  .AddIntMember({"code", a_errno})
                                  .AddStringMember({"string", l_pText});
    // openStream hands in an empty cursor when report returns false; a null position must stay
    // null rather than be moved.
    if (l_cursor.position != nullptr) {
        ++l_cursor.position;
    }
    return l_cursor;
}

struct tStreamCloser {
    void operator()(FILE* a_pStream) const { std::fclose(a_pStream); }
};

// The document's whole text; false with the library's code or -12 when it cannot be built.
bool renderDocument(tQzIniDocument* a_pDocument, std::string& a_rText, int32_t& a_rCode) {
    char* l_pBuffer = nullptr;
    size_t l_size = 0;
    std::unique_ptr<FILE, tStreamCloser> l_pStream(qzplat::memoryStreamOpen(&l_pBuffer, &l_size));
    if (!l_pStream) {
        a_rCode = -ENOMEM;
        return false;
    }
    a_rCode = qzIniWriteToStream(a_pDocument, l_pStream.get());
    // Closed before the buffer and size are used: a memory stream settles both only when it is
    // flushed or closed, and the buffer may move while the text grows. l_pText then owns the
    // buffer, so the error returns below free it too.
    l_pStream.reset();
    std::unique_ptr<char, decltype(&std::free)> l_pText(l_pBuffer, &std::free);
    if (a_rCode < 0) {
        return false;
    }
    try {
        a_rText.assign(l_pText.get(), l_size);
    } catch (const std::bad_alloc&) {
        a_rCode = -ENOMEM;
        return false;
    }
    return true;
}

} // namespace

void tConfigurationStorage::tDocumentDeleter::operator()(tQzIniDocument* a_pDocument) const {
    qzIniDispose(a_pDocument);
}

// Defined here, where tFileLock is a complete type: the header only forward-declares it, and
// deleting an incomplete type would not run its destructor.
void tConfigurationStorage::tFileLockDeleter::operator()(qzfiskel::tFileLock* a_pLock) const {
    delete a_pLock;
}

void tConfigurationStorage::setLockWait(tLockWait a_pfWait) {
    g_pfLockWait.store(a_pfWait, std::memory_order_release);
}

// An error already in the status leaves the document null, just as a failed allocation does; Open
// tests for that before using it.
tConfigurationStorage::tConfigurationStorage(bool a_writable, tQzJsonStatus* a_pStatus)
    : m_Writable(a_writable) {
    if (holdsError(a_pStatus)) {
        return;
    }
    m_pDocument.reset(qzIniNew(0));
    if (!m_pDocument) {
        SetStatusFromErrno(-ENOMEM, a_pStatus);
        return;
    }
    m_pDocument->caseSensitiveNames = TRUE;
    m_pDocument->lineLimit = kQzIniNoLineLimit;
    // Every document starts out refusing to be written; openStream lifts this for a writable
    // storage.
    m_pDocument->writeOptions = kReadOnlyOptions;
}

tConfigurationStorage::~tConfigurationStorage() {
    closeFile();
}

// Undoes lockFile and openStream in reverse order: the lock was made from the stream's descriptor,
// so it is released and deleted while that descriptor is still open. Each member is reset as it
// goes, so a second call, such as the destructor's after a failed Open, does nothing.
void tConfigurationStorage::closeFile() {
    if (m_Locked) {
        m_pFileLock->unlock();
        m_Locked = false;
    }
    m_pFileLock.reset();
    if (m_pStream != nullptr) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
}

void tConfigurationStorage::Open(tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return;
    }
    if (!m_pDocument) {
        SetStatusFromErrno(-ENOMEM, a_pStatus);
        return;
    }
    // The order matters: the path is needed to open, the open descriptor to lock, and the lock
    // must be held before the read below, so that a writer honouring it cannot be rewriting the
    // file meanwhile.
    if (!buildPath(a_pStatus) || !openStream(a_pStatus) || !lockFile(a_pStatus)) {
        closeFile();
        return;
    }
    const int32_t l_result = qzIniReadFromStream(m_pDocument.get(), m_pStream);
    if (l_result < 0) {
        SetStatusFromErrno(l_result, a_pStatus);
    }
    if (holdsError(a_pStatus)) {
        closeFile();
    }
}

bool tConfigurationStorage::buildPath(tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT, nullptr};
    std::string l_folder;
    const HRESULT l_result = qzplat::getCommonAppDataFolder(l_folder);
    bool l_built = false;
    // S_FALSE is 1 and would pass the sign test alone, so it is excluded by name.
    if (l_result >= 0 && l_result != S_FALSE) {
        try {
            // A folder of C:\ProgramData gets a separator and becomes
            // C:\ProgramData\PXISA\configuration.ini; one that already ends in a slash of either
            // kind gets no second one.
            if (!l_folder.empty() && l_folder.back() != '\\' && l_folder.back() != '/') {
                l_folder += '\\';
            }
            m_Path = l_folder + kFolder + kFileName;
            l_built = true;
        } catch (const std::bad_alloc&) {
        }
    }
    // Running out of memory while joining the path also arrives here and is reported as the
    // missing folder.
    if (!l_built) {
        detail::report(a_pStatus, kConfigErrorNoFolder, kLocation);
    }
    return !holdsError(a_pStatus);
}

bool tConfigurationStorage::openStream(tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "(-204 + -50000)"};
    if (m_Writable) {
        m_pDocument->writeOptions = kWritableOptions;
    }
    std::u16string l_path;
    if (qzplat::utf8ToUtf16(m_Path, l_path, qzplat::tConversion::kStrict)) {
        // Append mode creates a missing file but keeps the content of an existing one. A "w+"
        // would cut the file here, before lockFile has made sure that nobody else is using it.
        m_pStream = qzplat::streamOpen(l_path.c_str(), m_Writable ? "ab+" : "r");
    } else {
        // No open was tried for a path that does not convert, so errno is set by hand to give the
        // shared failure branch a cause to report.
        errno = EINVAL;
    }
    if (m_pStream == nullptr) {
        // Saved first, because the reporting calls that follow may change errno.
        const int l_errno = errno;
        const qzjson::Writer l_cursor = detail::report(a_pStatus, kConfigErrorCannotOpen, kLocation)
                                            ? qzerr::GetJsonCursor(a_pStatus)
                                            : qzjson::Writer{};
        addErrnoError(l_cursor, l_errno)
            .BeginObjectMember("qzpxiTools_debug")
            .AddStringMember({"File", m_Path.c_str()});
        return false;
    }
    return true;
}

bool tConfigurationStorage::lockFile(tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kStatusPXISAConfigurationLocked"};
    m_pFileLock.reset(new (std::nothrow)
                          qzfiskel::tFileLock(qzplat::streamDescriptor(m_pStream), a_pStatus));
    if (!m_pFileLock) {
        detail::reportNoMemory(a_pStatus);
        return false;
    }
    // Shared for readers, exclusive for the writer; a conflict is retried every 50 ms.
    uint32_t l_budget = kLockBudgetMs;
    // A lock that stays taken is tried 101 times: once at the start and once after each of the 100
    // waits of 50 ms that use up the 5000 ms. The last attempt comes with the budget at 0, and
    // only then is the locked status reported. An error from the lock itself ends the loop at once
    // and keeps its own code.
    for (;;) {
        if (m_pFileLock->lock(!m_Writable, a_pStatus)) {
            m_Locked = true;
            return true;
        }
        if (holdsError(a_pStatus) || l_budget == 0) {
            if (!holdsError(a_pStatus)) {
                detail::report(a_pStatus, kStatusPXISAConfigurationLocked, kLocation);
            }
            return false;
        }
        // The minimum keeps the unsigned budget from wrapping below zero if the two constants ever
        // stop dividing evenly.
        const uint32_t l_step = std::min(l_budget, kLockStepMs);
        waitForLock(l_step);
        l_budget -= l_step;
    }
}

std::string tConfigurationStorage::getValue(const char* a_pSection, const char* a_pKey,
                                            tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return {};
    }
    tQzIniSection* const l_pSection = qzIniFindSection(m_pDocument.get(), a_pSection);
    const tQzIniTag* const l_pTag =
        l_pSection != nullptr ? qzIniFindTag(l_pSection, TRUE, a_pKey) : nullptr;
    // A missing section or key is no error: the caller gets an empty string and an unchanged
    // status. Only the status tells this from a failure, which returns an empty string too.
    if (l_pTag == nullptr) {
        return {};
    }
    try {
        return std::string(l_pTag->value, l_pTag->valueLength);
    } catch (const std::bad_alloc&) {
        detail::reportNoMemory(a_pStatus);
        return {};
    }
}

std::string tConfigurationStorage::GetResourceManagerName(tQzJsonStatus* a_pStatus) {
    return getValue(kResourceManagerSection, "Name", a_pStatus);
}

std::string tConfigurationStorage::GetResourceManagerMethod(tQzJsonStatus* a_pStatus) {
    return getValue(kResourceManagerSection, "Method", a_pStatus);
}

std::string tConfigurationStorage::GetTriggerManagerVendor(tQzJsonStatus* a_pStatus) {
    return getValue(kTriggerManagerSection, "Vendor", a_pStatus);
}

std::string tConfigurationStorage::GetTriggerManagerMethod(tQzJsonStatus* a_pStatus) {
    return getValue(kTriggerManagerSection, "Method", a_pStatus);
}

// True means refused, with the error already recorded, so that callers can test it next to
// holdsError and simply return.
bool tConfigurationStorage::refuseReadOnly(tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "(-208 + -50000)"};
    if (m_Writable) {
        return false;
    }
    detail::reportWithDebug(a_pStatus, kConfigErrorReadOnly, kLocation)
        .AddStringMember({"additionalInfo", kReadOnlyText});
    return true;
}

void tConfigurationStorage::setSelection(const char* a_pSection, const char* a_pKey,
                                         const std::string& a_rValue, const std::string& a_rMethod,
                                         tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus) || refuseReadOnly(a_pStatus)) {
        return;
    }
    // The put calls signal success with 1. The method is stored only after the name or vendor went
    // in, so that a method is not paired with a value that failed to change.
    int32_t l_result = qzIniPutString(m_pDocument.get(), a_pSection, a_pKey, a_rValue.c_str(), '"');
    if (l_result == 1) {
        l_result = qzIniPutString(m_pDocument.get(), a_pSection, "Method", a_rMethod.c_str(), '"');
    }
    if (l_result != 1) {
        SetStatusFromErrno(l_result, a_pStatus);
    }
    // Called without a test of its own, because Save returns before touching the file when the
    // status holds an error.
    Save(a_pStatus);
}

void tConfigurationStorage::SetResourceManager(const std::string& a_rName,
                                               const std::string& a_rMethod,
                                               tQzJsonStatus* a_pStatus) {
    setSelection(kResourceManagerSection, "Name", a_rName, a_rMethod, a_pStatus);
}

void tConfigurationStorage::SetTriggerManager(const std::string& a_rVendor,
                                              const std::string& a_rMethod,
                                              tQzJsonStatus* a_pStatus) {
    setSelection(kTriggerManagerSection, "Vendor", a_rVendor, a_rMethod, a_pStatus);
}

void tConfigurationStorage::GetResourceManagers(tResourceManagerMap& a_rMap,
                                                tQzJsonStatus* a_pStatus) {
    EnumerateResourceManagers(a_rMap, a_pStatus);
}

void tConfigurationStorage::GetTriggerManagers(tTriggerManagerMap& a_rMap,
                                               tQzJsonStatus* a_pStatus) {
    EnumerateTriggerManagers(a_rMap, a_pStatus);
}

bool tConfigurationStorage::RemoveSection(const std::string& a_rSection, tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT, nullptr};
    if (holdsError(a_pStatus) || refuseReadOnly(a_pStatus)) {
        return false;
    }
    // Looked up first so that an absent section gives false with no error and no rewrite, which
    // sets it apart from a failed removal.
    if (qzIniFindSection(m_pDocument.get(), a_rSection.c_str()) == nullptr) {
        return false;
    }
    if (qzIniRemoveSection(m_pDocument.get(), a_rSection.c_str()) != 1) {
        detail::report(a_pStatus, kConfigErrorFailed, kLocation);
    }
    Save(a_pStatus);
    return !holdsError(a_pStatus);
}

void tConfigurationStorage::Save(tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return;
    }
    if (m_pStream == nullptr) {
        SetStatusFromErrno(-EINVAL, a_pStatus);
        return;
    }
    if ((m_pDocument->writeOptions & kRefusesWrite) != 0) {
        SetStatusFromErrno(-EIO, a_pStatus);
        return;
    }
    // The whole text exists before the file is cut, so that a failure to build it leaves the
    // file as it was. The file cannot be replaced by a rename: the lock belongs to this open.
    std::string l_text;
    int32_t l_code = 0;
    if (!renderDocument(m_pDocument.get(), l_text, l_code)) {
        SetStatusFromErrno(l_code, a_pStatus);
        return;
    }
    // Emptying the file also makes the append-mode stream start at offset 0, since its writes go
    // to the current end of the file.
    if (qzplat::fileTruncate(qzplat::streamDescriptor(m_pStream), 0) != 0) {
        SetStatusFromErrno(errno == EBADF || errno == EACCES ? -EACCES : -EIO, a_pStatus);
        return;
    }
    // The stream was last used for reading, and C requires a repositioning between reading and
    // writing on the same stream.
    if (std::fseek(m_pStream, 0, SEEK_SET) != 0) {
        SetStatusFromErrno(-EIO, a_pStatus);
        return;
    }
    // The flush pushes the buffered text out while the lock is still held and brings a late write
    // error into the status; closeFile ignores the result of fclose.
    if (std::fwrite(l_text.data(), 1, l_text.size(), m_pStream) != l_text.size() ||
        std::fflush(m_pStream) != 0) {
        SetStatusFromErrno(kQzIniWriteFailed, a_pStatus);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
