/*
 * Registers the factory for this controller kind and publishes its tags on top of those of
 * iRemoteController. Two of the values are optional configuration attributes that fall back to 0,
 * so a configuration lacking them does not make initialize fail.
 */
#include "source/object_hierarchy/controllers/cPxi1RemoteController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

constexpr uint32_t kAttributeFirstValue = 279;
constexpr uint32_t kAttributeSecondValue = 280;

// The attribute, or 0 when it cannot be read; nothing is reported.
uint32_t readOrZero(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                    uint32_t a_Attribute) {
    // The read gets its own status, so a missing attribute leaves the controller's status as it
    // was.
    iObject::tStatus l_own;
    uint32_t l_value = 0;
    if (a_pConfigApi != nullptr) {
        a_pConfigApi->GetAttribute(a_Item, a_Attribute, l_value, &l_own);
    }
    // The error is tested again here so that anything the failed call may have written to l_value
    // is not used.
    return l_own.isError() || a_pConfigApi == nullptr ? 0 : l_value;
}

} // namespace

// Registration happens while static objects are constructed; nothing else in this source refers to
// the object.
const tObjectFactoryRegistrar s_Registration(&cPxi1RemoteController::create,
                                             kCodePxi1RemoteController);

iObject* cPxi1RemoteController::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                       uint32_t a_Flags, tStatus* a_pStatus) {
    return createHardwareObject<cPxi1RemoteController>(kCodePxi1RemoteController, a_pParent, a_Item,
                                                       a_Flags, a_pStatus);
}

void cPxi1RemoteController::initialize(tStatus* a_pStatus) {
    iRemoteController::initialize(a_pStatus);
    // After a failed base initialize none of the tags below are attempted.
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    setHostULongProperty(m_pBag, 0x1003000, readOrZero(l_pConfigApi, m_Item, kAttributeFirstValue),
                         a_pStatus);
    setHostULongProperty(m_pBag, 0x1005000, readOrZero(l_pConfigApi, m_Item, kAttributeSecondValue),
                         a_pStatus);
    setHostStringProperty(m_pBag, kTagSerialText, "", a_pStatus);
    setHostLongProperty(m_pBag, 0x1079000, -1, a_pStatus);
}

void cPxi1RemoteController::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryPxi1RemoteController, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
