/*
 * Checks reads of registry values against a registry described in a JSON file, and the translation
 * of Windows error numbers into status codes. The fixture writes that file to a temporary folder,
 * names it in an environment variable and makes the platform layer load it; readW and readA then
 * turn the returned buffer into a plain record to compare. Failures are judged by code, file and
 * line of the status together, since these tell which place reported them.
 */
#include "foundation/pxidrivertools/registry/cRegistryHelper.h"
#include "platform/registry.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;
using tBytes = std::vector<uint8_t>;

constexpr char kFile[] = "pxidrivertools\\registry\\user\\cregistryhelper";

// The doubled backslashes are JSON escapes, as a raw string passes them on unchanged. Entries with
// "hex" give the stored bytes exactly, which allows malformed strings: "4100" is the letter A
// without a terminator, "41" only half a UTF-16 unit, and "61000000" a list with one closing zero
// unit instead of two.
const char* const kRegistry = R"({
  "keys": {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\TarselRM\\CurrentVersion": [
      {"name": "Path", "type": "REG_SZ", "data": "C:\\Native\\"},
      {"name": "Wide", "type": "REG_SZ", "data": "\u00c4\ud834\udd1e"},
      {"name": "Unterminated", "type": "REG_SZ", "hex": "4100"},
      {"name": "HalfUnit", "type": "REG_EXPAND_SZ", "hex": "41"},
      {"name": "Empty", "type": "REG_EXPAND_SZ", "hex": ""},
      {"name": "Multi", "type": "REG_MULTI_SZ", "data": ["a", "bc"]},
      {"name": "MultiOneNul", "type": "REG_MULTI_SZ", "hex": "61000000"},
      {"name": "Build", "type": "REG_DWORD", "data": 1234},
      {"name": "Blob", "type": "REG_BINARY", "data": "01ff"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Carvell\\TarselRM\\CurrentVersion": [
      {"name": "Path", "type": "REG_SZ", "data": "C:\\Wow\\"}
    ]
  },
  "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked"]
})";

constexpr char16_t kKeyW[] = u"SOFTWARE\\Carvell\\TarselRM\\CurrentVersion";
constexpr char kKeyA[] = "SOFTWARE\\Carvell\\TarselRM\\CurrentVersion";

// Puts the low byte first, as UTF-16 data in the registry has it: the unit 0x0041 becomes 41 00.
tBytes utf16Bytes(const std::u16string& a_text) {
    tBytes l_bytes;
    for (const char16_t l_unit : a_text) {
        l_bytes.push_back(static_cast<uint8_t>(l_unit & 0xFF));
        l_bytes.push_back(static_cast<uint8_t>(l_unit >> 8));
    }
    return l_bytes;
}

tBytes bytes(const std::string& a_text) {
    return tBytes(a_text.begin(), a_text.end());
}

class ToolsRegistryHelper : public ::testing::Test {
protected:
    void SetUp() override { useRegistry(kRegistry); }
    void TearDown() override {
        ::unsetenv("QZ_REGISTRY");
        // Must follow the unsetenv, so that later tests in the same process do not go on reading
        // this fixture's registry.
        qzplat::regReload();
    }
    // The variable is set before the reload, which is what makes the new content take effect. A
    // test may call this again to swap the registry halfway.
    void useRegistry(const char* a_pContent) {
        ::setenv("QZ_REGISTRY", m_folder.write("registry.json", a_pContent).c_str(), 1);
        qzplat::regReload();
    }

    // The data of one read, or nothing for a null buffer.
    struct tRead {
        bool found = false;
        // 99 here and for the size is a value that the cases do not produce, so the tests can tell
        // a result set to 0 from one left alone.
        DWORD type = 99;
        tBytes data;
        uint64_t size = 99;
    };
    // Runs one query and takes over the buffer it returns, which the caller must release with
    // free. The bytes are copied out first, so the tests need not care about ownership.
    template <class tRead_fn> tRead read(tRead_fn a_fn) {
        tRead l_read;
        std::unique_ptr<uint8_t, void (*)(void*)> l_data(
            static_cast<uint8_t*>(a_fn(&l_read.type, &l_read.size)), std::free);
        l_read.found = l_data != nullptr;
        if (l_data) {
            // The size counts bytes, not UTF-16 units, for wide strings as well.
            l_read.data.assign(l_data.get(), l_data.get() + l_read.size);
        }
        return l_read;
    }
    tRead readW(std::u16string_view a_name, tStatus* a_pStatus, bool a_view32 = false,
                std::u16string_view a_key = kKeyW) {
        return read([&](DWORD* a_pType, uint64_t* a_pSize) {
            return tools::cRegistryHelper::queryValueW(a_key, a_name, a_view32, a_pType, a_pSize,
                                                       a_pStatus);
        });
    }
    // Same as readW for narrow names, with the 32-bit view left off.
    tRead readA(std::string_view a_name, tStatus* a_pStatus, std::string_view a_key = kKeyA) {
        return read([&](DWORD* a_pType, uint64_t* a_pSize) {
            return tools::cRegistryHelper::queryValueA(a_key, a_name, false, a_pType, a_pSize,
                                                       a_pStatus);
        });
    }

    qztest::TempFolder m_folder;
};

TEST_F(ToolsRegistryHelper, WideReadsTerminateStringsInUnits) {
    // Strings come back closed by a zero unit and lists by two, added where the stored data lacks
    // them. HalfUnit is first filled up to a whole unit, so 41 becomes 41 00 00 00, and an empty
    // string becomes one zero unit. Numbers and binary data stay as stored: 1234 is 0x04D2, hence
    // D2 04 00 00. The explicit lengths keep the zeros inside the expected literals.
    const struct {
        const char16_t* name;
        DWORD type;
        tBytes data;
    } kCases[] = {
        {u"Path", 1, utf16Bytes(std::u16string(u"C:\\Native\\") + u'\0')},
        {u"Wide", 1, utf16Bytes(std::u16string(u"\u00C4\U0001D11E") + u'\0')},
        {u"Unterminated", 1, utf16Bytes(std::u16string(u"A\0", 2))},
        {u"HalfUnit", 2, utf16Bytes(std::u16string(u"A\0", 2))},
        {u"Empty", 2, tBytes{0, 0}},
        {u"Multi", 7, utf16Bytes(std::u16string(u"a\0bc\0\0", 6))},
        {u"MultiOneNul", 7, utf16Bytes(std::u16string(u"a\0\0", 3))},
        {u"Build", 4, tBytes{0xD2, 0x04, 0, 0}},
        {u"Blob", 3, tBytes{0x01, 0xFF}},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        const tRead l_read = readW(l_case.name, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_TRUE(l_read.found);
        EXPECT_EQ(l_read.type, l_case.type);
        EXPECT_EQ(l_read.data, l_case.data);
    }
}

TEST_F(ToolsRegistryHelper, NarrowReadsGiveUtf8) {
    // Only the string types are converted. The surrogate pair D834 DD1E is one character, U+1D11E,
    // and must become the four bytes F0 9D 84 9E rather than two sequences of three. Build keeps
    // the same bytes as in the wide read.
    const struct {
        const char* name;
        tBytes data;
    } kCases[] = {
        {"Path", bytes(std::string("C:\\Native\\") + '\0')},
        {"Wide", bytes(std::string("\xC3\x84\xF0\x9D\x84\x9E") + '\0')},
        {"Unterminated", bytes(std::string("A\0", 2))},
        {"Multi", bytes(std::string("a\0bc\0\0", 6))},
        {"Build", tBytes{0xD2, 0x04, 0, 0}},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        const tRead l_read = readA(l_case.name, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_case.name;
        EXPECT_EQ(l_read.data, l_case.data) << l_case.name;
    }
}

TEST_F(ToolsRegistryHelper, ThirtyTwoBitViewReadsTheWowKey) {
    tStatus l_status;
    // Asks for the same key as the other tests; the different data shows that the view redirects
    // it below WOW6432Node.
    EXPECT_EQ(readW(u"Path", &l_status, true).data,
              utf16Bytes(std::u16string(u"C:\\Wow\\") + u'\0'));
    EXPECT_EQ(l_status.code, 0);
}

TEST_F(ToolsRegistryHelper, FailuresGiveNullWithTheMappedCode) {
    const struct {
        const char* name;
        std::u16string key;
        const char16_t* value;
        int32_t code;
    } kCases[] = {
        {"missing key", u"SOFTWARE\\Carvell\\Missing", u"Path", -52006},
        {"missing value", kKeyW, u"Missing", -52006},
        {"denied key", u"SOFTWARE\\Locked", u"Path", -52009},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        const tRead l_read = readW(l_case.value, &l_status, false, l_case.key);
        EXPECT_FALSE(l_read.found) << l_case.name;
        // Size and type are set to 0 on failure, not left at the 99 they started with.
        EXPECT_EQ(l_read.size, 0u) << l_case.name;
        EXPECT_EQ(l_read.type, 0u) << l_case.name;
        EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, 1119)) << l_case.name;
    }
    // A malformed file makes every open fail with an error that the table does not know.
    useRegistry("{\"keys\": 3}");
    tStatus l_status;
    EXPECT_FALSE(readA("Path", &l_status).found);
    EXPECT_TRUE(hasStatus(l_status, -52003, kFile, 1119));
}

TEST_F(ToolsRegistryHelper, ExhaustionAndHeldError) {
    {
        qztest::ScopedAllocationFailure l_failure;
        tStatus l_status;
        EXPECT_FALSE(readW(u"Path", &l_status).found);
        // The status names the memory helper that failed, not the registry helper that called it.
        EXPECT_TRUE(hasStatus(l_status, -52000, "quobe/quarks/memory", 395));
    }
    {
        // The data fits, the terminated copy does not.
        qztest::ScopedAllocationFailure l_failure(1);
        tStatus l_status;
        EXPECT_FALSE(readW(u"Unterminated", &l_status).found);
        EXPECT_TRUE(hasStatus(l_status, -52000, "quobe/quarks/memory", 395));
    }
    tStatus l_held;
    // An error already held in the status turns the call into a no-op, so even the size, which an
    // ordinary failure sets to 0, keeps its 99.
    l_held.setCode(-1, "vorbex", "earlier", 1);
    const tRead l_read = readW(u"Path", &l_held);
    EXPECT_FALSE(l_read.found);
    EXPECT_EQ(l_read.size, 99u) << "untouched";
}

TEST(ToolsRegistryErrors, MapsWindowsErrors) {
    const struct {
        DWORD error;
        int32_t code;
    } kCases[] = {
        {0, 0},         {997, 52011},   {8, -52000},
        {1450, -52000}, {50, -52002},   {1, -52002},
        {31, -52003},   {1117, -52003}, {87, -52005},
        {183, -52013},  {258, -52007},  {2, -52006},
        {121, -52007},  {1359, -52008}, {5, -52009},
        {21, -52010},   {1617, -52020}, {38, -52012},
        {122, -52019},  {639, -52021},  {0xE0000204u, -52006},
        {170, -52031},  {3, -52003},    {12345, -52003},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        tools::cRegistryHelper::mapWin32Error(l_case.error, &l_status);
        if (l_case.code == 0) {
            EXPECT_EQ(l_status.code, 0);
        } else {
            EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, 1119)) << l_case.error;
        }
    }
}

TEST(ToolsRegistryErrors, ReportKeepsAMappedErrorElseRecordsUnmapped) {
    const struct {
        DWORD error;
        int32_t code;
        uint32_t line;
    } kCases[] = {
        {2, -52006, 1119},
        {0, -52003, 1123},
        {997, -52003, 1123},
        {12345, -52003, 1119},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        tools::cRegistryHelper::reportRegistryError(l_case.error, &l_status);
        EXPECT_TRUE(hasStatus(l_status, l_case.code, kFile, l_case.line)) << l_case.error;
    }
}

} // namespace
