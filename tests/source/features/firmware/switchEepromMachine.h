// The simulated machine of the switch-EEPROM tests: a chassis item whose system module leads,
// through link 1 (bus 5), to the bridge MR00:E0 and behind it the switch MR00:00,E0; and the
// registry file through which the system-module wrapper finds the simulated module library.
#pragma once

#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include "platform/registry.h"
#include "simulators/qzsimctl/qzsimctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qztest {

inline constexpr const char* kCfgLib = "qzpxicfgapi.dll";
inline constexpr const char* kPciLib = "qzpcibrd.dll";
inline constexpr const char* kCmcLib = "qzcmcapi.dll";
inline constexpr const char* kSysModLib = "qzpxiesysmod.dll";
// The system-module descriptor of "device", which is the controller's resource name too.
inline constexpr const char* kModule = "Carvell##QZ-PXIe-SM##PXI1##0";

// "device" is the maker's QZ PXIe-1095 on module m1 (three links: bus 5, bus 300, which no bus
// number can be, and bus 7); "fiveLinks" is on m5 (five links); "noModule" names none.
inline constexpr const char* kSwitchEepromMachine = R"({"sections": {
  "qzpxicfgapi.dll": {"items": [
    {"name": "device", "flags": 2, "attributes": {"256": "Carvell", "257": "QZ PXIe-1095",
      "276": "Carvell##QZ-PXIe-SM##PXI1##0"}},
    {"name": "noModule", "flags": 2, "attributes": {"276": ""}},
    {"name": "fiveLinks", "flags": 2, "attributes": {"276": "Carvell##QZ-PXIe-SM##PXI5##0"}}
  ]},
  "qzpxiesysmod.dll": {"items": [
    {"name": "m1", "attributes": {"vendor": "Carvell", "module": "QZ-PXIe-SM",
      "moduleArg1": "PXI1", "moduleArg2": "0", "bus": "chassis1", "100": 3, "101": 5,
      "102": 300, "103": 7}},
    {"name": "m5", "attributes": {"vendor": "Carvell", "module": "QZ-PXIe-SM",
      "moduleArg1": "PXI5", "moduleArg2": "0", "bus": "chassis1", "100": 5, "101": 5}}
  ]},
  "qzpcibrd.dll": {"items": [
    {"name": "link1", "handle": 200, "attributes": {"bus": 0, "device": 28, "function": 0,
      "secondaryBus": 5, "vendorId": 32902, "deviceId": 40976, "slotPath": "MR00:E0"}},
    {"name": "switch", "handle": 201, "attributes": {"bus": 5, "device": 0, "function": 0,
      "secondaryBus": 6, "vendorId": 4277, "deviceId": 34596, "slotPath": "MR00:00,E0",
      "eepromSize": 16}},
    {"name": "function1", "handle": 202, "attributes": {"bus": 5, "device": 0, "function": 1,
      "secondaryBus": 7, "vendorId": 4277, "deviceId": 34596, "slotPath": "MR00:01,E0",
      "eepromSize": 16}}
  ]},
  "qzcmcapi.dll": {"items": [
    {"name": "Carvell##QZ-PXIe-SM##PXI1##0", "attributes": {"0x20000A01": 1}}
  ]}
}})";

// Loads the machine and points the registry (QZ_REGISTRY, in the folder) at the simulated
// module library; clearSwitchEepromMachine undoes both.
inline ::testing::AssertionResult loadSwitchEepromMachine(const TempFolder& a_folder) {
    ::testing::AssertionResult l_loaded = loadMachine(a_folder, kSwitchEepromMachine);
    if (!l_loaded) {
        return l_loaded;
    }
    const std::string l_registry =
        R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules\\)"
        R"(Carvell\\QZ-PXIe-SM": [{"name": "Library", "type": "REG_SZ", "data": ")" +
        std::string(QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD) + "/" + kSysModLib + "\"}]}}";
    setenv("QZ_REGISTRY", a_folder.write("registry.json", l_registry).c_str(), 1);
    if (qzplat::regReload() != 0) {
        return ::testing::AssertionFailure() << "registry refused";
    }
    return ::testing::AssertionSuccess();
}

inline void clearSwitchEepromMachine() {
    unsetenv("QZ_REGISTRY");
    qzplat::regReload();
    qzsim_reset();
}

// A text or bytes attribute of the simulated machine, or "(none)".
inline std::string simAttributeText(const char* a_pSection, const char* a_pItem,
                                    const char* a_pKey) {
    char l_buffer[512] = {};
    uint32_t l_type = 0;
    uint32_t l_size = sizeof l_buffer;
    if (qzsim_getAttribute(a_pSection, a_pItem, a_pKey, &l_type, l_buffer, &l_size) != kQzSimOk) {
        return "(none)";
    }
    return std::string(l_buffer, l_size);
}

// What the switch's EEPROM holds, or "(none)".
inline std::string switchEeprom(const char* a_pBridge = "switch") {
    return simAttributeText(kPciLib, a_pBridge, "eeprom");
}

} // namespace qztest
