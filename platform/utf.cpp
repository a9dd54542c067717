#include "platform/utf.h"

#include "platform/lasterror.h"

namespace qzplat {

size_t decodeUtf8(std::string_view a_in, size_t a_pos, char32_t& a_cp, bool& a_valid) {
    const auto l_byte = [&](size_t a_i) { return static_cast<unsigned char>(a_in[a_i]); };
    const unsigned char l_lead = l_byte(a_pos);
    a_valid = false;
    a_cp = kReplacementCharacter;
    if (l_lead < 0x80) {
        a_cp = l_lead;
        a_valid = true;
        return 1;
    }
    size_t l_count;
    unsigned char l_lo = 0x80;
    unsigned char l_hi = 0xBF;
    char32_t l_cp;
    if (l_lead >= 0xC2 && l_lead <= 0xDF) {
        l_count = 1;
        l_cp = l_lead & 0x1F;
    } else if (l_lead >= 0xE0 && l_lead <= 0xEF) {
        l_count = 2;
        l_cp = l_lead & 0x0F;
        if (l_lead == 0xE0) {
            l_lo = 0xA0;
        } else if (l_lead == 0xED) {
            l_hi = 0x9F;
        }
    } else if (l_lead >= 0xF0 && l_lead <= 0xF4) {
        l_count = 3;
        l_cp = l_lead & 0x07;
        if (l_lead == 0xF0) {
            l_lo = 0x90;
        } else if (l_lead == 0xF4) {
            l_hi = 0x8F;
        }
    } else {
        return 1;
    }
    size_t l_i = 1;
    for (; l_i <= l_count; ++l_i) {
        if (a_pos + l_i >= a_in.size()) {
            return l_i;
        }
        const unsigned char l_next = l_byte(a_pos + l_i);
        const unsigned char l_min = l_i == 1 ? l_lo : 0x80;
        const unsigned char l_max = l_i == 1 ? l_hi : 0xBF;
        if (l_next < l_min || l_next > l_max) {
            return l_i;
        }
        l_cp = (l_cp << 6) | (l_next & 0x3F);
    }
    a_cp = l_cp;
    a_valid = true;
    return l_i;
}

size_t encodeUtf16(char32_t a_cp, char16_t* a_out) {
    if (a_cp >= 0x10000) {
        a_cp -= 0x10000;
        a_out[0] = static_cast<char16_t>(0xD800 + (a_cp >> 10));
        a_out[1] = static_cast<char16_t>(0xDC00 + (a_cp & 0x3FF));
        return 2;
    }
    a_out[0] = static_cast<char16_t>(a_cp);
    return 1;
}

size_t encodeUtf8(char32_t a_cp, char* a_out) {
    if ((a_cp >= 0xD800 && a_cp <= 0xDFFF) || a_cp > 0x10FFFF) {
        a_cp = kReplacementCharacter;
    }
    if (a_cp < 0x80) {
        a_out[0] = static_cast<char>(a_cp);
        return 1;
    }
    if (a_cp < 0x800) {
        a_out[0] = static_cast<char>(0xC0 | (a_cp >> 6));
        a_out[1] = static_cast<char>(0x80 | (a_cp & 0x3F));
        return 2;
    }
    if (a_cp < 0x10000) {
        a_out[0] = static_cast<char>(0xE0 | (a_cp >> 12));
        a_out[1] = static_cast<char>(0x80 | ((a_cp >> 6) & 0x3F));
        a_out[2] = static_cast<char>(0x80 | (a_cp & 0x3F));
        return 3;
    }
    a_out[0] = static_cast<char>(0xF0 | (a_cp >> 18));
    a_out[1] = static_cast<char>(0x80 | ((a_cp >> 12) & 0x3F));
    a_out[2] = static_cast<char>(0x80 | ((a_cp >> 6) & 0x3F));
    a_out[3] = static_cast<char>(0x80 | (a_cp & 0x3F));
    return 4;
}

bool utf8ToUtf16(std::string_view a_in, std::u16string& a_out, tConversion a_mode) {
    std::u16string l_result;
    l_result.reserve(a_in.size());
    for (size_t l_pos = 0; l_pos < a_in.size();) {
        char32_t l_cp;
        bool l_valid;
        l_pos += decodeUtf8(a_in, l_pos, l_cp, l_valid);
        if (!l_valid && a_mode == tConversion::kStrict) {
            setLastError(kErrorNoUnicodeTranslation);
            return false;
        }
        char16_t l_units[2];
        l_result.append(l_units, encodeUtf16(l_cp, l_units));
    }
    a_out += l_result;
    return true;
}

bool utf16ToUtf8(std::u16string_view a_in, std::string& a_out, tConversion a_mode) {
    std::string l_result;
    l_result.reserve(a_in.size());
    for (size_t l_pos = 0; l_pos < a_in.size(); ++l_pos) {
        char32_t l_cp = a_in[l_pos];
        if (l_cp >= 0xD800 && l_cp <= 0xDBFF && l_pos + 1 < a_in.size() &&
            a_in[l_pos + 1] >= 0xDC00 && a_in[l_pos + 1] <= 0xDFFF) {
            l_cp = 0x10000 + ((l_cp - 0xD800) << 10) + (a_in[l_pos + 1] - 0xDC00);
            ++l_pos;
        } else if (l_cp >= 0xD800 && l_cp <= 0xDFFF) {
            if (a_mode == tConversion::kStrict) {
                setLastError(kErrorNoUnicodeTranslation);
                return false;
            }
            l_cp = kReplacementCharacter;
        }
        char l_bytes[4];
        l_result.append(l_bytes, encodeUtf8(l_cp, l_bytes));
    }
    a_out += l_result;
    return true;
}

std::u16string toUtf16(std::string_view a_in) {
    std::u16string l_out;
    utf8ToUtf16(a_in, l_out, tConversion::kReplace);
    return l_out;
}

std::string toUtf8(std::u16string_view a_in) {
    std::string l_out;
    utf16ToUtf8(a_in, l_out, tConversion::kReplace);
    return l_out;
}

} // namespace qzplat
