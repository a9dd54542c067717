// Decimal numbers in image texts, read the way the 32-bit C runtime reads them.
#pragma once

#include "platform/crt.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {

// One decimal number: its end, whether digits were found, the sign and the clamped magnitude.
using tDecimalText = qzplat::tNumberScan;

// The number at the start of [a_pBegin, a_pEnd): leading white space, an optional sign, digits.
inline tDecimalText readDecimal(const char* a_pBegin, const char* a_pEnd) {
    return qzplat::scanNumber(a_pBegin, a_pEnd, 10);
}

// A 32-bit strtoul of base 10: 0 without a number, 0xFFFFFFFF on overflow, a minus sign negates
// modulo 2^32.
inline uint32_t toUnsigned32(const tDecimalText& a_number) {
    return qzplat::unsignedOf(a_number);
}

// A 32-bit atoi: 0 without a number, clamped to the range of int32_t.
inline int32_t toSigned32(const tDecimalText& a_number) {
    return qzplat::signedOf(a_number);
}

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
