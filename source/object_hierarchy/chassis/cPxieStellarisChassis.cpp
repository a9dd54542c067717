/*
 * Publishes and writes the settings of a PXI Express chassis whose controller may have network
 * ports. initialize reads the port count first, because the category, the dynamic tags and the
 * network refreshes depend on it. Reads go through refreshProperty, which strips the position bits
 * from a tag and picks the source of its value. For writes, validateProperty checks a value,
 * applyProperties filters and orders the tags for the base, and commitProperty sends a value to
 * the controller. Controller access needs a session from acquireCmcSession, and kAddressSettings
 * links the address tags to their attributes.
 */
#include "source/object_hierarchy/chassis/cPxieStellarisChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/chassis/cPxieCypressChassis.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

const tObjectFactoryRegistrar s_Registration(&cPxieStellarisChassis::create,
                                             kCodePxieStellarisChassis);

constexpr uint32_t kCategoryPxiExpress = 2;

// Controller attributes.
constexpr uint32_t kCmcHostName = 0x10200300;
constexpr uint32_t kCmcMacAddress = 0x10000308;
constexpr uint32_t kCmcAddressMode = 0x20200303;
constexpr uint32_t kCmcStaticAddress = 0x10200302;
constexpr uint32_t kCmcCurrentAddress = 0x10000301;
constexpr uint32_t kCmcLinkState = 0x2000030E;
constexpr uint32_t kCmcSetting1 = 0x20000211;
constexpr uint32_t kCmcSetting2 = 0x20100204;
constexpr uint32_t kCmcControllerText = 0x1000050A;

constexpr uint32_t kTagMacAddress = 0xD104000;
constexpr uint32_t kTagAddressKind = 0xD106000;
constexpr uint32_t kTagLinkState = 0xD111000;
constexpr uint32_t kTagSetting1 = 0xB100000;
constexpr uint32_t kTagSetting2 = 0xB101000;
constexpr uint32_t kTagMissingTemperature = 0x1067000;

// Host values of the network tags.
constexpr uint32_t kAddressModeNetwork = 8;
constexpr uint32_t kAddressKind = 9;
constexpr uint32_t kLinkUp = 4;

// The address settings, in the order they are committed, with the controller attribute each
// is read from and written to.
struct tAddressSetting {
    uint32_t tag;
    uint32_t attribute;
};
// Also the membership test for address tags: attributeOf and isAddressSetting search it, so a new
// row is at once validated, filtered and committed as an address. It still has to be added to the
// list in addDynamicPropertyTags. No attribute may be 0, since attributeOf returns 0 for a tag it
// does not find.
constexpr std::array<tAddressSetting, 5> kAddressSettings = {
    {{kTagNetworkAddress, kCmcStaticAddress},
     {kTagNetworkSubnetMask, 0x10200304},
     {kTagNetworkGateway, 0x10200305},
     {kTagNetworkPrimaryDns, 0x10200306},
     {kTagNetworkSecondaryDns, 0x10200307}}};

// A reading of exactly this stands for none.
constexpr double kNoReading = 200.0;
// This is 200 times the double epsilon, 2^-52. Doubles near 200 lie about 2.84e-14 apart, so the
// test takes 200 and its immediate neighbour on either side; two steps away, at 5.68e-14, a value
// counts as a real reading.
constexpr double kNoReadingTolerance = 4.440892098500626e-14;

// The low twelve bits of a tag give the position within a family: 0x1067002 splits into family
// 0x1067000 and position 2.
constexpr uint32_t kPositionMask = 0xFFF;
constexpr size_t kMaxHostNameLength = 16;

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// A refused network value replaces whatever the status held.
void refuse(tStatus* a_pStatus, uint32_t a_Line) {
    a_pStatus->clear();
    record(a_pStatus, KZ_E_INVALID_VALUE, a_Line);
}

bool isAsciiLetter(char a_c) {
    return (a_c >= 'A' && a_c <= 'Z') || (a_c >= 'a' && a_c <= 'z');
}
bool isAsciiDigit(char a_c) {
    return a_c >= '0' && a_c <= '9';
}

uint32_t attributeOf(uint32_t a_Tag) {
    for (const tAddressSetting& l_setting : kAddressSettings) {
        if (l_setting.tag == a_Tag) {
            return l_setting.attribute;
        }
    }
    return 0;
}

bool isNetworkWrite(uint32_t a_Tag) {
    return a_Tag == kTagHostName || a_Tag == kTagNetworkAddressMode ||
           cPxieStellarisChassis::isAddressSetting(a_Tag);
}

} // namespace

iObject* cPxieStellarisChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                       uint32_t a_Flags, tStatus* a_pStatus) {
    return createHardwareObject<cPxieStellarisChassis>(kCodePxieStellarisChassis, a_pParent, a_Item,
                                                       a_Flags, a_pStatus,
                                                       {&iCmcApiChassis::readChassisFamily});
}

cPxieStellarisChassis::cPxieStellarisChassis(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                             tStatus* a_pStatus)
    : iCmcApiChassis(a_pParent, a_Item, a_pStatus) {}

cPxieStellarisChassis::~cPxieStellarisChassis() = default;

bool cPxieStellarisChassis::isAddressSetting(uint32_t a_Tag) {
    return attributeOf(a_Tag) != 0;
}

bool cPxieStellarisChassis::isValidHostName(std::string_view a_Name) {
    // The empty test comes first because front() and back() below are undefined on an empty view.
    // "PXI-1" passes; "1PXI" fails on its first character, "PXI-" on its last, and a name of 17
    // characters on its length.
    if (a_Name.empty() || a_Name.size() > kMaxHostNameLength) {
        return false;
    }
    const bool l_allowed = std::all_of(a_Name.begin(), a_Name.end(), [](char a_c) {
        return isAsciiLetter(a_c) || isAsciiDigit(a_c) || a_c == '-';
    });
    return l_allowed && isAsciiLetter(a_Name.front()) &&
           (isAsciiLetter(a_Name.back()) || isAsciiDigit(a_Name.back()));
}

bool cPxieStellarisChassis::isValidAddress(uint32_t a_Tag, std::string_view a_Text) {
    uint32_t l_parts[4] = {};
    size_t l_position = 0;
    for (size_t l_part = 0; l_part < 4; ++l_part) {
        if (l_part > 0) {
            if (l_position >= a_Text.size() || a_Text[l_position] != '.') {
                return false;
            }
            ++l_position;
        }
        const size_t l_start = l_position;
        uint32_t l_value = 0;
        // The limit of three digits keeps l_value at 999 or less, so it cannot overflow. A fourth
        // digit is left unread and then fails the test for a dot or for the end of the text.
        while (l_position < a_Text.size() && isAsciiDigit(a_Text[l_position]) &&
               l_position - l_start < 3) {
            l_value = l_value * 10 + static_cast<uint32_t>(a_Text[l_position] - '0');
            ++l_position;
        }
        const size_t l_digits = l_position - l_start;
        if (l_digits == 0 || (l_digits > 1 && a_Text[l_start] == '0') || l_value > 255) {
            return false;
        }
        l_parts[l_part] = l_value;
    }
    if (l_position != a_Text.size()) {
        return false; // a fourth digit, a fifth part or anything else
    }
    const uint32_t l_lastMaximum = a_Tag == kTagNetworkSubnetMask ? 255 : 254;
    return l_parts[0] >= 1 && l_parts[3] <= l_lastMaximum;
}

void cPxieStellarisChassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // A chassis without a driver description has no network ports; one whose description lacks
    // the key is not known well enough to be shown.
    tStatus l_lookup;
    nQzPxiDriverTools_1_0::cIniFile* const l_pDescription =
        lookupDeviceDescription(m_Item, &l_lookup);
    if (dynamic_cast<cPxieChassisDriverDescIni*>(l_pDescription) != nullptr) {
        uint32_t l_ports = 0;
        // Uses a_pStatus, unlike the lookup above: a failed read of the key counts against the
        // chassis, while a failed lookup is dropped with l_lookup.
        l_pDescription->GetUInt("Chassis", "NetworkPorts", l_ports, a_pStatus);
        m_HasNetworkPorts = !a_pStatus->isError() && l_ports != 0;
    }
    // The category follows from the ports: they are known before the base publishes it.
    iCmcApiChassis::initialize(a_pStatus);
    if (!a_pStatus->isError()) {
        std::string l_text;
        cmcApi().GetAttributeString(kCmcControllerText, 0, l_text, a_pStatus);
        // An unsupported attribute is no failure here: the code is wiped and an empty part number
        // is published, where the Cypress chassis leaves the tag out.
        if (a_pStatus->code == kCmcAttributeNotSupported) {
            a_pStatus->clear();
            l_text.clear();
        }
        setHostStringProperty(m_pBag, kTagAssemblyPartNumber, l_text.c_str(), a_pStatus);
    }
    releaseCmcSession(a_pStatus);
}

void cPxieStellarisChassis::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory,
                         m_HasNetworkPorts ? kCategoryNetworkPorts | kCategoryPxiExpress
                                           : kCategoryPxiExpress,
                         a_pStatus);
}

void cPxieStellarisChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_family = a_Tag & ~kPositionMask;
    if (l_family == kTagMissingTemperature) {
        iCmcApiChassis::refreshProperty(a_Tag, a_pStatus);
        // Only a plain success goes on; a warning code skips the replacement too. The base has to
        // refresh first, because the replacement works on the readings already in the bag.
        if (a_pStatus->code == 0) {
            replaceMissingTemperatures();
        }
        return;
    }
    if (l_family == kTagSetting1 || l_family == kTagSetting2) {
        refreshControllerSetting(l_family, a_pStatus);
        return;
    }
    if (m_HasNetworkPorts && (l_family == kTagHostName || l_family == kTagMacAddress ||
                              l_family == kTagNetworkAddressMode || l_family == kTagAddressKind ||
                              l_family == kTagLinkState || isAddressSetting(l_family))) {
        refreshNetworkTag(l_family, a_pStatus);
        return;
    }
    iCmcApiChassis::refreshProperty(a_Tag, a_pStatus);
}

void cPxieStellarisChassis::replaceMissingTemperatures() {
    tStatus l_status;
    const tIndexList l_sensors = presentFamilyIndices(kCmcTemperatureSensorCount, &l_status);
    for (uint32_t l_position = 0; l_position < l_sensors.size() && l_position <= kPositionMask;
         ++l_position) {
        // The tag comes from the place in the list, not from the index stored there: if sensors 0,
        // 2 and 5 are present, sensor 5 is found at 0x1067002.
        const uint32_t l_tag = kTagMissingTemperature + l_position;
        double l_reading = 0;
        if (m_pBag->GetDouble(l_tag, &l_reading) == S_OK &&
            std::fabs(l_reading - kNoReading) <= kNoReadingTolerance) {
            // The bit pattern is a quiet NaN in IEEE 754. A later pass leaves it alone, because
            // the comparison above is false for NaN.
            m_pBag->SetDouble(l_tag, std::bit_cast<double>(uint64_t{0x7FF8000000000000}));
        }
    }
}

void cPxieStellarisChassis::refreshControllerSetting(uint32_t a_Tag, tStatus* a_pStatus) {
    acquireCmcSession(0, a_pStatus);
    uint32_t l_value = 0;
    cmcApi().GetAttributeU32(a_Tag == kTagSetting1 ? kCmcSetting1 : kCmcSetting2, 0, l_value,
                             a_pStatus);
    if (a_pStatus->code == kCmcAttributeNotSupported) {
        // Not this controller's: the tag stays as it was.
        a_pStatus->clear();
        // S_FALSE is a success code (1), so the refresh does not fail, yet the caller can tell
        // that no value was published.
        record(a_pStatus, S_FALSE, __LINE__);
        return;
    }
    if (a_Tag == kTagSetting1) {
        // The controller's 1 becomes host value 2, and anything else becomes 1. commitProperty
        // applies the inverse, 2 to 1 and otherwise 0, so the two must change together.
        l_value = l_value == 1 ? 2 : 1;
    }
    setHostULongProperty(m_pBag, a_Tag, l_value, a_pStatus);
}

void cPxieStellarisChassis::refreshNetworkTag(uint32_t a_Tag, tStatus* a_pStatus) {
    // A constant needs no controller, so it is published before a session is taken.
    if (a_Tag == kTagAddressKind) {
        setHostULongProperty(m_pBag, kTagAddressKind, kAddressKind, a_pStatus);
        return;
    }
    acquireCmcSession(0, a_pStatus);
    const auto l_publishText = [&](uint32_t a_Attribute) {
        std::string l_text;
        cmcApi().GetAttributeString(a_Attribute, 0, l_text, a_pStatus);
        setHostStringProperty(m_pBag, a_Tag, l_text.c_str(), a_pStatus);
    };
    uint32_t l_value = 0;
    switch (a_Tag) {
    case kTagHostName:
        l_publishText(kCmcHostName);
        return;
    case kTagMacAddress:
        l_publishText(kCmcMacAddress);
        return;
    case kTagNetworkAddressMode:
        cmcApi().GetAttributeU32(kCmcAddressMode, 0, l_value, a_pStatus);
        setHostULongProperty(m_pBag, a_Tag, l_value != 0 ? kAddressModeStatic : kAddressModeNetwork,
                             a_pStatus);
        return;
    case kTagNetworkAddress:
        // The user's address while it is set, else the one the network gave.
        cmcApi().GetAttributeU32(kCmcAddressMode, 0, l_value, a_pStatus);
        l_publishText(l_value != 0 ? kCmcStaticAddress : kCmcCurrentAddress);
        return;
    case kTagLinkState:
        cmcApi().GetAttributeU32(kCmcLinkState, 0, l_value, a_pStatus);
        setHostULongProperty(m_pBag, a_Tag, l_value != 0 ? kLinkUp : 0, a_pStatus);
        return;
    default:
        // What arrives here is the subnet mask, the gateway and the two DNS servers, which are
        // read from their table attribute in either address mode.
        l_publishText(attributeOf(a_Tag));
        return;
    }
}

void cPxieStellarisChassis::addDynamicPropertyTags(std::set<uint32_t>& a_rTags,
                                                   tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Whether the controller has the two settings; a request of its own.
    tStatus l_probe;
    acquireCmcSession(0, &l_probe);
    uint32_t l_ignored = 0;
    // One probe stands for both settings: if kCmcSetting1 cannot be read, neither tag is added.
    // Its status is kept apart from a_pStatus, so a controller without the settings still gets the
    // other tags.
    cmcApi().GetAttributeU32(kCmcSetting1, 0, l_ignored, &l_probe);
    tStatus l_release;
    releaseCmcSession(&l_release);

    iCmcApiChassis::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        if (m_HasNetworkPorts) {
            // These are the tags that refreshProperty routes to refreshNetworkTag; a tag added to
            // one list has to be added to the other.
            for (const uint32_t l_tag :
                 {kTagLinkState, kTagMacAddress, kTagHostName, kTagNetworkAddressMode,
                  kTagAddressKind, kTagNetworkAddress, kTagNetworkSubnetMask, kTagNetworkGateway,
                  kTagNetworkPrimaryDns, kTagNetworkSecondaryDns}) {
                a_rTags.insert(l_tag);
            }
        }
        if (!l_probe.isError()) {
            a_rTags.insert(kTagSetting1);
            a_rTags.insert(kTagSetting2);
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxieStellarisChassis::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                             std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pWritten == nullptr) {
        iCmcApiChassis::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    if (a_Tag == kTagSetting1 || a_Tag == kTagSetting2) {
        return;
    }
    if (a_Tag == kTagNetworkAddressMode) {
        uint32_t l_mode = 0;
        // Only readability is checked: any number passes, and commitProperty later sends 0 for
        // every value but kAddressModeStatic.
        getHostULongProperty(a_pWritten, a_Tag, l_mode, a_pStatus);
        if (a_pStatus->isError()) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    if (a_Tag != kTagHostName && !isAddressSetting(a_Tag)) {
        iCmcApiChassis::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    std::string l_text;
    getHostStringProperty(a_pWritten, a_Tag, l_text, a_pStatus);
    if (a_pStatus->isError() ||
        !(a_Tag == kTagHostName ? isValidHostName(l_text) : isValidAddress(a_Tag, l_text))) {
        refuse(a_pStatus, __LINE__);
    }
}

bool cPxieStellarisChassis::hasNetworkCategory() {
    tStatus l_status;
    uint32_t l_category = 0;
    // Asks the published category and not m_HasNetworkPorts; a category that cannot be read counts
    // as no network.
    getHostULongProperty(m_pBag, kTagCategory, l_category, &l_status);
    return !l_status.isError() && (l_category & kCategoryNetworkPorts) != 0;
}

bool cPxieStellarisChassis::writtenModeIsStatic(IkzSysPropertyBag4* a_pWritten) {
    tStatus l_status;
    uint32_t l_mode = 0;
    getHostULongProperty(a_pWritten, kTagNetworkAddressMode, l_mode, &l_status);
    // A written bag without a readable mode counts as not static, so its addresses are not sent.
    return !l_status.isError() && l_mode == kAddressModeStatic;
}

void cPxieStellarisChassis::applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                                            bool& a_rFlag, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pWritten == nullptr) {
        iCmcApiChassis::applyProperties(a_pWritten, a_rTags, a_rFlag, a_pStatus);
        return;
    }
    // What is not written must not be published: the network tags only where there is a
    // network, the addresses only with the mode that makes them the user's, after it.
    const bool l_network = hasNetworkCategory();
    const bool l_modeWritten =
        std::find(a_rTags.begin(), a_rTags.end(), kTagNetworkAddressMode) != a_rTags.end();
    const bool l_addresses = l_network && writtenModeIsStatic(a_pWritten);
    tTagList l_tags;
    try {
        for (const uint32_t l_tag : a_rTags) {
            // With the tags {address, mode} and a static mode, this loop keeps only the mode and
            // the loop below appends the address, giving {mode, address}. With a network mode the
            // address is dropped. If the list has no mode tag but the written bag holds a static
            // mode, the address stays where it was.
            if (!(isNetworkWrite(l_tag) && !l_network) &&
                !(isAddressSetting(l_tag) && (l_modeWritten || !l_addresses))) {
                l_tags.push_back(l_tag);
            }
        }
        if (l_modeWritten && l_addresses) {
            for (const tAddressSetting& l_setting : kAddressSettings) {
                // Taken from the bag and not from a_rTags, so an address setting that the bag
                // holds is committed with the mode even when the tag list does not name it.
                if (a_pWritten->HasProperty(l_setting.tag) == S_OK) {
                    l_tags.push_back(l_setting.tag);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    iCmcApiChassis::applyProperties(a_pWritten, l_tags, a_rFlag, a_pStatus);
}

void cPxieStellarisChassis::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                           bool& a_rFlag, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pWritten == nullptr) {
        iCmcApiChassis::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    if (a_Tag == kTagSetting1 || a_Tag == kTagSetting2) {
        uint32_t l_value = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_value, a_pStatus);
        acquireCmcSession(0, a_pStatus);
        if (a_Tag == kTagSetting1) {
            cmcApi().SetAttributeU32(kCmcSetting1, 0, l_value == 2 ? 1 : 0, a_pStatus);
        } else {
            cmcApi().SetAttributeU32(kCmcSetting2, 0, l_value, a_pStatus);
        }
        return;
    }
    if (!isNetworkWrite(a_Tag)) {
        iCmcApiChassis::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    // Repeats the filter of applyProperties for a commit that comes by another way; the write is
    // skipped without an error.
    if (!hasNetworkCategory()) {
        return;
    }
    if (a_Tag == kTagNetworkAddressMode) {
        uint32_t l_mode = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_mode, a_pStatus);
        acquireCmcSession(kStartBatch, a_pStatus);
        cmcApi().SetAttributeU32(kCmcAddressMode, 0, l_mode == kAddressModeStatic ? 1 : 0,
                                 a_pStatus);
        return;
    }
    if (isAddressSetting(a_Tag) && !writtenModeIsStatic(a_pWritten)) {
        return;
    }
    acquireCmcSession(kStartBatch, a_pStatus);
    std::string l_text;
    getHostStringProperty(a_pWritten, a_Tag, l_text, a_pStatus);
    // attributeOf cannot return 0 here: isNetworkWrite lets through only the host name, the mode
    // and the address tags, and the first two are handled apart from it.
    cmcApi().SetAttributeString(a_Tag == kTagHostName ? kCmcHostName : attributeOf(a_Tag), 0,
                                l_text, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
