/*
 * Converts text between UTF-8 and UTF-16, appending to the caller's string. Each conversion loop
 * alternates between a block copy of ASCII and a single code point passed through the scalar
 * decoding and encoding, so mostly-ASCII text takes the short path. Malformed input becomes the
 * replacement character, or in strict mode ends the conversion with the last error set and the
 * appended part removed. toUtf16 and toUtf8 use the replacing mode and do not report bad input.
 */
#include "platform/utf.h"

#include "platform/lasterror.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qzplat {

// Decodes the sequence at a_pos, which must lie inside a_in, and returns the number of bytes used.
// A malformed sequence returns the length of its well-formed start, or 1 for a bad lead byte, so
// the caller always advances and does not swallow the byte that broke it: E2 82 41 returns 2, and
// 41 is decoded next.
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
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (l_lead >= 0xC2 && l_lead <= 0xDF) {
        l_count = 1;
        l_cp = l_lead & 0x1F;
    } else if (l_lead >= 0xE0 && l_lead <= 0xEF) {
        l_count = 2;
        l_cp = l_lead & 0x0F;
        // The lead narrows the range of the second byte: after E0 a value below A0 would be
        // overlong, after ED one above 9F would give a surrogate.
        if (l_lead == 0xE0) {
            l_lo = 0xA0;
        } else if (l_lead == 0xED) {
            l_hi = 0x9F;
        }
    } else if (l_lead >= 0xF0 && l_lead <= 0xF4) {
        l_count = 3;
        l_cp = l_lead & 0x07;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // 0x10FFFF.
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
        // For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
        l_cp = (l_cp << 6) | (l_next & 0x3F);
    }
    a_cp = l_cp;
    a_valid = true;
    return l_i;
}

// Needs room for two units and a code point of at most 0x10FFFF. For 0x1F600 the remainder is
// 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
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
    // Surrogates and values past 0x10FFFF have no UTF-8 form, so they are replaced and the output
    // stays well-formed.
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

namespace {

// Widens the leading run of ASCII bytes, 16 at a time, and returns how many it took.
size_t widenAscii(const char* a_pIn, size_t a_size, char16_t* a_pOut) {
    size_t l_done = 0;
#ifdef __SSE2__
    const __m128i l_zero = _mm_setzero_si128();
    for (; l_done + 16 <= a_size; l_done += 16) {
        const __m128i l_bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a_pIn + l_done));
        if (_mm_movemask_epi8(l_bytes) != 0) {
            break;
        }
        auto* const l_pOut = reinterpret_cast<__m128i*>(a_pOut + l_done);
        // Interleaving with zero bytes makes each input byte the low half of a little-endian
        // 16-bit unit.
        _mm_storeu_si128(l_pOut, _mm_unpacklo_epi8(l_bytes, l_zero));
        _mm_storeu_si128(l_pOut + 1, _mm_unpackhi_epi8(l_bytes, l_zero));
    }
#else
    for (; l_done + 8 <= a_size; l_done += 8) {
        uint64_t l_word;
        std::memcpy(&l_word, a_pIn + l_done, sizeof l_word);
        if ((l_word & 0x8080808080808080u) != 0) {
            break;
        }
        for (size_t l_i = 0; l_i < 8; ++l_i) {
            a_pOut[l_done + l_i] = static_cast<unsigned char>(a_pIn[l_done + l_i]);
        }
    }
#endif
    // A block holding a non-ASCII byte is not taken at all, nor is a tail shorter than a block, so
    // the next byte may still be ASCII; the caller has to handle that case itself.
    return l_done;
}

// Narrows the leading run of ASCII units, 16 at a time, and returns how many it took.
size_t narrowAscii(const char16_t* a_pIn, size_t a_size, char* a_pOut) {
    size_t l_done = 0;
#ifdef __SSE2__
    // A bit under this mask means a unit of 0x80 or more.
    const __m128i l_high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i l_zero = _mm_setzero_si128();
    for (; l_done + 16 <= a_size; l_done += 16) {
        const auto* const l_pIn = reinterpret_cast<const __m128i*>(a_pIn + l_done);
        const __m128i l_first = _mm_loadu_si128(l_pIn);
        const __m128i l_second = _mm_loadu_si128(l_pIn + 1);
        const __m128i l_any = _mm_and_si128(_mm_or_si128(l_first, l_second), l_high);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(l_any, l_zero)) != 0xFFFF) {
            break;
        }
        // Every unit is below 0x80 by now, so the saturating pack changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a_pOut + l_done),
                         _mm_packus_epi16(l_first, l_second));
    }
#else
    for (; l_done + 4 <= a_size; l_done += 4) {
        uint64_t l_word;
        std::memcpy(&l_word, a_pIn + l_done, sizeof l_word);
        if ((l_word & 0xFF80FF80FF80FF80u) != 0) {
            break;
        }
        for (size_t l_i = 0; l_i < 4; ++l_i) {
            a_pOut[l_done + l_i] = static_cast<char>(a_pIn[l_done + l_i]);
        }
    }
#endif
    return l_done;
}

} // namespace

// Both conversions write straight into the caller's string, sized for the longest result and
// cut to the length written; a failed strict conversion cuts it back to where it was.
bool utf8ToUtf16(std::string_view a_in, std::u16string& a_out, tConversion a_mode) {
    const size_t l_start = a_out.size();
    a_out.resize(l_start + a_in.size()); // at most one unit per byte
    char16_t* const l_pBegin = a_out.data() + l_start;
    char16_t* l_pOut = l_pBegin;
    const char* const l_pIn = a_in.data();
    const size_t l_size = a_in.size();
    for (size_t l_pos = 0; l_pos < l_size;) {
        // The output never runs ahead of the input, so the space left at l_pOut covers whatever
        // blocks remain to be written.
        const size_t l_ascii = widenAscii(l_pIn + l_pos, l_size - l_pos, l_pOut);
        l_pos += l_ascii;
        l_pOut += l_ascii;
        // One code point, then the next try of the fast path.
        if (l_pos < l_size) {
            const auto l_lead = static_cast<unsigned char>(l_pIn[l_pos]);
            if (l_lead < 0x80) {
                *l_pOut++ = l_lead;
                ++l_pos;
                continue;
            }
            char32_t l_cp;
            bool l_valid;
            l_pos += decodeUtf8(a_in, l_pos, l_cp, l_valid);
            if (!l_valid && a_mode == tConversion::kStrict) {
                a_out.resize(l_start);
                setLastError(kErrorNoUnicodeTranslation);
                return false;
            }
            l_pOut += encodeUtf16(l_cp, l_pOut);
        }
    }
    a_out.resize(l_start + static_cast<size_t>(l_pOut - l_pBegin));
    return true;
}

bool utf16ToUtf8(std::u16string_view a_in, std::string& a_out, tConversion a_mode) {
    const size_t l_start = a_out.size();
    a_out.resize(l_start + 3 * a_in.size()); // at most three bytes per unit
    char* const l_pBegin = a_out.data() + l_start;
    char* l_pOut = l_pBegin;
    const char16_t* const l_pIn = a_in.data();
    const size_t l_size = a_in.size();
    for (size_t l_pos = 0; l_pos < l_size;) {
        const size_t l_ascii = narrowAscii(l_pIn + l_pos, l_size - l_pos, l_pOut);
        l_pos += l_ascii;
        l_pOut += l_ascii;
        if (l_pos >= l_size) {
            break;
        }
        char32_t l_cp = l_pIn[l_pos];
        if (l_cp < 0x80) {
            *l_pOut++ = static_cast<char>(l_cp);
            ++l_pos;
            continue;
        }
        // A high surrogate forms a pair only if a next unit exists and is a low one. Otherwise it
        // counts as unpaired, and the unit after it is examined afresh.
        if (l_cp >= 0xD800 && l_cp <= 0xDBFF && l_pos + 1 < l_size && l_pIn[l_pos + 1] >= 0xDC00 &&
            l_pIn[l_pos + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            l_cp = 0x10000 + ((l_cp - 0xD800) << 10) + (l_pIn[l_pos + 1] - 0xDC00);
            ++l_pos;
        } else if (l_cp >= 0xD800 && l_cp <= 0xDFFF) {
            if (a_mode == tConversion::kStrict) {
                a_out.resize(l_start);
                setLastError(kErrorNoUnicodeTranslation);
                return false;
            }
            l_cp = kReplacementCharacter;
        }
        ++l_pos;
        // A pair takes four bytes of the six reserved for its two units, so the size set at the
        // start is enough.
        l_pOut += encodeUtf8(l_cp, l_pOut);
    }
    a_out.resize(l_start + static_cast<size_t>(l_pOut - l_pBegin));
    return true;
}

std::u16string toUtf16(std::string_view a_in) {
    std::u16string l_out;
    utf8ToUtf16(a_in, l_out, tConversion::kReplace);
    return l_out;
}

// Unpaired surrogates turn into the replacement character, so converting back with toUtf16 need
// not restore the input.
std::string toUtf8(std::u16string_view a_in) {
    std::string l_out;
    utf16ToUtf8(a_in, l_out, tConversion::kReplace);
    return l_out;
}

} // namespace qzplat
