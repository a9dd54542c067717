// A UTF-16 text whose storage reports exhaustion into a JSON status instead of throwing.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <string_view>

namespace qzdynlib {

class tWideString {
public:
    tWideString() = default;
    tWideString(const tWideString&) = delete;
    tWideString& operator=(const tWideString&) = delete;
    ~tWideString();

    // Appends one unit. A full storage grows to the largest of length + 1, 127 and one and a
    // half times its capacity (plus the terminator); when that cannot be allocated, or the size
    // would overflow, -52000 goes into the status and the unit is not appended (false).
    bool append(char16_t a_unit, tQzJsonStatus* a_pStatus);

    // The NUL-terminated text; an empty text while nothing was appended.
    const char16_t* c_str() const { return m_pData != nullptr ? m_pData : u""; }
    std::u16string_view view() const { return {c_str(), m_Length}; }
    uint32_t length() const { return m_Length; }
    // In characters, the terminator not counted.
    uint32_t capacity() const { return m_Capacity; }

private:
    char16_t* m_pData = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Length = 0;
};

} // namespace qzdynlib
