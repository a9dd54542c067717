/*
 * Reads numbers from text with 32-bit limits, whatever the width of the platform's long.
 * scanNumber does the parsing and reports sign, magnitude and end separately; unsignedOf and
 * signedOf then apply the two clamping rules. The calls on NUL-terminated text measure it first
 * and go through scanText. errno is not set, so an overflow shows only in the scan or as a clamped
 * value.
 */
#include "platform/crt.h"

#include <cstddef>
#include <cstring>

namespace qzplat {
namespace {

bool isCSpace(char a_char) {
    // Tab to carriage return is one unbroken range in ASCII that also holds line feed, vertical
    // tab and form feed.
    return a_char == ' ' || (a_char >= '\t' && a_char <= '\r');
}

// The value of a digit in bases up to 36, or 36 for any other character.
int digitValue(char a_char) {
    if (a_char >= '0' && a_char <= '9') {
        return a_char - '0';
    }
    if (a_char >= 'a' && a_char <= 'z') {
        return a_char - 'a' + 10;
    }
    if (a_char >= 'A' && a_char <= 'Z') {
        return a_char - 'A' + 10;
    }
    // 36 is not below any accepted base, so it ends the digit loop.
    return 36;
}

tNumberScan scanText(const char* a_pText, const char** a_ppEnd, int a_base) {
    const tNumberScan l_scan = scanNumber(a_pText, a_pText + std::strlen(a_pText), a_base);
    if (a_ppEnd != nullptr) {
        *a_ppEnd = l_scan.end;
    }
    return l_scan;
}

} // namespace

tNumberScan scanNumber(const char* a_pBegin, const char* a_pEnd, int a_base) {
    tNumberScan l_scan;
    // Stays at the start unless a digit is found, even when white space or a sign was skipped: "
    // -x" uses nothing.
    l_scan.end = a_pBegin;
    if (a_base < 0 || a_base == 1 || a_base > 36) {
        return l_scan;
    }
    const char* l_p = a_pBegin;
    // The character a_offset ahead, NUL past the range.
    const auto l_at = [&l_p, a_pEnd](ptrdiff_t a_offset) {
        return a_offset < a_pEnd - l_p ? l_p[a_offset] : '\0';
    };
    while (isCSpace(l_at(0))) {
        ++l_p;
    }
    bool l_negative = false;
    if (l_at(0) == '+' || l_at(0) == '-') {
        l_negative = l_at(0) == '-';
        ++l_p;
    }
    // "0x" without a hexadecimal digit after it is the number 0 followed by text.
    const bool l_hexPrefix =
        l_at(0) == '0' && (l_at(1) == 'x' || l_at(1) == 'X') && digitValue(l_at(2)) < 16;
    if (a_base == 0) {
        // With base 0, "0x1F" is read as 31 and "017" as 15, while "0xg" is an octal 0 that ends
        // before the x.
        a_base = l_hexPrefix ? 16 : (l_at(0) == '0' ? 8 : 10);
    }
    if (a_base == 16 && l_hexPrefix) {
        l_p += 2;
    }
    uint64_t l_magnitude = 0;
    for (int l_digit = digitValue(l_at(0)); l_digit < a_base; l_digit = digitValue(l_at(0))) {
        // Digits past the overflow are still used, as the runtime does.
        l_magnitude = l_magnitude * static_cast<uint64_t>(a_base) + static_cast<uint64_t>(l_digit);
        // Clamping after each digit keeps the next product far inside 64 bits; the overflow flag,
        // once set, stays set.
        if (l_magnitude > 0xFFFFFFFFu) {
            l_scan.overflow = true;
            l_magnitude = 0xFFFFFFFFu;
        }
        l_scan.found = true;
        ++l_p;
    }
    if (l_scan.found) {
        l_scan.end = l_p;
        l_scan.negative = l_negative;
        l_scan.magnitude = static_cast<uint32_t>(l_magnitude);
    }
    return l_scan;
}

uint32_t unsignedOf(const tNumberScan& a_rScan) {
    if (a_rScan.overflow) {
        return 0xFFFFFFFFu;
    }
    // Unsigned subtraction wraps as required: "-1" gives 0xFFFFFFFF.
    return a_rScan.negative ? 0u - a_rScan.magnitude : a_rScan.magnitude;
}

int32_t signedOf(const tNumberScan& a_rScan) {
    if (a_rScan.negative) {
        // INT32_MIN is chosen by comparison because 0x80000000 has no positive int32_t to negate.
        // An overflow needs no test of its own, since its magnitude is 0xFFFFFFFF.
        return a_rScan.magnitude >= 0x80000000u ? INT32_MIN
                                                : -static_cast<int32_t>(a_rScan.magnitude);
    }
    return a_rScan.magnitude > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(a_rScan.magnitude);
}

uint32_t strtoul32(const char* a_pText, const char** a_ppEnd, int a_base) {
    return unsignedOf(scanText(a_pText, a_ppEnd, a_base));
}

int32_t strtol32(const char* a_pText, const char** a_ppEnd, int a_base) {
    return signedOf(scanText(a_pText, a_ppEnd, a_base));
}

int32_t atoi32(const char* a_pText) {
    return strtol32(a_pText, nullptr, 10);
}

} // namespace qzplat
