// The machine's data folder for tests that build a system cache, which watches the
// simulated-chassis file in it: a folder of the process named by QZ_COMMON_APPDATA, with an
// empty "Carvell/PXI/simChassis.config". One per process, since the data folder's path is
// looked up once.
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qztest {

inline const TempFolder& appDataFolder() {
    static const TempFolder s_folder;
    static const bool s_named = [] {
        const std::filesystem::path l_file = s_folder.path() / "Carvell/PXI/simChassis.config";
        std::filesystem::create_directories(l_file.parent_path());
        std::ofstream(l_file, std::ios::app | std::ios::binary);
        return setenv("QZ_COMMON_APPDATA", s_folder.path().c_str(), 1) == 0;
    }();
    static_cast<void>(s_named);
    return s_folder;
}

} // namespace qztest
