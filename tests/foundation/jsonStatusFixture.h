// Test helpers for JSON statuses: an owned status and buffers sized exactly to their text.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstring>
#include <memory>
#include <string>

namespace qztest {

// A JSON status that releases its buffer through its hook.
struct tOwnedJsonStatus {
    tQzJsonStatus status;
    tOwnedJsonStatus() = default;
    tOwnedJsonStatus(const tOwnedJsonStatus&) = delete;
    tOwnedJsonStatus& operator=(const tOwnedJsonStatus&) = delete;
    ~tOwnedJsonStatus() {
        if (status.text != nullptr && status.resize != nullptr) {
            status.resize(&status, 0);
        }
    }
    tQzJsonStatus* operator->() { return &status; }
    std::string text() const { return status.text != nullptr ? status.text : ""; }
};

// A copy of a text in a heap block of exactly its size, so that a read past its end shows
// under AddressSanitizer.
inline std::unique_ptr<char[]> exactCopy(const std::string& a_text) {
    std::unique_ptr<char[]> l_copy(new char[a_text.size() + 1]);
    std::memcpy(l_copy.get(), a_text.c_str(), a_text.size() + 1);
    return l_copy;
}

} // namespace qztest
