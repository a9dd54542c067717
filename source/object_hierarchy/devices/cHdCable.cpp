/*
 * Turns an HD cable's item name into the tags the host reads. Initialisation runs through
 * initializeCable, which reads the name once, has splitHdCableId cut it, and builds the identity,
 * bus name and refresh tags from the second and third pieces. Refresh, location and tag collection
 * have empty bodies, so this code writes those tags at no other time; the category is published on
 * its own by initializeCategory.
 */
#include "source/object_hierarchy/devices/cHdCable.h"

#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/devices/vantorIdentity.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"

#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFieldSeparator = '#';
constexpr size_t kIdPieces = 3;

const tObjectFactoryRegistrar s_Registration(&cHdCable::create, kCodeHdCable);

} // namespace

int32_t splitHdCableId(const std::string& a_Text, std::string& a_rField1, std::string& a_rField2) {
    std::vector<std::string> l_pieces;
    size_t l_start = 0;
    // The bound includes the size itself: for "A#" the start reaches 2, find gives npos and the
    // empty tail is dropped. Thus "A##B#C" still counts three pieces and yields "B" and "C", while
    // "A#B" is malformed.
    while (l_start <= a_Text.size()) {
        size_t l_end = a_Text.find(kFieldSeparator, l_start);
        if (l_end == std::string::npos) {
            l_end = a_Text.size();
        }
        if (l_end > l_start) {
            l_pieces.push_back(a_Text.substr(l_start, l_end - l_start));
        }
        l_start = l_end + 1;
    }
    if (l_pieces.size() != kIdPieces) {
        return kHdCableIdMalformed;
    }
    a_rField1 = l_pieces[1];
    a_rField2 = l_pieces[2];
    return 0;
}

cHdCable::cHdCable(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

cHdCable::~cHdCable() = default;

iObject* cHdCable::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                          tStatus* a_pStatus) {
    return createHardwareObject<cHdCable>(kCodeHdCable, a_pParent, a_Item, a_Flags, a_pStatus);
}

void cHdCable::initialize(tStatus* a_pStatus) {
    reportingAllocationFailure(a_pStatus, [&] { initializeCable(a_pStatus); });
}

void cHdCable::initializeCable(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, false, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, false, a_pStatus);
    std::string l_text;
    // A failed read is not cleared, so unlike a malformed name it stays in the status handed to
    // the calls below.
    readConfigText(*this, kAttributeItemName, l_text, a_pStatus);
    std::string l_field1;
    std::string l_field2;
    // A malformed identifier leaves both fields empty; the cable is published all the same.
    static_cast<void>(splitHdCableId(l_text, l_field1, l_field2));
    // The name "A#12#34" gives "12##34" here, hence "HDCABLE##12##34" and
    // "PXI_HDCABLE_BUS##12##34"; two empty fields give "##" and the identity "HDCABLE####".
    const std::string l_id = l_field1 + "##" + l_field2;
    setHostStringProperty(m_pBag, kTagDriverIdentity, ("HDCABLE##" + l_id).c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagDriverLibraryPath, vantorLibraryPath().c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagBusName, ("PXI_HDCABLE_BUS##" + l_id).c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagBusType, "PXI_CABLE_HD", a_pStatus);
    setHostULongProperty(m_pBag, kTagBusCount, 1, a_pStatus);
    // Built from the third piece alone, so "A#12#34" gives "PXITriggerCable34".
    setHostStringProperty(m_pBag, kTagSubclassRefresh, ("PXITriggerCable" + l_field2).c_str(),
                          a_pStatus);
}

void cHdCable::refreshProperties(const tTagList& /*a_rTags*/, tStatus* /*a_pStatus*/) {}

void cHdCable::initializeLocation(tStatus* /*a_pStatus*/) {}

void cHdCable::collectPropertyTags(tTagList& /*a_rTags*/,
                                   const nQzPxiCfgWrapper::tCfgApiNotification* /*a_pRecord*/,
                                   tStatus* /*a_pStatus*/) {}

void cHdCable::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryHdCable, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
