/*
 * Checks the bytes that a document is written as, and how those bytes reach a file. The first half
 * reads or puts values, writes them to a string and often reads that string again, to prove that
 * splitting and quoting lose nothing. The second half writes into a temporary folder and then
 * compares the target's content, the list of names in the folder and the path and time the
 * document records. Both halves steer the writer through the document's line limit and write
 * options.
 */
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "platform/files.h"
#include "platform/utf.h"
#include "tests/foundation/pxidrivertools/inifile/iniTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qztest::dump;
using qztest::fileText;
using qztest::newIni;
using qztest::readText;
using qztest::writeText;

struct WriteCase {
    const char* title;
    // Counted in characters without the line end: "k = 12345" has 9 and still fits a limit of 9.
    int32_t lineLimit;
    // Bit 8 puts blanks around the equals sign: 8 writes "k = v" and 0 writes "k=v". Bits 2 and 4
    // concern files and do not change the text.
    uint32_t options;
    std::string text; // read, then written
    std::string expected;
};

class IniWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, Bytes) {
    auto l_document = newIni();
    ASSERT_EQ(readText(l_document.get(), GetParam().text), 0);
    l_document->lineLimit = GetParam().lineLimit;
    l_document->writeOptions = GetParam().options;
    // Starts at a value other than success, so that a writer that does not set the result fails
    // the check below.
    int32_t l_result = 1;
    EXPECT_EQ(writeText(l_document.get(), &l_result), GetParam().expected);
    EXPECT_EQ(l_result, 0);
}

// Neighbouring characters differ, so a chunk cut one place too early or too late shows up in the
// comparison.
const std::string kHundred = [] {
    std::string l_text;
    for (int l_i = 0; l_i < 100; ++l_i) {
        l_text += static_cast<char>('a' + l_i % 26);
    }
    return l_text;
}();

// The room for a chunk is the limit less the name length less 12, with or without blanks around
// the equals sign, and less 2 more for quotes. Split has 80 - 11 - 12 = 57, SplitQuoted 30 - 1 -
// 12 - 2 = 15, SplitBare 20 - 1 - 12 = 7. In SplitOffWhiteSpace a cut after 7 characters would
// start the next chunk with the blank, so the first chunk shrinks to 6.
INSTANTIATE_TEST_SUITE_P(
    Documents, IniWrite,
    testing::Values(
        WriteCase{"Empty", -1, 8, "", ""},
        WriteCase{"Spaced", -1, 8, "[A]\nk=v\nq=\"x y\"\n[B]\nz=1\n",
                  "[A]\r\nk = v\r\nq = \"x y\"\r\n\r\n[B]\r\nz = 1\r\n"},
        WriteCase{"Bare", -1, 0, "[A]\nk=v\n[B]\n", "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        // A header for a section named "(null)" as well, whose tags would be lost without it.
        WriteCase{"NullSection", -1, 8, "[A]\nl=w\n[(null)]\nk=v\n",
                  "[A]\r\nl = w\r\n\r\n[(null)]\r\nk = v\r\n"},
        WriteCase{"AtTheLimit", 9, 8, "[A]\nk=12345\n", "[A]\r\nk = 12345\r\n"},
        // The example of the format: 57 characters fill the first line's 80.
        WriteCase{"Split", 80, 14, "[A]\nDescription=" + kHundred + "\n",
                  "[A]\r\nDescription Line0001 = " + kHundred.substr(0, 57) +
                      "\r\nDescription Line0002 = " + kHundred.substr(57) + "\r\n"},
        WriteCase{"SplitQuoted", 30, 8, "[A]\nk=\"0123456789abcdefghijklmno\"\n",
                  "[A]\r\nk Line0001 = \"0123456789abcde\"\r\nk Line0002 = \"fghijklmno\"\r\n"},
        WriteCase{"SplitBare", 20, 0, "[A]\nk=0123456789abcdefghij\n",
                  "[A]\r\nk Line0001=0123456\r\nk Line0002=789abcd\r\nk Line0003=efghij\r\n"},
        // The cut moves off the blank; with no cut of bare chunks the value goes quoted.
        WriteCase{"SplitOffWhiteSpace", 20, 0, "[A]\nk=0123456 89abcdefghij\n",
                  "[A]\r\nk Line0001=012345\r\nk Line0002=6 89abc\r\nk Line0003=defghij\r\n"},
        WriteCase{"SplitQuotedForWhiteSpace", 20, 0, "[A]\nk=ab" + std::string(20, ' ') + "cd\n",
                  "[A]\r\nk Line0001=\"ab   \"\r\nk Line0002=\"     \"\r\nk Line0003=\"     \"\r\n"
                  "k Line0004=\"     \"\r\nk Line0005=\"  cd\"\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& a_info) { return a_info.param.title; });

TEST(IniWriteLines, LineFeedsBecomeCrLf) {
    auto l_document = newIni();
    // Put directly, because reading the text would end the line at the line feed and the value
    // would be just "one".
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "k", "one\ntwo", 0), 1);
    l_document->lineLimit = -1;
    EXPECT_EQ(writeText(l_document.get()), "[A]\r\nk = one\r\ntwo\r\n");
}

TEST(IniWriteLines, NameTooLongStopsTheDocument) {
    auto l_document = newIni();
    ASSERT_EQ(readText(l_document.get(), "[A]\nk=1\nlongname=0123456789\nz=2\n[B]\nq=3\n"), 0);
    l_document->lineLimit = 20; // 20 - 12 - 8 leaves no room for a value
    int32_t l_result = 0;
    // "longname = 0123456789" has 21 characters, one over the limit, so it would have to be split.
    // What was written before it stays in the output, while z and section B do not follow.
    EXPECT_EQ(writeText(l_document.get(), &l_result), "[A]\r\nk = 1\r\n");
    EXPECT_EQ(l_result, kQzIniNameTooLong);
}

// A split value reads back whole: no chunk begins or ends with white space or stands between
// double quotes, and a value that cannot be cut so is written quoted.
TEST(IniWriteLines, SplitValuesReadBack) {
    const std::string l_x56(56, 'x');
    const std::string l_x57(57, 'x');
    // The lengths are chosen around the 57 characters that a bare chunk of Description can hold in
    // a line of 80. With 56 x the blank is character 57 and would end the first chunk; with 57 x
    // it would start the second. A quote, 55 w and a quote make exactly one chunk of 57, which
    // would lose its quotes when read.
    const std::string kValues[] = {
        kHundred,
        std::string(57 * 3, 'q'),
        l_x56 + " " + std::string(60, 'y'),             // a chunk would end with the blank
        l_x57 + " " + std::string(60, 'y'),             // or begin with it
        l_x56 + "  \t\v\f " + std::string(60, 'y'),     // every white-space character
        "a" + std::string(200, ' ') + "b",              // no bare cut: quoted
        l_x57 + "\"" + std::string(55, 'w') + "\"tail", // a chunk between double quotes
        l_x56 + " \"" + std::string(100, 'z') + "\" end",
        "\"" + kHundred,
    };
    for (const std::string& l_value : kValues) {
        // Each value goes through once as bare and once as quoted, since quoted chunks have two
        // characters less room and are cut elsewhere.
        for (const int32_t l_quote : {0, int32_t{'"'}}) {
            auto l_document = newIni();
            ASSERT_EQ(
                qzIniPutString(l_document.get(), "A", "Description", l_value.c_str(), l_quote), 1);
            // The document keeps the line limit it was created with; the check for 80 below
            // depends on that.
            const std::string l_text = writeText(l_document.get());
            size_t l_lineStart = 0;
            // Walks the lines by their CR LF and steps over both bytes, so that the measured
            // length is that of the text alone.
            for (size_t l_end; (l_end = l_text.find("\r\n", l_lineStart)) != std::string::npos;
                 l_lineStart = l_end + 2) {
                EXPECT_LE(l_end - l_lineStart, 80u) << l_text;
            }
            auto l_again = newIni();
            ASSERT_EQ(readText(l_again.get(), l_text), 0);
            ASSERT_EQ(l_again->sections.size(), 1u);
            // A single tag means that all chunks were joined again; a chunk not recognised as a
            // continuation would appear as a further tag.
            ASSERT_EQ(l_again->sections[0]->tags.size(), 1u) << l_text;
            const tQzIniTag* const l_pTag = l_again->sections[0]->tags[0];
            EXPECT_STREQ(l_pTag->name, "Description");
            EXPECT_EQ(std::string(l_pTag->value, l_pTag->valueLength), l_value) << l_text;
        }
    }
}

// A bare value that would not read back bare in one line (empty, with white space at an end
// after a join of quoted continuations, between double quotes) is written quoted; split, only
// its chunks count.
TEST(IniWriteLines, BareValuesThatWouldNotReadBackAreQuoted) {
    auto l_document = newIni();
    // The joined value is "a q " with a blank at its end, which a bare line would lose to
    // trimming.
    ASSERT_EQ(readText(l_document.get(), "[A]\nj Line1=a\nj Line2=\" q \"\n"), 0);
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "e", "", 0), 1);
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "q", "\"x\"", 0), 1);
    // 92 characters do not fit one line, so the quotes at its two ends land in different chunks.
    // No chunk stands between quotes, and the value stays bare.
    const std::string l_long = "\"" + std::string(90, 'w') + "\"";
    ASSERT_EQ(qzIniPutString(l_document.get(), "A", "w", l_long.c_str(), 0), 1);
    const std::string l_text = writeText(l_document.get());
    const std::string l_whole = "[A]\r\nj = \"a q \"\r\ne = \"\"\r\nq = \"\"x\"\"\r\n";
    // Only the start is compared, as the lines of the split value w follow it.
    EXPECT_EQ(l_text.substr(0, l_whole.size()), l_whole);
    auto l_again = newIni();
    ASSERT_EQ(readText(l_again.get(), l_text), 0);
    EXPECT_EQ(dump(l_again.get()), "[A]\nj=\"a q \"\ne=\"\"\nq=\"\"x\"\"\nw=" + l_long + "\n");
}

class IniWriteFile : public testing::Test {
protected:
    IniWriteFile() : m_document(newIni()) {
        // The result is not asserted, because the fatal googletest assertions cannot be used in a
        // constructor.
        readText(m_document.get(), "[A]\nk=v\n");
        m_document->writeOptions = 14;
    }

    // Lists the folder itself without its subfolders, sorted because the iterator gives no fixed
    // order. The tests compare the list to show that no temporary file was left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> l_names;
        for (const auto& l_entry : fs::directory_iterator(m_folder.path())) {
            l_names.push_back(l_entry.path().filename().string());
        }
        std::sort(l_names.begin(), l_names.end());
        return l_names;
    }

    qztest::TempFolder m_folder;
    qztest::IniPtr m_document;
};

TEST_F(IniWriteFile, ReplacesTheTargetAndRecordsIt) {
    const std::string l_target = m_folder.write("cfg.ini", "old");
    ASSERT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), 0);
    EXPECT_EQ(fileText(l_target), "[A]\r\nk = v\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"cfg.ini"});
    EXPECT_EQ(m_document->fileName.view(), l_target);
    FILETIME l_time = {0, 0};
    ASSERT_EQ(qzIniGetFileTime(l_target.c_str(), &l_time), 0);
    EXPECT_EQ(l_time.dwLowDateTime, m_document->fileTime.dwLowDateTime);
    EXPECT_EQ(l_time.dwHighDateTime, m_document->fileTime.dwHighDateTime);
    // Two times of zero would also be equal, so this rules out that neither side was filled in.
    EXPECT_NE(l_time.dwLowDateTime | l_time.dwHighDateTime, 0u);

    // A new target, a Windows-style separator, and a direct write all end in the same bytes.
    std::string l_windows = m_folder / "new.ini";
    // Turns only the last separator, the one before the file name, into a backslash.
    l_windows[l_windows.rfind('/')] = '\\';
    m_document->writeOptions = 8;
    ASSERT_EQ(qzIniWriteToFile(m_document.get(), l_windows.c_str()), 0);
    EXPECT_EQ(fileText(m_folder / "new.ini"), "[A]\r\nk = v\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"cfg.ini", "new.ini"}));
}

TEST_F(IniWriteFile, RefusedPaths) {
    EXPECT_EQ(qzIniWriteToFile(m_document.get(), nullptr), kQzIniBadPath);
    EXPECT_EQ(qzIniWriteToFile(m_document.get(), ""), kQzIniBadPath);
    fs::create_directory(m_folder.path() / "folder.ini");
    // One target is a folder and the other lies in a folder that does not exist. Options 14 refuse
    // such a target as such, while options 8 get as far as opening it and fail there.
    const std::string kRefused[] = {m_folder / "folder.ini", m_folder / "none/cfg.ini"};
    for (const std::string& l_path : kRefused) {
        m_document->writeOptions = 14;
        EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_path.c_str()), kQzIniTargetRefused);
        m_document->writeOptions = 8;
        EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_path.c_str()), kQzIniOpenFailed);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"folder.ini"});
    EXPECT_TRUE(m_document->fileName.empty());
}

// A failed write, through a temporary file or not, leaves the target and the folder as they were.
TEST_F(IniWriteFile, FailedWriteKeepsTheTarget) {
    const std::string l_target = m_folder.write("cfg.ini", "precious");
    // The line would have 26 characters and needs a split at a limit of 20, but the name of 18
    // plus 12 leaves no room. The write therefore fails after [A] and k = v have already been
    // produced, which is when a target could be damaged.
    ASSERT_EQ(qzIniPutString(m_document.get(), "A", "a rather long name", "value", 0), 1);
    m_document->lineLimit = 20;
    // With bit 8 set throughout, these are the four combinations of bits 2 and 4.
    for (const uint32_t l_options : {14u, 10u, 8u, 12u}) {
        m_document->writeOptions = l_options;
        EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), kQzIniNameTooLong);
        EXPECT_EQ(fileText(l_target), "precious");
        EXPECT_EQ(names(), std::vector<std::string>{"cfg.ini"});
    }
    EXPECT_TRUE(m_document->fileName.empty());
}

// Without option 4 the temporary file is named by the extension; a file of that name is never
// overwritten.
TEST_F(IniWriteFile, TemporaryNamedByTheExtension) {
    struct Case {
        const char* target;
        const char* temporary;
    };
    // The last extension is replaced, or .TMP is appended where there is none. cfg.TMP gets a
    // second .TMP because replacing would give the target's own name, and the dot in dir.d does
    // not count, as it belongs to the folder.
    const Case kCases[] = {{"cfg.ini", "cfg.TMP"},
                           {"cfg.TMP", "cfg.TMP.TMP"},
                           {"plain", "plain.TMP"},
                           {"dir.d/plain", "dir.d/plain.TMP"},
                           {"a.b.c", "a.b.TMP"}};
    fs::create_directory(m_folder.path() / "dir.d");
    for (const uint32_t l_options : {10u, 8u}) {
        m_document->writeOptions = l_options;
        for (const Case& l_case : kCases) {
            const std::string l_target = m_folder.write(l_case.target, "target");
            // Occupies the temporary name first, so that the write must be refused; once this file
            // is removed, the same write has to succeed.
            const std::string l_other = m_folder.write(l_case.temporary, "unrelated");
            EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), kQzIniNoTemporaryName)
                << l_case.target;
            EXPECT_EQ(fileText(l_other), "unrelated");
            if (l_target != l_other) {
                EXPECT_EQ(fileText(l_target), "target");
                fs::remove(l_other);
                EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), 0);
                EXPECT_EQ(fileText(l_target), "[A]\r\nk = v\r\n");
            }
            // The names overlap between cases: cfg.TMP is the temporary file of the first and the
            // target of the second, so both files go before the next case.
            fs::remove(l_target);
            fs::remove(l_other);
        }
    }
}

// With option 4: ini$$<n>.TMP beside the target, the first free number, existing ones untouched.
TEST_F(IniWriteFile, NumberedTemporaryNames) {
    // Takes the numbers 0 to 998 and leaves 999 as the last free one. Once that is taken too, the
    // second write finds no name.
    for (int l_number = 0; l_number < 999; ++l_number) {
        m_folder.write("ini$$" + std::to_string(l_number) + ".TMP", "other");
    }
    const std::string l_target = m_folder.write("cfg.ini", "old");
    ASSERT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), 0);
    EXPECT_EQ(fileText(l_target), "[A]\r\nk = v\r\n");
    EXPECT_FALSE(fs::exists(m_folder.path() / "ini$$999.TMP"));
    EXPECT_EQ(fileText(m_folder / "ini$$998.TMP"), "other");

    m_folder.write("ini$$999.TMP", "other");
    // Changes the value so that a write which went through by mistake would show in the target.
    ASSERT_EQ(qzIniPutString(m_document.get(), "A", "k", "changed", 0), 1);
    EXPECT_EQ(qzIniWriteToFile(m_document.get(), l_target.c_str()), kQzIniNoTemporaryName);
    EXPECT_EQ(fileText(l_target), "[A]\r\nk = v\r\n");
    // The 1000 numbered files and cfg.ini; neither write added or removed one.
    EXPECT_EQ(names().size(), 1001u);
}

TEST_F(IniWriteFile, FileTime) {
    FILETIME l_time = {1, 1};
    EXPECT_EQ(qzIniGetFileTime("", &l_time), kQzIniEmptyTimePath);
    EXPECT_EQ(qzIniGetFileTime(nullptr, &l_time), kQzIniEmptyTimePath);
    EXPECT_EQ(qzIniGetFileTime((m_folder / "none.ini").c_str(), &l_time), kQzIniBadPath);
    const std::string l_path = m_folder.write("x.ini", "");
    ASSERT_EQ(qzIniGetFileTime(l_path.c_str(), &l_time), 0);
    uint64_t l_expected = 0;
    ASSERT_TRUE(qzplat::getLastWriteTime(qzplat::toUtf16(l_path), l_expected));
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_EQ((uint64_t{l_time.dwHighDateTime} << 32) | l_time.dwLowDateTime, l_expected);
}

} // namespace
