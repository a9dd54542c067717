// What the trigger-bus devices and REM devices read of the chassis-management (Vantor) driver:
// the identity text of the chassis or REM the item names, and the tags they publish it under.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Tags of the devices the chassis-management driver serves.
inline constexpr uint32_t kTagDriverIdentity = 0x16003000;
inline constexpr uint32_t kTagDriverLibraryPath = 0x16002000;
inline constexpr uint32_t kTagBusCount = 0x16007000;
inline constexpr uint32_t kTagBusName = 0x16008000; // + bus index
inline constexpr uint32_t kTagBusType = 0x16009000; // + bus index

// Driver attributes: the identity text, and whether a chassis carries its two intra-chassis
// buses (1).
inline constexpr uint32_t kVantorAttrIdentity = 0x1002BC00;
inline constexpr uint32_t kVantorAttrBusCapability = 0x20025800;

enum class tVantorDevice { kChassis, kRem };

struct tVantorIdentity {
    std::string text;
    // Read for a chassis only.
    uint32_t busCapability = 0;
};

// Loads the driver, opens the resource as a chassis or a REM, reads its identity (a chassis's
// bus capability too), closes it and releases the driver; the driver's failures go into the
// status. Nothing when the status holds an error.
void readVantorIdentity(const std::string& a_Resource, tVantorDevice a_Device,
                        tVantorIdentity& a_rIdentity, nQZQUOBES100::tStatus* a_pStatus);

// The full path of the driver library; empty when the install folder cannot be found.
std::string vantorLibraryPath();

} // namespace nQZPXISYSEXPERT_4_0_1
