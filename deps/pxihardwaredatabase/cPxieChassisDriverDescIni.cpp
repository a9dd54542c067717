/*
 * Validates a description by running its own name getters, so a file that parses has passed both
 * lookups.
 */
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"

namespace nQZPXISYSEXPERT_4_0_1 {

void cPxieChassisDriverDescIni::GetVendor(std::string& a_rVendor, tStatus* a_pStatus) {
    GetString("Chassis", "Vendor", a_rVendor, a_pStatus);
}

void cPxieChassisDriverDescIni::GetModel(std::string& a_rModel, tStatus* a_pStatus) {
    GetString("Chassis", "Model", a_rModel, a_pStatus);
}

void cPxieChassisDriverDescIni::Parse(tStatus* a_pStatus) {
    // One throwaway string serves both reads, because only the status matters here.
    std::string l_ignored;
    GetVendor(l_ignored, a_pStatus);
    GetModel(l_ignored, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
