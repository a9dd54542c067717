// The braced upper-case text of a GUID, "{7CA60370-B4BB-11D3-8C4F-00A02416C493}", both ways.
#pragma once

#include "deps/include/kzs.h"

#include "platform/guid.h"

#include <cstring>
#include <string>

namespace qzsim {

inline std::string guidText(const tKzsGuid& a_guid) {
    GUID l_guid;
    // The two GUID types are unrelated to the compiler. Equal size is checked here, and memcpy
    // moves the bytes without breaking the aliasing rules.
    static_assert(sizeof l_guid == sizeof a_guid);
    std::memcpy(&l_guid, &a_guid, sizeof l_guid);
    return qzplat::guidText(l_guid);
}

// False unless the text is exactly that form (hex digits of either case).
inline bool parseGuidText(const std::string& a_text, tKzsGuid& a_rGuid) {
    static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    // The form has 38 characters without the terminator. Checking this first keeps kPattern[l_i]
    // in range below.
    if (a_text.size() != sizeof kPattern - 1) {
        return false;
    }
    uint8_t l_bytes[16] = {};
    size_t l_digit = 0;
    for (size_t l_i = 0; l_i < a_text.size(); ++l_i) {
        const char l_c = a_text[l_i];
        if (kPattern[l_i] != 'x') {
            if (l_c != kPattern[l_i]) {
                return false;
            }
            continue;
        }
        int l_value = -1;
        if (l_c >= '0' && l_c <= '9') {
            l_value = l_c - '0';
        } else if (l_c >= 'A' && l_c <= 'F') {
            l_value = l_c - 'A' + 10;
        } else if (l_c >= 'a' && l_c <= 'f') {
            l_value = l_c - 'a' + 10;
        } else {
            return false;
        }
        // Two digits make a byte, high half first: for "7C" the byte is 0x07 after the first digit
        // and 0x7C after the second. The pattern has 32 digit places, so the index ends at 15.
        l_bytes[l_digit / 2] = static_cast<uint8_t>(l_bytes[l_digit / 2] << 4 | l_value);
        ++l_digit;
    }
    // Reached only after the whole text has passed, so a refused text leaves a_rGuid untouched.
    // Shifting makes the result independent of the byte order of the machine: "7CA60370" gives
    // 0x7CA60370.
    a_rGuid.Data1 = uint32_t(l_bytes[0]) << 24 | uint32_t(l_bytes[1]) << 16 |
                    uint32_t(l_bytes[2]) << 8 | l_bytes[3];
    a_rGuid.Data2 = static_cast<uint16_t>(l_bytes[4] << 8 | l_bytes[5]);
    a_rGuid.Data3 = static_cast<uint16_t>(l_bytes[6] << 8 | l_bytes[7]);
    for (size_t l_i = 0; l_i < 8; ++l_i) {
        a_rGuid.Data4[l_i] = l_bytes[8 + l_i];
    }
    return true;
}

} // namespace qzsim
