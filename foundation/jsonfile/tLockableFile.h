// A small JSON document's file that several processes may open at once.
//
// The file is opened read-write in binary mode, close-on-exec and with no sharing restriction,
// and is not locked against other openers; a missing file is created empty with an exclusive
// create, so that exactly one of several concurrent openers creates it.
#pragma once

#include "foundation/filelock/tFileLock.h"
#include "foundation/quobe/tFastMutex.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace qzjsonconfig {

class tLockableFile {
public:
    // The usage name under which a failure reports the path.
    static constexpr char kUsageTypeFilePath[] = "kUsageTypeFilePath";

    // Opens the file at a_pPath (UTF-8), creating it when it is missing, with up to six
    // attempts 10 ms apart. Throws qzerr::Exception when it cannot be opened: -52006 with the
    // comment "Failed to open file", the path and the operating-system error.
    explicit tLockableFile(const char* a_pPath);
    tLockableFile(const tLockableFile&) = delete;
    tLockableFile& operator=(const tLockableFile&) = delete;
    ~tLockableFile();

    FILE* stream() const { return m_pStream.get(); }

    // The whole file from its start. Throws qzerr::Exception -52012 "Failed to read file" with
    // the operating-system error.
    void readAll(std::string& a_rText);
    // Rewrites the open file in place with [a_pBegin, a_pEnd): written, flushed, truncated to
    // its length and committed. Throws -52012 "Failed to write file" or "Failed to flush file".
    void writeAll(const char* a_pBegin, const char* a_pEnd);
    // Replaces the file at a_pPath (UTF-8) by [a_pBegin, a_pEnd) through a new file beside it
    // and a rename: a failure leaves the file as it was. Throws -52012 "Failed to write file"
    // or "Failed to flush file" with the operating-system error.
    static void replaceAll(const char* a_pPath, const char* a_pBegin, const char* a_pEnd);
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex& lock() { return m_Lock; }
    qzfiskel::tFileLock& fileLock() { return m_FileLock; }

    // Test hook: replaces the wait between attempts (milliseconds); null restores sleeping.
    using tRetryWait = void (*)(uint32_t a_milliseconds);
    static void setRetryWait(tRetryWait a_pfWait);

private:
    struct tStreamCloser {
        void operator()(FILE* a_pStream) const;
    };

    std::unique_ptr<FILE, tStreamCloser> m_pStream;
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::tFastMutex m_Lock;
    qzfiskel::tFileLock m_FileLock;
};

} // namespace qzjsonconfig
