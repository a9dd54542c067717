// Fuzzes the access-code digest setting, read from a registry file in the target's private
// folder, and the comparison of written texts with its digest.
//
// Mode 0 (by the first byte): the value has the type of the next byte and the rest as its
// bytes. The setting gives a digest exactly when the value is REG_SZ whose text, up to its first
// NUL, is 64 hexadecimal digits, and then the digest those digits spell. Mode 1: the value is
// the digest (in the letter case of bit 2) of the rest taken as a code; the code matches, and
// the code with one more character, a lone surrogate or a changed unit does not. Mode 2: no
// value, no key, or a denied key: the delivered code's digest for the first two, none for the
// last.
#include "source/object_hierarchy/privilegedAccessCode.h"

#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzFolder.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/registry.h"
#include "platform/utf.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using qzfuzz::check;

std::string hexOf(std::string_view a_bytes, bool a_upper) {
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    const char* const l_pDigits = a_upper ? kUpper : kLower;
    std::string l_hex;
    for (const char l_char : a_bytes) {
        const auto l_byte = static_cast<unsigned char>(l_char);
        l_hex += l_pDigits[l_byte >> 4];
        l_hex += l_pDigits[l_byte & 15];
    }
    return l_hex;
}

// The registry file with the setting's key holding a_values ("" for none), or without the key,
// or with the key denied.
void useRegistry(const std::string& a_values, bool a_key = true, bool a_denied = false) {
    std::string l_text = "{\"keys\": {";
    if (a_key) {
        l_text += "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Carvell\\\\Ravelin\": [" + a_values + "]";
    }
    l_text += "}";
    if (a_denied) {
        l_text += ", \"denied\": [\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Carvell\"]";
    }
    l_text += "}";
    setenv("QZ_REGISTRY", qzfuzz::writeFile("registry.json", l_text).c_str(), 1);
    check(qzplat::regReload() == 0);
}

std::string valueWithBytes(unsigned a_type, std::string_view a_bytes) {
    return std::string("{\"name\": \"") + sys::kAccessCodeValue +
           "\", \"type\": " + std::to_string(a_type) + ", \"hex\": \"" + hexOf(a_bytes, false) +
           "\"}";
}

// What a value of that type and those bytes must give: the digits of a REG_SZ text up to its
// first NUL unit when they are 64 hexadecimal digits.
std::optional<sys::tAccessCodeDigest> expectedDigest(unsigned a_type, std::string_view a_bytes) {
    if (a_type != qzplat::kRegSz) {
        return std::nullopt;
    }
    std::string l_digits;
    for (size_t l_i = 0; l_i + 1 < a_bytes.size(); l_i += 2) {
        const unsigned l_unit = static_cast<unsigned char>(a_bytes[l_i]) |
                                static_cast<unsigned char>(a_bytes[l_i + 1]) << 8;
        if (l_unit == 0) {
            break;
        }
        if (l_unit >= 0x80 || !std::isxdigit(static_cast<int>(l_unit))) {
            return std::nullopt;
        }
        l_digits += static_cast<char>(l_unit);
    }
    if (l_digits.size() != 64) {
        return std::nullopt;
    }
    sys::tAccessCodeDigest l_digest{};
    for (size_t l_i = 0; l_i < l_digest.size(); ++l_i) {
        l_digest[l_i] =
            static_cast<unsigned char>(std::stoul(l_digits.substr(2 * l_i, 2), nullptr, 16));
    }
    return l_digest;
}

sys::tAccessCodeDigest sha256(std::string_view a_bytes) {
    sys::tAccessCodeDigest l_digest{};
    unsigned int l_length = 0;
    check(EVP_Digest(a_bytes.data(), a_bytes.size(), l_digest.data(), &l_length, EVP_sha256(),
                     nullptr) == 1 &&
          l_length == l_digest.size());
    return l_digest;
}

void checkCode(std::string_view a_rest, bool a_upper) {
    // The code as the host writes it: UTF-16, here from the input's bytes.
    const std::u16string l_code = qzplat::toUtf16(a_rest);
    const std::string l_utf8 = qzplat::toUtf8(l_code);
    const sys::tAccessCodeDigest l_digest = sha256(l_utf8);
    useRegistry(
        std::string("{\"name\": \"") + sys::kAccessCodeValue +
        "\", \"type\": \"REG_SZ\", \"data\": \"" +
        hexOf(std::string_view(reinterpret_cast<const char*>(l_digest.data()), l_digest.size()),
              a_upper) +
        "\"}");
    const std::optional<sys::tAccessCodeDigest> l_read = sys::readAccessCodeDigest();
    check(l_read && *l_read == l_digest);
    check(sys::matchesAccessCodeDigest(l_code, *l_read));
    check(!sys::matchesAccessCodeDigest(l_code + u"x", *l_read));
    check(!sys::matchesAccessCodeDigest(l_code + u'\xD800', *l_read));
    if (!l_code.empty()) {
        std::u16string l_changed = l_code;
        l_changed.back() = l_changed.back() == u'a' ? u'b' : u'a';
        check(!sys::matchesAccessCodeDigest(l_changed, *l_read));
    }
}

// Mode 0 with a digest's digits as UTF-16 (whole, cut, with a NUL inside, of another type),
// then codes and the three forms without a value.
std::vector<std::string> seeds() {
    const std::string l_digits = "B8EE222C62745041E4D3F3B9D06FDFF53E5AA5B0EFB36EFAD121F96CB9BB7BA0";
    std::string l_units;
    for (const char l_digit : l_digits) {
        l_units += l_digit;
        l_units += '\0';
    }
    const std::string l_nul(2, '\0');
    return {std::string(1, '\0') + '\x01' + l_units + l_nul,
            std::string(1, '\0') + '\x01' + l_units.substr(0, 126),
            std::string(1, '\0') + '\x01' + l_units.substr(0, 64) + l_nul + l_units.substr(64),
            std::string(1, '\0') + '\x02' + l_units,
            "\x01"
            "Another-Code-42",
            "\x05\xC3\xA9t\xC3\xA9\xED\xA0\x80",
            "\x01",
            std::string("\x02") + '\0',
            "\x02\x01",
            "\x02\x02"};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(seeds(), ".bin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size == 0 || a_size > 4096) {
        return 0;
    }
    const std::string_view l_rest(reinterpret_cast<const char*>(a_data) + 1, a_size - 1);
    switch (a_data[0] % 3) {
    case 0: {
        const unsigned l_type = l_rest.empty() ? 1u : static_cast<unsigned char>(l_rest[0]);
        const std::string_view l_bytes = l_rest.empty() ? l_rest : l_rest.substr(1);
        useRegistry(valueWithBytes(l_type, l_bytes));
        check(sys::readAccessCodeDigest() == expectedDigest(l_type, l_bytes));
        break;
    }
    case 1:
        checkCode(l_rest, (a_data[0] & 4) != 0);
        break;
    default: {
        const unsigned l_form = l_rest.empty() ? 0u : static_cast<unsigned char>(l_rest[0]) % 3;
        useRegistry("", l_form != 1, l_form == 2);
        const std::optional<sys::tAccessCodeDigest> l_read = sys::readAccessCodeDigest();
        check(l_read.has_value() == (l_form != 2));
        // The delivered code's digest, whichever is missing.
        useRegistry("", l_form == 1);
        check(l_form == 2 || sys::readAccessCodeDigest() == l_read);
        break;
    }
    }
    return 0;
}
