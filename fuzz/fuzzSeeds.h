// Writes a fuzz target's seeds into the corpus folder that QZ_FUZZ_SEEDS names, when that
// folder is empty, so that no seed needs to be checked in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace qzfuzz {

template <size_t tCount>
void writeSeeds(const char* const (&a_seeds)[tCount], const char* a_pSuffix = "") {
    const char* l_folder = std::getenv("QZ_FUZZ_SEEDS");
    std::error_code l_error;
    if (l_folder == nullptr || !std::filesystem::is_directory(l_folder, l_error) ||
        !std::filesystem::is_empty(l_folder, l_error)) {
        return;
    }
    for (size_t l_index = 0; l_index < tCount; ++l_index) {
        std::ofstream(std::filesystem::path(l_folder) /
                          ("seed" + std::to_string(l_index) + a_pSuffix),
                      std::ios::binary)
            << a_seeds[l_index];
    }
}

} // namespace qzfuzz
