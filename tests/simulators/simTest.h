// What the simulator tests share: loading a machine, and waiting for a blocking call to wait.
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

namespace qztest {

// True once a_count calls of the entry point journalled the detail "waiting"; false when that
// does not happen within ten seconds (a hung test fails instead of blocking the suite).
inline bool awaitWaitingCalls(const char* a_library, const char* a_entry, uint32_t a_count) {
    const auto l_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < l_limit) {
        uint32_t l_waiting = 0;
        tQzSimJournalEntry l_entry{};
        for (uint32_t l_i = 0; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
            l_waiting += l_entry.kind == kQzSimEventCall &&
                         std::strcmp(l_entry.library, a_library) == 0 &&
                         std::strcmp(l_entry.entry, a_entry) == 0 &&
                         std::strcmp(l_entry.detail, "waiting") == 0;
        }
        if (l_waiting >= a_count) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

} // namespace qztest
