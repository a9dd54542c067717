/*
 * Tests a wildcard file search and a last-write-time query that take Windows-style paths and give
 * Windows-style results. The search appends its matches to the caller's list, keeps the pattern's
 * folder in front of each name and tells an empty result, a warning, from a folder that is
 * missing, an error. The time query returns a FILETIME, which is checked against times set on the
 * files beforehand. Bad arguments are refused with a code of their own, and a held error stops the
 * search.
 */
#include "foundation/pxidrivertools/filesystem.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;
using tPaths = std::vector<std::string>;

constexpr char kFile[] = "pxidrivertools\\winlap\\filesystem";

class ToolsFindFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.write("b.ini", "[b]");
        m_folder.write("A.INI", "[a]");
        m_folder.write("c.txt", "c");
        // Lies one level down, so "*" has to list "sub" itself but not the file within it.
        m_folder.write("sub/inner.ini", "x");
    }
    std::string pattern(const std::string& a_name) const {
        return m_folder.path().string() + "\\" + a_name;
    }
    // What findFiles gives for an entry: the pattern's folder, a backslash and the name.
    std::string entry(const std::string& a_name) const { return pattern(a_name); }

    qztest::TempFolder m_folder;
};

// Upper and lower case match each other in both directions, while the order keeps upper case
// first: "A.INI" before "b.ini". "*" includes "." and ".." as well.
TEST_F(ToolsFindFiles, MatchesIgnoringCaseSortedByName) {
    const struct {
        const char* pattern;
        tPaths names;
    } kCases[] = {
        {"*.ini", {"A.INI", "b.ini"}}, {"*.INI", {"A.INI", "b.ini"}},
        {"?.Ini", {"A.INI", "b.ini"}}, {"*", {".", "..", "A.INI", "b.ini", "c.txt", "sub"}},
        {"c.txt", {"c.txt"}},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        // The entry already there must stay in front, as the search adds to the list.
        tPaths l_paths = {"kept"};
        tools::findFiles(pattern(l_case.pattern).c_str(), l_paths, &l_status);
        tPaths l_expected = {"kept"};
        for (const std::string& l_name : l_case.names) {
            l_expected.push_back(entry(l_name));
        }
        EXPECT_EQ(l_paths, l_expected) << l_case.pattern;
        EXPECT_EQ(l_status.code, 0) << l_case.pattern;
    }
}

TEST_F(ToolsFindFiles, NoMatchWarnsAndMissingFolderFails) {
    tStatus l_none;
    tPaths l_paths;
    tools::findFiles(pattern("*.bin").c_str(), l_paths, &l_none);
    // The positive code is a warning: the folder exists but nothing in it matches.
    EXPECT_TRUE(hasStatus(l_none, 313300, kFile, 119));
    EXPECT_TRUE(l_paths.empty());

    // A warning does not stop a further search.
    tools::findFiles(pattern("b.ini").c_str(), l_paths, &l_none);
    // l_none still carries the warning from the first search, and the file is found all the same.
    EXPECT_EQ(l_paths, tPaths{entry("b.ini")});

    tStatus l_missing;
    l_paths.clear();
    // A forward slash is accepted as the separator too.
    tools::findFiles((m_folder.path().string() + "/missing/*.ini").c_str(), l_paths, &l_missing);
    EXPECT_TRUE(hasStatus(l_missing, -313327, kFile, 127));
    EXPECT_TRUE(l_paths.empty());
}

TEST_F(ToolsFindFiles, RefusesNoPatternAndDoesNothingOnAnError) {
    // The cast gives both elements one type, which the braced list needs for its deduction.
    for (const char* l_pattern : {static_cast<const char*>(nullptr), ""}) {
        tStatus l_status;
        tPaths l_paths;
        tools::findFiles(l_pattern, l_paths, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313326, kFile, 48));
    }
    tStatus l_held;
    l_held.setCode(-1, "vorbex", "earlier", 1);
    tPaths l_paths;
    tools::findFiles(pattern("*.ini").c_str(), l_paths, &l_held);
    EXPECT_TRUE(l_paths.empty());
    // The line of the earlier error shows that it was not overwritten.
    EXPECT_EQ(l_held.line, 1u);
}

// The FILETIME of 2020-01-01 00:00:00 UTC.
constexpr uint64_t kNewYear2020 = 132223104000000000u;

void setTime(const std::string& a_path, time_t a_seconds) {
    // Access and modification time are both set, to whole seconds.
    const timespec l_times[2] = {{a_seconds, 0}, {a_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a_path.c_str(), l_times, 0), 0);
}

// Joins the two halves into one count of 100 ns steps, so that times can be compared and added to.
uint64_t asNumber(const FILETIME& a_time) {
    return (static_cast<uint64_t>(a_time.dwHighDateTime) << 32) | a_time.dwLowDateTime;
}

TEST(ToolsLastWriteTime, FilesAndFoldersWithOneTrailingBackslash) {
    qztest::TempFolder l_folder;
    const std::string l_file = l_folder.write("data/chassis.ini", "x");
    const std::string l_sub = (l_folder.path() / "data").string();
    // 1577836800 is the same moment in Unix seconds: adding the 11644473600 s between 1601 and
    // 1970 and multiplying by 10,000,000 gives kNewYear2020.
    setTime(l_file, 1577836800);
    // The folder's time is set after the file was created in it, since creating an entry would
    // change it again. The 60 s are 600,000,000 steps of 100 ns, so file and folder cannot be
    // mistaken for each other.
    setTime(l_sub, 1577836800 + 60);
    const struct {
        std::string path;
        uint64_t time;
    } kCases[] = {
        {l_file, kNewYear2020},
        {l_sub, kNewYear2020 + 600000000u},
        {l_sub + "\\", kNewYear2020 + 600000000u},
        {l_folder.path().string() + "\\data\\chassis.ini", kNewYear2020},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        FILETIME l_time = {};
        tools::getLastWriteTime(l_case.path.c_str(), &l_time, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_case.path;
        EXPECT_EQ(asNumber(l_time), l_case.time) << l_case.path;
    }
}

TEST(ToolsLastWriteTime, MissingPathAndBadArguments) {
    qztest::TempFolder l_folder;
    tStatus l_missing;
    FILETIME l_time = {7, 7};
    tools::getLastWriteTime((l_folder / "missing.ini").c_str(), &l_time, &l_missing);
    EXPECT_TRUE(hasStatus(l_missing, -313316, kFile, 269));
    // Both halves still hold the 7 they were given: a failure leaves the caller's time alone.
    EXPECT_EQ(asNumber(l_time), (7u | (uint64_t{7} << 32)));

    // An existing path, so that in the last case the null result pointer is the one thing wrong.
    const std::string l_path = l_folder.path().string();
    const struct {
        const char* name;
        const char* path;
        FILETIME* pTime;
    } kCases[] = {
        {"null path", nullptr, &l_time},
        {"empty path", "", &l_time},
        {"null result", l_path.c_str(), nullptr},
    };
    for (const auto& l_case : kCases) {
        tStatus l_status;
        tools::getLastWriteTime(l_case.path, l_case.pTime, &l_status);
        EXPECT_TRUE(hasStatus(l_status, -313325, kFile, 222)) << l_case.name;
    }
}

} // namespace
