// A fresh folder under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qztest {

class TempFolder {
public:
    TempFolder() {
        char l_template[] = "/tmp/qz_test_XXXXXX";
        if (mkdtemp(l_template) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_path = l_template;
    }
    ~TempFolder() {
        std::error_code l_ignored;
        std::filesystem::remove_all(m_path, l_ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace qztest
