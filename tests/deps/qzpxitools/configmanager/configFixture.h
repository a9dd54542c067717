// A machine of the test's own: the common application-data folder with its "PXISA" folder, and
// a registry file, both in a temporary folder.
#pragma once

#include "platform/knownfolder.h"
#include "platform/registry.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace qztest {

// The members that follow the location ("component"), as text: ",\"a\":..." or "".
inline std::string detailsOf(const tOwnedJsonStatus& a_rStatus) {
    const std::string l_text = a_rStatus.text();
    const std::string l_component = "\"component\":\"vorbex\"";
    const size_t l_at = l_text.find(l_component);
    if (l_at == std::string::npos || l_text.empty()) {
        return "<no location in " + l_text + ">";
    }
    const size_t l_from = l_at + l_component.size();
    return l_text.substr(l_from, l_text.size() - 1 - l_from);
}

// The location's error constant, or "" when the text has none.
inline std::string constantOf(const tOwnedJsonStatus& a_rStatus) {
    if (a_rStatus.status.text == nullptr) {
        return "";
    }
    size_t l_length = 0;
    const char* l_pMember = qzJsonFindMember(a_rStatus.status.text, "error_constant");
    if (l_pMember == nullptr) {
        return "";
    }
    const char* l_pValue = qzJsonGetString(l_pMember, &l_length);
    return std::string(l_pValue, l_length);
}

class ConfigMachine : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir.path() / "appdata" / "PXISA");
        setenv("QZ_COMMON_APPDATA", (m_dir / "appdata").c_str(), 1);
    }
    void TearDown() override {
        qzplat::clearCommonAppDataResult();
        unsetenv("QZ_COMMON_APPDATA");
        if (m_registryWritten) {
            unsetenv("QZ_REGISTRY");
            qzplat::regReload();
        }
    }

    // The registry's "keys" object and "denied" array, without their brackets.
    void writeRegistry(const std::string& a_keys, const std::string& a_denied = "") {
        const std::string l_path = m_dir.write(
            "registry.json", "{\"keys\": {" + a_keys + "}, \"denied\": [" + a_denied + "]}");
        setenv("QZ_REGISTRY", l_path.c_str(), 1);
        m_registryWritten = true;
        ASSERT_EQ(qzplat::regReload(), 0u);
    }

    std::filesystem::path configPath() const {
        return m_dir.path() / "appdata" / "PXISA" / "configuration.ini";
    }
    void writeConfig(const std::string& a_text) const {
        std::ofstream(configPath(), std::ios::binary) << a_text;
    }
    std::string readConfig() const {
        std::ifstream l_in(configPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(l_in), {});
    }

    TempFolder m_dir;
    bool m_registryWritten = false;
};

} // namespace qztest
