/*
 * Converts between local calendar fields and absolute times through the platform's 64-bit calendar
 * calls. On the way to fields, the time first becomes seconds since 1970; when the platform
 * refuses that count, the same time is counted again from 1601 in 100 ns units and taken through
 * the Windows file-time calls. Range failures end as OutOfRange.
 */
#include "foundation/qz/olm/osdep/LocalDateTime.h"

#include "foundation/qz/olm/Exception.h"

#include "platform/calendar.h"

namespace qz::olm::osdep {
namespace {

constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool leapYear(int a_year) {
    return a_year % 4 == 0 && (a_year % 100 != 0 || a_year % 400 == 0);
}

std::tm throughFileTime(const AbsTime& a_time) {
    int32_t l_status;
    const int64_t l_ticks = AbsTimeToCount(a_time, 1601, TimeUnit::kHundredNanosecond,
                                           TimeRounding::kNearestEven, l_status);
    if (l_status != 0) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    // A time before 1601 is a count the file-time calls refuse.
    const auto l_bits = static_cast<uint64_t>(l_ticks);
    // FILETIME takes the count as two unsigned 32-bit halves, the low one first.
    const FILETIME l_utc = {static_cast<DWORD>(l_bits), static_cast<DWORD>(l_bits >> 32)};
    FILETIME l_local;
    SYSTEMTIME l_system;
    if (!qzplat::fileTimeToLocalFileTime(&l_utc, &l_local) ||
        !qzplat::fileTimeToSystemTime(&l_local, &l_system) || l_system.wYear > 9999) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    std::tm l_fields{};
    l_fields.tm_sec = l_system.wSecond;
    l_fields.tm_min = l_system.wMinute;
    l_fields.tm_hour = l_system.wHour;
    l_fields.tm_mday = l_system.wDay;
    l_fields.tm_mon = l_system.wMonth - 1;
    l_fields.tm_year = l_system.wYear - 1900;
    l_fields.tm_wday = l_system.wDayOfWeek;
    // Counts from 0 for 1 January. For 1 March 2000: 59 + 1 - 1, plus 1 for the leap day, gives
    // 60.
    l_fields.tm_yday = kDaysBeforeMonth[l_system.wMonth - 1] + l_system.wDay - 1 +
                       (l_system.wMonth > 2 && leapYear(l_system.wYear) ? 1 : 0);
    l_fields.tm_isdst = -1;
    return l_fields;
}

} // namespace

AbsTime LocalDateTimeToAbsTime(const std::tm& a_fields) {
    // mktime normalises its argument in place, so it gets a copy.
    std::tm l_fields = a_fields;
    const int64_t l_time = qzplat::mktime64(&l_fields);
    // The failure value of mktime is -1, which is also a real second before 1970; refusing
    // everything below 1 covers both.
    if (l_time < 1) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    return AbsTime{0, l_time + kSeconds1904To1970};
}

std::tm AbsTimeToLocalDateTime(const AbsTime& a_time, bool a_round) {
    int32_t l_status;
    const int64_t l_seconds =
        AbsTimeToCount(a_time, 1970, TimeUnit::kSecond,
                       a_round ? TimeRounding::kNearestEven : TimeRounding::kDown, l_status);
    if (l_status != 0) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    std::tm l_fields;
    if (qzplat::localtime64(&l_fields, l_seconds) == 0) {
        return l_fields;
    }
    return throughFileTime(a_time);
}

} // namespace qz::olm::osdep
