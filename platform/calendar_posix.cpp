/*
 * Converts between calendar fields, seconds since 1970 and 100-nanosecond ticks since 1601. The
 * calls on seconds use the C library's time zone and report errors as errno values, while the
 * file-time calls work on 64-bit ticks and set the last error. fileTimeToLocalFileTime takes its
 * bias from now(), which the test hook can replace; fileTimeToSystemTime is plain day arithmetic
 * through civilFromDays and knows no time zone.
 */
#include "platform/calendar.h"

#include "platform/lasterror.h"

#include <atomic>
#include <cerrno>

namespace qzplat {
namespace {

// 3000-12-31 23:59:59 UTC.
constexpr int64_t kMaxTime64 = 32535215999;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = 864000000000;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

std::atomic<bool> g_nowSet{false};
std::atomic<int64_t> g_now{0};

int64_t now() {
    if (g_nowSet.load(std::memory_order_acquire)) {
        return g_now.load(std::memory_order_relaxed);
    }
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t ticksOf(const FILETIME& a_time) {
    return (uint64_t{a_time.dwHighDateTime} << 32) | a_time.dwLowDateTime;
}

// Year, month 1-12 and day of a count of days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t a_days, int64_t& a_rYear, unsigned& a_rMonth, unsigned& a_rDay) {
    // Counts from 0000-03-01 instead, so that a leap day is the last day of its year.
    a_days += 719468;
    // Rounds down for negative counts too: day -1 belongs to era -1, not to era 0.
    const int64_t l_era = (a_days >= 0 ? a_days : a_days - 146096) / 146097;
    const auto l_dayOfEra = static_cast<unsigned>(a_days - l_era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era gives (146096 - 100 +
    // 4 - 1) / 365 = 399.
    const unsigned l_yearOfEra =
        (l_dayOfEra - l_dayOfEra / 1460 + l_dayOfEra / 36524 - l_dayOfEra / 146096) / 365;
    const unsigned l_dayOfYear =
        l_dayOfEra - (365 * l_yearOfEra + l_yearOfEra / 4 - l_yearOfEra / 100);
    // Months count from March here. 1970-01-01 is day 306 of its year, which gives month index
    // 1532 / 153 = 10, January, and day 306 - 306 + 1 = 1.
    const unsigned l_monthIndex = (5 * l_dayOfYear + 2) / 153;
    a_rDay = l_dayOfYear - (153 * l_monthIndex + 2) / 5 + 1;
    a_rMonth = l_monthIndex < 10 ? l_monthIndex + 3 : l_monthIndex - 9;
    // January and February close a year that began in March, so they belong to the next calendar
    // year: 369 + 4 * 400 + 1 = 1970.
    a_rYear = static_cast<int64_t>(l_yearOfEra) + l_era * 400 + (a_rMonth <= 2 ? 1 : 0);
}

} // namespace

int64_t mktime64(std::tm* a_pFields) {
    if (a_pFields == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Works on a copy, so the caller's fields stay unchanged when the time is refused.
    std::tm l_fields = *a_pFields;
    const time_t l_time = std::mktime(&l_fields);
    // The lower bound also catches the -1 of a failed mktime.
    if (l_time < 0 || l_time > kMaxTime64) {
        errno = EINVAL;
        return -1;
    }
    *a_pFields = l_fields;
    return static_cast<int64_t>(l_time);
}

int localtime64(std::tm* a_pFields, int64_t a_time) {
    if (a_pFields == nullptr) {
        return EINVAL;
    }
    const time_t l_time = static_cast<time_t>(a_time);
    if (a_time < 0 || a_time > kMaxTime64 || localtime_r(&l_time, a_pFields) == nullptr) {
        std::tm l_invalid{};
        l_invalid.tm_sec = l_invalid.tm_min = l_invalid.tm_hour = -1;
        l_invalid.tm_mday = l_invalid.tm_mon = l_invalid.tm_year = -1;
        l_invalid.tm_wday = l_invalid.tm_yday = l_invalid.tm_isdst = -1;
        *a_pFields = l_invalid;
        return EINVAL;
    }
    return 0;
}

BOOL fileTimeToLocalFileTime(const FILETIME* a_pUtc, FILETIME* a_pLocal) {
    if (a_pUtc == nullptr || a_pLocal == nullptr || ticksOf(*a_pUtc) > INT64_MAX) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    const time_t l_now = static_cast<time_t>(now());
    std::tm l_fields{};
    if (localtime_r(&l_now, &l_fields) == nullptr) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    // An offset of one hour east is 3600 * 10000000 = 36000000000 ticks; west of Greenwich the
    // bias is negative.
    const int64_t l_bias =
        static_cast<int64_t>(l_fields.tm_gmtoff) * static_cast<int64_t>(kTicksPerSecond);
    int64_t l_local;
    // A negative bias can carry a time in the first hours of 1601 below zero, which a file time
    // cannot express.
    if (__builtin_add_overflow(static_cast<int64_t>(ticksOf(*a_pUtc)), l_bias, &l_local) ||
        l_local < 0) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    a_pLocal->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(l_local));
    a_pLocal->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(l_local) >> 32);
    return TRUE;
}

BOOL fileTimeToSystemTime(const FILETIME* a_pTime, SYSTEMTIME* a_pFields) {
    if (a_pTime == nullptr || a_pFields == nullptr || ticksOf(*a_pTime) > INT64_MAX) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    const auto l_ticks = static_cast<int64_t>(ticksOf(*a_pTime));
    const int64_t l_days = l_ticks / kTicksPerDay;
    const int64_t l_ofDay = l_ticks % kTicksPerDay;
    int64_t l_year;
    unsigned l_month;
    unsigned l_day;
    civilFromDays(l_days - kDays1601To1970, l_year, l_month, l_day);
    // The largest accepted file time falls in the year 30828, so the year fits a WORD.
    a_pFields->wYear = static_cast<WORD>(l_year);
    a_pFields->wMonth = static_cast<WORD>(l_month);
    // 1601-01-01 was a Monday.
    a_pFields->wDayOfWeek = static_cast<WORD>((l_days + 1) % 7);
    a_pFields->wDay = static_cast<WORD>(l_day);
    const int64_t l_seconds = l_ofDay / static_cast<int64_t>(kTicksPerSecond);
    a_pFields->wHour = static_cast<WORD>(l_seconds / 3600);
    a_pFields->wMinute = static_cast<WORD>(l_seconds / 60 % 60);
    a_pFields->wSecond = static_cast<WORD>(l_seconds % 60);
    // 10000 ticks make a millisecond; the remainder is cut off, not rounded.
    a_pFields->wMilliseconds =
        static_cast<WORD>(l_ofDay % static_cast<int64_t>(kTicksPerSecond) / 10000);
    return TRUE;
}

void setCalendarNowForTesting(std::optional<int64_t> a_now) {
    // The value goes in before the flag. The release store pairs with the acquire load in now(),
    // so a thread that sees the flag set also sees the value stored before it.
    g_now.store(a_now.value_or(0), std::memory_order_relaxed);
    g_nowSet.store(a_now.has_value(), std::memory_order_release);
}

} // namespace qzplat
