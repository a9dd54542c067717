// The simulated PCI bridge library's machine, shared by the simulator's test and the session's:
// a root port on bus 0 leading to a switch whose two downstream ports lead to buses 3 and 4, and
// a second root with one bridge. Each test gives the slot paths of the switch's upstream port,
// its first downstream port and that last bridge, as its own checks read them back.
#pragma once

#include <string>

namespace qztest {

inline std::string pciBridgeMachine(const std::string& a_upPath, const std::string& a_down1Path,
                                    const std::string& a_farPath) {
    return R"({"sections": {"qzpcibrd.dll": {"items": [
  {"name": "root", "handle": 100, "attributes": {"bus": 0, "device": 28, "function": 0,
    "secondaryBus": 1, "vendorId": 32902, "deviceId": 40976, "subsystemVendorId": 0,
    "subsystemId": 0, "slotPath": "MR00:E0", "0x20000300": 7}},
  {"name": "up", "handle": 101, "attributes": {"bus": 1, "device": 0, "function": 0,
    "secondaryBus": 2, "vendorId": 4277, "deviceId": 34612, "subsystemVendorId": 4277,
    "subsystemId": 1, "slotPath": ")" +
           a_upPath + R"(", "eeprom": {"bytes": "0102"}, "eepromSize": 4}},
  {"name": "down1", "handle": 102, "attributes": {"bus": 2, "device": 1, "function": 0,
    "secondaryBus": 3, "vendorId": 4277, "deviceId": 34612, "subsystemVendorId": 4277,
    "subsystemId": 2, "slotPath": ")" +
           a_down1Path + R"("}},
  {"name": "down2", "handle": 103, "attributes": {"bus": 2, "device": 2, "function": 0,
    "secondaryBus": 4, "vendorId": 4277, "deviceId": 34612, "subsystemVendorId": 4277,
    "subsystemId": 2}},
  {"name": "far", "handle": 104, "attributes": {"bus": 128, "device": 0, "function": 1,
    "secondaryBus": 129, "vendorId": 1, "deviceId": 2, "subsystemVendorId": 3,
    "subsystemId": 4, "slotPath": ")" +
           a_farPath + R"("}}
]}}})";
}

} // namespace qztest
