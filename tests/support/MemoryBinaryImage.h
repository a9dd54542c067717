// A host binary image over bytes in memory, with switchable answers, for handing images to
// the firmware code without a file.
#pragma once

#include "kzcom/CQZComObject.h"

#include "platform/kzsys/binaryimage.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

namespace qztest {

class MemoryBinaryImageBase : public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS>,
                              public IkzSysBinaryImage2 {
public:
    QZ_BEGIN_COM_MAP(MemoryBinaryImageBase)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysBinaryImage, IkzSysBinaryImage2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysBinaryImage2, IkzSysBinaryImage2)
    QZ_END_COM_MAP()

    // What GetData answers and whether it hands out a null pointer.
    void answerData(HRESULT a_result, bool a_null) {
        m_dataResult = a_result;
        m_nullData = a_null;
    }
    // A size other than the bytes' own (the bytes stay as they are).
    void answerSize(ULONG a_size) { m_size = a_size; }

    ULONG references() const { return m_refCount; }
    std::string_view bytes() const {
        return {reinterpret_cast<const char*>(m_pBytes.get()), m_length};
    }

    HRESULT GetSize(ULONG* a_pSize) override {
        if (a_pSize == nullptr) {
            return E_POINTER;
        }
        *a_pSize = m_size;
        return S_OK;
    }
    HRESULT GetData(BYTE** a_ppData) override {
        if (a_ppData == nullptr) {
            return E_POINTER;
        }
        *a_ppData = m_nullData ? nullptr : m_pBytes.get();
        return m_dataResult;
    }
    HRESULT GetOptionalInfo(void** a_ppInfo) override {
        return a_ppInfo == nullptr ? E_POINTER : S_FALSE;
    }

protected:
    // An exact-size copy, so that a read past its end is caught by the sanitizer.
    void assign(std::string_view a_bytes) {
        m_pBytes = std::make_unique<BYTE[]>(a_bytes.size());
        std::copy(a_bytes.begin(), a_bytes.end(), m_pBytes.get());
        m_length = a_bytes.size();
        m_size = static_cast<ULONG>(a_bytes.size());
    }

private:
    std::unique_ptr<BYTE[]> m_pBytes;
    size_t m_length = 0;
    ULONG m_size = 0;
    HRESULT m_dataResult = S_OK;
    bool m_nullData = false;
};

class MemoryBinaryImage : public MemoryBinaryImageBase {
public:
    using tObject = CQZComObject<MemoryBinaryImage>;

    // With one reference for the caller.
    static tObject* create(std::string_view a_bytes) {
        tObject* l_pImage = nullptr;
        if (tObject::CreateInstance(&l_pImage) != S_OK) {
            throw std::bad_alloc();
        }
        l_pImage->AddRef();
        l_pImage->assign(a_bytes);
        return l_pImage;
    }
};

} // namespace qztest
