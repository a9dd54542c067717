// Wide text from an ASCII printf format: format narrow, then widen.
#pragma once

#include <string>

namespace qzplat {

std::u16string formatWide(const char* a_format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qzplat
