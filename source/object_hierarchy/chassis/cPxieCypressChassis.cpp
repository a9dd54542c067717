/*
 * Builds the Cypress-family PXI Express chassis and adds an assembly part number to what the CMC
 * base publishes. The factory passes readChassisFamily along so that the family takes part in the
 * choice of type. initialize runs the base first, then the optional description lookup, and gives
 * the controller session back last.
 */
#include "source/object_hierarchy/chassis/cPxieCypressChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"

#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

const tObjectFactoryRegistrar s_Registration(&cPxieCypressChassis::create, kCodePxieCypressChassis);

} // namespace

iObject* cPxieCypressChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                     tStatus* a_pStatus) {
    return createHardwareObject<cPxieCypressChassis>(kCodePxieCypressChassis, a_pParent, a_Item,
                                                     a_Flags, a_pStatus,
                                                     {&iCmcApiChassis::readChassisFamily});
}

cPxieCypressChassis::cPxieCypressChassis(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                         tStatus* a_pStatus)
    : iCmcApiChassis(a_pParent, a_Item, a_pStatus) {}

void cPxieCypressChassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    iCmcApiChassis::initialize(a_pStatus);
    if (!a_pStatus->isError()) {
        // A chassis without a driver description, or a description without the key, has no
        // assembly part number: nothing is published and the chassis stays.
        tStatus l_lookup;
        nQzPxiDriverTools_1_0::cIniFile* const l_pDescription =
            lookupDeviceDescription(m_Item, &l_lookup);
        std::string l_partNumber;
        // The cast covers two cases at once: it gives null for a missing description and for one
        // of another kind, and GetString is reached in neither.
        if (dynamic_cast<cPxieChassisDriverDescIni*>(l_pDescription) != nullptr) {
            l_pDescription->GetString("Chassis", "AssemblyPartNumber", l_partNumber, &l_lookup);
            if (!l_lookup.isError()) {
                setHostStringProperty(m_pBag, kTagAssemblyPartNumber, l_partNumber.c_str(),
                                      a_pStatus);
            }
        }
    }
    // Stands outside the success branch so that the session taken by the constructor is also given
    // back after a failed base initialize.
    releaseCmcSession(a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
