/*
 * Wraps one file descriptor, where an m_fd of -1 means closed, and reports failures either as
 * PosixError or as -1. A caller opens, may seek, then reads; a read grows the caller's buffer,
 * fills the new tail and trims what was not filled. Opening again or destroying the object closes
 * the descriptor held before.
 */
#include "foundation/qz/olm/osdep/BinaryFile.h"

#include "foundation/qz/olm/osdep/OSException.h"

#include "platform/fileio.h"

#include <cerrno>
#include <exception>

namespace qz::olm::osdep {

BinaryFile::~BinaryFile() {
    close();
}

bool BinaryFile::open(const char16_t* a_path, uint32_t a_flags, bool a_noThrow) {
    close();
    uint32_t l_flags = qzplat::kOpenBinary;
    // kReadWrite wins when both write flags are set; with neither, no access flag is added.
    if (a_flags & kReadWrite) {
        l_flags |= qzplat::kOpenReadWrite;
    } else if (a_flags & kWrite) {
        l_flags |= qzplat::kOpenWriteOnly;
    }
    if (a_flags & kTruncate) {
        l_flags |= qzplat::kOpenTruncate;
    }
    uint32_t l_permission = 0;
    if (a_flags & kCreate) {
        l_flags |= qzplat::kOpenCreate;
        l_permission = qzplat::kPermissionRead | qzplat::kPermissionWrite;
    }
    m_fd = qzplat::fileOpen(a_path, l_flags, l_permission);
    if (m_fd < 0) {
        m_fd = -1;
        if (!a_noThrow) {
            QZ_OLM_THROW(PosixError);
        }
        return false;
    }
    return true;
}

int64_t BinaryFile::readAll(ByteBuffer& a_buffer, uint32_t a_count) {
    const uint32_t l_size = a_buffer.size();
    try {
        a_buffer.grow(a_count);
    } catch (const std::exception&) {
        return -1;
    }
    const int64_t l_read = qzplat::fileRead(m_fd, a_buffer.data() + l_size, a_count);
    if (l_read < 0) {
        a_buffer.shrink(a_count);
        return -1;
    }
    // A short read gives back the unfilled tail: asking for 100 bytes and getting 30 shrinks by
    // 70.
    a_buffer.shrink(a_count - static_cast<uint32_t>(l_read));
    return l_read;
}

int64_t BinaryFile::seek(int64_t a_offset, int a_origin) {
    if (m_fd < 0) {
        return -1;
    }
    return qzplat::fileSeek(m_fd, a_offset, a_origin);
}

void BinaryFile::close() {
    if (m_fd >= 0) {
        qzplat::fileClose(m_fd);
        m_fd = -1;
    }
}

int32_t GetFileSize(const char16_t* a_path) {
    int64_t l_size;
    if (qzplat::fileSize(a_path, &l_size) != 0) {
        QZ_OLM_THROW(PosixError);
    }
    if (l_size > INT32_MAX) {
        // The size call itself succeeded, so errno says nothing here and the error is passed
        // explicitly.
        QZ_OLM_THROW(PosixError, EOVERFLOW);
    }
    return static_cast<int32_t>(l_size);
}

} // namespace qz::olm::osdep
