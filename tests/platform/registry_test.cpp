/*
 * Checks a registry emulation that loads its keys from a JSON file named by QZ_REGISTRY. The
 * fixture writes the file, reloads, and hands out keys that it closes again afterwards; tests then
 * open, query and enumerate through the wide and narrow forms of the calls. The calls return their
 * error number directly. Loaded content, debug hook and environment variable are shared by the
 * whole process, so a test that replaces the file changes what keys already open will see.
 */
#include "platform/debugout.h"
#include "platform/lasterror.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qzplat::tRegKey;
using qzplat::tRegRoot;
using qzplat::tRegView;
using tBytes = std::vector<uint8_t>;

// Values are given as "data", read according to the type, or as "hex", taken as raw bytes; a type
// may also be a plain number. The doubled backslashes are JSON escapes for single ones. "4100" is
// the one UTF-16 unit "A" without a terminator. The keys below Order are out of alphabetical order
// on purpose, so that the enumeration test can see them sorted.
const char* const kRegistry = R"({
  "keys": {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\TarselRM\\CurrentVersion": [
      {"name": "Path", "type": "REG_SZ", "data": "C:\\Native\\"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Carvell\\TarselRM\\CurrentVersion": [
      {"name": "Path", "type": "REG_SZ", "data": "C:\\Wow\\"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Types": [
      {"name": "Sz", "type": "REG_SZ", "data": "ab"},
      {"name": "Expand", "type": "REG_EXPAND_SZ", "data": "%X%"},
      {"name": "Bin", "type": "REG_BINARY", "data": "01ff"},
      {"name": "Dword", "type": "REG_DWORD", "data": 255},
      {"name": "Multi", "type": "REG_MULTI_SZ", "data": ["a", "bc"]},
      {"name": "Qword", "type": "REG_QWORD", "data": "0x1122334455667788"},
      {"name": "Unterminated", "type": "REG_SZ", "hex": "4100"},
      {"name": "Wide", "type": "REG_SZ", "data": "\u00c4\ud834\udd1e"},
      {"name": "Link", "type": 6, "hex": "00"},
      {"name": "", "type": "REG_SZ", "data": "default"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Order\\Zeta": [],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Order\\alpha": [],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Order\\Mid": [
      {"name": "First", "type": "REG_DWORD", "data": 1},
      {"name": "Large", "type": "REG_BINARY", "data": "00112233445566778899"},
      {"name": "Last", "type": "REG_DWORD", "data": 3}
    ],
    "HKEY_CURRENT_USER\\Software\\Dunmore": [
      {"name": "CurrentPath", "type": "REG_SZ", "data": "user"}
    ]
  },
  "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Locked"]
})";

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        useFile(kRegistry);
        // The hook captures this fixture, so TearDown has to remove it before the object goes
        // away.
        qzplat::setDebugOutputHook([this](const char* a_pText) { m_debug += a_pText; });
    }
    void TearDown() override {
        for (tRegKey l_key : m_keys) {
            // A failed open leaves a null key in the list; closing it merely returns an error,
            // which is ignored here.
            qzplat::regCloseKey(l_key);
        }
        qzplat::setDebugOutputHook({});
        unsetenv("QZ_REGISTRY");
        // The reload comes after the variable is removed. The other way round it would load the
        // test's file again and leave its keys to the next test.
        qzplat::regReload();
    }
    // Each call writes the same file name again, so a test can swap the content in the middle. The
    // result is that of the reload, 0 when the file was accepted.
    uint32_t useFile(const std::string& a_content) {
        setenv("QZ_REGISTRY", m_dir.write("registry.json", a_content).c_str(), 1);
        return qzplat::regReload();
    }
    // Expects success and leaves the closing to TearDown. Tests that expect a failed open call
    // regOpenKey directly.
    tRegKey open(const char* a_pPath, tRegView a_view = tRegView::kNative,
                 tRegRoot a_root = tRegRoot::kLocalMachine) {
        tRegKey l_key = nullptr;
        EXPECT_EQ(qzplat::regOpenKey(a_root, a_pPath, a_view, &l_key), 0u) << a_pPath;
        m_keys.push_back(l_key);
        return l_key;
    }
    // Asks twice, as callers of the real registry do: without a buffer to learn the size, then
    // with a buffer of exactly that size. The type of the name selects the form, UTF-16 names
    // giving UTF-16 text and narrow names giving UTF-8. The size must be the same both times.
    template <class tName> tBytes query(tRegKey a_key, tName a_name, uint32_t* a_pType) {
        uint32_t l_size = 0;
        EXPECT_EQ(qzplat::regQueryValue(a_key, a_name, a_pType, nullptr, &l_size), 0u);
        tBytes l_data(l_size);
        EXPECT_EQ(qzplat::regQueryValue(a_key, a_name, a_pType, l_data.data(), &l_size), 0u);
        EXPECT_EQ(l_size, l_data.size());
        return l_data;
    }

    qztest::TempFolder m_dir;
    std::vector<tRegKey> m_keys;
    std::string m_debug;
};

// Gives the low byte of each unit first, the order in which the registry stores text: u"A" becomes
// 41 00.
tBytes wide(std::u16string_view a_text) {
    tBytes l_bytes;
    for (char16_t l_unit : a_text) {
        l_bytes.push_back(static_cast<uint8_t>(l_unit));
        l_bytes.push_back(static_cast<uint8_t>(l_unit >> 8));
    }
    return l_bytes;
}

tBytes narrow(std::string_view a_text) {
    return tBytes(a_text.begin(), a_text.end());
}

TEST_F(Registry, EachTypeInTheWideAndNarrowForms) {
    // Binary and number values are the same bytes in both forms; only the text types are
    // converted.
    const tBytes kBinary = {0x01, 0xff};
    const tBytes kDword = {0xff, 0, 0, 0};
    // Numbers are stored with the low byte first, so 0x1122334455667788 starts with 88.
    const tBytes kQword = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    using namespace std::string_view_literals;
    // The sv suffix keeps the zeros inside the literals. "a\0bc\0\0" has six characters: a
    // terminator after each string and one more for the end of the list. "Unterminated" must come
    // back without an added zero. "Wide" takes 8 bytes as UTF-16, where U+1D11E needs two units,
    // and 7 as UTF-8, terminators included.
    const struct {
        const char* name;
        uint32_t type;
        tBytes wideData;
        tBytes narrowData;
    } kCases[] = {
        {"Sz", qzplat::kRegSz, wide(u"ab\0"sv), narrow("ab\0"sv)},
        {"Expand", qzplat::kRegExpandSz, wide(u"%X%\0"sv), narrow("%X%\0"sv)},
        {"Bin", qzplat::kRegBinary, kBinary, kBinary},
        {"Dword", qzplat::kRegDword, kDword, kDword},
        {"Multi", qzplat::kRegMultiSz, wide(u"a\0bc\0\0"sv), narrow("a\0bc\0\0"sv)},
        {"Qword", qzplat::kRegQword, kQword, kQword},
        {"Unterminated", qzplat::kRegSz, wide(u"A"), narrow("A")},
        {"Wide", qzplat::kRegSz, wide(u"\u00c4\U0001D11E\0"sv),
         narrow("\xc3\x84\xf0\x9d\x84\x9e\0"sv)},
        {"Link", 6, {0x00}, {0x00}},
        {"", qzplat::kRegSz, wide(u"default\0"sv), narrow("default\0"sv)},
    };
    tRegKey l_key = open("SOFTWARE\\Test\\Types");
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.name);
        // Reset to 99 before each form, so that a call that leaves the type unset cannot pass on
        // an older value.
        uint32_t l_type = 99;
        EXPECT_EQ(query(l_key, qzplat::toUtf16(l_case.name), &l_type), l_case.wideData);
        EXPECT_EQ(l_type, l_case.type);
        l_type = 99;
        EXPECT_EQ(query(l_key, std::string_view(l_case.name), &l_type), l_case.narrowData);
        EXPECT_EQ(l_type, l_case.type);
    }
}

TEST_F(Registry, NamesIgnoreCase) {
    tRegKey l_key = open("software\\CARVELL\\tarselrm\\CurrentVersion");
    uint32_t l_type = 0;
    // The length 11 is the ten characters of the path plus its terminating zero, which belongs to
    // the data.
    EXPECT_EQ(query(l_key, std::string_view("pATH"), &l_type),
              narrow(std::string_view("C:\\Native\\\0", 11)));
    tRegKey l_root = nullptr;
    // The 32-bit view is asked for, yet the key is found at its plain path: the current user's
    // Software has no separate 32-bit part.
    EXPECT_EQ(
        qzplat::regOpenKey(tRegRoot::kCurrentUser, u"SOFTWARE\\dunmore", tRegView::k32, &l_root),
        0u);
    m_keys.push_back(l_root);
}

// Number texts are decimal, or hexadecimal after "0x"; a leading zero is no octal prefix.
TEST_F(Registry, NumberTexts) {
    // The last text is the largest value that 64 bits can hold.
    const struct {
        const char* text;
        uint64_t value;
    } kRead[] = {{"010", 10},  {"0", 0},   {"0x10", 16},
                 {"0X1f", 31}, {"007", 7}, {"18446744073709551615", UINT64_MAX}};
    for (const auto& l_case : kRead) {
        SCOPED_TRACE(l_case.text);
        ASSERT_EQ(useFile(std::string(R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", )"
                                      R"("type": "REG_QWORD", "data": ")") +
                          l_case.text + "\"}]}}"),
                  0u);
        tBytes l_expected;
        for (int l_byte = 0; l_byte < 8; ++l_byte) {
            // Takes the value apart from the low byte up: 31 gives 1f followed by seven zeros.
            l_expected.push_back(static_cast<uint8_t>(l_case.value >> (8 * l_byte)));
        }
        uint32_t l_type = 0;
        EXPECT_EQ(query(open("X"), std::string_view("V"), &l_type), l_expected);
    }
    // Refused are a prefix without digits, a sign, a leading blank, an exponent, a letter that is
    // no digit of the base, and 18446744073709551616, which is one past the largest 64-bit value.
    // One such value makes the whole file fail.
    for (const char* l_pText : {"0x", "-1", " 1", "1e3", "0x1g", "08x", "18446744073709551616"}) {
        SCOPED_TRACE(l_pText);
        EXPECT_EQ(useFile(std::string(R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", )"
                                      R"("type": "REG_QWORD", "data": ")") +
                          l_pText + "\"}]}}"),
                  qzplat::kErrorBadDb);
    }
}

TEST_F(Registry, ThirtyTwoBitViewOfSoftwareIsSeparate) {
    const struct {
        tRegView view;
        const char* path;
    } kCases[] = {
        {tRegView::kNative, "C:\\Native\\"},
        {tRegView::k64, "C:\\Native\\"},
        {tRegView::k32, "C:\\Wow\\"},
    };
    for (const auto& l_case : kCases) {
        uint32_t l_type = 0;
        // The same path leads to two keys: in the 32-bit view the part below SOFTWARE is looked up
        // under WOW6432Node, while the native and the 64-bit view agree.
        tRegKey l_key = open("SOFTWARE\\Carvell\\TarselRM\\CurrentVersion", l_case.view);
        // Appends the zero explicitly, as the stored text includes its terminator.
        const std::string l_expected = std::string(l_case.path) + '\0';
        EXPECT_EQ(query(l_key, std::string_view("Path"), &l_type), narrow(l_expected));
    }
    // Keys outside SOFTWARE are shared; SOFTWARE's own 32-bit view lists what is below it.
    open("SOFTWARE\\Test\\Types", tRegView::kNative);
    // "SOFTWARE\\Test" exists only in the native part, so the 32-bit view must not fall back to
    // it.
    tRegKey l_missing = nullptr;
    EXPECT_EQ(
        qzplat::regOpenKey(tRegRoot::kLocalMachine, "SOFTWARE\\Test", tRegView::k32, &l_missing),
        qzplat::kErrorFileNotFound);
    EXPECT_EQ(l_missing, nullptr);
    char l_name[64];
    // The length is the room in characters on entry.
    uint32_t l_length = sizeof l_name;
    EXPECT_EQ(qzplat::regEnumKey(open("SOFTWARE", tRegView::k32), 0, l_name, &l_length), 0u);
    EXPECT_STREQ(l_name, "Carvell");

    // Only two bits of the access mask matter: 0x200 selects the 32-bit view and 0x100 the 64-bit
    // one. Without either the view is native, and the remaining bits change nothing.
    EXPECT_EQ(qzplat::regViewFromAccess(0x20019), tRegView::kNative);
    EXPECT_EQ(qzplat::regViewFromAccess(0x20219), tRegView::k32);
    EXPECT_EQ(qzplat::regViewFromAccess(0x20119), tRegView::k64);
    EXPECT_EQ(qzplat::regViewFromAccess(0x201), tRegView::k32);
}

TEST_F(Registry, ErrorNumbers) {
    tRegKey l_key = nullptr;
    EXPECT_EQ(
        qzplat::regOpenKey(tRegRoot::kLocalMachine, "SOFTWARE\\Nothing", tRegView::kNative, &l_key),
        qzplat::kErrorFileNotFound);
    // The error number is returned and also stored as the last error.
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorFileNotFound);
    // The denied list is compared without regard to case or a trailing backslash. The key has no
    // entry under "keys", so being denied comes before being absent.
    for (const char* l_pDenied : {"SOFTWARE\\Test\\Locked", "SOFTWARE\\test\\locked\\"}) {
        EXPECT_EQ(qzplat::regOpenKey(tRegRoot::kLocalMachine, l_pDenied, tRegView::kNative, &l_key),
                  qzplat::kErrorAccessDenied);
    }
    l_key = open("SOFTWARE\\Test\\Types");
    uint32_t l_size = 0;
    EXPECT_EQ(qzplat::regQueryValue(l_key, "Nothing", nullptr, nullptr, &l_size),
              qzplat::kErrorFileNotFound);
    uint8_t l_small[2];
    // As UTF-16 "ab" and its terminator take 6 bytes. Two are too few, and the call reports the
    // size needed through the same variable.
    l_size = sizeof l_small;
    EXPECT_EQ(qzplat::regQueryValue(l_key, u"Sz", nullptr, l_small, &l_size),
              qzplat::kErrorMoreData);
    EXPECT_EQ(l_size, 6u);
    // A buffer without a size is refused. With neither, the call just tells whether the value
    // exists, as the next line shows.
    EXPECT_EQ(qzplat::regQueryValue(l_key, u"Sz", nullptr, l_small, nullptr),
              qzplat::kErrorInvalidParameter);
    EXPECT_EQ(qzplat::regQueryValue(l_key, u"Sz", nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(qzplat::regQueryValue(nullptr, u"Sz", nullptr, nullptr, &l_size),
              qzplat::kErrorInvalidHandle);
    EXPECT_EQ(qzplat::regCloseKey(nullptr), qzplat::kErrorInvalidHandle);
}

TEST_F(Registry, ValueTooLargeForTheBufferDoesNotEndTheEnumeration) {
    tRegKey l_key = open("SOFTWARE\\Test\\Order\\Mid");
    std::vector<std::string> l_seen;
    std::vector<uint32_t> l_results;
    // Only kErrorNoMoreItems ends the loop. Stopping at any nonzero result would lose "Last",
    // which follows the value that does not fit.
    for (uint32_t l_index = 0;; ++l_index) {
        char l_name[16];
        // Both lengths are room on entry and use on return, so they have to be set again in each
        // round.
        uint32_t l_nameLength = sizeof l_name;
        // Four bytes hold a REG_DWORD but not the ten bytes of "Large".
        uint8_t l_data[4];
        uint32_t l_size = sizeof l_data;
        uint32_t l_type = 0;
        const uint32_t l_result =
            qzplat::regEnumValue(l_key, l_index, l_name, &l_nameLength, &l_type, l_data, &l_size);
        l_results.push_back(l_result);
        if (l_result == qzplat::kErrorNoMoreItems) {
            break;
        }
        // The name is read even when the data did not fit, so it must be complete and terminated
        // in that case too.
        l_seen.push_back(l_name);
        if (l_result == qzplat::kErrorMoreData) {
            EXPECT_EQ(l_size, 10u);
            EXPECT_EQ(l_type, qzplat::kRegBinary);
        } else {
            // On success the name length leaves out the terminator.
            EXPECT_EQ(l_nameLength, l_seen.back().size());
            EXPECT_EQ(l_size, 4u);
        }
    }
    EXPECT_EQ(l_seen, (std::vector<std::string>{"First", "Large", "Last"}));
    EXPECT_EQ(l_results,
              (std::vector<uint32_t>{0, qzplat::kErrorMoreData, 0, qzplat::kErrorNoMoreItems}));

    char16_t l_short[3];
    // "First" needs six units with its terminator. A refused call reports that full need, whereas
    // a successful one would report 5.
    uint32_t l_shortLength = 3;
    EXPECT_EQ(qzplat::regEnumValue(l_key, 0, l_short, &l_shortLength, nullptr, nullptr, nullptr),
              qzplat::kErrorMoreData);
    EXPECT_EQ(l_shortLength, 6u);
    // A length without a name buffer is refused even though the length is now large enough.
    EXPECT_EQ(qzplat::regEnumValue(l_key, 0, static_cast<char16_t*>(nullptr), &l_shortLength,
                                   nullptr, nullptr, nullptr),
              qzplat::kErrorInvalidParameter);
}

TEST_F(Registry, SubkeysEnumerateSortedByName) {
    tRegKey l_key = open("SOFTWARE\\Test\\Order");
    std::vector<std::u16string> l_names;
    uint32_t l_result;
    for (uint32_t l_index = 0;; ++l_index) {
        // Eight units are enough for the longest name here, "alpha", and its terminator.
        char16_t l_name[8];
        uint32_t l_length = 8;
        l_result = qzplat::regEnumKey(l_key, l_index, l_name, &l_length);
        if (l_result != 0) {
            break;
        }
        // Builds the name from the returned length, so a length that counted the terminator would
        // show up in the comparison.
        l_names.emplace_back(l_name, l_length);
    }
    EXPECT_EQ(l_result, qzplat::kErrorNoMoreItems);
    // The order ignores case; byte order would put "alpha" last.
    EXPECT_EQ(l_names, (std::vector<std::u16string>{u"alpha", u"Mid", u"Zeta"}));
    char l_tiny[3];
    uint32_t l_tinyLength = sizeof l_tiny;
    EXPECT_EQ(qzplat::regEnumKey(l_key, 0, l_tiny, &l_tinyLength), qzplat::kErrorMoreData);
    // Five characters and the terminator: the reported need includes the zero.
    EXPECT_EQ(l_tinyLength, 6u);
}

TEST_F(Registry, ReloadReplacesTheContentUnderOpenKeys) {
    // Both keys are opened before the content changes. One path exists in the new file and the
    // other does not.
    tRegKey l_kept = open("SOFTWARE\\Test\\Order\\Mid");
    tRegKey l_dropped = open("SOFTWARE\\Test\\Types");
    ASSERT_EQ(useFile(R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Order\\Mid": [
        {"name": "First", "type": "REG_DWORD", "data": 7}]}})"),
              0u);
    uint32_t l_type = 0;
    // An open key follows its path into the new content and reads 7, where the old file had 1.
    EXPECT_EQ(query(l_kept, std::string_view("First"), &l_type), (tBytes{7, 0, 0, 0}));
    EXPECT_EQ(qzplat::regQueryValue(l_kept, "Last", nullptr, nullptr, nullptr),
              qzplat::kErrorFileNotFound);
    // A key whose path is gone reports that it was deleted, which differs from an invalid handle.
    EXPECT_EQ(qzplat::regQueryValue(l_dropped, "Sz", nullptr, nullptr, nullptr),
              qzplat::kErrorKeyDeleted);

    unsetenv("QZ_REGISTRY");
    // Without a file the reload succeeds and the test's keys are gone, but the basic keys SOFTWARE
    // and WOW6432Node can still be opened.
    EXPECT_EQ(qzplat::regReload(), 0u);
    tRegKey l_key = nullptr;
    EXPECT_EQ(
        qzplat::regOpenKey(tRegRoot::kLocalMachine, "SOFTWARE\\Test", tRegView::kNative, &l_key),
        qzplat::kErrorFileNotFound);
    open("SOFTWARE\\WOW6432Node");
    // A missing file is reported by the reload, yet the basic keys stay available. A malformed
    // file, in contrast, blocks the opens.
    setenv("QZ_REGISTRY", (m_dir / "missing.json").c_str(), 1);
    EXPECT_EQ(qzplat::regReload(), qzplat::kErrorFileNotFound);
    open("SOFTWARE");
}

TEST_F(Registry, MalformedFileFailsEveryOpenAndSaysWhy) {
    // In order: no JSON at all, an unknown root, an unknown type, a number one past the 32-bit
    // range, a negative number, an odd count of hex digits, a value without data, a value without
    // a name, and an object where the list of values belongs.
    const char* const kBad[] = {
        "not json",
        R"({"keys": {"HKEY_NOWHERE\\X": []}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", "type": "REG_WORD", "data": 1}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", "type": "REG_DWORD", "data": 4294967296}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", "type": "REG_DWORD", "data": -1}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", "type": "REG_BINARY", "data": "123"}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"name": "V", "type": "REG_SZ"}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": [{"type": "REG_SZ", "data": ""}]}})",
        R"({"keys": {"HKEY_LOCAL_MACHINE\\X": {}}})",
    };
    for (const char* l_pContent : kBad) {
        SCOPED_TRACE(l_pContent);
        // Emptied so that the file name found below stems from this load and not from an earlier
        // one.
        m_debug.clear();
        EXPECT_EQ(useFile(l_pContent), qzplat::kErrorBadDb);
        EXPECT_NE(m_debug.find("registry.json: "), std::string::npos) << m_debug;
        tRegKey l_key = nullptr;
        // An empty path means the root itself, so even this open, which needs no key from the
        // file, must report the bad file.
        EXPECT_EQ(qzplat::regOpenKey(tRegRoot::kLocalMachine, "", tRegView::kNative, &l_key),
                  qzplat::kErrorBadDb);
    }
}

} // namespace
