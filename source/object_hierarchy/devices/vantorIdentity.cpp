/*
 * Reads a chassis's or REM's identity through the Vantor driver in one open, read and close
 * sequence, and gives the driver library's path.
 */
#include "source/object_hierarchy/devices/vantorIdentity.h"

#include "deps/vantor/cPxiVantorWrapper_sc.h"
#include "deps/wrapper/tStatusExchange.h"

namespace nQZPXISYSEXPERT_4_0_1 {

void readVantorIdentity(const std::string& a_Resource, tVantorDevice a_Device,
                        tVantorIdentity& a_rIdentity, nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Declared before l_driver and so destroyed after it; the exchange outlives the driver object
    // that was handed its pointer.
    qzwrapper::tStatusExchange l_json(a_pStatus);
    nQzPxiVantorWrapper::cPxiVantorWrapper_sc l_driver(l_json.get());
    if (a_Device == tVantorDevice::kChassis) {
        l_driver.OpenChassis(a_Resource.c_str(), l_json.get());
    } else {
        l_driver.OpenRem(a_Resource.c_str(), l_json.get());
    }
    l_driver.GetAttributeString(kVantorAttrIdentity, a_rIdentity.text, l_json.get());
    if (a_Device == tVantorDevice::kChassis) {
        l_driver.GetAttributeU32(kVantorAttrBusCapability, a_rIdentity.busCapability, l_json.get());
    }
    // No status test returns early above, so Close is also reached after a failed open or read.
    l_driver.Close();
}

std::string vantorLibraryPath() {
    std::string l_path;
    nQzPxiVantorWrapper::GetVantorLibraryPath(l_path);
    return l_path;
}

} // namespace nQZPXISYSEXPERT_4_0_1
