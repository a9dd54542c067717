/*
 * Checks the conversions between UTF-8 and UTF-16 text and the splitting of a path into file name
 * and folder. Where a test must show whether an output was replaced, cleared or kept, the output
 * starts as "old". Refusals are matched through hasStatus, which compares code, file, line and
 * component together, so the place an error is reported from is part of what is checked. The path
 * cases use utf8ToWide to build the wide input for getFolderPath, so they also fail when that
 * conversion does.
 */
#include "foundation/pxidrivertools/stringutil.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;

// Compared as text with the file recorded in the status, so it must match to the character,
// backslash included.
constexpr char kFile[] = "pxidrivertools\\stringutil";

struct tConversionCase {
    const char* name;
    std::string narrow;
    std::u16string wide;
};

// Empty text, then characters of one to four UTF-8 bytes. The four-byte one becomes a surrogate
// pair, so the last case is six bytes narrow and four units wide. The literal is split before "e"
// because a hex escape would take that letter as one more digit.
const tConversionCase kValidCases[] = {
    {"empty", "", u""},
    {"ASCII", "PXI1Slot2", u"PXI1Slot2"},
    {"two bytes",
     "Stra\xC3\x9F"
     "e",
     u"Stra\u00DFe"},
    {"three bytes", "\xE2\x82\xAC\xE6\x97\xA5", u"\u20AC\u65E5"},
    {"four bytes", "a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
};

TEST(ToolsConversions, ValidTextRoundTrips) {
    for (const tConversionCase& l_case : kValidCases) {
        tStatus l_status;
        std::u16string l_wide = u"old";
        tools::utf8ToWide(l_case.narrow.c_str(), l_wide, tools::kEncodingUtf8, &l_status);
        EXPECT_EQ(l_wide, l_case.wide) << l_case.name;
        std::string l_narrow = "old";
        tools::wideToNarrow(l_case.wide.c_str(), l_narrow, 0, &l_status);
        EXPECT_EQ(l_narrow, l_case.narrow) << l_case.name;
        EXPECT_EQ(l_status.code, 0) << l_case.name;
    }
}

TEST(ToolsConversions, AnsiSelectorReadsTheSystemCodePage) {
    // The system's ANSI code page is UTF-8 here.
    tStatus l_status;
    std::u16string l_wide;
    tools::utf8ToWide("\xC3\x84", l_wide, tools::kEncodingAnsi, &l_status);
    EXPECT_EQ(l_wide, u"\u00C4");
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsConversions, NullTextGivesEmptyString) {
    // Null counts as empty text and not as an error: the old content is cleared and the code stays
    // 0.
    tStatus l_status;
    std::u16string l_wide = u"old";
    tools::utf8ToWide(nullptr, l_wide, tools::kEncodingUtf8, &l_status);
    std::string l_narrow = "old";
    tools::wideToNarrow(nullptr, l_narrow, 0, &l_status);
    EXPECT_EQ(l_wide, u"");
    EXPECT_EQ(l_narrow, "");
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsConversions, InvalidUtf8IsRefusedAndKeepsTheOutput) {
    // C0 AF would decode to 2F, which has a one-byte form; ED A0 80 would give the surrogate D800;
    // F4 90 80 80 would give 0x110000, one past the last code point.
    const struct {
        const char* name;
        const char* text;
    } kCases[] = {
        {"stray continuation byte", "a\x80"},   {"overlong form", "\xC0\xAF"},
        {"truncated sequence", "\xE2\x82"},     {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"}, {"byte never used", "\xFF"},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        std::u16string l_wide = u"old";
        tools::utf8ToWide(l_case.text, l_wide, tools::kEncodingUtf8, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313325, kFile, 79)) << l_case.name;
        EXPECT_EQ(l_wide, u"old") << l_case.name;
    }
}

TEST(ToolsConversions, UnpairedSurrogatesAreRefused) {
    // A high surrogate at the end, a low one with no high one before it, and a high one followed
    // by an ordinary letter.
    const std::u16string kCases[] = {u"a\xD800", u"\xDC00z", std::u16string(1, u'\xD83D') + u"x"};
    for (const std::u16string& l_text : kCases) {
        tStatus l_status;
        std::string l_narrow = "old";
        tools::wideToNarrow(l_text.c_str(), l_narrow, 0, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313325, kFile, 165));
        EXPECT_EQ(l_narrow, "old");
    }
}

TEST(ToolsConversions, LongTextNeedingMoreThanTwoBytesPerCharacterIsRetried) {
    // Three bytes per character do not fit the first buffer of two.
    const std::u16string l_wide(1000, u'\u65E5');
    // The result takes 3000 bytes, against 2000 at two per character.
    std::string l_expected;
    for (int l_i = 0; l_i < 1000; ++l_i) {
        l_expected += "\xE6\x97\xA5";
    }
    tStatus l_status;
    std::string l_narrow;
    tools::wideToNarrow(l_wide.c_str(), l_narrow, 0, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_narrow, l_expected);
}

TEST(ToolsConversions, HeldErrorDoesNothingAndWarningDoesNotStop) {
    tStatus l_status;
    // A negative code is an error. Both calls must leave before they touch anything: the byte FF
    // would otherwise replace -7 with -313325.
    l_status.setCode(-7, "other", "earlier", 3);
    std::u16string l_wide = u"old";
    tools::utf8ToWide("\xFF", l_wide, tools::kEncodingUtf8, &l_status);
    std::string l_narrow = "old";
    tools::wideToNarrow(u"new", l_narrow, 0, &l_status);
    EXPECT_EQ(l_wide, u"old");
    EXPECT_EQ(l_narrow, "old");
    EXPECT_EQ(l_status.code, -7);
    EXPECT_STREQ(l_status.file, "earlier");

    tStatus l_warned;
    // A positive code is a warning: the conversion runs, and its success does not reset the code
    // to 0.
    l_warned.setCode(5, "vorbex", "warned", 1);
    tools::utf8ToWide("new", l_wide, tools::kEncodingUtf8, &l_warned);
    EXPECT_EQ(l_wide, u"new");
    EXPECT_EQ(l_warned.code, 5);
}

TEST(ToolsConversions, ExhaustedBufferIsReportedByTheAllocator) {
    // No request is let through, so the error comes from the allocator and the status names its
    // file, not that of the conversion. The differing lines, 272 and 327, are those that allocate
    // and allocateArray report.
    qztest::ScopedAllocationFailure l_failure;
    tStatus l_wideStatus;
    std::u16string l_wide = u"old";
    tools::utf8ToWide("abc", l_wide, tools::kEncodingUtf8, &l_wideStatus);
    EXPECT_TRUE(hasStatus(l_wideStatus, -52000, "memoryallocation", 272));
    EXPECT_EQ(l_wide, u"old");

    tStatus l_narrowStatus;
    std::string l_narrow = "old";
    tools::wideToNarrow(u"abc", l_narrow, 0, &l_narrowStatus);
    EXPECT_TRUE(hasStatus(l_narrowStatus, -52000, "memoryallocation", 327));
    EXPECT_EQ(l_narrow, "old");
}

TEST(ToolsPaths, FileNameAndFolderWithEitherSeparator) {
    // Trailing separators are dropped before the last part is split off, so "C:\Data\sub\\" gives
    // "sub" and "C:\Data\". The folder gets one closing backslash even after forward slashes:
    // "/tmp/qz/data/" gives "/tmp/qz\". Without a separator the whole text serves as both name and
    // folder, and text that is empty or only separators gives "\".
    const struct {
        const char* path;
        const char* fileName;
        const char16_t* folder;
    } kCases[] = {
        {"C:\\Data\\chassis.ini", "chassis.ini", u"C:\\Data\\"},
        {"C:\\Data\\*.ini", "*.ini", u"C:\\Data\\"},
        {"C:\\Data\\sub\\\\", "sub", u"C:\\Data\\"},
        {"C:\\", "C:", u"C:\\"},
        {"chassis.ini", "chassis.ini", u"chassis.ini\\"},
        {"\\\\\\", "", u"\\"},
        {"", "", u"\\"},
        {"/tmp/qz/Firmware/*.bin", "*.bin", u"/tmp/qz/Firmware\\"},
        {"/tmp/qz/data/", "data", u"/tmp/qz\\"},
        {"/tmp/qz\\Firmware\\image.bin", "image.bin", u"/tmp/qz\\Firmware\\"},
        {"/file", "file", u"\\"},
    };
    for (const auto& l_case : kCases) {
        EXPECT_EQ(tools::getFileName(l_case.path), l_case.fileName) << l_case.path;
        std::u16string l_wide;
        tStatus l_status;
        tools::utf8ToWide(l_case.path, l_wide, tools::kEncodingUtf8, &l_status);
        EXPECT_EQ(tools::getFolderPath(l_wide), l_case.folder) << l_case.path;
    }
}

} // namespace
