// What a test that writes needs of the staged demo machine: a copy of its data folder, and its
// registry with one more resource manager announced. The staged demo itself stays as it is.
#pragma once

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qztest {

inline std::string readTextFile(const std::string& a_path) {
    std::stringstream l_text;
    l_text << std::ifstream(a_path).rdbuf();
    return l_text.str();
}

// The demo's application-data folder copied to "appdata" in a_rFolder; returns the copy.
inline std::string copyDemoData(const TempFolder& a_rFolder, const std::string& a_demo) {
    std::filesystem::copy(a_demo + "/appdata", a_rFolder / "appdata",
                          std::filesystem::copy_options::recursive);
    return a_rFolder / "appdata";
}

// The demo's registry, written to a_rFolder with the resource manager a_name announced beside
// the demo's own; returns the file.
inline std::string registryWithResourceManager(const TempFolder& a_rFolder,
                                               const std::string& a_demo,
                                               const std::string& a_name) {
    std::string l_registry = readTextFile(a_demo + "/registry.json");
    const std::string l_keys = "\"keys\": {";
    const size_t l_at = l_registry.find(l_keys);
    if (l_at == std::string::npos) {
        throw std::runtime_error("the demo's registry has no keys");
    }
    // Announced with the three versions that make a registration complete.
    std::string l_key =
        "\n    \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\WOW6432Node\\\\PXISA\\\\Services\\\\"
        "Resource Managers\\\\" +
        a_name + "\": [";
    for (const char* l_pVersion : {"PXI-2Version", "PXI-4Version", "PXI-6Version"}) {
        l_key += std::string("\n      {\"name\": \"") + l_pVersion +
                 "\", \"type\": \"REG_DWORD\", \"data\": 65536},";
    }
    l_key.back() = '\n';
    l_registry.insert(l_at + l_keys.size(), l_key + "    ],");
    return a_rFolder.write("registry.json", l_registry);
}

} // namespace qztest
