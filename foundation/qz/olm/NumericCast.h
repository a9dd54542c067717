// Range-guarded integer conversions: the library keeps every length and size within 32 bits.
#pragma once

#include "foundation/qz/olm/Exception.h"

#include <type_traits>
#include <utility>

namespace qz::olm {

// a_value as tTo; OutOfRange when tTo cannot hold it.
template <class tTo, class tFrom> tTo NumericCast(tFrom a_value) {
    static_assert(std::is_integral_v<tTo> && std::is_integral_v<tFrom>);
    if (!std::in_range<tTo>(a_value)) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    return static_cast<tTo>(a_value);
}

} // namespace qz::olm
