/*
 * Does signed 128-bit arithmetic on the unsigned bit pattern: bitsOf joins the halves, the
 * operator works on them and fromBits splits the result. Sums, differences and products have the
 * same low 128 bits signed or unsigned, so they ignore the sign; division and right shift handle
 * it separately.
 */
#include "foundation/qz/olm/Int128.h"

#include "foundation/qz/olm/Exception.h"

#include <cmath>
#include <cstring>

namespace qz::olm {
namespace {

// Unsigned arithmetic throughout: it wraps by definition, and signed 128-bit multiplication
// would need run-time support that not every sanitizer build links.
using tU128 = unsigned __int128;

tU128 bitsOf(const Int128& a_value) {
    return (static_cast<tU128>(static_cast<uint64_t>(a_value.high())) << 64) | a_value.low();
}

Int128 fromBits(tU128 a_bits) {
    return Int128(static_cast<int64_t>(static_cast<uint64_t>(a_bits >> 64)),
                  static_cast<uint64_t>(a_bits));
}

bool negative(const Int128& a_value) {
    return a_value.high() < 0;
}

// The magnitude of Min is 2^127, which fits only because the result is unsigned.
tU128 magnitude(const Int128& a_value) {
    const tU128 l_bits = bitsOf(a_value);
    return negative(a_value) ? tU128{0} - l_bits : l_bits;
}

} // namespace

Int128 Int128::FromDouble(double a_seconds) {
    const bool l_negative = std::signbit(a_seconds);
    // 2^63 seconds do not fit 64 integer bits.
    if (!std::isfinite(a_seconds) || std::fabs(a_seconds) >= 9223372036854775808.0) {
        return l_negative ? Min() : Max();
    }
    uint64_t l_bits;
    std::memcpy(&l_bits, &a_seconds, sizeof(l_bits));
    const int l_exponent = static_cast<int>((l_bits >> 52) & 0x7FF);
    uint64_t l_mantissa = l_bits & ((uint64_t{1} << 52) - 1);
    // Normal numbers have an implied leading one bit; subnormals have none and use exponent 1
    // below.
    if (l_exponent != 0) {
        l_mantissa |= uint64_t{1} << 52;
    }
    // value = mantissa * 2^(exponent - 1075); in units of 2^-64 the shift is exponent - 1011.
    const int l_shift = (l_exponent == 0 ? 1 : l_exponent) - 1011;
    // For 1.0 the exponent field is 1023 and the shift 12, so 2^52 becomes 2^64: high 1, low 0.
    // The largest shift is 74, which puts 53 mantissa bits into 127 and leaves the sign bit clear.
    tU128 l_units = 0;
    if (l_shift >= 0) {
        l_units = static_cast<tU128>(l_mantissa) << l_shift;
    } else if (l_shift > -64) {
        l_units = static_cast<tU128>(l_mantissa >> -l_shift);
    }
    const Int128 l_value = fromBits(l_units);
    return l_negative ? -l_value : l_value;
}

Int128 Int128::operator-() const {
    return fromBits(tU128{0} - bitsOf(*this));
}

Int128 operator+(const Int128& a_left, const Int128& a_right) {
    return fromBits(bitsOf(a_left) + bitsOf(a_right));
}

Int128 operator-(const Int128& a_left, const Int128& a_right) {
    return fromBits(bitsOf(a_left) - bitsOf(a_right));
}

Int128 operator*(const Int128& a_left, const Int128& a_right) {
    return fromBits(bitsOf(a_left) * bitsOf(a_right));
}

Int128 operator/(const Int128& a_left, const Int128& a_right) {
    const tU128 l_divisor = magnitude(a_right);
    if (l_divisor == 0) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    // Dividing magnitudes truncates toward zero: -7 / 2 gives 3, then -3.
    const tU128 l_quotient = magnitude(a_left) / l_divisor;
    return negative(a_left) != negative(a_right) ? fromBits(tU128{0} - l_quotient)
                                                 : fromBits(l_quotient);
}

Int128 Int128::operator<<(uint32_t a_bits) const {
    return a_bits >= 128 ? Int128() : fromBits(bitsOf(*this) << a_bits);
}

Int128 Int128::operator>>(uint32_t a_bits) const {
    const tU128 l_fill = negative(*this) ? ~tU128{0} : tU128{0};
    if (a_bits >= 128) {
        return fromBits(l_fill);
    }
    // A shift by 0 would move the fill by 128 bits below, which is undefined.
    if (a_bits == 0) {
        return *this;
    }
    // The unsigned shift brings in zeros at the top; the fill puts copies of the sign there.
    return fromBits((bitsOf(*this) >> a_bits) | (l_fill << (128 - a_bits)));
}

} // namespace qz::olm
