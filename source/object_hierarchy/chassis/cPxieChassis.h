// The PXI Express chassis without a chassis-management controller, and the base of the
// chassis-management families: the item's vendor, model and identifier texts, the identity byte
// of its PXISA system module, and the PXI Express category.
#pragma once

#include "source/object_hierarchy/chassis/iChassis.h"

#include <cstdint>
#include <set>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kTagChassisVendor = 0x1004000;
inline constexpr uint32_t kTagChassisModel = 0x1006000;
inline constexpr uint32_t kTagChassisIdentifier = 0x1007000;
// One character: the identity byte of the chassis' system module; empty without one.
inline constexpr uint32_t kTagSystemModuleIdentity = 0x1075000;

class cPxieChassis : public iChassis {
public:
    cPxieChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);

    // The factory of object-type code 7: items with the PXI Express chassis flag.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_ItemTypeFlags,
                           tStatus* a_pStatus);

    // Reads vendor and model, runs the chassis base's initialize, then publishes the texts and
    // the constant PXI Express tags.
    void initialize(tStatus* a_pStatus) override;
    // 0x1075000 from the system module; any other tag goes to the chassis base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // 0x1075000: read from the module on every read of the chassis' properties.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // 2, the PXI Express category.
    void initializeCategory(tStatus* a_pStatus) override;

private:
    void refreshSystemModuleIdentity(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
