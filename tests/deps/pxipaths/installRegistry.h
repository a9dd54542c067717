// A test's own registry file: written into its temporary folder, named by QZ_REGISTRY and read
// again, so that the install and chassis-description paths come from the test alone.
#pragma once

#include "platform/registry.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace qztest {

inline constexpr const char* kInstallKey =
    "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Carvell\\\\TarselRM\\\\CurrentVersion";
inline constexpr const char* kInstallKey32 =
    "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\WOW6432Node\\\\Carvell\\\\TarselRM\\\\CurrentVersion";
// The key naming the chassis-description folder, in both views.
inline constexpr const char* kPxisaKey =
    "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\PXISA\\\\CurrentVersion";
inline constexpr const char* kPxisaKey32 =
    "HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\WOW6432Node\\\\PXISA\\\\CurrentVersion";

// The text as a JSON string member's content.
inline std::string jsonEscaped(std::string_view a_text) {
    std::string l_escaped;
    for (const char l_c : a_text) {
        if (l_c == '\\' || l_c == '"') {
            l_escaped += '\\';
        }
        l_escaped += l_c;
    }
    return l_escaped;
}

// Replaces the registry with the file's content.
inline void useRegistry(const TempFolder& a_folder, std::string_view a_json) {
    ::setenv("QZ_REGISTRY", a_folder.write("registry.json", a_json).c_str(), 1);
    qzplat::regReload();
}

// A registry whose only value is the install path "Path", in both views.
inline void useInstallPath(const TempFolder& a_folder, std::string_view a_path) {
    const std::string l_value =
        R"([{"name": "Path", "type": "REG_SZ", "data": ")" + jsonEscaped(a_path) + R"("}])";
    useRegistry(a_folder, std::string(R"({"keys": {")") + kInstallKey + "\": " + l_value + ", \"" +
                              kInstallKey32 + "\": " + l_value + "}}");
}

// Back to an empty registry.
inline void clearRegistry() {
    ::unsetenv("QZ_REGISTRY");
    qzplat::regReload();
}

} // namespace qztest
