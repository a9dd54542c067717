// An integer whose arithmetic throws OutOfRange instead of leaving its type's range.
#pragma once

#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/NumericCast.h"

#include <type_traits>

namespace qz::olm {

// Holds one integer and checks its range on conversion from another type, on addition and on
// multiplication. The operators take both operands by value, so a plain integer beside a
// SafeInteger converts implicitly and is checked as well.
template <class tValue> class SafeInteger {
    static_assert(std::is_integral_v<tValue>);

public:
    constexpr SafeInteger(tValue a_value) : m_value(a_value) {}
    // Any integer whose value tValue can hold.
    template <class tOther, class = std::enable_if_t<!std::is_same_v<tOther, tValue>>>
    SafeInteger(tOther a_value) : m_value(NumericCast<tValue>(a_value)) {}

    constexpr tValue value() const { return m_value; }

    friend SafeInteger operator+(SafeInteger a_left, SafeInteger a_right) {
        tValue l_result;
        // The builtin reports whether the exact sum fits, without signed overflow taking place:
        // for uint32_t, 0xFFFFFFFF + 1 throws and does not become 0.
        if (__builtin_add_overflow(a_left.m_value, a_right.m_value, &l_result)) {
            QZ_OLM_THROW(exception::OutOfRange);
        }
        return l_result;
    }
    friend SafeInteger operator*(SafeInteger a_left, SafeInteger a_right) {
        tValue l_result;
        if (__builtin_mul_overflow(a_left.m_value, a_right.m_value, &l_result)) {
            QZ_OLM_THROW(exception::OutOfRange);
        }
        return l_result;
    }

private:
    tValue m_value;
};

} // namespace qz::olm
