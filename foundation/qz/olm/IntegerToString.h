// Text form of an integer in bases 2 to 36, upper-case digits.
#pragma once

#include "foundation/qz/olm/StringBase.h"

#include <cstdint>

namespace qz::olm {

// Throws UnableToConvert for a base outside 2..36.
WideString IntegerToString(uint64_t a_value, uint32_t a_base);
// A negative value is "-" and its magnitude in base 10, its unsigned 64-bit pattern otherwise.
WideString IntegerToString(int64_t a_value, uint32_t a_base);

} // namespace qz::olm
