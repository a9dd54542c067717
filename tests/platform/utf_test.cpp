#include "platform/lasterror.h"
#include "platform/utf.h"
#include "platform/widefmt.h"

#include <gtest/gtest.h>

namespace {

using qzplat::tConversion;

struct tDecodeCase {
    const char* name;
    std::string input;
    bool strictOk;
    std::u16string replaced;
};

void PrintTo(const tDecodeCase& a_case, std::ostream* a_os) { *a_os << a_case.name; }

class Utf8ToUtf16 : public testing::TestWithParam<tDecodeCase> {};

TEST_P(Utf8ToUtf16, StrictAndReplacing) {
    const tDecodeCase& l_case = GetParam();
    std::u16string l_strict = u"keep";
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

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    testing::Values(tDecodeCase{"ascii", "PXI1", true, u"PXI1"},
                    tDecodeCase{"twoByte", "\xC3\xA9", true, u"\u00E9"},
                    tDecodeCase{"threeByte", "\xE2\x82\xAC", true, u"\u20AC"},
                    tDecodeCase{"fourByte", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
                    tDecodeCase{"embeddedNul", std::string("a\0b", 3), true, std::u16string(u"a\0b", 3)},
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

    const std::u16string l_lone = {u'a', static_cast<char16_t>(0xDC00), u'b',
                                   static_cast<char16_t>(0xD800)};
    l_out = "x";
    EXPECT_FALSE(qzplat::utf16ToUtf8(l_lone, l_out, tConversion::kStrict));
    EXPECT_EQ(l_out, "x");
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorNoUnicodeTranslation);
    EXPECT_EQ(qzplat::toUtf8(l_lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(EncodeUtf8, BoundariesAndInvalidCodePoints) {
    const struct {
        char32_t cp;
        std::string bytes;
    } l_cases[] = {{0x7F, "\x7F"},           {0x80, "\xC2\x80"},
                   {0x7FF, "\xDF\xBF"},       {0x800, "\xE0\xA0\x80"},
                   {0xFFFF, "\xEF\xBF\xBF"},  {0x10000, "\xF0\x90\x80\x80"},
                   {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0xD800, "\xEF\xBF\xBD"},
                   {0x110000, "\xEF\xBF\xBD"}};
    for (const auto& l_case : l_cases) {
        char l_buffer[4];
        const size_t l_length = qzplat::encodeUtf8(l_case.cp, l_buffer);
        EXPECT_EQ(std::string(l_buffer, l_length), l_case.bytes) << std::hex << static_cast<uint32_t>(l_case.cp);
    }
}

TEST(FormatWide, FormatsNarrowThenWidens) {
    EXPECT_EQ(qzplat::formatWide("PXI%u::%s", 3u, "\xC3\xA9"), u"PXI3::\u00E9");
    EXPECT_EQ(qzplat::formatWide("%s", ""), u"");
}

} // namespace
