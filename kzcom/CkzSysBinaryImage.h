// The binary image handed to a firmware update: the bytes of a whole file.
#pragma once

#include "kzcom/CQZComObject.h"

#include "foundation/qz/olm/ByteBuffer.h"

#include "platform/kzsys/binaryimage.h"

// Made empty by CQZComObject<CkzSysBinaryImage>::CreateInstance, then filled by LoadFromFile.
// No lock: one thread loads it before it is handed on.
class CkzSysBinaryImage : public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS>,
                          public IkzSysBinaryImage2 {
public:
    CkzSysBinaryImage() = default;

    QZ_BEGIN_COM_MAP(CkzSysBinaryImage)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysBinaryImage, IkzSysBinaryImage2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysBinaryImage2, IkzSysBinaryImage2)
    QZ_END_COM_MAP()

    HRESULT GetSize(ULONG* a_pSize) override;
    HRESULT GetData(BYTE** a_ppData) override;
    HRESULT GetOptionalInfo(void** a_ppInfo) override;

    // Replaces the bytes with the whole file. 0x80040387 for an empty file, for one whose size
    // changes while it is opened, and for one too large for a 32-bit size; E_FAIL when it
    // cannot be read; E_OUTOFMEMORY. On failure the image keeps its bytes.
    HRESULT LoadFromFile(const char16_t* a_path);

private:
    qz::olm::ByteBuffer m_buffer;
};
