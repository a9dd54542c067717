// The simulated chassis-management driver's machine, shared by the simulator's own test and the
// wrapper's: two chassis, a REM and a cable.
#pragma once

namespace qztest {

inline constexpr const char* kVantorMachine = R"({"sections": {"qzpxivantor.dll": {
  "attributes": {"1": "2.4.0"},
  "items": [
    {"name": "PXI1::CHASSIS", "flags": 1, "attributes": {
      "100": "QZ PXIe-1095", "101": 5, "102": {"i32": -3}, "103": {"i64": "-5000000000"},
      "104": {"u64": "0xFFFFFFFFFFFFFFFF"}, "105": {"double": 24.5},
      "gpio:1:0:3": 1, "i2c:1:0:80": {"bytes": "00112233"},
      "selfTest": {"i32": 313001}, "selfTestText": "fan 2 slow"}},
    {"name": "REM0", "flags": 2, "attributes": {"100": "QZ REM",
      "0x1002BC00": "REM serial 17"}},
    {"name": "CABLE0", "flags": 4},
    {"name": "PXI2::CHASSIS", "flags": 1}
  ]}}})";

} // namespace qztest
