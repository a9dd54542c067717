// A Dray chassis device: a chassis whose chassis-management driver reports two intra-chassis
// buses, a PFI bus and a trigger bus. The item publishes its identity as the driver reports it,
// the driver library's path and, when the driver reports the capability, the two buses' names
// and types. Nothing of it is writable, updatable or tested.
#pragma once

#include "source/object_hierarchy/iObject.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryTriggerBusDevice = 0x800000;

class cDrayChassis : public iObject {
public:
    cDrayChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cDrayChassis() override;

    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The base's initialize, then the driver's identity of the chassis named by attribute 278
    // and, with bus capability 1, the buses. A driver failure ends it before those are stored.
    void initialize(tStatus* a_pStatus) override;
    // 0x101F000: "PXIChassis" and the chassis number; the rest goes to the base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

private:
    void initializeDevice(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
