// The access code that switches an object into privileged mode when the host writes it to tag
// 0xB064000.
//
// The code is a secret: only its SHA-256 digest is kept, in the setting and in the program, and
// a written text is compared by digest in constant time, so the code itself appears in no
// setting, log, bag or error text. Setting: HKEY_LOCAL_MACHINE "SOFTWARE\Carvell\Ravelin",
// REG_SZ value "PrivilegedAccessCodeSha256", the 64 hexadecimal digits of the SHA-256 digest of
// the code's UTF-8 bytes. Without that value the code the system is delivered with holds; a
// value that cannot be read or is no such digest accepts no code at all. Read once, on first use.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr char kAccessCodeKey[] = "SOFTWARE\\Carvell\\Ravelin";
inline constexpr char kAccessCodeValue[] = "PrivilegedAccessCodeSha256";

using tAccessCodeDigest = std::array<unsigned char, 32>;

// Whether a_Text, as UTF-16 code units, is the configured access code.
bool isPrivilegedAccessCode(std::u16string_view a_Text);

// The digest the setting gives, read now (isPrivilegedAccessCode keeps its first reading): the
// delivered code's without the value, none when the value is unusable.
std::optional<tAccessCodeDigest> readAccessCodeDigest();

// Whether a_Text, as UTF-16 code units, is a code of that digest.
bool matchesAccessCodeDigest(std::u16string_view a_Text, const tAccessCodeDigest& a_Digest);

// Overwrites a text that may hold the code before it is freed.
void wipeAccessCodeText(std::u16string& a_rText);

} // namespace nQZPXISYSEXPERT_4_0_1
