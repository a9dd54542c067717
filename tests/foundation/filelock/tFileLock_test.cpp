/*
 * Checks whole-file locks taken through two separate openings of one file. The fixture writes a
 * small file and opens it twice; the tests wrap those descriptors, an invalid one or a stream in
 * locks and let them compete. They look at the returned bool together with the status, because a
 * lock refused by a conflict and a lock that failed both return false and differ only in what the
 * status holds.
 */
#include "foundation/filelock/tFileLock.h"

#include "platform/fileio.h"
#include "platform/utf.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qzfiskel::tFileLock;
using qztest::tOwnedJsonStatus;

// The numeric value appears in the case names of Matrix: "held 1, exclusive asked" means that a
// shared lock was held.
enum class tHeld { kNone, kShared, kExclusive };

// One file opened twice: two open descriptions, as two processes would have.
class FileLock : public testing::Test {
protected:
    void SetUp() override {
        m_path = qzplat::toUtf16(m_folder.write("data.json", "{}"));
        m_firstFd = open();
        m_secondFd = open();
    }
    void TearDown() override {
        qzplat::fileClose(m_firstFd);
        qzplat::fileClose(m_secondFd);
    }

    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns an int.
    int open() const {
        const int l_fd = qzplat::fileOpen(m_path.c_str(), qzplat::kOpenReadWrite, 0);
        EXPECT_GE(l_fd, 0);
        return l_fd;
    }

    qztest::TempFolder m_folder;
    std::u16string m_path;
    int m_firstFd = -1;
    int m_secondFd = -1;
};

TEST_F(FileLock, Matrix) {
    struct tCase {
        tHeld held;
        bool askShared;
        bool granted;
    };
    const tCase l_cases[] = {
        {tHeld::kNone, true, true},       {tHeld::kNone, false, true},
        {tHeld::kShared, true, true},     {tHeld::kShared, false, false},
        {tHeld::kExclusive, true, false}, {tHeld::kExclusive, false, false},
    };
    for (const tCase& l_case : l_cases) {
        const std::string l_name = "held " + std::to_string(static_cast<int>(l_case.held)) +
                                   (l_case.askShared ? ", shared asked" : ", exclusive asked");
        tOwnedJsonStatus l_status;
        tFileLock l_holder(m_firstFd, &l_status.status);
        tFileLock l_asker(m_secondFd, &l_status.status);
        if (l_case.held != tHeld::kNone) {
            ASSERT_TRUE(l_holder.lock(l_case.held == tHeld::kShared, &l_status.status)) << l_name;
        }
        EXPECT_EQ(l_asker.lock(l_case.askShared, &l_status.status), l_case.granted) << l_name;
        // A conflict is an ordinary answer: lock() returns false and leaves the status without
        // code or text.
        EXPECT_EQ(l_status->code, 0) << l_name;
        EXPECT_EQ(l_status->text, nullptr) << l_name;

        // Once both let go, the other side gets the file exclusively.
        l_holder.unlock();
        // In the refused cases this unlocks something that was not locked, which has to be
        // harmless. The descriptors outlive the loop body, so a lock left here would spoil the
        // next case.
        l_asker.unlock();
        EXPECT_TRUE(l_holder.lock(false, &l_status.status)) << l_name;
        l_holder.unlock();
    }
}

TEST_F(FileLock, UnlockOfAFileThatIsNotLockedReportsNothing) {
    tOwnedJsonStatus l_status;
    tFileLock l_lock(m_firstFd, &l_status.status);
    l_lock.unlock();
    // Even a descriptor that cannot be unlocked leaves the status at 0; lock() on the same value
    // does record an error, as OtherFailureRecordsAnOsFault shows.
    tFileLock l_bad(-1, &l_status.status);
    l_bad.unlock();
    EXPECT_EQ(l_status->code, 0);
}

TEST_F(FileLock, HeldErrorLocksNothing) {
    tOwnedJsonStatus l_status;
    l_status->code = -9;
    tFileLock l_lock(m_firstFd, &l_status.status);
    EXPECT_FALSE(l_lock.lock(false, &l_status.status));
    EXPECT_EQ(l_status->code, -9);
    EXPECT_EQ(l_status->text, nullptr);

    // A fresh status is needed because the first still carries -9, which would stop this lock too.
    tOwnedJsonStatus l_clean;
    tFileLock l_other(m_secondFd, &l_clean.status);
    EXPECT_TRUE(l_other.lock(false, &l_clean.status)) << "the first lock took nothing";
}

TEST_F(FileLock, OtherFailureRecordsAnOsFault) {
    tOwnedJsonStatus l_status;
    tFileLock l_lock(-1, &l_status.status);
    EXPECT_FALSE(l_lock.lock(true, &l_status.status));
    EXPECT_EQ(l_status->code, -52008);
    EXPECT_EQ(l_status.text(),
              "{\"error_constant\":\"qzquobeerr_osFault\",\"file\":\"foundation/filelock/"
              "tFileLock.cpp\",\"line\":120,\"component\":\"vorbex\",\"internal_error\":{\"api\":"
              "\"win32\",\"code\":6,\"string\":\"The handle is invalid.\\r\\n\"}}");
}

TEST_F(FileLock, StreamForm) {
    FILE* l_pStream = qzplat::streamOpen(m_path.c_str(), "r+b");
    ASSERT_NE(l_pStream, nullptr);
    {
        tFileLock l_lock(l_pStream);
        tOwnedJsonStatus l_status;
        ASSERT_TRUE(l_lock.lock(false, &l_status.status));
        tFileLock l_other(m_firstFd, &l_status.status);
        // The stream is a separate opening of the file, so its exclusive lock keeps out even a
        // shared one on the descriptor.
        EXPECT_FALSE(l_other.lock(true, &l_status.status));
        l_lock.unlock();
        EXPECT_TRUE(l_other.lock(true, &l_status.status));
        l_other.unlock();
        EXPECT_EQ(l_status->code, 0);
    }
    // Closed after the inner scope, so that the lock object is gone before its stream.
    std::fclose(l_pStream);
}

} // namespace
