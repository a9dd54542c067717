// The hardware description of an object's item.
#include "source/object_hierarchy/iObject.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include <memory>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Finds the hardware description of an item by its vendor and model texts. Both are read from the
// configuration and passed to the device database, whose lookup fills in the pointer that is
// returned. The result is null when the status holds an error at entry or at the end, and also
// when there is no database instance, so callers must test it.
nQzPxiDriverTools_1_0::cIniFile* iObject::lookupDeviceDescription(uint64_t a_Item,
                                                                  tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    const std::shared_ptr<cRavlDeviceDbManager> l_pDatabase = cRavlDeviceDbManager::GetInstance();
    if (l_pDatabase == nullptr) {
        // The database's static form reports its own absence, at its own place.
        cRavlDeviceDbManager::FindDeviceStatic(kDeviceKindPxieChassisDriver, "", "",
                                               &l_pDescription, a_pStatus);
        return nullptr;
    }
    std::string l_vendor;
    std::string l_model;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            configApiOrReport(a_pStatus, __LINE__)) {
        l_pConfigApi->GetAttributeString(a_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
        l_pConfigApi->GetAttributeString(a_Item, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
    }
    // The lookup is made even without a configuration API, then with both texts empty.
    l_pDatabase->FindDevice(kDeviceKindPxieChassisDriver, l_vendor.c_str(), l_model.c_str(),
                            &l_pDescription, a_pStatus);
    return a_pStatus->isError() ? nullptr : l_pDescription;
}

} // namespace nQZPXISYSEXPERT_4_0_1
