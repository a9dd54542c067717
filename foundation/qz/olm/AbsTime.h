// Absolute times: seconds since 1904-01-01 00:00:00 UTC as a signed 64.64 fixed-point number
// (the fraction in units of 2^-64 second), and their conversion to counts of a unit.
#pragma once

#include "foundation/qz/olm/Int128.h"

#include <cstdint>

namespace qz::olm {

struct AbsTime {
    uint64_t m_fraction;
    int64_t m_seconds;
};
static_assert(sizeof(AbsTime) == 16);

// The time that is not valid: only the sign bit of the 128 bits set.
inline constexpr AbsTime kInvalidAbsTime = {0, INT64_MIN};

inline constexpr Int128 ToInt128(const AbsTime& a_time) {
    return Int128(a_time.m_seconds, a_time.m_fraction);
}
inline constexpr AbsTime ToAbsTime(const Int128& a_value) {
    return AbsTime{a_value.low(), a_value.high()};
}

// Whole seconds between the 1904 epoch and the others.
inline constexpr int64_t kSeconds1904To1970 = 2082844800;
inline constexpr int64_t kSeconds1601To1904 = 9561628800;
inline constexpr int64_t kSeconds0001To1904 = 60052752000;

// Units a time converts to, with their counts per second (or seconds per unit).
enum class TimeUnit : int32_t {
    kAttosecond = 0,        // 10^18 per second
    kFemtosecond = 1,       // 10^15
    kPicosecond = 2,        // 10^12
    kNanosecond = 3,        // 10^9
    kHundredNanosecond = 4, // 10^7, the unit of Windows file times
    kMicrosecond = 5,       // 10^6
    kMillisecond = 6,       // 10^3
    kSecond = 7,
    kMinute = 8, // 60 s
    kHour = 9,   // 3600 s
    kDay = 10,   // 86400 s
};

enum class TimeRounding : int32_t {
    kNearestEven = 0, // halves go to the even count
    kDown = 1,        // toward minus infinity
};

inline constexpr int32_t kTimeStatusOutOfRange = -50175;
inline constexpr int32_t kTimeStatusUnrecognised = -50003;

// The count of a_unit since 1-01-01, 1601-01-01 or 1970-01-01 (a_epochYear, UTC), reduced to
// whole units by a_rounding. a_rStatus: 0, kTimeStatusOutOfRange when the count does not fit
// 64 signed bits, kTimeStatusUnrecognised for another epoch, unit or rounding (count 0 then).
int64_t AbsTimeToCount(const AbsTime& a_time, int32_t a_epochYear, TimeUnit a_unit,
                       TimeRounding a_rounding, int32_t& a_rStatus);

} // namespace qz::olm
