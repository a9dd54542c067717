/*
 * Publishes the identity that a chassis driver reports and, when it reports the bus capability,
 * the names and types of a PFI and a trigger bus. initialize wraps initializeDevice, which runs
 * the base, publishes the chassis name through refreshProperty, then reads the driver resource
 * from the configuration and asks for the identity with it. Each bus gets a name and a type tag at
 * the same offset, and the count is stored last.
 */
#include "source/object_hierarchy/devices/cDrayChassis.h"

#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/devices/vantorIdentity.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"

#include <cstdio>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// The two intra-chassis buses, in publishing order.
struct tBus {
    const char* namePrefix;
    const char* type;
};
constexpr tBus kBuses[] = {{"PXI_PFI_BUS##", "PXI_INTRA_CHASSIS_PFI"},
                           {"PXI_TRIGR_BUS##", "PXI_INTRA_CHASSIS_TRIG"}};
constexpr uint32_t kBusesPublished = 1;

const tObjectFactoryRegistrar s_Registration(&cDrayChassis::create, kCodeDrayChassis);

} // namespace

cDrayChassis::cDrayChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

cDrayChassis::~cDrayChassis() = default;

iObject* cDrayChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                              tStatus* a_pStatus) {
    return createHardwareObject<cDrayChassis>(kCodeDrayChassis, a_pParent, a_Item, a_Flags,
                                              a_pStatus);
}

void cDrayChassis::initialize(tStatus* a_pStatus) {
    // Strings are built throughout initializeDevice, so it runs inside the allocation guard.
    reportingAllocationFailure(a_pStatus, [&] { initializeDevice(a_pStatus); });
}

void cDrayChassis::initializeDevice(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, false, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, false, a_pStatus);
    refreshProperty(kTagSubclassRefresh, a_pStatus);

    std::string l_resource;
    readConfigText(*this, kAttributeVantorResource, l_resource, a_pStatus);
    tVantorIdentity l_identity;
    readVantorIdentity(l_resource, tVantorDevice::kChassis, l_identity, a_pStatus);
    // One check covers the base, the chassis name and the identity, so the driver tags are stored
    // only when the status is still good after all three.
    if (a_pStatus->isError()) {
        return;
    }
    setHostStringProperty(m_pBag, kTagDriverIdentity, l_identity.text.c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagDriverLibraryPath, vantorLibraryPath().c_str(), a_pStatus);
    // With another capability value the method ends without an error and without a bus count.
    if (l_identity.busCapability != kBusesPublished) {
        return;
    }
    std::string l_model;
    std::string l_serial;
    readConfigText(*this, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
    readConfigText(*this, kAttributeSerialNumber, l_serial, a_pStatus);
    const std::string l_suffix = l_model + "##" + l_serial;
    uint32_t l_index = 0;
    for (const tBus& l_bus : kBuses) {
        // With model M and serial S the first bus is stored as "PXI_PFI_BUS##M##S" at kTagBusName
        // + 0 and the second as "PXI_TRIGR_BUS##M##S" at + 1, which leaves l_index at 2 for the
        // count.
        setHostStringProperty(m_pBag, kTagBusName + l_index, (l_bus.namePrefix + l_suffix).c_str(),
                              a_pStatus);
        setHostStringProperty(m_pBag, kTagBusType + l_index, l_bus.type, a_pStatus);
        ++l_index;
    }
    setHostULongProperty(m_pBag, kTagBusCount, l_index, a_pStatus);
}

void cDrayChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_Tag != kTagSubclassRefresh) {
        iObject::refreshProperty(a_Tag, a_pStatus);
        return;
    }
    uint32_t l_chassis = 0;
    readConfigU32(*this, kQzPxiCfgApiAttrChassisNumber, l_chassis, a_pStatus);
    // A failed read is left in the status and no name is stored; there is no default text.
    if (a_pStatus->isError()) {
        return;
    }
    char l_text[128] = {};
    std::snprintf(l_text, sizeof l_text, "PXIChassis%u", l_chassis);
    setHostStringProperty(m_pBag, kTagSubclassRefresh, l_text, a_pStatus);
}

void cDrayChassis::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryTriggerBusDevice, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
