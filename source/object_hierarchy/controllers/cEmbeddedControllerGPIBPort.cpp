/*
 * Works out where the GPIB interface of the single embedded controller sits on the PCI bus and
 * publishes that place with a set of fixed tags. The constructor borrows the controller's item,
 * checks its vendor and fills m_SlotPath, first from the controller driver's device table and
 * otherwise from the hardware description. initializeLocation later takes that path apart, so it
 * depends on a construction that succeeded and it uses the path up. Errors travel in the caller's
 * status; a separate local status is used where a failure is only an answer to a question.
 */
#include "source/object_hierarchy/controllers/cEmbeddedControllerGPIBPort.h"

#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/cacheSeams.h"

#include "deps/cntdrv/cCntDrvWrapper_sc.h"
#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"
#include "deps/wrapper/callSite.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/quobe/memoryallocation.h"
#include "foundation/status/statusCodes.h"
#include "source/accessors/hostPropertyAccessors.h"

#include "platform/wintypes.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

// The PXI and PXI Express embedded-controller descriptions.
constexpr uint32_t kControllerDescriptionKinds =
    kDeviceKindPxi1EmbeddedController | kDeviceKindPxieEmbeddedController;
constexpr int32_t kStatusNoDescriptionKey = -52002;
constexpr int32_t kStatusOtherDescription = -52003;

// Reports under the fixed name kGpibPortFile and a constant line that the caller passes, so the
// reported place stays the same when this source is edited.
void recordAt(iObject::tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr,
                                         cEmbeddedControllerGPIBPort::kGpibPortFile, a_Line);
}

// The line is a parameter because __LINE__ written in here would give this function's own line
// instead of the caller's.
void recordHere(iObject::tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// Accepts a null cache because the constructor looks up the controller in its initialiser list,
// before any check of the parent could run.
nQzPxiCfgWrapper::cCfgApiWrapper* configApiOf(cPxiSystemCache* a_pCache) {
    return a_pCache != nullptr ? a_pCache->getConfigApi() : nullptr;
}

// The item of the one embedded controller; null with E_FAIL when there is none or several.
uint64_t soleEmbeddedController(cPxiSystemCache* a_pCache, iObject::tStatus* a_pStatus) {
    // The constructor cannot return before its base is initialised, so a status that has already
    // failed still arrives here. Item 0 then goes to the base, and the status alone tells that it
    // is no real item.
    if (a_pStatus->isError()) {
        return 0;
    }
    std::vector<uint64_t> l_items;
    // A listing error is kept apart from the caller's status, because it is reported in the same
    // way as a wrong number of controllers.
    iObject::tStatus l_listed;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApiOf(a_pCache)) {
        l_pConfigApi->GetComponentList(cPxiSystemCache::kEmbeddedControllerMask, l_items,
                                       &l_listed);
    } else {
        recordHere(&l_listed, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
    }
    // A list of 0 or 2 items fails just like a listing error; with exactly 1 item, front() below
    // is valid.
    if (l_listed.isError() || l_items.size() != 1) {
        recordAt(a_pStatus, E_FAIL, cEmbeddedControllerGPIBPort::kNotOneControllerLine);
        return 0;
    }
    return l_items.front();
}

// The wrapper, or -313041 when the cache has none.
nQzPxiCfgWrapper::cCfgApiWrapper* cacheConfigApi(cPxiSystemCache* a_pCache,
                                                 iObject::tStatus* a_pStatus, uint32_t a_Line) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApiOf(a_pCache);
    if (l_pConfigApi == nullptr) {
        recordHere(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, a_Line);
    }
    return l_pConfigApi;
}

// The maker of the cache's port, installed once before the cache can exist.
const struct tGpibPortMakerRegistrar {
    // Nothing refers to this object by name; it exists for the call its constructor makes. Without
    // it the maker would not be installed.
    tGpibPortMakerRegistrar() { setGpibPortMaker(&cEmbeddedControllerGPIBPort::make); }
} s_GpibPortMaker;

} // namespace

cEmbeddedControllerGPIBPort::cEmbeddedControllerGPIBPort(cPxiSystemCache* a_pParent,
                                                         tStatus* a_pStatus)
    : iObject(a_pParent, soleEmbeddedController(a_pParent, a_pStatus), a_pStatus),
      m_ControllerItem(m_Item) {
    // Stops before the configuration is read with item 0 when the lookup or the base has failed.
    if (a_pStatus->isError()) {
        return;
    }
    std::string l_vendor;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            cacheConfigApi(m_pParent, a_pStatus, __LINE__)) {
        l_pConfigApi->GetAttributeString(m_ControllerItem, kQzPxiCfgApiAttrVendor, l_vendor,
                                         a_pStatus);
    }
    // Covers both a failed read and a cache without a wrapper, since cacheConfigApi has recorded
    // an error in the second case.
    if (a_pStatus->isError()) {
        return;
    }
    if (isMakerVendor(l_vendor)) {
        findSlotPath(a_pStatus);
    } else {
        recordAt(a_pStatus, E_FAIL, kForeignVendorLine);
    }
}

cEmbeddedControllerGPIBPort::~cEmbeddedControllerGPIBPort() = default;

iObject* cEmbeddedControllerGPIBPort::make(cPxiSystemCache* a_pCache, tStatus* a_pStatus) {
    return nQZQUOBE000::allocateObject<cEmbeddedControllerGPIBPort>(a_pStatus, a_pCache, a_pStatus);
}

void cEmbeddedControllerGPIBPort::findSlotPath(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Becomes true only when an entry of kind 2 is read without error. A controller that cannot be
    // opened, a failed read and a table without such an entry all leave it false and lead to the
    // description.
    bool l_found = false;
    {
        // The driver's own errors only decide whether the description is asked.
        tQzJsonStatus l_driverStatus;
        nQzCntDrvWrapper::cCntDrvWrapper_sc l_driver(&l_driverStatus);
        l_driver.OpenController(&l_driverStatus);
        uint32_t l_index = 0;
        // Each entry has its own attribute, the base number plus the index: entry 3 is read as
        // 0x2002BC03. The first error ends the search, and the limit of 256 keeps the last number
        // at 0x2002BCFF.
        for (; l_index < kDeviceTableLimit && !qzwrapper::holdsError(&l_driverStatus); ++l_index) {
            uint32_t l_kind = 0;
            l_driver.GetAttributeU32(kAttributeDeviceKind + l_index, l_kind, &l_driverStatus);
            if (!qzwrapper::holdsError(&l_driverStatus) && l_kind == kDeviceKindGpib) {
                l_found = true;
                // Leaving the loop here keeps l_index on the matching entry; the slot path is read
                // with the same index below.
                break;
            }
        }
        qzwrapper::releaseText(l_driverStatus);
        if (l_found) {
            std::string l_text;
            {
                // The inner block ends the exchange before a_pStatus is tested and passed to
                // parse.
                qzwrapper::tStatusExchange l_json(a_pStatus);
                l_driver.GetAttributeUTF8(kAttributeDeviceSlotPath + l_index, l_text, l_json.get());
            }
            if (!a_pStatus->isError()) {
                // The driver's text gets the prefix "MR" before it is parsed, whereas the
                // description's text is parsed as it stands.
                m_SlotPath.parse(("MR" + l_text).c_str(), a_pStatus);
            }
        }
        // The session closes and the library goes with the driver wrapper here.
    }
    // An entry that was found but whose path could not be read or parsed remains an error; the
    // description is no second try for it.
    if (!l_found) {
        findSlotPathInDescription(a_pStatus);
    }
}

void cEmbeddedControllerGPIBPort::findSlotPathInDescription(tStatus* a_pStatus) {
    std::string l_vendor;
    std::string l_model;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            cacheConfigApi(m_pParent, a_pStatus, __LINE__)) {
        // The constructor kept the vendor only in a local variable, so it is read again here.
        // Vendor and model together are the search key.
        l_pConfigApi->GetAttributeString(m_ControllerItem, kQzPxiCfgApiAttrVendor, l_vendor,
                                         a_pStatus);
        l_pConfigApi->GetAttributeString(m_ControllerItem, kQzPxiCfgApiAttrModel, l_model,
                                         a_pStatus);
    }
    if (a_pStatus->isError()) {
        return;
    }
    const std::shared_ptr<cRavlDeviceDbManager> l_pDatabase = cRavlDeviceDbManager::GetInstance();
    if (l_pDatabase == nullptr) {
        recordHere(a_pStatus, kDeviceDbStatusNoManager, __LINE__);
        return;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    // The description is not deleted here. l_pDatabase is held until the function returns, which
    // keeps the manager alive while the description is in use.
    l_pDatabase->FindDevice(kControllerDescriptionKinds, l_vendor.c_str(), l_model.c_str(),
                            &l_pDescription, a_pStatus);
    // A search that succeeds but yields no description counts as a failure too.
    if (a_pStatus->isError() || l_pDescription == nullptr) {
        recordHere(a_pStatus, nQZQUOBES100::tStatus::kResourceNotFound, __LINE__);
        return;
    }
    auto* const l_pController = dynamic_cast<iPxiEmbeddedControllerIni*>(l_pDescription);
    if (l_pController == nullptr) {
        recordHere(a_pStatus, kStatusOtherDescription, __LINE__);
        return;
    }
    std::string l_text;
    l_pController->GetSlotPath(l_text, a_pStatus);
    // An empty text is treated like a missing key, so parse is not given an empty path.
    if (a_pStatus->isError() || l_text.empty()) {
        recordHere(a_pStatus, kStatusNoDescriptionKey, __LINE__);
        return;
    }
    m_SlotPath.parse(l_text.c_str(), a_pStatus);
}

void cEmbeddedControllerGPIBPort::initialize(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    setHostLongProperty(m_pBag, 0x102A000, 100, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, true, a_pStatus);
    setHostULongProperty(m_pBag, 0x1002000, 1, a_pStatus);
    // Can be a constant, as can the maker's name below, because the constructor fails for a
    // controller of another vendor.
    setHostBoolProperty(m_pBag, kTagIsMakerVendor, true, a_pStatus);
    setHostULongProperty(m_pBag, 0x1003000, 0, a_pStatus);
    setHostULongProperty(m_pBag, 0x1005000, 0, a_pStatus);
    setHostStringProperty(m_pBag, 0x1007000, "", a_pStatus);
    setHostStringProperty(m_pBag, 0x1075000, "", a_pStatus);
    setHostLongProperty(m_pBag, 0x1030000, -1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1031000, -1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1079000, -1, a_pStatus);
    setHostStringProperty(m_pBag, 0x1004000, kMakerName, a_pStatus);
    setHostStringProperty(m_pBag, 0x1006000, "Built-in GPIB", a_pStatus);
    setHostLongProperty(m_pBag, 0x100B000, 1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1048000, 1, a_pStatus);
    setHostULongProperty(m_pBag, 0x107A000, 0, a_pStatus);
}

void cEmbeddedControllerGPIBPort::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The same single tag is listed by collectPropertyTags, so a tag added in one place needs the
    // other as well.
    if (a_Tag != kTagChassisName) {
        recordHere(a_pStatus, 1, __LINE__);
        return;
    }
    publishChassisName(configApiOf(m_pParent), m_Item, m_pBag, a_pStatus);
}

void cEmbeddedControllerGPIBPort::initializeLocation(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The front hop belongs to the interface itself and packs device and function into one byte: a
    // hop of 43 gives device 43 / 8 = 5 and function 43 % 8 = 3. A byte can give devices 0 to 31
    // and functions 0 to 7.
    const uint8_t l_hop = m_SlotPath.getFront(a_pStatus);
    const uint32_t l_device = l_hop / 8u;
    const uint32_t l_function = l_hop % 8u;
    nQzPxiDriverTools_1_0::tString l_removeFront;
    l_removeFront.assign("-", a_pStatus);
    // Removes the interface's hop from the member itself, so what remains leads to the bridge
    // above it. A second call on the same object would take the bridge's hop for the interface's.
    m_SlotPath.applySteps(l_removeFront, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Only asks whether a hop is left. An error here means that there is none, which is a normal
    // result, so it stays out of a_pStatus.
    tStatus l_rest;
    static_cast<void>(m_SlotPath.getFront(&l_rest));
    uint32_t l_bus = nQzPxiDriverTools_1_0::cSlotPath::kInvalid;
    if (!l_rest.isError()) {
        // The interface sits behind a bridge: its bus is the bridge's secondary bus.
        qzwrapper::tStatusExchange l_json(a_pStatus);
        // Declared after l_json and therefore destroyed before it, so the status lent to the
        // wrapper outlives the wrapper.
        nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc l_bridges(l_json.get());
        l_bridges.OpenSession(0, l_json.get());
        uint32_t l_bridge = 0;
        l_bridges.FindBridgeBySlotPath(m_SlotPath, l_bridge, l_json.get());
        l_bridges.GetAttributeU32(l_bridge, kAttributeBridgeBus, l_bus, l_json.get());
        l_bridges.CloseSession();
    } else {
        // No hop is left, so there is no bridge in between and the bus is the root the path starts
        // from.
        l_bus = m_SlotPath.getRoot(a_pStatus);
    }
    setHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
}

void cEmbeddedControllerGPIBPort::refreshName(tStatus* a_pStatus) {
    if (!a_pStatus->isError()) {
        // One fixed name is enough, since construction fails unless there is exactly one embedded
        // controller.
        m_Name = cPxiSystemCache::kGpibPortName;
    }
}

void cEmbeddedControllerGPIBPort::collectPropertyTags(
    tTagList& a_rTags, const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord, tStatus* a_pStatus) {
    // The list is the same whatever the record holds.
    static_cast<void>(a_pRecord);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.push_back(kTagChassisName);
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes a status, so the exception does not reach the caller.
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cEmbeddedControllerGPIBPort::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryGpibPort, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
