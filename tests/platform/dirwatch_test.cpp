/*
 * Checks the folder watch and the wake event that can end its wait. A wait returns changed, woken,
 * timed out or failed, and one change may satisfy several waits, so tests drain the watch with
 * short waits before expecting silence. The fixture opens a watch on a fresh folder for each test.
 * Later tests cover several watches at once and paths that cannot be watched.
 */
#include "platform/dirwatch.h"
#include "platform/lasterror.h"
#include "platform/thread.h"
#include "platform/utf.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

using qzplat::tWatchResult;
namespace fs = std::filesystem;

// Long enough for any change to arrive; a passing wait returns as soon as it does.
constexpr uint32_t kChangeTimeoutMs = 5000;

class DirWatch : public ::testing::Test {
protected:
    // The file and the sub folder are made before the watch opens, so their creation is not
    // reported as a change.
    void SetUp() override {
        ASSERT_TRUE(m_wake.open());
        m_dir.write("watched.ini", "a");
        fs::create_directory(m_dir.path() / "sub");
        ASSERT_TRUE(m_watch.open(qzplat::toUtf16(m_dir.path().string())));
    }

    qztest::TempFolder m_dir;
    qzplat::tWakeEvent m_wake;
    qzplat::tDirWatch m_watch;
};

// The steps share one folder and their order counts: the file moved out must come back before it
// can be deleted. Moving it into the sub folder still counts as a change here, since its name
// leaves the watched folder.
TEST_F(DirWatch, ReportsEachKindOfChangeInTheFolder) {
    const struct {
        const char* what;
        std::function<void(const qztest::TempFolder&)> change;
    } kCases[] = {
        {"write", [](const qztest::TempFolder& a_dir) { a_dir.write("watched.ini", "b"); }},
        {"attributes",
         [](const qztest::TempFolder& a_dir) { ::chmod((a_dir / "watched.ini").c_str(), 0600); }},
        {"move out",
         [](const qztest::TempFolder& a_dir) {
             fs::rename(a_dir / "watched.ini", a_dir / "sub/w");
         }},
        {"move in",
         [](const qztest::TempFolder& a_dir) {
             fs::rename(a_dir / "sub/w", a_dir / "watched.ini");
         }},
        {"delete", [](const qztest::TempFolder& a_dir) { fs::remove(a_dir / "watched.ini"); }},
        {"create", [](const qztest::TempFolder& a_dir) { a_dir.write("new.ini", ""); }},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.what);
        l_case.change(m_dir);
        EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
        // Rearming succeeds as long as the folder exists; the removed-folder test shows the other
        // outcome.
        EXPECT_TRUE(m_watch.rearm());
        // Everything that change caused was consumed by that wait (a write may report twice,
        // as modify and as close, before the wait runs).
        while (m_watch.wait(m_wake, 50) == tWatchResult::kChanged) {
        }
    }
}

TEST_F(DirWatch, IgnoresSubFoldersAndTimesOut) {
    m_dir.write("sub/deep.ini", "x");
    EXPECT_EQ(m_watch.wait(m_wake, 100), tWatchResult::kTimedOut);
}

TEST_F(DirWatch, ChangeBetweenWaitsSatisfiesTheNextWait) {
    m_dir.write("one.ini", "");
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    // The change happens with no wait running, so the watch has to keep it until the next one.
    fs::remove(m_dir / "one.ini"); // while nobody waits
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
}

TEST_F(DirWatch, WakeEventEndsTheWaitAndIsAutoReset) {
    // Two sets before a wait collapse into one wake-up. The waits below then see the wake-up
    // first, the kept change second and nothing third.
    m_wake.set();
    m_wake.set();
    m_dir.write("pending.ini", ""); // a pending change does not hide the wake-up
    EXPECT_EQ(m_watch.wait(m_wake, 0), tWatchResult::kWoken);
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    EXPECT_EQ(m_watch.wait(m_wake, 20), tWatchResult::kTimedOut);
}

TEST_F(DirWatch, WakeFromAnotherThreadEndsAnEndlessWait) {
    // The block lives on this stack and the thread writes its result there, so the test must wait
    // for the thread to end before reading it or returning.
    struct tArgs {
        qzplat::tDirWatch* pWatch;
        qzplat::tWakeEvent* pWake;
        tWatchResult result = tWatchResult::kFailed;
    } l_args{&m_watch, &m_wake};
    qzplat::tThreadHandle l_waiter = qzplat::startThread(
        [](void* a_p) {
            auto* l_pArgs = static_cast<tArgs*>(a_p);
            l_pArgs->result = l_pArgs->pWatch->wait(*l_pArgs->pWake);
        },
        &l_args);
    // The timeout shows the thread is still waiting, so the wake-up below is what ends it.
    EXPECT_EQ(l_waiter.wait(20), qzplat::tWaitResult::kTimedOut);
    m_wake.set();
    EXPECT_EQ(l_waiter.wait(), qzplat::tWaitResult::kSignaled);
    EXPECT_EQ(l_args.result, tWatchResult::kWoken);
}

TEST_F(DirWatch, RemovedFolderEndsTheWatch) {
    fs::remove_all(m_dir.path());
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    // Removing a folder with content can report several changes; they are drained before the rearm
    // is tried.
    while (m_watch.wait(m_wake, 50) == tWatchResult::kChanged) {
    }
    EXPECT_FALSE(m_watch.rearm());
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorPathNotFound);
}

// The watches of a process share one system instance: each hears its own folder only, watches
// of one folder each hear it, and closing one leaves the others as they were.
TEST_F(DirWatch, WatchesSharingTheInstanceHearTheirOwnFolders) {
    qztest::TempFolder l_other;
    qzplat::tDirWatch l_otherWatch;
    ASSERT_TRUE(l_otherWatch.open(qzplat::toUtf16(l_other.path().string())));
    auto l_twin = std::make_unique<qzplat::tDirWatch>();
    ASSERT_TRUE(l_twin->open(qzplat::toUtf16(m_dir.path().string())));

    m_dir.write("watched.ini", "b");
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    EXPECT_EQ(l_twin->wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    EXPECT_EQ(l_otherWatch.wait(m_wake, 50), tWatchResult::kTimedOut);
    // Drains the leftovers of the first write, so that the change seen further down belongs to the
    // second one.
    while (m_watch.wait(m_wake, 50) == tWatchResult::kChanged) {
    }

    // Closes one of two watches on the same folder; m_watch must still hear the next write.
    l_twin.reset();
    m_dir.write("watched.ini", "c");
    l_other.write("x", "");
    EXPECT_EQ(m_watch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    EXPECT_EQ(l_otherWatch.wait(m_wake, kChangeTimeoutMs), tWatchResult::kChanged);
    // A watch opened later hears nothing of what came before it.
    qzplat::tDirWatch l_late;
    m_dir.write("watched.ini", "d");
    ASSERT_TRUE(l_late.open(qzplat::toUtf16(m_dir.path().string())));
    EXPECT_EQ(l_late.wait(m_wake, 50), tWatchResult::kTimedOut);
}

TEST(DirWatchOpen, MissingFolderOrFileIsPathNotFound) {
    qztest::TempFolder l_dir;
    const std::string l_file = l_dir.write("file", "");
    qzplat::tDirWatch l_watch;
    // A plain file gives the same error as a missing folder, because a watch needs a folder.
    for (const std::string& l_path : {l_dir / "missing", l_file}) {
        EXPECT_FALSE(l_watch.open(qzplat::toUtf16(l_path)));
        EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorPathNotFound) << l_path;
    }
    qzplat::tWakeEvent l_wake;
    ASSERT_TRUE(l_wake.open());
    // Both opens failed, so the watch has no handle and the wait fails at once, without timing
    // out.
    EXPECT_EQ(l_watch.wait(l_wake, 0), tWatchResult::kFailed);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidHandle);
}

TEST(DirWatchOpen, BackslashesInThePathAreSeparators) {
    qztest::TempFolder l_dir;
    // A backslash is an ordinary name character on Linux; left as it is, this path would name a
    // folder that does not exist.
    std::string l_path = l_dir.path().string() + "\\";
    qzplat::tDirWatch l_watch;
    EXPECT_TRUE(l_watch.open(qzplat::toUtf16(l_path)));
}

} // namespace
