// The one UTF-8/UTF-16 codec of the system.
//
// Two behaviours, as the Windows conversions have: strict (invalid input fails, last error
// 1113) and replacing (each maximal invalid sequence becomes U+FFFD).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qzplat {

enum class tConversion { kStrict, kReplace };

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the conversion of a_in to a_out. Strict: false on invalid input, a_out unchanged.
bool utf8ToUtf16(std::string_view a_in, std::u16string& a_out, tConversion a_mode);
bool utf16ToUtf8(std::u16string_view a_in, std::string& a_out, tConversion a_mode);

// Replacing conversions.
std::u16string toUtf16(std::string_view a_in);
std::string toUtf8(std::u16string_view a_in);

// Decodes the UTF-8 sequence at a_in[a_pos] (a_pos < a_in.size()) and returns the number of
// bytes it takes. An invalid sequence gives U+FFFD and a_rValid false, taking the maximal
// invalid subpart (at least one byte), as the replacing conversion does.
size_t decodeUtf8(std::string_view a_in, size_t a_pos, char32_t& a_rCodePoint, bool& a_rValid);

// Writes the UTF-16 form of one code point (one unit, or a surrogate pair above U+FFFF) and
// returns its length, 1 or 2.
size_t encodeUtf16(char32_t a_codePoint, char16_t* a_out);

// Writes the UTF-8 form of one code point (U+FFFD for a surrogate or a value above U+10FFFF)
// and returns its length, 1 to 4.
size_t encodeUtf8(char32_t a_codePoint, char* a_out);

} // namespace qzplat
