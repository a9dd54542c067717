/*
 * Reports changes in folders through one inotify instance shared by the whole process. Opening a
 * watch registers it under its folder's watch descriptor and gives it an eventfd of its own.
 * Whichever waiter wakes first drains the shared queue for everyone, marks the affected watches
 * and writes their eventfds so that their waiters wake too. A separate wake event lets another
 * thread end a wait. The registry's mutex guards the map and the pending and gone flags of the
 * watches, so both are touched under it.
 */
#include "platform/dirwatch.h"

#include "platform/files.h"
#include "platform/lasterror.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qzplat {
namespace {

// IN_ONLYDIR makes inotify_add_watch fail with ENOTDIR for a path that is not a folder, which
// open() reports as a missing path. The two SELF events are what lets drain() notice that the
// folder itself went away.
constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

} // namespace

tWakeEvent::~tWakeEvent() {
    close();
}

bool tWakeEvent::open() {
    close();
    // Non-blocking, because two waiters may see the same event as ready: the slower one's read
    // must fail at once instead of hanging.
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

void tWakeEvent::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Adds 1 to the eventfd's counter, so a set() made before the wait starts is not lost. A read
// takes the whole count: three calls before one wait() end that wait once, not three times.
void tWakeEvent::set() {
    const uint64_t l_one = 1;
    ssize_t l_result;
    do {
        l_result = ::write(m_fd, &l_one, sizeof l_one);
    } while (l_result < 0 && errno == EINTR);
}

// The process's one inotify instance and the watches that use it. The watches of one folder
// share its watch descriptor; the folder is removed from the instance with the last of them.
struct tDirWatchRegistry {
    std::mutex lock;
    int fd = -1;
    // The pointers are not owned. A watch takes its entry out in close(), which its destructor
    // calls, so drain() does not meet a destroyed one.
    std::multimap<int, tDirWatch*> watches;

    // Lives as long as the library: a host that unloads the plug-in gets the instance and its
    // descriptor back.
    static tDirWatchRegistry& get() {
        static tDirWatchRegistry s_registry;
        return s_registry;
    }

    ~tDirWatchRegistry() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // The caller holds the lock. m_pending is what decides that there is a change; the eventfd
    // merely gets a thread out of poll().
    static void signal(tDirWatch& a_rWatch) {
        a_rWatch.m_pending = true;
        const uint64_t l_one = 1;
        ssize_t l_result;
        do {
            l_result = ::write(a_rWatch.m_fd, &l_one, sizeof l_one);
        } while (l_result < 0 && errno == EINTR);
    }

    // Reads every queued event and tells the watches of its folder. Under the lock.
    void drain() {
        // Events are read in place through a cast, hence the alignment. The size must hold at
        // least one event with the longest name, or read() fails with EINVAL.
        alignas(inotify_event) char l_buffer[4096];
        for (;;) {
            const ssize_t l_length = ::read(fd, l_buffer, sizeof l_buffer);
            // The instance is non-blocking, so an empty queue ends the loop here with EAGAIN.
            if (l_length <= 0) {
                if (l_length < 0 && errno == EINTR) {
                    continue;
                }
                return;
            }
            for (ssize_t l_offset = 0; l_offset < l_length;) {
                const auto* l_pEvent = reinterpret_cast<const inotify_event*>(l_buffer + l_offset);
                // len counts the name with its padding: "a.txt" takes 16 bytes after the 16-byte
                // header, so the next event starts 32 bytes on. Stepping before the checks lets
                // the continue below move on as well.
                l_offset += static_cast<ssize_t>(sizeof(inotify_event) + l_pEvent->len);
                // An overflow event carries the descriptor -1 and would match no watch in the
                // lookup below.
                if ((l_pEvent->mask & IN_Q_OVERFLOW) != 0) {
                    // Lost events may be anyone's.
                    for (auto& [l_wd, l_pWatch] : watches) {
                        signal(*l_pWatch);
                    }
                    continue;
                }
                const bool l_gone =
                    (l_pEvent->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
                const auto [l_first, l_last] = watches.equal_range(l_pEvent->wd);
                for (auto l_entry = l_first; l_entry != l_last; ++l_entry) {
                    // Once set, the flag stays until the next open(): later events of the same
                    // folder must not clear it.
                    l_entry->second->m_gone = l_entry->second->m_gone || l_gone;
                    signal(*l_entry->second);
                }
            }
        }
    }
};

tDirWatch::~tDirWatch() {
    close();
}

bool tDirWatch::open(std::u16string_view a_folder) {
    close();
    const std::string l_path = nativePath(a_folder);
    const int l_event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (l_event < 0) {
        setLastErrorFromErrno();
        return false;
    }
    tDirWatchRegistry& l_rRegistry = tDirWatchRegistry::get();
    std::lock_guard l_guard(l_rRegistry.lock);
    if (l_rRegistry.fd < 0) {
        l_rRegistry.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (l_rRegistry.fd < 0) {
            setLastErrorFromErrno();
            ::close(l_event);
            return false;
        }
    }
    // What the folder's other watches have not read yet came before this one.
    l_rRegistry.drain();
    // For a folder that is already watched, inotify returns the same descriptor and replaces its
    // mask. Since the same mask is passed here each time, the older watches lose nothing.
    const int l_wd = ::inotify_add_watch(l_rRegistry.fd, l_path.c_str(), kWatchMask);
    if (l_wd < 0) {
        // Saved first, because closing the eventfd may change errno.
        const int l_errno = errno;
        ::close(l_event);
        switch (l_errno) {
        case ENOENT:
        case ENOTDIR:
            setLastError(kErrorPathNotFound);
            break;
        // ENOSPC means here that the user's limit of inotify watches is reached, not that a disk
        // is full.
        case ENOSPC:
            setLastError(kErrorTooManyOpenFiles);
            break;
        default:
            setLastError(errorFromErrno(l_errno));
        }
        return false;
    }
    try {
        l_rRegistry.watches.emplace(l_wd, this);
    } catch (...) {
        // Other watches may share this descriptor, so it is removed only when none of them is
        // registered.
        if (l_rRegistry.watches.count(l_wd) == 0) {
            ::inotify_rm_watch(l_rRegistry.fd, l_wd);
        }
        ::close(l_event);
        throw;
    }
    // Set last and still under the lock: a failed open() leaves m_fd at -1, which the other
    // methods take as closed.
    m_fd = l_event;
    m_wd = l_wd;
    m_pending = false;
    m_gone = false;
    return true;
}

void tDirWatch::close() {
    if (m_fd < 0) {
        return;
    }
    tDirWatchRegistry& l_rRegistry = tDirWatchRegistry::get();
    {
        // The entry must go before m_fd is closed. Otherwise a drain() in another thread could
        // write to a descriptor number that already belongs to something else.
        std::lock_guard l_guard(l_rRegistry.lock);
        const auto [l_first, l_last] = l_rRegistry.watches.equal_range(m_wd);
        for (auto l_entry = l_first; l_entry != l_last; ++l_entry) {
            if (l_entry->second == this) {
                l_rRegistry.watches.erase(l_entry);
                break;
            }
        }
        // A folder deleted has left the instance already (this fails then); one moved away has
        // not.
        if (l_rRegistry.watches.count(m_wd) == 0) {
            ::inotify_rm_watch(l_rRegistry.fd, m_wd);
        }
    }
    ::close(m_fd);
    m_fd = -1;
    m_wd = -1;
}

tWatchResult tDirWatch::wait(tWakeEvent& a_rWake, uint32_t a_timeoutMs) {
    if (m_fd < 0 || a_rWake.m_fd < 0) {
        setLastError(kErrorInvalidHandle);
        return tWatchResult::kFailed;
    }
    tDirWatchRegistry& l_rRegistry = tDirWatchRegistry::get();
    const auto l_deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(a_timeoutMs);
    for (;;) {
        // Worked out anew on each turn, so that wake-ups for other folders do not stretch the
        // wait: with 500 ms given and such a wake-up after 200, the next poll gets about 300. At
        // 0, poll checks once without sleeping.
        int l_timeout = -1;
        if (a_timeoutMs != kInfinite) {
            const auto l_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                l_deadline - std::chrono::steady_clock::now());
            l_timeout = l_left.count() > 0 ? static_cast<int>(l_left.count()) : 0;
        }
        pollfd l_fds[3] = {
            {a_rWake.m_fd, POLLIN, 0}, {m_fd, POLLIN, 0}, {l_rRegistry.fd, POLLIN, 0}};
        const int l_ready = ::poll(l_fds, 3, l_timeout);
        if (l_ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            setLastErrorFromErrno();
            return tWatchResult::kFailed;
        }
        if (l_ready == 0) {
            return tWatchResult::kTimedOut;
        }
        // Tested before the folder, so a wake wins when both are ready; the change stays queued or
        // pending for the next wait().
        if ((l_fds[0].revents & POLLIN) != 0) {
            uint64_t l_count;
            if (::read(a_rWake.m_fd, &l_count, sizeof l_count) == sizeof l_count) {
                return tWatchResult::kWoken;
            }
            continue; // another waiter took it
        }
        if (((l_fds[1].revents | l_fds[2].revents) & POLLIN) != 0) {
            std::lock_guard l_guard(l_rRegistry.lock);
            l_rRegistry.drain();
            uint64_t l_count;
            // Another thread's drain() may have raised this counter. Left standing, it would make
            // every later poll return at once. The result does not matter, as m_pending decides,
            // and the lock keeps a new signal from slipping in between.
            static_cast<void>(::read(m_fd, &l_count, sizeof l_count));
            if (m_pending) {
                m_pending = false;
                return tWatchResult::kChanged;
            }
            continue; // another watch's folder
        }
        // Reached when poll reports just error bits such as POLLERR or POLLNVAL.
        setLastError(kErrorGenFailure);
        return tWatchResult::kFailed;
    }
}

// The inotify watch stays active between waits, so nothing has to be restarted. This merely tells
// whether the folder is still the one that was opened; after a failure, open() is needed.
bool tDirWatch::rearm() {
    if (m_fd < 0) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    std::lock_guard l_guard(tDirWatchRegistry::get().lock);
    if (m_gone) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

} // namespace qzplat
