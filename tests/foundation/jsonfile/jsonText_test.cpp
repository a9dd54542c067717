/*
 * Checks a JSON checker that answers two questions about a text: whether it is strict JSON in
 * UTF-8, and whether cJSON would read and print it back with the same values. The tables pair
 * texts with both answers, and single checks cover the byte order mark length and the error
 * offset. A text that is not valid is expected to be reported as not kept either.
 */
#include "foundation/jsonfile/jsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qzjsonconfig::checkJsonText;

struct tCase {
    // A std::string rather than a char pointer, because two rows hold a NUL byte and give their
    // length explicitly.
    std::string text;
    bool valid;
    bool kept; // read and printed back by cJSON with the same values
};

// Texts cJSON reads although they are not JSON, and JSON around them.
TEST(JsonText, OnlyJsonInUtf8IsValid) {
    const tCase l_table[] = {
        {R"({"a": [1, -0.5e+3, true, false, null, "x\"\\\/\b\f\n\r\t\u00e9"]})", true, true},
        {" \t\r\n{}\n", true, true},
        {"[]", true, true},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", true, true},
        {"\xEF\xBB\xBF{}", true, true},
        {"", false, false},
        {"   ", false, false},
        {"\xEF\xBB\xBF", false, false},
        {"01", false, false},
        {"-01", false, false},
        {"1.", false, false},
        {".5", false, false},
        {"1e", false, false},
        {"+1", false, false},
        {"0x10", false, false},
        {"[1,]", false, false},
        {"{\"a\":1,}", false, false},
        {"{\"a\" 1}", false, false},
        {"{1:1}", false, false},
        {"[1 2]", false, false},
        {"{} {}", false, false},
        {"{}x", false, false},
        {"tru", false, false},
        {"nul", false, false},
        {"'a'", false, false},
        {"\"a\tb\"", false, false},
        {std::string("\"a\0b\"", 5), false, false},
        {std::string("{}\0", 3), false, false},
        {"\"\\x\"", false, false},
        {"\"\\u12G4\"", false, false},
        {"\"\\u12\"", false, false},
        {"\"abc", false, false},
        {"[[[", false, false},
        {"\"\xC3\"", false, false},             // cut sequence
        {"\"\xC0\xAF\"", false, false},         // overlong
        {"\"\xE0\x80\xAF\"", false, false},     // overlong
        {"\"\xED\xA0\x80\"", false, false},     // a surrogate
        {"\"\xF4\x90\x80\x80\"", false, false}, // beyond U+10FFFF
        {"\"\xFF\"", false, false},
        {"\"\x80\"", false, false},
        {"\xEF\xBB{}", false, false},
    };
    for (const tCase& l_case : l_table) {
        const qzjsonconfig::tJsonTextCheck l_check = checkJsonText(l_case.text);
        EXPECT_EQ(l_check.valid, l_case.valid) << l_case.text;
        EXPECT_EQ(l_check.keptByCjson, l_case.kept) << l_case.text;
    }
    // The mark is the three bytes EF BB BF; it is accepted before a value, but alone it is no JSON
    // text.
    EXPECT_EQ(checkJsonText("\xEF\xBB\xBF[]").bomLength, 3u);
    EXPECT_EQ(checkJsonText("[]").bomLength, 0u);
    // Offsets count from 0: the 0 at offset 4 is a complete number, so the 2 at offset 5 is the
    // first byte that cannot follow.
    EXPECT_EQ(checkJsonText("[1, 02]").errorOffset, 5u);
}

// Valid JSON whose values cJSON changes on the way through, and other spellings it keeps.
TEST(JsonText, ValuesCjsonWouldChangeAreTold) {
    const tCase l_table[] = {
        {"[1.0, 1e2, 100E-2, -0, 0.0e10, 12345678901234567]", true, false},
        {"[1.0, 1e2, 100E-2, -0, 0.0e10, 1234567890123456]", true, true},
        {"[0.1, 2.5e-10, 1.5e300]", true, true},
        // cJSON prints 15 digits when they come within an epsilon of the double: 0.3 here.
        {"0.30000000000000004", true, false},
        {"1.7976931348623157e308", true, false},
        // The nearest double prints as 4.94065645841247e-324: another number.
        {"5e-324", true, false},
        {"9007199254740993", true, false},
        {"9007199254740992", true, false}, // printed 9.00719925474099e+15
        {"4503599627370496", true, true},
        {"1e400", true, false},
        {"-1e400", true, false},
        {"1e-400", true, false},
        {"0e99999999999999999999", true, true},
        {"1e99999999999999999999", true, false},
        {"\"a\\u0000b\"", true, false},
        {"{\"a\\u0000\": 1}", true, false},
        {"\"\\u0001\"", true, true},
        {"\"\\ud83d\\ude00\"", true, true},
    };
    for (const tCase& l_case : l_table) {
        const qzjsonconfig::tJsonTextCheck l_check = checkJsonText(l_case.text);
        EXPECT_EQ(l_check.valid, l_case.valid) << l_case.text;
        EXPECT_EQ(l_check.keptByCjson, l_case.kept) << l_case.text;
    }
}

TEST(JsonText, DeepNestingIsWalkedWithoutRecursion) {
    // 100000 nested arrays, deep enough that one call per level could exhaust the stack. The
    // unclosed form below has to be refused at the end of the text, with all levels still open.
    const std::string l_deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(checkJsonText(l_deep).valid);
    EXPECT_FALSE(checkJsonText(std::string(100000, '[')).valid);
}

} // namespace
