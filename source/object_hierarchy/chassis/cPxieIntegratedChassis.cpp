/*
 * Builds an integrated PXI Express chassis in its Vantor or Cypress form and routes firmware
 * sections to the device they belong to. The factory reads the chassis family, and
 * constructIntegrated picks the template argument from it. During an update, updateTarget sends
 * the built-in controller's section to the SMBus updater and hands other sections to T;
 * onUpdateComplete closes with the power-cycle message. The outcome is shown through setState,
 * while a_pStatus carries an error back to the caller.
 */
#include "source/object_hierarchy/chassis/cPxieIntegratedChassis.h"

#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/firmwareimage/firmwareImageUtils.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

// The SMBus device of the chassis, where its built-in controller takes its firmware.
constexpr uint32_t kAttributeSMBusDevice = 283;
// What the SMBus library answers for an image not newer than the device's, and for one that
// needs a newer suite.
constexpr int32_t kImageNotNewer = -52005;
constexpr int32_t kNeedsNewerSuite = -52002;

iObject* constructIntegrated(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                             uint32_t a_Family, nQZQUOBES100::tStatus* a_pStatus) {
    return isVantorFamily(a_Family)
               ? constructHardwareObject<cPxieIntegratedChassis<cPxieVantorChassis>>(
                     a_pParent, a_Item, a_Flags, a_Family, a_pStatus)
               : constructHardwareObject<cPxieIntegratedChassis<cPxieCypressChassis>>(
                     a_pParent, a_Item, a_Flags, a_Family, a_pStatus);
}

const tObjectFactoryRegistrar s_Registration(&createPxieIntegratedChassis,
                                             kCodePxieIntegratedChassis);

} // namespace

iObject* createPxieIntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                     nQZQUOBES100::tStatus* a_pStatus) {
    return runHardwareFactory(kCodePxieIntegratedChassis, a_pParent, a_Item, a_Flags, a_pStatus,
                              &constructIntegrated, {&iCmcApiChassis::readChassisFamily});
}

template <class T>
cPxieIntegratedChassis<T>::cPxieIntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                                  tStatus* a_pStatus)
    : iPxiIntegratedChassis<T>(a_pParent, a_Item, a_pStatus) {}

template <class T> cPxieIntegratedChassis<T>::~cPxieIntegratedChassis() {
    // The base depends on T, so its members are found only through this->; an unqualified name
    // would not be looked up there.
    this->unregisterLinkChanges();
}

template <class T>
void cPxieIntegratedChassis<T>::updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount,
                                             bool a_Force, const std::string& a_Target,
                                             const std::string& a_PackageVersion,
                                             tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Target != firmwareImageUtils::kTargetBrelEController) {
        T::updateTarget(a_pData, a_ByteCount, a_Force, a_Target, a_PackageVersion, a_pStatus);
        return;
    }
    std::string l_device;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = this->getConfigApi()) {
        l_pConfigApi->GetAttributeString(this->m_Item, kAttributeSMBusDevice, l_device, a_pStatus);
    } else {
        nQZQUOBES100::setStatusWithComponent(
            a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, nullptr, __FILE__, __LINE__);
    }
    Update(a_pData, a_ByteCount, a_Force, l_device, a_pStatus);
    // For an unforced update an image that is not newer is a success, so its code is wiped and no
    // failed state is set. With a_Force the code stays and reaches the error test below.
    if (!a_Force && a_pStatus->code == kImageNotNewer) {
        a_pStatus->clear();
    }
    if (a_pStatus->isError()) {
        // The error stays: it ends the walk over the sections.
        this->setState(cFirmwareUpdate::kStateFailed,
                       a_pStatus->code == kNeedsNewerSuite ? kNewerSuiteMessage : u"", a_pStatus);
    }
}

template <class T>
void cPxieIntegratedChassis<T>::onUpdateComplete(const std::string& a_PackageVersion,
                                                 tStatus* a_pStatus) {
    // T's completion goes first because it may set a state and message of its own; the setState
    // below has to come last for its message to remain.
    T::onUpdateComplete(a_PackageVersion, a_pStatus);
    // The built-in controller takes its image only at the next power-up.
    this->setState(cFirmwareUpdate::kStateFinished, kPowerCycleMessage, a_pStatus);
}

// The member bodies are visible only in this source, so a further T needs its own line here, or
// code that uses it will not link.
template class cPxieIntegratedChassis<cPxieVantorChassis>;
template class cPxieIntegratedChassis<cPxieCypressChassis>;

} // namespace nQZPXISYSEXPERT_4_0_1
