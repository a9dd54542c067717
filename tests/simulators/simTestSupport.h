// A temporary folder per test, for the machine files the tests write.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace simtest {

class cTempFolder {
public:
    cTempFolder() {
        std::random_device l_random;
        m_path = std::filesystem::temp_directory_path() /
                 ("qzsim-test-" + std::to_string(l_random()) + std::to_string(l_random()));
        std::filesystem::create_directories(m_path);
    }
    ~cTempFolder() {
        std::error_code l_error;
        std::filesystem::remove_all(m_path, l_error);
    }
    cTempFolder(const cTempFolder&) = delete;
    cTempFolder& operator=(const cTempFolder&) = delete;

    // Writes a file into the folder and returns its path.
    std::string write(std::string_view a_name, std::string_view a_text) const {
        const std::filesystem::path l_path = m_path / a_name;
        std::ofstream(l_path, std::ios::binary) << a_text;
        return l_path.string();
    }

private:
    std::filesystem::path m_path;
};

} // namespace simtest
