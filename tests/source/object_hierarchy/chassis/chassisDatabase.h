// The hardware database of a test: one chassis description, "QZ PXIe-1092" with star triggers
// (kind 1024, three slots), and a registry naming its folder and the install folder.
#pragma once

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/support/TempFolder.h"

#include <string>

namespace qztest {

// Writes a_folder/chassis/1092.ini and the registry; a_folder/install is the install path.
inline void useChassisDatabase(const TempFolder& a_folder) {
    a_folder.write("chassis/1092.ini", "[Chassis]\nVendor = Carvell\nModel = QZ PXIe-1092\n"
                                       "QZChassisArch = 3\nSlotList = 1,2,3\n"
                                       "StarSystemTimingSetList = 2,3\nTriggerBusList = 1\n");
    const auto l_value = [](const char* a_pName, const std::string& a_data) {
        return R"([{"name": ")" + std::string(a_pName) + R"(", "type": "REG_SZ", "data": ")" +
               jsonEscaped(a_data) + R"("}])";
    };
    useRegistry(a_folder,
                std::string(R"({"keys": {")") + kInstallKey32 +
                    "\": " + l_value("Path", a_folder / "install") + ", \"" + kPxisaKey32 +
                    "\": " + l_value("ChassisDescriptionFilePath", a_folder / "chassis/") + "}}");
}

// Destroys the process-wide description database and the test's registry at the end of a scope.
struct tDeviceDatabaseScope {
    tDeviceDatabaseScope() = default;
    tDeviceDatabaseScope(const tDeviceDatabaseScope&) = delete;
    tDeviceDatabaseScope& operator=(const tDeviceDatabaseScope&) = delete;
    ~tDeviceDatabaseScope() {
        nQZPXISYSEXPERT_4_0_1::cRavlDeviceDbManager::DestroyInstance();
        clearRegistry();
    }
};

} // namespace qztest
