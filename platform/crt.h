// The Windows C runtime's number readers. Its long and unsigned long are 32-bit, so out-of-range
// numbers clamp to ULONG_MAX, LONG_MAX or LONG_MIN; glibc's are 64-bit and would wrap instead.
#pragma once

#include <cstdint>

namespace qzplat {

// What strtoul and strtol take from the start of a text: C-locale white space, an optional sign,
// then digits of the base. Base 16 skips a "0x" or "0X" before a hexadecimal digit; base 0
// reads such a prefix as hexadecimal, a leading 0 as octal and anything else as decimal.
struct tNumberScan {
    const char* end = nullptr; // behind the last digit; the start of the text without digits
    bool found = false;        // at least one digit
    bool negative = false;     // a minus sign before the digits
    bool overflow = false;     // the magnitude exceeds 0xFFFFFFFF
    uint32_t magnitude = 0;    // 0xFFFFFFFF on overflow
};

// The number at the start of [a_pBegin, a_pEnd). a_base is 0 or 2 to 36; any other reads
// no digits.
tNumberScan scanNumber(const char* a_pBegin, const char* a_pEnd, int a_base);

// strtoul's value of a scan: 0xFFFFFFFF on overflow, a minus sign negating modulo 2^32.
uint32_t unsignedOf(const tNumberScan& a_rScan);

// strtol's value of a scan: clamped to the range of int32_t.
int32_t signedOf(const tNumberScan& a_rScan);

// strtoul, strtol and atoi over a NUL-terminated text. *a_ppEnd (when not null) is set to the
// first character not used, or to a_pText when no digits were read.
uint32_t strtoul32(const char* a_pText, const char** a_ppEnd, int a_base);
int32_t strtol32(const char* a_pText, const char** a_ppEnd, int a_base);
int32_t atoi32(const char* a_pText);

} // namespace qzplat
