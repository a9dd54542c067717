/*
 * Exercises an INI file class from opening through typed reads and writes to saving, and compares
 * both the returned values and the exact bytes on disk. The class holds one document in memory:
 * Open loads it, the getters and setters work on it, and Save writes it back and remembers the
 * file's time for the change check. Failures are recorded in a status with a code and the place
 * that found them; since a held error stops later calls, the tests clear the status or take a
 * fresh one. The wide, list and hex forms are built on the narrow string operations, which the
 * tests see in the places reported and in a subclass that counts calls. Number parsing differs
 * between the getters and is tested case by case.
 */
#include "foundation/pxidrivertools/inifile/cIniFile.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "platform/utf.h"
#include "tests/foundation/pxidrivertools/inifile/iniTestSupport.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::fileText;
using qztest::hasStatus;

constexpr char kFile[] = "pxidrivertools\\inifile\\cinifile";

// m_status is shared by the calls of a test, so one check at the end covers a run of them,
// provided it is cleared after each expected error.
class IniFile : public testing::Test {
protected:
    // Opens a file of that content.
    void open(const std::string& a_content, uint32_t a_flags = 0) {
        m_path = m_folder.write("file.ini", a_content);
        m_file.Open(m_path.c_str(), a_flags, &m_status);
        // A failure ends this helper, not the calling test, which then goes on with an error in
        // m_status.
        ASSERT_EQ(m_status.code, 0);
    }

    // The value of a key as one line "key=value" with its quotes.
    std::string valueText(const char* a_pSection, const char* a_pKey) {
        // Stays empty when the read fails; the error is then in m_status, so an expected "" needs
        // a look at the status too.
        std::string l_value;
        m_file.GetString(a_pSection, a_pKey, l_value, &m_status);
        return l_value;
    }

    qztest::TempFolder m_folder;
    std::string m_path;
    tools::cIniFile m_file;
    tStatus m_status;
};

TEST_F(IniFile, MissingFileThenSaveCreatesIt) {
    m_path = m_folder / "new.ini";
    m_file.Open(m_path.c_str(), 0, &m_status);
    // The error reports the missing file, yet an empty document is in place afterwards, which is
    // what lets the later SetString and Save work.
    EXPECT_TRUE(hasStatus(m_status, -313316, kFile, 153));
    m_status.clear();
    std::string l_value = "unchanged";
    m_file.GetString("A", "k", l_value, &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313322, kFile, 554));
    // A failed read leaves the caller's value as it was.
    EXPECT_EQ(l_value, "unchanged");
    m_status.clear();
    EXPECT_TRUE(m_file.HasFileChanged(&m_status)) << "nothing was read";
    m_file.SetString("A", "k", "v", &m_status);
    m_file.Save(&m_status);
    EXPECT_EQ(m_status.code, 0);
    // Lines end in CR LF, the separator is " = ", and a value set as a string is quoted.
    EXPECT_EQ(fileText(m_path), "[A]\r\nk = \"v\"\r\n");
    // Save has taken over the time of the file it wrote, so the check now sees no difference.
    EXPECT_FALSE(m_file.HasFileChanged(&m_status));
}

TEST_F(IniFile, OpenRefusals) {
    // The cast picks the narrow overload, as a bare nullptr would fit both forms of Open.
    m_file.Open(static_cast<const char*>(nullptr), 0, &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313315, kFile, 99));
    m_status.clear();
    m_file.Open("", 0, &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313315, kFile, 99));
    m_status.clear();
    m_file.Open(u"", 0, &m_status);
    // The wide form checks its argument itself, at its own place, before it hands over to the
    // narrow one.
    EXPECT_TRUE(hasStatus(m_status, -313315, kFile, 60));
    m_status.clear();
    m_file.Open(static_cast<const char16_t*>(nullptr), 0, &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313315, kFile, 60));

    // A file that cannot be read leaves an empty document.
    m_status.clear();
    // "[A]" in UTF-16 with its byte order mark; the length of 8 is given because the text contains
    // NULs.
    const std::string l_path = m_folder.write("utf16.ini", std::string("\xFF\xFE[\0A\0]\0", 8));
    m_file.Open(l_path.c_str(), 0, &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313316, kFile, 153));
    m_status.clear();
    EXPECT_FALSE(m_file.SectionExists("A", &m_status));
    // No error here means that a document exists and is merely empty; without one, SectionExists
    // would fail.
    EXPECT_EQ(m_status.code, 0);

    // Nothing happens under an error.
    tStatus l_failed;
    l_failed.setCode(-1, "x", "y", 1);
    m_file.Open(m_folder.write("ok.ini", "[A]\nk=v\n").c_str(), 0, &l_failed);
    // ok.ini does have a section A, so false shows that Open did not load it.
    EXPECT_FALSE(m_file.SectionExists("A", &m_status));
}

TEST_F(IniFile, WidePathAndPaths) {
    const std::string l_path = m_folder.write("\xC3\xA9t\xC3\xA9.ini", "[A]\nk=v\n");
    std::u16string l_wide;
    // Widening char by char is right just for ASCII, so this expects the temporary folder's path
    // to have no other characters.
    for (const char l_char : m_folder.path().string()) {
        l_wide.push_back(static_cast<char16_t>(l_char));
    }
    // One UTF-16 unit per accented letter here, against two UTF-8 bytes in the name on disk; the
    // file is found only if the path is converted.
    l_wide += u"\\\u00e9t\u00e9.ini";
    m_file.Open(l_wide.c_str(), 0, &m_status);
    ASSERT_EQ(m_status.code, 0);
    EXPECT_EQ(valueText("A", "k"), "v");
    std::string l_narrow;
    std::u16string l_widePath;
    tStatus l_failed;
    l_failed.setCode(-1, "x", "y", 1);
    // Both getters deliver the path even though the status holds an error.
    m_file.GetPath(l_narrow, &l_failed);
    m_file.GetWidePath(l_widePath, &l_failed);
    EXPECT_EQ(l_widePath, l_wide);
    // The path comes back as it was passed to Open, with its backslash, and not in the platform's
    // form.
    EXPECT_EQ(l_narrow, m_folder.path().string() + "\\\xC3\xA9t\xC3\xA9.ini");
}

TEST_F(IniFile, ReadOnlyRefusesChangesButSaves) {
    open("[A]\nk=1\n", tools::kIniOpenReadOnly);
    struct Refusal {
        // A plain function pointer is enough because the lambdas capture nothing; the object and
        // the status come in as arguments.
        void (*change)(tools::cIniFile&, tStatus*);
        uint32_t line;
    };
    // The narrow and wide string setters share one place, and so do the two string list setters,
    // because the wide forms end up in the same check.
    const Refusal kRefusals[] = {
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetInt("A", "k", 2, a_p); }, 844},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetUInt("A", "k", 2, a_p); }, 939},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetHex("A", "k", 2, a_p); }, 745},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetString("A", "k", "2", a_p); }, 591},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetString("A", "k", u"2", a_p); }, 591},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetIntList("A", "k", {2}, a_p); }, 1060},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetStringList("A", "k", {"2"}, a_p); }, 1195},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetWideStringList("A", "k", {u"2"}, a_p); },
         1195},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RemoveKey("A", "k", a_p); }, 391},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RemoveSection("A", a_p); }, 438},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RenameSection("A", "B", a_p); }, 485},
    };
    for (const Refusal& l_refusal : kRefusals) {
        // A fresh status for each call, or the first refusal would stop the others before they
        // reach their own check.
        tStatus l_status;
        l_refusal.change(m_file, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313318, kFile, l_refusal.line));
    }
    EXPECT_EQ(valueText("A", "k"), "1");
    // With the file gone, its return can come only from Save, which the read-only flag does not
    // stop.
    fs::remove(m_path);
    m_file.Save(&m_status);
    EXPECT_EQ(m_status.code, 0);
    // The spacing and line ends are those of Save and not of the text that was opened.
    EXPECT_EQ(fileText(m_path), "[A]\r\nk = 1\r\n");
}

TEST_F(IniFile, NoDocument) {
    struct Refusal {
        void (*call)(tools::cIniFile&, tStatus*);
        uint32_t line;
    };
    // m_file has not been opened, so there is no document to work on. The places differ from those
    // of the read-only refusals: SetInt reports 835 here and 844 there, so these are two separate
    // checks.
    const Refusal kRefusals[] = {
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.Save(a_p); }, 218},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.Clear(a_p); }, 273},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             std::vector<std::string> l_names;
             a_r.GetSectionNames(l_names, a_p);
         },
         297},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SectionExists("A", a_p); }, 336},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.KeyExists("A", "k", a_p); }, 359},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RemoveKey("A", "k", a_p); }, 382},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RemoveSection("A", a_p); }, 429},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.RenameSection("A", "B", a_p); }, 476},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             std::u16string l_value;
             a_r.GetString("A", "k", l_value, a_p);
         },
         525},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetString("A", "k", u"v", a_p); }, 582},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             uint32_t l_value;
             a_r.GetHex("A", "k", l_value, a_p);
         },
         692},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetHex("A", "k", 1, a_p); }, 736},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             int32_t l_value;
             a_r.GetInt("A", "k", l_value, a_p);
         },
         788},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetInt("A", "k", 1, a_p); }, 835},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             uint32_t l_value;
             a_r.GetUInt("A", "k", l_value, a_p);
         },
         883},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetUInt("A", "k", 1, a_p); }, 930},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             std::list<int32_t> l_values;
             a_r.GetIntList("A", "k", l_values, a_p);
         },
         978},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetIntList("A", "k", {1}, a_p); }, 1051},
        {[](tools::cIniFile& a_r, tStatus* a_p) {
             std::list<std::u16string> l_values;
             a_r.GetWideStringList("A", "k", l_values, a_p);
         },
         1125},
        {[](tools::cIniFile& a_r, tStatus* a_p) { a_r.SetWideStringList("A", "k", {u"1"}, a_p); },
         1186},
    };
    for (const Refusal& l_refusal : kRefusals) {
        tStatus l_status;
        l_refusal.call(m_file, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313317, kFile, l_refusal.line));
    }
    // The answer is false both for "unchanged" and for "cannot tell"; the status has to be looked
    // at to tell them apart. The code also differs from that of the other operations.
    EXPECT_FALSE(m_file.HasFileChanged(&m_status));
    EXPECT_TRUE(hasStatus(m_status, -313328, kFile, 1340));
}

TEST_F(IniFile, StringsAreEscapedAndQuoted) {
    open("[A]\nplain=a b\n");
    // The tab and the quotes are real characters here; they become backslash sequences on the way
    // into the document.
    m_file.SetString("A", "text", "tab\there \"quoted\"", &m_status);
    m_file.SetString("A", "wide", u"\u00e9\u20ac", &m_status);
    m_file.SetHex("A", "zero", 0, &m_status);
    m_file.SetHex("A", "hex", 0xBEEF, &m_status);
    m_file.SetInt("A", "int", -5, &m_status);
    m_file.SetUInt("A", "uint", 4000000000u, &m_status);
    m_file.Save(&m_status);
    ASSERT_EQ(m_status.code, 0);
    // The value read without quotes stays without them. Strings and hex numbers are quoted,
    // decimal numbers are not, and a hex zero is written without the 0x prefix.
    EXPECT_EQ(fileText(m_path), "[A]\r\nplain = a b\r\ntext = \"tab\\there \\\"quoted\\\"\"\r\n"
                                "wide = \"\xC3\xA9\xE2\x82\xAC\"\r\nzero = \"0\"\r\n"
                                "hex = \"0xbeef\"\r\nint = -5\r\nuint = 4000000000\r\n");
    // GetString returns the escapes undecoded: the tab comes back as a backslash and a "t", so
    // setting a value and reading it is not a round trip for such characters.
    EXPECT_EQ(valueText("A", "text"), "tab\\there \\\"quoted\\\"");
    std::u16string l_wide;
    m_file.GetString("A", "wide", l_wide, &m_status);
    EXPECT_EQ(l_wide, u"\u00e9\u20ac");
    // Starts at 1, so that the 0 read next is known to have been written.
    uint32_t l_hex = 1;
    m_file.GetHex("A", "zero", l_hex, &m_status);
    EXPECT_EQ(l_hex, 0u);
    m_file.GetHex("A", "hex", l_hex, &m_status);
    EXPECT_EQ(l_hex, 0xBEEFu);
    EXPECT_EQ(m_status.code, 0);
}

TEST_F(IniFile, WideTextThatIsNotUtf8) {
    // The bytes FF and FE do not occur in valid UTF-8, so the value has no wide form.
    open("[A]\nbad=\xFF\xFE\n");
    std::u16string l_wide = u"unchanged";
    m_file.GetString("A", "bad", l_wide, &m_status);
    EXPECT_EQ(m_status.code, tools::kStatusInvalidText);
    EXPECT_EQ(l_wide, u"unchanged");
    m_status.clear();
    // A high surrogate without its partner cannot be written as UTF-8.
    const char16_t kLone[] = {0xD800, 0};
    m_file.SetString("A", "bad", kLone, &m_status);
    EXPECT_EQ(m_status.code, tools::kStatusInvalidText);
    // m_status still holds the error, which would stop this read.
    tStatus l_fresh;
    std::string l_value;
    m_file.GetString("A", "bad", l_value, &l_fresh);
    // The narrow read passes the raw bytes through, and the refused SetString left the old value
    // in place.
    EXPECT_EQ(l_value, "\xFF\xFE");
}

// The expected value is kept as 32 bits without a sign, so one type serves signed and unsigned
// getters.
struct NumberCase {
    const char* text;
    int32_t code; // 0: read as value
    uint32_t value;
};

// Each getter keeps its own rules; a number beyond 32 bits is refused with the getter's code.
class IniFileNumbers : public IniFile {
protected:
    // Reads every text as a file holds it (between quotes, no escapes) with a_get, expecting a
    // refusal at a_refusedLine and a blank value at a_blankLine.
    template <class tValue, class tGet>
    void check(std::initializer_list<NumberCase> a_cases, tGet a_get, uint32_t a_refusedLine,
               uint32_t a_blankLine) {
        for (const NumberCase& l_case : a_cases) {
            tStatus l_status;
            tools::cIniFile l_file;
            // The quotes keep leading and trailing blanks in the value, so that the getter's own
            // handling of them is what gets tested.
            const std::string l_path =
                m_folder.write("n.ini", std::string("[A]\nk=\"") + l_case.text + "\"\n");
            l_file.Open(l_path.c_str(), 0, &l_status);
            // A value that no case expects, so a refused read that still wrote something is
            // noticed.
            tValue l_value = 77;
            a_get(l_file, l_value, &l_status);
            if (l_case.code == 0) {
                EXPECT_EQ(l_status.code, 0) << l_case.text;
                // The cast turns -2147483648 into 0x80000000, the form in which the table has it.
                EXPECT_EQ(static_cast<uint32_t>(l_value), l_case.value) << l_case.text;
            } else {
                // -313322 marks a value that is missing or blank and has its own place; other
                // refusals come from the check of the number.
                EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile,
                                      l_case.code == -313322 ? a_blankLine : a_refusedLine))
                    << l_case.text;
                EXPECT_EQ(l_value, static_cast<tValue>(77)) << l_case.text;
            }
        }
    }
};

TEST_F(IniFileNumbers, GetInt) {
    // The two ends of the 32-bit range pass and their outer neighbours do not. Blanks around the
    // number and a plus sign are accepted, but the whole text must be a number: "12abc" and "0x10"
    // are refused. The 20 digits exceed 64 bits too, so overflow has to be noticed while
    // converting and not afterwards.
    check<int32_t>(
        {{"2147483647", 0, 2147483647u},
         {"2147483648", -313320, 0},
         {"-2147483648", 0, 0x80000000u},
         {"-2147483649", -313320, 0},
         {" 12 ", 0, 12},
         {"+7", 0, 7},
         {"12abc", -313320, 0},
         {"1 2", -313320, 0},
         {"-", -313320, 0},
         {"0x10", -313320, 0},
         {"99999999999999999999", -313320, 0},
         {"", -313322, 0},
         {"   ", -313322, 0}},
        [](tools::cIniFile& a_r, int32_t& a_rValue, tStatus* a_p) {
            a_r.GetInt("A", "k", a_rValue, a_p);
        },
        805, 813);
}

TEST_F(IniFileNumbers, GetUInt) {
    // The minus sign itself is refused, even in "-0", so a negative text cannot wrap round to a
    // large number.
    check<uint32_t>(
        {{"4294967295", 0, 4294967295u},
         {"4294967296", -313320, 0},
         {"-1", -313320, 0},
         {"-0", -313320, 0},
         {"+7", 0, 7},
         {"\t42\t", 0, 42},
         {"4x", -313320, 0},
         {"", -313322, 0}},
        [](tools::cIniFile& a_r, uint32_t& a_rValue, tStatus* a_p) {
            a_r.GetUInt("A", "k", a_rValue, a_p);
        },
        900, 908);
}

TEST_F(IniFileNumbers, GetHex) {
    // Reading stops at the first character that is no hex digit, so "12zz" is 0x12 and "0x" is the
    // 0 before the x. A minus negates within 32 bits: -0x10 becomes 0xFFFFFFF0. The value is
    // limited and not the number of digits, so 18 digits with leading zeros pass and 0x100000000
    // does not.
    check<uint32_t>(
        {{"0x1F", 0, 0x1F},
         {"  ff", 0, 0xFF},
         {"FFFFFFFF", 0, 0xFFFFFFFFu},
         {"-1", 0, 0xFFFFFFFFu},
         {"-0x10", 0, 0xFFFFFFF0u},
         {"+0Xa", 0, 0xA},
         {"12zz", 0, 0x12},
         {"0x", 0, 0},
         {"0xg", 0, 0},
         {"000000000000000001", 0, 1},
         {"zz", -313323, 0},
         {"", -313323, 0},
         {"-", -313323, 0},
         {"0x100000000", -313323, 0}},
        [](tools::cIniFile& a_r, uint32_t& a_rValue, tStatus* a_p) {
            a_r.GetHex("A", "k", a_rValue, a_p);
        },
        714, 714);
}

TEST_F(IniFile, MissingKeysOfTheTypedGetters) {
    open("[A]\nk=1\n");
    int32_t l_int = 5;
    uint32_t l_uint = 5;
    std::list<int32_t> l_ints;
    const struct {
        const char* section;
        // The last two rows differ from the file in case alone: after Open, names are matched
        // exactly.
        const char* key;
    } kMissing[] = {{"A", "none"}, {"B", "k"}, {"a", "k"}, {"A", "K"}};
    for (const auto& l_missing : kMissing) {
        tStatus l_status;
        m_file.GetInt(l_missing.section, l_missing.key, l_int, &l_status);
        // The decimal getters report a missing key at their own place, the same one as for a blank
        // value. GetHex and GetIntList leave the place of GetString in the status.
        EXPECT_TRUE(hasStatus(l_status, -313322, kFile, 813));
        l_status.clear();
        m_file.GetUInt(l_missing.section, l_missing.key, l_uint, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313322, kFile, 908));
        l_status.clear();
        m_file.GetHex(l_missing.section, l_missing.key, l_uint, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313322, kFile, 554));
        l_status.clear();
        m_file.GetIntList(l_missing.section, l_missing.key, l_ints, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313322, kFile, 554));
    }
    // The outputs have come through four failures each and still hold their first values.
    EXPECT_EQ(l_int, 5);
    EXPECT_EQ(l_uint, 5u);
    EXPECT_TRUE(l_ints.empty());
}

TEST_F(IniFile, Lists) {
    open("[A]\ntrail=1,2,\ngap=1,,2\nspaced= 3, -4,5x\nempty=\"\"\nbig=1,2147483648\n"
         "words=a,,b\nedge=,\nraw= a , b\n");
    // Items are added up to the first bad one, which stays out together with what follows: "1,,2"
    // gives 1 and then an error. A trailing comma adds no item. A list item may have text after
    // its digits, so "5x" is read as 5, where GetInt would refuse it.
    const struct {
        const char* key;
        std::list<int32_t> values;
        int32_t code;
    } kInts[] = {{"trail", {1, 2}, 0}, {"gap", {1}, -313323}, {"spaced", {3, -4, 5}, 0},
                 {"empty", {}, 0},     {"big", {1}, -313323}, {"words", {}, -313323},
                 {"edge", {}, -313323}};
    for (const auto& l_case : kInts) {
        tStatus l_status;
        // The 9 shows that the getter appends; it must still lead the list after a failure.
        std::list<int32_t> l_values = {9};
        m_file.GetIntList("A", l_case.key, l_values, &l_status);
        std::list<int32_t> l_expected = {9};
        l_expected.insert(l_expected.end(), l_case.values.begin(), l_case.values.end());
        EXPECT_EQ(l_values, l_expected) << l_case.key;
        if (l_case.code == 0) {
            EXPECT_EQ(l_status.code, 0) << l_case.key;
        } else {
            EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, 1017)) << l_case.key;
        }
    }
    // For strings an empty item is valid. "," is one empty string, since the end after a comma
    // adds none, and an empty value is no strings. The blanks at the ends of the raw value are
    // gone, while those next to the comma stay.
    const struct {
        const char* key;
        std::list<std::string> values;
    } kStrings[] = {{"words", {"a", "", "b"}},
                    {"trail", {"1", "2"}},
                    {"edge", {""}},
                    {"empty", {}},
                    {"raw", {"a ", " b"}}};
    for (const auto& l_case : kStrings) {
        std::list<std::string> l_values;
        m_file.GetStringList("A", l_case.key, l_values, &m_status);
        EXPECT_EQ(l_values, l_case.values) << l_case.key;
        std::list<std::u16string> l_wide;
        m_file.GetWideStringList("A", l_case.key, l_wide, &m_status);
        // The wide form is compared by count only; the content of a wide list is checked further
        // down.
        EXPECT_EQ(l_wide.size(), l_case.values.size()) << l_case.key;
    }
    EXPECT_EQ(m_status.code, 0);

    m_file.SetIntList("A", "ints", {1, -2, 2147483647}, &m_status);
    m_file.SetIntList("A", "none", {}, &m_status);
    m_file.SetStringList("A", "strings", {"x", "", "y z"}, &m_status);
    m_file.SetWideStringList("A", "wide", {u"\u00e9", u"b"}, &m_status);
    EXPECT_EQ(valueText("A", "ints"), "1,-2,2147483647");
    // valueText would give "" after a failed read as well; the status check at the end rules that
    // out.
    EXPECT_EQ(valueText("A", "none"), "");
    // The empty middle string is kept as two commas in a row.
    EXPECT_EQ(valueText("A", "strings"), "x,,y z");
    std::list<std::u16string> l_wide;
    m_file.GetWideStringList("A", "wide", l_wide, &m_status);
    EXPECT_EQ(l_wide, (std::list<std::u16string>{u"\u00e9", u"b"}));
    EXPECT_EQ(m_status.code, 0);
}

TEST_F(IniFile, SectionsAndKeys) {
    open("[A]\nk=1\nl=2\n[B]\nm=3\n");
    std::vector<std::string> l_names = {"first"};
    m_file.GetSectionNames(l_names, &m_status);
    // Names are appended in file order behind what the vector held.
    EXPECT_EQ(l_names, (std::vector<std::string>{"first", "A", "B"}));
    EXPECT_TRUE(m_file.KeyExists("A", "l", &m_status));
    EXPECT_FALSE(m_file.KeyExists("B", "l", &m_status));
    m_file.RemoveKey("A", "l", &m_status);
    EXPECT_FALSE(m_file.KeyExists("A", "l", &m_status));
    // The blanks around the new name are dropped, so the section is found as "C".
    m_file.RenameSection("B", "  C ", &m_status);
    EXPECT_TRUE(m_file.SectionExists("C", &m_status));
    EXPECT_FALSE(m_file.SectionExists("B", &m_status));
    m_file.RemoveSection("A", &m_status);
    EXPECT_FALSE(m_file.SectionExists("A", &m_status));
    ASSERT_EQ(m_status.code, 0);

    m_file.RemoveKey("C", "none", &m_status);
    // A key missing from an existing section and a missing section have different codes.
    EXPECT_TRUE(hasStatus(m_status, -313322, kFile, 409));
    m_status.clear();
    m_file.RemoveSection("A", &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313321, kFile, 455));
    m_status.clear();
    m_file.RenameSection("A", "D", &m_status);
    EXPECT_TRUE(hasStatus(m_status, -313321, kFile, 503));
    m_status.clear();
    m_file.Save(&m_status);
    // The three failed calls changed nothing, so the file shows just the renamed section.
    EXPECT_EQ(fileText(m_path), "[C]\r\nm = 3\r\n");
}

TEST_F(IniFile, CaseOfNamesBeforeAndAfterClear) {
    open("[Main]\nKey=1\n");
    EXPECT_FALSE(m_file.SectionExists("MAIN", &m_status));
    EXPECT_FALSE(m_file.KeyExists("Main", "key", &m_status));
    // With exact matching "main" is another section than "Main", so this adds one and leaves the
    // old value at 1.
    m_file.SetInt("main", "Key", 2, &m_status);
    EXPECT_EQ(valueText("Main", "Key"), "1");

    // Clear goes back to the library's defaults as well as emptying the document: from here on,
    // case and surrounding blanks in names no longer matter.
    m_file.Clear(&m_status);
    ASSERT_EQ(m_status.code, 0);
    EXPECT_FALSE(m_file.SectionExists("Main", &m_status)) << "cleared";
    m_file.SetInt("Main", "Key", 3, &m_status);
    EXPECT_EQ(valueText(" MAIN ", "KEY"), "3");
    std::string l_path;
    m_file.GetPath(l_path, &m_status);
    // The path outlives the clearing, which the Save below needs.
    EXPECT_EQ(l_path, m_path);
    // At the library's defaults a long line is split and the separator is " = ".
    m_file.SetString("Main", "Long", std::string(100, 'x').c_str(), &m_status);
    m_file.Save(&m_status);
    ASSERT_EQ(m_status.code, 0);
    // The 100 characters are split into 62 and 38, under keys numbered from 0001.
    EXPECT_EQ(fileText(m_path), "[Main]\r\nKey = 3\r\nLong Line0001 = \"" + std::string(62, 'x') +
                                    "\"\r\nLong Line0002 = \"" + std::string(38, 'x') + "\"\r\n");
}

TEST_F(IniFile, HasFileChanged) {
    open("[A]\nk=1\n");
    EXPECT_FALSE(m_file.HasFileChanged(&m_status));
    const auto l_time = fs::last_write_time(m_path);
    // Moves the time directly instead of writing again, so the test need not wait for the clock of
    // the file system to advance.
    fs::last_write_time(m_path, l_time + std::chrono::seconds(2));
    EXPECT_TRUE(m_file.HasFileChanged(&m_status));
    // With verification on, Save must still succeed and take over the new time.
    m_file.SetVerifyWrite(true);
    EXPECT_TRUE(m_file.GetVerifyWrite());
    m_file.Save(&m_status);
    ASSERT_EQ(m_status.code, 0);
    EXPECT_FALSE(m_file.HasFileChanged(&m_status));
    fs::remove(m_path);
    // A file that has vanished counts as changed and is not an error.
    EXPECT_TRUE(m_file.HasFileChanged(&m_status));
    m_file.Close();
    // A second Close must do no harm. Afterwards the object is like one that was not opened.
    m_file.Close();
    EXPECT_FALSE(m_file.HasFileChanged(&m_status));
    EXPECT_TRUE(hasStatus(m_status, -313328, kFile, 1340));
}

TEST_F(IniFile, SaveFailure) {
    open("[A]\nk=1\n");
    fs::remove(m_path);
    // A folder in the file's place makes writing fail whatever rights the user running the test
    // has.
    fs::create_directory(m_path);
    m_file.Save(&m_status);
    EXPECT_TRUE(hasStatus(m_status, -313319, kFile, 231));
}

// The hardware descriptions override Open and GetString; the other forms must reach them.
class RecordingIni : public tools::cIniFile {
public:
    using tools::cIniFile::GetString;
    using tools::cIniFile::Open;
    using tools::cIniFile::SetString;

    // Overriding one form hides the other overloads of that name, hence the using declarations
    // above. The count goes up before the base call, so failed calls count too, and the qualified
    // name keeps the call from coming back here.
    void Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) override {
        ++opens;
        cIniFile::Open(a_pPath, a_flags, a_pStatus);
    }
    void GetString(const char* a_pSection, const char* a_pKey, std::string& a_rValue,
                   tStatus* a_pStatus) override {
        ++gets;
        cIniFile::GetString(a_pSection, a_pKey, a_rValue, a_pStatus);
    }
    void SetString(const char* a_pSection, const char* a_pKey, const char* a_pValue,
                   tStatus* a_pStatus) override {
        ++sets;
        cIniFile::SetString(a_pSection, a_pKey, a_pValue, a_pStatus);
    }
    // Also reached from within the base class, so the count shows where that class closes the
    // document itself.
    void Close() override {
        ++closes;
        cIniFile::Close();
    }

    int opens = 0;
    int gets = 0;
    int sets = 0;
    int closes = 0;
};

TEST_F(IniFile, DelegationGoesThroughTheVirtualOperations) {
    const std::string l_path = m_folder.write("d.ini", "[A]\nk=1\nl=a,b\n");
    RecordingIni l_file;
    // The wide form goes through the narrow virtual Open once, and opening closes the previous
    // document first, even if there was none.
    l_file.Open(qzplat::toUtf16(l_path).c_str(), 0, &m_status);
    EXPECT_EQ(l_file.opens, 1);
    EXPECT_EQ(l_file.closes, 1);
    std::u16string l_wide;
    uint32_t l_hex = 0;
    std::list<int32_t> l_ints;
    std::list<std::string> l_strings;
    std::list<std::u16string> l_wides;
    l_file.GetString("A", "k", l_wide, &m_status);
    l_file.GetHex("A", "k", l_hex, &m_status);
    l_file.GetIntList("A", "k", l_ints, &m_status);
    l_file.GetStringList("A", "l", l_strings, &m_status);
    l_file.GetWideStringList("A", "l", l_wides, &m_status);
    // Five reads of different types, one call of the narrow GetString for each.
    EXPECT_EQ(l_file.gets, 5);
    EXPECT_EQ(m_status.code, 0);
    l_file.SetString("A", "k", u"2", &m_status);
    l_file.SetHex("A", "k", 2, &m_status);
    l_file.SetIntList("A", "k", {2}, &m_status);
    l_file.SetStringList("A", "k", {"2"}, &m_status);
    l_file.SetWideStringList("A", "k", {u"2"}, &m_status);
    // The setters behave alike: a list is joined first and stored as one string.
    EXPECT_EQ(l_file.sets, 5);
    EXPECT_EQ(m_status.code, 0);
    l_file.Clear(&m_status);
    // Clearing calls the virtual Close too, so a subclass that frees its own data there is told.
    EXPECT_EQ(l_file.closes, 2);
}

// Lookups write nothing but the atomic cached section, so readers may share one file.
TEST_F(IniFile, ConcurrentReaders) {
    std::string l_text;
    for (int l_i = 0; l_i < 40; ++l_i) {
        // The key holds its section's number, so a value from another section is recognised at
        // once.
        l_text += "[S" + std::to_string(l_i) + "]\nk=" + std::to_string(l_i) + "\n";
    }
    open(l_text);
    std::atomic<int> l_wrong{0};
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 4; ++l_t) {
        // l_t is copied because the loop goes on changing it; l_wrong is shared by reference and
        // outlives the threads, which are joined below.
        l_threads.emplace_back([this, l_t, &l_wrong] {
            for (int l_round = 0; l_round < 500; ++l_round) {
                // As 7 and 40 have no common factor, 500 rounds take a thread through the 40
                // sections again and again, with a different section each time. This keeps
                // replacing the cached section, and the offset l_t separates threads that are in
                // the same round.
                const int l_section = (l_round * 7 + l_t) % 40;
                tStatus l_status;
                int32_t l_value = -1;
                m_file.GetInt(("S" + std::to_string(l_section)).c_str(), "k", l_value, &l_status);
                // Mismatches are counted here and judged once after the join, which also avoids a
                // flood of messages.
                if (l_value != l_section || l_status.code != 0) {
                    ++l_wrong;
                }
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_wrong.load(), 0);
}

} // namespace
