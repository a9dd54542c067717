// A PXISA chassis description: section "Chassis" with "Vendor", "Model" and, for the database,
// "TriggerBusList" and optionally "StarSystemTimingSetList".
#pragma once

#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"

namespace nQZPXISYSEXPERT_4_0_1 {

class cChassisDescIni : public iPxiDeviceIni {
public:
    // "Vendor" and "Model" of "Chassis", looked up on every call (-313322 when absent).
    void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) override;
    void GetModel(std::string& a_rModel, tStatus* a_pStatus) override;
    // Only notes whether "StarSystemTimingSetList" is there; a file without "Vendor" parses.
    void Parse(tStatus* a_pStatus) override;

    bool HasStarSystemTimingSets() const { return m_HasStarSystemTimingSets; }

private:
    bool m_HasStarSystemTimingSets = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
