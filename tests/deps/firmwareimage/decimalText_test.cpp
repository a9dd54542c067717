/*
 * Pins how a decimal number at the start of a character range is read: one call parses the range,
 * and two conversions then fit the result into unsigned and signed 32 bits.
 */
#include "deps/firmwareimage/decimalText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fiu = nQZPXISYSEXPERT_4_0_1::firmwareImageUtils;

fiu::tDecimalText read(const char* a_pText) {
    return fiu::readDecimal(a_pText, a_pText + std::strlen(a_pText));
}

TEST(DecimalTextTest, ReadsLikeA32BitStrtoul) {
    struct tCase {
        const char* text;
        uint32_t unsignedValue;
        int32_t signedValue;
        // Counted from the start of the text, white space and sign included: " \t\n42x" gives 3 +
        // 2 = 5. With 0 there is no number, and end stays at the start even after the blanks of "
        // -".
        size_t consumed;
    };
    const tCase l_cases[] = {
        {"123", 123, 123, 3},
        {" \t\n42x", 42, 42, 5},
        {"+7", 7, 7, 2},
        {"-1", 0xFFFFFFFFu, -1, 2},
        {"4294967295", 0xFFFFFFFFu, INT32_MAX, 10},
        {"4294967296", 0xFFFFFFFFu, INT32_MAX, 10},
        {"-4294967296", 0xFFFFFFFFu, INT32_MIN, 11},
        {"-4294967295", 1, INT32_MIN, 11},
        {"2147483648", 0x80000000u, INT32_MAX, 10},
        {"-2147483648", 0x80000000u, INT32_MIN, 11},
        {"99999999999999999999999", 0xFFFFFFFFu, INT32_MAX, 23},
        {"2x", 2, 2, 1},
        {"", 0, 0, 0},
        {"  -", 0, 0, 0},
        {"x1", 0, 0, 0},
    };
    for (const tCase& l_case : l_cases) {
        const fiu::tDecimalText l_number = read(l_case.text);
        // The magnitude of "-4294967295" still fits 32 bits, so its unsigned value wraps to 1,
        // while the signed one is clamped to INT32_MIN.
        EXPECT_EQ(fiu::toUnsigned32(l_number), l_case.unsignedValue) << l_case.text;
        EXPECT_EQ(fiu::toSigned32(l_number), l_case.signedValue) << l_case.text;
        EXPECT_EQ(l_number.end - l_case.text, static_cast<ptrdiff_t>(l_case.consumed))
            << l_case.text;
        EXPECT_EQ(l_number.found, l_case.consumed != 0) << l_case.text;
    }
}

TEST(DecimalTextTest, StopsAtTheEndOfTheRange) {
    const char l_text[] = "12345";
    // The range ends in the middle of the digits, so "345" must not be read.
    const fiu::tDecimalText l_number = fiu::readDecimal(l_text, l_text + 2);
    EXPECT_EQ(fiu::toUnsigned32(l_number), 12u);
    EXPECT_EQ(l_number.end, l_text + 2);
}

} // namespace
