/*
 * Decides whether a text is the access code by comparing SHA-256 digests. The expected digest
 * comes from the registry or, when the value is absent, from the built-in constant, and
 * isPrivilegedAccessCode keeps the first reading for the life of the process. The text is
 * converted to UTF-8, hashed and compared, and a failure at any step counts as no match.
 */
#include "source/object_hierarchy/privilegedAccessCode.h"

#include "foundation/pxidrivertools/registry/cRegistryHelper.h"
#include "foundation/status/tStatus.h"

#include "platform/registry.h"
#include "platform/utf.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using tDigest = tAccessCodeDigest;

// The digest of the code the system is delivered with.
constexpr char kDeliveredDigest[] =
    "1f6f24e6ea001194e433e5adb930e174443051c3ab70ad10f4cb18195f1defe8";

// Turns two hexadecimal digits into each byte and gives no digest at all, rather than a partial
// one, when the length or a digit is wrong.
std::optional<tDigest> parseDigest(std::string_view a_Hex) {
    tDigest l_digest{};
    if (a_Hex.size() != 2 * l_digest.size()) {
        return std::nullopt;
    }
    for (size_t l_i = 0; l_i < l_digest.size(); ++l_i) {
        const char* const l_pFirst = a_Hex.data() + 2 * l_i;
        const std::from_chars_result l_parsed =
            std::from_chars(l_pFirst, l_pFirst + 2, l_digest[l_i], 16);
        // The end pointer matters as well as the error code: "4g" parses as 4 without an error but
        // stops after one character.
        if (l_parsed.ec != std::errc() || l_parsed.ptr != l_pFirst + 2) {
            return std::nullopt;
        }
    }
    return l_digest;
}

const std::optional<tDigest>& configuredDigest() {
    // A failed reading is kept like a good one, so a changed setting takes effect only in a new
    // process.
    static const std::optional<tDigest> s_digest = readAccessCodeDigest();
    return s_digest;
}

} // namespace

std::optional<tAccessCodeDigest> readAccessCodeDigest() {
    nQZQUOBES100::tStatus l_status;
    DWORD l_type = 0;
    uint64_t l_size = 0;
    void* const l_pData = nQzPxiDriverTools_1_0::cRegistryHelper::queryValueA(
        kAccessCodeKey, kAccessCodeValue, false, &l_type, &l_size, &l_status);
    if (l_pData == nullptr) {
        // Only an absent value falls back to the delivered digest; another read error yields none,
        // so a setting that cannot be read does not bring the delivered code back.
        if (l_status.code == nQZQUOBES100::tStatus::kResourceNotFound) {
            return parseDigest(kDeliveredDigest);
        }
        return std::nullopt;
    }
    std::optional<tDigest> l_digest;
    if (l_type == qzplat::kRegSz) {
        l_digest = parseDigest(static_cast<const char*>(l_pData));
    }
    std::free(l_pData);
    return l_digest;
}

bool isPrivilegedAccessCode(std::u16string_view a_Text) {
    const std::optional<tDigest>& l_configured = configuredDigest();
    return l_configured && matchesAccessCodeDigest(a_Text, *l_configured);
}

bool matchesAccessCodeDigest(std::u16string_view a_Text, const tAccessCodeDigest& a_Digest) {
    std::string l_utf8;
    // Text that fails the strict conversion is refused before hashing.
    if (!qzplat::utf16ToUtf8(a_Text, l_utf8, qzplat::tConversion::kStrict)) {
        return false;
    }
    tDigest l_digest{};
    unsigned int l_length = 0;
    const bool l_hashed = EVP_Digest(l_utf8.data(), l_utf8.size(), l_digest.data(), &l_length,
                                     EVP_sha256(), nullptr) == 1 &&
                          l_length == l_digest.size();
    // Runs whether or not the hash succeeded, because the UTF-8 copy holds the typed text either
    // way.
    OPENSSL_cleanse(l_utf8.data(), l_utf8.size());
    return l_hashed && CRYPTO_memcmp(l_digest.data(), a_Digest.data(), l_digest.size()) == 0;
}

void wipeAccessCodeText(std::u16string& a_rText) {
    // Must come before clear, which resets the length but need not erase the characters in the
    // buffer.
    OPENSSL_cleanse(a_rText.data(), a_rText.size() * sizeof(char16_t));
    a_rText.clear();
}

} // namespace nQZPXISYSEXPERT_4_0_1
