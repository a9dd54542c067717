/*
 * Checks the conversions between UTF-8 and UTF-16 in their two modes, and the formatting built on
 * narrow text. Strict conversion fails on malformed input, sets the last error and leaves the
 * output as it was; replacing conversion succeeds and puts U+FFFD where the input is malformed.
 * Both append to the output, so several tests start with text already in it. A table fixes the
 * results for chosen inputs, and the long-text test then compares the whole-text functions with
 * the single code point functions.
 */
#include "platform/lasterror.h"
#include "platform/utf.h"
#include "platform/widefmt.h"

#include <gtest/gtest.h>

namespace {

using qzplat::tConversion;

// The replaced text is also the expected strict result when strictOk is set, since valid input has
// nothing to replace.
struct tDecodeCase {
    const char* name;
    std::string input;
    bool strictOk;
    std::u16string replaced;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw content.
void PrintTo(const tDecodeCase& a_case, std::ostream* a_os) {
    *a_os << a_case.name;
}

class Utf8ToUtf16 : public testing::TestWithParam<tDecodeCase> {};

TEST_P(Utf8ToUtf16, StrictAndReplacing) {
    const tDecodeCase& l_case = GetParam();
    std::u16string l_strict = u"keep";
    // Cleared first, so that the error checked below must come from this conversion.
    qzplat::setLastError(0);
    EXPECT_EQ(qzplat::utf8ToUtf16(l_case.input, l_strict, tConversion::kStrict), l_case.strictOk);
    if (l_case.strictOk) {
        EXPECT_EQ(l_strict, u"keep" + l_case.replaced);
    } else {
        EXPECT_EQ(l_strict, u"keep") << "a failed strict conversion appends nothing";
        EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorNoUnicodeTranslation);
    }
    std::u16string l_replaced;
    EXPECT_TRUE(qzplat::utf8ToUtf16(l_case.input, l_replaced, tConversion::kReplace));
    EXPECT_EQ(l_replaced, l_case.replaced);
}

// The number of U+FFFD follows from how far a sequence was well formed. E2 82 is a good start cut
// short and gives one. In ED A0 80 the second byte may not follow the first, so each of the three
// bytes gives its own. The embedded NUL needs explicit lengths, as a plain literal would end at
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    testing::Values(tDecodeCase{"ascii", "PXI1", true, u"PXI1"},
                    tDecodeCase{"twoByte", "\xC3\xA9", true, u"\u00E9"},
                    tDecodeCase{"threeByte", "\xE2\x82\xAC", true, u"\u20AC"},
                    tDecodeCase{"fourByte", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
                    tDecodeCase{"embeddedNul", std::string("a\0b", 3), true,
                                std::u16string(u"a\0b", 3)},
                    tDecodeCase{"loneContinuation", "a\x80z", false, u"a\uFFFDz"},
                    tDecodeCase{"overlong", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
                    tDecodeCase{"encodedSurrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
                    tDecodeCase{"aboveMax", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    tDecodeCase{"truncatedAtEnd", "ab\xE2\x82", false, u"ab\uFFFD"},
                    tDecodeCase{"truncatedMiddle", "\xE2\x82z", false, u"\uFFFDz"}),
    [](const testing::TestParamInfo<tDecodeCase>& a_info) { return a_info.param.name; });

TEST(Utf16ToUtf8, PairsLoneSurrogatesAndModes) {
    std::string l_out;
    EXPECT_TRUE(qzplat::utf16ToUtf8(u"\u00E9\U0001F600", l_out, tConversion::kStrict));
    EXPECT_EQ(l_out, "\xC3\xA9\xF0\x9F\x98\x80");

    // Covers both kinds of lone surrogate: a low one with no high one before it, and a high one at
    // the end of the text.
    const std::u16string l_lone = {u'a', static_cast<char16_t>(0xDC00), u'b',
                                   static_cast<char16_t>(0xD800)};
    l_out = "x";
    EXPECT_FALSE(qzplat::utf16ToUtf8(l_lone, l_out, tConversion::kStrict));
    EXPECT_EQ(l_out, "x");
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorNoUnicodeTranslation);
    // The literal is split because the b would otherwise be read as another hex digit of the
    // escape before it.
    EXPECT_EQ(qzplat::toUtf8(l_lone), "a\xEF\xBF\xBD"
                                      "b\xEF\xBF\xBD");
}

// The whole-text conversions take runs of ASCII in blocks: a sequence placed at every offset
// of a longer ASCII text, in both directions, gives what converting code point by code point
// gives, and a failed strict conversion leaves text already in the output as it was.
TEST(Utf8ToUtf16, SequencesAtEveryOffsetOfALongText) {
    // The first three are valid sequences of two, three and four bytes; the last four are
    // malformed.
    const std::string l_sequences[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                       "\x80",     "\xE2\x82",     "\xF4\x90\x80\x80",
                                       "\xFF"};
    for (const std::string& l_sequence : l_sequences) {
        // With 48 letters and offsets up to 40, between 0 and 40 letters stand before the sequence
        // and at least 8 after it.
        for (size_t l_offset = 0; l_offset <= 40; ++l_offset) {
            std::string l_text(48, 'a');
            l_text.insert(l_offset, l_sequence);
            std::u16string l_expected;
            bool l_valid = true;
            for (size_t l_pos = 0; l_pos < l_text.size();) {
                char32_t l_cp;
                bool l_one;
                // The return value is the number of bytes consumed, which carries the loop
                // forward; one malformed step makes the whole text invalid.
                l_pos += qzplat::decodeUtf8(l_text, l_pos, l_cp, l_one);
                l_valid = l_valid && l_one;
                char16_t l_units[2];
                l_expected.append(l_units, qzplat::encodeUtf16(l_cp, l_units));
            }
            const std::u16string l_kept = u"kept text before";
            std::u16string l_strict = l_kept;
            EXPECT_EQ(qzplat::utf8ToUtf16(l_text, l_strict, tConversion::kStrict), l_valid);
            EXPECT_EQ(l_strict, l_valid ? l_kept + l_expected : l_kept) << l_offset;
            std::u16string l_replaced = l_kept;
            EXPECT_TRUE(qzplat::utf8ToUtf16(l_text, l_replaced, tConversion::kReplace));
            EXPECT_EQ(l_replaced, l_kept + l_expected) << l_offset;

            // Back: valid text returns to the bytes it came from; a lone surrogate in place of
            // the sequence fails strictly and becomes U+FFFD.
            std::string l_back = "kept";
            std::u16string l_wide = l_expected;
            if (!l_valid) {
                // The replaced text cannot serve here: U+FFFD is itself valid and would convert
                // strictly. The units 0xDC00 to 0xDC28 are low surrogates with no partner.
                l_wide = std::u16string(48, u'a');
                l_wide.insert(l_offset, 1, static_cast<char16_t>(0xDC00 + l_offset));
            }
            EXPECT_EQ(qzplat::utf16ToUtf8(l_wide, l_back, tConversion::kStrict), l_valid);
            std::string l_wideReplaced = std::string(48, 'a');
            l_wideReplaced.insert(l_offset, "\xEF\xBF\xBD");
            EXPECT_EQ(l_back, l_valid ? "kept" + l_text : "kept") << l_offset;
            EXPECT_EQ(qzplat::toUtf8(l_wide), l_valid ? l_text : l_wideReplaced) << l_offset;
        }
    }
}

TEST(EncodeUtf8, BoundariesAndInvalidCodePoints) {
    // Takes the last code point of each encoded length and the first of the next, then a surrogate
    // and a value above 0x10FFFF, which both become U+FFFD.
    const struct {
        char32_t cp;
        std::string bytes;
    } l_cases[] = {{0x7F, "\x7F"},
                   {0x80, "\xC2\x80"},
                   {0x7FF, "\xDF\xBF"},
                   {0x800, "\xE0\xA0\x80"},
                   {0xFFFF, "\xEF\xBF\xBF"},
                   {0x10000, "\xF0\x90\x80\x80"},
                   {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                   {0xD800, "\xEF\xBF\xBD"},
                   {0x110000, "\xEF\xBF\xBD"}};
    for (const auto& l_case : l_cases) {
        char l_buffer[4];
        const size_t l_length = qzplat::encodeUtf8(l_case.cp, l_buffer);
        EXPECT_EQ(std::string(l_buffer, l_length), l_case.bytes)
            << std::hex << static_cast<uint32_t>(l_case.cp);
    }
}

TEST(FormatWide, FormatsNarrowThenWidens) {
    // The formatted bytes are read as UTF-8, so the two bytes C3 A9 become one UTF-16 unit.
    EXPECT_EQ(qzplat::formatWide("PXI%u::%s", 3u, "\xC3\xA9"), u"PXI3::\u00E9");
    EXPECT_EQ(qzplat::formatWide("%s", ""), u"");
}

} // namespace
