// Signed 128-bit integers, two's complement, for the 64.64 fixed-point time arithmetic.
#pragma once

#include <compare>
#include <cstdint>

namespace qz::olm {

class Int128 {
public:
    constexpr Int128() = default;
    constexpr Int128(int64_t a_high, uint64_t a_low) : m_low(a_low), m_high(a_high) {}
    static constexpr Int128 FromInt64(int64_t a_value) {
        return Int128(a_value < 0 ? -1 : 0, static_cast<uint64_t>(a_value));
    }
    static constexpr Int128 Max() { return Int128(INT64_MAX, UINT64_MAX); }
    static constexpr Int128 Min() { return Int128(INT64_MIN, 0); }

    // The 64.64 value of a number of seconds: fraction bits below 2^-64 dropped (toward zero),
    // negative values in two's complement. An infinity, a NaN or a finite value beyond the
    // range saturates to Max for a positive sign and to Min for a negative one.
    static Int128 FromDouble(double a_seconds);

    constexpr uint64_t low() const { return m_low; }
    constexpr int64_t high() const { return m_high; }

    // Wrapping arithmetic, as the machine does for 64 bits.
    Int128 operator-() const;
    friend Int128 operator+(const Int128& a_left, const Int128& a_right);
    friend Int128 operator-(const Int128& a_left, const Int128& a_right);
    friend Int128 operator*(const Int128& a_left, const Int128& a_right);
    // Truncates toward zero; Min / -1 wraps to Min; division by zero throws OutOfRange.
    friend Int128 operator/(const Int128& a_left, const Int128& a_right);
    // 128 bits or more clear the value (left) or fill it with the sign (right).
    Int128 operator<<(uint32_t a_bits) const;
    Int128 operator>>(uint32_t a_bits) const;

    friend constexpr bool operator==(const Int128&, const Int128&) = default;
    friend constexpr std::strong_ordering operator<=>(const Int128& a_left, const Int128& a_right) {
        if (a_left.m_high != a_right.m_high) {
            return a_left.m_high <=> a_right.m_high;
        }
        return a_left.m_low <=> a_right.m_low;
    }

private:
    uint64_t m_low = 0;
    int64_t m_high = 0;
};

} // namespace qz::olm
