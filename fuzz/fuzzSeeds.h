// Seeds of a fuzz target: written into the corpus folder named by QZ_FUZZ_SEEDS while that
// folder is empty, so that they are made by the target's source and never checked in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace qzfuzz {

// a_seeds: texts convertible to std::string_view (which may hold NUL bytes).
template <class tSeeds> void writeSeeds(const tSeeds& a_seeds, std::string_view a_extension = {}) {
    const char* const l_folder = std::getenv("QZ_FUZZ_SEEDS");
    std::error_code l_error;
    if (l_folder == nullptr || !std::filesystem::is_directory(l_folder, l_error) ||
        !std::filesystem::is_empty(l_folder, l_error)) {
        return;
    }
    int l_index = 0;
    for (const std::string_view l_seed : a_seeds) {
        std::ofstream l_file(std::filesystem::path(l_folder) /
                                 ("seed" + std::to_string(l_index++) + std::string(a_extension)),
                             std::ios::binary);
        l_file.write(l_seed.data(), static_cast<std::streamsize>(l_seed.size()));
    }
}

} // namespace qzfuzz
