/*
 * Checks how texts such as "1.2.3f4" are parsed into five numbers, printed and ordered, and how a
 * packed 32-bit datecode is shown. Most cases go through parsed(), which reports a refused text as
 * a test failure, and numbers(), which lines up major, minor, fix, stage and build for one
 * comparison. The stage is a number as well: 0 for d, 1 for a, 2 for b and 3 for f. The tests
 * share no state.
 */
#include "source/features/firmware/cDatecodeVersion.h"
#include "source/features/firmware/cVersion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cDatecodeVersion;
using nQZPXISYSEXPERT_4_0_1::cVersion;

std::array<uint32_t, 5> numbers(const cVersion& a_version) {
    return {a_version.getMajor(), a_version.getMinor(), a_version.getFix(), a_version.getStage(),
            a_version.getBuild()};
}

cVersion parsed(const char* a_pText) {
    cVersion l_version;
    EXPECT_TRUE(l_version.set(a_pText)) << a_pText;
    return l_version;
}

TEST(VersionTest, AnUnsetVersionPrintsAsDevelopmentZero) {
    const cVersion l_version;
    // Stage 4 is outside the 0 to 3 of parsed texts but prints as "d", so an unset version looks
    // like 0.0.0d0 without being equal to it in numbers.
    EXPECT_EQ(numbers(l_version), (std::array<uint32_t, 5>{0, 0, 0, 4, 0}));
    EXPECT_EQ(l_version.toString(), "0.0.0d0");
    EXPECT_EQ(l_version.getText(), "");
}

TEST(VersionTest, AcceptedTexts) {
    struct tCase {
        const char* text;
        std::array<uint32_t, 5> numbers;
        const char* printed;
    };
    // The largest accepted values are 255, 15, 15 and 16383. Text after the build number is
    // ignored, and printing normalises underscores and capital letters.
    const tCase l_cases[] = {
        {"18.0.0f0", {18, 0, 0, 3, 0}, "18.0.0f0"},
        {"0.0.0d1", {0, 0, 0, 0, 1}, "0.0.0d1"},
        {"1_2_3b7", {1, 2, 3, 2, 7}, "1.2.3b7"},
        {"1.2.3f4.bin", {1, 2, 3, 3, 4}, "1.2.3f4"},
        {"2.1.0F3", {2, 1, 0, 3, 3}, "2.1.0f3"},
        {"3.4.5A6", {3, 4, 5, 1, 6}, "3.4.5a6"},
        {"3.4.5D6", {3, 4, 5, 0, 6}, "3.4.5d6"},
        {"255.15.15f16383", {255, 15, 15, 3, 16383}, "255.15.15f16383"},
        // sscanf's %u skips white space and takes a sign.
        {" 1. 2. 3f 4", {1, 2, 3, 3, 4}, "1.2.3f4"},
        {"+1.2.3f4", {1, 2, 3, 3, 4}, "1.2.3f4"},
    };
    for (const tCase& l_case : l_cases) {
        const cVersion l_version = parsed(l_case.text);
        EXPECT_EQ(numbers(l_version), l_case.numbers) << l_case.text;
        EXPECT_EQ(l_version.toString(), l_case.printed) << l_case.text;
        // The text is kept as it was given, so "1_2_3b7" stays that way here while toString gives
        // "1.2.3b7".
        EXPECT_EQ(l_version.getText(), l_case.text);
    }
}

TEST(VersionTest, RefusedTextsKeepTheNumbersButNotTheText) {
    // The first four go one past each limit; "1.2_3f4" mixes the two separators, which are
    // accepted only when they match.
    const char* const l_refused[] = {
        "256.0.0f0", "1.16.0f0", "1.0.16f0", "1.0.0f16384", "1.0.0x1", "1.0.0f", "1.0.0", "",
        "1.2_3f4", "1.2.3 4", "-1.0.0f0", "a.b.cfd",
        // Beyond 32 bits: sscanf's result would be undefined (glibc wraps 2^32 + 1 to 1).
        "4294967297.0.0f0", "1.0.0f4294967297", "1.99999999999999999999.0f0"};
    for (const char* l_text : l_refused) {
        // Starts from known non-zero numbers, so a partly applied parse would show.
        cVersion l_version = parsed("7.8.9b10");
        EXPECT_FALSE(l_version.set(l_text)) << l_text;
        EXPECT_EQ(numbers(l_version), (std::array<uint32_t, 5>{7, 8, 9, 2, 10})) << l_text;
        EXPECT_EQ(l_version.getText(), l_text);
    }

    cVersion l_version = parsed("7.8.9b10");
    // Null is the exception: it leaves the old text in place too.
    EXPECT_FALSE(l_version.set(static_cast<const char*>(nullptr)));
    EXPECT_EQ(l_version.getText(), "7.8.9b10");
    EXPECT_FALSE(l_version.set(std::string("x_fw_latest")));
    EXPECT_EQ(l_version.toString(), "7.8.9b10");
}

TEST(VersionTest, CopiesTakeTextAndNumbers) {
    const cVersion l_source = parsed("1.2.3a4");
    cVersion l_copy;
    // A separate statement, so that assignment is tested and not copy construction.
    l_copy = l_source;
    EXPECT_EQ(l_copy.getText(), "1.2.3a4");
    EXPECT_EQ(numbers(l_copy), numbers(l_source));
}

TEST(VersionTest, OrderingIsStrictAndStageRanksDevelopmentAlphaBetaFinal) {
    struct tCase {
        const char* greater;
        const char* smaller;
    };
    // An earlier number outweighs all later ones: 2.0.0d0 beats 1.15.15f16383 on the major number
    // alone.
    const tCase l_cases[] = {
        {"1.0.0a5", "1.0.0d9"},       {"1.0.0f0", "1.0.0b99"}, {"1.0.0b0", "1.0.0a99"},
        {"2.0.0d0", "1.15.15f16383"}, {"1.1.0d0", "1.0.15f0"}, {"1.0.1d0", "1.0.0f9"},
        {"1.0.0d2", "1.0.0d1"},
    };
    for (const tCase& l_case : l_cases) {
        EXPECT_TRUE(parsed(l_case.greater) > parsed(l_case.smaller)) << l_case.greater;
        EXPECT_FALSE(parsed(l_case.smaller) > parsed(l_case.greater)) << l_case.greater;
    }
    // Equal versions, also when written differently, are not greater.
    EXPECT_FALSE(parsed("1.2.3f4") > parsed("1_2_3F4"));
}

TEST(DatecodeVersionTest, ShowsTheBytesFromTheTop) {
    const cDatecodeVersion l_datecode;
    nQZQUOBES100::tStatus l_status;
    std::u16string l_text = u"unchanged";
    l_datecode.toString(0x12345678, l_text, &l_status);
    EXPECT_EQ(l_text, u"12.34.56f78");
    // Each byte takes two lower-case hex digits with leading zeros. The final "fff" is the
    // separator f followed by the byte ff.
    l_datecode.toString(0x0A0B00FF, l_text, &l_status);
    EXPECT_EQ(l_text, u"0a.0b.00fff");
    EXPECT_EQ(l_status.code, 0);

    // With an error already in the status, the call must leave the output alone.
    l_status.setCode(-1, "vorbex", "x", 1);
    l_text = u"unchanged";
    l_datecode.toString(0x12345678, l_text, &l_status);
    EXPECT_EQ(l_text, u"unchanged");
}

} // namespace
