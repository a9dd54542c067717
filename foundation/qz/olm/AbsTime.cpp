/*
 * Converts a 64.64 fixed-point time to a whole count of a unit since a chosen epoch, in exact
 * 128-bit integer arithmetic. The seconds are moved to the epoch, then scaled up for units of a
 * second or less, or divided for longer ones. Both ways leave a floor in l_whole and a remainder
 * in l_rest, with l_half as half a unit on the same scale, so one rounding step and one range
 * check serve all units.
 */
#include "foundation/qz/olm/AbsTime.h"

namespace qz::olm {
namespace {

using tU128 = unsigned __int128;
using tI128 = __int128;

constexpr tU128 kHalf = tU128{1} << 63;

// The offset is added to seconds since 1904. It is negative for 1970, the later epoch: 2082844800
// seconds become 0.
bool epochOffset(int32_t a_epochYear, int64_t& a_rOffset) {
    switch (a_epochYear) {
    case 1:
        a_rOffset = kSeconds0001To1904;
        return true;
    case 1601:
        a_rOffset = kSeconds1601To1904;
        return true;
    case 1970:
        a_rOffset = -kSeconds1904To1970;
        return true;
    default:
        return false;
    }
}

// Counts per second (a_rPerSecond) or seconds per unit (a_rPerUnit); one of them is 1.
bool unitScale(TimeUnit a_unit, uint64_t& a_rPerSecond, uint64_t& a_rPerUnit) {
    // Indexed by the TimeUnit value, so the order must match the enum; kPerUnit continues it from
    // 8.
    static constexpr uint64_t kPerSecond[] = {1000000000000000000u,
                                              1000000000000000u,
                                              1000000000000u,
                                              1000000000u,
                                              10000000u,
                                              1000000u,
                                              1000u,
                                              1u};
    static constexpr uint64_t kPerUnit[] = {60u, 3600u, 86400u};
    const auto l_index = static_cast<int32_t>(a_unit);
    a_rPerSecond = 1;
    a_rPerUnit = 1;
    if (l_index >= 0 && l_index <= 7) {
        a_rPerSecond = kPerSecond[l_index];
        return true;
    }
    if (l_index >= 8 && l_index <= 10) {
        a_rPerUnit = kPerUnit[l_index - 8];
        return true;
    }
    return false;
}

} // namespace

int64_t AbsTimeToCount(const AbsTime& a_time, int32_t a_epochYear, TimeUnit a_unit,
                       TimeRounding a_rounding, int32_t& a_rStatus) {
    int64_t l_offset;
    uint64_t l_perSecond;
    uint64_t l_perUnit;
    if (!epochOffset(a_epochYear, l_offset) || !unitScale(a_unit, l_perSecond, l_perUnit) ||
        (a_rounding != TimeRounding::kNearestEven && a_rounding != TimeRounding::kDown)) {
        a_rStatus = kTimeStatusUnrecognised;
        return 0;
    }
    // Whole seconds since the epoch (65 bits at most) and the fraction, exact.
    const tI128 l_seconds = tI128{a_time.m_seconds} + l_offset;
    tI128 l_whole;
    tU128 l_rest;
    tU128 l_half;
    if (l_perSecond != 1 || l_perUnit == 1) {
        // units = seconds * k + fraction * k / 2^64; the low 64 bits of fraction * k are left.
        const tU128 l_scaled = tU128{a_time.m_fraction} * l_perSecond;
        // The seconds have a magnitude below 2^64 and the factor is below 2^60, so the product
        // fits 128 bits. Negative times work because the fraction always counts upward: seconds -1
        // with fraction 2^63 gives -1000 + 500 = -500 milliseconds.
        l_whole =
            static_cast<tI128>(static_cast<tU128>(l_seconds) * l_perSecond + (l_scaled >> 64));
        l_rest = static_cast<uint64_t>(l_scaled);
        l_half = kHalf;
    } else {
        // units = floor(seconds / d), the rest in units of 2^-64 second against d / 2.
        const auto l_divisor = static_cast<tI128>(l_perUnit);
        l_whole = l_seconds / l_divisor;
        tI128 l_remainder = l_seconds % l_divisor;
        // C++ division truncates toward zero, but a floor is needed. For -1 second in minutes,
        // quotient 0 and remainder -1 become -1 and 59.
        if (l_remainder < 0) {
            l_remainder += l_divisor;
            l_whole -= 1;
        }
        l_rest = (static_cast<tU128>(l_remainder) << 64) | a_time.m_fraction;
        l_half = tU128{l_perUnit} << 63;
    }
    // kDown needs no step, as l_whole is already the floor. A tie moves only an odd count: 30
    // seconds round to 0 minutes, 90 seconds to 2.
    if (a_rounding == TimeRounding::kNearestEven &&
        (l_rest > l_half || (l_rest == l_half && (l_whole & 1) != 0))) {
        l_whole += 1;
    }
    // Checked after rounding, which can itself carry the count past INT64_MAX.
    if (l_whole < tI128{INT64_MIN} || l_whole > tI128{INT64_MAX}) {
        a_rStatus = kTimeStatusOutOfRange;
        return 0;
    }
    a_rStatus = 0;
    return static_cast<int64_t>(l_whole);
}

} // namespace qz::olm
