// A small JSON document's file that several processes may open at once.
//
// The file is opened read-write in binary mode, close-on-exec and with no sharing restriction,
// and is not locked against other openers; a missing file is created empty with an exclusive
// create, so that exactly one of several concurrent openers creates it. Writers that must not
// lose each other's changes go through update.
#pragma once

#include "foundation/filelock/tFileLock.h"
#include "foundation/quobe/tFastMutex.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace qzjsonconfig {

class tLockableFile {
public:
    // The usage name under which a failure reports the path.
    static constexpr char kUsageTypeFilePath[] = "kUsageTypeFilePath";

    // kReadWriteOrReadOnly opens a file that cannot be opened for writing read-only.
    enum class tAccess { kReadWrite, kReadWriteOrReadOnly };

    // Opens the regular file at a_pPath (UTF-8), creating it when it is missing, with up to six
    // attempts 10 ms apart. Throws qzerr::Exception when it cannot be opened: -52006 with the
    // comment "Failed to open file", the path and the operating-system error. A FIFO, a device
    // or a folder is refused at once, without waiting on it, and so is a file this process may
    // not open so.
    explicit tLockableFile(const char* a_pPath, tAccess a_access = tAccess::kReadWrite);
    tLockableFile(const tLockableFile&) = delete;
    tLockableFile& operator=(const tLockableFile&) = delete;
    ~tLockableFile();

    FILE* stream() const { return m_pStream.get(); }
    bool isWritable() const { return m_Writable; }

    // The whole file from its start. Throws qzerr::Exception -52012 "Failed to read file" with
    // the operating-system error.
    void readAll(std::string& a_rText);
    // Rewrites the open file in place with [a_pBegin, a_pEnd): written, flushed, truncated to
    // its length and committed. Throws -52012 "Failed to write file" or "Failed to flush file".
    void writeAll(const char* a_pBegin, const char* a_pEnd);
    // Replaces the file by [a_pBegin, a_pEnd) through a new file beside it and a rename, so a
    // failure leaves the old text and readers always see a whole one. The new file gets the
    // open file's mode, and its owner and group where this process may; a symbolic link stays
    // and its target is replaced. Where the folder lets no new file be made, the text is
    // rewritten in place (writeAll). Throws -52012 as writeAll does.
    void replace(const char* a_pBegin, const char* a_pEnd);

    // What update makes of the file's text: false leaves the file as it is.
    using tEdit = std::function<bool(const std::string& a_rText, std::string& a_rNewText)>;

    // Reads the file at a_pPath (created when missing) and replaces its text by a_rEdit's, with
    // every other update of the file excluded from the read to the replacement, in this process
    // and in others: an exclusive whole-file lock on the file a_pPath ".lock" beside it, which
    // stays the same file while the file itself is replaced (the lock on the file itself where
    // the folder lets no lock file be made). Tries every 50 ms for 5 s, then throws
    // qzerr::Exception -52008 "Failed to lock file" without reading. Throws what opening,
    // reading, a_rEdit and replace throw; the file then keeps its text.
    static void update(const char* a_pPath, const tEdit& a_rEdit);

    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex& lock() { return m_Lock; }
    qzfiskel::tFileLock& fileLock() { return m_FileLock; }

    // Test hook: replaces every wait between attempts (milliseconds); null restores sleeping.
    using tRetryWait = void (*)(uint32_t a_milliseconds);
    static void setRetryWait(tRetryWait a_pfWait);

private:
    struct tStreamCloser {
        void operator()(FILE* a_pStream) const;
    };

    std::u16string m_Path;
    bool m_Writable = false;
    std::unique_ptr<FILE, tStreamCloser> m_pStream;
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex m_Lock;
    qzfiskel::tFileLock m_FileLock;
};

} // namespace qzjsonconfig
