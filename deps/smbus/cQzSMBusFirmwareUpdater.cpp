#include "deps/smbus/cQzSMBusFirmwareUpdater.h"

#include "deps/smbus/cQzSMBusWrapper.h"
#include "platform/wintypes.h"

#include <cctype>
#include <charconv>

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

constexpr const char* kFile = "source\\object_hierarchy\\controllers\\cQzSMBusFirmwareUpdater";

constexpr int32_t kNothingToUpdate = 1;

// strtoul (text, 0, 16) with a 32-bit unsigned long, as the Windows runtime has it; glibc's is
// 64-bit and would wrap such values instead of clamping them.
uint32_t readHex32(const std::string& a_Text) {
    const char* l_p = a_Text.c_str();
    while (*l_p == ' ' || (*l_p >= '\t' && *l_p <= '\r')) {
        ++l_p;
    }
    const bool l_negative = *l_p == '-';
    if (*l_p == '+' || *l_p == '-') {
        ++l_p;
    }
    if (l_p[0] == '0' && (l_p[1] == 'x' || l_p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(l_p[2]))) {
        l_p += 2;
    }
    uint32_t l_value = 0;
    const auto l_result = std::from_chars(l_p, a_Text.c_str() + a_Text.size(), l_value, 16);
    if (l_result.ec == std::errc::result_out_of_range) {
        return 0xFFFFFFFFu;
    }
    if (l_result.ec != std::errc()) {
        return 0;
    }
    return l_negative ? 0u - l_value : l_value;
}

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
    l_smbus.GetAttributeU32(cQzSMBusWrapper::kAttributeFirmwareVersion, l_deviceVersion, a_pStatus);
    l_smbus.Close();

    const uint32_t l_imageVersion = readHex32(a_ImageVersion);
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
