// The host's enumerators of item names (over a vector of wide strings) and of property tags
// (over a set, ascending, or a list, in list order).
#pragma once

#include "kzcom/CQZComEnumOnSTL.h"

#include "foundation/qz/olm/StringBase.h"

#include "platform/kzsys/enumerators.h"

#include <concepts>
#include <cstdint>
#include <list>
#include <set>
#include <vector>

// Hands out a new BSTR copy of each name. Without an owner it owns its vector.
class CkzSysEnumItemNamesSTL
    : public CQZComEnumOnSTL<IkzSysEnumStringList, &IID_IkzSysEnumStringList, BSTR,
                             CkzSysEnumItemNamesSTL, std::vector<qz::olm::WideString>,
                             CQZComMultiThreadModelNoCS> {
public:
    CkzSysEnumItemNamesSTL() = default;
    ~CkzSysEnumItemNamesSTL();

    // An enumerator that owns a_pNames (allocated with new), at the first name, with one
    // reference. Throws CQZComException (E_OUTOFMEMORY) when it cannot be made; a_pNames then
    // stays the caller's.
    static IkzSysEnumStringList* CreateOnVector(std::vector<qz::olm::WideString>* a_pNames);

    // The element copy: E_OUTOFMEMORY when the BSTR cannot be allocated.
    static HRESULT copy(BSTR* a_pTo, const qz::olm::WideString* a_pFrom);
    static void destroy(BSTR* a_pElement);
};

// Hands out the tags. Without an owner it owns its container.
template <class tContainer = std::set<uint32_t>>
class CkzSysEnumPropertyTagsSTL
    : public CQZComEnumOnSTL<IkzSysEnumPropertyTag, &IID_IkzSysEnumPropertyTag, ULONG,
                             CkzSysEnumPropertyTagsSTL<tContainer>, tContainer,
                             CQZComMultiThreadModelNoCS> {
public:
    CkzSysEnumPropertyTagsSTL() = default;
    ~CkzSysEnumPropertyTagsSTL() {
        if (this->m_pOwner == nullptr) {
            delete this->m_pContainer;
        }
    }

    // An enumerator that owns a_pTags (allocated with new), at the first tag, with one
    // reference. Throws CQZComException (E_OUTOFMEMORY) when it cannot be made; a_pTags then
    // stays the caller's.
    static IkzSysEnumPropertyTag*
    CreateOnSet(std::set<uint32_t>* a_pTags) requires std::same_as<tContainer, std::set<uint32_t>> {
        return QZComCreateOwningEnum<CkzSysEnumPropertyTagsSTL, IkzSysEnumPropertyTag>(a_pTags);
    }
    static IkzSysEnumPropertyTag* CreateOnVector(
        std::vector<uint32_t>* a_pTags) requires std::same_as<tContainer, std::vector<uint32_t>> {
        return QZComCreateOwningEnum<CkzSysEnumPropertyTagsSTL, IkzSysEnumPropertyTag>(a_pTags);
    }
    static IkzSysEnumPropertyTag* CreateOnList(
        std::list<uint32_t>* a_pTags) requires std::same_as<tContainer, std::list<uint32_t>> {
        return QZComCreateOwningEnum<CkzSysEnumPropertyTagsSTL, IkzSysEnumPropertyTag>(a_pTags);
    }

    static HRESULT copy(ULONG* a_pTo, const uint32_t* a_pFrom) {
        *a_pTo = *a_pFrom;
        return S_OK;
    }
    static void destroy(ULONG* a_pElement) { *a_pElement = 0; }
};
