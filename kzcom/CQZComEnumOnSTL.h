// Enumerators over standard containers: the four enumerator operations over a container that
// the enumerator either owns or shares with an owner it holds a reference on.
#pragma once

#include "kzcom/CQZComObject.h"

#include "platform/unknown.h"

// tCopy supplies, for an element type tElement and the container's value type:
//   static HRESULT copy(tElement* a_pTo, const value_type* a_pFrom);
//   static void destroy(tElement* a_pElement);  // frees what copy made and clears the cell
template <class tInterface, const IID* tpIid, class tElement, class tCopy, class tContainer>
class IQZEnumOnSTLImpl : public tInterface {
public:
    // Enumerates a_rContainer from its first element; a_pOwner (may be null) keeps it alive
    // and gets a reference that the destructor releases.
    HRESULT Init(IUnknown* a_pOwner, const tContainer& a_rContainer) {
        if (a_pOwner != nullptr) {
            a_pOwner->AddRef();
        }
        if (m_pOwner != nullptr) {
            m_pOwner->Release();
        }
        m_pOwner = a_pOwner;
        m_pContainer = &a_rContainer;
        m_position = a_rContainer.begin();
        return S_OK;
    }

    HRESULT Next(ULONG a_count, tElement* a_pElements, ULONG* a_pFetched) override {
        if (a_pElements == nullptr || (a_count != 1 && a_pFetched == nullptr)) {
            return E_POINTER;
        }
        if (m_pContainer == nullptr) {
            return E_FAIL;
        }
        ULONG l_fetched = 0;
        while (m_position != m_pContainer->end() && l_fetched < a_count) {
            const HRESULT l_result = tCopy::copy(&a_pElements[l_fetched], &*m_position);
            if (FAILED(l_result)) {
                // The caller gets nothing to free; the position stays behind what was copied.
                for (ULONG l_i = 0; l_i < l_fetched; ++l_i) {
                    tCopy::destroy(&a_pElements[l_i]);
                }
                if (a_pFetched != nullptr) {
                    *a_pFetched = 0;
                }
                return l_result;
            }
            ++m_position;
            ++l_fetched;
        }
        if (a_pFetched != nullptr) {
            *a_pFetched = l_fetched;
        }
        return l_fetched < a_count ? S_FALSE : S_OK;
    }

    HRESULT Skip(ULONG a_count) override {
        if (m_pContainer == nullptr) {
            return E_FAIL;
        }
        for (ULONG l_i = 0; l_i < a_count; ++l_i) {
            if (m_position == m_pContainer->end()) {
                return S_FALSE;
            }
            ++m_position;
        }
        return S_OK;
    }

    HRESULT Reset() override {
        if (m_pContainer == nullptr) {
            return E_FAIL;
        }
        m_position = m_pContainer->begin();
        return S_OK;
    }

    HRESULT Clone(tInterface** a_ppClone) override;

protected:
    IUnknown* m_pOwner = nullptr;
    const tContainer* m_pContainer = nullptr;
    typename tContainer::const_iterator m_position{};
};

// The plain enumerator: never frees the container, releases its owner when destroyed. Clones
// are objects of this class.
template <class tInterface, const IID* tpIid, class tElement, class tCopy, class tContainer,
          class tThreadModel>
class CQZComEnumOnSTL : public IQZEnumOnSTLImpl<tInterface, tpIid, tElement, tCopy, tContainer>,
                        public CQZComObjectRootEx<tThreadModel> {
public:
    CQZComEnumOnSTL() = default;
    ~CQZComEnumOnSTL() {
        if (this->m_pOwner != nullptr) {
            this->m_pOwner->Release();
        }
    }

    QZ_BEGIN_COM_MAP(CQZComEnumOnSTL)
    QZ_COM_INTERFACE_ENTRY_IID(*tpIid, tInterface)
    QZ_END_COM_MAP()
};

template <class tInterface, const IID* tpIid, class tElement, class tCopy, class tContainer>
HRESULT
IQZEnumOnSTLImpl<tInterface, tpIid, tElement, tCopy, tContainer>::Clone(tInterface** a_ppClone) {
    using tClone = CQZComObject<CQZComEnumOnSTL<tInterface, tpIid, tElement, tCopy, tContainer,
                                                CQZComMultiThreadModelNoCS>>;
    if (a_ppClone == nullptr) {
        return E_POINTER;
    }
    *a_ppClone = nullptr;
    tClone* l_pClone = nullptr;
    HRESULT l_result = tClone::CreateInstance(&l_pClone);
    if (FAILED(l_result)) {
        return l_result;
    }
    // A source that owns its container keeps it alive for as long as any clone lives.
    IUnknown* l_pOwner = m_pOwner != nullptr ? m_pOwner : static_cast<tInterface*>(this);
    l_pOwner->AddRef();
    l_pClone->m_pOwner = l_pOwner;
    l_pClone->m_pContainer = m_pContainer;
    l_pClone->m_position = m_position;
    l_result = l_pClone->QueryInterface(*tpIid, reinterpret_cast<void**>(a_ppClone));
    if (FAILED(l_result)) {
        delete l_pClone;
    }
    return l_result;
}

// An enumerator of class tEnum that owns a_pContainer, from its first element, with one
// reference for the caller. Throws CQZComException when it cannot be made; the container then
// stays the caller's.
template <class tEnum, class tInterface, class tContainer>
tInterface* QZComCreateOwningEnum(tContainer* a_pContainer) {
    if (a_pContainer == nullptr) {
        throw CQZComException(E_POINTER);
    }
    CQZComObject<tEnum>* l_pEnum = nullptr;
    const HRESULT l_result = CQZComObject<tEnum>::CreateInstance(&l_pEnum);
    if (FAILED(l_result)) {
        throw CQZComException(l_result);
    }
    l_pEnum->Init(nullptr, *a_pContainer);
    l_pEnum->AddRef();
    return l_pEnum;
}
