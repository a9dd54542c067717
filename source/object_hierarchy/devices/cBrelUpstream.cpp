/*
 * Builds two forms of one class template, over a peripheral and over a PXI Express remote
 * controller, which differ in factory code, category and the extra attributes published. The
 * registrars tie each code to its create method. initialize enters initializeUpstream, which calls
 * the virtual initializeLink; that runs T's own initialize and then publishes the link record, or
 * a label made from the PCI location held in the bag.
 */
#include "source/object_hierarchy/devices/cBrelUpstream.h"

#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/controllers/iRemoteController.h"
#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"

#include "platform/wintypes.h"

#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kAttribute279 = 279;
constexpr uint32_t kAttribute280 = 280;

// The codes of the two forms.
template <class T> constexpr uint32_t kCodeOf = 0;
// Another form of T needs its own line here, or create would pass on the code 0.
template <> constexpr uint32_t kCodeOf<cPeripheral> = kCodeBrelUpstreamPeripheral;
template <> constexpr uint32_t kCodeOf<cPxieRemoteController> = kCodeBrelUpstreamRemoteController;

// An attribute that is not there reads as 0, without an error.
uint32_t readOrZero(iObject& a_rObject, uint32_t a_Attribute) {
    // A separate status keeps a missing attribute from marking the caller's operation as failed.
    tStatus l_own;
    uint32_t l_value = 0;
    readConfigU32(a_rObject, a_Attribute, l_value, &l_own);
    return l_own.isError() ? 0 : l_value;
}

const tObjectFactoryRegistrar s_Peripheral(&cBrelUpstream<cPeripheral>::create,
                                           kCodeBrelUpstreamPeripheral);
const tObjectFactoryRegistrar s_RemoteController(&cBrelUpstream<cPxieRemoteController>::create,
                                                 kCodeBrelUpstreamRemoteController);

} // namespace

template <class T>
cBrelUpstream<T>::cBrelUpstream(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : T(a_pParent, a_Item, a_pStatus) {}

template <class T> cBrelUpstream<T>::~cBrelUpstream() = default;

template <class T>
iObject* cBrelUpstream<T>::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                  tStatus* a_pStatus) {
    return createHardwareObject<cBrelUpstream<T>>(kCodeOf<T>, a_pParent, a_Item, a_Flags,
                                                  a_pStatus);
}

template <class T> void cBrelUpstream<T>::initialize(tStatus* a_pStatus) {
    // Building the label string can throw, so the whole body runs inside the guard that reports a
    // failed allocation through the status.
    reportingAllocationFailure(a_pStatus, [&] { initializeUpstream(a_pStatus); });
}

template <class T> void cBrelUpstream<T>::initializeLink(tStatus* a_pStatus) {
    T::initialize(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_bus = 0;
    uint32_t l_device = 0;
    uint32_t l_function = 0;
    getHostULongProperty(this->m_pBag, kTagPciBus, l_bus, a_pStatus);
    getHostULongProperty(this->m_pBag, kTagPciDevice, l_device, a_pStatus);
    getHostULongProperty(this->m_pBag, kTagPciFunction, l_function, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Every link is named: one the Brel manager does not describe after its PCI location.
    if (!this->publishBrelLinkProperties(l_bus, l_device, l_function, a_pStatus) ||
        a_pStatus->isError()) {
        // The lookup can return false with or without an error; the status is cleared so that the
        // fallback label is stored with a good one.
        a_pStatus->clear();
        const std::string l_label = iRemoteController::linkLabel(l_bus, l_device);
        setHostStringProperty(this->m_pBag, kTagBrelPortLabel, l_label.c_str(), a_pStatus);
        setHostStringProperty(this->m_pBag, kTagBrelPortLabelCopy, l_label.c_str(), a_pStatus);
    }
}

template <> void cBrelUpstream<cPeripheral>::initializeUpstream(tStatus* a_pStatus) {
    initializeLink(a_pStatus);
    setHostULongProperty(m_pBag, 0x1003000, readOrZero(*this, kAttribute279), a_pStatus);
    setHostULongProperty(m_pBag, 0x1005000, readOrZero(*this, kAttribute280), a_pStatus);
}

template <> void cBrelUpstream<cPxieRemoteController>::initializeUpstream(tStatus* a_pStatus) {
    initializeLink(a_pStatus);
}

template <> void cBrelUpstream<cPeripheral>::initializeCategory(tStatus* a_pStatus) {
    uint32_t l_flags = 0;
    // Unlike readOrZero, this read reports its failure, because the category cannot be decided
    // without the flags.
    readConfigU32(*this, kQzPxiCfgApiAttrKindFlags, l_flags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Only the low byte counts: flags of 0x100 leave 0 after the mask and give E_UNEXPECTED.
    if ((l_flags & 0xFF & kKindsBrel) == 0) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, E_UNEXPECTED, nullptr, __FILE__, __LINE__);
        return;
    }
    setHostULongProperty(m_pBag, kTagCategory, kCategoryBrelPeripheral, a_pStatus);
}

template <> void cBrelUpstream<cPxieRemoteController>::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryBrelUpstreamRemoteController, a_pStatus);
}

// The header declares both instantiations extern, so the members that other units link against are
// emitted here.
template class cBrelUpstream<cPeripheral>;
template class cBrelUpstream<cPxieRemoteController>;

} // namespace nQZPXISYSEXPERT_4_0_1
