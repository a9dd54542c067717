/*
 * Gives an enumerator over a vector of names its element copy and release, and frees the vector
 * when no owner object holds it.
 */
#include "kzcom/CkzSysEnum.h"

#include "platform/bstr.h"

CkzSysEnumItemNamesSTL::~CkzSysEnumItemNamesSTL() {
    if (m_pOwner == nullptr) {
        delete m_pContainer;
    }
}

IkzSysEnumStringList*
CkzSysEnumItemNamesSTL::CreateOnVector(std::vector<qz::olm::WideString>* a_pNames) {
    return QZComCreateOwningEnum<CkzSysEnumItemNamesSTL, IkzSysEnumStringList>(a_pNames);
}

// Copying by length keeps a NUL inside a name.
HRESULT CkzSysEnumItemNamesSTL::copy(BSTR* a_pTo, const qz::olm::WideString* a_pFrom) {
    *a_pTo = qzplat::sysAllocStringLen(a_pFrom->c_str(), a_pFrom->length());
    return *a_pTo == nullptr ? E_OUTOFMEMORY : S_OK;
}

void CkzSysEnumItemNamesSTL::destroy(BSTR* a_pElement) {
    // The pointer is nulled after the free, so destroying the same element again frees nothing.
    qzplat::sysFreeString(*a_pElement);
    *a_pElement = nullptr;
}
