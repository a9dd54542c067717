/*
 * Creates GUIDs through the platform, turning a failure into an exception, and formats them as
 * wide text.
 */
#include "foundation/qz/olm/Guid.h"

#include "foundation/qz/olm/Exception.h"

#include "platform/guid.h"

#include <string>

namespace qz::olm {

Guid Guid::create() {
    Guid l_guid{};
    if (FAILED(qzplat::coCreateGuid(&l_guid))) {
        QZ_OLM_THROW(exception::InitializationFailure);
    }
    return l_guid;
}

WideString GuidToString(const GUID& a_guid) {
    const std::string l_text = qzplat::guidText(a_guid);
    // The text form is plain ASCII, so widening it character by character is exact.
    const std::u16string l_wide(l_text.begin(), l_text.end());
    return WideString(l_wide.data(), l_wide.data() + l_wide.size());
}

} // namespace qz::olm
