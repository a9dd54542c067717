// The SMBus firmware update of the PXI Express remote controller and the integrated chassis,
// which inherit it: a version check against the device and the firmware write, each over a
// short-lived SMBus wrapper of its own.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cQzSMBusFirmwareUpdater {
public:
    // Loads the SMBus library, opens the device and writes the image (the library refuses an
    // image that is not newer with -52005 unless forced, one that needs a newer PXI software
    // with -52002); closes the device and unloads the library.
    void Update(const uint8_t* a_pImage, uint32_t a_ByteCount, bool a_Force,
                const std::string& a_DevicePath, nQZQUOBES100::tStatus* a_pStatus);

    // Compares the image version text, read as a hexadecimal unsigned 32-bit number the way a
    // 32-bit strtoul reads it (leading white space, a sign, a 0x prefix; it stops at the first
    // other character; no digits give 0; more than 32 bits give 0xFFFFFFFF), with the device's
    // firmware version (attribute 303, read even when forced). Not forced: an older image is
    // 0x80040389, the same one the warning 1 (nothing to update). A failed read stays.
    void CheckVersion(bool a_Force, const std::string& a_ImageVersion,
                      const std::string& a_DevicePath, nQZQUOBES100::tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
