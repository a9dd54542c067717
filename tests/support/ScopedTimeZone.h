// Pins the process time zone (TZ) for a test and restores the caller's afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qztest {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* a_zone) {
        if (const char* l_old = std::getenv("TZ"); l_old != nullptr) {
            m_old = l_old;
        }
        setenv("TZ", a_zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

// POSIX rules, so that no zone database is needed and every year follows the same rule.
inline constexpr const char* kZoneUtc = "UTC0";
inline constexpr const char* kZoneCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// Seconds since 1970-01-01 UTC of a UTC calendar date (proleptic Gregorian).
constexpr int64_t unixSeconds(int64_t a_year, unsigned a_month, unsigned a_day, int a_hour = 0,
                              int a_minute = 0, int a_second = 0) {
    a_year -= a_month <= 2 ? 1 : 0;
    const int64_t l_era = (a_year >= 0 ? a_year : a_year - 399) / 400;
    const auto l_yearOfEra = static_cast<unsigned>(a_year - l_era * 400);
    const unsigned l_dayOfYear =
        (153 * (a_month > 2 ? a_month - 3 : a_month + 9) + 2) / 5 + a_day - 1;
    const unsigned l_dayOfEra =
        l_yearOfEra * 365 + l_yearOfEra / 4 - l_yearOfEra / 100 + l_dayOfYear;
    const int64_t l_days = l_era * 146097 + static_cast<int64_t>(l_dayOfEra) - 719468;
    return l_days * 86400 + a_hour * 3600 + a_minute * 60 + a_second;
}

} // namespace qztest
