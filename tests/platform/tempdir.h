// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class tTempDir {
public:
    tTempDir() {
        std::string l_template = (std::filesystem::temp_directory_path() / "qzplatXXXXXX").string();
        if (::mkdtemp(l_template.data()) == nullptr) {
            std::abort();
        }
        m_path = l_template;
    }
    ~tTempDir() {
        std::error_code l_error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, l_error);
        std::filesystem::remove_all(m_path, l_error);
    }
    tTempDir(const tTempDir&) = delete;
    tTempDir& operator=(const tTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string operator/(const std::string& a_name) const { return (m_path / a_name).string(); }

    // Writes a file below the folder, creating the folders on the way.
    std::string write(const std::string& a_name, const std::string& a_content) const {
        const std::filesystem::path l_path = m_path / a_name;
        std::filesystem::create_directories(l_path.parent_path());
        std::ofstream(l_path, std::ios::binary) << a_content;
        return l_path.string();
    }

private:
    std::filesystem::path m_path;
};
