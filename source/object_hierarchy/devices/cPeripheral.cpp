/*
 * Copies a module's configuration attributes into the host property bag and answers self-test and
 * reset requests. The kind flags steer it: they decide the category, how strictly the part number
 * is read, whether a self-test is offered and what that test asks for. One status object runs
 * through each operation; a required read leaves its error there, while an optional one clears it
 * and publishes a substitute. Since clearing wipes whatever the status holds, errors of required
 * reads have to be checked before an optional read starts.
 */
#include "source/object_hierarchy/devices/cPeripheral.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"

#include "platform/wintypes.h"

#include <array>
#include <cstdio>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kAttr4 = 4;
constexpr uint32_t kAttr5 = 5;
constexpr uint32_t kAttr284 = 284;
// Texts are formatted into a buffer of this many characters.
constexpr size_t kTextBufferSize = 256;

constexpr std::array<std::string_view, 4> kExemptModels = {"QZ PXIe-5149", "QZ PXIe-5163",
                                                           "QZ PXIe-5173", "QZ PXIe-6174"};

// The line comes from the caller because __LINE__ written in here would name this helper for every
// failure.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

const tObjectFactoryRegistrar s_Registration(&cPeripheral::create, kCodePeripheral);

} // namespace

cPeripheral::cPeripheral(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

cPeripheral::~cPeripheral() = default;

iObject* cPeripheral::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                             tStatus* a_pStatus) {
    return createHardwareObject<cPeripheral>(kCodePeripheral, a_pParent, a_Item, a_Flags,
                                             a_pStatus);
}

// The whole text must match, case included; a model with a suffix or a trailing blank is not
// exempt.
bool cPeripheral::isExemptFromAttribute284(std::string_view a_Model) {
    for (const std::string_view l_model : kExemptModels) {
        if (a_Model == l_model) {
            return true;
        }
    }
    return false;
}

int32_t cPeripheral::mapAttribute4(uint32_t a_Value) {
    return a_Value >= 1 && a_Value <= 3 ? static_cast<int32_t>(a_Value) - 1 : -1;
}

void cPeripheral::initialize(tStatus* a_pStatus) {
    reportingAllocationFailure(a_pStatus, [&] { initializeModule(a_pStatus); });
}

void cPeripheral::initializeModule(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    // refreshProperty reads the published category before it looks at the tag, so an error there
    // would leave this attribute unpublished and end the initialisation at the check below.
    refreshProperty(kTagAttribute5, a_pStatus);
    setHostLongProperty(m_pBag, 0x1031000, -1, a_pStatus);
    setHostLongProperty(m_pBag, 0x1048000, 1, a_pStatus);
    setHostULongProperty(m_pBag, 0x1002000, 1, a_pStatus);
    refreshProperty(kTagMappedAttribute4, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, true, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }

    // Not every module has it: unreadable is empty.
    std::string l_attribute284;
    {
        // A status of its own keeps this failure out of a_pStatus, so nothing already held there
        // has to be cleared.
        tStatus l_own;
        readConfigText(*this, kAttr284, l_attribute284, &l_own);
        if (l_own.isError()) {
            l_attribute284.clear();
        }
    }
    setHostStringProperty(m_pBag, kTagAttribute284, l_attribute284.c_str(), a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, false, a_pStatus);

    std::string l_vendor;
    std::string l_model;
    readConfigText(*this, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
    setHostStringProperty(m_pBag, kTagVendorName, l_vendor.c_str(), a_pStatus);
    setHostULongProperty(m_pBag, 0x1003000, 0, a_pStatus);
    readConfigText(*this, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
    setHostStringProperty(m_pBag, kTagModel, l_model.c_str(), a_pStatus);
    setHostULongProperty(m_pBag, 0x1005000, 0, a_pStatus);
    setHostULongProperty(m_pBag, 0x107A000, 0, a_pStatus);
    // Vendor and model errors must leave here: the serial number step clears the status on failure
    // and would wipe them out, leaving a module without identity reported as initialised.
    if (a_pStatus->isError()) {
        return;
    }

    std::string l_serial;
    readConfigText(*this, kAttributeSerialNumber, l_serial, a_pStatus);
    if (a_pStatus->isError()) {
        a_pStatus->clear();
        l_serial.clear();
    }
    setHostStringProperty(m_pBag, kTagSerialText, l_serial.c_str(), a_pStatus);

    uint32_t l_flags = 0;
    readConfigU32(*this, kQzPxiCfgApiAttrKindFlags, l_flags, a_pStatus);
    // The flags are required, and the Brel branch below may clear the status, so their error has
    // to return first.
    if (a_pStatus->isError()) {
        return;
    }
    // The Brel bits are tested first, so flags such as 0x480, which meet both masks, get the
    // tolerant read where a missing part number becomes an empty text. In the other branch the
    // error stays in the status. Flags of 0x200 alone meet neither mask and publish no part
    // number.
    if ((l_flags & kKindsBrel) != 0) {
        std::string l_partNumber;
        readConfigText(*this, kAttributePartNumber, l_partNumber, a_pStatus);
        if (a_pStatus->isError()) {
            a_pStatus->clear();
            l_partNumber.clear();
        }
        setHostStringProperty(m_pBag, kTagPartNumber, l_partNumber.c_str(), a_pStatus);
    } else if ((l_flags & kKindsModule) != 0) {
        std::string l_partNumber;
        readConfigText(*this, kAttributePartNumber, l_partNumber, a_pStatus);
        setHostStringProperty(m_pBag, kTagPartNumber, l_partNumber.c_str(), a_pStatus);
    }
    // The mask 0xC80 takes in only one of the two Brel bits: 0x80 passes, 0x40 does not. Without a
    // match the tag is not written here.
    if ((l_flags & kKindsMakerModule) != 0 && isMakerVendor(l_vendor)) {
        setHostULongProperty(m_pBag, kTagSelfTestable, 1, a_pStatus);
    }
    // Agrees with reset, which answers E_NOTIMPL.
    setHostULongProperty(m_pBag, kTagResettable, 0, a_pStatus);
}

void cPeripheral::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    // Besides skipping work, this return makes the clear calls below harmless to earlier errors:
    // whatever they drop arose during this refresh.
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_category = 0;
    getHostULongProperty(m_pBag, kTagCategory, l_category, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    char l_text[kTextBufferSize] = {};
    switch (a_Tag) {
    case kTagChassisName: {
        // Other categories leave both the tag and the status as they were.
        if ((l_category & (kCategoryPeripheral | kCategoryBrelPeripheral)) == 0) {
            return;
        }
        uint32_t l_chassis = 0;
        readConfigU32(*this, kQzPxiCfgApiAttrChassisNumber, l_chassis, a_pStatus);
        // A module without a chassis number is not an error: the status becomes S_FALSE and the
        // tag keeps its former value. Other errors go back to the caller unchanged.
        if (a_pStatus->code == kAttributeMissing) {
            a_pStatus->clear();
            record(a_pStatus, S_FALSE, __LINE__);
            return;
        }
        if (a_pStatus->isError()) {
            return;
        }
        // Chassis 2 gives "PXI2"; chassis 0 leaves the buffer empty, so an empty name is
        // published.
        if (l_chassis != 0) {
            std::snprintf(l_text, sizeof l_text, "PXI%u", l_chassis);
        }
        setHostStringProperty(m_pBag, kTagChassisName, l_text, a_pStatus);
        return;
    }
    case kTagSlotNumber: {
        int32_t l_slot = -1;
        // Unlike the two numeric attributes further down, a failed slot read is not cleared.
        readConfigI32(*this, kAttributeSlotNumber, l_slot, a_pStatus);
        setHostLongProperty(m_pBag, kTagSlotNumber, l_slot, a_pStatus);
        return;
    }
    case kTagSlotName: {
        // The fallback name, replaced only when the chassis number is known and not 0: chassis 2
        // and slot 5 give "PXI2Slot5". A missing chassis attribute is cleared and keeps the
        // fallback, but an unreadable slot in a known chassis returns before anything is
        // published.
        std::snprintf(l_text, sizeof l_text, "PXIDevice");
        uint32_t l_chassis = 0;
        readConfigU32(*this, kQzPxiCfgApiAttrChassisNumber, l_chassis, a_pStatus);
        if (!a_pStatus->isError() && l_chassis != 0) {
            uint32_t l_slot = 0;
            readConfigU32(*this, kAttributeSlotNumber, l_slot, a_pStatus);
            if (a_pStatus->isError()) {
                return;
            }
            std::snprintf(l_text, sizeof l_text, "PXI%uSlot%u", l_chassis, l_slot);
        } else if (a_pStatus->code == kAttributeMissing) {
            a_pStatus->clear();
        }
        setHostStringProperty(m_pBag, kTagSlotName, l_text, a_pStatus);
        return;
    }
    case kTagAttribute5: {
        int32_t l_value = -1;
        readConfigI32(*this, kAttr5, l_value, a_pStatus);
        if (a_pStatus->isError()) {
            a_pStatus->clear();
            l_value = -1;
        }
        setHostLongProperty(m_pBag, kTagAttribute5, l_value, a_pStatus);
        return;
    }
    case kTagMappedAttribute4: {
        uint32_t l_value = 0;
        readConfigU32(*this, kAttr4, l_value, a_pStatus);
        int32_t l_mapped = mapAttribute4(l_value);
        // A failed read publishes -1, the same as a value outside 1 to 3, so a reader of the tag
        // cannot tell the two apart.
        if (a_pStatus->isError()) {
            a_pStatus->clear();
            l_mapped = -1;
        }
        setHostLongProperty(m_pBag, kTagMappedAttribute4, l_mapped, a_pStatus);
        return;
    }
    default:
        iObject::refreshProperty(a_Tag, a_pStatus);
        return;
    }
}

void cPeripheral::initializeLocation(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    uint8_t l_bus = 0;
    uint8_t l_device = 0;
    uint8_t l_function = 0;
    // The error of a failed read is kept and handed on through the setters.
    readConfigLocation(*this, l_bus, l_device, l_function, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
}

void cPeripheral::collectPropertyTags(tTagList& a_rTags,
                                      const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                      tStatus* a_pStatus) {
    iObject::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Growing the list can throw; the exception is turned into a status here. If the second push
    // fails, the first tag stays in the list.
    try {
        a_rTags.push_back(kTagChassisName);
        a_rTags.push_back(kTagSlotNumber);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPeripheral::initializeCategory(tStatus* a_pStatus) {
    uint32_t l_flags = 0;
    readConfigU32(*this, kQzPxiCfgApiAttrKindFlags, l_flags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The mask 0xE00 accepts 0x200, 0x400 and 0x800. Flags of 0x80 alone fail it and end in
    // E_UNEXPECTED, so a class for such items needs its own override.
    if ((l_flags & kKindsPeripheral) != 0) {
        setHostULongProperty(m_pBag, kTagCategory, kCategoryPeripheral, a_pStatus);
    } else {
        record(a_pStatus, E_UNEXPECTED, __LINE__);
    }
}

void cPeripheral::selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Type != 0) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    uint32_t l_flags = 0;
    readConfigU32(*this, kQzPxiCfgApiAttrKindFlags, l_flags, a_pStatus);
    // Two different exits: unreadable flags return their own error without a message, while flags
    // outside 0xC80, such as 0x200 alone, return with no error and nothing tested.
    if (a_pStatus->isError() || (l_flags & kKindsMakerModule) == 0) {
        return;
    }
    // Only whether they can be read counts.
    uint32_t l_slot = 0;
    std::string l_serial;
    readConfigU32(*this, kAttributeSlotNumber, l_slot, a_pStatus);
    readConfigText(*this, kAttributeSerialNumber, l_serial, a_pStatus);
    // Flags of 0x80 alone skip this block and pass on slot and serial number. With 0x400 or 0x800
    // the model is needed first, since it decides whether attribute 284 is asked for.
    if ((l_flags & kKindsModule) != 0) {
        std::string l_model;
        readConfigText(*this, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
        if (!a_pStatus->isError() && !isExemptFromAttribute284(l_model)) {
            std::string l_attribute284;
            readConfigText(*this, kAttr284, l_attribute284, a_pStatus);
            // An attribute that reads well but is empty counts as a failure too, although
            // initialisation accepts it.
            if (!a_pStatus->isError() && l_attribute284.empty()) {
                record(a_pStatus, E_FAIL, __LINE__);
            }
        }
    }
    // Whichever read failed, the caller gets the same message and E_FAIL; the original code is
    // dropped by the clear.
    if (a_pStatus->isError()) {
        try {
            a_rMessage = kCommunicationMessage;
        } catch (const std::bad_alloc&) {
            // The failure is reported all the same.
        }
        a_pStatus->clear();
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

void cPeripheral::reset(uint32_t /*a_Type*/, bool& a_rFlag, std::u16string& /*a_rMessage*/,
                        tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Written only when the incoming status holds no error; otherwise the caller's flag stays
    // untouched.
    a_rFlag = false;
    record(a_pStatus, E_NOTIMPL, __LINE__);
}

} // namespace nQZPXISYSEXPERT_4_0_1
