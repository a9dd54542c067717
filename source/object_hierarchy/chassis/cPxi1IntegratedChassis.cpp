/*
 * Registers the factory for the integrated PXI-1 chassis and builds the object on the shared
 * integrated template over cPxi1Chassis, which supplies its behaviour apart from teardown.
 */
#include "source/object_hierarchy/chassis/cPxi1IntegratedChassis.h"

#include "source/object_hierarchy/hardwareRegistrations.h"

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

const tObjectFactoryRegistrar s_Registration(&cPxi1IntegratedChassis::create,
                                             kCodePxi1IntegratedChassis);

} // namespace

iObject* cPxi1IntegratedChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                        uint32_t a_Flags, tStatus* a_pStatus) {
    return createHardwareObject<cPxi1IntegratedChassis>(kCodePxi1IntegratedChassis, a_pParent,
                                                        a_Item, a_Flags, a_pStatus);
}

cPxi1IntegratedChassis::cPxi1IntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                               tStatus* a_pStatus)
    : iPxiIntegratedChassis<cPxi1Chassis>(a_pParent, a_Item, a_pStatus) {}

cPxi1IntegratedChassis::~cPxi1IntegratedChassis() {
    // Called here because the base parts are still whole; once this body ends, their destructors
    // start to take the object apart.
    unregisterLinkChanges();
}

} // namespace nQZPXISYSEXPERT_4_0_1
