/*
 * Scans a decimal number from a bounded character range and converts it to 32 bits. readDecimal
 * keeps sign, clamped magnitude and overflow apart, so the two converters can apply their own
 * limits.
 */
#include "deps/firmwareimage/decimalText.h"

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {

tDecimalText readDecimal(const char* a_pBegin, const char* a_pEnd) {
    tDecimalText l_number;
    l_number.end = a_pBegin;
    const char* l_p = a_pBegin;
    // The C locale's white space.
    while (l_p != a_pEnd && (*l_p == ' ' || (*l_p >= '\t' && *l_p <= '\r'))) {
        ++l_p;
    }
    if (l_p != a_pEnd && (*l_p == '+' || *l_p == '-')) {
        l_number.negative = *l_p == '-';
        ++l_p;
    }
    uint64_t l_value = 0;
    while (l_p != a_pEnd && *l_p >= '0' && *l_p <= '9') {
        l_value = l_value * 10 + static_cast<uint64_t>(*l_p - '0');
        // Clamping at each digit keeps the 64-bit value from wrapping, while the remaining digits
        // are still consumed: 4294967296 gives 0xFFFFFFFF with overflow set.
        if (l_value > 0xFFFFFFFFu) {
            l_number.overflow = true;
            l_value = 0xFFFFFFFFu;
        }
        l_number.found = true;
        ++l_p;
    }
    // Without digits, as in "-x", the sign is dropped and end stays at a_pBegin.
    if (!l_number.found) {
        l_number.negative = false;
        return l_number;
    }
    l_number.end = l_p;
    l_number.magnitude = static_cast<uint32_t>(l_value);
    return l_number;
}

uint32_t toUnsigned32(const tDecimalText& a_number) {
    if (a_number.overflow) {
        return 0xFFFFFFFFu;
    }
    // "-1" gives 0xFFFFFFFF.
    return a_number.negative ? 0u - a_number.magnitude : a_number.magnitude;
}

int32_t toSigned32(const tDecimalText& a_number) {
    if (a_number.negative) {
        // Tested first because 2147483648 has no positive int32_t to negate.
        return a_number.magnitude >= 0x80000000u ? INT32_MIN
                                                 : -static_cast<int32_t>(a_number.magnitude);
    }
    return a_number.magnitude > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(a_number.magnitude);
}

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
