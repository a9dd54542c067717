// The reference count and QueryInterface answer shared by the host's own COM-style objects and
// by the tests' stand-ins for objects of the host.
#pragma once

#include "platform/unknown.h"

#include <atomic>
#include <initializer_list>

namespace qzhost {

// Made with one reference for its creator; deleted by the Release that drops the last one.
template <class tInterface> class cHostUnknown : public tInterface {
public:
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override {
        const ULONG l_count = --m_refCount;
        if (l_count == 0) {
            delete this;
        }
        return l_count;
    }

protected:
    cHostUnknown() = default;
    virtual ~cHostUnknown() = default;

    // References held now, the creator's included.
    ULONG referenceCount() const { return m_refCount.load(); }

    // Answers IUnknown and a_iids with this one interface.
    HRESULT answer(REFIID a_iid, void** a_ppObject, std::initializer_list<const IID*> a_iids) {
        if (a_ppObject == nullptr) {
            return E_POINTER;
        }
        *a_ppObject = nullptr;
        bool l_known = a_iid == IID_IUnknown;
        for (const IID* l_pIid : a_iids) {
            l_known = l_known || a_iid == *l_pIid;
        }
        if (!l_known) {
            return E_NOINTERFACE;
        }
        AddRef();
        *a_ppObject = static_cast<tInterface*>(this);
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refCount{1};
};

} // namespace qzhost
