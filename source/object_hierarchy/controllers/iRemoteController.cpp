/*
 * Fills the property bag of a controller in slot 1 and follows changes of its link. initialize
 * runs the base first, registers the handler, publishes constants, vendor, model and slot data,
 * then names the link from the PCI location that initializeLocation stored in the bag. Later
 * requests for the chassis, slot or link name come through refreshProperty. The registration is
 * made with pointers to this object and its filter member, so uninitialize or the destructor has
 * to undo it before the object goes.
 */
#include "source/object_hierarchy/controllers/iRemoteController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "foundation/status/statusCodes.h"

#include <cstdio>
#include <new>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// The caller passes __LINE__, because one expanded in this helper would name the helper's own
// line.
void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// A text attribute, or a_pFallback when it is empty or cannot be read.
void publishTextOr(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                   uint32_t a_Attribute, const char* a_pFallback, IkzSysPropertyBag4* a_pBag,
                   uint32_t a_Tag, tStatus* a_pStatus) {
    if (requireConfigApi(a_pConfigApi, a_pStatus, __LINE__) == nullptr) {
        return;
    }
    std::string l_text;
    a_pConfigApi->GetAttributeString(a_Item, a_Attribute, l_text, a_pStatus);
    if (l_text.empty()) {
        // Clearing drops whatever error the read left, and can drop one that a_pStatus brought in,
        // so a caller must check the status before coming here.
        a_pStatus->clear();
        l_text = a_pFallback;
    }
    setHostStringProperty(a_pBag, a_Tag, l_text.c_str(), a_pStatus);
}

} // namespace

iRemoteController::iRemoteController(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                     tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

iRemoteController::~iRemoteController() {
    unregisterLinkChanges();
}

std::string iRemoteController::linkLabel(uint32_t a_Bus, uint32_t a_Device) {
    char l_label[256] = {};
    // Both numbers are printed in hex with at least two digits: bus 26, device 3 gives
    // "BRELLINKB1aD03".
    std::snprintf(l_label, sizeof l_label, "BRELLINKB%02xD%02x", a_Bus, a_Device);
    return l_label;
}

void iRemoteController::initialize(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        requireConfigApi(getConfigApi(), a_pStatus, __LINE__);
    if (l_pConfigApi == nullptr) {
        return;
    }
    // The filter is a member because its address is handed over here and again when unregistering,
    // so it has to live as long as the registration.
    m_LinkFilter = {m_Item, 0xFFFFFFFFu, 0};
    l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiLinkChanged, &m_LinkFilter, this,
                                              a_pStatus);
    // Set only on success, so that unregisterLinkChanges does not undo a registration that was not
    // made.
    m_LinkChangesRegistered = !a_pStatus->isError();

    setHostLongProperty(m_pBag, 0x1030000, -1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1031000, -1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1048000, 1, a_pStatus);
    setHostULongProperty(m_pBag, 0x1002000, 1, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, true, a_pStatus);
    setHostStringProperty(m_pBag, 0x1075000, "", a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, false, a_pStatus);
    // A failed registration is caught only here, together with a failed constant tag. The check
    // must come before publishTextOr, which may clear the status.
    if (a_pStatus->isError()) {
        return;
    }
    publishTextOr(l_pConfigApi, m_Item, kQzPxiCfgApiAttrVendor, kUnknownVendor, m_pBag,
                  kTagVendorName, a_pStatus);
    // Checked between the two texts, since an empty model would clear an error left by storing the
    // vendor.
    if (a_pStatus->isError()) {
        return;
    }
    publishTextOr(l_pConfigApi, m_Item, kQzPxiCfgApiAttrModel, kUnknownModel, m_pBag, kTagModel,
                  a_pStatus);
    publishSlotNumberAndFlag(l_pConfigApi, m_Item, m_pBag, a_pStatus);
    setHostULongProperty(m_pBag, 0x107A000, 0, a_pStatus);

    uint32_t l_bus = 0;
    uint32_t l_device = 0;
    uint32_t l_function = 0;
    // The location comes from the bag, so initializeLocation has to have stored the three tags by
    // now.
    getHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
    getHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
    getHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // A link that no Brel manager describes is still named, after its PCI location.
    if (!publishBrelLinkProperties(l_bus, l_device, l_function, a_pStatus) ||
        a_pStatus->isError()) {
        // A link without a record is no reason to fail the object, so the lookup's error is
        // dropped before the label is stored. An error from storing the label still reaches the
        // caller.
        a_pStatus->clear();
        const std::string l_label = linkLabel(l_bus, l_device);
        setHostStringProperty(m_pBag, kTagBrelLinkText, l_label.c_str(), a_pStatus);
        setHostStringProperty(m_pBag, kTagBrelLinkTextCopy, l_label.c_str(), a_pStatus);
    }
}

void iRemoteController::unregisterLinkChanges() {
    if (!m_LinkChangesRegistered) {
        return;
    }
    // Lowered before the call, so a second run from the destructor returns at once. Without a
    // configuration API the flag still goes down and nothing is called.
    m_LinkChangesRegistered = false;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi()) {
        tStatus l_ignored;
        l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiLinkChanged, &m_LinkFilter, this,
                                                    &l_ignored);
    }
}

void iRemoteController::uninitialize() {
    unregisterLinkChanges();
    iObject::uninitialize();
}

void iRemoteController::initializeLocation(tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        requireConfigApi(getConfigApi(), a_pStatus, __LINE__);
    if (l_pConfigApi == nullptr || a_pStatus->isError()) {
        return;
    }
    uint8_t l_bus = 0;
    uint8_t l_device = 0;
    uint8_t l_function = 0;
    l_pConfigApi->GetDeviceBusDevFunc(m_Item, l_bus, l_device, l_function, a_pStatus);
    // Either code means that the item has no location on record, which is stored as 0, 0, 0 and
    // not reported. Other errors stay in a_pStatus.
    if (a_pStatus->code == kQzPxiCfgApiErrAttributeNotFound ||
        a_pStatus->code == kQzPxiCfgApiErrValueAbsent) {
        a_pStatus->clear();
        l_bus = 0;
        l_device = 0;
        l_function = 0;
    }
    setHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
}

void iRemoteController::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    switch (a_Tag) {
    case kTagChassisName:
        publishChassisName(getConfigApi(), m_Item, m_pBag, a_pStatus);
        return;
    case kTagSlotName: {
        nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            requireConfigApi(getConfigApi(), a_pStatus, __LINE__);
        if (l_pConfigApi == nullptr) {
            return;
        }
        // Chassis 3 gives "PXI3Slot1". The default stays when the number is 0 or the attribute is
        // absent, and an absent attribute is not reported; other read errors remain in the status.
        std::string l_name = "PXISlot1";
        uint32_t l_number = 0;
        l_pConfigApi->GetAttribute(m_Item, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
        if (!a_pStatus->isError() && l_number != 0) {
            char l_text[256] = {};
            std::snprintf(l_text, sizeof l_text, "PXI%uSlot1", l_number);
            l_name = l_text;
        } else if (a_pStatus->code == kQzPxiCfgApiErrAttributeNotFound) {
            a_pStatus->clear();
        }
        setHostStringProperty(m_pBag, kTagSlotName, l_name.c_str(), a_pStatus);
        return;
    }
    case kTagBrelLinkName: {
        uint32_t l_bus = 0;
        uint32_t l_device = 0;
        uint32_t l_function = 0;
        getHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
        getHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
        getHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
        refreshBrelLinkName(l_bus, l_device, l_function, a_pStatus);
        return;
    }
    default:
        iObject::refreshProperty(a_Tag, a_pStatus);
        return;
    }
}

void iRemoteController::collectPropertyTags(tTagList& a_rTags,
                                            const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                            tStatus* a_pStatus) {
    iObject::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Growing the list can throw, and a failed allocation is turned into a status code here
    // instead of leaving the method as an exception.
    try {
        a_rTags.push_back(kTagChassisName);
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
