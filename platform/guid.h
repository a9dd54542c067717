// GUID creation: random (version 4) identifiers from the kernel's generator; and the text of a
// GUID.
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace qzplat {

// S_OK with a new identifier; E_INVALIDARG for null; E_FAIL when no random bytes can be had.
HRESULT coCreateGuid(GUID* a_pGuid);

// The braced upper-case form, "{7CA60370-B4BB-11D3-8C4F-00A02416C493}".
std::string guidText(const GUID& a_guid);

} // namespace qzplat
