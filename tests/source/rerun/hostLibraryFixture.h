// The host's libraries for the loader and re-run thread tests: the simulated "kzs.dll" and
// "kzsutils.dll", found through a registry file of the test's own.
#pragma once

#include "source/kzsLibrary.h"

#include "platform/registry.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace qztest {

inline constexpr const char* kKzs = "kzs.dll";
inline constexpr const char* kKzsUtils = "kzsutils.dll";

// The folder of the built simulators, in the registry's form: a trailing backslash.
inline std::string hostFolder(const char* a_pFolder = QZSIM_FOLDER_SIMULATORS_KZS) {
    return std::string(a_pFolder) + "\\";
}

// A string value of the key; the name and the text as JSON takes them.
inline std::string textValue(const std::string& a_name, const std::string& a_text,
                             const char* a_pType = "REG_SZ") {
    std::string l_escaped;
    for (const char l_c : a_text) {
        if (l_c == '\\' || l_c == '"') {
            l_escaped += '\\';
        }
        l_escaped += l_c;
    }
    return R"({"name": ")" + a_name + R"(", "type": ")" + a_pType + R"(", "data": ")" + l_escaped +
           R"("})";
}

// The host explorer's key in the native view, or in the 32-bit view, with the values given.
inline std::string hostKey(const std::string& a_values, bool a_view32 = false) {
    return std::string(a_view32 ? R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Carvell\\Dunmore")"
                                : R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\Dunmore")") +
           ": [" + a_values + "]";
}

// True once the entry point was called a_count times; false after ten seconds.
inline bool awaitCalls(const char* a_pLibrary, const char* a_pEntry, uint32_t a_count) {
    const auto l_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (qzsim_journalCalls(a_pLibrary, a_pEntry) < a_count) {
        if (std::chrono::steady_clock::now() > l_limit) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

class HostLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        qzsim_reset();
        nQZPXISYSEXPERT_4_0_1::resetHostLibrary();
    }
    void TearDown() override {
        // Whatever a test did, nothing of the host stays loaded or referenced.
        EXPECT_EQ(qzsim_openHandles(kKzs, nullptr), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kKzs), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kKzsUtils), 0u);
        nQZPXISYSEXPERT_4_0_1::resetHostLibrary();
        unsetenv("QZ_REGISTRY");
        qzplat::regReload();
        qzsim_reset();
    }

    // The registry holds these keys (JSON members of "keys", comma-separated).
    void useRegistry(const std::string& a_keys) {
        setenv("QZ_REGISTRY",
               m_folder.write("registry.json", "{\"keys\": {" + a_keys + "}}").c_str(), 1);
        ASSERT_EQ(qzplat::regReload(), 0u);
    }

    // The usual installation: the native key names the simulators' folder.
    void useHostFolder(const std::string& a_folder = hostFolder()) {
        useRegistry(hostKey(textValue("SelfRegisteredKzsPath", a_folder)));
    }

    // A folder of copies of the given library files, in the registry's form.
    std::string folderWith(const std::string& a_name, const std::vector<std::string>& a_files) {
        const std::filesystem::path l_folder = m_folder.path() / a_name;
        std::filesystem::create_directories(l_folder);
        for (const std::string& l_file : a_files) {
            std::filesystem::copy_file(l_file, l_folder / std::filesystem::path(l_file).filename());
        }
        return l_folder.string() + "\\";
    }

    // The host's libraries with a "kzs.dll" that lacks kzsGetConfiguration.
    std::string folderWithoutConfiguration() {
        return folderWith("host",
                          {std::string(QZSIM_FOLDER_SIMULATORS_KZS_NO_CONFIGURATION) + "/kzs.dll",
                           std::string(QZSIM_FOLDER_SIMULATORS_KZSUTILS) + "/kzsutils.dll"});
    }

    void setHostAttribute(const char* a_pKey, uint32_t a_value) {
        ASSERT_EQ(qzsim_setAttribute(kKzs, nullptr, a_pKey, kQzSimU32, &a_value, sizeof a_value),
                  kQzSimOk);
    }

    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode = kQzSimFaultEvery,
                uint32_t a_count = 0) {
        const tQzSimFault l_fault{kKzs, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    TempFolder m_folder;
};

} // namespace qztest
