/*
 * Checks how the common application data folder is chosen from the environment: QZ_COMMON_APPDATA
 * first, then XDG_DATA_HOME, then HOME. The result code tells an existing folder (S_OK) from one
 * that is only named (S_FALSE), and a forced result can override it. Both the environment and the
 * forced result belong to the whole process, so the fixture saves the variables and resets
 * everything after each test.
 */
#include "platform/knownfolder.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

class KnownFolder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* l_name : {"QZ_COMMON_APPDATA", "XDG_DATA_HOME", "HOME"}) {
            // The text is copied at once, since a later setenv may invalidate the pointer. An
            // empty optional marks a variable that was not set, which TearDown must unset instead
            // of setting to "".
            const char* l_pValue = std::getenv(l_name);
            m_saved.emplace_back(l_name,
                                 l_pValue ? std::optional<std::string>(l_pValue) : std::nullopt);
        }
    }
    void TearDown() override {
        qzplat::clearCommonAppDataResult();
        for (const auto& [l_name, l_value] : m_saved) {
            l_value ? setenv(l_name.c_str(), l_value->c_str(), 1) : unsetenv(l_name.c_str());
        }
    }

    qztest::TempFolder m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(KnownFolder, VariableNamesTheFolderAndMissingFolderIsSFalse) {
    std::filesystem::create_directories(m_dir.path() / "data");
    const std::string l_folder = m_dir / "data";
    // The trailing slash must be gone from the returned path.
    setenv("QZ_COMMON_APPDATA", (l_folder + "/").c_str(), 1);
    std::string l_path = "stale";
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_OK);
    EXPECT_EQ(l_path, l_folder);
    setenv("QZ_COMMON_APPDATA", (m_dir / "missing").c_str(), 1);
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_FALSE);
    EXPECT_EQ(l_path, m_dir / "missing");
}

TEST_F(KnownFolder, DefaultIsBelowTheUsersDataDirectory) {
    unsetenv("QZ_COMMON_APPDATA");
    setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
    std::string l_path;
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_FALSE);
    EXPECT_EQ(l_path, m_dir / "qzpxiexpert/common-appdata");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", m_dir.path().c_str(), 1);
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_FALSE);
    EXPECT_EQ(l_path, m_dir / ".local/share/qzpxiexpert/common-appdata");
    // With none of the three variables left there is nothing to build a path from, and the path of
    // the previous call must be cleared.
    unsetenv("HOME");
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), E_FAIL);
    EXPECT_EQ(l_path, "");
}

TEST_F(KnownFolder, TestsCanForceTheAnswer) {
    const std::string l_folder = m_dir.path().string();
    setenv("QZ_COMMON_APPDATA", l_folder.c_str(), 1);
    std::string l_path;
    // A forced failure wins over a folder that exists and empties the path; the forced S_FALSE
    // below still delivers the real path.
    qzplat::setCommonAppDataResult(E_ACCESSDENIED);
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), E_ACCESSDENIED);
    EXPECT_EQ(l_path, "");
    qzplat::setCommonAppDataResult(S_FALSE);
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_FALSE);
    EXPECT_EQ(l_path, l_folder);
    qzplat::clearCommonAppDataResult();
    EXPECT_EQ(qzplat::getCommonAppDataFolder(l_path), S_OK);
}

} // namespace
