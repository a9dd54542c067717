// The properties of a CMC chassis: the static tags of initialize, the port tables, the firmware
// tags, the sensor and fan families, and the request operations that end with the release of the
// shared session.
#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "source/features/firmware/cVersion.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// The low 12 bits of an indexed tag are its position, the rest its base. 0x105D003 splits into
// base 0x105D000 and position 3.
constexpr uint32_t kPositionMask = 0xFFF;

constexpr uint32_t kTagFirmwareUpdatable = 0x104A000;
constexpr uint32_t kTagFirmwareFilePattern = 0x104B000;
constexpr uint32_t kTagFirmwareUpdateKind = 0x104C000;
// The two flag tags that refreshFirmwareStatus combines into the firmware status. This class does
// not answer them itself, so their refresh goes on to the base class.
constexpr uint32_t kTagFirmwareFlagsA = 0xBF00000;
constexpr uint32_t kTagFirmwareFlagsB = 0xBF01000;
// Three states of the CMC's indicator group (its attributes 0x85N).
constexpr uint32_t kTagIndicatorState = 0xB015000;
constexpr uint32_t kTagIndicatorMode = 0xB016000;
constexpr uint32_t kTagIndicatorFlag = 0xB017000;
// applyProperties moves this tag to the front of the list before the base class sees it.
constexpr uint32_t kTagCommitFirst = 0x106D000;

constexpr uint32_t kTagPortCount = 0xB200000;
constexpr uint32_t kTagPortWidth = 0xB201000;
constexpr uint32_t kTagPortSpeed = 0xB202000;
// Tables C and D have one entry per link, counted by kCmcLinkCount, although the width and speed
// tags above them have one per port.
constexpr uint32_t kTagPortTableC = 0xB203000;
constexpr uint32_t kTagPortTableD = 0xB204000;
constexpr uint32_t kTagLinkWidth = 0x108B000;
constexpr uint32_t kTagLinkSpeed = 0x108C000;

// Read in two ways: initializePortCount translates it as a code, and initializePortWidthsAndSpeeds
// takes the raw number as its loop bound.
constexpr uint32_t kCmcPortCount = 0x20000C01;
constexpr uint32_t kCmcPortWidth = 0x20100C02;
constexpr uint32_t kCmcPortSpeed = 0x20100C03;
constexpr uint32_t kCmcLinkCount = 0x20000C00;
constexpr uint32_t kCmcLinkTableC = 0x20100C04;
constexpr uint32_t kCmcLinkTableD = 0x20100C05;
constexpr uint32_t kCmcLinkWidth = 0x20100C06;
constexpr uint32_t kCmcLinkSpeed = 0x20100C07;
constexpr uint32_t kCmcIndicatorState = 0x20000851;
// Asked only when the indicator state is 0x100, to tell the published value 3 from 1.
constexpr uint32_t kCmcIndicatorDetail = 0x20000858;
constexpr uint32_t kCmcIndicatorMode = 0x20000853;
constexpr uint32_t kCmcIndicatorFlag = 0x20000856;

constexpr const char* kFirmwareFilePattern = "*.bin";

// The largest value the rounding and ceiling translations give: what a 32-bit value rounded
// up would pass.
constexpr uint64_t kTranslationCeiling = 4294967290u;

// A family of sensors or fans: its count and presence attributes, its count tag and its
// indexed tags.
struct tIndexedTag {
    // The tag published for position p is baseTag + p. The kind selects the branch of
    // publishIndexedAttribute, and with it the type of the read and of the published property.
    uint32_t baseTag;
    uint32_t attribute;
    uint32_t kind;
};
struct tFamily {
    // The count and presence attributes go together to presentIndices, which gives the list of
    // instances. The count tag then publishes the length of that list.
    uint32_t countAttribute;
    uint32_t presenceAttribute;
    uint32_t countTag;
    std::array<tIndexedTag, 5> tags; // unused entries have base tag 0
};

// The order matters: refreshSensorProperty picks the member index list by position here, 0 for
// voltage sensors, 1 for fans and 2 for temperature sensors. An indexed tag added here also needs
// an entry in kSensorDynamicTags if it is to be listed as dynamic.
constexpr std::array<tFamily, 3> kFamilies = {{
    {kCmcVoltageSensorCount,
     0x2010010C,
     0x105B000,
     {{{0x105C000, 0x10100101, kPublishText},
       {0x105D000, 0x40100102, kPublishDouble},
       {0x105E000, 0x40100109, kPublishDouble},
       {0x105F000, 0x40100106, kPublishDouble},
       {0x1060000, 0x40100105, kPublishDouble}}}},
    {kCmcFanCount,
     0x20100218,
     0x1061000,
     {{{0x1062000, 0x10100201, kPublishText}, {0x1063000, 0x20100202, kPublishUnsigned}}}},
    {kCmcTemperatureSensorCount,
     0x2010000F,
     0x1064000,
     {{{0x1065000, 0x10100001, kPublishText},
       {0x102E000, 0x40100002, kPublishDouble},
       {0x1066000, 0x40100006, kPublishDouble},
       {0x1067000, 0x40100005, kPublishDouble}}}},
}};

// The dynamic tags of a chassis whose CMC reports sensors or fans.
constexpr std::array<uint32_t, 14> kSensorDynamicTags = {
    0x105B000, 0x105C000, 0x105D000, 0x105E000, 0x1060000, 0x105F000, 0x1064000,
    0x1065000, 0x102E000, 0x1067000, 0x1066000, 0x1061000, 0x1062000, 0x1063000};

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// On a miss the value is left untouched and false is returned, so callers must check the result
// before they publish.
bool lookUp(std::initializer_list<std::pair<uint32_t, int32_t>> a_Table, uint32_t a_Code,
            int32_t& a_rValue) {
    for (const auto& [l_code, l_value] : a_Table) {
        if (l_code == a_Code) {
            a_rValue = l_value;
            return true;
        }
    }
    return false;
}

// Unlike lookUp this cannot fail: the caller chooses what an unlisted code becomes, either 0 or
// the raw value itself.
uint32_t mapUnsigned(std::initializer_list<std::pair<uint32_t, uint32_t>> a_Table, uint32_t a_Code,
                     uint32_t a_Otherwise) {
    for (const auto& [l_code, l_value] : a_Table) {
        if (l_code == a_Code) {
            return l_value;
        }
    }
    return a_Otherwise;
}

// Attributes a double read of which gives NaN when the CMC lacks them.
bool readsNaNWhenUnsupported(uint32_t a_Attribute) {
    return a_Attribute == 0x40100004 || a_Attribute == 0x40100006 || a_Attribute == 0x4010000E ||
           a_Attribute == 0x4010040E || (a_Attribute >= 0x40100411 && a_Attribute <= 0x40100414);
}

// Attributes an unsigned read of which gives 0 when the CMC lacks them.
bool readsZeroWhenUnsupported(uint32_t a_Attribute, uint32_t a_Instance) {
    // The attributes 0x20000260 to 0x20000263 read as 0 only for instance 0; on another instance
    // an unsupported answer publishes nothing.
    return a_Attribute == 0x20100407 ||
           (a_Attribute >= 0x20000260 && a_Attribute <= 0x20000263 && a_Instance == 0);
}

} // namespace

namespace cmcTranslation {

// Shared by the width of ports and of links. Code 3 gives 8 and code 0 gives -1, while a code
// outside the table, such as 5, returns false and ends as KZ_E_INVALID_VALUE in the callers.
bool portTableA(uint32_t a_Code, int32_t& a_rValue) {
    return lookUp({{0, -1}, {1, 1}, {2, 4}, {3, 8}, {4, 16}}, a_Code, a_rValue);
}

// The speed counterpart of portTableA, also used for ports and links. Each listed code gives the
// number one below it, so 3 becomes 2.
bool portTableB(uint32_t a_Code, int32_t& a_rValue) {
    return lookUp({{0, -1}, {1, 0}, {2, 1}, {3, 2}}, a_Code, a_rValue);
}

bool portTableC(uint32_t a_Code, int32_t& a_rValue) {
    return lookUp({{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}, a_Code, a_rValue);
}

// Codes 1 to 4 stand for themselves and only 0 changes, to -1. Table C, by contrast, shifts each
// code down by one.
bool portTableD(uint32_t a_Code, int32_t& a_rValue) {
    return lookUp({{0, -1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, a_Code, a_rValue);
}

// Only 0, 2 and 4 are accepted; a code of 1 or 3 leaves the port count tag unset.
bool portCount(uint32_t a_Code, int32_t& a_rValue) {
    return lookUp({{0, -1}, {2, 2}, {4, 4}}, a_Code, a_rValue);
}

// The tag matters as well as the attribute, since 0x20000220 is translated for one base tag only.
// Attributes without a case pass through unchanged.
uint32_t unsignedValue(uint32_t a_Attribute, uint32_t a_BaseTag, uint32_t a_Raw) {
    switch (a_Attribute) {
    case 0x2000021A:
    case 0x20100202: {
        // To the nearest multiple of 10, in 64 bits so that the largest values do not wrap.
        const uint64_t l_remainder = a_Raw % 10;
        // 1234 becomes 1230 and 1235 becomes 1240. The largest input, 4294967295, would round to
        // 4294967300, which no longer fits 32 bits, so the ceiling brings it back to 4294967290.
        const uint64_t l_rounded = a_Raw - l_remainder + (l_remainder >= 5 ? 10 : 0);
        return static_cast<uint32_t>(std::min(l_rounded, kTranslationCeiling));
    }
    case 0x20000220:
        if (a_BaseTag != 0xB100000) {
            return a_Raw;
        }
        // A code outside the table is published as it came, whereas the two tables below turn such
        // a code into 0.
        return mapUnsigned({{1, 1}, {2, 4}, {4, 2}, {8, 0x80000000}, {0x20, 8}}, a_Raw, a_Raw);
    case 0x20000254:
    case 0x20000408:
        // The codes are matched as whole values and not as a set of bits: 4 gives 0x10000, but 3
        // is not listed and gives 0.
        return mapUnsigned(
            {{0, 0}, {1, 1}, {2, 0x100}, {4, 0x10000}, {8, 0x40000}, {0x10, 0x400}, {0x20, 0x200}},
            a_Raw, 0);
    case 0x20100406:
        return mapUnsigned({{1, 800}, {2, 1200}}, a_Raw, 0);
    default:
        return a_Raw;
    }
}

int32_t signedValue(uint32_t a_Attribute, uint32_t a_Raw) {
    switch (a_Attribute) {
    case 0x20000007:
    case 0x20000107: {
        // Zero is singled out because the division would give 0, and the smallest result of this
        // translation is 1.
        if (a_Raw == 0) {
            return 1;
        }
        // Divides by 1000 and rounds up: 1000 gives 1 and 1001 gives 2. The sum is made in 64 bits
        // because adding 999 to a large 32-bit value would wrap; 4294967295 gives 4294968.
        const uint64_t l_thousands = (uint64_t{a_Raw} + 999) / 1000;
        return static_cast<int32_t>(std::min(l_thousands, kTranslationCeiling));
    }
    case 0x20100010:
    case 0x20100012:
    case 0x2010010D:
    case 0x2010010F:
    case 0x20100221: {
        // The raw bits are read as a signed number, so 0xFFFFFFFF is -1 and stays valid. Values
        // outside -1 to 3, such as 7, also become -1.
        const int32_t l_value = static_cast<int32_t>(a_Raw);
        return l_value >= -1 && l_value <= 3 ? l_value : -1;
    }
    default:
        return static_cast<int32_t>(a_Raw);
    }
}

double doubleValue(uint32_t a_Attribute, double a_Raw) {
    switch (a_Attribute) {
    case 0x40100002:
    case 0x4010040E:
    case 0x401001A2:
    case 0x40100411:
        return std::round(a_Raw); // halves away from zero; NaN stays NaN
    default:
        return a_Raw;
    }
}

} // namespace cmcTranslation

// Ends a host request with the release of the shared session, whatever leaves the scope.
class iCmcApiChassis::tRequestScope {
public:
    tRequestScope(iCmcApiChassis& a_rChassis, tStatus* a_pStatus)
        : m_rChassis(a_rChassis), m_pStatus(a_pStatus) {}
    // Runs on early returns and exceptions too. The status pointer is kept from the constructor,
    // so the caller's status must outlive the scope; the release can still write to it after the
    // last statement of the method.
    ~tRequestScope() { m_rChassis.releaseCmcSession(m_pStatus); }
    tRequestScope(const tRequestScope&) = delete;
    tRequestScope& operator=(const tRequestScope&) = delete;

private:
    iCmcApiChassis& m_rChassis;
    tStatus* m_pStatus;
};

// The order is base class first, then the fixed firmware tags, then the CMC's own answers. Errors
// up to the fixed tags end the method; errors of the presence read and the port tables stay local.
void iCmcApiChassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The constructor's session stays open through the base's refreshes.
    setKeepSessionOpen(true);
    cPxieChassis::initialize(a_pStatus);
    setKeepSessionOpen(false);

    setHostULongProperty(m_pBag, kTagResetCapable, 0, a_pStatus);
    refreshProperty(kTagFirmwareVersion, a_pStatus);
    setHostBoolProperty(m_pBag, kTagFirmwareUpdatable, true, a_pStatus);
    setHostStringProperty(m_pBag, kTagFirmwareFilePattern, kFirmwareFilePattern, a_pStatus);
    setHostLongProperty(m_pBag, kTagFirmwareUpdateKind, 0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The CMC's own answers fail only their tags: a chassis whose CMC cannot tell its sensors or
    // its ports stays, with those tags unset.
    bool l_present = false;
    if (readCmcPresence(l_present)) {
        // From here on refreshProperty also offers tags to the sensor families. If the presence
        // cannot be read, the flag keeps its earlier value and the tag is not published.
        m_CmcPresent = l_present;
        setHostBoolProperty(m_pBag, kTagCmcPresent, l_present, a_pStatus);
    }
    for (void (iCmcApiChassis::*l_pfInitializer)(tStatus*) :
         {&iCmcApiChassis::initializePortCount, &iCmcApiChassis::initializePortWidthsAndSpeeds,
          &iCmcApiChassis::initializePortTableC, &iCmcApiChassis::initializePortTableD}) {
        // A fresh status for each initializer, dropped afterwards. With a shared one, the first
        // failure would make the remaining initializers return at once.
        tStatus l_own;
        (this->*l_pfInitializer)(&l_own);
    }
    setHostULongProperty(m_pBag, kTagSelfTestCapable, 1, a_pStatus);
}

// The result tells whether the CMC answered, and a_rPresent is set only when it did. With no fans
// and 4 voltage sensors the second read settles the matter and the temperature sensors are not
// asked. One failed read ends the search.
bool iCmcApiChassis::readCmcPresence(bool& a_rPresent) {
    tStatus l_status;
    acquireCmcSession(0, &l_status);
    // Fans first; the sensors are asked only while nothing was found.
    for (const uint32_t l_countAttribute :
         {kCmcFanCount, kCmcVoltageSensorCount, kCmcTemperatureSensorCount}) {
        uint32_t l_count = 0;
        cmcApi().GetAttributeU32(l_countAttribute, 0, l_count, &l_status);
        if (l_status.isError()) {
            return false;
        }
        if (l_count != 0) {
            a_rPresent = true;
            return true;
        }
    }
    a_rPresent = false;
    return true;
}

void iCmcApiChassis::initializePortCount(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    uint32_t l_code = 0;
    cmcApi().GetAttributeU32(kCmcPortCount, 0, l_code, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    int32_t l_value = 0;
    // Code 0 is valid and publishes -1, whereas an unlisted code publishes nothing and is an
    // error.
    if (!cmcTranslation::portCount(l_code, l_value)) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    setHostLongProperty(m_pBag, kTagPortCount, l_value, a_pStatus);
}

// Ports come first, then links. A port with a bad code or a failed read returns from the method,
// so the links are then not published either.
void iCmcApiChassis::initializePortWidthsAndSpeeds(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    uint32_t l_ports = 0;
    cmcApi().GetAttributeU32(kCmcPortCount, 0, l_ports, a_pStatus);
    // The count comes from the hardware, so it is capped at kMaxCmcInstances before it drives the
    // reads and the tag numbers.
    for (uint32_t l_port = 0; l_port < std::min(l_ports, kMaxCmcInstances) && !a_pStatus->isError();
         ++l_port) {
        uint32_t l_widthCode = 0;
        uint32_t l_speedCode = 0;
        cmcApi().GetAttributeU32(kCmcPortWidth, l_port, l_widthCode, a_pStatus);
        cmcApi().GetAttributeU32(kCmcPortSpeed, l_port, l_speedCode, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        int32_t l_width = 0;
        int32_t l_speed = 0;
        // Both codes are translated before either is published, so a port with one unknown code
        // gets neither tag.
        if (!cmcTranslation::portTableA(l_widthCode, l_width) ||
            !cmcTranslation::portTableB(l_speedCode, l_speed)) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        setHostLongProperty(m_pBag, kTagPortWidth + l_port, l_width, a_pStatus);
        setHostLongProperty(m_pBag, kTagPortSpeed + l_port, l_speed, a_pStatus);
    }
    uint32_t l_links = 0;
    cmcApi().GetAttributeU32(kCmcLinkCount, 0, l_links, a_pStatus);
    for (uint32_t l_link = 0; l_link < std::min(l_links, kMaxCmcInstances) && !a_pStatus->isError();
         ++l_link) {
        uint32_t l_code = 0;
        int32_t l_value = 0;
        cmcApi().GetAttributeU32(kCmcLinkWidth, l_link, l_code, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        if (!cmcTranslation::portTableA(l_code, l_value)) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        // The width is published before the speed is read, so a link whose speed fails keeps its
        // width tag. The ports above are handled differently.
        setHostLongProperty(m_pBag, kTagLinkWidth + l_link, l_value, a_pStatus);
        cmcApi().GetAttributeU32(kCmcLinkSpeed, l_link, l_code, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        if (!cmcTranslation::portTableB(l_code, l_value)) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        setHostLongProperty(m_pBag, kTagLinkSpeed + l_link, l_value, a_pStatus);
    }
}

namespace {

// One link table: per link j of 0x20000C00, tag + j = the table's value of the attribute.
template <class tChassis, class tApi>
void initializeLinkTable(tChassis& a_rChassis, tApi& a_rApi, IkzSysPropertyBag4* a_pBag,
                         uint32_t a_Attribute, uint32_t a_Tag,
                         bool (*a_pfTable)(uint32_t, int32_t&), tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The session is acquired here and not by the two callers, which pass only a reference to the
    // wrapper.
    a_rChassis.acquireCmcSession(0, a_pStatus);
    uint32_t l_links = 0;
    a_rApi.GetAttributeU32(kCmcLinkCount, 0, l_links, a_pStatus);
    for (uint32_t l_link = 0; l_link < std::min(l_links, kMaxCmcInstances) && !a_pStatus->isError();
         ++l_link) {
        uint32_t l_code = 0;
        int32_t l_value = 0;
        a_rApi.GetAttributeU32(a_Attribute, l_link, l_code, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        if (!a_pfTable(l_code, l_value)) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        // Links are published one at a time, so those before a failing link keep their tags. If
        // link 2 has an unknown code, links 0 and 1 are already in the bag.
        setHostLongProperty(a_pBag, a_Tag + l_link, l_value, a_pStatus);
    }
}

} // namespace

void iCmcApiChassis::initializePortTableC(tStatus* a_pStatus) {
    // Tables C and D differ only in attribute, tag and translation, so both run through the same
    // helper. The translation goes in as a function pointer and decides which codes are valid.
    initializeLinkTable(*this, cmcApi(), m_pBag, kCmcLinkTableC, kTagPortTableC,
                        &cmcTranslation::portTableC, a_pStatus);
}

void iCmcApiChassis::initializePortTableD(tStatus* a_pStatus) {
    initializeLinkTable(*this, cmcApi(), m_pBag, kCmcLinkTableD, kTagPortTableD,
                        &cmcTranslation::portTableD, a_pStatus);
}

void iCmcApiChassis::refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) {
    // Declared before the request scope and so destroyed after it: the shared session is released
    // while the lock is still held.
    std::lock_guard l_guard(m_PropertyLock);
    const tRequestScope l_request(*this, a_pStatus);
    cPxieChassis::refreshProperties(a_rTags, a_pStatus);
}

void iCmcApiChassis::setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                                   std::u16string& a_rMessage, tStatus* a_pStatus) {
    const tRequestScope l_request(*this, a_pStatus);
    cPxieChassis::setProperties(a_pWritten, a_rAccepted, a_rMessage, a_pStatus);
}

// Puts kTagCommitFirst at the head of the list by swapping it with the first tag. The others are
// not shifted: A, B, commit becomes commit, B, A. The scope at the top releases the session on the
// memory failure path as well.
void iCmcApiChassis::applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                                     bool& a_rFlag, tStatus* a_pStatus) {
    const tRequestScope l_request(*this, a_pStatus);
    const auto l_first = std::find(a_rTags.begin(), a_rTags.end(), kTagCommitFirst);
    // Nothing to move when the tag is absent or already first, so the caller's list is passed on
    // without a copy.
    if (l_first == a_rTags.end() || l_first == a_rTags.begin()) {
        cPxieChassis::applyProperties(a_pWritten, a_rTags, a_rFlag, a_pStatus);
        return;
    }
    tTagList l_reordered;
    try {
        l_reordered = a_rTags;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    // The iterator found belongs to the caller's list, so its distance from the start is used to
    // reach the same place in the copy.
    std::iter_swap(l_reordered.begin(), l_reordered.begin() + (l_first - a_rTags.begin()));
    cPxieChassis::applyProperties(a_pWritten, l_reordered, a_rFlag, a_pStatus);
}

// Offers the tag to the CMC tags first, then to the sensor families, and to the base class last.
// The first that knows the tag sets l_handled, even if its read then fails, so a failure is not
// hidden by a second attempt in the base class.
void iCmcApiChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    bool l_handled = false;
    refreshCmcProperty(a_Tag, l_handled, a_pStatus);
    if (m_CmcPresent) {
        refreshSensorProperty(a_Tag, l_handled, a_pStatus);
    }
    if (!l_handled) {
        cPxieChassis::refreshProperty(a_Tag, a_pStatus);
    }
}

void iCmcApiChassis::refreshCmcProperty(uint32_t a_Tag, bool& a_rHandled, tStatus* a_pStatus) {
    if (a_rHandled || a_pStatus->isError()) {
        return;
    }
    // A value the CMC cannot give publishes -1 for the three indicator tags.
    const auto l_readOrMinusOne = [&](uint32_t a_Attribute, uint32_t& a_rValue) {
        // A failed session and a failed read end the same way: the error is cleared and the caller
        // publishes its initial -1.
        acquireCmcSession(0, a_pStatus);
        cmcApi().GetAttributeU32(a_Attribute, 0, a_rValue, a_pStatus);
        if (a_pStatus->isError()) {
            a_pStatus->clear();
            return false;
        }
        return true;
    };
    uint32_t l_raw = 0;
    int32_t l_value = -1;
    switch (a_Tag) {
    case kTagFirmwareVersion: {
        a_rHandled = true;
        acquireCmcSession(0, a_pStatus);
        std::string l_version;
        cmcApi().GetAttributeString(kCmcFirmwareVersion, 0, l_version, a_pStatus);
        if (!a_pStatus->isError()) {
            setHostStringProperty(m_pBag, kTagFirmwareVersion, l_version.c_str(), a_pStatus);
            return;
        }
        // The code is saved before the clear, since it decides between the two outcomes: an
        // unsupported attribute publishes the default version, while other failures are reported
        // as E_FAIL in place of the CMC's code.
        const int32_t l_failure = a_pStatus->code;
        a_pStatus->clear();
        if (l_failure == kCmcAttributeNotSupported) {
            setHostStringProperty(m_pBag, kTagFirmwareVersion, kDefaultCmcFirmwareVersion,
                                  a_pStatus);
        } else {
            record(a_pStatus, E_FAIL, __LINE__);
        }
        return;
    }
    case kTagIndicatorState:
        a_rHandled = true;
        if (l_readOrMinusOne(kCmcIndicatorState, l_raw)) {
            // 1 and 2 give 0, 0x200 gives 2, and 0x100 gives 3 when the detail attribute is 2 and
            // otherwise 1. Other values keep -1.
            if (l_raw == 1 || l_raw == 2) {
                l_value = 0;
            } else if (l_raw == 0x100) {
                tStatus l_detailStatus;
                uint32_t l_detail = 0;
                cmcApi().GetAttributeU32(kCmcIndicatorDetail, 0, l_detail, &l_detailStatus);
                // The detail has its own status, so a CMC that cannot give it still publishes 1
                // and no error is raised.
                l_value = !l_detailStatus.isError() && l_detail == 2 ? 3 : 1;
            } else if (l_raw == 0x200) {
                l_value = 2;
            }
        }
        setHostLongProperty(m_pBag, a_Tag, l_value, a_pStatus);
        return;
    case kTagIndicatorMode:
        a_rHandled = true;
        if (l_readOrMinusOne(kCmcIndicatorMode, l_raw)) {
            // Two raw values are known: 0x10000 gives 0 and 2 gives 1. Others publish -1, the same
            // as a failed read.
            l_value = l_raw == 0x10000 ? 0 : (l_raw == 2 ? 1 : -1);
        }
        setHostLongProperty(m_pBag, a_Tag, l_value, a_pStatus);
        return;
    case kTagIndicatorFlag:
        a_rHandled = true;
        if (l_readOrMinusOne(kCmcIndicatorFlag, l_raw)) {
            l_value = l_raw != 0 ? 1 : 0;
        }
        setHostLongProperty(m_pBag, a_Tag, l_value, a_pStatus);
        return;
    case kTagFirmwareStatus:
        a_rHandled = true;
        refreshFirmwareStatus(a_pStatus);
        return;
    default:
        return;
    }
}

// Works from the version in the property bag and compares it with the minimum the catalogue holds
// for the chassis model. Without a usable catalogue or version it returns without an error and
// leaves the status tag as it was.
void iCmcApiChassis::refreshFirmwareStatus(tStatus* a_pStatus) {
    std::string l_installedText;
    getHostStringProperty(m_pBag, kTagFirmwareVersion, l_installedText, a_pStatus);
    // The version may not have been published yet. One refresh fills it in and the bag is read
    // again; a second miss is then an ordinary error.
    if (a_pStatus->code == static_cast<int32_t>(KZ_E_NO_SUCH_PROPERTY)) {
        a_pStatus->clear();
        refreshProperty(kTagFirmwareVersion, a_pStatus);
        getHostStringProperty(m_pBag, kTagFirmwareVersion, l_installedText, a_pStatus);
    }
    if (a_pStatus->isError()) {
        return;
    }
    tStatus l_catalogueStatus;
    cFirmwareManager* const l_pCatalogue = cFirmwareManager::getInstance(&l_catalogueStatus);
    cVersion l_installed;
    if (l_pCatalogue == nullptr || l_catalogueStatus.isError() ||
        !l_installed.set(l_installedText)) {
        return; // no catalogue, or a version that does not parse: nothing to say
    }
    std::string l_model;
    getHostStringProperty(m_pBag, kTagChassisModel, l_model, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    cVersion l_minimum;
    l_pCatalogue->getMinimumVersion(l_minimum, l_model);
    // The result for an installed version below the minimum. It stands without the two flags being
    // asked; only a version at or above the minimum goes on to them.
    uint32_t l_status = 0x200;
    if (!(l_minimum > l_installed)) {
        // Flags no class answers count as 1.
        uint32_t l_flags[2] = {1, 1};
        const uint32_t l_tags[2] = {kTagFirmwareFlagsA, kTagFirmwareFlagsB};
        for (int l_i = 0; l_i < 2; ++l_i) {
            refreshProperty(l_tags[l_i], a_pStatus);
            // S_FALSE means that nobody published the flag, so it keeps its starting value of 1.
            // It is cleared so that it does not remain as the result of the whole refresh.
            if (a_pStatus->code == S_FALSE) {
                a_pStatus->clear();
                continue;
            }
            getHostULongProperty(m_pBag, l_tags[l_i], l_flags[l_i], a_pStatus);
        }
        if (a_pStatus->isError()) {
            return;
        }
        // Two flags of 1 give 1. Otherwise the flags are combined and bit 0 is dropped, so that a
        // 1 from one flag does not mix with the other's value: 1 and 4 give 4, 2 and 8 give 10.
        l_status = l_flags[0] == 1 && l_flags[1] == 1 ? 1 : ((l_flags[0] | l_flags[1]) & ~1u);
    }
    setHostULongProperty(m_pBag, kTagFirmwareStatus, l_status, a_pStatus);
}

// Finds the family that owns the tag's base, asks which instances are present, and publishes
// either their number or the whole list of one attribute. A tag of no family leaves a_rHandled
// false, so the base class gets it.
void iCmcApiChassis::refreshSensorProperty(uint32_t a_Tag, bool& a_rHandled, tStatus* a_pStatus) {
    if (a_rHandled || a_pStatus->isError()) {
        return;
    }
    const uint32_t l_base = a_Tag & ~kPositionMask;
    const uint32_t l_position = a_Tag & kPositionMask;
    for (size_t l_index = 0; l_index < kFamilies.size(); ++l_index) {
        const tFamily& l_family = kFamilies[l_index];
        const tIndexedTag* l_pIndexed = nullptr;
        for (const tIndexedTag& l_tag : l_family.tags) {
            // Unused entries have base 0, which a tag below 0x1000 would also have; without the
            // first test such a tag would be taken for a sensor tag.
            if (l_tag.baseTag != 0 && l_tag.baseTag == l_base) {
                l_pIndexed = &l_tag;
            }
        }
        if (l_base != l_family.countTag && l_pIndexed == nullptr) {
            continue;
        }
        // Set before the CMC is asked, so that a failed read is reported as it is and not passed
        // to the base class.
        a_rHandled = true;
        // A reference to the member list of this family, chosen by the family's place in
        // kFamilies, for presentIndices to work with.
        tIndexList& l_rList = l_index == 0   ? m_VoltageSensorIndices
                              : l_index == 1 ? m_FanIndices
                                             : m_TemperatureSensorIndices;
        const tIndexList l_present =
            presentIndices(l_family.countAttribute, l_family.presenceAttribute, l_rList, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        if (l_pIndexed == nullptr) {
            // The number of instances in the list, which need not equal the raw count attribute.
            setHostLongProperty(m_pBag, l_family.countTag, static_cast<int32_t>(l_present.size()),
                                a_pStatus);
        } else if (l_position < l_present.size()) {
            // A request for one position publishes the attribute for the whole list. Positions are
            // places in the list of present instances, not CMC instance numbers: with instances 0,
            // 2 and 5 present, instance 5 is published at base + 2.
            publishIndexedList(l_pIndexed->attribute, l_base, l_present, l_pIndexed->kind,
                               a_pStatus);
        } else if (!(l_present.empty() && l_position == 0)) {
            // The whole family of an empty family publishes nothing.
            record(a_pStatus, E_INVALIDARG, __LINE__);
        }
        return;
    }
}

// The instance addresses the CMC and the position addresses the property bag, and the two differ
// when instances are absent. Instance 5 at position 2 of base 0x105D000 goes to tag 0x105D002. The
// kind chooses how to read, translate and publish.
void iCmcApiChassis::publishIndexedAttribute(uint32_t a_Attribute, uint32_t a_Instance,
                                             uint32_t a_BaseTag, uint32_t a_Position,
                                             uint32_t a_Kind, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_tag = a_BaseTag + a_Position;
    // The read's own status, so that an answer the CMC lacks can be told apart.
    tStatus l_read;
    switch (a_Kind) {
    case kPublishText: {
        std::string l_text;
        cmcApi().GetAttributeString(a_Attribute, a_Instance, l_text, a_pStatus);
        setHostStringProperty(m_pBag, l_tag, l_text.c_str(), a_pStatus);
        return;
    }
    case kPublishUnsigned: {
        uint32_t l_raw = 0;
        cmcApi().GetAttributeU32(a_Attribute, a_Instance, l_raw, &l_read);
        if (l_read.code == kCmcAttributeNotSupported) {
            // An unsupported attribute has two outcomes here: those that readsZeroWhenUnsupported
            // names publish 0, while the rest publish nothing and leave S_FALSE, which is not an
            // error.
            if (!readsZeroWhenUnsupported(a_Attribute, a_Instance)) {
                record(a_pStatus, S_FALSE, __LINE__); // nothing to publish
                return;
            }
            l_read.clear();
            l_raw = 0;
        }
        a_pStatus->merge(l_read);
        setHostULongProperty(
            m_pBag, l_tag, cmcTranslation::unsignedValue(a_Attribute, a_BaseTag, l_raw), a_pStatus);
        return;
    }
    case kPublishSigned: {
        uint32_t l_raw = 0;
        cmcApi().GetAttributeU32(a_Attribute, a_Instance, l_raw, &l_read);
        // For this kind a single attribute falls back to 0 when it is not supported. On others the
        // unsupported code is merged into the caller's status as it is.
        if (l_read.code == kCmcAttributeNotSupported && a_Attribute == 0x20100415) {
            l_read.clear();
            l_raw = 0;
        }
        a_pStatus->merge(l_read);
        setHostLongProperty(m_pBag, l_tag, cmcTranslation::signedValue(a_Attribute, l_raw),
                            a_pStatus);
        return;
    }
    case kPublishSigned64AsDouble: {
        int64_t l_raw = 0;
        cmcApi().GetAttributeI64(a_Attribute, a_Instance, l_raw, a_pStatus);
        // A double holds whole numbers exactly up to 2 to the power of 53; larger values may lose
        // their lowest digits.
        setHostDoubleProperty(m_pBag, l_tag, static_cast<double>(l_raw), a_pStatus);
        return;
    }
    case kPublishDouble: {
        double l_raw = 0;
        cmcApi().GetAttributeD64(a_Attribute, a_Instance, l_raw, &l_read);
        // NaN marks a missing reading apart from a real 0. It also passes through the rounding in
        // doubleValue unchanged.
        if (l_read.code == kCmcAttributeNotSupported && readsNaNWhenUnsupported(a_Attribute)) {
            l_read.clear();
            l_raw = std::numeric_limits<double>::quiet_NaN();
        }
        a_pStatus->merge(l_read);
        setHostDoubleProperty(m_pBag, l_tag, cmcTranslation::doubleValue(a_Attribute, l_raw),
                              a_pStatus);
        return;
    }
    case kPublishBoolean: {
        uint32_t l_raw = 0;
        cmcApi().GetAttributeU32(a_Attribute, 0, l_raw, a_pStatus);
        setHostBoolProperty(m_pBag, l_tag, l_raw != 0, a_pStatus);
        return;
    }
    default:
        // A kind without a branch is an error and publishes nothing, so a new kind needs its own
        // case here.
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
}

// Publishes entry n of the list at tag base + n. Entries beyond kMaxCmcInstances are left out, and
// an empty list does nothing.
void iCmcApiChassis::publishIndexedList(uint32_t a_Attribute, uint32_t a_BaseTag,
                                        const tIndexList& a_rList, uint32_t a_Kind,
                                        tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_positions =
        static_cast<uint32_t>(std::min<size_t>(a_rList.size(), kMaxCmcInstances));
    for (uint32_t l_position = 0; l_position < l_positions; ++l_position) {
        // publishIndexedAttribute returns at once on a status that already holds an error. A fresh
        // one for each entry lets the later instances be published after one has failed, and the
        // merge still carries the failure to the caller.
        tStatus l_own;
        publishIndexedAttribute(a_Attribute, a_rList[l_position], a_BaseTag, l_position, a_Kind,
                                &l_own);
        a_pStatus->merge(l_own);
    }
}

// For attributes whose instances are numbered without gaps. A count of 3 gives the list 0, 1, 2,
// so position and instance are the same, and the work is left to publishIndexedList.
void iCmcApiChassis::publishIndexedRange(uint32_t a_Attribute, uint32_t a_BaseTag, uint32_t a_Count,
                                         uint32_t a_Kind, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tIndexList l_instances;
    try {
        // The cap is applied before the allocation, so a very large count cannot ask for a list of
        // that size.
        l_instances.resize(std::min(a_Count, kMaxCmcInstances));
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    for (uint32_t l_instance = 0; l_instance < l_instances.size(); ++l_instance) {
        l_instances[l_instance] = l_instance;
    }
    publishIndexedList(a_Attribute, a_BaseTag, l_instances, a_Kind, a_pStatus);
}

void iCmcApiChassis::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    // The base class adds its tags first, and an error there stops the method before this class
    // adds any.
    cPxieChassis::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert({kTagSystemModuleIdentity, kTagFirmwareVersion, kTagIndicatorState});
        // The sensor tags are listed under the same flag that lets refreshProperty answer them, so
        // a chassis without sensors or fans does not list tags this class would not refresh.
        if (m_CmcPresent) {
            a_rTags.insert(kSensorDynamicTags.begin(), kSensorDynamicTags.end());
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
