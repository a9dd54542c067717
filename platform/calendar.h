// Calendar calls that behave as the Windows ones the system was written against: the 64-bit
// local-time calls cover 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC only, file times cover
// 1601 on, and a file time is made local with the bias in force now, not at that time.
#pragma once

#include "platform/wintypes.h"

#include <ctime>
#include <optional>

namespace qzplat {

// Seconds since 1970-01-01 UTC of local calendar fields, which it normalises in place; -1
// when the time falls outside the range above (or the fields cannot be converted).
int64_t mktime64(std::tm* a_pFields);

// Local calendar fields of a time in the range above: 0, or EINVAL with every field -1.
int localtime64(std::tm* a_pFields, int64_t a_time);

// Add the local bias in force now. FALSE (error 87) for a time beyond the signed 64-bit range
// or when the result would leave it.
BOOL fileTimeToLocalFileTime(const FILETIME* a_pUtc, FILETIME* a_pLocal);

// Calendar fields of a file time. FALSE (error 87) beyond the signed 64-bit range.
BOOL fileTimeToSystemTime(const FILETIME* a_pTime, SYSTEMTIME* a_pFields);

// Test hook: the "now" whose bias fileTimeToLocalFileTime applies, in seconds since 1970;
// nullopt returns to the clock.
void setCalendarNowForTesting(std::optional<int64_t> a_now);

} // namespace qzplat
