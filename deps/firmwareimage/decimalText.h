// Decimal numbers in image texts, read the way the C library reads them, but with 32-bit
// results: glibc's strtoul and atoi work in 64 bits and would wrap instead.
#pragma once

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {

// One decimal number in [a_pBegin, a_pEnd): leading white space, an optional sign, digits.
struct tDecimalText {
    const char* end = nullptr; // behind the last digit; the start of the text when no number
    bool found = false;        // at least one digit
    bool negative = false;
    bool overflow = false;  // the magnitude exceeds 0xFFFFFFFF
    uint32_t magnitude = 0; // 0xFFFFFFFF on overflow
};

tDecimalText readDecimal(const char* a_pBegin, const char* a_pEnd);

// A 32-bit strtoul of base 10: 0 without a number, 0xFFFFFFFF on overflow, a minus sign negates
// modulo 2^32.
uint32_t toUnsigned32(const tDecimalText& a_number);

// A 32-bit atoi: 0 without a number, clamped to the range of int32_t.
int32_t toSigned32(const tDecimalText& a_number);

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
