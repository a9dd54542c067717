// A file read whole into byte buffers, on a C-runtime-style descriptor; and file sizes.
#pragma once

#include "foundation/qz/olm/ByteBuffer.h"

#include <cstdint>

namespace qz::olm::osdep {

class BinaryFile {
public:
    // Open flags; with neither kWrite nor kReadWrite the file is read only.
    enum : uint32_t {
        kRead = 1,
        kWrite = 2,
        kReadWrite = 4,
        kTruncate = 8,
        kCreate = 16, // a new file may be read and written
    };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens in binary mode, without sharing restrictions, closing any file held before. On
    // failure the file stays closed and PosixError is thrown unless a_noThrow is set.
    bool open(const char16_t* a_path, uint32_t a_flags, bool a_noThrow);
    // Appends up to a_count bytes read from the file to a_buffer: the number read, or -1 (the
    // buffer is then as before).
    int64_t readAll(ByteBuffer& a_buffer, uint32_t a_count);
    // The new position (origin 0 start, 1 current, 2 end), or -1; -1 when closed.
    int64_t seek(int64_t a_offset, int a_origin);
    void close();

private:
    int m_fd = -1;
};

// The size of the file a path names; PosixError when it cannot be had (EOVERFLOW beyond the
// signed 32-bit range).
int32_t GetFileSize(const char16_t* a_path);

} // namespace qz::olm::osdep
