/*
 * Checks opening, reading, replacing and updating a file that several openers share, using real
 * files in a temporary folder. The fixture swaps the wait between retries for a recorder, so tests
 * can assert how often and how long the code would have waited without sleeping. Failures arrive
 * as exceptions, whose code and JSON text are compared. Tests about permissions give up privileges
 * first, because a privileged process gets past the mode bits.
 */
#include "foundation/jsonfile/tLockableFile.h"

#include "foundation/qzerr/Exception.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using qzjsonconfig::tLockableFile;

// Filled by recordWait, a plain function that has no object to store into. It is shared by the
// tests of this process, so SetUp empties it.
std::vector<uint32_t> g_waits;

void recordWait(uint32_t a_milliseconds) {
    g_waits.push_back(a_milliseconds);
}

class LockableFile : public testing::Test {
protected:
    void SetUp() override {
        g_waits.clear();
        tLockableFile::setRetryWait(&recordWait);
    }
    // Null brings back the real wait, so the recorder does not stay installed after the test.
    void TearDown() override { tLockableFile::setRetryWait(nullptr); }

    // The JSON text of the exception that opening a_path raises, or "" when it opens.
    static std::string openFailure(const char* a_pPath, int32_t* a_pCode) {
        // The file object lives only inside the try block, so a successful open is closed again at
        // once. The code is written only on failure; callers set it beforehand or look at the text
        // first.
        try {
            tLockableFile l_file(a_pPath);
        } catch (const qzerr::Exception& l_exception) {
            *a_pCode = l_exception.status().code;
            return l_exception.what();
        }
        return "";
    }

    qztest::TempFolder m_folder;
};

TEST_F(LockableFile, MissingFileIsCreatedEmptyAtTheFirstAttempt) {
    const std::string l_path = m_folder / "simChassis.config";
    {
        tLockableFile l_file(l_path.c_str());
        ASSERT_NE(l_file.stream(), nullptr);
        EXPECT_TRUE(l_file.lock().isInitialized());
        // Opening creates the file but writes nothing into it.
        EXPECT_EQ(std::filesystem::file_size(l_path), 0u);
        ASSERT_EQ(std::fputs("{}", l_file.stream()), 1);
    }
    EXPECT_TRUE(g_waits.empty());
    // The size is read after the scope because the two bytes may sit in the stream's buffer until
    // it is closed.
    EXPECT_EQ(std::filesystem::file_size(l_path), 2u) << "read-write, closed with the object";
}

TEST_F(LockableFile, OpensAFileOthersHoldOpen) {
    const std::string l_path = m_folder.write("simChassis.config", "{\"devices\":{}}");
    tLockableFile l_first(l_path.c_str());
    tLockableFile l_second(l_path.c_str());
    char l_buffer[32] = {};
    ASSERT_NE(std::fgets(l_buffer, sizeof l_buffer, l_second.stream()), nullptr);
    EXPECT_STREQ(l_buffer, "{\"devices\":{}}");
    EXPECT_TRUE(g_waits.empty());

    // Each opener has its own whole-file lock.
    tQzJsonStatus l_status;
    ASSERT_TRUE(l_first.fileLock().lock(false, &l_status));
    // Even a shared lock is refused while the first opener holds the exclusive one, and the
    // refusal is not recorded as an error.
    EXPECT_FALSE(l_second.fileLock().lock(true, &l_status));
    EXPECT_EQ(l_status.code, 0);
    l_first.fileLock().unlock();
}

TEST_F(LockableFile, MissingFolderFailsAfterSixAttempts) {
    const std::string l_path = m_folder / "absent/simChassis.config";
    int32_t l_code = 0;
    const std::string l_text = openFailure(l_path.c_str(), &l_code);
    EXPECT_EQ(l_code, -52006);
    EXPECT_EQ(l_text,
              "{\"error_constant\":\"nQZQUOBES100::tStatus::kResourceNotFound\",\"file\":"
              "\"foundation/jsonfile/tLockableFile.cpp\",\"line\":113,\"component\":\"vorbex\","
              "\"translator\":\"kzlator_vorbex\",\"translator_info\":{\"is_debug\":\"0\","
              "\"version\":1,\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"Failed to "
              "open file\"},{\"type\":\"usage\",\"usage\":\"kUsageTypeFilePath\",\"value\":\"" +
                  l_path +
                  "\",\"value_type\":\"string\"}]},\"internal_error\":{\"api\":\"win32\","
                  "\"code\":3,\"string\":\"The system cannot find the path specified.\\r\\n\"}}");
    // Six waits of 10 ms, so a missing folder costs about 60 ms before the exception when the
    // waits are real.
    EXPECT_EQ(g_waits, std::vector<uint32_t>(6, 10));
    // The retries must not create the missing folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "absent"));
}

TEST_F(LockableFile, PathThatIsNotUtf8CreatesNothing) {
    // C3 opens a two-byte UTF-8 sequence, but the parenthesis after it is no continuation byte, so
    // the path cannot be converted.
    const std::string l_path = m_folder / "bad\xC3(.config";
    int32_t l_code = 0;
    const std::string l_text = openFailure(l_path.c_str(), &l_code);
    EXPECT_EQ(l_code, -52006);
    EXPECT_NE(l_text.find("\"internal_error\":{\"api\":\"win32\",\"code\":1113"), std::string::npos)
        << l_text;
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
    EXPECT_TRUE(g_waits.empty()) << "retrying cannot help";

    // A null path is reported like other failures, with an empty string as the path in the text.
    const std::string l_null = openFailure(nullptr, &l_code);
    EXPECT_NE(l_null.find("\"value\":\"\""), std::string::npos) << l_null;
    EXPECT_NE(l_null.find("\"code\":87"), std::string::npos) << l_null;
}

} // namespace

namespace {

TEST_F(LockableFile, ReadAllAndWriteAllTakeTheWholeFile) {
    // Longer than one read chunk, and shorter again after the rewrite.
    const std::string l_long(300, 'x');
    const std::string l_path = m_folder.write("simChassis.config", l_long);
    tLockableFile l_file(l_path.c_str());
    // Starts with other text to show that readAll replaces the string instead of appending to it.
    std::string l_text = "old";
    l_file.readAll(l_text);
    EXPECT_EQ(l_text, l_long);
    const std::string l_short = "{\"devices\":{}}";
    // Takes a begin and an end pointer. The file shrinks from 300 to 14 bytes, so the old tail has
    // to be cut off, or the next read would return the new text followed by x's.
    l_file.writeAll(l_short.data(), l_short.data() + l_short.size());
    l_file.readAll(l_text);
    EXPECT_EQ(l_text, l_short);
    // The object is still open here, so the new size must have reached the file without waiting
    // for the close.
    EXPECT_EQ(std::filesystem::file_size(l_path), l_short.size());
}

// The number of entries of a folder.
size_t entriesOf(const std::filesystem::path& a_folder) {
    // Counts direct entries of whatever kind, which is how the tests notice a lock file or a
    // leftover temporary file.
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(a_folder),
                                             std::filesystem::directory_iterator()));
}

std::string textOf(const std::string& a_path) {
    // Opens the path anew, so it reads the file that now bears the name, even after a replacement.
    // A missing file would be created by this and read as empty.
    tLockableFile l_file(a_path.c_str());
    std::string l_text;
    l_file.readAll(l_text);
    return l_text;
}

struct stat statOf(const std::string& a_path) {
    // Zeroed first, so a failed stat reports the failure and returns zeros instead of
    // indeterminate values. stat follows links, so the result describes the target.
    struct stat l_info = {};
    EXPECT_EQ(::stat(a_path.c_str(), &l_info), 0) << a_path;
    return l_info;
}

// An exclusive whole-file lock of another opener, as another process would hold it.
class tOtherHolder {
public:
    explicit tOtherHolder(const std::string& a_path)
        : m_fd(::open(a_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        // flock locks belong to the open description, so this one conflicts with other openers
        // even within one process. LOCK_NB makes a conflict fail the check instead of hanging the
        // test.
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0) << a_path;
    }
    // Closing the only descriptor of this description also releases the lock.
    ~tOtherHolder() { ::close(m_fd); }
    tOtherHolder(const tOtherHolder&) = delete;
    tOtherHolder& operator=(const tOtherHolder&) = delete;

private:
    int m_fd;
};

// Replaces the text of the file at a_path by a_text; whether the edit was asked.
bool updateTo(const std::string& a_path, const std::string& a_text) {
    // Stays false if update() returns without calling the edit; an exception from update() passes
    // through to the caller.
    bool l_asked = false;
    tLockableFile::update(a_path.c_str(), [&](const std::string&, std::string& a_rNew) {
        l_asked = true;
        a_rNew = a_text;
        return true;
    });
    return l_asked;
}

TEST_F(LockableFile, ReplaceKeepsTheModeTheOwnerAndTheLink) {
    const std::string l_target = m_folder.write("real.config", "old");
    ASSERT_EQ(::chmod(l_target.c_str(), 0640), 0);
    // Only a privileged process can give a file to another owner.
    const bool l_privileged = ::geteuid() == 0;
    if (l_privileged) {
        ASSERT_EQ(
            ::chown(l_target.c_str(), qztest::Unprivileged::kNobody, qztest::Unprivileged::kNobody),
            0);
    }
    const std::string l_link = m_folder / "simChassis.config";
    // The link's target is relative and is resolved from the folder that holds the link.
    std::filesystem::create_symlink("real.config", l_link);
    {
        tLockableFile l_file(l_link.c_str());
        const std::string l_text = "new text";
        l_file.replace(l_text.data(), l_text.data() + l_text.size());
    }
    // A rename onto the link's own path would have turned it into a regular file and left the
    // target with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(l_link));
    EXPECT_EQ(textOf(l_target), "new text");
    const struct stat l_info = statOf(l_target);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(l_info.st_mode & 07777, 0640u);
    if (l_privileged) {
        EXPECT_EQ(l_info.st_uid, qztest::Unprivileged::kNobody);
        EXPECT_EQ(l_info.st_gid, qztest::Unprivileged::kNobody);
    }
    EXPECT_EQ(entriesOf(m_folder.path()), 2u) << "no temporary file is left";
}

TEST_F(LockableFile, AFileThatCannotBeWrittenIsOpenedReadOnlyOnlyWhenAsked) {
    const std::string l_path = m_folder.write("simChassis.config", "{}");
    ASSERT_EQ(::chmod(l_path.c_str(), 0444), 0);
    // The folder is open to everyone, so the refusals below come from the file's mode alone. Both
    // modes are set before privileges are dropped, since changing them takes the owner or a
    // privileged process.
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0777), 0);
    qztest::Unprivileged l_unprivileged;
    ASSERT_TRUE(l_unprivileged.active());
    int32_t l_code = 0;
    // The comma belongs to the search, so that a longer code beginning with 5 does not match.
    EXPECT_NE(openFailure(l_path.c_str(), &l_code).find("\"code\":5,"), std::string::npos);
    EXPECT_EQ(l_code, -52006);
    EXPECT_TRUE(g_waits.empty()) << "retrying cannot help";

    tLockableFile l_file(l_path.c_str(), tLockableFile::tAccess::kReadWriteOrReadOnly);
    EXPECT_FALSE(l_file.isWritable());
    std::string l_text;
    l_file.readAll(l_text);
    EXPECT_EQ(l_text, "{}");
    // Nor is it replaced, though the folder would allow a rename.
    try {
        l_file.replace(l_text.data(), l_text.data() + l_text.size());
        // Reached only when replace() did not throw, which is then the failure.
        ADD_FAILURE();
    } catch (const qzerr::Exception& l_exception) {
        EXPECT_EQ(l_exception.status().code, -52012);
    }
    EXPECT_EQ(entriesOf(m_folder.path()), 1u);
}

TEST_F(LockableFile, WhatIsNotARegularFileIsRefusedWithoutWaitingOnIt) {
    const std::string l_fifo = m_folder / "simChassis.config";
    // Opening a FIFO for reading alone normally blocks until a writer appears, so a careless
    // fallback to read-only could hang here. That is why both access modes are tried below.
    ASSERT_EQ(::mkfifo(l_fifo.c_str(), 0644), 0);
    const std::string l_folder = m_folder / "folder";
    std::filesystem::create_directory(l_folder);
    for (const std::string& l_path : {l_fifo, l_folder}) {
        for (const auto l_access :
             {tLockableFile::tAccess::kReadWrite, tLockableFile::tAccess::kReadWriteOrReadOnly}) {
            try {
                tLockableFile l_file(l_path.c_str(), l_access);
                ADD_FAILURE() << l_path;
            } catch (const qzerr::Exception& l_exception) {
                EXPECT_EQ(l_exception.status().code, -52006) << l_path;
            }
        }
    }
    EXPECT_TRUE(g_waits.empty());
}

TEST_F(LockableFile, UpdateWaitsForAnotherWriterAndGivesUpAfterFiveSeconds) {
    const std::string l_path = m_folder.write("simChassis.config", "old");
    ASSERT_EQ(::chmod(l_path.c_str(), 0640), 0);
    // This first update has no competitor. It creates the lock file that the other holder takes
    // below.
    EXPECT_TRUE(updateTo(l_path, "first"));
    // The lock file is made with the file's mode and stays.
    const std::string l_lockFile = l_path + ".lock";
    EXPECT_EQ(statOf(l_lockFile).st_mode & 07777, 0640u);
    EXPECT_TRUE(g_waits.empty());
    {
        // Holds the lock file and not the data file: writers exclude each other through the file
        // beside it, which stays the same while the data file may be replaced.
        tOtherHolder l_other(l_lockFile);
        try {
            updateTo(l_path, "second");
            ADD_FAILURE();
        } catch (const qzerr::Exception& l_exception) {
            EXPECT_EQ(l_exception.status().code, -52008);
            EXPECT_NE(std::string(l_exception.what()).find("Failed to lock file"),
                      std::string::npos);
        }
        // 100 waits of 50 ms make the 5000 ms of the test's name; the recorder lets them pass at
        // once.
        EXPECT_EQ(g_waits, std::vector<uint32_t>(100, 50));
    }
    // The update that gave up must have left the text alone, and the next one succeeds as soon as
    // the holder is gone.
    EXPECT_EQ(textOf(l_path), "first");
    EXPECT_TRUE(updateTo(l_path, "third"));
    EXPECT_EQ(textOf(l_path), "third");
    // The data file and its lock file.
    EXPECT_EQ(entriesOf(m_folder.path()), 2u);
}

TEST_F(LockableFile, UpdateWithoutALockFileLocksTheFileAndRewritesItInPlace) {
    // A folder that takes no new file, with a file that may be written.
    const std::string l_path = m_folder.write("simChassis.config", "old text");
    ASSERT_EQ(::chmod(l_path.c_str(), 0666), 0);
    // With 0755 only the owner may add entries, so after the drop neither a lock file nor a
    // temporary file can be made here, while mode 0666 still lets the file itself be written.
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0755), 0);
    const ino_t l_inode = statOf(l_path).st_ino;
    qztest::Unprivileged l_unprivileged;
    ASSERT_TRUE(l_unprivileged.active());
    {
        // Locks the data file itself, which update() has to use when it cannot have a lock file.
        tOtherHolder l_other(l_path);
        EXPECT_THROW(updateTo(l_path, "never"), qzerr::Exception);
        EXPECT_EQ(g_waits.size(), 100u);
    }
    EXPECT_TRUE(updateTo(l_path, "new"));
    EXPECT_EQ(textOf(l_path), "new");
    // The same inode shows that the content was rewritten in place; a rename would have brought a
    // new one.
    EXPECT_EQ(statOf(l_path).st_ino, l_inode);
    EXPECT_EQ(entriesOf(m_folder.path()), 1u);
}

TEST_F(LockableFile, UpdatesOfTwoProcessesAtOnceLoseNothing) {
    const std::string l_path = m_folder.write("counter", "0");
    // Real waits: another process holds the lock while it writes.
    tLockableFile::setRetryWait(nullptr);
    constexpr int kEach = 50;
    const auto l_count = [&] {
        for (int l_update = 0; l_update < kEach; ++l_update) {
            tLockableFile::update(l_path.c_str(),
                                  [](const std::string& a_rOld, std::string& a_rNew) {
                                      // The old text is read and the new one written under one
                                      // lock. Without that, both processes could read 7 and both
                                      // write 8, and one count would be lost.
                                      a_rNew = std::to_string(std::stoi(a_rOld) + 1);
                                      return true;
                                  });
        }
    };
    const pid_t l_child = ::fork();
    ASSERT_GE(l_child, 0);
    if (l_child == 0) {
        // The child must not return into the test framework, where it would go on running tests as
        // a second copy. So whatever is thrown is turned into exit status 1, and _exit ends the
        // process without running the parent's cleanup.
        try {
            l_count();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    // The parent counts while the child does, and waits for it only afterwards; waiting first
    // would remove the competition.
    l_count();
    int l_status = 0;
    ASSERT_EQ(::waitpid(l_child, &l_status, 0), l_child);
    EXPECT_TRUE(WIFEXITED(l_status) && WEXITSTATUS(l_status) == 0);
    // Starting from 0, two processes with 50 updates each have to end at 100.
    EXPECT_EQ(textOf(l_path), std::to_string(2 * kEach));
}

} // namespace
