// Seeds of a fuzz target, written by the target itself into the corpus folder that CTest names
// in QZ_FUZZ_SEEDS, only while that folder is empty (a grown corpus is kept).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace qzfuzz {

// Writes seed<N><a_extension> for each seed of the range.
template <class tSeeds> void writeSeeds(const tSeeds& a_seeds, std::string_view a_extension) {
    const char* l_folder = std::getenv("QZ_FUZZ_SEEDS");
    std::error_code l_error;
    if (l_folder == nullptr || !std::filesystem::is_directory(l_folder, l_error) ||
        !std::filesystem::is_empty(l_folder, l_error)) {
        return;
    }
    int l_index = 0;
    for (const auto& l_seed : a_seeds) {
        std::ofstream l_file(std::filesystem::path(l_folder) /
                                 ("seed" + std::to_string(l_index++) + std::string(a_extension)),
                             std::ios::binary);
        l_file << l_seed;
    }
}

} // namespace qzfuzz
