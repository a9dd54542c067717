/*
 * Pins the 64-bit C time calls and the file-time conversions to fixed values at the edges of their
 * ranges. Scope objects fix the time zone, and a hook supplies the current time for the local
 * conversion. Two helpers turn a 64-bit tick count into a FILETIME and back, so expected values
 * stay plain numbers.
 */
#include "platform/calendar.h"
#include "platform/lasterror.h"

#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace {

using namespace qzplat;
using qztest::unixSeconds;

// A tick is 100 ns: 11644473600 seconds between the two epochs times 10000000.
constexpr uint64_t kTicks1601To1970 = 116444736000000000;

FILETIME fileTime(uint64_t a_ticks) {
    return FILETIME{static_cast<DWORD>(a_ticks), static_cast<DWORD>(a_ticks >> 32)};
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t ticksOf(const FILETIME& a_time) {
    return (uint64_t{a_time.dwHighDateTime} << 32) | a_time.dwLowDateTime;
}

TEST(PlatformCalendar, SixtyFourBitCallsCover1970To3000) {
    const qztest::ScopedTimeZone l_zone(qztest::kZoneUtc);
    std::tm l_fields;
    EXPECT_EQ(localtime64(&l_fields, 0), 0);
    EXPECT_EQ(l_fields.tm_year, 70);
    EXPECT_EQ(localtime64(&l_fields, -1), EINVAL) << "before 1970";
    EXPECT_EQ(l_fields.tm_year, -1);
    EXPECT_EQ(l_fields.tm_mday, -1);
    // The last accepted second is 23:59:59 on 31 December 3000; tm_year counts from 1900, hence
    // 1100.
    EXPECT_EQ(localtime64(&l_fields, 32535215999), 0);
    EXPECT_EQ(l_fields.tm_year, 1100);
    EXPECT_EQ(localtime64(&l_fields, 32535216000), EINVAL) << "after 3000";

    // 30 February 2024 rolls over to 1 March, because that February has 29 days.
    std::tm l_local{};
    l_local.tm_year = 124;
    l_local.tm_mon = 1;
    l_local.tm_mday = 30;
    l_local.tm_isdst = -1;
    EXPECT_EQ(mktime64(&l_local), unixSeconds(2024, 3, 1));
    EXPECT_EQ(l_local.tm_mon, 2) << "normalised";
    l_local = std::tm{};
    l_local.tm_year = 69;
    l_local.tm_mon = 11;
    l_local.tm_mday = 31;
    // Midnight on that day would be -86400, so -1 here is the failure value and not a time.
    EXPECT_EQ(mktime64(&l_local), -1);
    l_local.tm_year = 1101;
    EXPECT_EQ(mktime64(&l_local), -1);
}

TEST(PlatformCalendar, FileTimeFields) {
    struct tCase {
        uint64_t ticks;
        SYSTEMTIME fields;
    };
    // SYSTEMTIME puts the day of the week, with Sunday as 0, before the day. Fractions are cut,
    // not rounded: 12345678 ticks are 1.2345678 s and give 1 s and 234 ms.
    const tCase l_cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {kTicks1601To1970, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {kTicks1601To1970 + 12345678, {1970, 1, 4, 1, 0, 0, 1, 234}},
        {(uint64_t(unixSeconds(2024, 2, 29, 23, 59, 58)) * 10000000) + kTicks1601To1970,
         {2024, 2, 4, 29, 23, 59, 58, 0}},
        {0x7FFFFFFFFFFFFFFF, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const tCase& l_case : l_cases) {
        const FILETIME l_time = fileTime(l_case.ticks);
        SYSTEMTIME l_fields{};
        ASSERT_TRUE(fileTimeToSystemTime(&l_time, &l_fields)) << l_case.ticks;
        EXPECT_EQ(l_fields.wYear, l_case.fields.wYear);
        EXPECT_EQ(l_fields.wMonth, l_case.fields.wMonth);
        EXPECT_EQ(l_fields.wDayOfWeek, l_case.fields.wDayOfWeek) << l_case.ticks;
        EXPECT_EQ(l_fields.wDay, l_case.fields.wDay);
        EXPECT_EQ(l_fields.wHour, l_case.fields.wHour);
        EXPECT_EQ(l_fields.wMinute, l_case.fields.wMinute);
        EXPECT_EQ(l_fields.wSecond, l_case.fields.wSecond);
        EXPECT_EQ(l_fields.wMilliseconds, l_case.fields.wMilliseconds);
    }
    // The top bit makes the count negative as a signed 64-bit number, which is refused.
    const FILETIME l_negative = fileTime(0x8000000000000000);
    SYSTEMTIME l_fields;
    setLastError(0);
    EXPECT_FALSE(fileTimeToSystemTime(&l_negative, &l_fields));
    EXPECT_EQ(getLastError(), kErrorInvalidParameter);
}

TEST(PlatformCalendar, LocalFileTimeUsesTheBiasInForceNow) {
    const qztest::ScopedTimeZone l_zone(qztest::kZoneCentralEurope);
    const FILETIME l_winter =
        fileTime(kTicks1601To1970 + uint64_t(unixSeconds(2024, 1, 15)) * 10000000);
    FILETIME l_local;
    // The bias follows the current time, not the converted one: a January time moves by two hours
    // while now is July.
    setCalendarNowForTesting(unixSeconds(2024, 7, 1));
    ASSERT_TRUE(fileTimeToLocalFileTime(&l_winter, &l_local));
    EXPECT_EQ(ticksOf(l_local) - ticksOf(l_winter), 7200ull * 10000000) << "summer bias";
    setCalendarNowForTesting(unixSeconds(2024, 12, 1));
    ASSERT_TRUE(fileTimeToLocalFileTime(&l_winter, &l_local));
    EXPECT_EQ(ticksOf(l_local) - ticksOf(l_winter), 3600ull * 10000000);

    // With now in December, the bias would add 3600 s to the largest signed value.
    const FILETIME l_top = fileTime(0x7FFFFFFFFFFFFFFF);
    EXPECT_FALSE(fileTimeToLocalFileTime(&l_top, &l_local)) << "the bias would overflow";
    const FILETIME l_negative = fileTime(0x8000000000000000);
    EXPECT_FALSE(fileTimeToLocalFileTime(&l_negative, &l_local));
    setCalendarNowForTesting(std::nullopt);
}

} // namespace
