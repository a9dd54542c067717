/*
 * Checks file searches, last write times and path conversion against real files in a temporary
 * folder. The search tests build a UTF-16 pattern whose last separator is a backslash, pass it to
 * findFiles and compare the names converted back to UTF-8. Failing calls are judged by the last
 * error, which tells a missing file from a missing folder. Modification times are set by hand
 * where an exact value is expected.
 */
#include "platform/files.h"
#include "platform/lasterror.h"
#include "platform/utf.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qzplat::toUtf16;

class FindFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing "sub/x.ini" also brings the folder "sub" into being, which the listings below
        // count on.
        for (const char* l_name : {"a.ini", "B.INI", "readme", "c.txt", "sub/x.ini"}) {
            m_dir.write(l_name, "");
        }
    }
    // The pattern with the folder written Windows-style.
    std::u16string pattern(const std::string& a_last) const {
        return toUtf16(m_dir.path().string() + "\\" + a_last);
    }
    std::vector<std::string> names(const std::vector<qzplat::tFindEntry>& a_entries) const {
        std::vector<std::string> l_names;
        for (const auto& l_entry : a_entries) {
            l_names.push_back(qzplat::toUtf8(l_entry.name));
        }
        return l_names;
    }

    qztest::TempFolder m_dir;
};

TEST_F(FindFiles, MatchesTheLastComponentIgnoringCaseSortedByName) {
    using tNames = std::vector<std::string>;
    // The order ignores case: "B.INI" stands between "a.ini" and "c.txt", while plain byte order
    // would put it before "a.ini".
    const tNames kAll = {".", "..", "a.ini", "B.INI", "c.txt", "readme", "sub"};
    // As on Windows, "*.*" also finds names without a dot, and "readme.*" finds "readme". Patterns
    // match the whole name, so "sub" finds the folder itself and not its content.
    const struct {
        const char* pattern;
        tNames expected;
    } kCases[] = {
        {"*", kAll},
        {"*.*", kAll},
        {"*.ini", {"a.ini", "B.INI"}},
        {"*.INI", {"a.ini", "B.INI"}},
        {"?.txt", {"c.txt"}},
        {"readme.*", {"readme"}},
        {"READ*", {"readme"}},
        {"sub", {"sub"}},
        {"*b*", {"B.INI", "sub"}},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.pattern);
        std::vector<qzplat::tFindEntry> l_entries;
        ASSERT_TRUE(qzplat::findFiles(pattern(l_case.pattern), l_entries));
        EXPECT_EQ(names(l_entries), l_case.expected);
    }
}

TEST_F(FindFiles, FailuresSeparateNoMatchFromMissingFolder) {
    // An empty last component counts as no match. A file used as a folder is a missing path, just
    // like a folder that does not exist, and a wildcard before the last component makes the name
    // invalid.
    const struct {
        const char* pattern;
        uint32_t error;
    } kCases[] = {
        {"*.none", qzplat::kErrorFileNotFound},         {"", qzplat::kErrorFileNotFound},
        {"missing\\*.ini", qzplat::kErrorPathNotFound}, {"a.ini\\*", qzplat::kErrorPathNotFound},
        {"su*\\*.ini", qzplat::kErrorInvalidName},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.pattern);
        // Starts with one entry so that an empty list afterwards proves that a failed search
        // clears it.
        std::vector<qzplat::tFindEntry> l_entries(1);
        EXPECT_FALSE(qzplat::findFiles(pattern(l_case.pattern), l_entries));
        EXPECT_EQ(qzplat::getLastError(), l_case.error);
        EXPECT_TRUE(l_entries.empty());
    }
}

TEST_F(FindFiles, EntriesCarryFolderFlagAndLastWriteTime) {
    uint64_t l_time = 0;
    ASSERT_TRUE(qzplat::getLastWriteTime(pattern("a.ini"), l_time));
    std::vector<qzplat::tFindEntry> l_entries;
    ASSERT_TRUE(qzplat::findFiles(pattern("*"), l_entries));
    // The indexes follow the sorted order of the fixture's names: 0 is ".", 2 is "a.ini" and 6 is
    // "sub".
    EXPECT_TRUE(l_entries[0].isFolder);  // "."
    EXPECT_FALSE(l_entries[2].isFolder); // "a.ini"
    EXPECT_TRUE(l_entries[6].isFolder);  // "sub"
    EXPECT_EQ(l_entries[2].lastWriteTime, l_time);
    // Reuses the filled list; finding "x.ini" alone shows that a successful search replaces the
    // old entries.
    ASSERT_TRUE(qzplat::findFiles(pattern("sub\\*.ini"), l_entries));
    EXPECT_EQ(names(l_entries), std::vector<std::string>{"x.ini"});
}

TEST(LastWriteTime, IsTheFileTimeOfTheModificationTime) {
    qztest::TempFolder l_dir;
    const std::string l_file = l_dir.write("t.ini", "");
    // 2020-01-01T00:00:00.1234567Z
    const timespec l_times[2] = {{1577836800, 123456700}, {1577836800, 123456700}};
    ASSERT_EQ(::utimensat(AT_FDCWD, l_file.c_str(), l_times, 0), 0);
    // The folder comes after the file, because creating an entry in a folder changes the folder's
    // own modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, l_dir.path().c_str(), l_times, 0), 0);
    uint64_t l_time = 0;
    ASSERT_TRUE(qzplat::getLastWriteTime(toUtf16(l_file), l_time));
    // File times count 100 ns steps from 1601, which is 11644473600 s before the Unix epoch:
    // (1577836800 + 11644473600) * 10000000 + 1234567 gives this number.
    EXPECT_EQ(l_time, 132223104001234567u);
    l_time = 0;
    ASSERT_TRUE(qzplat::getLastWriteTime(toUtf16(l_dir.path().string()), l_time));
    EXPECT_EQ(l_time, 132223104001234567u);

    // Here only the last component is missing; in the next call the folder before it is missing,
    // hence the different error.
    EXPECT_FALSE(qzplat::getLastWriteTime(toUtf16(l_dir / "none.ini"), l_time));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorFileNotFound);
    EXPECT_FALSE(qzplat::getLastWriteTime(toUtf16(l_dir / "none\\t.ini"), l_time));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorPathNotFound);
    EXPECT_FALSE(qzplat::getLastWriteTime(u"", l_time));
}

TEST(NativePath, TurnsBackslashesIntoSlashes) {
    EXPECT_EQ(qzplat::nativePath(u"/data\\Carvell\\PXI\\simChassis.config"),
              "/data/Carvell/PXI/simChassis.config");
    // The result is UTF-8, so the single unit U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(qzplat::nativePath(u"caf\u00e9\\x"), "caf\xc3\xa9/x");
}

} // namespace
