// The integrated PXI-1 chassis: a PXI-1 chassis with its remote controller built in (kind flags
// exactly 0x09).
#pragma once

#include "source/object_hierarchy/chassis/cPxi1Chassis.h"
#include "source/object_hierarchy/chassis/iPxiIntegratedChassis.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxi1IntegratedChassis : public iPxiIntegratedChassis<cPxi1Chassis> {
public:
    // The factory of code 3.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    cPxi1IntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    // Ends a registration for link changes that the owner left.
    ~cPxi1IntegratedChassis() override;
};

} // namespace nQZPXISYSEXPERT_4_0_1
