// Fuzzes the UTF-8/UTF-16 codec and the code-page calls over it, against a reference decoder
// written from the code-point ranges rather than from lead-byte tables: the replacing
// conversions give what the reference gives (one U+FFFD per maximal invalid subpart), the strict
// ones succeed exactly for valid input, leave the output alone otherwise, and round-trip what
// they accept; the code-page calls count what they write and agree with the codec.
//
// Input: the bytes, read once as UTF-8 and once as UTF-16 (little-endian pairs).
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/codepage.h"
#include "platform/lasterror.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using qzfuzz::check;

using namespace std::string_view_literals;

const std::string_view kSeeds[] = {
    "plain ASCII"sv,
    "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"sv, // two, three and four bytes
    "\xC0\x80\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80"sv, // overlong, surrogate, too high
    "\xE2\x82\xF0\x9F\x98\xC3"sv,                         // cut sequences
    "\x80\xBF\xFE\xFF\xF8\x88\x80\x80\x80"sv,             // bytes that lead nothing
    "A\0\xD8\x3D\xDE\x00\xDC\x00\xD8\x00\0\0"sv,          // UTF-16: pair, lone low, lone high
    "\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv, // edges of the ranges
};

// Bytes in a sequence of the lead's length: 1 to 4, 0 for a byte that leads none.
size_t sequenceLength(unsigned char a_lead) {
    if (a_lead < 0x80) {
        return 1;
    }
    if ((a_lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((a_lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((a_lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

// Whether the first a_count bytes of a sequence of a_length bytes can still end as a
// well-formed one: the code points it can reach meet the length's range outside the surrogates.
bool viablePrefix(std::string_view a_bytes, size_t a_count, size_t a_length) {
    static const char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    static const char32_t kHighest[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
    static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t l_bits = static_cast<unsigned char>(a_bytes[0]) & kLeadBits[a_length];
    for (size_t l_i = 1; l_i < a_count; ++l_i) {
        const unsigned char l_byte = static_cast<unsigned char>(a_bytes[l_i]);
        if ((l_byte & 0xC0) != 0x80) {
            return false;
        }
        l_bits = (l_bits << 6) | (l_byte & 0x3F);
    }
    const unsigned l_free = 6 * static_cast<unsigned>(a_length - a_count);
    const char32_t l_low = l_bits << l_free;
    const char32_t l_high = l_low | ((char32_t{1} << l_free) - 1);
    const char32_t l_from = std::max(l_low, kLowest[a_length]);
    const char32_t l_to = std::min(l_high, kHighest[a_length]);
    if (l_from > l_to) {
        return false;
    }
    // Something is left outside D800 to DFFF.
    return l_from < 0xD800 || l_to > 0xDFFF;
}

// The reference decoding: each maximal invalid subpart becomes U+FFFD. a_rValid tells whether
// the input was well-formed UTF-8.
std::u32string referenceDecode(std::string_view a_in, bool& a_rValid) {
    std::u32string l_out;
    a_rValid = true;
    for (size_t l_pos = 0; l_pos < a_in.size();) {
        const std::string_view l_rest = a_in.substr(l_pos);
        const size_t l_length = sequenceLength(static_cast<unsigned char>(l_rest[0]));
        size_t l_viable = 0;
        for (size_t l_count = 1; l_length != 0 && l_count <= std::min(l_length, l_rest.size());
             ++l_count) {
            if (!viablePrefix(l_rest, l_count, l_length)) {
                break;
            }
            l_viable = l_count;
        }
        if (l_length != 0 && l_viable == l_length) {
            char32_t l_cp = static_cast<unsigned char>(l_rest[0]) &
                            (l_length == 1 ? 0x7F : (0xFF >> (l_length + 1)));
            for (size_t l_i = 1; l_i < l_length; ++l_i) {
                l_cp = (l_cp << 6) | (static_cast<unsigned char>(l_rest[l_i]) & 0x3F);
            }
            l_out += l_cp;
            l_pos += l_length;
        } else {
            l_out += qzplat::kReplacementCharacter;
            a_rValid = false;
            l_pos += std::max<size_t>(l_viable, 1);
        }
    }
    return l_out;
}

std::u32string referenceDecode(std::u16string_view a_in, bool& a_rValid) {
    std::u32string l_out;
    a_rValid = true;
    for (size_t l_pos = 0; l_pos < a_in.size(); ++l_pos) {
        const char32_t l_unit = a_in[l_pos];
        if (l_unit >= 0xD800 && l_unit < 0xDC00 && l_pos + 1 < a_in.size() &&
            a_in[l_pos + 1] >= 0xDC00 && a_in[l_pos + 1] < 0xE000) {
            l_out += 0x10000 + ((l_unit - 0xD800) << 10) + (a_in[l_pos + 1] - 0xDC00);
            ++l_pos;
        } else if (l_unit >= 0xD800 && l_unit < 0xE000) {
            l_out += qzplat::kReplacementCharacter;
            a_rValid = false;
        } else {
            l_out += l_unit;
        }
    }
    return l_out;
}

std::u32string codePoints(std::u16string_view a_units) {
    bool l_valid = false;
    std::u32string l_points = referenceDecode(a_units, l_valid);
    check(l_valid);
    return l_points;
}

std::u32string codePoints(std::string_view a_bytes) {
    bool l_valid = false;
    std::u32string l_points = referenceDecode(a_bytes, l_valid);
    check(l_valid);
    return l_points;
}

void checkUtf8(std::string_view a_bytes) {
    bool l_valid = false;
    const std::u32string l_expected = referenceDecode(a_bytes, l_valid);

    for (size_t l_pos = 0; l_pos < a_bytes.size();) {
        char32_t l_cp = 0;
        bool l_ok = false;
        const size_t l_taken = qzplat::decodeUtf8(a_bytes, l_pos, l_cp, l_ok);
        check(l_taken >= 1 && l_taken <= 4 && l_taken <= a_bytes.size() - l_pos);
        l_pos += l_taken;
    }

    // Replacing: the reference's code points, as well-formed UTF-16.
    const std::u16string l_replaced = qzplat::toUtf16(a_bytes);
    check(codePoints(l_replaced) == l_expected);

    // Strict: all or nothing, and what it gives converts back to the same bytes.
    const std::u16string l_before = u"kept";
    std::u16string l_strict = l_before;
    qzplat::setLastError(0);
    const bool l_converted = qzplat::utf8ToUtf16(a_bytes, l_strict, qzplat::tConversion::kStrict);
    check(l_converted == l_valid);
    if (!l_converted) {
        check(l_strict == l_before && qzplat::getLastError() == qzplat::kErrorNoUnicodeTranslation);
        return;
    }
    check(l_strict == l_before + l_replaced);
    std::string l_back = "x";
    check(qzplat::utf16ToUtf8(l_replaced, l_back, qzplat::tConversion::kStrict) &&
          l_back == "x" + std::string(a_bytes));
}

void checkUtf16(std::u16string_view a_units) {
    bool l_valid = false;
    const std::u32string l_expected = referenceDecode(a_units, l_valid);

    const std::string l_replaced = qzplat::toUtf8(a_units);
    check(codePoints(l_replaced) == l_expected);

    const std::string l_before = "kept";
    std::string l_strict = l_before;
    qzplat::setLastError(0);
    const bool l_converted = qzplat::utf16ToUtf8(a_units, l_strict, qzplat::tConversion::kStrict);
    check(l_converted == l_valid);
    if (!l_converted) {
        check(l_strict == l_before && qzplat::getLastError() == qzplat::kErrorNoUnicodeTranslation);
        return;
    }
    check(l_strict == l_before + l_replaced);
    std::u16string l_back;
    check(qzplat::utf8ToUtf16(l_replaced, l_back, qzplat::tConversion::kStrict) &&
          l_back == a_units);
}

// The code-page calls for UTF-8: the count of a call that only counts is what the call writes,
// a destination one unit short (not 0, which counts) is error 122, and the result is the codec's.
void checkCodePage(std::string_view a_bytes, std::u16string_view a_units) {
    if (a_bytes.empty() || a_bytes.size() > INT32_MAX / 4) {
        return;
    }
    const int32_t l_byteCount = static_cast<int32_t>(a_bytes.size());
    for (const uint32_t l_flags : {0u, qzplat::kMbErrInvalidChars}) {
        std::u16string l_codec;
        const bool l_ok = qzplat::utf8ToUtf16(a_bytes, l_codec,
                                              l_flags != 0 ? qzplat::tConversion::kStrict
                                                           : qzplat::tConversion::kReplace);
        const int32_t l_needed = qzplat::multiByteToWideChar(
            qzplat::kCodePageUtf8, l_flags, a_bytes.data(), l_byteCount, nullptr, 0);
        if (!l_ok) {
            check(l_needed == 0 && qzplat::getLastError() == qzplat::kErrorNoUnicodeTranslation);
            continue;
        }
        check(l_needed == static_cast<int32_t>(l_codec.size()));
        std::u16string l_out(l_codec.size(), u'\0');
        check(qzplat::multiByteToWideChar(qzplat::kCodePageUtf8, l_flags, a_bytes.data(),
                                          l_byteCount, l_out.data(), l_needed) == l_needed &&
              l_out == l_codec);
        if (l_needed > 1) {
            check(qzplat::multiByteToWideChar(qzplat::kCodePageUtf8, l_flags, a_bytes.data(),
                                              l_byteCount, l_out.data(), l_needed - 1) == 0 &&
                  qzplat::getLastError() == qzplat::kErrorInsufficientBuffer);
        }
    }
    if (a_units.empty()) {
        return;
    }
    const int32_t l_unitCount = static_cast<int32_t>(a_units.size());
    for (const uint32_t l_flags : {0u, qzplat::kWcErrInvalidChars}) {
        std::string l_codec;
        const bool l_ok = qzplat::utf16ToUtf8(a_units, l_codec,
                                              l_flags != 0 ? qzplat::tConversion::kStrict
                                                           : qzplat::tConversion::kReplace);
        const int32_t l_needed = qzplat::wideCharToMultiByte(
            qzplat::kCodePageUtf8, l_flags, a_units.data(), l_unitCount, nullptr, 0);
        if (!l_ok) {
            check(l_needed == 0 && qzplat::getLastError() == qzplat::kErrorNoUnicodeTranslation);
            continue;
        }
        check(l_needed == static_cast<int32_t>(l_codec.size()));
        std::string l_out(l_codec.size(), '\0');
        check(qzplat::wideCharToMultiByte(qzplat::kCodePageUtf8, l_flags, a_units.data(),
                                          l_unitCount, l_out.data(), l_needed) == l_needed &&
              l_out == l_codec);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    const std::string_view l_bytes(reinterpret_cast<const char*>(a_data), a_size);
    std::u16string l_units(a_size / 2, u'\0');
    for (size_t l_i = 0; l_i < l_units.size(); ++l_i) {
        l_units[l_i] = static_cast<char16_t>(a_data[2 * l_i] | (a_data[2 * l_i + 1] << 8));
    }
    checkUtf8(l_bytes);
    checkUtf16(l_units);
    checkCodePage(l_bytes, l_units);
    return 0;
}
