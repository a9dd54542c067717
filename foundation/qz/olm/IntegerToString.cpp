#include "foundation/qz/olm/IntegerToString.h"

#include "foundation/qz/olm/Exception.h"

namespace qz::olm {
namespace {

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits from the least significant end; 64 digits of base 2 and a sign fit.
WideString format(uint64_t a_magnitude, uint32_t a_base, bool a_negative) {
    if (a_base < 2 || a_base > 36) {
        QZ_OLM_THROW(exception::UnableToConvert);
    }
    char16_t l_buffer[65];
    size_t l_pos = sizeof(l_buffer) / sizeof(l_buffer[0]);
    l_buffer[--l_pos] = 0;
    do {
        l_buffer[--l_pos] = static_cast<char16_t>(kDigits[a_magnitude % a_base]);
        a_magnitude /= a_base;
    } while (a_magnitude != 0);
    WideString l_text;
    if (a_negative) {
        l_text.append(1, u'-');
    }
    l_text.append(l_buffer + l_pos);
    return l_text;
}

} // namespace

WideString IntegerToString(uint64_t a_value, uint32_t a_base) {
    return format(a_value, a_base, false);
}

WideString IntegerToString(int64_t a_value, uint32_t a_base) {
    if (a_value < 0 && a_base == 10) {
        // Negating INT64_MIN would overflow; its magnitude is taken unsigned.
        return format(0 - static_cast<uint64_t>(a_value), a_base, true);
    }
    return format(static_cast<uint64_t>(a_value), a_base, false);
}

} // namespace qz::olm
