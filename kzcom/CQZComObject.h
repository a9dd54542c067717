// The reference-counted base of every object handed to the host, with a table-driven
// QueryInterface, in the manner of COM.
#pragma once

#include "foundation/qz/olm/Atomic.h"
#include "foundation/qz/olm/InterfaceMap.h"

#include "platform/unknown.h"

#include <cstdint>
#include <exception>
#include <new>

// An HRESULT raised by code that reports by exception (the enumerator factories).
class CQZComException : public std::exception {
public:
    explicit CQZComException(HRESULT a_result) noexcept : m_result(a_result) {}
    const char* what() const noexcept override;
    HRESULT result() const noexcept { return m_result; }

private:
    HRESULT m_result;
};

// The HRESULT of the exception being handled; call it only inside a catch block. Host-facing
// methods end in `catch (...) { return QZComResultOfException(); }`, so that no exception
// reaches the host: std::bad_alloc gives E_OUTOFMEMORY, CQZComException its HRESULT, anything
// else E_FAIL.
HRESULT QZComResultOfException() noexcept;

// Holds the reference count.
class CQZComObjectRootBase {
public:
    CQZComObjectRootBase() = default;
    CQZComObjectRootBase(const CQZComObjectRootBase&) = delete;
    CQZComObjectRootBase& operator=(const CQZComObjectRootBase&) = delete;

protected:
    uint32_t m_refCount = 0;
};

// Counts change by interlocked increment and decrement only; no lock of its own.
class CQZComMultiThreadModelNoCS {
public:
    static uint32_t Increment(uint32_t* a_pCount) { return qz::olm::AtomicIncrement(a_pCount); }
    static uint32_t Decrement(uint32_t* a_pCount) { return qz::olm::AtomicDecrement(a_pCount); }
};

template <class tThreadModel> class CQZComObjectRootEx : public CQZComObjectRootBase {
public:
    uint32_t InternalAddRef() { return tThreadModel::Increment(&m_refCount); }
    uint32_t InternalRelease() { return tThreadModel::Decrement(&m_refCount); }
};

// The position of a base interface inside an object of a class, taken from a real object:
// offsetof is not allowed on classes with virtual functions.
template <class tClass, class tInterface> uintptr_t QZComInterfaceOffset(tClass* a_pObject) {
    return reinterpret_cast<uintptr_t>(static_cast<tInterface*>(a_pObject)) -
           reinterpret_cast<uintptr_t>(a_pObject);
}

// The interface map of a class: plain entries in lookup order, the first also answering
// IUnknown. The table is filled from the first object that is asked (the offsets are the same
// for every object of the class).
//
//   QZ_BEGIN_COM_MAP(CMyObject)
//       QZ_COM_INTERFACE_ENTRY_IID(IID_IMine, IMine)
//   QZ_END_COM_MAP()
#define QZ_BEGIN_COM_MAP(tClass)                                                                   \
public:                                                                                            \
    HRESULT InternalQueryInterface(REFIID a_iid, void** a_ppObject) {                              \
        return ::qz::olm::InternalQueryInterface(this, InterfaceMap(this), a_iid, a_ppObject);     \
    }                                                                                              \
    static const ::qz::olm::InterfaceMapEntry* InterfaceMap(tClass* a_pSample) {                   \
        using tMapClass = tClass;                                                                  \
        static const ::qz::olm::InterfaceMapEntry s_entries[] = {
#define QZ_COM_INTERFACE_ENTRY_IID(iid, tInterface)                                                \
    {&(iid), ::QZComInterfaceOffset<tMapClass, tInterface>(a_pSample),                             \
     ::qz::olm::kInterfaceMapOffset},
#define QZ_END_COM_MAP()                                                                           \
    { nullptr, 0, nullptr }                                                                        \
    }                                                                                              \
    ;                                                                                              \
    return s_entries;                                                                              \
    }

// The final class of every host-visible object: supplies QueryInterface, AddRef and Release
// for every interface of tBase, and the deleting destructor that Release runs at zero.
template <class tBase> class CQZComObject final : public tBase {
public:
    CQZComObject() = default;
    // References taken and dropped while the object is destroyed must not destroy it again.
    virtual ~CQZComObject() { this->m_refCount = 1; }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        return this->InternalQueryInterface(a_iid, a_ppObject);
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        const ULONG l_count = this->InternalRelease();
        if (l_count == 0) {
            delete this;
        }
        return l_count;
    }

    // Kept in the table after the destructor, as the host lays it out; nothing calls it.
    virtual HRESULT ReservedOperation() { return S_OK; }

    // A new object with count 0 and its fields cleared; the caller adds the first reference.
    // E_OUTOFMEMORY and null when it cannot be allocated or its construction throws.
    static HRESULT CreateInstance(CQZComObject** a_ppObject) noexcept {
        if (a_ppObject == nullptr) {
            return E_POINTER;
        }
        *a_ppObject = nullptr;
        try {
            *a_ppObject = new (std::nothrow) CQZComObject();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        return *a_ppObject == nullptr ? E_OUTOFMEMORY : S_OK;
    }
};
