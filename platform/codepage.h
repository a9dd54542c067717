// Code-page conversions in the manner of the Windows calls. The ANSI code page is UTF-8; code
// page 20127 is US-ASCII; code page 932 goes through glibc's iconv (CP932). UTF-8 itself goes
// through the one codec of platform/utf.h.
#pragma once

#include "platform/wintypes.h"

namespace qzplat {

inline constexpr uint32_t kCodePageAnsi = 0;
inline constexpr uint32_t kCodePageShiftJis = 932;
inline constexpr uint32_t kCodePageUsAscii = 20127;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Invalid input fails (error 1113) instead of becoming U+FFFD (or '?' on the narrow side).
inline constexpr uint32_t kMbErrInvalidChars = 0x8;
inline constexpr uint32_t kWcErrInvalidChars = 0x80;

// The code page that kCodePageAnsi selects.
uint32_t ansiCodePage();

// A source length of -1 takes the text with its NUL. A destination length of 0 only counts.
// Answers the units written (or needed), or 0 with the last error set: 87 for a bad argument,
// code page or flag, 122 when the destination is too small, 1113 for invalid input under the
// strict flag. An empty source is a bad argument, as on Windows.
int32_t multiByteToWideChar(uint32_t a_codePage, uint32_t a_flags, const char* a_src,
                            int32_t a_srcLength, char16_t* a_dst, int32_t a_dstLength);
int32_t wideCharToMultiByte(uint32_t a_codePage, uint32_t a_flags, const char16_t* a_src,
                            int32_t a_srcLength, char* a_dst, int32_t a_dstLength);

} // namespace qzplat
