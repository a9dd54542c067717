/*
 * Walks an interface map in order until an entry settles the request. A plain entry yields an
 * address inside the object with a reference added; a function entry is called and decides for
 * itself. An entry without an id is tried for whatever request reaches it, and its failure lets
 * the walk go on.
 */
#include "foundation/qz/olm/InterfaceMap.h"

namespace qz::olm {
namespace {

HRESULT answer(void* a_pObject, const InterfaceMapEntry& a_entry, void** a_ppObject) {
    auto* l_pInterface =
        reinterpret_cast<IUnknown*>(static_cast<char*>(a_pObject) + a_entry.m_number);
    l_pInterface->AddRef();
    *a_ppObject = l_pInterface;
    return S_OK;
}

} // namespace

HRESULT InternalQueryInterface(void* a_pObject, const InterfaceMapEntry* a_pMap, REFIID a_iid,
                               void** a_ppObject) {
    if (a_ppObject == nullptr) {
        return E_POINTER;
    }
    *a_ppObject = nullptr;
    // Using the first entry each time gives IUnknown one fixed pointer per object, which COM
    // relies on for identity.
    if (a_iid == IID_IUnknown) {
        return answer(a_pObject, a_pMap[0], a_ppObject);
    }
    for (const InterfaceMapEntry* l_pEntry = a_pMap; l_pEntry->m_pfFunction != nullptr;
         ++l_pEntry) {
        if (l_pEntry->m_pIid != nullptr && !(*l_pEntry->m_pIid == a_iid)) {
            continue;
        }
        // Must be tested before the call, since the marker value is not a callable function.
        if (l_pEntry->m_pfFunction == kInterfaceMapOffset) {
            return answer(a_pObject, *l_pEntry, a_ppObject);
        }
        const HRESULT l_result =
            l_pEntry->m_pfFunction(a_pObject, a_iid, a_ppObject, l_pEntry->m_number);
        if (l_result == S_OK || (FAILED(l_result) && l_pEntry->m_pIid != nullptr)) {
            return l_result;
        }
    }
    return E_NOINTERFACE;
}

} // namespace qz::olm
