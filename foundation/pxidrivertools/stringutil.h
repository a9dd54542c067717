// Conversions between narrow and wide text and the two path functions of the driver tools.
//
// Both separators count in paths: the Windows-style sub-paths use '\', the paths that come from
// the platform (data and temporary folders) use '/'.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {

// Encoding selectors of utf8ToWide.
inline constexpr int32_t kEncodingAnsi = 0;
inline constexpr int32_t kEncodingUtf8 = 1;

// Conversion codes: the text holds a sequence that is invalid in its encoding, or the
// conversion failed otherwise.
inline constexpr int32_t kStatusInvalidText = -313325;
inline constexpr int32_t kStatusConversionFailed = -313328;

// The wide form of a NUL-terminated narrow text in the ANSI code page (kEncodingAnsi) or UTF-8
// (kEncodingUtf8); null gives an empty string. Invalid input is -313325, another conversion
// failure -313328, exhaustion -52000; a failure leaves a_rWide as it was. Nothing happens when
// the status holds an error.
void utf8ToWide(const char* a_pText, std::u16string& a_rWide, int32_t a_encoding,
                nQZQUOBES100::tStatus* a_pStatus);

// The UTF-8 form of a NUL-terminated wide text; null gives an empty string. The third argument
// is not read. Codes as for utf8ToWide (an unpaired surrogate is -313325).
void wideToNarrow(const char16_t* a_pText, std::string& a_rNarrow, int32_t a_ignored,
                  nQZQUOBES100::tStatus* a_pStatus);

// The last component of a path, trailing separators ignored ("" for a path of separators only).
std::string getFileName(std::string_view a_path);

// The folder of a path followed by one '\', trailing separators ignored: C:\Data\*.ini gives
// C:\Data\, C:\ gives C:\ and a text without a separator that text and '\'.
std::u16string getFolderPath(std::u16string_view a_path);

} // namespace nQzPxiDriverTools_1_0
