// Helpers of the driver-tools tests: a failing allocator and status checks.
#pragma once

#include "foundation/quobe/memoryallocation.h"
#include "foundation/status/tStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qztest {

// The status holds a_code recorded by "vorbex" at a_pFile, a_line.
inline ::testing::AssertionResult hasStatus(const nQZQUOBES100::tStatus& a_status, int32_t a_code,
                                            const char* a_pFile, uint32_t a_line) {
    if (a_status.code == a_code && std::string(a_status.file) == a_pFile &&
        a_status.line == a_line && std::string(a_status.component) == "vorbex") {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "status " << a_status.code << " at " << a_status.file << ":" << a_status.line << " ("
           << a_status.component << "), expected " << a_code << " at " << a_pFile << ":" << a_line;
}

// Makes the system's status-reporting allocator refuse requests while it lives.
class ScopedAllocationFailure {
public:
    // Lets the first a_allowed requests through and refuses every later one.
    explicit ScopedAllocationFailure(int a_allowed = 0) {
        allowed() = a_allowed;
        refusedCount() = 0;
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(&refuse);
    }
    ~ScopedAllocationFailure() {
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(nullptr);
    }
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    int refused() const { return refusedCount(); }

private:
    static std::atomic<int>& allowed() {
        static std::atomic<int> l_allowed{0};
        return l_allowed;
    }
    static std::atomic<int>& refusedCount() {
        static std::atomic<int> l_refused{0};
        return l_refused;
    }
    static bool refuse(size_t) {
        if (allowed().fetch_sub(1) > 0) {
            return false;
        }
        ++refusedCount();
        return true;
    }
};

} // namespace qztest
