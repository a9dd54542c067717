/*
 * Checks number reading with 32-bit results, whatever the width of long on the host. One table
 * runs every text through the unsigned and signed readers, through atoi32 for base 10, and through
 * the range scanner, so all of them must agree on what a number is. A second test covers the
 * scanner's own rule, that it stops at the end of its range even without a NUL.
 */
#include "platform/crt.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct tCase {
    const char* text;
    int base;
    uint32_t unsignedValue;
    int32_t signedValue;
    ptrdiff_t consumed; // 0: no digits, the end stays at the start
};

TEST(CrtTest, ReadsNumbersLikeThe32BitRuntime) {
    // The unsigned reader negates modulo 2^32 if the digits fit: -4294967295 gives 1. Once the
    // digits overflow, the sign no longer matters and the result is 0xFFFFFFFF. The signed reader
    // clamps to its nearest limit. Overflowing digits are still consumed, so the end lies after
    // the last one. A prefix without a digit behind it counts as a plain zero: "0x" consumes 1.
    const tCase l_cases[] = {
        // Unsigned boundaries, and what strtol makes of them.
        {"4294967295", 10, 0xFFFFFFFFu, INT32_MAX, 10},
        {"4294967296", 10, 0xFFFFFFFFu, INT32_MAX, 10},
        {"99999999999999999999999", 10, 0xFFFFFFFFu, INT32_MAX, 23},
        {"-1", 10, 0xFFFFFFFFu, -1, 2},
        {"-4294967295", 10, 1, INT32_MIN, 11},
        {"-4294967296", 10, 0xFFFFFFFFu, INT32_MIN, 11},
        // Signed boundaries.
        {"2147483647", 10, 0x7FFFFFFFu, INT32_MAX, 10},
        {"2147483648", 10, 0x80000000u, INT32_MAX, 10},
        {"-2147483648", 10, 0x80000000u, INT32_MIN, 11},
        {"-2147483649", 10, 0x7FFFFFFFu, INT32_MIN, 11},
        // White space and signs; the number ends at the first other character.
        {" \t\n\v\f\r42x", 10, 42, 42, 8},
        {"+7 8", 10, 7, 7, 2},
        {"- 5", 10, 0, 0, 0},
        {"+-5", 10, 0, 0, 0},
        {"", 10, 0, 0, 0},
        {"   ", 10, 0, 0, 0},
        {"x1", 10, 0, 0, 0},
        // Base 0 prefixes.
        {"0x1F", 0, 31, 31, 4},
        {"0X1f", 0, 31, 31, 4},
        {"-0x10", 0, 0xFFFFFFF0u, -16, 5},
        {"017", 0, 15, 15, 3},
        {"08", 0, 0, 0, 1},
        {"0", 0, 0, 0, 1},
        {"0x", 0, 0, 0, 1},
        {"0xg", 0, 0, 0, 1},
        {"19", 0, 19, 19, 2},
        {"0x100000000", 0, 0xFFFFFFFFu, INT32_MAX, 11},
        {"0x80000000", 0, 0x80000000u, INT32_MAX, 10},
        // Base 16 takes an optional prefix; base 10 does not.
        {"0xff", 16, 255, 255, 4},
        {"ff", 16, 255, 255, 2},
        {" -0Xa", 16, 0xFFFFFFF6u, -10, 5},
        {"0x", 16, 0, 0, 1},
        {"0x1234567890abcdef12345", 16, 0xFFFFFFFFu, INT32_MAX, 23},
        {"0x10", 10, 0, 0, 1},
        // Other bases, and bases the runtime does not read.
        {"101", 2, 5, 5, 3},
        {"zZ", 36, 1295, 1295, 2},
        {"12", 1, 0, 0, 0},
        {"12", 37, 0, 0, 0},
        {"12", -1, 0, 0, 0},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(testing::Message() << '"' << l_case.text << "\" base " << l_case.base);
        // Cleared before each call, so the end checked below must come from that call.
        const char* l_pEnd = nullptr;
        EXPECT_EQ(qzplat::strtoul32(l_case.text, &l_pEnd, l_case.base), l_case.unsignedValue);
        EXPECT_EQ(l_pEnd - l_case.text, l_case.consumed);
        l_pEnd = nullptr;
        EXPECT_EQ(qzplat::strtol32(l_case.text, &l_pEnd, l_case.base), l_case.signedValue);
        EXPECT_EQ(l_pEnd - l_case.text, l_case.consumed);
        // atoi32 has no base argument, so it is compared for base 10; it clamps like the signed
        // reader.
        if (l_case.base == 10) {
            EXPECT_EQ(qzplat::atoi32(l_case.text), l_case.signedValue);
        }
        const qzplat::tNumberScan l_scan =
            qzplat::scanNumber(l_case.text, l_case.text + std::strlen(l_case.text), l_case.base);
        // With no digits the end returns to the start, even past white space: three blanks consume
        // 0.
        EXPECT_EQ(l_scan.found, l_case.consumed != 0);
    }
    EXPECT_EQ(qzplat::strtoul32("12", nullptr, 10), 12u) << "the end pointer is optional";
}

TEST(CrtTest, ScanStopsAtTheEndOfTheRange) {
    const char l_digits[] = "12345";
    // Two of the five digits are in range, so the value is 12 and the end is the range's end.
    const qzplat::tNumberScan l_number = qzplat::scanNumber(l_digits, l_digits + 2, 10);
    EXPECT_EQ(qzplat::unsignedOf(l_number), 12u);
    EXPECT_EQ(l_number.end, l_digits + 2);

    // The hexadecimal digit that makes "0x" a prefix lies outside the range.
    const char l_hex[] = "0x1";
    const qzplat::tNumberScan l_zero = qzplat::scanNumber(l_hex, l_hex + 2, 16);
    EXPECT_EQ(qzplat::unsignedOf(l_zero), 0u);
    EXPECT_EQ(l_zero.end, l_hex + 1);

    // An empty range finds nothing and reports its start as the end.
    const qzplat::tNumberScan l_empty = qzplat::scanNumber(l_hex, l_hex, 0);
    EXPECT_FALSE(l_empty.found);
    EXPECT_EQ(l_empty.end, l_hex);
}

} // namespace
