// Ordinal comparison of UTF-16 texts with case ignored: each unit is upper-cased on its own
// (Unicode simple mappings, independent of the user's locale) and compared by value. The
// locale-aware sorting of Windows cannot be reproduced here; this is the stand-in.
#pragma once

#include <string_view>

namespace qzplat {

// <0, 0 or >0. A NUL is an ordinary unit (below every other); a prefix sorts first.
int compareOrdinalIgnoreCase(std::u16string_view a_left, std::u16string_view a_right);

} // namespace qzplat
