/*
 * Tests the functions that read JSON straight from a NUL-terminated text: finding the end of a
 * container, finding a member by key, taking a string or an integer, and unescaping. They work on
 * pointers into the text, so the result of qzJsonFindMember goes directly into qzJsonGetInt.
 * Failure is a quiet value, namely a null pointer, an empty string or 0. The malformed texts also
 * go through the status bridge, which must keep the code when the text cannot be read.
 */
#include "foundation/status/statusBridge.h"
#include "foundation/status/tQzJsonStatus.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::exactCopy;

TEST(JsonReaders, FindEndMatchesTheOpeningBracket) {
    const std::string l_text = "{\"a\":[1,{\"b\":\"}\"}],\"c\":{}} trailing";
    auto l_copy = exactCopy(l_text);
    const char* l_end = qzJsonFindEnd(l_copy.get());
    ASSERT_NE(l_end, nullptr);
    // The brace inside the string "}" must not be counted, so the match is the last character
    // before " trailing"; what follows the container is not looked at.
    EXPECT_EQ(l_end - l_copy.get(), static_cast<ptrdiff_t>(l_text.find(" trailing") - 1));
    const char* const l_spaced = "[ 1 , { } ]";
    EXPECT_EQ(qzJsonFindEnd(l_spaced), l_spaced + 10);
}

TEST(JsonReaders, FindMemberComparesDecodedKeysAtTheTopLevelOnly) {
    const char* const l_text =
        "{ \"inner\" : {\"x\":1}, \"A\\u00e9\":2, \"\\ud83d\\ude00\":3, \"x\" :\t 4, \"q\\\"\":5 }";
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember(l_text, "x")), 4) << "the nested x is skipped";
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember(l_text, "A\xc3\xa9")), 2);
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember(l_text, "\xf0\x9f\x98\x80")), 3);
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember(l_text, "q\"")), 5);
    EXPECT_EQ(*qzJsonFindMember(l_text, "inner"), '{');
    EXPECT_EQ(qzJsonFindMember(l_text, "A"), nullptr) << "a prefix is not the key";
    EXPECT_EQ(qzJsonFindMember(l_text, "missing"), nullptr);
    EXPECT_EQ(qzJsonFindMember("{}", "x"), nullptr);
    EXPECT_EQ(qzJsonFindMember("[1]", "x"), nullptr);
    EXPECT_EQ(qzJsonFindMember(nullptr, "x"), nullptr);
    // A lone surrogate in a key decodes to U+FFFD.
    EXPECT_EQ(qzJsonGetInt(qzJsonFindMember("{\"\\ud800z\":6}", "\xef\xbf\xbdz")), 6);
}

TEST(JsonReaders, GetStringAndUnescapeCopy) {
    const char* const l_value = "\"a\\\"b\\\\c\\/\\n\\u00e9\\ud83d\\ude00\\udc00\" rest";
    size_t l_length = 99;
    const char* l_raw = qzJsonGetString(l_value, &l_length);
    EXPECT_EQ(l_raw, l_value + 1);
    EXPECT_EQ(l_length, std::string(l_value).find("\" rest") - 1);
    char l_out[64];
    qzJsonUnescapeCopy(l_raw, l_length, l_out);
    EXPECT_STREQ(l_out, "a\"b\\c/\n\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");

    for (const char* l_other : {"49", "true", "{}", "\"open"}) {
        // The length starts at 99 so that the check proves the failing call wrote 0. An
        // unterminated string counts as no string.
        l_length = 99;
        EXPECT_STREQ(qzJsonGetString(l_other, &l_length), "");
        EXPECT_EQ(l_length, 0u);
    }
    EXPECT_STREQ(qzJsonGetString(nullptr, &l_length), "");

    // A count that cuts an escape copies what is left as it stands and stops there.
    const std::string l_cut = "ab\\u00e9";
    auto l_copy = exactCopy(l_cut.substr(0, 5));
    qzJsonUnescapeCopy(l_copy.get(), 5, l_out);
    EXPECT_STREQ(l_out, "ab\\u0");
    qzJsonUnescapeCopy(l_copy.get(), 50, l_out);
    EXPECT_STREQ(l_out, "ab\\u0") << "the text's terminator ends it before the count";
}

TEST(JsonReaders, GetIntReadsBaseTenAndSaturates) {
    // Reading stops at the first character that cannot continue a decimal number: 0x10 gives 0,
    // 12,5 gives 12, and 010 is ten, not octal. Fractions are cut toward zero, so -2.7 gives -2.
    // The exponent counts before the range is applied: 0.5e10 is 5000000000, above 2147483647, and
    // so is held at INT32_MAX.
    struct {
        const char* value;
        int32_t expected;
    } const l_cases[] = {
        {"49", 49},
        {"4.9e1", 49},
        {"\"49\"", 0},
        {"-7", -7},
        {"010", 10},
        {"0x10", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-99999999999", INT32_MIN},
        {"-2.7", -2},
        {"2.9E0", 2},
        {"1e400", INT32_MAX},
        {"-1e400", INT32_MIN},
        {"1e-400", 0},
        {"0.5e10", INT32_MAX},
        {"12,5", 12},
        {"true", 0},
        {"null", 0},
        {"-", 0},
        {"", 0},
    };
    for (const auto& l_case : l_cases) {
        auto l_copy = exactCopy(l_case.value);
        EXPECT_EQ(qzJsonGetInt(l_copy.get()), l_case.expected) << l_case.value;
    }
    EXPECT_EQ(qzJsonGetInt(nullptr), 0);
}

// A locale whose decimal point is a comma: an installed one, or one built for the test.
bool useCommaLocale() {
    for (const char* l_name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, l_name) != nullptr) {
            return true;
        }
    }
    const std::filesystem::path l_folder = testing::TempDir() + "qz_locale";
    std::filesystem::create_directories(l_folder);
    const std::string l_command =
        "localedef -i de_DE -f UTF-8 '" + (l_folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(l_command.c_str()) != 0) {
        return false;
    }
    // The C library looks for locales in the folder named by LOCPATH, so it has to be set before
    // setlocale is called.
    setenv("LOCPATH", l_folder.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST(JsonReaders, GetIntDoesNotDependOnTheLocale) {
    if (!useCommaLocale()) {
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    char l_probe[8];
    // Printing 1.5 as 1,5 proves the comma locale is in force; without that the checks below would
    // show nothing.
    std::snprintf(l_probe, sizeof l_probe, "%.1f", 1.5);
    EXPECT_STREQ(l_probe, "1,5");
    EXPECT_EQ(qzJsonGetInt("4.9e1"), 49);
    EXPECT_EQ(qzJsonGetInt("-2.7"), -2);
    EXPECT_EQ(qzJsonGetInt("12,5"), 12);
    // The locale and LOCPATH belong to the whole process, so both are put back for the tests that
    // run after this one.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

// One table of malformed or truncated texts, run through every reader. The texts sit in blocks
// of their exact size so that a read past the terminator shows under AddressSanitizer.
struct tMalformedCase {
    const char* name;
    std::string text;
    bool badValue; // the value after the first ':' is itself malformed
};

// GoogleTest finds this overload through the type's namespace and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const tMalformedCase& a_case, std::ostream* a_os) {
    *a_os << a_case.name;
}

class MalformedText : public testing::TestWithParam<tMalformedCase> {};

TEST_P(MalformedText, EveryReaderStopsAtTheTerminator) {
    const tMalformedCase& l_case = GetParam();
    auto l_copy = exactCopy(l_case.text);
    const char* const l_text = l_copy.get();
    EXPECT_EQ(qzJsonFindEnd(l_text), nullptr);
    // No table text has the key z, so the search cannot end early with a hit and has to deal with
    // the malformed part.
    EXPECT_EQ(qzJsonFindMember(l_text, "z"), nullptr);

    const char* l_colon = std::strchr(l_text, ':');
    if (l_colon != nullptr) {
        const char* l_value = l_colon + 1;
        size_t l_length = 0;
        const char* l_raw = qzJsonGetString(l_value, &l_length);
        std::string l_decoded(l_length + 1, '\0');
        qzJsonUnescapeCopy(l_raw, l_length, l_decoded.data());
        // A text like {"a":1 is damaged elsewhere and still holds a readable 1, so only the cases
        // marked badValue must give nothing.
        if (l_case.badValue) {
            EXPECT_EQ(l_length, 0u);
            EXPECT_EQ(qzJsonGetInt(l_value), 0);
        }
    }
    // Unescaping the raw text whole never runs past it either.
    std::string l_out(l_case.text.size() + 1, '\0');
    // The count is ten more than the text has, so the terminator alone has to stop the copy.
    qzJsonUnescapeCopy(l_text, l_case.text.size() + 10, l_out.data());

    // The bridge reads it as a status text that names no place.
    std::string l_buffer = l_case.text;
    l_buffer.push_back('\0');
    tQzJsonStatus l_json{-1, static_cast<uint32_t>(l_buffer.size()), nullptr, l_buffer.data()};
    nQZQUOBES100::tStatus l_status;
    EXPECT_TRUE(jsonStatusToTStatus(l_json, l_status));
    EXPECT_EQ(l_status.code, -1);
    EXPECT_STREQ(l_status.component, "");
    EXPECT_STREQ(l_status.file, "");
    EXPECT_EQ(l_status.line, 0u);
}

std::string deep(size_t a_levels) {
    return std::string(a_levels, '[') + std::string(a_levels, ']');
}

// TooDeep is well formed and is rejected for its 5000 levels alone. LeadingSpace shows that a
// container must start at the very first character.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedText,
    testing::Values(
        tMalformedCase{"Empty", "", false}, tMalformedCase{"OpenBrace", "{", false},
        tMalformedCase{"OpenBracket", "[", false}, tMalformedCase{"NotAContainer", "42", false},
        tMalformedCase{"LeadingSpace", " {}", false}, tMalformedCase{"Unclosed", "{\"a\":1", false},
        tMalformedCase{"TrailingCommaObject", "{\"a\":1,}", false},
        tMalformedCase{"TrailingCommaArray", "[1,]", false},
        tMalformedCase{"LeadingComma", "{,\"a\":1}", false},
        tMalformedCase{"MissingColon", "{\"a\" 1}", false},
        tMalformedCase{"MissingValue", "{\"a\":}", true}, tMalformedCase{"BareKey", "{a:1}", false},
        tMalformedCase{"UnterminatedString", "{\"a\":\"xyz", true},
        tMalformedCase{"UnterminatedKey", "{\"a", false},
        tMalformedCase{"BadEscape", "{\"a\":\"\\x\"}", true},
        tMalformedCase{"ShortUnicode", "{\"a\":\"\\u12\"}", true},
        tMalformedCase{"TruncatedUnicode", "{\"a\":\"\\u00", true},
        tMalformedCase{"TrailingBackslash", "{\"a\":\"\\", true},
        tMalformedCase{"RawControl", "{\"a\":\"x\x01y\"}", true},
        tMalformedCase{"RawNewline", "{\"a\":\"x\ny\"}", true},
        tMalformedCase{"BadLiteral", "{\"a\":tru}", true},
        tMalformedCase{"TruncatedLiteral", "{\"a\":fals", true},
        tMalformedCase{"LoneMinus", "{\"a\":-}", true},
        tMalformedCase{"EmptyFraction", "{\"a\":1.}", true},
        tMalformedCase{"EmptyExponent", "{\"a\":1e}", true},
        tMalformedCase{"SignedEmptyExponent", "{\"a\":1e+}", true},
        tMalformedCase{"LeadingDot", "{\"a\":.5}", true},
        tMalformedCase{"LeadingPlus", "{\"a\":+1}", true},
        tMalformedCase{"Mismatched", "{\"a\":[1}", false},
        tMalformedCase{"ExtraValue", "{\"a\":1 2}", false},
        tMalformedCase{"ArrayInObjectPosition", "{[1]:2}", false},
        tMalformedCase{"TooDeep", deep(5000), false},
        tMalformedCase{"DeepUnclosed", std::string(3000, '['), false}),
    [](const testing::TestParamInfo<tMalformedCase>& a_info) { return a_info.param.name; });

TEST(JsonReaders, NestingWithinTheLimitIsAccepted) {
    // With 2000 levels accepted here and 5000 refused in the table, the limit lies between the
    // two.
    const std::string l_text = deep(2000);
    EXPECT_EQ(qzJsonFindEnd(l_text.c_str()), l_text.c_str() + l_text.size() - 1);
}

} // namespace
