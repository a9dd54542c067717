// An expert that only stands in as an owner pointer: identity answers, every other method
// E_NOTIMPL. Lives on the stack; the reference count is kept but never frees it.
#pragma once

#include "platform/kzsys/expert.h"

#include <atomic>

namespace qztest {

class FakeExpert : public IkzSysExpert3 {
public:
    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        if (a_ppObject == nullptr) {
            return E_POINTER;
        }
        *a_ppObject = nullptr;
        // Just these two ids are answered; for any other the caller gets E_NOINTERFACE and the
        // null already stored.
        if (!(a_iid == IID_IUnknown || a_iid == IID_IkzSysExpert3)) {
            return E_NOINTERFACE;
        }
        // COM hands out a pointer with its own reference, which the caller gives back with
        // Release.
        AddRef();
        *a_ppObject = static_cast<IkzSysExpert3*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refCount; }
    // Reaching zero destroys nothing, so the object must outlive every pointer handed out.
    ULONG Release() override { return --m_refCount; }

    // From here on the methods leave their out arguments untouched, so a caller must check the
    // result before reading them.
    HRESULT GetClassId(GUID*) override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetVersion(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetExpertId(BSTR*) override { return E_NOTIMPL; }
    HRESULT Initialize() override { return E_NOTIMPL; }
    HRESULT Uninitialize() override { return E_NOTIMPL; }
    HRESULT EnumerateItems(IkzSysItemSink*) override { return E_NOTIMPL; }
    HRESULT EnumerateItemNames(IkzSysEnumStringList**) override { return E_NOTIMPL; }
    HRESULT GetItemProperties(LPCWSTR, IkzSysPropertyBag4**) override { return E_NOTIMPL; }
    HRESULT RefreshItemProperties(LPCWSTR, ULONG, const ULONG*, IkzSysPropertyBag4**) override {
        return E_NOTIMPL;
    }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT SetItemProperties(LPCWSTR, IkzSysPropertyBag4*, IkzSysEnumPropertyTag**,
                              BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT ApplyItemProperties(LPCWSTR, IkzSysPropertyBag4*, ULONG*) override { return E_NOTIMPL; }
    HRESULT GetDynamicPropertyTags(LPCWSTR, IkzSysEnumPropertyTag**) override { return E_NOTIMPL; }

private:
    // Starts at one for the test's own hold: a QueryInterface raises it to 2 and the matching
    // Release returns 1, so a balanced user leaves it at 1.
    std::atomic<ULONG> m_refCount{1};
};

} // namespace qztest
