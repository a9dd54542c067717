/*
 * Checks conversions between absolute times, calendar fields and unit counts, along with the
 * 128-bit arithmetic type. An absolute time holds whole seconds since 1904 and a fraction in units
 * of 2^-64 second, so helpers shift Unix seconds to that epoch. Calendar results depend on the
 * time zone, and outside the Unix range also on the current date, so tests fix these before
 * converting. The integer tests cover carries between the two 64-bit halves, shifts across them
 * and overflow.
 */
#include "foundation/qz/olm/AbsTime.h"
#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/Int128.h"
#include "foundation/qz/olm/osdep/LocalDateTime.h"

#include "platform/calendar.h"

#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qz::olm;
using exception::OutOfRange;
using osdep::AbsTimeToLocalDateTime;
using osdep::LocalDateTimeToAbsTime;
using qztest::kZoneCentralEurope;
using qztest::kZoneUtc;
using qztest::ScopedTimeZone;
using qztest::unixSeconds;

// The fraction counts 2^-64 of a second, so 2^63 is exactly half a second.
constexpr uint64_t kHalf = uint64_t{1} << 63;

// The fraction always moves forward from the second, even before the epoch: absTime(-1, kHalf) is
// half a second before 1970, not one and a half.
AbsTime absTime(int64_t a_unixSeconds, uint64_t a_fraction = 0) {
    return AbsTime{a_fraction, a_unixSeconds + kSeconds1904To1970};
}

std::tm fields(int a_year, int a_month, int a_day, int a_hour = 0, int a_minute = 0,
               int a_second = 0) {
    std::tm l_fields{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    l_fields.tm_year = a_year - 1900;
    l_fields.tm_mon = a_month - 1;
    l_fields.tm_mday = a_day;
    l_fields.tm_hour = a_hour;
    l_fields.tm_min = a_minute;
    l_fields.tm_sec = a_second;
    // Leaves daylight saving to the conversion, which lets one helper serve both the July and the
    // January cases.
    l_fields.tm_isdst = -1;
    return l_fields;
}

// "Now" for the file-time path's bias, restored afterwards.
class ScopedNow {
public:
    explicit ScopedNow(int64_t a_now) { qzplat::setCalendarNowForTesting(a_now); }
    // This clears the override and does not return to an earlier one, so two of these objects must
    // not overlap.
    ~ScopedNow() { qzplat::setCalendarNowForTesting(std::nullopt); }
};

TEST(OlmLocalDateTime, FieldsToAbsTime) {
    const ScopedTimeZone l_zone(kZoneUtc);
    const AbsTime l_time = LocalDateTimeToAbsTime(fields(2024, 3, 1));
    // The offset is written out, not taken from kSeconds1904To1970, so a wrong constant would be
    // noticed. It is 24107 days of 86400 seconds.
    EXPECT_EQ(l_time.m_seconds, unixSeconds(2024, 3, 1) + 2082844800);
    EXPECT_EQ(l_time.m_fraction, 0u);
    EXPECT_EQ(LocalDateTimeToAbsTime(fields(2024, 2, 30)).m_seconds,
              unixSeconds(2024, 3, 1) + 2082844800)
        << "fields are normalised";
    // The first accepted time is one second after the Unix epoch; the epoch itself and anything
    // before it throw. The last accepted second ends the year 3000.
    EXPECT_EQ(LocalDateTimeToAbsTime(fields(1970, 1, 1, 0, 0, 1)).m_seconds, 2082844801);
    EXPECT_THROW(LocalDateTimeToAbsTime(fields(1970, 1, 1)), OutOfRange) << "the epoch itself";
    EXPECT_THROW(LocalDateTimeToAbsTime(fields(1969, 12, 31, 23, 59, 59)), OutOfRange);
    EXPECT_THROW(LocalDateTimeToAbsTime(fields(3001, 1, 1)), OutOfRange);
    EXPECT_NO_THROW(LocalDateTimeToAbsTime(fields(3000, 12, 31, 23, 59, 59)));

    const ScopedTimeZone l_europe(kZoneCentralEurope);
    EXPECT_EQ(LocalDateTimeToAbsTime(fields(2024, 7, 1, 12)).m_seconds,
              unixSeconds(2024, 7, 1, 10) + 2082844800);
    EXPECT_EQ(LocalDateTimeToAbsTime(fields(2024, 1, 15, 12)).m_seconds,
              unixSeconds(2024, 1, 15, 11) + 2082844800);
    // The limit applies after conversion to UTC: the fields lie in 1970, but one hour of offset
    // moves them into 1969.
    EXPECT_THROW(LocalDateTimeToAbsTime(fields(1970, 1, 1, 0, 30)), OutOfRange)
        << "23:30 UTC the day before";
}

TEST(OlmLocalDateTime, RoundingTable) {
    const ScopedTimeZone l_zone(kZoneUtc);
    struct tCase {
        int64_t seconds; // since 2024-03-01 00:00:00
        uint64_t fraction;
        bool round;
        int expectedSecond;
    };
    // An exact half goes to the even second: 0.5 becomes 0 and 1.5 becomes 2. One unit more than
    // half rounds 0 up to 1. Without rounding the fraction is dropped, even at its largest value.
    const tCase l_cases[] = {
        {0, kHalf, true, 0},       {0, kHalf, false, 0},       {1, kHalf, true, 2},
        {1, kHalf, false, 1},      {0, kHalf + 1, true, 1},    {0, kHalf - 1, true, 0},
        {0, UINT64_MAX, false, 0}, {58, UINT64_MAX, true, 59}, {0, 0, true, 0},
    };
    for (const tCase& l_case : l_cases) {
        const std::tm l_fields = AbsTimeToLocalDateTime(
            absTime(unixSeconds(2024, 3, 1) + l_case.seconds, l_case.fraction), l_case.round);
        EXPECT_EQ(l_fields.tm_sec, l_case.expectedSecond)
            << l_case.seconds << " + " << l_case.fraction << (l_case.round ? " round" : " down");
        EXPECT_EQ(l_fields.tm_min, 0);
        EXPECT_EQ(l_fields.tm_mday, 1);
    }
    // Rounding up crosses into the next day.
    const std::tm l_next =
        AbsTimeToLocalDateTime(absTime(unixSeconds(2024, 2, 29, 23, 59, 59), kHalf), true);
    // 59.5 is a tie beside an odd second, so it rises to 60 and carries through minute, hour and
    // day. Month 2 is March, since months count from 0.
    EXPECT_EQ(l_next.tm_mon, 2);
    EXPECT_EQ(l_next.tm_mday, 1);
    EXPECT_EQ(l_next.tm_sec, 0);
}

TEST(OlmLocalDateTime, DayOfYearOnBothPaths) {
    const ScopedTimeZone l_zone(kZoneUtc);
    struct tCase {
        int year;
        int month;
        int day;
        int yday;
        int isdst; // -1 marks the file-time path
    };
    // The day of the year counts from 0, so 1 March is 31 + 29 = 60 in a leap year and 59
    // otherwise. The years 1900 and 5000 are divisible by 100 but not by 400 and have no leap day,
    // while 2000 and 4000 have one.
    const tCase l_cases[] = {
        {2024, 3, 1, 60, 0},  {2023, 3, 1, 59, 0},  {2024, 12, 31, 365, 0},  {2000, 3, 1, 60, 0},
        {1960, 3, 1, 60, -1}, {1900, 3, 1, 59, -1}, {1969, 12, 31, 364, -1}, {1601, 1, 1, 0, -1},
        {4000, 3, 1, 60, -1}, {5000, 3, 1, 59, -1}, {9999, 12, 31, 364, -1}, {1970, 1, 1, 0, 0},
    };
    for (const tCase& l_case : l_cases) {
        // A time of day is added so that a conversion which mixes up days and seconds shows in the
        // hour, minute and second as well.
        const std::tm l_fields = AbsTimeToLocalDateTime(
            absTime(unixSeconds(l_case.year, l_case.month, l_case.day, 13, 14, 15)), true);
        EXPECT_EQ(l_fields.tm_yday, l_case.yday) << l_case.year << "-" << l_case.month;
        EXPECT_EQ(l_fields.tm_isdst, l_case.isdst) << l_case.year;
        EXPECT_EQ(l_fields.tm_year, l_case.year - 1900);
        EXPECT_EQ(l_fields.tm_mon, l_case.month - 1);
        EXPECT_EQ(l_fields.tm_mday, l_case.day);
        EXPECT_EQ(l_fields.tm_hour, 13);
        EXPECT_EQ(l_fields.tm_min, 14);
        EXPECT_EQ(l_fields.tm_sec, 15);
    }
    // 1601-01-01 was a Monday, 1969-12-31 a Wednesday.
    EXPECT_EQ(AbsTimeToLocalDateTime(absTime(unixSeconds(1601, 1, 1)), false).tm_wday, 1);
    EXPECT_EQ(AbsTimeToLocalDateTime(absTime(unixSeconds(1969, 12, 31)), false).tm_wday, 3);
}

TEST(OlmLocalDateTime, OutsideTheFileTimeRangeThrows) {
    const ScopedTimeZone l_zone(kZoneUtc);
    // One second before 1601, where Windows file time begins.
    EXPECT_THROW(AbsTimeToLocalDateTime(absTime(unixSeconds(1600, 12, 31, 23, 59, 59)), true),
                 OutOfRange);
    EXPECT_THROW(AbsTimeToLocalDateTime(absTime(unixSeconds(10000, 1, 1)), true), OutOfRange);
    EXPECT_THROW(AbsTimeToLocalDateTime(kInvalidAbsTime, true), OutOfRange);
    // Rounding this fraction up would carry into seconds that are already at their maximum, so the
    // value has to be rejected without overflowing.
    EXPECT_THROW(AbsTimeToLocalDateTime(AbsTime{UINT64_MAX, INT64_MAX}, true), OutOfRange);
}

TEST(OlmLocalDateTime, DaylightSavingZone) {
    const ScopedTimeZone l_zone(kZoneCentralEurope);
    const std::tm l_summer = AbsTimeToLocalDateTime(absTime(unixSeconds(2024, 7, 1, 10)), true);
    EXPECT_EQ(l_summer.tm_hour, 12);
    EXPECT_EQ(l_summer.tm_isdst, 1);
    const std::tm l_winter = AbsTimeToLocalDateTime(absTime(unixSeconds(2024, 1, 15, 10)), true);
    EXPECT_EQ(l_winter.tm_hour, 11);
    EXPECT_EQ(l_winter.tm_isdst, 0);

    // Before 1970 the bias is the one in force now, whatever the season of the time itself.
    const AbsTime l_old = absTime(unixSeconds(1960, 1, 15, 10));
    {
        // A July date makes the current offset two hours, so 10:00 UTC on a January day in 1960
        // reads 12:00.
        const ScopedNow l_now(unixSeconds(2024, 7, 1));
        EXPECT_EQ(AbsTimeToLocalDateTime(l_old, true).tm_hour, 12);
    }
    {
        const ScopedNow l_now(unixSeconds(2024, 12, 1));
        EXPECT_EQ(AbsTimeToLocalDateTime(l_old, true).tm_hour, 11);
        // With one hour of offset, 22:30 UTC is still 23:30 on the last day of 9999. An hour later
        // the UTC time remains in range, but the local time does not.
        EXPECT_EQ(AbsTimeToLocalDateTime(absTime(unixSeconds(9999, 12, 31, 22, 30)), true).tm_hour,
                  23);
        EXPECT_THROW(AbsTimeToLocalDateTime(absTime(unixSeconds(9999, 12, 31, 23, 30)), true),
                     OutOfRange)
            << "local time in the year 10000";
    }
}

TEST(OlmAbsTimeToCount, Table) {
    struct tCase {
        AbsTime time;
        int32_t epoch;
        TimeUnit unit;
        TimeRounding rounding;
        // Zero whenever the status reports an error, so a caller must look at the status to tell
        // it from a real zero.
        int64_t count;
        int32_t status;
    };
    const AbsTime l_epoch1970 = absTime(0);
    // Ties go to the even count: 90 seconds are 1.5 minutes and give 2, 150 seconds are 2.5 and
    // also give 2, and -90 gives -2.
    const auto l_near = TimeRounding::kNearestEven;
    // Down means towards minus infinity, not towards zero: -30 seconds are -0.5 minutes and give
    // -1.
    const auto l_down = TimeRounding::kDown;
    // Range is judged on the final count. Ten seconds are 10^19 attoseconds, above the 64-bit
    // limit of about 9.22 * 10^18, so they fail. INT64_MAX seconds shifted to 1601 overflow when
    // counted in seconds but fit when counted in days, so the shifted sum must not be cut to 64
    // bits before dividing. The expected day count splits its division to avoid that same
    // overflow.
    const tCase l_cases[] = {
        {l_epoch1970, 1970, TimeUnit::kSecond, l_near, 0, 0},
        {l_epoch1970, 1601, TimeUnit::kHundredNanosecond, l_near, 116444736000000000, 0},
        {l_epoch1970, 1, TimeUnit::kDay, l_down, 719162, 0},
        {AbsTime{0, 0}, 1970, TimeUnit::kSecond, l_down, -2082844800, 0},
        {absTime(1, kHalf), 1970, TimeUnit::kMillisecond, l_near, 1500, 0},
        {absTime(1), 1970, TimeUnit::kAttosecond, l_near, 1000000000000000000, 0},
        {absTime(0, kHalf), 1970, TimeUnit::kAttosecond, l_near, 500000000000000000, 0},
        {absTime(0, 1), 1970, TimeUnit::kAttosecond, l_near, 0, 0},
        {absTime(0, 1u << 10), 1970, TimeUnit::kAttosecond, l_near, 56, 0}, // 55.51 as
        {absTime(-1, UINT64_MAX), 1970, TimeUnit::kNanosecond, l_down, -1, 0},
        {absTime(-1, UINT64_MAX), 1970, TimeUnit::kNanosecond, l_near, 0, 0},
        {absTime(10), 1970, TimeUnit::kAttosecond, l_near, 0, kTimeStatusOutOfRange},
        {absTime(90), 1970, TimeUnit::kMinute, l_near, 2, 0},  // 1.5 to even
        {absTime(150), 1970, TimeUnit::kMinute, l_near, 2, 0}, // 2.5 to even
        {absTime(150), 1970, TimeUnit::kMinute, l_down, 2, 0},
        {absTime(30, 1), 1970, TimeUnit::kMinute, l_near, 1, 0},
        {absTime(-30), 1970, TimeUnit::kMinute, l_down, -1, 0},
        {absTime(-30), 1970, TimeUnit::kMinute, l_near, 0, 0},
        {absTime(-90), 1970, TimeUnit::kMinute, l_near, -2, 0},
        {absTime(7200), 1970, TimeUnit::kHour, l_down, 2, 0},
        {absTime(-1), 1970, TimeUnit::kDay, l_down, -1, 0},
        {kInvalidAbsTime, 1970, TimeUnit::kSecond, l_down, 0, kTimeStatusOutOfRange},
        {AbsTime{0, INT64_MAX}, 1601, TimeUnit::kSecond, l_down, 0, kTimeStatusOutOfRange},
        {AbsTime{0, INT64_MAX}, 1601, TimeUnit::kDay, l_down,
         (INT64_MAX / 86400) + (kSeconds1601To1904 + INT64_MAX % 86400) / 86400, 0},
        {l_epoch1970, 1904, TimeUnit::kSecond, l_near, 0, kTimeStatusUnrecognised},
        {l_epoch1970, 1970, static_cast<TimeUnit>(11), l_near, 0, kTimeStatusUnrecognised},
        {l_epoch1970, 1970, TimeUnit::kSecond, static_cast<TimeRounding>(2), 0,
         kTimeStatusUnrecognised},
    };
    for (size_t l_i = 0; l_i < std::size(l_cases); ++l_i) {
        const tCase& l_case = l_cases[l_i];
        // Starts as nonzero so that a successful row fails if the function forgets to write the
        // status.
        int32_t l_status = 1;
        const int64_t l_count =
            AbsTimeToCount(l_case.time, l_case.epoch, l_case.unit, l_case.rounding, l_status);
        EXPECT_EQ(l_status, l_case.status) << "case " << l_i;
        EXPECT_EQ(l_count, l_case.count) << "case " << l_i;
    }
}

TEST(OlmInt128, FromDouble) {
    struct tCase {
        double value;
        Int128 expected;
    };
    const double l_inf = std::numeric_limits<double>::infinity();
    const double l_nan = std::numeric_limits<double>::quiet_NaN();
    // The high half is the floor and the low half a positive fraction, so -1.5 is stored as -2
    // plus one half. Values below 2^-64 in size vanish, and those from 2^63 upwards stop at the
    // maximum. NaN has no order, so its sign bit picks the limit.
    const tCase l_cases[] = {
        {1.5, Int128(1, kHalf)},
        {-1.5, Int128(-2, kHalf)},
        {0.0, Int128()},
        {-0.0, Int128()},
        {std::ldexp(1.0, -64), Int128(0, 1)},
        {-std::ldexp(1.0, -64), Int128(-1, UINT64_MAX)},
        {std::ldexp(1.0, -65), Int128()},
        {std::ldexp(1.0, 62), Int128(int64_t{1} << 62, 0)},
        {std::ldexp(1.0, 63), Int128::Max()},
        {-std::ldexp(1.0, 63), Int128::Min()},
        {1e300, Int128::Max()},
        {l_inf, Int128::Max()},
        {-l_inf, Int128::Min()},
        {l_nan, Int128::Max()},
        {-l_nan, Int128::Min()},
        {std::numeric_limits<double>::denorm_min(), Int128()},
        {3600.25, Int128(3600, uint64_t{1} << 62)},
    };
    for (const tCase& l_case : l_cases) {
        const Int128 l_value = Int128::FromDouble(l_case.value);
        // The halves are compared separately, so a failure shows whether the whole part or the
        // fraction is wrong.
        EXPECT_EQ(l_value.high(), l_case.expected.high()) << l_case.value;
        EXPECT_EQ(l_value.low(), l_case.expected.low()) << l_case.value;
    }
}

TEST(OlmInt128, CarriesAndShifts) {
    const Int128 l_one(0, 1);
    const Int128 l_allOnes(-1, UINT64_MAX);
    // The low half wraps to 0 and must carry 1 into the high half; the subtraction below borrows
    // it back.
    EXPECT_EQ(Int128(0, UINT64_MAX) + l_one, Int128(1, 0));
    EXPECT_EQ(Int128(1, 0) - l_one, Int128(0, UINT64_MAX));
    // Addition wraps at the ends, unlike FromDouble, which stops there.
    EXPECT_EQ(Int128::Max() + l_one, Int128::Min());
    EXPECT_EQ(-l_one, l_allOnes);
    EXPECT_EQ(-Int128(1, 0), Int128(-1, 0));
    // Two's complement has no positive partner for the minimum, so negating it gives the same
    // value.
    EXPECT_EQ(-Int128::Min(), Int128::Min());
    // The integer goes into the low half with its sign spread over the high one, whereas
    // FromDouble puts whole numbers in the high half.
    EXPECT_EQ(Int128::FromInt64(-5), Int128(-1, static_cast<uint64_t>(-5)));

    EXPECT_EQ(l_one << 0, l_one);
    EXPECT_EQ(l_one << 63, Int128(0, kHalf));
    // At 64 the bit changes halves. C++ leaves shifting a 64-bit value by 64 or more undefined, so
    // this count and those of 128 and above need their own handling.
    EXPECT_EQ(l_one << 64, Int128(1, 0));
    EXPECT_EQ(l_one << 127, Int128::Min());
    EXPECT_EQ(l_one << 128, Int128());
    EXPECT_EQ(l_allOnes << 200, Int128());
    EXPECT_EQ(Int128(1, 0) >> 1, Int128(0, kHalf));
    EXPECT_EQ(Int128(1, 0) >> 64, l_one);
    EXPECT_EQ(Int128::Max() >> 127, Int128());
    // Right shifts copy the sign: the high half becomes -1, and from 127 places on only ones
    // remain. A positive value ends at 0.
    EXPECT_EQ(Int128::Min() >> 63, Int128(-1, 0));
    EXPECT_EQ(Int128::Min() >> 127, l_allOnes);
    EXPECT_EQ(Int128::Min() >> 128, l_allOnes);
    EXPECT_EQ(Int128(5, 0) >> 128, Int128());

    EXPECT_EQ(Int128(0, uint64_t{1} << 32) * Int128(0, uint64_t{1} << 32), Int128(1, 0));
    // (2^64 - 1)^2 is 2^128 - 2^65 + 1. Modulo 2^128 the high half is 2^64 - 2, read as -2, and
    // the low half is 1.
    EXPECT_EQ(Int128(0, UINT64_MAX) * Int128(0, UINT64_MAX), Int128(-2, 1));
    EXPECT_EQ(l_allOnes * Int128(0, 5), Int128::FromInt64(-5));
    EXPECT_EQ(Int128(1, 0) / Int128(0, 2), Int128(0, kHalf));
    // Division cuts towards zero, so -3.5 becomes -3 and not -4, unlike the downward rounding of
    // time counts.
    EXPECT_EQ(Int128::FromInt64(-7) / Int128::FromInt64(2), Int128::FromInt64(-3));
    EXPECT_EQ(Int128::FromInt64(7) / Int128::FromInt64(-2), Int128::FromInt64(-3));
    // The true quotient, 2^127, is one above the maximum and wraps to the minimum; only a zero
    // divisor throws.
    EXPECT_EQ(Int128::Min() / l_allOnes, Int128::Min());
    EXPECT_THROW(l_one / Int128(), OutOfRange);
    // The high halves compare as signed and the low ones as unsigned, so a full low half still
    // ranks below a high half of 1.
    EXPECT_LT(Int128::Min(), Int128(-1, UINT64_MAX));
    EXPECT_LT(Int128(0, UINT64_MAX), Int128(1, 0));
}

} // namespace
