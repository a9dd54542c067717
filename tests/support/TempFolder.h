// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qztest {

class TempFolder {
public:
    TempFolder() {
        std::string l_template = (std::filesystem::temp_directory_path() / "qz_test_XXXXXX").string();
        if (::mkdtemp(l_template.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_path = l_template;
    }
    ~TempFolder() {
        std::error_code l_ignored;
        // A test may have taken rights away to provoke errors.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, l_ignored);
        std::filesystem::remove_all(m_path, l_ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& a_name) const { return (m_path / a_name).string(); }

    // Writes a file below the folder, creating the folders on the way; returns its path.
    std::string write(std::string_view a_name, std::string_view a_content) const {
        const std::filesystem::path l_path = m_path / a_name;
        std::filesystem::create_directories(l_path.parent_path());
        std::ofstream(l_path, std::ios::binary) << a_content;
        return l_path.string();
    }

private:
    std::filesystem::path m_path;
};

} // namespace qztest
