// The assertion of the fuzz targets: a property that does not hold names its line and aborts,
// which libFuzzer reports with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace qzfuzz {

inline void check(bool a_condition, int a_line = __builtin_LINE(),
                  const char* a_pFile = __builtin_FILE()) {
    if (!a_condition) {
        std::fprintf(stderr, "%s:%d: property does not hold\n", a_pFile, a_line);
        std::abort();
    }
}

} // namespace qzfuzz
