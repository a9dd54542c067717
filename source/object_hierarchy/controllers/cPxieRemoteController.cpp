/*
 * Publishes a PXI Express remote controller, reads its serial text and firmware version over SMBus
 * and runs firmware updates on it. For a controller of the maker, initialize stores the device
 * path in m_SMBusDevicePath; checkVersion and updateTarget work with that path, so they rely on
 * initialize having run. The assembly part number is not looked up until refreshProperty is asked
 * for it. Failures of optional texts are dropped, while a failed SMBus session or version read
 * makes initialize fail.
 */
#include "source/object_hierarchy/controllers/cPxieRemoteController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cDatecodeVersion.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/smbus/cQzSMBusWrapper.h"
#include "foundation/status/statusCodes.h"

#include "platform/wintypes.h"

#include <memory>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Results of Update for which updateTarget has a message of its own.
constexpr int32_t kUpdateNotNewer = -52005;
constexpr int32_t kUpdateNeedsNewerSoftware = -52002;

void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

const tObjectFactoryRegistrar s_Registration(&cPxieRemoteController::create,
                                             kCodePxieRemoteController);

cPxieRemoteController::cPxieRemoteController(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                             tStatus* a_pStatus)
    : iPxieController<iRemoteController>(a_pParent, a_Item, a_pStatus), cFirmwareUpdate(a_pStatus) {
}

cPxieRemoteController::~cPxieRemoteController() = default;

iObject* cPxieRemoteController::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                       uint32_t a_Flags, tStatus* a_pStatus) {
    return createHardwareObject<cPxieRemoteController>(kCodePxieRemoteController, a_pParent, a_Item,
                                                       a_Flags, a_pStatus);
}

void cPxieRemoteController::initialize(tStatus* a_pStatus) {
    // Names iRemoteController directly, while refreshProperty and addDynamicPropertyTags go
    // through iPxieController<iRemoteController>.
    iRemoteController::initialize(a_pStatus);
    setHostULongProperty(m_pBag, 0x1003000, 0, a_pStatus);
    setHostULongProperty(m_pBag, 0x1005000, 0, a_pStatus);
    setHostLongProperty(m_pBag, 0x1079000, -1, a_pStatus);
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        requireConfigApi(getConfigApi(), a_pStatus, __LINE__);
    if (l_pConfigApi == nullptr || a_pStatus->isError()) {
        return;
    }
    std::string l_vendor;
    l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
    // The remote controller's initialize took a missing vendor as unknown: not the maker.
    if (a_pStatus->code == kQzPxiCfgApiErrAttributeNotFound) {
        a_pStatus->clear();
        l_vendor.clear();
    }
    if (a_pStatus->isError()) {
        return;
    }
    if (isMakerVendor(l_vendor)) {
        setHostULongProperty(m_pBag, kTagSelfTestable, 1, a_pStatus);
        readSMBusProperties(a_pStatus);
    } else {
        // For the maker these two tags are set by readSMBusProperties, which is not called on this
        // branch.
        setHostStringProperty(m_pBag, kTagSerialText, "", a_pStatus);
        setHostBoolProperty(m_pBag, kTagFirmwareUpdatable, false, a_pStatus);
    }
    // Matches reset, which refuses every type with E_NOTIMPL.
    setHostULongProperty(m_pBag, kTagResettable, 0, a_pStatus);
}

void cPxieRemoteController::readSMBusProperties(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Stored in a member because later version checks and updates address the device by the same
    // path. It is not filled in for a controller of another vendor.
    readContainingChassisText(getConfigApi(), m_Item, kAttributeSMBusDevicePath, m_SMBusDevicePath,
                              a_pStatus);
    uint32_t l_version = 0;
    {
        cQzSMBusWrapper l_smbus;
        // The steps are not checked one by one: the status is passed along from here and tested
        // once after the block.
        l_smbus.Load(a_pStatus);
        l_smbus.Open(m_SMBusDevicePath, a_pStatus);
        // The serial text is shown when it can be read; its failure is not the controller's.
        tStatus l_serialStatus = *a_pStatus;
        // The status copied above already holds a failed Load or Open, so those cases end with an
        // empty serial text as well.
        std::string l_serial;
        l_smbus.GetAttributeString_302(l_serial, &l_serialStatus);
        if (l_serialStatus.isError()) {
            l_serial.clear();
        }
        setHostStringProperty(m_pBag, kTagSerialText, l_serial.c_str(), a_pStatus);
        setHostBoolProperty(m_pBag, kTagFirmwareUpdatable, true, a_pStatus);
        setHostStringProperty(m_pBag, 0x104B000, "*.bin", a_pStatus);
        setHostLongProperty(m_pBag, 0x104C000, 0, a_pStatus);
        // Unlike the serial text, the version is read into the caller's status, so its failure
        // does count.
        l_smbus.GetAttributeU32(kSMBusVersionAttribute, l_version, a_pStatus);
        l_smbus.Close();
        // The library is released here.
    }
    if (a_pStatus->isError()) {
        // Whatever went wrong on the way, from the chassis lookup to the version read, leaves here
        // as E_FAIL; clearing first drops the more detailed code.
        a_pStatus->clear();
        recordHere(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    std::u16string l_text;
    // Reached only without an error, so the 0 that l_version starts with is not published in place
    // of a failed read.
    cDatecodeVersion().toString(l_version, l_text, a_pStatus);
    setHostProperty(m_pBag, kTagFirmwareVersion, l_text.c_str(), a_pStatus);
}

void cPxieRemoteController::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Tag != kTagAssemblyPartNumber) {
        iPxieController<iRemoteController>::refreshProperty(a_Tag, a_pStatus);
        return;
    }
    // Looked up once: the description does not change under a running system.
    if (m_pBag->HasProperty(kTagAssemblyPartNumber) == S_OK) {
        // An empty part number stored further down counts as present too. Without a description
        // nothing is stored, so the next refresh searches again.
        return;
    }
    std::string l_vendor;
    std::string l_model;
    // Vendor and model come from the property bag and not from the configuration, so they must
    // have been published before this tag can be refreshed.
    getHostStringProperty(m_pBag, kTagVendorName, l_vendor, a_pStatus);
    getHostStringProperty(m_pBag, kTagModel, l_model, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    const std::shared_ptr<cRavlDeviceDbManager> l_pDatabase = cRavlDeviceDbManager::GetInstance();
    if (l_pDatabase == nullptr) {
        recordHere(a_pStatus, kDeviceDbStatusNoManager, __LINE__);
    } else {
        l_pDatabase->FindDevice(kDeviceKindPxieRemoteController, l_vendor.c_str(), l_model.c_str(),
                                &l_pDescription, a_pStatus);
    }
    // A controller without a description has no part number to show.
    if (a_pStatus->isError() || l_pDescription == nullptr) {
        // This also drops the missing-manager error recorded just above: the tag stays absent and
        // the refresh still succeeds.
        a_pStatus->clear();
        return;
    }
    auto* const l_pController = dynamic_cast<cPxieRemoteControllerIni*>(l_pDescription);
    if (l_pController == nullptr) {
        return;
    }
    std::string l_partNumber;
    l_pController->GetAssemblyPartNumber(l_partNumber, a_pStatus);
    if (a_pStatus->isError() || l_partNumber.empty()) {
        // A description that yields no part number leads to an empty text being stored, which also
        // spares later refreshes the search.
        a_pStatus->clear();
        l_partNumber.clear();
    }
    setHostStringProperty(m_pBag, kTagAssemblyPartNumber, l_partNumber.c_str(), a_pStatus);
}

void cPxieRemoteController::addDynamicPropertyTags(std::set<uint32_t>& a_rTags,
                                                   tStatus* a_pStatus) {
    iPxieController<iRemoteController>::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        // Announces the tag that refreshProperty answers itself. Inserting it twice would do no
        // harm in a set.
        a_rTags.insert(kTagAssemblyPartNumber);
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxieRemoteController::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryPxieRemoteController, a_pStatus);
}

void cPxieRemoteController::checkVersion(bool a_Force, const std::string& a_PackageVersion,
                                         tStatus* a_pStatus) {
    // Without a package version there is nothing to compare, so the check passes with the status
    // unchanged.
    if (a_pStatus->isError() || a_PackageVersion.empty()) {
        return;
    }
    CheckVersion(a_Force, a_PackageVersion, m_SMBusDevicePath, a_pStatus);
}

void cPxieRemoteController::updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                                         const std::string& a_Target,
                                         const std::string& a_PackageVersion, tStatus* a_pStatus) {
    // The device is found through m_SMBusDevicePath alone, so neither the target nor the package
    // version plays a part.
    static_cast<void>(a_Target);
    static_cast<void>(a_PackageVersion);
    Update(a_pData, a_ByteCount, a_Force, m_SMBusDevicePath, a_pStatus);
    // Success sets no state here; onUpdateComplete reports the finished state.
    if (!a_pStatus->isError()) {
        return;
    }
    std::u16string l_message;
    if (a_pStatus->code == kUpdateNotNewer) {
        // A forced update was asked to overwrite whatever the device holds.
        if (!a_Force) {
            l_message = kImageNotNewerMessage;
        }
    } else if (a_pStatus->code == kUpdateNeedsNewerSoftware) {
        l_message = kNewerSoftwareMessage;
    }
    // The state becomes failed for every error code. The message stays empty for a code other than
    // the two above, and for -52005 when the update was forced.
    setState(kStateFailed, l_message, a_pStatus);
}

void cPxieRemoteController::getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress,
                                            std::u16string& a_rMessage, tStatus* a_pStatus) {
    reportUpdateStatus(a_rState, a_rProgress, a_rMessage, a_pStatus);
}

void cPxieRemoteController::onUpdateComplete(const std::string& a_PackageVersion,
                                             tStatus* a_pStatus) {
    static_cast<void>(a_PackageVersion);
    // With a failed status the finished state is not set, so a failure reported by updateTarget is
    // not overwritten.
    if (a_pStatus->isError()) {
        return;
    }
    setState(kStateFinished, kControllerPowerCycleMessage, a_pStatus);
}

void cPxieRemoteController::selfTest(uint32_t a_Type, std::u16string& a_rMessage,
                                     tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Type 0 is the only test offered; another type fails before the hardware is touched.
    if (a_Type != 0) {
        recordHere(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    // The test is whether the identity can be read at all; its value is not compared here.
    readChassisSysModIdentity(getConfigApi(), m_Item, a_pStatus);
    if (a_pStatus->isError()) {
        // The message is written only on failure; after a passed test the caller's text is
        // unchanged.
        a_rMessage = kCommunicationMessage;
        a_pStatus->clear();
        recordHere(a_pStatus, E_FAIL, __LINE__);
    }
}

void cPxieRemoteController::reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
                                  tStatus* a_pStatus) {
    static_cast<void>(a_Type);
    static_cast<void>(a_rFlag);
    static_cast<void>(a_rMessage);
    // The flag and the message keep the values the caller gave them.
    recordHere(a_pStatus, E_NOTIMPL, __LINE__);
}

} // namespace nQZPXISYSEXPERT_4_0_1
