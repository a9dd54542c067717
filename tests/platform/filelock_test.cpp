/*
 * Checks whole-file locks between separate openings of one file, first inside one process and then
 * against a forked child. A test gets its descriptors from openFile, which opens the fixture's
 * path anew, so two calls give two lock owners that can conflict. The verdict is the return value
 * of the lock call, followed by the last error for the reason of a refusal. TearDown closes what
 * openFile handed out.
 */
#include "platform/filelock.h"
#include "platform/lasterror.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qzplat::tFileLockKind;

class FileLock : public ::testing::Test {
protected:
    void SetUp() override { m_path = m_dir.write("locked.json", "{}"); }
    // Opens the path again instead of duplicating a descriptor: a duplicate would share the lock
    // of the first and could not conflict with it. A failed open is reported but does not stop the
    // test.
    int openFile() {
        const int l_fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(l_fd, 0);
        m_fds.push_back(l_fd);
        return l_fd;
    }
    void TearDown() override {
        for (int l_fd : m_fds) {
            ::close(l_fd);
        }
    }

    qztest::TempFolder m_dir;
    std::string m_path;
    std::vector<int> m_fds;
};

TEST_F(FileLock, MatrixAcrossTwoOpenDescriptions) {
    const struct {
        std::optional<tFileLockKind> held;
        tFileLockKind asked;
        bool granted;
    } kCases[] = {
        {std::nullopt, tFileLockKind::kShared, true},
        {std::nullopt, tFileLockKind::kExclusive, true},
        {tFileLockKind::kShared, tFileLockKind::kShared, true},
        {tFileLockKind::kShared, tFileLockKind::kExclusive, false},
        {tFileLockKind::kExclusive, tFileLockKind::kShared, false},
        {tFileLockKind::kExclusive, tFileLockKind::kExclusive, false},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(testing::Message() << "held " << (l_case.held ? int(*l_case.held) : -1)
                                        << " asked " << int(l_case.asked));
        const int l_holder = openFile();
        const int l_asker = openFile();
        if (l_case.held) {
            ASSERT_TRUE(qzplat::lockWholeFile(l_holder, *l_case.held));
        }
        // An earlier refused round leaves kErrorLockViolation behind. Starting from 0 lets the
        // check below show that a granted lock sets no error.
        qzplat::setLastError(0);
        EXPECT_EQ(qzplat::lockWholeFile(l_asker, l_case.asked), l_case.granted);
        EXPECT_EQ(qzplat::getLastError(), l_case.granted ? 0u : qzplat::kErrorLockViolation);
        // Once the holder lets go, the asker gets what it asked for.
        EXPECT_TRUE(qzplat::unlockWholeFile(l_holder));
        // In the rounds that were granted at once, the asker already has this lock, so asking
        // again for the same kind must succeed too.
        EXPECT_TRUE(qzplat::lockWholeFile(l_asker, l_case.asked));
        EXPECT_TRUE(qzplat::unlockWholeFile(l_asker));
    }
}

TEST_F(FileLock, ClosingAnotherDescriptorKeepsTheLock) {
    const int l_holder = openFile();
    ASSERT_TRUE(qzplat::lockWholeFile(l_holder, tFileLockKind::kExclusive));
    ::close(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC)); // drops fcntl locks, not these
    EXPECT_FALSE(qzplat::lockWholeFile(openFile(), tFileLockKind::kShared));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorLockViolation);
}

TEST_F(FileLock, AnotherProcessHoldingTheFileExclusivelyConflicts) {
    // The pipes put the processes in step: the child reports on l_ready after trying the lock,
    // then waits on l_release until the parent has made its own attempt.
    int l_ready[2];
    int l_release[2];
    ASSERT_EQ(::pipe(l_ready), 0);
    ASSERT_EQ(::pipe(l_release), 0);
    const pid_t l_child = ::fork();
    ASSERT_GE(l_child, 0);
    if (l_child == 0) {
        // The child opens the file itself. A descriptor inherited through fork would share the
        // parent's open description, and with it the lock.
        const int l_fd = ::open(m_path.c_str(), O_RDWR);
        const char l_ok = qzplat::lockWholeFile(l_fd, tFileLockKind::kExclusive) ? 'y' : 'n';
        (void)!::write(l_ready[1], &l_ok, 1);
        // Blocking here keeps the lock held. The _exit that follows frees it by closing the
        // descriptor, and skips the fixture's cleanup, which belongs to the parent.
        char l_byte;
        (void)!::read(l_release[0], &l_byte, 1);
        ::_exit(0);
    }
    char l_ok = 0;
    ASSERT_EQ(::read(l_ready[0], &l_ok, 1), 1);
    ASSERT_EQ(l_ok, 'y');
    const int l_fd = openFile();
    EXPECT_FALSE(qzplat::lockWholeFile(l_fd, tFileLockKind::kShared));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorLockViolation);
    ASSERT_EQ(::write(l_release[1], "x", 1), 1);
    int l_status = 0;
    // Once the child has been reaped its descriptor is closed, so the exclusive request below
    // cannot race with its exit.
    ASSERT_EQ(::waitpid(l_child, &l_status, 0), l_child);
    EXPECT_TRUE(qzplat::lockWholeFile(l_fd, tFileLockKind::kExclusive));
    for (int l_end : {l_ready[0], l_ready[1], l_release[0], l_release[1]}) {
        ::close(l_end);
    }
}

TEST_F(FileLock, UnlockWithoutLockIsFineAndBadDescriptorIsInvalidHandle) {
    EXPECT_TRUE(qzplat::unlockWholeFile(openFile()));
    EXPECT_FALSE(qzplat::lockWholeFile(-1, tFileLockKind::kShared));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidHandle);
}

} // namespace
