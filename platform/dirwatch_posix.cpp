#include "platform/dirwatch.h"

#include "platform/files.h"
#include "platform/lasterror.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qzplat {
namespace {

constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR;

} // namespace

tWakeEvent::~tWakeEvent() {
    close();
}

bool tWakeEvent::open() {
    close();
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

void tWakeEvent::set() {
    const uint64_t l_one = 1;
    ssize_t l_result;
    do {
        l_result = ::write(m_fd, &l_one, sizeof l_one);
    } while (l_result < 0 && errno == EINTR);
}

tDirWatch::~tDirWatch() {
    close();
}

bool tDirWatch::open(std::u16string_view a_folder) {
    close();
    const int l_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (l_fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    if (::inotify_add_watch(l_fd, nativePath(a_folder).c_str(), kWatchMask) < 0) {
        const int l_errno = errno;
        ::close(l_fd);
        switch (l_errno) {
        case ENOENT:
        case ENOTDIR:
            setLastError(kErrorPathNotFound);
            break;
        case ENOSPC:
            setLastError(kErrorTooManyOpenFiles);
            break;
        default:
            setLastError(errorFromErrno(l_errno));
        }
        return false;
    }
    m_fd = l_fd;
    m_gone = false;
    return true;
}

void tDirWatch::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void tDirWatch::drain() {
    alignas(inotify_event) char l_buffer[4096];
    for (;;) {
        const ssize_t l_length = ::read(m_fd, l_buffer, sizeof l_buffer);
        if (l_length <= 0) {
            if (l_length < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        for (ssize_t l_offset = 0; l_offset < l_length;) {
            const auto* l_pEvent = reinterpret_cast<const inotify_event*>(l_buffer + l_offset);
            if ((l_pEvent->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                m_gone = true;
            }
            l_offset += static_cast<ssize_t>(sizeof(inotify_event) + l_pEvent->len);
        }
    }
}

tWatchResult tDirWatch::wait(tWakeEvent& a_rWake, uint32_t a_timeoutMs) {
    if (m_fd < 0 || a_rWake.m_fd < 0) {
        setLastError(kErrorInvalidHandle);
        return tWatchResult::kFailed;
    }
    const auto l_deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(a_timeoutMs);
    for (;;) {
        int l_timeout = -1;
        if (a_timeoutMs != kInfinite) {
            const auto l_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                l_deadline - std::chrono::steady_clock::now());
            l_timeout = l_left.count() > 0 ? static_cast<int>(l_left.count()) : 0;
        }
        pollfd l_fds[2] = {{a_rWake.m_fd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        const int l_ready = ::poll(l_fds, 2, l_timeout);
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
        if ((l_fds[0].revents & POLLIN) != 0) {
            uint64_t l_count;
            if (::read(a_rWake.m_fd, &l_count, sizeof l_count) == sizeof l_count) {
                return tWatchResult::kWoken;
            }
            continue; // another waiter took it
        }
        if ((l_fds[1].revents & POLLIN) != 0) {
            drain();
            return tWatchResult::kChanged;
        }
        setLastError(kErrorGenFailure);
        return tWatchResult::kFailed;
    }
}

bool tDirWatch::rearm() {
    if (m_fd < 0) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (m_gone) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    return true;
}

} // namespace qzplat
