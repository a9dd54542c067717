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
