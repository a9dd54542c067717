/*
 * Checks the file calls on descriptors, on C streams and on whole files by name. Paths go in as
 * UTF-16 with either separator. Descriptor and by-name calls report failure by -1 and errno;
 * opening a stream returns null and also sets the last error. Each test starts with a fresh folder
 * holding a ten-byte data.bin.
 */
#include "platform/fileio.h"
#include "platform/lasterror.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace qzplat;

class PlatformFileIo : public testing::Test {
protected:
    void SetUp() override {
        // The temporary stream closes at the end of the statement, so the ten bytes are on disk
        // before a test opens the file.
        std::ofstream(m_folder.path() / "data.bin", std::ios::binary) << "0123456789";
    }

    // Widens the path byte by byte, which is right for ASCII alone, so the temporary folder must
    // have an ASCII path. The separator argument lets a test pass the same path with backslashes.
    std::u16string path(const std::string& a_name, char16_t a_separator = u'/') const {
        std::u16string l_path;
        for (const char l_char : (m_folder.path() / a_name).string()) {
            l_path.push_back(l_char == '/' ? a_separator : static_cast<char16_t>(l_char));
        }
        return l_path;
    }

    qztest::TempFolder m_folder;
};

TEST_F(PlatformFileIo, ReadSeekSizeCloseOnExec) {
    const int l_fd = fileOpen(path("data.bin", u'\\').c_str(), kOpenBinary, 0);
    ASSERT_GE(l_fd, 0);
    // Descriptors must not leak into programs started by this process.
    EXPECT_NE(fcntl(l_fd, F_GETFD) & FD_CLOEXEC, 0);
    char l_buffer[16];
    EXPECT_EQ(fileSeek(l_fd, 4, kSeekSet), 4);
    // Asking for 16 bytes from offset 4 gives the 6 that are left, not an error.
    EXPECT_EQ(fileRead(l_fd, l_buffer, 16), 6);
    EXPECT_EQ(std::string(l_buffer, 6), "456789");
    EXPECT_EQ(fileSeek(l_fd, -2, kSeekEnd), 8);
    // 7 is no seek origin; the call is refused.
    EXPECT_EQ(fileSeek(l_fd, 0, 7), -1);
    EXPECT_EQ(fileClose(l_fd), 0);
    EXPECT_EQ(fileRead(l_fd, l_buffer, 1), -1);

    int64_t l_size = 0;
    EXPECT_EQ(fileSize(path("data.bin").c_str(), &l_size), 0);
    EXPECT_EQ(l_size, 10);
    EXPECT_EQ(fileSize(path("none.bin").c_str(), &l_size), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PlatformFileIo, RefusedOpens) {
    EXPECT_EQ(fileOpen(path("none.bin").c_str(), kOpenReadOnly, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fileOpen(path("data.bin").c_str(), 0x0008, 0), -1) << "append is not offered";
    EXPECT_EQ(errno, EINVAL);
    std::u16string l_lone = path("x");
    // Swaps the final x for a high surrogate with no partner, which has no UTF-8 form.
    l_lone.back() = char16_t(0xD800);
    EXPECT_EQ(fileOpen(l_lone.c_str(), kOpenReadOnly, 0), -1) << "not valid UTF-16";
    EXPECT_EQ(errno, EINVAL);

    const int l_fd = fileOpen(path("new.bin").c_str(), kOpenWriteOnly | kOpenCreate,
                              kPermissionRead | kPermissionWrite);
    ASSERT_GE(l_fd, 0);
    fileClose(l_fd);
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / "new.bin"));
}

TEST_F(PlatformFileIo, ExclusiveCreate) {
    // With the exclusive flag the open succeeds only if it creates the file, so the second
    // identical call fails with EEXIST.
    constexpr uint32_t kNew = kOpenReadWrite | kOpenCreate | kOpenExclusive;
    const int l_fd = fileOpen(path("once.bin").c_str(), kNew, kPermissionRead | kPermissionWrite);
    ASSERT_GE(l_fd, 0);
    fileClose(l_fd);
    EXPECT_EQ(fileOpen(path("once.bin").c_str(), kNew, kPermissionRead | kPermissionWrite), -1);
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(PlatformFileIo, FailedStreamOpenKeepsTheCError) {
    EXPECT_EQ(streamOpen(path("no/none.bin").c_str(), "rb"), nullptr);
    EXPECT_EQ(getLastError(), kErrorPathNotFound);
    // errno is checked after the last error was set, so setting one must not disturb the other.
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::create_directory(m_folder.path() / "folder");
    // A folder cannot be opened for writing, which gives EISDIR.
    EXPECT_EQ(streamOpen(path("folder").c_str(), "ab+"), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST_F(PlatformFileIo, TruncateAndMemoryStream) {
    const int l_fd = fileOpen(path("data.bin").c_str(), kOpenReadWrite, 0);
    ASSERT_GE(l_fd, 0);
    EXPECT_EQ(fileTruncate(l_fd, 4), 0);
    EXPECT_EQ(fileCommit(l_fd), 0);
    fileClose(l_fd);
    EXPECT_EQ(std::filesystem::file_size(m_folder.path() / "data.bin"), 4u);
    EXPECT_EQ(fileTruncate(-1, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fileCommit(-1), -1);

    char* l_pBuffer = nullptr;
    size_t l_size = 0;
    FILE* l_pStream = memoryStreamOpen(&l_pBuffer, &l_size);
    ASSERT_NE(l_pStream, nullptr);
    std::fputs("text", l_pStream);
    // The buffer and size are settled once the stream is closed, so they are read after this. The
    // buffer then belongs to the caller, who frees it.
    std::fclose(l_pStream);
    EXPECT_EQ(std::string(l_pBuffer, l_size), "text");
    std::free(l_pBuffer);
    EXPECT_EQ(memoryStreamOpen(nullptr, &l_size), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(PlatformFileIo, StreamOpen) {
    FILE* l_pStream = streamOpen(path("data.bin", u'\\').c_str(), "r+b");
    ASSERT_NE(l_pStream, nullptr);
    EXPECT_NE(fcntl(streamDescriptor(l_pStream), F_GETFD) & FD_CLOEXEC, 0);
    char l_buffer[4] = {};
    // Reading 3 bytes into a zeroed array of 4 leaves a terminator for the string below.
    EXPECT_EQ(std::fread(l_buffer, 1, 3, l_pStream), 3u);
    EXPECT_EQ(std::string(l_buffer), "012");
    std::fclose(l_pStream);
    EXPECT_EQ(streamDescriptor(nullptr), -1);

    EXPECT_EQ(streamOpen(path("none.bin").c_str(), "r+b"), nullptr);
    EXPECT_EQ(getLastError(), kErrorFileNotFound);
    // errno is ENOENT for a missing file and a missing folder alike; the last error tells them
    // apart.
    EXPECT_EQ(streamOpen(path("no/none.bin").c_str(), "r+b"), nullptr);
    EXPECT_EQ(getLastError(), kErrorPathNotFound);
    EXPECT_EQ(streamOpen(nullptr, "r"), nullptr);
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
}

TEST_F(PlatformFileIo, ReplaceAndRemove) {
    std::ofstream(m_folder.path() / "new.bin", std::ios::binary) << "new";
    // The target already exists and is overwritten, and the source name is gone afterwards.
    EXPECT_EQ(fileReplace(path("new.bin", u'\\').c_str(), path("data.bin").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "new.bin"));
    std::ifstream l_replaced(m_folder.path() / "data.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(l_replaced), {}), "new");
    EXPECT_EQ(fileReplace(path("none.bin").c_str(), path("data.bin").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);

    // This succeeds only if the failed replace above left data.bin in place.
    EXPECT_EQ(fileRemove(path("data.bin", u'\\').c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "data.bin"));
    EXPECT_EQ(fileRemove(path("data.bin").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
