// Writes a firmware image file for the demo machine and for trying updates by hand:
//
//   qzfwimage <output> <format> <model list> <package version>
//             [--header=<key>::<value>]... <target>:<byte count>...
//
// Each --header adds a header line behind the standard ones, in the order given (for example the
// header blocks of the updatable Brel peripheral). Each section's payload is a fixed byte pattern
// of the given length; the CRC is computed.
#include "tests/support/FirmwareImageBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fprintf(stderr, "usage: qzfwimage <output> <format> <model list> <package version> "
                         "[--header=<key>::<value>]... <target>:<byte count>...\n");
    return 2;
}

std::string payload(unsigned long a_size) {
    std::string l_bytes(a_size, '\0');
    for (unsigned long l_i = 0; l_i < a_size; ++l_i) {
        l_bytes[l_i] = static_cast<char>((l_i * 131 + 7) & 0xFF);
    }
    return l_bytes;
}

} // namespace

int main(int a_argc, char** a_argv) {
    if (a_argc < 5) {
        return usage();
    }
    char* l_pEnd = nullptr;
    const long l_format = std::strtol(a_argv[2], &l_pEnd, 10);
    if (*l_pEnd != '\0' || l_format < 1 || l_format > 5) {
        return usage();
    }
    qztest::FirmwareImageBuilder l_builder;
    l_builder.format(static_cast<int>(l_format)).models(a_argv[3]).packageVersion(a_argv[4]);
    constexpr std::string_view kHeaderOption = "--header=";
    for (int l_arg = 5; l_arg < a_argc; ++l_arg) {
        const std::string l_section = a_argv[l_arg];
        if (l_section.rfind(kHeaderOption, 0) == 0) {
            const std::string l_line = l_section.substr(kHeaderOption.size());
            const size_t l_separator = l_line.find("::");
            if (l_separator == std::string::npos || l_separator == 0) {
                return usage();
            }
            l_builder.header(l_line.substr(0, l_separator + 2), l_line.substr(l_separator + 2));
            continue;
        }
        const size_t l_colon = l_section.rfind(':');
        if (l_colon == std::string::npos || l_colon == 0) {
            return usage();
        }
        const unsigned long l_size = std::strtoul(l_section.c_str() + l_colon + 1, &l_pEnd, 10);
        if (*l_pEnd != '\0' || l_colon + 1 == l_section.size() || l_size > (1ul << 26)) {
            return usage();
        }
        l_builder.section(l_section.substr(0, l_colon), payload(l_size));
    }
    std::ofstream l_file(a_argv[1], std::ios::binary);
    l_file << l_builder.build();
    if (!l_file.flush()) {
        std::fprintf(stderr, "qzfwimage: cannot write %s\n", a_argv[1]);
        return 1;
    }
    return 0;
}
