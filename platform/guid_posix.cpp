/*
 * Builds a GUID from 16 kernel random bytes, then overwrites the version and variant bits; the
 * caller's GUID is written only on success.
 */
#include "platform/guid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace qzplat {

HRESULT coCreateGuid(GUID* a_pGuid) {
    if (a_pGuid == nullptr) {
        return E_INVALIDARG;
    }
    uint8_t l_bytes[sizeof(GUID)];
    size_t l_filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from l_filled.
    while (l_filled < sizeof(l_bytes)) {
        const ssize_t l_got = getrandom(l_bytes + l_filled, sizeof(l_bytes) - l_filled, 0);
        if (l_got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return E_FAIL;
        }
        l_filled += static_cast<size_t>(l_got);
    }
    GUID l_guid;
    std::memcpy(&l_guid, l_bytes, sizeof(l_guid));
    // Version 4 (random) and the RFC 4122 variant.
    l_guid.Data3 = static_cast<uint16_t>((l_guid.Data3 & 0x0FFF) | 0x4000);
    // Keeps the low six bits: 0xFF becomes 0xBF.
    l_guid.Data4[0] = static_cast<uint8_t>((l_guid.Data4[0] & 0x3F) | 0x80);
    *a_pGuid = l_guid;
    return S_OK;
}

} // namespace qzplat
