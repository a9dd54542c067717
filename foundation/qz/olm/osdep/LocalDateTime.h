// Local calendar fields to and from absolute times.
#pragma once

#include "foundation/qz/olm/AbsTime.h"

#include <ctime>

namespace qz::olm::osdep {

// Normalises and converts local calendar fields (years since 1900, month 0-11, daylight-saving
// flag -1 for "find out"). Throws OutOfRange for times from the 1970 epoch itself back, and
// past 3000-12-31 23:59:59 UTC.
AbsTime LocalDateTimeToAbsTime(const std::tm& a_fields);

// Local calendar fields of a time, reduced to whole seconds: to the nearest (halves to the
// even second) when a_round is set, else down. Times the 64-bit local-time call cannot take
// (before 1970, after 3000) go through a file time made local with the bias in force now, and
// then carry a daylight-saving flag of -1. Throws OutOfRange before 1601 and after 9999.
std::tm AbsTimeToLocalDateTime(const AbsTime& a_time, bool a_round);

} // namespace qz::olm::osdep
