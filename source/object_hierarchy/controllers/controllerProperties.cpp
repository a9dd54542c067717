/*
 * Reads controller and chassis attributes through the configuration API and stores them in the
 * property bag, or uses them to reach the chassis' system module. The functions that receive the
 * wrapper as a pointer reach requireConfigApi before using it, so a missing wrapper becomes a
 * status error instead of a null dereference. Nothing is kept between calls: results leave through
 * the bag, a reference parameter or the status.
 */
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/iObject.h"

#include "deps/sysmod/cPxieSysModWrapper.h"

#include <cstdio>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

bool isMakerVendor(const std::string& a_rVendor) {
    return a_rVendor == kMakerName;
}

nQzPxiCfgWrapper::cCfgApiWrapper* requireConfigApi(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi,
                                                   tStatus* a_pStatus, uint32_t a_Line) {
    // An earlier error is kept, so a null return can come with a code other than -313041; callers
    // test the pointer, not the code.
    if (a_pConfigApi == nullptr && !a_pStatus->isError()) {
        recordHere(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, a_Line);
    }
    return a_pConfigApi;
}

void readChassisName(nQzPxiCfgWrapper::cCfgApiWrapper& a_rConfigApi, uint64_t a_Item,
                     std::string& a_rName, tStatus* a_pStatus) {
    // The fallback below clears the status, so an error from before this call has to leave here or
    // it would be lost.
    if (a_pStatus->isError()) {
        return;
    }
    char l_name[256] = {};
    uint32_t l_number = 0;
    a_rConfigApi.GetAttribute(a_Item, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
    // Number 3 gives "PXI3"; 0 counts as no number even when the read succeeds.
    if (!a_pStatus->isError() && l_number != 0) {
        std::snprintf(l_name, sizeof l_name, "PXI%u", l_number);
    } else {
        // A chassis without a number is named by the configuration's own count.
        a_pStatus->clear();
        l_number = 0;
        a_rConfigApi.GetAttribute(a_Item, kAttributeUnidentifiedNumber, l_number, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        std::snprintf(l_name, sizeof l_name, "UNIDENTIFIED_PXI%u", l_number);
    }
    // Reached only with a complete name; on failure the caller's string stays as it was.
    a_rName = l_name;
}

void publishChassisName(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                        IkzSysPropertyBag4* a_pBag, tStatus* a_pStatus) {
    if (requireConfigApi(a_pConfigApi, a_pStatus, __LINE__) == nullptr) {
        return;
    }
    std::string l_name;
    readChassisName(*a_pConfigApi, a_Item, l_name, a_pStatus);
    setHostStringProperty(a_pBag, kTagChassisName, l_name.c_str(), a_pStatus);
}

void publishSlotNumberAndFlag(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                              IkzSysPropertyBag4* a_pBag, tStatus* a_pStatus) {
    if (requireConfigApi(a_pConfigApi, a_pStatus, __LINE__) == nullptr) {
        return;
    }
    uint32_t l_slot = 0;
    a_pConfigApi->GetAttribute(a_Item, kAttributeSlotNumber, l_slot, a_pStatus);
    setHostLongProperty(a_pBag, kTagSlotNumber, static_cast<int32_t>(l_slot), a_pStatus);
    uint32_t l_flag = 0;
    a_pConfigApi->GetAttribute(a_Item, kAttributeSlotFlag, l_flag, a_pStatus);
    // The flag is reduced to a truth value, so 1 and 2 both publish true.
    setHostBoolProperty(a_pBag, kTagSlotFlag, l_flag != 0, a_pStatus);
}

void readContainingChassisText(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                               uint32_t a_Attribute, std::string& a_rText, tStatus* a_pStatus) {
    if (requireConfigApi(a_pConfigApi, a_pStatus, __LINE__) == nullptr) {
        return;
    }
    // The attribute belongs to the chassis, so the item is first resolved to the chassis that
    // contains it.
    uint64_t l_chassis = 0;
    a_pConfigApi->GetContainingChassis(a_Item, l_chassis, a_pStatus);
    a_pConfigApi->GetAttributeString(l_chassis, a_Attribute, a_rText, a_pStatus);
}

void readChassisSysModIdentity(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                               tStatus* a_pStatus) {
    std::string l_descriptor;
    readContainingChassisText(a_pConfigApi, a_Item, kAttributeSysModDescriptor, l_descriptor,
                              a_pStatus);
    // A failed lookup gives no descriptor to open, so no wrapper is built.
    if (a_pStatus->isError()) {
        return;
    }
    // Destroyed on the way out, releasing the bus the read acquired.
    cPxieSysModWrapper l_module(l_descriptor.c_str(), a_pStatus);
    std::string l_identity;
    // The caller learns from the status alone whether the module answered.
    l_module.ReadIdentityByte(l_identity, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
