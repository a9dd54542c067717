/*
 * Passes debug texts to the hook if one is set, otherwise to standard error or a file. One mutex
 * guards the hook and is held during the output, so texts from several threads of the process do
 * not mix. A hook must not call either public function, as it runs under that mutex.
 */
#include "platform/debugout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace qzplat {
namespace {

std::mutex g_mutex;
tDebugOutputHook g_hook;

void writeAll(int a_fd, const char* a_pText, size_t a_length) {
    while (a_length > 0) {
        const ssize_t l_written = ::write(a_fd, a_pText, a_length);
        if (l_written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // write may take only part of the text; the loop sends the rest.
        a_pText += l_written;
        a_length -= static_cast<size_t>(l_written);
    }
}

} // namespace

void outputDebugText(const char* a_pText) {
    if (a_pText == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> l_lock(g_mutex);
    if (g_hook) {
        g_hook(a_pText);
        return;
    }
    const char* l_pTarget = std::getenv("QZ_DEBUG_OUTPUT");
    if (l_pTarget == nullptr || *l_pTarget == '\0') {
        return;
    }
    const size_t l_length = std::strlen(a_pText);
    if (std::strcmp(l_pTarget, "stderr") == 0) {
        writeAll(STDERR_FILENO, a_pText, l_length);
        return;
    }
    // Opened and closed for each text, with every write going to the file's current end.
    const int l_fd = ::open(l_pTarget, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (l_fd >= 0) {
        writeAll(l_fd, a_pText, l_length);
        ::close(l_fd);
    }
}

void setDebugOutputHook(tDebugOutputHook a_hook) {
    std::lock_guard<std::mutex> l_lock(g_mutex);
    g_hook = std::move(a_hook);
}

} // namespace qzplat
