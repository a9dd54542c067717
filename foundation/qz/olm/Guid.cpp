#include "foundation/qz/olm/Guid.h"

#include "foundation/qz/olm/Exception.h"

#include "platform/guid.h"

#include <cstring>

namespace qz::olm {

Guid Guid::create() {
    Guid l_guid{};
    if (FAILED(qzplat::coCreateGuid(&l_guid))) {
        QZ_OLM_THROW(exception::InitializationFailure);
    }
    return l_guid;
}

WideString GuidToString(const GUID& a_guid) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Byte order of the text; -1 is a hyphen.
    static constexpr int kOrder[] = {3,  2, 1, 0,  -1, 5,  4,  -1, 7,  6,
                                     -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
    uint8_t l_bytes[16];
    std::memcpy(l_bytes, &a_guid, sizeof(l_bytes));
    char16_t l_text[39];
    size_t l_pos = 0;
    l_text[l_pos++] = u'{';
    for (const int l_index : kOrder) {
        if (l_index < 0) {
            l_text[l_pos++] = u'-';
        } else {
            l_text[l_pos++] = static_cast<char16_t>(kHex[l_bytes[l_index] >> 4]);
            l_text[l_pos++] = static_cast<char16_t>(kHex[l_bytes[l_index] & 0x0F]);
        }
    }
    l_text[l_pos++] = u'}';
    return WideString(l_text, l_text + l_pos);
}

} // namespace qz::olm
