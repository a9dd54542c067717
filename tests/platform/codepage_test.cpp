/*
 * Checks the conversions between narrow code pages and UTF-16, and the case-blind ordinal
 * comparison. The conversions follow a two-step protocol: a call with no output buffer returns the
 * needed count, and a second call fills the buffer. Failures return 0 and leave the reason in the
 * last error. Tables drive the replacement of bad input, its refusal under the strict flags, and
 * the ordering rules.
 */
#include "platform/codepage.h"
#include "platform/lasterror.h"
#include "platform/strcompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qzplat;

TEST(PlatformCodePage, CountThenConvert) {
    // Four bytes make three UTF-16 units, because C3 A9 is the two-byte UTF-8 form of one
    // character. The ANSI code page thus reads UTF-8 here.
    const char l_text[] = "h\xC3\xA9!";
    EXPECT_EQ(multiByteToWideChar(kCodePageAnsi, 0, l_text, 4, nullptr, 0), 3);
    char16_t l_out[8] = {};
    EXPECT_EQ(multiByteToWideChar(kCodePageAnsi, 0, l_text, 4, l_out, 8), 3);
    EXPECT_EQ(std::u16string(l_out, 3), u"h\u00E9!");
    // A length of -1 means up to the NUL, which is then counted too: 3 + 1 = 4.
    EXPECT_EQ(multiByteToWideChar(kCodePageUtf8, 0, l_text, -1, nullptr, 0), 4) << "with its NUL";

    setLastError(0);
    // Two units of room for three is a failure, not a shortened result.
    EXPECT_EQ(multiByteToWideChar(kCodePageAnsi, 0, l_text, 4, l_out, 2), 0);
    EXPECT_EQ(getLastError(), kErrorInsufficientBuffer);
    EXPECT_EQ(multiByteToWideChar(kCodePageAnsi, 0, l_text, 0, nullptr, 0), 0);
    EXPECT_EQ(getLastError(), kErrorInvalidParameter) << "an empty source";
    EXPECT_EQ(multiByteToWideChar(1252, 0, l_text, 4, nullptr, 0), 0);
    EXPECT_EQ(getLastError(), kErrorInvalidParameter) << "a code page that is not here";
    EXPECT_EQ(wideCharToMultiByte(kCodePageUsAscii, kWcErrInvalidChars, u"a", 1, nullptr, 0), 0);
    EXPECT_EQ(getLastError(), kErrorInvalidParameter) << "the strict flag is for UTF-8 only";
}

TEST(PlatformCodePage, InvalidInputReplacedOrRefused) {
    struct tCase {
        uint32_t codePage;
        std::string narrow;
        std::u16string replaced;
    };
    // In Shift-JIS a lead byte takes the next byte with it, even one in the ASCII range: 7B after
    // 96 is no brace. Alone, 5C stays a backslash.
    const tCase l_cases[] = {
        {kCodePageUtf8, "a\xFFz", u"a\uFFFDz"},
        {kCodePageUsAscii, "a\xE9z", u"a\uFFFDz"},
        {kCodePageShiftJis, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},
        {kCodePageShiftJis, "a\x5C", u"a\\"},
        {kCodePageShiftJis, "\xA6", u"\uFF66"},   // half-width katakana
        {kCodePageShiftJis, "a\x81", u"a\uFFFD"}, // a lead byte without its trail
    };
    for (const tCase& l_case : l_cases) {
        const auto l_length = static_cast<int32_t>(l_case.narrow.size());
        char16_t l_out[16];
        const int32_t l_count =
            multiByteToWideChar(l_case.codePage, 0, l_case.narrow.data(), l_length, l_out, 16);
        // The count is clamped because a negative one would turn into a huge string length.
        EXPECT_EQ(std::u16string(l_out, l_count > 0 ? l_count : 0), l_case.replaced)
            << l_case.codePage << " " << l_case.narrow;
        // A row counts as valid when its expected text holds no U+FFFD, so a row with a genuine
        // U+FFFD in its source would break this test.
        const bool l_valid = l_case.replaced.find(u'\uFFFD') == std::u16string::npos;
        setLastError(0);
        EXPECT_EQ(multiByteToWideChar(l_case.codePage, kMbErrInvalidChars, l_case.narrow.data(),
                                      l_length, nullptr, 0) != 0,
                  l_valid);
        if (!l_valid) {
            EXPECT_EQ(getLastError(), kErrorNoUnicodeTranslation);
        }
    }
}

TEST(PlatformCodePage, WideToNarrowDefaultCharacter) {
    struct tCase {
        uint32_t codePage;
        std::u16string wide;
        std::string narrow;
    };
    // The default character stands for a whole character, not a unit: the surrogate pair of
    // U+1F600 becomes a single question mark. UTF-8 writes U+FFFD for a lone surrogate instead.
    const tCase l_cases[] = {
        {kCodePageAnsi, u"\U0001F600", "\xF0\x9F\x98\x80"},
        {kCodePageUtf8, std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {kCodePageUsAscii, u"caf\u00E9 \U0001F600", "caf? ?"},
        {kCodePageShiftJis, u"\u65E5\u672C\u00E9", "\x93\xFA\x96\x7B?"},
    };
    for (const tCase& l_case : l_cases) {
        const auto l_length = static_cast<int32_t>(l_case.wide.size());
        char l_out[16];
        const int32_t l_count =
            wideCharToMultiByte(l_case.codePage, 0, l_case.wide.data(), l_length, l_out, 16);
        EXPECT_EQ(std::string(l_out, l_count > 0 ? l_count : 0), l_case.narrow) << l_case.codePage;
    }
    setLastError(0);
    const char16_t l_lone[] = {0xDC00};
    EXPECT_EQ(wideCharToMultiByte(kCodePageUtf8, kWcErrInvalidChars, l_lone, 1, nullptr, 0), 0);
    EXPECT_EQ(getLastError(), kErrorNoUnicodeTranslation);
}

TEST(PlatformCompare, OrdinalIgnoringCase) {
    struct tCase {
        std::u16string left;
        std::u16string right;
        int sign;
    };
    // The underscore row fixes the folding direction: '_' is 5F, above 'Z' at 5A but below 'z' at
    // 7A, so the result 1 needs folding to upper case. The explicit length of 2 keeps the NUL
    // inside the string.
    const tCase l_cases[] = {
        {u"PXI1Slot2", u"pxi1slot2", 0},
        {u"\u00E9\u0101\u03B1\u0434", u"\u00C9\u0100\u0391\u0414", 0}, // Latin, Greek, Cyrillic
        {u"a", u"B", -1},
        {u"a_", u"aZ", 1},
        {u"PXI1", u"PXI10", -1},
        {std::u16string(u"a\0", 2), u"a\x01", -1},
        {u"", u"", 0},
        {std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), -1},
    };
    for (const tCase& l_case : l_cases) {
        const int l_result = compareOrdinalIgnoreCase(l_case.left, l_case.right);
        // The comparison promises a sign, not a size, so the result is reduced to -1, 0 or 1.
        EXPECT_EQ((l_result > 0) - (l_result < 0), l_case.sign);
        const int l_reverse = compareOrdinalIgnoreCase(l_case.right, l_case.left);
        EXPECT_EQ((l_reverse > 0) - (l_reverse < 0), -l_case.sign);
    }
}

} // namespace
