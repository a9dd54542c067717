// A PXI Express chassis driver description: section "Chassis" with "Vendor" and "Model", both
// required. The chassis objects read further keys of it ("ChassisLedLabelId", "NetworkPorts"...).
#pragma once

#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxieChassisDriverDescIni : public iPxiDeviceIni {
public:
    // "Vendor" and "Model" of "Chassis", looked up on every call (-313322 when absent).
    void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) override;
    void GetModel(std::string& a_rModel, tStatus* a_pStatus) override;
    // Fails with -313322 unless both "Vendor" and "Model" are there.
    void Parse(tStatus* a_pStatus) override;
};

} // namespace nQZPXISYSEXPERT_4_0_1
