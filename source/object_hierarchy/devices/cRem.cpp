/*
 * Publishes a chassis REM item as a host object. The registrar enters the factory under kCodeRem;
 * the shared hardware factory then tests the item's kind flags and constructs the object.
 * Initialisation runs the base's setup, which calls back into initializeCategory, and afterwards
 * adds the driver identity, the library path and the slot text to the bag. One status is handed
 * through all these steps.
 */
#include "source/object_hierarchy/devices/cRem.h"

#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/devices/vantorIdentity.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"

#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

const tObjectFactoryRegistrar s_Registration(&cRem::create, kCodeRem);

} // namespace

cRem::cRem(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

cRem::~cRem() = default;

iObject* cRem::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                      tStatus* a_pStatus) {
    return createHardwareObject<cRem>(kCodeRem, a_pParent, a_Item, a_Flags, a_pStatus);
}

void cRem::initialize(tStatus* a_pStatus) {
    reportingAllocationFailure(a_pStatus, [&] { initializeDevice(a_pStatus); });
}

void cRem::initializeDevice(tStatus* a_pStatus) {
    // The base registers for notifications and fills the common tags; the device tags below go
    // into the same bag afterwards.
    iObject::initialize(a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, false, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, false, a_pStatus);
    std::string l_resource;
    readConfigText(*this, kAttributeVantorResource, l_resource, a_pStatus);
    tVantorIdentity l_identity;
    readVantorIdentity(l_resource, tVantorDevice::kRem, l_identity, a_pStatus);
    setHostStringProperty(m_pBag, kTagDriverIdentity, l_identity.text.c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagDriverLibraryPath, vantorLibraryPath().c_str(), a_pStatus);
    std::string l_serial;
    readConfigText(*this, kAttributeSerialNumber, l_serial, a_pStatus);
    // Serial number "0123" gives "PXIChassisREM0123". The joined temporary lives until the call
    // returns, so the pointer from c_str() stays valid for the setter.
    setHostStringProperty(m_pBag, kTagSubclassRefresh, ("PXIChassisREM" + l_serial).c_str(),
                          a_pStatus);
}

void cRem::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryRem, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
