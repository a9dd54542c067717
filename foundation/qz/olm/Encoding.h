// Conversions between wide text and the system ANSI code page (or a named encoding), and
// from wide text to UTF-8.
#pragma once

#include "foundation/qz/olm/StringBase.h"

#include <string>
#include <string_view>

namespace qz::olm {

// Encoding names: "" is the system ANSI code page, "US-ASCII" code page 20127 and "cp932"
// code page 932; any other name throws InvalidLocale. The whole source is converted,
// embedded NULs included; a conversion the system refuses throws osdep::WinError.
NarrowString WideToNarrowString(const WideString& a_text, const char* a_encoding = "");
WideString NarrowToWideString(std::string_view a_text, const char* a_encoding = "");

// UTF-8 of a NUL-terminated wide text (null gives an empty text). A surrogate pair becomes one
// four-byte sequence, a lone surrogate U+FFFD.
std::string WideToUtf8(const char16_t* a_text);

} // namespace qz::olm
