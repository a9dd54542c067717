/*
 * Exercises the in-memory edits of an ini document: putting, removing and renaming sections and
 * tags, and the lookups that must stay right afterwards. Small tests check return codes, the text
 * dump, and the pointers in sections, tags and cachedSection. Some run edits under an
 * allocation-failure guard and expect the document to be unchanged. The last test applies a long
 * pseudo-random series of edits to one document and compares the lookups with a plain scan of the
 * arrays after each step.
 */
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "tests/foundation/pxidrivertools/inifile/iniTestSupport.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using qztest::dump;
using qztest::newIni;
using qztest::readText;

TEST(IniDocument, NewAtTheDefaults) {
    EXPECT_EQ(qzIniNew(1), nullptr);
    auto l_document = newIni();
    ASSERT_TRUE(l_document);
    EXPECT_EQ(l_document->caseSensitiveNames, FALSE);
    EXPECT_EQ(l_document->lineLimit, 80);
    EXPECT_EQ(l_document->writeOptions, 14u);
    EXPECT_TRUE(l_document->fileName.empty());
    EXPECT_EQ(l_document->fileTime.dwLowDateTime | l_document->fileTime.dwHighDateTime, 0u);
    qzIniDispose(nullptr);
    // The guard lasts to the end of the scope, so it comes after l_document has been allocated;
    // from here even the first allocation fails.
    qztest::ScopedAllocationFailure l_failure;
    EXPECT_EQ(qzIniNew(0), nullptr);
}

TEST(IniPut, CreatesReplacesAndCaches) {
    auto l_document = newIni();
    EXPECT_EQ(qzIniPutString(l_document.get(), "", "k", "v", 0), kQzIniEmptyName);
    EXPECT_EQ(qzIniPutString(l_document.get(), "A", "", "v", 0), kQzIniEmptyName);
    EXPECT_EQ(qzIniPutString(l_document.get(), nullptr, "k", "v", 0), kQzIniEmptyName);
    EXPECT_EQ(qzIniPutString(l_document.get(), " Main ", " key ", "  v 1  ", 0), 1);
    // A null value is accepted and stored as an empty one, unlike a null section name, which is
    // refused above.
    EXPECT_EQ(qzIniPutString(l_document.get(), "Main", "other", nullptr, '"'), 1);
    EXPECT_EQ(qzIniPutString(l_document.get(), "Second", "k", "x", 0), 1);
    // Each put leaves the cache on the section it touched: Second here, and Main again after the
    // replacement below.
    EXPECT_EQ(l_document->cachedSection.load(), l_document->sections[1]);
    // Replacing keeps the place and takes the new quote character.
    EXPECT_EQ(qzIniPutString(l_document.get(), "MAIN", "KEY", "v2", '"'), 1);
    // The names keep the spelling of their first put: MAIN and KEY match without regard to case
    // but don't overwrite Main and key.
    EXPECT_EQ(dump(l_document.get()), "[Main]\nkey=\"v2\"\nother=\"\"\n[Second]\nk=x\n");
    EXPECT_EQ(l_document->cachedSection.load(), l_document->sections[0]);

    tQzIniSection* const l_pMain = qzIniFindSection(l_document.get(), "  main");
    ASSERT_EQ(l_pMain, l_document->sections[0]);
    // The case rule is an argument here, not read from the document, so one tag can be asked for
    // under both rules.
    EXPECT_EQ(qzIniFindTag(l_pMain, FALSE, "Other "), l_pMain->tags[1]);
    EXPECT_EQ(qzIniFindTag(l_pMain, TRUE, "Other"), nullptr);
    EXPECT_EQ(qzIniFindTag(l_pMain, TRUE, "other"), l_pMain->tags[1]);
    EXPECT_EQ(qzIniFindTag(l_pMain, TRUE, nullptr), nullptr);
    EXPECT_EQ(qzIniFindSection(l_document.get(), nullptr), nullptr);
    // Blanks are ignored at the ends of a name only; one inside makes it a different name.
    EXPECT_EQ(qzIniFindSection(l_document.get(), "Ma in"), nullptr);
}

TEST(IniPut, ExhaustionLeavesTheDocumentAsItWas) {
    struct Case {
        // Number of allocations that succeed before the rest fail. With 3, the name, section and
        // tag are obtained and the tag array fails, which gives 0 instead of kQzIniNoMemory.
        int allowed;
        int32_t result;
    };
    // A new section: its name, the section, the tag, the tag array, the section array.
    const Case kCases[] = {
        {0, kQzIniNoMemory}, {1, kQzIniNoMemory}, {2, kQzIniNoMemory}, {3, 0}, {4, 0}, {5, 1}};
    for (const Case& l_case : kCases) {
        auto l_document = newIni();
        int32_t l_result;
        {
            // The inner block ends the guard right after the put, so the checks and the next
            // newIni run with allocation restored.
            qztest::ScopedAllocationFailure l_failure(l_case.allowed);
            l_result = qzIniPutString(l_document.get(), "A", "k", "v", 0);
        }
        EXPECT_EQ(l_result, l_case.result) << l_case.allowed;
        EXPECT_EQ(dump(l_document.get()), l_result == 1 ? "[A]\nk=v\n" : "") << l_case.allowed;
    }
    auto l_document = newIni();
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "k", "v", 0), 1);
    qztest::ScopedAllocationFailure l_failure;
    // Replacing a value must obtain the new memory before giving up the old. The dump below shows
    // that the quote character stays unchanged too.
    EXPECT_EQ(qzIniPutString(l_document.get(), "A", "k", "new", '"'), kQzIniNoMemory);
    EXPECT_EQ(qzIniPutEscapedString(l_document.get(), "A", "k", "new"), kQzIniNoMemory);
    EXPECT_EQ(dump(l_document.get()), "[A]\nk=v\n");
}

TEST(IniPut, EscapedValues) {
    struct Case {
        const char* value;
        const char* stored;
    };
    // Tab and newline get short escapes, while other control bytes and 0x7f become two-digit hex,
    // so a carriage return is stored as the four characters \x0d. Bytes from 0x80 up pass through
    // even where they aren't valid UTF-8, and blanks at the ends are trimmed, not escaped.
    const Case kCases[] = {
        {"a\tb\nc", "a\\tb\\nc"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\Data", "C:\\\\Data"},
        {"\r\x01\x1f\x7f", "\\x0d\\x01\\x1f\\x7f"},
        {"\xC3\xA9\x80\xFF", "\xC3\xA9\x80\xFF"},
        {"  padded  ", "padded"},
        {"", ""},
    };
    for (const Case& l_case : kCases) {
        auto l_document = newIni();
        ASSERT_EQ(qzIniPutEscapedString(l_document.get(), "A", "k", l_case.value), 1);
        const tQzIniTag* const l_pTag = l_document->sections[0]->tags[0];
        EXPECT_EQ(std::string(l_pTag->value, l_pTag->valueLength), l_case.stored) << l_case.value;
        EXPECT_EQ(l_pTag->quote, '"');
    }
    auto l_document = newIni();
    ASSERT_EQ(qzIniPutEscapedString(l_document.get(), "A", "k", nullptr), 1);
    EXPECT_EQ(dump(l_document.get()), "[A]\nk=\"\"\n");
    EXPECT_EQ(qzIniPutEscapedString(l_document.get(), "", "k", "v"), kQzIniEmptyName);
}

TEST(IniRemove, SectionsAndTags) {
    auto l_document = newIni();
    ASSERT_EQ(readText(l_document.get(), "[A]\na=1\nb=2\n[B]\nc=3\n"), 0);
    EXPECT_EQ(qzIniRemoveTag(l_document.get(), "A", "a"), 1);
    // Removing returns 1 when something went and 0 when there was nothing to remove, whether the
    // tag or its whole section is absent.
    EXPECT_EQ(qzIniRemoveTag(l_document.get(), "A", "a"), 0);
    EXPECT_EQ(qzIniRemoveTag(l_document.get(), "C", "a"), 0);
    EXPECT_EQ(qzIniRemoveSection(l_document.get(), "C"), 0);
    EXPECT_EQ(qzIniRemoveSection(l_document.get(), " b "), 1);
    EXPECT_EQ(dump(l_document.get()), "[A]\nb=2\n");
}

// The removed section was the cached one; a later lookup must not find the freed section.
TEST(IniRemove, ForgetsTheCachedSection) {
    auto l_document = newIni();
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "k", "v", 0), 1);
    ASSERT_EQ(qzIniPutString(l_document.get(), "B", "k", "v", 0), 1);
    // The put into B left the cache there; this lookup moves it back to A, so that the removal
    // hits the cached section.
    ASSERT_NE(qzIniFindSection(l_document.get(), "A"), nullptr);
    ASSERT_EQ(qzIniRemoveSection(l_document.get(), "A"), 1);
    EXPECT_EQ(l_document->cachedSection.load(), nullptr);
    EXPECT_EQ(qzIniFindSection(l_document.get(), "A"), nullptr);
    EXPECT_EQ(qzIniRemoveTag(l_document.get(), "A", "k"), 0);
    // A section put again after its removal is a new one and goes to the end, behind B.
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "k", "w", 0), 1);
    EXPECT_EQ(dump(l_document.get()), "[B]\nk=v\n[A]\nk=w\n");
}

TEST(IniRename, TakesATrimmedNameWithoutChecks) {
    auto l_document = newIni();
    std::string l_text;
    // Section Sn lands at sections[n], which the check against sections[3] below relies on.
    for (int l_i = 0; l_i < 20; ++l_i) {
        l_text += "[S" + std::to_string(l_i) + "]\nk=" + std::to_string(l_i) + "\n";
    }
    ASSERT_EQ(readText(l_document.get(), l_text), 0);
    tQzIniSection* const l_pFive = qzIniFindSection(l_document.get(), "S5");
    ASSERT_EQ(qzIniRenameSection(l_document.get(), l_pFive, "  Five "), 1);
    EXPECT_STREQ(l_pFive->name, "Five");
    EXPECT_EQ(qzIniFindSection(l_document.get(), "S5"), nullptr);
    EXPECT_EQ(qzIniFindSection(l_document.get(), "five"), l_pFive);
    // A name already in use: lookups find the first in file order.
    tQzIniSection* const l_pTwelve = qzIniFindSection(l_document.get(), "S12");
    ASSERT_EQ(qzIniRenameSection(l_document.get(), l_pTwelve, "S3"), 1);
    // The S12 lookup may have left the cache on l_pTwelve, now also named S3. Clearing it makes
    // the next lookup choose between the two by file order.
    l_document->cachedSection.store(nullptr);
    EXPECT_EQ(qzIniFindSection(l_document.get(), "S3"), l_document->sections[3]);
    // Only the first S3 goes; the duplicate that stood at index 12 then answers to the name.
    ASSERT_EQ(qzIniRemoveSection(l_document.get(), "S3"), 1);
    EXPECT_EQ(qzIniFindSection(l_document.get(), "S3"), l_pTwelve);

    qztest::ScopedAllocationFailure l_failure;
    EXPECT_EQ(qzIniRenameSection(l_document.get(), l_pFive, "Other"), kQzIniNoMemory);
    EXPECT_STREQ(l_pFive->name, "Five");
}

// The index answers as a search of the file-order arrays would, through additions, removals,
// renames, duplicates and changes of the name rule.
TEST(IniIndex, AgreesWithTheSearchInFileOrder) {
    // The fixed seed gives the same sequence on each run, so a reported l_step can be reached
    // again.
    std::mt19937 l_random(20240611);
    // Yields 0 to a_count - 1. a_count must be positive, since zero would divide by zero; hence
    // the empty check before the rename.
    const auto l_pick = [&l_random](int a_count) {
        return static_cast<int>(l_random() % static_cast<uint32_t>(a_count));
    };
    // Varies case and padding so that one name arrives in many spellings: sec7 may come out as
    // SeC7, or as sEc7 with a space before and a tab after.
    const auto l_name = [&l_random, &l_pick](const char* a_prefix, int a_count) {
        std::string l_text = a_prefix + std::to_string(l_pick(a_count));
        for (char& l_char : l_text) {
            if (l_random() % 3 == 0) {
                l_char = qzini::upper(l_char);
            }
        }
        return l_random() % 4 == 0 ? " " + l_text + "\t" : l_text;
    };
    const auto l_firstByOrder = [](const auto& a_elements, const std::string& a_name,
                                   bool a_caseSensitive) {
        for (auto* const l_pElement : a_elements) {
            if (qzini::sameName(qzini::nameOf(l_pElement), a_name, a_caseSensitive)) {
                return l_pElement;
            }
        }
        // The cast gives this return the same pointer type as the one in the loop, which the
        // lambda's deduced return type requires.
        return static_cast<std::remove_reference_t<decltype(*a_elements.begin())>>(nullptr);
    };

    auto l_document = newIni();
    for (int l_step = 0; l_step < 6000; ++l_step) {
        tQzIniDocument* const l_pDocument = l_document.get();
        const std::string l_section = l_name("sec", 40);
        const std::string l_tag = l_name("tag", 30);
        // Of 20 draws, one removes a section, two remove a tag, one renames, one may flip the case
        // rule and 15 put a tag, so the document tends to fill up.
        switch (l_pick(20)) {
        case 0:
            qzIniRemoveSection(l_pDocument, l_section.c_str());
            break;
        case 1:
        case 2:
            qzIniRemoveTag(l_pDocument, l_section.c_str(), l_tag.c_str());
            break;
        case 3:
            if (!l_pDocument->sections.empty()) {
                // The new name comes from the same pool as the existing ones, so renames can
                // create duplicate sections.
                qzIniRenameSection(l_pDocument,
                                   l_pDocument->sections[static_cast<size_t>(
                                       l_pick(static_cast<int>(l_pDocument->sections.size())))],
                                   l_section.c_str());
            }
            break;
        case 4:
            // Flips the rule about once in 200 steps, some 30 times per run. Names that differed
            // only by case then become duplicates, or the reverse.
            if (l_pick(10) == 0) {
                l_pDocument->caseSensitiveNames = !l_pDocument->caseSensitiveNames;
            }
            break;
        default:
            ASSERT_EQ(qzIniPutString(l_pDocument, l_section.c_str(), l_tag.c_str(), "v", 0), 1);
        }
        const bool l_rule = l_pDocument->caseSensitiveNames != FALSE;
        // Draws from 45 numbers while sections use 40, so sec40 to sec44 are sure misses. Tag
        // probes do the same with 35 against 30.
        const std::string l_probe = l_name("sec", 45);
        tQzIniSection* const l_pExpected = l_firstByOrder(l_pDocument->sections, l_probe, l_rule);
        // Asks the index directly, so that cachedSection can't supply the answer.
        ASSERT_EQ(l_pDocument->sectionIndex.find(l_pDocument->sections, l_probe, l_rule),
                  l_pExpected)
            << l_step;
        if (l_pExpected != nullptr) {
            const std::string l_tagProbe = l_name("tag", 35);
            // Tags are looked up under the document's rule and its opposite, so an answer prepared
            // for one rule must not be reused for the other.
            for (const bool l_tagRule : {l_rule, !l_rule}) {
                ASSERT_EQ(qzIniFindTag(l_pExpected, l_tagRule ? TRUE : FALSE, l_tagProbe.c_str()),
                          l_firstByOrder(l_pExpected->tags, l_tagProbe, l_tagRule))
                    << l_step;
            }
        }
    }
}

} // namespace
