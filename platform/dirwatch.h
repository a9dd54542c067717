// Notification of changes in one folder (not its sub-folders).
//
// A watch reports a file or folder in it being written, having its attributes changed, closed
// after writing, created, deleted or moved in or out. A wait that reports a change consumes
// the changes seen so far; changes that come later satisfy the next wait, so none is lost
// between two waits. A wake event ends a wait from another thread. The watches of a process share
// one system instance, which is never closed: closing a watch only removes its folder from it.
#pragma once

#include "platform/sync.h"

#include <cstdint>
#include <string_view>

namespace qzplat {

// An auto-reset event that a watch's wait also returns on (an eventfd). Setting it while it is
// set changes nothing; the wait that returns on it clears it.
class tWakeEvent {
public:
    tWakeEvent() = default;
    ~tWakeEvent();
    tWakeEvent(const tWakeEvent&) = delete;
    tWakeEvent& operator=(const tWakeEvent&) = delete;

    // False with the last error set when the system has no event to give.
    bool open();
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Safe from any thread while the event is open.
    void set();

private:
    friend class tDirWatch;
    int m_fd = -1;
};

enum class tWatchResult { kChanged, kWoken, kTimedOut, kFailed };

class tDirWatch {
public:
    tDirWatch() = default;
    ~tDirWatch();
    tDirWatch(const tDirWatch&) = delete;
    tDirWatch& operator=(const tDirWatch&) = delete;

    // Starts watching a_folder. False with the last error 3 when it does not exist or is not a
    // folder, 5 when it may not be read, 4 when the system's watch limits are reached.
    bool open(std::u16string_view a_folder);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Waits for a change or for a_rWake; a set wake event wins over pending changes. kFailed
    // with the last error set (6 when the watch or the event is not open).
    tWatchResult wait(tWakeEvent& a_rWake, uint32_t a_timeoutMs = kInfinite);

    // Checks that the watch can report further changes. False with the last error 3 once the
    // folder itself was deleted or moved away.
    bool rearm();

private:
    friend struct tDirWatchRegistry;
    // Signalled when the shared instance's reader finds a change of this watch's folder.
    int m_fd = -1;
    int m_wd = -1;
    // Under the registry's lock.
    bool m_pending = false;
    bool m_gone = false;
};

} // namespace qzplat
