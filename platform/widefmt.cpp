/*
 * Formats in two vsnprintf passes, the first only to measure, then widens the narrow bytes with
 * the replacing conversion.
 */
#include "platform/widefmt.h"

#include "platform/utf.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qzplat {

std::u16string formatWide(const char* a_format, ...) {
    va_list l_args;
    va_start(l_args, a_format);
    va_list l_copy;
    // A pass consumes its argument list, so measuring works on a copy.
    va_copy(l_copy, l_args);
    const int l_length = std::vsnprintf(nullptr, 0, a_format, l_copy);
    va_end(l_copy);
    std::u16string l_result;
    // A formatting error (negative length) gives an empty text, as does an empty result.
    if (l_length > 0) {
        std::vector<char> l_buffer(static_cast<size_t>(l_length) + 1);
        std::vsnprintf(l_buffer.data(), l_buffer.size(), a_format, l_args);
        l_result = toUtf16(std::string_view(l_buffer.data(), static_cast<size_t>(l_length)));
    }
    va_end(l_args);
    return l_result;
}

} // namespace qzplat
