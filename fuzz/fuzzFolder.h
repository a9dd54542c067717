// The private temporary folder of a fuzz target, for the files its parser reads: made on first
// use, removed with everything in it when the process exits.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace qzfuzz {

inline const std::filesystem::path& privateFolder() {
    static const std::filesystem::path s_folder = [] {
        std::string l_template =
            (std::filesystem::temp_directory_path() / "qz_fuzz_XXXXXX").string();
        if (::mkdtemp(l_template.data()) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(l_template);
    }();
    static const int s_removal = std::atexit([] {
        std::error_code l_ignored;
        std::filesystem::remove_all(s_folder, l_ignored);
    });
    static_cast<void>(s_removal);
    return s_folder;
}

// Writes the whole file below the private folder (folders on the way made) and returns its path.
inline std::string writeFile(const std::filesystem::path& a_relative, std::string_view a_bytes) {
    const std::filesystem::path l_path = privateFolder() / a_relative;
    std::error_code l_ignored;
    std::filesystem::create_directories(l_path.parent_path(), l_ignored);
    std::ofstream l_file(l_path, std::ios::binary | std::ios::trunc);
    l_file.write(a_bytes.data(), static_cast<std::streamsize>(a_bytes.size()));
    l_file.close();
    if (!l_file) {
        std::abort();
    }
    return l_path.string();
}

} // namespace qzfuzz
