// The PXI Express chassis whose chassis-management controller is of the Cypress family
// (family 2 of the chassis description): a CMC chassis with the assembly part number of its
// chassis-driver description.
#pragma once

#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kTagAssemblyPartNumber = 0x1074000;

class cPxieCypressChassis : public iCmcApiChassis {
public:
    // The factory of code 6: an item with kind flag 0x02 whose family is 2. A chassis whose CMC
    // cannot be reached is declined (-52006), so that the plain PXI Express chassis takes it.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // Opens the shared session for the constructing thread; initialize releases it.
    cPxieCypressChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);

    // The CMC chassis, then 0x1074000 from "AssemblyPartNumber" of section "Chassis" of the
    // chassis-driver description when it has one; always ends with the release of the session.
    void initialize(tStatus* a_pStatus) override;
};

} // namespace nQZPXISYSEXPERT_4_0_1
