/*
 * Decides which hardware class takes an item and runs the factory steps common to them.
 * runHardwareFactory applies the code's flag, family and model tests, calls the class's
 * constructor function and settles what a failure means. A refusal is reported as
 * kResourceNotFound, which lets the walk over the codes go on, while other errors stay in the
 * status.
 */
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/iObject.h"

#include "foundation/status/statusCodes.h"

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

void readConfiguredModel(cPxiSystemCache* a_pParent, uint64_t a_Item, std::string& a_rModel,
                         tStatus* a_pStatus) {
    // A missing parent and a parent without a wrapper are reported alike, as no session.
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        a_pParent != nullptr ? a_pParent->getConfigApi() : nullptr;
    if (l_pConfigApi == nullptr) {
        record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        return;
    }
    l_pConfigApi->GetAttributeString(a_Item, kQzPxiCfgApiAttrModel, a_rModel, a_pStatus);
}

} // namespace

// Codes 1 to 3 compare the whole flag word, the others test for at least one bit of a mask. The
// exact codes must be asked first: flags 0x09 match code 3, but would also pass code 8 (bit 0x01)
// and code 10 (bit 0x08).
bool acceptsFlags(uint32_t a_Code, uint32_t a_Flags) {
    switch (a_Code) {
    case kCodeBrelUpstreamRemoteController:
        return a_Flags == 0xA0;
    case kCodePxieIntegratedChassis:
        return a_Flags == 0x22 || a_Flags == 0xA2;
    case kCodePxi1IntegratedChassis:
        return a_Flags == 0x09;
    case kCodePxieVantorChassis:
    case kCodePxieStellarisChassis:
    case kCodePxieCypressChassis:
    case kCodePxieChassis:
        return (a_Flags & 0x02) != 0;
    case kCodePxi1Chassis:
        return (a_Flags & 0x01) != 0;
    case kCodePxieRemoteController:
        return (a_Flags & 0x20) != 0;
    case kCodePxi1RemoteController:
        return (a_Flags & 0x08) != 0;
    case kCodeFwUpdateableBrelPeripheral:
        return (a_Flags & 0x80) != 0;
    case kCodeBrelUpstreamPeripheral:
        return (a_Flags & 0xC0) != 0;
    case kCodePeripheral:
        return (a_Flags & 0xE00) != 0;
    case kCodeEmbeddedController:
        return (a_Flags & 0x14) != 0;
    case kCodeRem:
        return (a_Flags & 0x1000000) != 0;
    case kCodeDrayChassis:
        return (a_Flags & 0x2000000) != 0;
    case kCodeHdCable:
        return (a_Flags & 0x4000000) != 0;
    default:
        return false;
    }
}

bool asksFamily(uint32_t a_Code) {
    // Code 2 is named separately because it accepts any family: requiredFamily gives
    // kFamilyUnknown for it, and the family only selects the class to construct.
    return a_Code == kCodePxieIntegratedChassis || requiredFamily(a_Code) != kFamilyUnknown;
}

uint32_t requiredFamily(uint32_t a_Code) {
    switch (a_Code) {
    case kCodePxieVantorChassis:
        return kFamilyVantor;
    case kCodePxieStellarisChassis:
        return kFamilyStellaris;
    case kCodePxieCypressChassis:
        return kFamilyCypress;
    default:
        return kFamilyUnknown;
    }
}

bool asksModel(uint32_t a_Code) {
    return a_Code == kCodeFwUpdateableBrelPeripheral;
}

bool isFwUpdateableBrelModel(std::string_view a_Model) {
    return a_Model == kFwUpdateableBrelModel;
}

bool declinesOnConstructionFailure(uint32_t a_Code) {
    return asksFamily(a_Code);
}

void recordHardwareAllocationFailure(tStatus* a_pStatus) {
    record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
}

iObject* runHardwareFactory(uint32_t a_Code, cPxiSystemCache* a_pParent, uint64_t a_Item,
                            uint32_t a_Flags, tStatus* a_pStatus,
                            tHardwareConstructor a_pfConstruct, const tItemLookups& a_rLookups) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // Asked at most once, and only once the flags passed.
    bool l_familyKnown = false;
    uint32_t l_family = kFamilyUnknown;
    const auto l_familyOf = [&]() {
        if (!l_familyKnown) {
            // Set before the lookup, so an answer of kFamilyUnknown is remembered too and not
            // asked for again.
            l_familyKnown = true;
            l_family = a_rLookups.family != nullptr ? a_rLookups.family(a_pParent, a_Item)
                                                    : kFamilyUnknown;
        }
        return l_family;
    };
    const auto l_modelOf = [&](std::string& a_rModel, tStatus* a_pModelStatus) {
        (a_rLookups.model != nullptr ? a_rLookups.model : &readConfiguredModel)(
            a_pParent, a_Item, a_rModel, a_pModelStatus);
    };
    if (!acceptsItem(a_Code, a_Flags, l_familyOf, l_modelOf, a_pStatus)) {
        // A model that cannot be read stops the walk with its error.
        if (!a_pStatus->isError()) {
            record(a_pStatus, tStatus::kResourceNotFound, __LINE__);
        }
        return nullptr;
    }
    // For code 2 the item test did not need the family, so it is fetched here, before l_family is
    // passed on. For codes 4 to 6 this returns the remembered value; other codes pass
    // kFamilyUnknown.
    if (asksFamily(a_Code)) {
        static_cast<void>(l_familyOf());
    }
    iObject* const l_pObject = a_pfConstruct(a_pParent, a_Item, a_Flags, l_family, a_pStatus);
    if (!a_pStatus->isError() || l_pObject == nullptr) {
        return l_pObject; // an allocation failure keeps its -52000
    }
    // The constructor returned an object but left an error, so the half-built object is still
    // owned here.
    delete l_pObject;
    if (declinesOnConstructionFailure(a_Code)) {
        // The construction error is replaced by a refusal. A Vantor chassis (code 4) that fails to
        // construct is thus left to code 7, whose test of bit 0x02 its flags have already passed.
        a_pStatus->clear();
        record(a_pStatus, tStatus::kResourceNotFound, __LINE__);
    }
    return nullptr;
}

} // namespace nQZPXISYSEXPERT_4_0_1
