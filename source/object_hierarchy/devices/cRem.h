// A chassis REM device: a unit of a Vantor-managed chassis that the chassis-management driver
// reports as a REM. The item publishes its identity as the driver reports it, the driver
// library's path and its slot-name text; nothing of it is writable, updatable or tested, and no
// tag is refreshed after initialisation.
#pragma once

#include "source/object_hierarchy/iObject.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryRem = 0x400000;

class cRem : public iObject {
public:
    cRem(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cRem() override;

    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The base's initialize, then the driver's identity of the REM named by attribute 278 and
    // "PXIChassisREM" followed by the serial number (attribute 262). A driver failure or a
    // missing serial number ends it before the tags concerned are stored.
    void initialize(tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

private:
    void initializeDevice(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
