#include "kzcom/CkzSysBinaryImage.h"

#include "foundation/qz/olm/osdep/BinaryFile.h"
#include "foundation/qz/olm/osdep/OSException.h"

#include <cerrno>

HRESULT CkzSysBinaryImage::GetSize(ULONG* a_pSize) {
    if (a_pSize == nullptr) {
        return E_POINTER;
    }
    *a_pSize = m_buffer.size();
    return S_OK;
}

HRESULT CkzSysBinaryImage::GetData(BYTE** a_ppData) {
    if (a_ppData == nullptr) {
        return E_POINTER;
    }
    // The buffer is this image's alone, so its bytes need no copy of their own.
    *a_ppData = const_cast<BYTE*>(static_cast<const qz::olm::ByteBuffer&>(m_buffer).data());
    return S_OK;
}

HRESULT CkzSysBinaryImage::GetOptionalInfo(void** a_ppInfo) {
    return a_ppInfo == nullptr ? E_POINTER : S_FALSE;
}

HRESULT CkzSysBinaryImage::LoadFromFile(const char16_t* a_path) {
    using qz::olm::osdep::BinaryFile;
    if (a_path == nullptr) {
        return E_POINTER;
    }
    try {
        int32_t l_size;
        try {
            l_size = qz::olm::osdep::GetFileSize(a_path);
        } catch (const qz::olm::osdep::OSException& l_error) {
            // The size query stops at 2^31 - 1; what lies beyond cannot be an image.
            if (l_error.errorNumber() == EOVERFLOW) {
                return KZ_E_FW_CHECKSUM;
            }
            throw;
        }
        BinaryFile l_file;
        l_file.open(a_path, BinaryFile::kRead, false);
        const int64_t l_openSize = l_file.seek(0, 2);
        if (l_openSize == 0 || l_openSize != l_size) {
            return KZ_E_FW_CHECKSUM;
        }
        qz::olm::ByteBuffer l_bytes;
        // Taken here first, so that exhaustion is told apart from a read error.
        l_bytes.grow(static_cast<uint32_t>(l_size));
        l_bytes.shrink(static_cast<uint32_t>(l_size));
        if (l_file.seek(0, 0) != 0 ||
            l_file.readAll(l_bytes, static_cast<uint32_t>(l_size)) != l_size) {
            return E_FAIL;
        }
        m_buffer = l_bytes;
        return S_OK;
    } catch (const qz::olm::exception::Exception&) {
        return E_FAIL;
    } catch (...) {
        return QZComResultOfException();
    }
}
