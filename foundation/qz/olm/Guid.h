// GUIDs: creation and the registry text form.
#pragma once

#include "foundation/qz/olm/StringBase.h"

#include "platform/wintypes.h"

namespace qz::olm {

// 16 bytes in the Windows GUID layout.
struct Guid : GUID {
    // A new unique value; throws exception::InitializationFailure when none can be made.
    static Guid create();
};
static_assert(sizeof(Guid) == 16);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex digits in the registry order.
WideString GuidToString(const GUID& a_guid);

} // namespace qz::olm
