/*
 * Builds and runs the built-in controller object in four forms: PXI or PXIe, each with or without
 * the local system. The registrar at the end of the file makes createEmbeddedController known
 * under its code; from there the factory reaches constructByFlags, which picks the form and
 * allocates it. Initialisation fills the property bag with fixed values and values read from the
 * configuration API, and later refreshes rewrite single tags. Errors travel in the caller's
 * tStatus, where a call that finds an error mostly returns at once, while the controller driver's
 * own status stays inside two helpers that return only a bool.
 */
#include "source/object_hierarchy/controllers/cEmbeddedController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/cntdrv/cCntDrvWrapper_sc.h"
#include "deps/wrapper/callSite.h"
#include "foundation/status/statusCodes.h"

#include "platform/wintypes.h"

#include <cstdio>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kKindFlagPxi = 0x04;
constexpr uint32_t kKindFlagPxie = 0x10;
// Tested against the category stored in the bag, not against the kind flags of the item, which use
// the two bits above.
constexpr uint32_t kCategoryPxieBit = 0x200;
constexpr uint32_t kTagControllerGuid = 0x1022000;
// {62D12178-F446-44B6-8100-2EC8A1E93861}
constexpr GUID kControllerGuid = {
    0x62D12178, 0xF446, 0x44B6, {0x81, 0x00, 0x2E, 0xC8, 0xA1, 0xE9, 0x38, 0x61}};

// The line comes in as an argument because __LINE__ written here would give this helper's line for
// every error.
void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

void publishText(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                 uint32_t a_Attribute, IkzSysPropertyBag4* a_pBag, uint32_t a_Tag,
                 tStatus* a_pStatus) {
    if (requireConfigApi(a_pConfigApi, a_pStatus, __LINE__) == nullptr) {
        return;
    }
    std::string l_text;
    a_pConfigApi->GetAttributeString(a_Item, a_Attribute, l_text, a_pStatus);
    setHostStringProperty(a_pBag, a_Tag, l_text.c_str(), a_pStatus);
}

// The controller driver's value, read over a session of its own; false when the driver cannot
// be loaded, has no controller to open or cannot give the value.
bool readControllerDriverValue(uint32_t& a_rValue) {
    // Declared outside the block because the driver wrapper is built on its address: the wrapper
    // must be destroyed before the status is judged and its text released.
    tQzJsonStatus l_json;
    {
        nQzCntDrvWrapper::cCntDrvWrapper_sc l_driver(&l_json);
        l_driver.OpenController(&l_json);
        l_driver.GetAttributeU32(kControllerDriverAttribute, a_rValue, &l_json);
        l_driver.CloseController();
    }
    // The result has to be taken before releaseText, and it covers loading, opening and reading
    // together, since all three share one status. CloseController takes no status and so adds
    // nothing to it.
    const bool l_read = !qzwrapper::holdsError(&l_json);
    qzwrapper::releaseText(l_json);
    return l_read;
}

// The driver's self-test: true when it passed or the driver has no controller to test.
bool passesDriverSelfTest() {
    tQzJsonStatus l_json;
    bool l_passed = false;
    {
        nQzCntDrvWrapper::cCntDrvWrapper_sc l_driver(&l_json);
        l_driver.OpenController(&l_json);
        // A missing controller has nothing to test or close, so it counts as a pass. Any other
        // outcome of the open goes on to the test, and the shared status decides afterwards.
        if (l_json.code == nQzCntDrvWrapper::cCntDrvWrapper_sc::kNoController) {
            l_passed = true;
        } else {
            l_driver.PerformSelfTest(0, &l_json);
            l_driver.CloseController();
            l_passed = !qzwrapper::holdsError(&l_json);
        }
    }
    qzwrapper::releaseText(l_json);
    return l_passed;
}

} // namespace

// PXIe is tested first, so an item with both bits, 0x14, becomes PXIe. Flags 0x04 on a local
// system give kPxiLocalSystem, and flags with neither bit give kNone. initializeCategory tests in
// the same order; if only one of them changed, an object's class and its published category could
// disagree.
tEmbeddedControllerForm embeddedControllerForm(uint32_t a_Flags, bool a_LocalSystem) {
    if ((a_Flags & kKindFlagPxie) != 0) {
        return a_LocalSystem ? tEmbeddedControllerForm::kPxieLocalSystem
                             : tEmbeddedControllerForm::kPxie;
    }
    if ((a_Flags & kKindFlagPxi) != 0) {
        return a_LocalSystem ? tEmbeddedControllerForm::kPxiLocalSystem
                             : tEmbeddedControllerForm::kPxi;
    }
    return tEmbeddedControllerForm::kNone;
}

template <class B>
cEmbeddedController<B>::cEmbeddedController(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                            tStatus* a_pStatus)
    : B(a_pParent, a_Item, a_pStatus) {}

template <class B> cEmbeddedController<B>::~cEmbeddedController() = default;

// Runs the base initialisation first, then the fixed values, then what depends on the item. The
// setters share one status, which is checked after each group and not after each call.
template <class B> void cEmbeddedController<B>::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // iObject::initialize runs once in every form; the local system's does not run it.
    this->iObject::initialize(a_pStatus);
    // Decided at compile time: the forms without iLocalSystem as a base could not compile the call
    // inside.
    if constexpr (kLocalSystem) {
        setHostLongProperty(this->m_pBag, 0x102A000, 900, a_pStatus);
        this->iLocalSystem::initialize(a_pStatus);
    }
    IkzSysPropertyBag4* const l_pBag = this->m_pBag;
    setHostLongProperty(l_pBag, 0x1030000, -1, a_pStatus);
    setHostLongProperty(l_pBag, 0x1031000, -1, a_pStatus);
    setHostLongProperty(l_pBag, 0x1048000, 1, a_pStatus);
    setHostULongProperty(l_pBag, 0x1002000, 1, a_pStatus);
    setHostLongProperty(l_pBag, 0x1079000, -1, a_pStatus);
    setHostBoolProperty(l_pBag, 0x1001000, true, a_pStatus);
    setHostBoolProperty(l_pBag, 0x1028000, false, a_pStatus);
    setHostULongProperty(l_pBag, 0x1003000, 0, a_pStatus);
    setHostULongProperty(l_pBag, 0x1005000, 0, a_pStatus);
    setHostStringProperty(l_pBag, kTagSerialText, "", a_pStatus);
    setHostStringProperty(l_pBag, 0x1075000, "", a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = this->getConfigApi();
    publishSlotNumberAndFlag(l_pConfigApi, this->m_Item, l_pBag, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    nQZQUOBES100::setStatusWithComponent(a_pStatus,
                                         l_pBag->SetGuid(kTagControllerGuid, &kControllerGuid),
                                         nullptr, __FILE__, __LINE__);

    std::string l_vendor;
    if (requireConfigApi(l_pConfigApi, a_pStatus, __LINE__) != nullptr) {
        l_pConfigApi->GetAttributeString(this->m_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
    }
    uint32_t l_category = 0;
    // The category is read back from the bag, so it must have been stored there before this point.
    // Only a PXIe category together with a maker vendor turns the self-test on.
    getHostULongProperty(l_pBag, kTagCategory, l_category, a_pStatus);
    if (!a_pStatus->isError() && (l_category & kCategoryPxieBit) != 0 && isMakerVendor(l_vendor)) {
        setHostULongProperty(l_pBag, kTagSelfTestable, 1, a_pStatus);
    }
    setHostULongProperty(l_pBag, kTagResettable, 0, a_pStatus);
    setHostULongProperty(l_pBag, 0x107A000, 0, a_pStatus);
    // This check must stay ahead of the clear() at the end. Without it, an error from the steps
    // above would be wiped along with the link failure, and a half-filled controller would count
    // as initialised.
    if (a_pStatus->isError()) {
        return;
    }
    // A cabled-link manager that is missing or fails never fails the controller.
    this->publishBrelLinkProperties(0, 0, 0, a_pStatus);
    a_pStatus->clear();
}

// Writes one tag afresh. The API pointer is not tested here because the driver value does not need
// it; the cases that use it leave the test to their helper or make it themselves. Tags not listed
// go to the base class.
template <class B>
void cEmbeddedController<B>::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = this->getConfigApi();
    switch (a_Tag) {
    case kTagVendorName:
        publishText(l_pConfigApi, this->m_Item, kQzPxiCfgApiAttrVendor, this->m_pBag, a_Tag,
                    a_pStatus);
        return;
    case kTagModel:
        publishText(l_pConfigApi, this->m_Item, kQzPxiCfgApiAttrModel, this->m_pBag, a_Tag,
                    a_pStatus);
        return;
    case kTagChassisName:
        publishChassisName(l_pConfigApi, this->m_Item, this->m_pBag, a_pStatus);
        return;
    case kTagSlotName: {
        // The local system names its slot among its trigger tags.
        if constexpr (kLocalSystem) {
            // S_FALSE is a success code in COM: it tells the caller that no value was written,
            // without reporting a failure.
            recordHere(a_pStatus, S_FALSE, __LINE__);
        } else if (requireConfigApi(l_pConfigApi, a_pStatus, __LINE__) != nullptr) {
            uint32_t l_number = 0;
            l_pConfigApi->GetAttribute(this->m_Item, kQzPxiCfgApiAttrChassisNumber, l_number,
                                       a_pStatus);
            char l_name[256] = {};
            // Chassis number 2 gives "PXI2Slot1". The largest 32-bit number makes 18 characters,
            // far below the buffer's size.
            std::snprintf(l_name, sizeof l_name, "PXI%uSlot1", l_number);
            setHostStringProperty(this->m_pBag, kTagSlotName, l_name, a_pStatus);
        }
        return;
    }
    case kTagControllerDriverValue: {
        uint32_t l_value = 0;
        // A driver that is absent or fails leaves the bag as it was and ends in S_FALSE, so a
        // system without the driver doesn't turn the refresh into an error.
        if (readControllerDriverValue(l_value)) {
            setHostULongProperty(this->m_pBag, kTagControllerDriverValue, l_value, a_pStatus);
        } else {
            recordHere(a_pStatus, S_FALSE, __LINE__);
        }
        return;
    }
    default:
        B::refreshProperty(a_Tag, a_pStatus);
        return;
    }
}

// Adds the driver value to the base's tags. The set absorbs a duplicate, and a failed allocation
// becomes a status so that no bad_alloc leaves this insertion.
template <class B>
void cEmbeddedController<B>::addDynamicPropertyTags(std::set<uint32_t>& a_rTags,
                                                    tStatus* a_pStatus) {
    B::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert(kTagControllerDriverValue);
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// The notification only matters to the base class; the three texts are appended whatever it says.
// Nothing checks whether the list already holds them.
template <class B>
void cEmbeddedController<B>::collectPropertyTags(
    tTagList& a_rTags, const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord, tStatus* a_pStatus) {
    B::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert(a_rTags.end(), {kTagChassisName, kTagModel, kTagVendorName});
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// Stores a fixed location of 0, 0, 0 without asking the configuration API, the same location
// initialize passes on for the link record.
template <class B> void cEmbeddedController<B>::initializeLocation(tStatus* a_pStatus) {
    setHostULongProperty(this->m_pBag, kTagPciBus, 0, a_pStatus);
    setHostULongProperty(this->m_pBag, kTagPciDevice, 0, a_pStatus);
    setHostULongProperty(this->m_pBag, kTagPciFunction, 0, a_pStatus);
}

template <class B> void cEmbeddedController<B>::initializeCategory(tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        requireConfigApi(this->getConfigApi(), a_pStatus, __LINE__);
    if (l_pConfigApi == nullptr || a_pStatus->isError()) {
        return;
    }
    uint32_t l_flags = 0;
    l_pConfigApi->GetAttribute(this->m_Item, kQzPxiCfgApiAttrKindFlags, l_flags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if ((l_flags & kKindFlagPxie) != 0) {
        setHostULongProperty(this->m_pBag, kTagCategory, kCategoryPxieController, a_pStatus);
    } else if ((l_flags & kKindFlagPxi) != 0) {
        setHostULongProperty(this->m_pBag, kTagCategory, kCategoryPxiController, a_pStatus);
    } else {
        // The same case for which embeddedControllerForm gives kNone: an item with neither bit has
        // no category, and this error says so.
        recordHere(a_pStatus, E_UNEXPECTED, __LINE__);
    }
}

// Supports type 0 only. The driver's test comes first for every form; a controller whose category
// lacks the PXIe bit is then done, while a PXIe one must also let the chassis identity be read.
// The message is filled only when one of these two steps fails, so for a wrong type it comes back
// unchanged.
template <class B>
void cEmbeddedController<B>::selfTest(uint32_t a_Type, std::u16string& a_rMessage,
                                      tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Type != 0) {
        recordHere(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    if (!passesDriverSelfTest()) {
        // The driver's own error is not handed on.
        a_rMessage = kCommunicationMessage;
        recordHere(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    uint32_t l_category = 0;
    getHostULongProperty(this->m_pBag, kTagCategory, l_category, a_pStatus);
    if (a_pStatus->isError() || (l_category & kCategoryPxieBit) == 0) {
        return;
    }
    readChassisSysModIdentity(this->getConfigApi(), this->m_Item, a_pStatus);
    if (a_pStatus->isError()) {
        // The failing step's error stays.
        a_rMessage = kCommunicationMessage;
    }
}

// Refuses every type with E_NOTIMPL and leaves the flag and the message unchanged, in line with
// initialize, which publishes kTagResettable as 0.
template <class B>
void cEmbeddedController<B>::reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
                                   tStatus* a_pStatus) {
    static_cast<void>(a_Type);
    static_cast<void>(a_rFlag);
    static_cast<void>(a_rMessage);
    recordHere(a_pStatus, E_NOTIMPL, __LINE__);
}

// The member templates are defined in this source file, so these instantiations are what gives
// other sources something to link to. A new form needs a line here, an enumerator and a case in
// constructEmbeddedController.
template class cEmbeddedController<iObject>;
template class cEmbeddedController<iLocalSystem>;
template class cEmbeddedController<iPxieController<iObject>>;
template class cEmbeddedController<iPxieController<iLocalSystem>>;

namespace {

template <class T>
iObject* allocate(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus) {
    // The nothrow form turns a lack of memory for the object into a null pointer and a recorded
    // error. The object is returned even if its constructor put an error into the status, so a
    // non-null pointer alone doesn't mean success.
    T* const l_pObject = new (std::nothrow) T(a_pParent, a_Item, a_pStatus);
    if (l_pObject == nullptr) {
        recordHardwareAllocationFailure(a_pStatus);
    }
    return l_pObject;
}

// The code's constructor: the form by the flags and the process-wide cache's local-system flag.
iObject* constructByFlags(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                          uint32_t a_Family, tStatus* a_pStatus) {
    // The family doesn't affect the choice; the parameter is there for the signature
    // runHardwareFactory is given.
    static_cast<void>(a_Family);
    const cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(a_pStatus);
    if (l_pCache == nullptr) {
        return nullptr;
    }
    return constructEmbeddedController(embeddedControllerForm(a_Flags, l_pCache->isLocalSystem()),
                                       a_pParent, a_Item, a_pStatus);
}

} // namespace

iObject* constructEmbeddedController(tEmbeddedControllerForm a_Form, cPxiSystemCache* a_pParent,
                                     uint64_t a_Item, tStatus* a_pStatus) {
    switch (a_Form) {
    case tEmbeddedControllerForm::kPxi:
        return allocate<cEmbeddedController<iObject>>(a_pParent, a_Item, a_pStatus);
    case tEmbeddedControllerForm::kPxiLocalSystem:
        return allocate<cEmbeddedController<iLocalSystem>>(a_pParent, a_Item, a_pStatus);
    case tEmbeddedControllerForm::kPxie:
        return allocate<cEmbeddedController<iPxieController<iObject>>>(a_pParent, a_Item,
                                                                       a_pStatus);
    case tEmbeddedControllerForm::kPxieLocalSystem:
        return allocate<cEmbeddedController<iPxieController<iLocalSystem>>>(a_pParent, a_Item,
                                                                            a_pStatus);
    // Leaves the switch to record the error below. Without a default label, compilers can warn
    // when a new enumerator has no case.
    case tEmbeddedControllerForm::kNone:
        break;
    }
    recordHere(a_pStatus, E_UNEXPECTED, __LINE__);
    return nullptr;
}

iObject* createEmbeddedController(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                  tStatus* a_pStatus) {
    return runHardwareFactory(kCodeEmbeddedController, a_pParent, a_Item, a_Flags, a_pStatus,
                              &constructByFlags, {});
}

// Constructed during static initialisation, before any function of the program asks for this code.
// The code here must match the one createEmbeddedController passes to runHardwareFactory.
const tObjectFactoryRegistrar s_Registration(&createEmbeddedController, kCodeEmbeddedController);

} // namespace nQZPXISYSEXPERT_4_0_1
