/*
 * Checks how INI text turns into a document: text is read into a fresh document and the result is
 * compared with the flat text that dump makes of it. The table cases share one test body and cover
 * line ends, trimming, merging of repeated names and joining of numbered continuation tags. The
 * separate tests look at refused and failing reads, at what the document holds afterwards, and at
 * names that differ only in case.
 */
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "tests/foundation/pxidrivertools/inifile/iniTestSupport.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using qztest::dump;
using qztest::newIni;
using qztest::readText;

struct ReadCase {
    // Doubles as the googletest name of the case, so it must be unique within its suite and hold
    // no blanks or punctuation.
    const char* title;
    std::string text;
    std::string expected; // dump of the document
};

class IniRead : public testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, Document) {
    auto l_document = newIni();
    // Asserted rather than expected, because a dump after a failed read would only add a second,
    // misleading failure.
    ASSERT_EQ(readText(l_document.get(), GetParam().text), 0);
    EXPECT_EQ(dump(l_document.get()), GetParam().expected);
}

const std::string kLong(5000, 'x'); // longer than a read chunk and the first line buffer

// A broken header opens no section and closes none. In MissingBracket nothing is open yet, so k=v
// is dropped with "[A"; in InvalidHeaderKeepsSection A is open, so k=v and l=w both land in A. The
// Nul text needs the s suffix, since a std::string made from a plain literal would stop at the
// first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniRead,
    testing::Values(
        ReadCase{"Utf8Mark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "[A]\nk=v\n"},
        ReadCase{"ShortFile", "[", ""},
        ReadCase{"CrLf", "[A]\r\na=1\r\nb=2\r\n", "[A]\na=1\nb=2\n"},
        ReadCase{"CrOnly", "[A]\ra=1\rb=2", "[A]\na=1\nb=2\n"},
        ReadCase{"LfCr", "[A]\n\ra=1\n\rb=2\n\r", "[A]\na=1\nb=2\n"},
        ReadCase{"Nul", "[A]\0a=1\0b=2"s, "[A]\na=1\nb=2\n"},
        ReadCase{"NoFinalEnd", "[A]\na=1", "[A]\na=1\n"},
        ReadCase{"NamesWithSpaces", "[  Main Part ]\n  key name  =  a value  \n",
                 "[Main Part]\nkey name=a value\n"},
        ReadCase{"TextAfterBracket", "[A] trailing ; text\nk=v\n", "[A]\nk=v\n"},
        ReadCase{"MissingBracket", "[A\nk=v\n[B]\nl=w\n", "[B]\nl=w\n"},
        ReadCase{"InvalidHeaderKeepsSection", "[A]\n[ ]\nk=v\n[B\nl=w\n", "[A]\nk=v\nl=w\n"},
        ReadCase{"TagsBeforeFirstSection", "k=v\n[A]\nl=w\n", "[A]\nl=w\n"},
        ReadCase{"EmptyValuesDropped", "[A]\nk=\nl=   \nm=\"\"\n", "[A]\nm=\"\"\n"},
        ReadCase{"OnlySemicolonComments", "[A]\n; note\n   ;k=1\n#h=2\nv=x ; kept\n",
                 "[A]\n#h=2\nv=x ; kept\n"},
        ReadCase{"NoEqualsOrName", "[A]\nno equals\n=v\n  = w\n", "[A]\n"},
        ReadCase{"FirstEqualsSplits", "[A]\nk = a=b\n", "[A]\nk=a=b\n"},
        ReadCase{"Quotes", "[A]\na=\"x y\"\nb=\"\nc=\"x\nd=x\"\ne=\" x \"\n",
                 "[A]\na=\"x y\"\nb=\"\nc=\"x\nd=x\"\ne=\" x \"\n"},
        ReadCase{"LongLine", "[A]\nk=" + kLong + "\r\nl=1\n", "[A]\nk=" + kLong + "\nl=1\n"},
        ReadCase{"HighBytes", "[\xC3\xA9]\n\xFFk=\xA0v\n", "[\xC3\xA9]\n\xFFk=\xA0v\n"}),
    [](const testing::TestParamInfo<ReadCase>& a_info) { return a_info.param.title; });

// Repeated sections merge at the place of the first, repeated keys keep the last value at the
// place of the first.
INSTANTIATE_TEST_SUITE_P(
    Merging, IniRead,
    testing::Values(ReadCase{"Sections", "[A]\na=1\nb=2\n[B]\nc=3\n[A]\na=4\nd=5\n",
                             "[A]\na=4\nb=2\nd=5\n[B]\nc=3\n"},
                    ReadCase{"CaselessNames", "[main]\nKey=1\n[ MAIN ]\nKEY=\"2\"\n",
                             "[main]\nKey=\"2\"\n"},
                    ReadCase{"LastValueLosesQuote", "[A]\nk=\"1\"\nk=2\n", "[A]\nk=2\n"}),
    [](const testing::TestParamInfo<ReadCase>& a_info) { return a_info.param.title; });

// A tag named "<name> Line<number>" with number 1 starts a group, and the numbered tags after it
// append their values whatever their name or number: a, b and c under A Line1, B Line7 and C Line0
// give A=abc. Repeated keys merge before the joining, so abc, def and a second Line0001=x give
// xdef, not a new group. A number too large to hold, such as 99999999999, is an ordinary name and
// ends the group.
INSTANTIATE_TEST_SUITE_P(
    Continuation, IniRead,
    testing::Values(
        ReadCase{"Joined", "[A]\nText Line0001=abc\nText Line0002=def\nText Line0003=gh\nx=1\n",
                 "[A]\nText=abcdefgh\nx=1\n"},
        ReadCase{"NewGroupAtNumberOne",
                 "[A]\nText Line0001=abc\nText Line0002=def\nNote Line0001=x\nNote Line0002=y\n",
                 "[A]\nText=abcdef\nNote=xy\n"},
        ReadCase{"RepeatedFirstLineMergesFirst",
                 "[A]\nText Line0001=abc\nText Line0002=def\nText Line0001=x\n",
                 "[A]\nText=xdef\n"},
        ReadCase{"LoneFirstLine", "[A]\nSolo Line1=z\n", "[A]\nSolo=z\n"},
        ReadCase{"NoFirstLine", "[A]\nX Line0002=a\nX Line0003=b\n",
                 "[A]\nX Line0002=a\nX Line0003=b\n"},
        ReadCase{"FollowersOfAnyName", "[A]\nA Line1=a\nB Line7=b\nC Line0=c\n", "[A]\nA=abc\n"},
        ReadCase{"NotContinuations",
                 "[A]\nX Line=1\nX Line1a=2\nXLine1=3\nMy Line Line1=4\nX Line-1=5\n",
                 "[A]\nX Line=1\nX Line1a=2\nXLine1=3\nMy Line Line1=4\nX Line-1=5\n"},
        ReadCase{"OverflowEndsGroup", "[A]\nA Line1=a\nA Line99999999999=b\n",
                 "[A]\nA=a\nA Line99999999999=b\n"},
        ReadCase{"QuotedPieces", "[A]\nV Line0001=\" a\"\nV Line0002=\"b \"\n",
                 "[A]\nV=\" ab \"\n"},
        ReadCase{"PerSection", "[A]\nT Line1=a\n[B]\nT Line2=b\n", "[A]\nT=a\n[B]\nT Line2=b\n"}),
    [](const testing::TestParamInfo<ReadCase>& a_info) { return a_info.param.title; });

TEST(IniReadRefused, UnicodeMarksKeepThePreviousContent) {
    // The byte order marks of UTF-16 and UTF-32 in both byte orders, and one mark with nothing
    // after it. The s suffix keeps the zero bytes, which would otherwise cut the texts short.
    const std::string kMarks[] = {"\xFF\xFE[\0A\0]\0"s, "\xFE\xFF\0[\0A"s, "\xFF\xFE\0\0[\0\0\0"s,
                                  "\0\0\xFE\xFF\0\0\0["s, "\xFF\xFE"s};
    for (const std::string& l_text : kMarks) {
        auto l_document = newIni();
        // Gives the document content that a refused read could destroy; an empty document would
        // pass the check below either way.
        ASSERT_EQ(readText(l_document.get(), "[Old]\nk=v\n"), 0);
        EXPECT_EQ(readText(l_document.get(), l_text), kQzIniUnicodeFile);
        EXPECT_EQ(dump(l_document.get()), "[Old]\nk=v\n");
    }
}

TEST(IniReadRefused, ReadingReplacesTheContent) {
    auto l_document = newIni();
    ASSERT_EQ(readText(l_document.get(), "[Old]\nk=v\n"), 0);
    // This lookup has to come before the second read. It gives the document a chance to remember
    // Old, so that the cachedSection check below means something: a pointer kept across the read
    // would refer to a replaced section.
    ASSERT_NE(qzIniFindSection(l_document.get(), "Old"), nullptr);
    ASSERT_EQ(readText(l_document.get(), "[New]\nk=v\n"), 0);
    EXPECT_EQ(dump(l_document.get()), "[New]\nk=v\n");
    EXPECT_EQ(l_document->cachedSection.load(), nullptr);
    EXPECT_EQ(qzIniFindSection(l_document.get(), "Old"), nullptr);
}

TEST(IniReadRefused, ReadErrorOfTheStream) {
    auto l_document = newIni();
    FILE* const l_pStream = std::fopen("/", "rb"); // a folder: every read fails
    // Opening the folder must work, or the test would hand over a null stream instead of one whose
    // reads fail.
    ASSERT_NE(l_pStream, nullptr);
    EXPECT_EQ(qzIniReadFromStream(l_document.get(), l_pStream), kQzIniReadFailed);
    std::fclose(l_pStream);
}

TEST(IniReadRefused, ExhaustedMemoryKeepsWhatWasRead) {
    std::string l_text;
    for (int l_i = 0; l_i < 50; ++l_i) {
        l_text += "[S" + std::to_string(l_i) + "]\nk=v\n";
    }
    // Each budget, from 0 to 119 allocations in steps of 7, must run out before the 50 sections
    // are stored, so the failure strikes at different points of the read. A change that makes
    // reading need fewer allocations may call for a longer text here.
    for (int l_allowed = 0; l_allowed < 120; l_allowed += 7) {
        auto l_document = newIni();
        int32_t l_result;
        {
            // The inner block ends the simulated failure before dump and the string building
            // below, which need memory themselves.
            qztest::ScopedAllocationFailure l_failure(l_allowed);
            l_result = readText(l_document.get(), l_text);
        }
        ASSERT_EQ(l_result, kQzIniNoMemory) << l_allowed;
        // Whatever was read is a whole prefix of the file.
        const std::string l_read = dump(l_document.get());
        std::string l_prefix;
        for (size_t l_i = 0; l_i < l_document->sections.size(); ++l_i) {
            l_prefix += "[S" + std::to_string(l_i) + "]\n";
            // Only the last section may lack its tag, when memory ran out between header and tag.
            // Three sections with an empty last one give [S0], k=v, [S1], k=v, [S2].
            if (l_i + 1 < l_document->sections.size() || !l_document->sections[l_i]->tags.empty()) {
                l_prefix += "k=v\n";
            }
        }
        EXPECT_EQ(l_read, l_prefix);
    }
}

TEST(IniReadCase, CaseSensitiveNamesStayApart) {
    auto l_document = newIni(true);
    // The blanks in "[ Main ]" are trimmed before the names are compared, so its Key=4 replaces
    // Key=1 in the first section, while [main] stays a section of its own.
    ASSERT_EQ(readText(l_document.get(), "[Main]\nKey=1\nkey=2\n[main]\nKey=3\n[ Main ]\nKey=4\n"),
              0);
    EXPECT_EQ(dump(l_document.get()), "[Main]\nKey=4\nkey=2\n[main]\nKey=3\n");
}

// Enough sections and keys for the index, with the names repeated in another case.
TEST(IniReadCase, ManyNamesMergeByTheRule) {
    std::string l_text;
    // Round 0 writes sec0 to sec199 with 20 keys each and the value 0; round 1 repeats them in
    // capitals, with extra blanks and the value 1. After merging, a tag that still holds 0 was
    // missed by the name lookup.
    for (int l_round = 0; l_round < 2; ++l_round) {
        for (int l_i = 0; l_i < 200; ++l_i) {
            l_text += (l_round == 0 ? "[sec" : "[ SEC") + std::to_string(l_i) + "]\n";
            for (int l_k = 0; l_k < 20; ++l_k) {
                l_text += (l_round == 0 ? "key" : "  KEY") + std::to_string(l_k) + " =" +
                          std::to_string(l_round) + "\n";
            }
        }
    }
    auto l_document = newIni();
    ASSERT_EQ(readText(l_document.get(), l_text), 0);
    ASSERT_EQ(l_document->sections.size(), 200u);
    for (const tQzIniSection* const l_pSection : l_document->sections) {
        ASSERT_EQ(l_pSection->tags.size(), 20u);
        for (const tQzIniTag* const l_pTag : l_pSection->tags) {
            EXPECT_STREQ(l_pTag->value, "1");
        }
    }
    // The merged section keeps the place and the spelling of its first appearance, not those of
    // "SEC123".
    EXPECT_STREQ(l_document->sections[123]->name, "sec123");

    auto l_exact = newIni(true);
    ASSERT_EQ(readText(l_exact.get(), l_text), 0);
    // With exact case the 200 lower-case and 200 upper-case names do not meet.
    EXPECT_EQ(l_exact->sections.size(), 400u);
}

} // namespace
