// GUID creation: random (version 4) identifiers from the kernel's generator.
#pragma once

#include "platform/wintypes.h"

namespace qzplat {

// S_OK with a new identifier; E_INVALIDARG for null; E_FAIL when no random bytes can be had.
HRESULT coCreateGuid(GUID* a_pGuid);

} // namespace qzplat
