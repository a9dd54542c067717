/*
 * Answers the name queries straight from the open ini file, so Parse stores nothing but the
 * star-timing flag.
 */
#include "deps/pxihardwaredatabase/cChassisDescIni.h"

namespace nQZPXISYSEXPERT_4_0_1 {

void cChassisDescIni::GetVendor(std::string& a_rVendor, tStatus* a_pStatus) {
    GetString("Chassis", "Vendor", a_rVendor, a_pStatus);
}

void cChassisDescIni::GetModel(std::string& a_rModel, tStatus* a_pStatus) {
    GetString("Chassis", "Model", a_rModel, a_pStatus);
}

void cChassisDescIni::Parse(tStatus* a_pStatus) {
    // Open calls Parse even after a failed open; the flag then keeps its value.
    if (a_pStatus->isError()) {
        return;
    }
    m_HasStarSystemTimingSets = KeyExists("Chassis", "StarSystemTimingSetList", a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
