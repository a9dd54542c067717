/*
 * Writes a firmware image to an SMBus device, and separately compares an image's version with the
 * device's. Each operation makes its own wrapper, then loads, opens, does its work and closes,
 * with one status carried through all the calls. Update does not compare versions itself, so a
 * caller who wants that check calls CheckVersion first.
 */
#include "deps/smbus/cQzSMBusFirmwareUpdater.h"

#include "deps/smbus/cQzSMBusWrapper.h"
#include "platform/crt.h"
#include "platform/wintypes.h"

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

constexpr const char* kFile = "source\\object_hierarchy\\controllers\\cQzSMBusFirmwareUpdater";

constexpr int32_t kNothingToUpdate = 1;

} // namespace

void cQzSMBusFirmwareUpdater::Update(const uint8_t* a_pImage, uint32_t a_ByteCount, bool a_Force,
                                     const std::string& a_DevicePath,
                                     nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    cQzSMBusWrapper l_smbus;
    l_smbus.Load(a_pStatus);
    l_smbus.Open(a_DevicePath, a_pStatus);
    l_smbus.WriteFirmware(a_pImage, a_ByteCount, a_Force, a_pStatus);
    l_smbus.Close();
}

void cQzSMBusFirmwareUpdater::CheckVersion(bool a_Force, const std::string& a_ImageVersion,
                                           const std::string& a_DevicePath,
                                           nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_deviceVersion = 0;
    cQzSMBusWrapper l_smbus;
    l_smbus.Load(a_pStatus);
    l_smbus.Open(a_DevicePath, a_pStatus);
    // Read even when a_Force is set, so a forced check still goes through loading and opening the
    // device.
    l_smbus.GetAttributeU32(cQzSMBusWrapper::kAttributeFirmwareVersion, l_deviceVersion, a_pStatus);
    l_smbus.Close();

    // The text is read as hexadecimal: "1F" is 31, which against a device version of 0x20, or 32,
    // counts as older and sets KZ_E_FW_VERSION_ORDER.
    const uint32_t l_imageVersion = qzplat::strtoul32(a_ImageVersion.c_str(), nullptr, 16);
    if (a_Force) {
        return;
    }
    if (l_imageVersion < l_deviceVersion) {
        a_pStatus->setCode(KZ_E_FW_VERSION_ORDER, QZ_STATUS_COMPONENT, kFile, __LINE__);
    } else if (l_imageVersion == l_deviceVersion) {
        a_pStatus->setCode(kNothingToUpdate, QZ_STATUS_COMPONENT, kFile, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
