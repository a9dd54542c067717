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

// Writes the UTF-8 form of one code point (U+FFFD for a surrogate or a value above U+10FFFF)
// and returns its length, 1 to 4.
size_t encodeUtf8(char32_t a_codePoint, char* a_out);

} // namespace qzplat
