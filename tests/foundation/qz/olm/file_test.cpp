/*
 * Exercises binary file access against real files in a temporary folder. The fixture writes files
 * with predictable bytes and hands out UTF-16 paths, which the tests open, seek, read and measure.
 * Failures come in two forms: a closed file or a refused allocation yields -1, while a missing
 * file throws PosixError unless open was told to return false.
 */
#include "foundation/qz/olm/osdep/BinaryFile.h"
#include "foundation/qz/olm/osdep/OSException.h"

#include "platform/utf.h"

#include "tests/support/ScopedTaskMemFailure.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qz::olm;
using osdep::BinaryFile;
using osdep::GetFileSize;
using osdep::PosixError;

class OlmFile : public testing::Test {
protected:
    // Byte i holds i modulo 256, so a value read back reveals its offset. The stream is closed
    // when the function returns, so the caller finds the file complete.
    std::u16string make(const std::string& a_name, size_t a_size) {
        std::ofstream l_out(m_folder.path() / a_name, std::ios::binary);
        for (size_t l_i = 0; l_i < a_size; ++l_i) {
            l_out.put(static_cast<char>(l_i));
        }
        return path(a_name);
    }
    std::u16string path(const std::string& a_name) const {
        return qzplat::toUtf16((m_folder.path() / a_name).string());
    }

    qztest::TempFolder m_folder;
};

TEST_F(OlmFile, ReadAllAppendsWhatTheFileHolds) {
    const std::u16string l_path = make("image.bin", 60);
    BinaryFile l_file;
    ASSERT_TRUE(l_file.open(l_path.c_str(), BinaryFile::kRead, false));
    // The second argument is the origin, 2 for the end and 0 for the start. The result is the new
    // position, so seeking to the end gives the size; the next line rewinds for the read.
    EXPECT_EQ(l_file.seek(0, 2), 60);
    EXPECT_EQ(l_file.seek(0, 0), 0);

    ByteBuffer l_buffer;
    // These three bytes show that reading appends: file byte 0 lands at index 3 and byte 59 at
    // index 62.
    l_buffer.grow(3);
    EXPECT_EQ(l_file.readAll(l_buffer, 100), 60);
    ASSERT_EQ(l_buffer.size(), 63u);
    const uint8_t* l_data = static_cast<const ByteBuffer&>(l_buffer).data();
    EXPECT_EQ(l_data[3], 0);
    EXPECT_EQ(l_data[62], 59);
    // End of file gives 0 and a failure gives -1. Either way the buffer keeps its size, although
    // up to 10 bytes were asked for.
    EXPECT_EQ(l_file.readAll(l_buffer, 10), 0) << "at the end";
    EXPECT_EQ(l_buffer.size(), 63u);

    l_file.close();
    EXPECT_EQ(l_file.seek(0, 0), -1);
    EXPECT_EQ(l_file.readAll(l_buffer, 10), -1);
    EXPECT_EQ(l_buffer.size(), 63u) << "a failed read gives the room back";

    {
        qztest::ScopedTaskMemFailure l_failure(qztest::ScopedTaskMemFailure::all);
        ASSERT_TRUE(l_file.open(l_path.c_str(), BinaryFile::kRead, false));
        // Asking for 100 more bytes needs an allocation, which is refused; the 63 bytes already
        // held must survive.
        EXPECT_EQ(l_file.readAll(l_buffer, 100), -1) << "no room beyond the capacity";
        EXPECT_EQ(l_buffer.size(), 63u);
    }
}

TEST_F(OlmFile, OpenFlags) {
    const std::u16string l_missing = path("missing.bin");
    BinaryFile l_file;
    // With true as the last argument a missing file is an ordinary false; with false, below, the
    // same path throws.
    EXPECT_FALSE(l_file.open(l_missing.c_str(), BinaryFile::kRead, true));
    EXPECT_EQ(l_file.seek(0, 0), -1);
    try {
        l_file.open(l_missing.c_str(), BinaryFile::kRead, false);
        // Reached only if open returns, so a missing exception cannot pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const PosixError& a_error) {
        EXPECT_EQ(a_error.errorNumber(), 2u);
        EXPECT_EQ(a_error.code(), 7u);
    }

    // Created files can be written; truncation empties an existing one.
    ASSERT_TRUE(l_file.open(l_missing.c_str(), BinaryFile::kWrite | BinaryFile::kCreate, false));
    l_file.close();
    EXPECT_EQ(GetFileSize(l_missing.c_str()), 0);

    const std::u16string l_full = make("full.bin", 10);
    // The ten existing bytes must vanish on opening, before anything is written.
    ASSERT_TRUE(l_file.open(l_full.c_str(), BinaryFile::kReadWrite | BinaryFile::kTruncate, false));
    l_file.close();
    EXPECT_EQ(GetFileSize(l_full.c_str()), 0);

    // A read-only open cannot truncate through the write flag it lacks.
    const std::u16string l_kept = make("kept.bin", 10);
    ASSERT_TRUE(l_file.open(l_kept.c_str(), BinaryFile::kRead, false));
    ByteBuffer l_buffer;
    EXPECT_EQ(l_file.readAll(l_buffer, 10), 10);
    EXPECT_EQ(GetFileSize(l_kept.c_str()), 10);
}

TEST_F(OlmFile, FileSize) {
    EXPECT_EQ(GetFileSize(make("sixty.bin", 60).c_str()), 60);
    // Windows separators reach the file system as "/".
    std::u16string l_windows = path("sixty.bin");
    for (char16_t& l_unit : l_windows) {
        if (l_unit == u'/') {
            l_unit = u'\\';
        }
    }
    EXPECT_EQ(GetFileSize(l_windows.c_str()), 60);
    try {
        // The size function has no quiet mode: a missing file throws with the same number and code
        // as open.
        GetFileSize(path("missing.bin").c_str());
        ADD_FAILURE() << "no exception";
    } catch (const PosixError& a_error) {
        EXPECT_EQ(a_error.errorNumber(), 2u);
        EXPECT_EQ(a_error.code(), 7u);
    }
}

} // namespace
