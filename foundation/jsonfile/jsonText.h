// The strict check of a JSON document's text before cJSON reads it.
//
// cJSON accepts texts that are not JSON (leading zeros, "1.", raw control characters, bytes
// that are not UTF-8) and reads some JSON differently from what it says: a string is cut at
// "\u0000", and a number becomes the nearest double (or null beyond the double range). The
// check tells both apart, so that a file that is not JSON is refused and a rewrite that would
// change a value is not made.
#pragma once

#include <cstddef>
#include <string_view>

namespace qzjsonconfig {

struct tJsonTextCheck {
    // One JSON value with white space around it (RFC 8259), in UTF-8.
    bool valid = false;
    // Where the text stops being JSON, when it is not.
    size_t errorOffset = 0;
    // 3 for a leading UTF-8 byte-order mark, which the check and the value skip.
    size_t bomLength = 0;
    // Valid, and cJSON prints every string and number back with the same value: no string or
    // member name holds U+0000, and each number prints as a spelling of the value it has.
    bool keptByCjson = false;
};

tJsonTextCheck checkJsonText(std::string_view a_text);

} // namespace qzjsonconfig
