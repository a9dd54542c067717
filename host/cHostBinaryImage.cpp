/*
 * Holds a byte buffer in memory and lends it out through the image interface. Bytes arrive through
 * load, which reads a file and passes its content to create, or straight through create; from then
 * on no method here changes them, so the size and the data pointer stay consistent with each
 * other.
 */
#include "host/cHostBinaryImage.h"

#include "host/machineSettings.h"

#include <new>

namespace qzhost {

cHostBinaryImage* cHostBinaryImage::load(const std::string& a_path, std::string& a_rError) {
    std::string l_content;
    if (!readFile(a_path, l_content, a_rError)) {
        return nullptr;
    }
    cHostBinaryImage* l_pImage = create(std::vector<BYTE>(l_content.begin(), l_content.end()));
    if (l_pImage == nullptr) {
        a_rError = "out of memory for the image of " + a_path;
    }
    return l_pImage;
}

cHostBinaryImage* cHostBinaryImage::create(std::vector<BYTE> a_bytes) {
    return new (std::nothrow) cHostBinaryImage(std::move(a_bytes));
}

HRESULT cHostBinaryImage::QueryInterface(REFIID a_iid, void** a_ppObject) {
    return answer(a_iid, a_ppObject, {&IID_IkzSysBinaryImage, &IID_IkzSysBinaryImage2});
}

HRESULT cHostBinaryImage::GetSize(ULONG* a_pSize) {
    if (a_pSize == nullptr) {
        return E_POINTER;
    }
    *a_pSize = static_cast<ULONG>(m_bytes.size());
    return S_OK;
}

// Hands out a pointer into m_bytes, not a copy: it is valid only while the caller keeps a
// reference to the image, and must not be freed.
HRESULT cHostBinaryImage::GetData(BYTE** a_ppData) {
    if (a_ppData == nullptr) {
        return E_POINTER;
    }
    *a_ppData = m_bytes.data();
    return S_OK;
}

HRESULT cHostBinaryImage::GetOptionalInfo(void** a_ppInfo) {
    if (a_ppInfo == nullptr) {
        return E_POINTER;
    }
    *a_ppInfo = nullptr;
    return S_FALSE;
}

} // namespace qzhost
