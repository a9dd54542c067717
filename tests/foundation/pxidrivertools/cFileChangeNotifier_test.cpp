/*
 * Exercises a file change notifier against real files in a temporary folder and checks which
 * handlers it calls, with what path and code. A test builds the notifier on a Windows-style path,
 * adds recording handlers, changes files on disk and then waits on a condition variable until the
 * expected calls have come. Adding the first handler starts the watching and removing the last one
 * stops it, so the tests take their handlers off again. Statuses are passed in by pointer; an
 * error already held in one makes the notifier refuse to work.
 */
#include "foundation/pxidrivertools/cFileChangeNotifier.h"
#include "platform/utf.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;

constexpr char kFile[] = "pxidrivertools\\filenotification\\windows\\cfilechangenotifier";

// Long enough for the notifier's retries of about 2 s after a file vanished.
constexpr auto kCallTimeout = std::chrono::seconds(10);
// How long a change that must not call the handlers is given.
constexpr auto kQuietTime = std::chrono::milliseconds(300);

// Keeps a copy of the path and just the code of the status, so a recorded call stays valid after
// the callback has returned and its pointers are gone.
struct tCall {
    std::u16string path;
    int32_t code;
};

// The callback may run on the notifier's thread while the test reads, so m_mutex guards m_calls in
// the callback, the wait and the copy.
class tRecordingHandler : public tools::iFileNotificationHandler {
public:
    void onFileChanged(const char16_t* a_pPath, tStatus* a_pStatus) override {
        std::lock_guard<std::mutex> l_lock(m_mutex);
        m_calls.push_back({a_pPath, a_pStatus->code});
        m_changed.notify_all();
    }

    // Waits until at least a_count calls have come or a_timeout has passed.
    bool waitForCalls(size_t a_count, std::chrono::milliseconds a_timeout = kCallTimeout) {
        // The predicate is tested before sleeping, so a call that came before the wait began is
        // not lost, and a spurious wake-up does not count as a call.
        std::unique_lock<std::mutex> l_lock(m_mutex);
        return m_changed.wait_for(l_lock, a_timeout, [&] { return m_calls.size() >= a_count; });
    }

    // Returns a copy made under the lock, so the test can walk it while further calls arrive.
    std::vector<tCall> calls() {
        std::lock_guard<std::mutex> l_lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<tCall> m_calls;
};

// Changes a file's last-write time once: a single appending write, no truncation.
void appendTo(const std::string& a_path, const std::string& a_content) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // change is on disk when the function returns.
    std::ofstream(a_path, std::ios::binary | std::ios::app) << a_content;
}

// Writes a file whose last-write time lies an hour back, so that any later write changes it
// even where the file system's clock is coarse.
void writeAged(const std::string& a_path, const std::string& a_content) {
    // Also makes a missing parent folder, which the retry test relies on to bring its folder into
    // being.
    std::filesystem::create_directories(std::filesystem::path(a_path).parent_path());
    std::ofstream(a_path, std::ios::binary | std::ios::trunc) << a_content;
    const time_t l_then = ::time(nullptr) - 3600;
    const timespec l_times[2] = {{l_then, 0}, {l_then, 0}};
    // A failed assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, a_path.c_str(), l_times, 0), 0);
}

class ToolsFileChangeNotifier : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = (m_folder.path() / "simChassis.config").string();
        writeAged(m_path, "{}");
        // Made before a notifier exists, so its creation is no event. It lets a test prepare a
        // file of the same name outside the watched folder.
        std::filesystem::create_directory(m_folder.path() / "elsewhere");
    }
    // The Windows-style form the system passes: the platform's folder, '\', the file name.
    std::u16string watchedPath() const {
        return qzplat::toUtf16(m_folder.path().string() + "\\simChassis.config");
    }

    // As fixture members outlive the locals of a test body, the folder still exists while a test's
    // notifier is being destroyed.
    qztest::TempFolder m_folder;
    std::string m_path;
};

TEST_F(ToolsFileChangeNotifier, ChangeOfTheFileCallsOnceAndSiblingNotAtAll) {
    tRecordingHandler l_handler;
    tStatus l_status;
    tools::cFileChangeNotifier l_notifier(watchedPath(), &l_status);
    l_notifier.addHandler(&l_handler, nullptr, &l_status);
    ASSERT_EQ(l_status.code, 0);

    m_folder.write("sibling.config", "x");
    // The wait is expected to time out, so a passing run spends the whole quiet time here.
    EXPECT_FALSE(l_handler.waitForCalls(1, kQuietTime)) << "a sibling's change is not the file's";

    appendTo(m_path, " ");
    ASSERT_TRUE(l_handler.waitForCalls(1));
    const std::vector<tCall> l_calls = l_handler.calls();
    ASSERT_EQ(l_calls.size(), 1u);
    EXPECT_EQ(l_calls[0].path, watchedPath());
    EXPECT_EQ(l_calls[0].code, 0);
    l_notifier.removeHandler(&l_handler);
}

TEST_F(ToolsFileChangeNotifier, DeleteAndRecreateCallTwice) {
    tRecordingHandler l_handler;
    tStatus l_status;
    tools::cFileChangeNotifier l_notifier(watchedPath(), &l_status);
    l_notifier.addHandler(&l_handler, nullptr, &l_status);
    ASSERT_EQ(l_status.code, 0);

    // A vanished file counts as time 0 once the retries are over.
    std::filesystem::remove(m_path);
    // The deletion must be reported before the file returns; otherwise the two changes could merge
    // into one call and the count of 2 would not be reached.
    ASSERT_TRUE(l_handler.waitForCalls(1));
    // Recreated in one step, as a file that is replaced by renaming.
    const std::string l_prepared = m_folder.write("elsewhere/simChassis.config", "{}");
    // Renaming within one file system puts the finished file in place at once, so no half-written
    // state can cause an extra call.
    std::filesystem::rename(l_prepared, m_path);
    ASSERT_TRUE(l_handler.waitForCalls(2));
    const std::vector<tCall> l_calls = l_handler.calls();
    EXPECT_EQ(l_calls.size(), 2u);
    for (const tCall& l_call : l_calls) {
        EXPECT_EQ(l_call.code, 0);
    }
    l_notifier.removeHandler(&l_handler);
}

TEST_F(ToolsFileChangeNotifier, OneThreadServesAllHandlers) {
    tRecordingHandler l_first;
    tRecordingHandler l_second;
    tStatus l_status;
    tools::cFileChangeNotifier l_notifier(watchedPath(), &l_status);
    l_notifier.addHandler(&l_first, nullptr, &l_status);
    // The id is taken while one handler is registered, to compare it after the second has joined.
    const uint32_t l_thread = l_notifier.threadId();
    l_notifier.addHandler(&l_second, nullptr, &l_status);
    EXPECT_EQ(l_notifier.threadId(), l_thread) << "no second thread";
    l_notifier.removeHandler(&l_first);
    EXPECT_TRUE(l_notifier.isRunning());

    appendTo(m_path, " ");
    ASSERT_TRUE(l_second.waitForCalls(1));
    // Taken off before the change, the first handler must have heard nothing, though the thread
    // ran on for the second.
    EXPECT_TRUE(l_first.calls().empty());
    EXPECT_EQ(l_status.code, 0);

    l_notifier.removeHandler(&l_second);
    EXPECT_FALSE(l_notifier.isRunning());
}

TEST_F(ToolsFileChangeNotifier, PathWithoutSeparatorBlocksTheNotifier) {
    tRecordingHandler l_handler;
    tStatus l_status;
    tools::cFileChangeNotifier l_notifier(u"simChassis.config", &l_status);
    // Without a backslash there is no folder part to watch, so construction already fails.
    EXPECT_TRUE(hasStatus(l_status, -52005, kFile, 54));
    tStatus l_addStatus;
    l_notifier.addHandler(&l_handler, nullptr, &l_addStatus);
    // A fresh status is used because l_status already holds an error; its 0 shows that adding did
    // nothing, not even report.
    EXPECT_EQ(l_addStatus.code, 0) << "ignored";
    EXPECT_FALSE(l_notifier.isRunning());

    tStatus l_held;
    // The path is valid this time, so the held error alone can be what keeps the notifier from
    // running.
    l_held.setCode(-9, "vorbex", "earlier", 2);
    tools::cFileChangeNotifier l_blocked(watchedPath(), &l_held);
    l_blocked.addHandler(&l_handler, nullptr, &l_addStatus);
    EXPECT_FALSE(l_blocked.isRunning());
}

TEST_F(ToolsFileChangeNotifier, FolderThatCannotBeWatchedFailsAndCanBeRetried) {
    // The folder does not exist yet. Construction accepts that; the failure comes when the first
    // handler is added and watching begins.
    const std::string l_folder = (m_folder.path() / "later").string();
    const std::u16string l_path = qzplat::toUtf16(l_folder + "\\simChassis.config");
    tRecordingHandler l_handler;
    tRecordingHandler l_other;
    tRecordingHandler l_again;
    tStatus l_status;
    tools::cFileChangeNotifier l_notifier(l_path, &l_status);
    ASSERT_EQ(l_status.code, 0);
    l_notifier.addHandler(&l_handler, nullptr, &l_status);
    EXPECT_TRUE(hasStatus(l_status, -52005, kFile, 355));
    ASSERT_TRUE(l_handler.waitForCalls(1)) << "the handlers learn that watching failed";
    EXPECT_EQ(l_handler.calls()[0].code, -52005);

    // While failed, further handlers are ignored; removing the last one clears the failure.
    tStatus l_otherStatus;
    l_notifier.addHandler(&l_other, nullptr, &l_otherStatus);
    EXPECT_EQ(l_otherStatus.code, 0);
    l_notifier.removeHandler(&l_handler);
    EXPECT_FALSE(l_notifier.isRunning());

    writeAged(l_folder + "/simChassis.config", "{}");
    tStatus l_againStatus;
    l_notifier.addHandler(&l_again, nullptr, &l_againStatus);
    ASSERT_EQ(l_againStatus.code, 0);
    appendTo(l_folder + "/simChassis.config", " ");
    ASSERT_TRUE(l_again.waitForCalls(1)) << "a restarted notifier watches again";
    EXPECT_EQ(l_again.calls()[0].code, 0);
    // A handler ignored during the failure is not remembered for the restart.
    EXPECT_TRUE(l_other.calls().empty());
    l_notifier.removeHandler(&l_again);
}

} // namespace
