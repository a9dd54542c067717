/*
 * Formats a GUID as text with fixed-width, zero-padded upper-case hex fields.
 */
#include "platform/guid.h"

#include <cstdio>

namespace qzplat {

std::string guidText(const GUID& a_guid) {
    // The text takes 38 characters plus the NUL.
    char l_text[40];
    std::snprintf(l_text, sizeof l_text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  a_guid.Data1, a_guid.Data2, a_guid.Data3, a_guid.Data4[0], a_guid.Data4[1],
                  a_guid.Data4[2], a_guid.Data4[3], a_guid.Data4[4], a_guid.Data4[5],
                  a_guid.Data4[6], a_guid.Data4[7]);
    return l_text;
}

} // namespace qzplat
