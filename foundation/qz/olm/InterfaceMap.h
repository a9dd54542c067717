// The table-driven interface lookup behind every QueryInterface of the COM-style objects.
#pragma once

#include "platform/unknown.h"

#include <cstdint>

namespace qz::olm {

// A function entry answers for (object, requested id, out, the entry's number).
using InterfaceMapFunction = HRESULT (*)(void* a_pObject, REFIID a_iid, void** a_ppObject,
                                         uintptr_t a_number);

// {interface id or null, number, function}. The function value kInterfaceMapOffset marks a
// plain entry whose number is the offset of the interface pointer inside the object; a null
// function ends the map. The first entry is a plain entry and also answers for IUnknown.
struct InterfaceMapEntry {
    const GUID* m_pIid;
    uintptr_t m_number;
    InterfaceMapFunction m_pfFunction;
};

inline const InterfaceMapFunction kInterfaceMapOffset =
    reinterpret_cast<InterfaceMapFunction>(uintptr_t{1});

// E_POINTER for a null out pointer; otherwise *a_ppObject is cleared, then S_OK with an added
// reference on the interface found, the failure of a function entry that has an id, or
// E_NOINTERFACE.
HRESULT InternalQueryInterface(void* a_pObject, const InterfaceMapEntry* a_pMap, REFIID a_iid,
                               void** a_ppObject);

} // namespace qz::olm
