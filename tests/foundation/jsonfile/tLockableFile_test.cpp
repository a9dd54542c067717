#include "foundation/jsonfile/tLockableFile.h"

#include "foundation/qzerr/Exception.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using qzjsonconfig::tLockableFile;

std::vector<uint32_t> g_waits;

void recordWait(uint32_t a_milliseconds) {
    g_waits.push_back(a_milliseconds);
}

class LockableFile : public testing::Test {
protected:
    void SetUp() override {
        g_waits.clear();
        tLockableFile::setRetryWait(&recordWait);
    }
    void TearDown() override { tLockableFile::setRetryWait(nullptr); }

    // The JSON text of the exception that opening a_path raises, or "" when it opens.
    static std::string openFailure(const char* a_pPath, int32_t* a_pCode) {
        try {
            tLockableFile l_file(a_pPath);
        } catch (const qzerr::Exception& l_exception) {
            *a_pCode = l_exception.status().code;
            return l_exception.what();
        }
        return "";
    }

    qztest::TempFolder m_folder;
};

TEST_F(LockableFile, MissingFileIsCreatedEmptyAtTheFirstAttempt) {
    const std::string l_path = m_folder / "simChassis.config";
    {
        tLockableFile l_file(l_path.c_str());
        ASSERT_NE(l_file.stream(), nullptr);
        EXPECT_TRUE(l_file.lock().isInitialized());
        EXPECT_EQ(std::filesystem::file_size(l_path), 0u);
        ASSERT_EQ(std::fputs("{}", l_file.stream()), 1);
    }
    EXPECT_TRUE(g_waits.empty());
    EXPECT_EQ(std::filesystem::file_size(l_path), 2u) << "read-write, closed with the object";
}

TEST_F(LockableFile, OpensAFileOthersHoldOpen) {
    const std::string l_path = m_folder.write("simChassis.config", "{\"devices\":{}}");
    tLockableFile l_first(l_path.c_str());
    tLockableFile l_second(l_path.c_str());
    char l_buffer[32] = {};
    ASSERT_NE(std::fgets(l_buffer, sizeof l_buffer, l_second.stream()), nullptr);
    EXPECT_STREQ(l_buffer, "{\"devices\":{}}");
    EXPECT_TRUE(g_waits.empty());

    // Each opener has its own whole-file lock.
    tQzJsonStatus l_status;
    ASSERT_TRUE(l_first.fileLock().lock(false, &l_status));
    EXPECT_FALSE(l_second.fileLock().lock(true, &l_status));
    EXPECT_EQ(l_status.code, 0);
    l_first.fileLock().unlock();
}

TEST_F(LockableFile, MissingFolderFailsAfterSixAttempts) {
    const std::string l_path = m_folder / "absent/simChassis.config";
    int32_t l_code = 0;
    const std::string l_text = openFailure(l_path.c_str(), &l_code);
    EXPECT_EQ(l_code, -52006);
    EXPECT_EQ(l_text,
              "{\"error_constant\":\"nQZQUOBES100::tStatus::kResourceNotFound\",\"file\":"
              "\"foundation/jsonfile/tLockableFile.cpp\",\"line\":113,\"component\":\"vorbex\","
              "\"translator\":\"kzlator_vorbex\",\"translator_info\":{\"is_debug\":\"0\","
              "\"version\":1,\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"Failed to "
              "open file\"},{\"type\":\"usage\",\"usage\":\"kUsageTypeFilePath\",\"value\":\"" +
                  l_path +
                  "\",\"value_type\":\"string\"}]},\"internal_error\":{\"api\":\"win32\","
                  "\"code\":3,\"string\":\"The system cannot find the path specified.\\r\\n\"}}");
    EXPECT_EQ(g_waits, std::vector<uint32_t>(6, 10));
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "absent"));
}

TEST_F(LockableFile, PathThatIsNotUtf8CreatesNothing) {
    const std::string l_path = m_folder / "bad\xC3(.config";
    int32_t l_code = 0;
    const std::string l_text = openFailure(l_path.c_str(), &l_code);
    EXPECT_EQ(l_code, -52006);
    EXPECT_NE(l_text.find("\"internal_error\":{\"api\":\"win32\",\"code\":1113"), std::string::npos)
        << l_text;
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
    EXPECT_TRUE(g_waits.empty()) << "retrying cannot help";

    const std::string l_null = openFailure(nullptr, &l_code);
    EXPECT_NE(l_null.find("\"value\":\"\""), std::string::npos) << l_null;
    EXPECT_NE(l_null.find("\"code\":87"), std::string::npos) << l_null;
}

} // namespace

namespace {

TEST_F(LockableFile, ReadAllAndWriteAllTakeTheWholeFile) {
    // Longer than one read chunk, and shorter again after the rewrite.
    const std::string l_long(300, 'x');
    const std::string l_path = m_folder.write("simChassis.config", l_long);
    tLockableFile l_file(l_path.c_str());
    std::string l_text = "old";
    l_file.readAll(l_text);
    EXPECT_EQ(l_text, l_long);
    const std::string l_short = "{\"devices\":{}}";
    l_file.writeAll(l_short.data(), l_short.data() + l_short.size());
    l_file.readAll(l_text);
    EXPECT_EQ(l_text, l_short);
    EXPECT_EQ(std::filesystem::file_size(l_path), l_short.size());
}

TEST_F(LockableFile, ReplaceAllGoesThroughAFileBesideIt) {
    const std::string l_path = m_folder.write("simChassis.config", "old");
    const std::string l_text = "new text";
    tLockableFile::replaceAll(l_path.c_str(), l_text.data(), l_text.data() + l_text.size());
    tLockableFile l_file(l_path.c_str());
    std::string l_read;
    l_file.readAll(l_read);
    EXPECT_EQ(l_read, l_text);
    // A folder that does not exist: nothing written, -52012.
    const std::string l_missing = m_folder / "missing/simChassis.config";
    try {
        tLockableFile::replaceAll(l_missing.c_str(), l_text.data(), l_text.data() + l_text.size());
        ADD_FAILURE();
    } catch (const qzerr::Exception& l_exception) {
        EXPECT_EQ(l_exception.status().code, -52012);
        EXPECT_NE(std::string(l_exception.what()).find("Failed to write file"), std::string::npos);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
