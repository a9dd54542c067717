// A system cache over the simulators with the test's own PXISA configuration: registered
// resource and trigger managers in a registry file, "configuration.ini" in the common
// application-data folder, and local-system objects made and torn down as the cache does.
#pragma once

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/cacheFixture.h"

#include "source/object_hierarchy/system/cSystemController.h"

#include "kzcom/CkzDynamicPropertyBag.h"
#include "platform/registry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qztest {

// A machine with the root's attribute 3, and a controller item whose chassis number is "260"
// (no attribute when negative). The controller driver answers "CTRL-7" as identity, and slot 2
// of chassis 3 reads "Slot two".
inline std::string localSystemMachine(int a_chassisNumber = 3) {
    const std::string l_number =
        a_chassisNumber >= 0 ? R"(, "260": )" + std::to_string(a_chassisNumber) : "";
    return R"({"sections": {
      "qzpxicfgapi.dll": {"attributes": {"3": 17}, "items": [
        {"name": "ctrl", "handle": 8192, "flags": 16,
         "attributes": {"282": "Controller")" +
           l_number + R"(}}]},
      "qzcntdrv.dll": {"attributes": {"402653440": "CTRL-7"}},
      "qzyandle.dll": {"items": [
        {"name": "c3", "flags": 1, "attributes": {"number": 3}},
        {"name": "c3s2", "flags": 2, "parent": "c3",
         "attributes": {"number": 2, "8202": "Slot two"}}]}}})";
}

struct tUninitializeAndDeleteObject {
    void operator()(sys::iObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
using tLocalSystemPtr = std::unique_ptr<sys::iLocalSystem, tUninitializeAndDeleteObject>;

class LocalSystemFixture : public CacheFixture {
protected:
    void TearDown() override {
        m_pObject.reset();
        CacheFixture::TearDown();
        unsetenv("QZ_COMMON_APPDATA");
        clearRegistry();
    }

    // The PXISA configuration: the file's text (none: no file; the PXISA folder is made unless
    // a_pxisaFolder is false) and the registered managers (none at all: no PXISA keys).
    void configure(const std::optional<std::string>& a_ini, const std::vector<std::string>& a_rms,
                   const std::vector<std::string>& a_tms, bool a_pxisaFolder = true) {
        const std::filesystem::path l_appdata = m_folder.path() / "appdata";
        std::filesystem::remove_all(l_appdata);
        std::filesystem::create_directories(a_pxisaFolder ? l_appdata / "PXISA" : l_appdata);
        if (a_ini.has_value()) {
            std::ofstream(configPath(), std::ios::binary) << *a_ini;
        }
        // The cache watches the machine's simulated-chassis file in the data folder.
        std::filesystem::create_directories(l_appdata / "Carvell/PXI");
        std::ofstream(l_appdata / "Carvell/PXI/simChassis.config", std::ios::binary);
        setenv("QZ_COMMON_APPDATA", l_appdata.c_str(), 1);
        std::string l_keys;
        const std::string l_services =
            R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\PXISA\\Services\\)";
        for (const std::string& l_rm : a_rms) {
            l_keys += (l_keys.empty() ? "" : ",") +
                      ("\"" + l_services + "Resource Managers\\\\" + l_rm + R"(": [
                {"name": "PXI-2Version", "type": "REG_DWORD", "data": 1},
                {"name": "PXI-4Version", "type": "REG_DWORD", "data": 1},
                {"name": "PXI-6Version", "type": "REG_DWORD", "data": 1}])");
        }
        for (const std::string& l_tm : a_tms) {
            l_keys += (l_keys.empty() ? "" : ",") +
                      ("\"" + l_services + "Trigger Managers\\\\" + l_tm + R"(": [
                {"name": "Version", "type": "REG_DWORD", "data": 1},
                {"name": "Library", "type": "REG_SZ", "data": "tm.dll"}])");
        }
        useRegistry(m_folder, "{\"keys\": {" + l_keys + "}}");
    }

    std::filesystem::path configPath() const {
        return m_folder.path() / "appdata" / "PXISA" / "configuration.ini";
    }
    // The file's text, or "<none>".
    std::string configText() const {
        std::ifstream l_in(configPath(), std::ios::binary);
        if (!l_in) {
            return "<none>";
        }
        return std::string(std::istreambuf_iterator<char>(l_in), {});
    }

    // The system controller, initialised and built as the cache makes it.
    void makeSystemController() {
        nQZQUOBES100::tStatus l_status;
        m_pObject.reset(new sys::cSystemController(m_pCache.get(), &l_status));
        m_pObject->initialize(&l_status);
        m_pObject->setBuilt();
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    }

    IkzSysPropertyBag4* bag() const { return m_pObject->getPropertyBag(); }

    // Each tag refreshed on its own; the codes.
    int32_t refresh(const std::vector<uint32_t>& a_tags) {
        nQZQUOBES100::tStatus l_status;
        m_pObject->refreshProperties(a_tags, &l_status);
        return l_status.code;
    }

    tLocalSystemPtr m_pObject;
};

} // namespace qztest
