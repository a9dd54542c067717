/*
 * Compares the effective user id with 0, unless a test has stored a forced answer in the one
 * atomic that the check, the setter and the reset share.
 */
#include "platform/elevation.h"

#include <atomic>
#include <unistd.h>

namespace qzplat {
namespace {

enum : int { kReal = 0, kForcedNo = 1, kForcedYes = 2 };
std::atomic<int> g_forced{kReal};

} // namespace

bool isProcessElevated() {
    const int l_forced = g_forced.load();
    if (l_forced != kReal) {
        return l_forced == kForcedYes;
    }
    return ::geteuid() == 0;
}

void setProcessElevated(bool a_elevated) {
    g_forced.store(a_elevated ? kForcedYes : kForcedNo);
}

void clearProcessElevated() {
    g_forced.store(kReal);
}

} // namespace qzplat
