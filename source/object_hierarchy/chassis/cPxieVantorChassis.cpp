// The Vantor chassis: its factory, construction, initialisation and the refresh of every
// property it answers itself.
#include "source/object_hierarchy/chassis/cPxieVantorChassis.h"

#include "source/object_hierarchy/chassis/vantorChassisTags.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "source/features/firmware/cVersion.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

using namespace vantor;

namespace {

using nQZQUOBES100::tStatus;

// Nothing in the code refers to this object by name: its construction hands create and
// kCodePxieVantorChassis to the registrar, so removing it as unused would drop that pairing.
const tObjectFactoryRegistrar s_Registration(&cPxieVantorChassis::create, kCodePxieVantorChassis);

// Callers pass their own __LINE__, since the macro used in here would give the same line for each
// of them. Besides errors, the refresh methods use this for S_FALSE, their answer for a property
// that is not available at present, and E_INVALIDARG for a position out of range.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// A tag published per present instance of a CMC family.
struct tListTag {
    // The base tag with its position bits zero; refreshListTag compares it with a base from which
    // the position has been removed, so a value with position bits set would not match.
    uint32_t tag;
    // Selects the family: presentInstances turns it into the list of instances that are present.
    uint32_t countAttribute;
    // The CMC attribute read for the instances of that list.
    uint32_t attribute;
    // Decides how the attribute's value is read and published; it has to suit the type of the
    // attribute.
    uint32_t kind;
};

// refreshListTag searches this table from the front and takes the first match, so a second entry
// for the same tag would have no effect. The array size has to follow the entries: one too large
// would leave a zeroed entry that matches base 0.
constexpr std::array<tListTag, 23> kListTags = {{
    {0x1066000, kCmcTemperatureSensorCount, 0x40100004, kPublishDouble},
    {0x1067000, kCmcTemperatureSensorCount, 0x40100003, kPublishDouble},
    {0x1089000, kCmcTemperatureSensorCount, 0x20100010, kPublishSigned},
    {0x108F000, kCmcTemperatureSensorCount, 0x40100006, kPublishDouble},
    {0x1090000, kCmcTemperatureSensorCount, 0x40100005, kPublishDouble},
    {kTagTemperatureSetting1, kCmcTemperatureSensorCount, kCmcTemperatureSetting1, kPublishDouble},
    {kTagTemperatureSetting2, kCmcTemperatureSensorCount, kCmcTemperatureSetting2, kPublishDouble},
    {kTagTemperatureReset, kCmcTemperatureSensorCount, kCmcTemperatureReset, kPublishSigned},
    {0x1094000, kCmcTemperatureSensorCount, 0x20000007, kPublishSigned},
    {0x1095000, kCmcTemperatureSensorCount, 0x40100011, kPublishDouble},
    {0x105F000, kCmcVoltageSensorCount, 0x40100104, kPublishDouble},
    {0x1060000, kCmcVoltageSensorCount, 0x40100103, kPublishDouble},
    {0x1087000, kCmcVoltageSensorCount, 0x2010010D, kPublishSigned},
    {0x1096000, kCmcVoltageSensorCount, 0x40100106, kPublishDouble},
    {0x1097000, kCmcVoltageSensorCount, 0x40100105, kPublishDouble},
    {kTagVoltageSetting1, kCmcVoltageSensorCount, kCmcVoltageSetting1, kPublishDouble},
    {kTagVoltageSetting2, kCmcVoltageSensorCount, kCmcVoltageSetting2, kPublishDouble},
    {kTagVoltageReset, kCmcVoltageSensorCount, kCmcVoltageReset, kPublishSigned},
    {0x109B000, kCmcVoltageSensorCount, 0x20000107, kPublishSigned},
    {0x109C000, kCmcVoltageSensorCount, 0x4010010E, kPublishDouble},
    {0x1088000, kCmcFanCount, 0x20100221, kPublishSigned},
    {kTagAuxiliaryName, kCmcAuxiliaryCount, 0x101001A1, kPublishText},
    {kTagAuxiliaryReading, kCmcAuxiliaryCount, 0x401001A2, kPublishDouble},
}};

// A tag published for every instance of the count group (0xB220000).
struct tCountTag {
    // The base tag, position bits zero, as in tListTag. It must also lie between kTagGroupFirst
    // and kTagGroupEntries, because refreshCountGroupTag turns down other bases before it searches
    // the table.
    uint32_t tag;
    uint32_t attribute;
    uint32_t kind;
};

// No count attribute is needed here: the number of instances is the group count that initialize
// has put in the bag. A base within the group's range that is missing from this table, and is
// neither the summary nor the entries, is left to refreshCoolingTag.
constexpr std::array<tCountTag, 9> kCountTags = {{
    {0xB222000, 0x20100407, kPublishUnsigned},
    {0xB223000, 0x20100405, kPublishUnsigned},
    {0xB224000, 0x20100406, kPublishUnsigned},
    {0xB226000, 0x4010040E, kPublishDouble},
    {0xB22B000, 0x40100411, kPublishDouble},
    {0xB22C000, 0x40100412, kPublishDouble},
    {0xB22D000, 0x40100413, kPublishDouble},
    {0xB22E000, 0x40100414, kPublishDouble},
    {0xB22F000, kCmcGroupShare, kPublishSigned},
}};

// The live tags of the Vantor chassis, beside the CMC chassis' own.
constexpr std::array<uint32_t, 62> kDynamicTags = {
    0x1015000, 0x1016000, 0x1017000, 0x1069000, 0x1087000, 0x1088000, 0x1089000, 0x108F000,
    0x1090000, 0x1091000, 0x1092000, 0x1093000, 0x1094000, 0x1095000, 0x1096000, 0x1097000,
    0x1098000, 0x1099000, 0x109A000, 0x109B000, 0x109C000, 0x10A0000, 0x10A4000, 0x10A5000,
    0x10A6000, 0xB016000, 0xB017000, 0xB100000, 0xB101000, 0xB102000, 0xB103000, 0xB104000,
    0xB105000, 0xB106000, 0xB107000, 0xB108000, 0xB109000, 0xB10A000, 0xB10F000, 0xB110000,
    0xB115000, 0xB222000, 0xB223000, 0xB224000, 0xB225000, 0xB226000, 0xB227000, 0xB228000,
    0xB229000, 0xB22A000, 0xB22B000, 0xB22C000, 0xB22D000, 0xB22E000, 0xB22F000, 0xB230000,
    0xB241000, 0xB242000, 0xB243000, 0xB244000, 0xBF00000, 0xBF01000};

// Serves two purposes: collectPropertyTags adds these tags to a request, and refreshPortTag
// recognises its own tags by them. A new port tag therefore needs handling in refreshPortLinks as
// well, where an unrecognised one would be published as chassis text.
constexpr std::array<uint32_t, 5> kPortTags = {kTagPortLinkCount, kTagPortName, kTagPortState,
                                               kTagPortChassis, kTagPortConnection};

// CMC cooling-profile codes as the host's: 0x1 and 0x20 of the capability word become 0x1 and
// 0x8, 0x2 and 0x4 swap.
uint32_t hostCoolingCapabilities(uint32_t a_Capabilities) {
    // Bits other than the four tested are dropped. For example 0x23 gives 0x1 for 0x1, 0x4 for 0x2
    // and 0x8 for 0x20, together 0xD.
    uint32_t l_host = 0;
    l_host |= (a_Capabilities & 0x1) != 0 ? 0x1 : 0;
    l_host |= (a_Capabilities & 0x2) != 0 ? 0x4 : 0;
    l_host |= (a_Capabilities & 0x4) != 0 ? 0x2 : 0;
    l_host |= (a_Capabilities & 0x20) != 0 ? 0x8 : 0;
    return l_host;
}

// Whether a read failed only because the CMC does not have the attribute; the status is then
// cleared.
bool clearedUnsupported(tStatus* a_pStatus) {
    // Other errors stay in the status and give false, so a caller still has to merge or test the
    // status after a false answer.
    if (a_pStatus->code != kCmcAttributeNotSupported) {
        return false;
    }
    a_pStatus->clear();
    return true;
}

} // namespace

iObject* cPxieVantorChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                    tStatus* a_pStatus) {
    // The family is looked up through the CMC chassis' own reader, given here as a function
    // pointer; createHardwareObject receives it along with the item and the flags.
    tItemLookups l_lookups;
    l_lookups.family = &iCmcApiChassis::readChassisFamily;
    return createHardwareObject<cPxieVantorChassis>(kCodePxieVantorChassis, a_pParent, a_Item,
                                                    a_Flags, a_pStatus, l_lookups);
}

// The CMC base is constructed first, so getResourceName can be called for the LED manager. Running
// out of memory becomes a status instead of an exception; the object then exists with a null
// m_LedManager, which refreshLedTag checks for.
cPxieVantorChassis::cPxieVantorChassis(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                       tStatus* a_pStatus, uint32_t a_LedPeriodMs)
    : iCmcApiChassis(a_pParent, a_Item, a_pStatus) {
    try {
        m_LedManager =
            std::make_shared<cChassisLedManager>(getResourceName(), a_pStatus, a_LedPeriodMs);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

cPxieVantorChassis::~cPxieVantorChassis() {
    // The manager's destructor stops and joins its thread before the CMC base goes.
    m_LedManager.reset();
}

// The order matters: the CMC base comes first, the group count goes into the bag for later
// refreshes, the capability words are cached before a cooling or override tag can be refreshed,
// and the session is released last. Errors on the way do not return early, so that the release is
// still reached.
void cPxieVantorChassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    iCmcApiChassis::initialize(a_pStatus);
    publishIndexedAttribute(kCmcAssemblyText, 0, kTagAssemblyText, 0, kPublishText, a_pStatus);

    // The size of the CMC group 0x4NN; a CMC without it has none. Positions have 12 bits.
    uint32_t l_count = 0;
    if (!a_pStatus->isError()) {
        // A status of its own, so that a CMC without the group does not fail the initialisation;
        // other errors are merged into the caller's status.
        tStatus l_read;
        l_count = readCmc(kCmcGroupCount, 0, &l_read);
        if (!clearedUnsupported(&l_read)) {
            a_pStatus->merge(l_read);
        }
        // The position is added to the base tag, so an unbounded count would run over into the
        // next tag.
        l_count = std::min(l_count, kMaxCmcInstances);
    }
    // Published even when it is 0: refreshCountGroupTag reads this property back instead of asking
    // the CMC, and answers S_FALSE for a count of 0.
    setHostLongProperty(m_pBag, kTagGroupCount, static_cast<int32_t>(l_count), a_pStatus);
    if (l_count != 0) {
        publishIndexedRange(kCmcGroupName, kTagGroupName, l_count, kPublishText, a_pStatus);
    }

    if (!a_pStatus->isError()) {
        // Both words are kept in members, and the cooling and override methods work from them
        // without reading the attributes again. After an earlier error the members keep the values
        // they had.
        m_CoolingCapabilities = readCmc(kCmcCoolingCapabilities, 0, a_pStatus);
        m_OverrideCapabilities = readCmc(kCmcOverrideCapabilities, 0, a_pStatus);
    }
    setHostBoolProperty(m_pBag, 0x1600B000, true, a_pStatus);
    // This thread normally takes part in the session already, in which case the query leaves it
    // open for the reads that follow.
    if (!a_pStatus->isError() && supportsExtendedConfiguration()) {
        setHostBoolProperty(m_pBag, 0x1020000, true, a_pStatus);
        setHostBoolProperty(m_pBag, 0x1014000, true, a_pStatus);
        setHostBoolProperty(m_pBag, 0x106B000, true, a_pStatus);
    }

    // The versions the firmware catalogue holds for the model, newest first.
    std::string l_model;
    getHostStringProperty(m_pBag, kTagChassisModel, l_model, a_pStatus);
    if (!a_pStatus->isError()) {
        // The catalogue has its own status, which is not merged: without a usable catalogue the
        // version properties are simply left out and the chassis still initialises.
        tStatus l_catalogue;
        std::vector<cVersion> l_versions;
        try {
            if (cFirmwareManager* const l_pManager = cFirmwareManager::getInstance(&l_catalogue)) {
                l_pManager->getVersions(l_model, l_versions, &l_catalogue);
            }
        } catch (const std::bad_alloc&) {
            record(&l_catalogue, kQUOBEStatusMemoryFull, __LINE__);
        }
        if (!l_versions.empty() && !l_catalogue.isError()) {
            // The published count is the limited one, so it agrees with the number of version tags
            // written below, and the positions stay within their bits.
            const uint32_t l_shown =
                static_cast<uint32_t>(std::min<size_t>(l_versions.size(), kMaxCmcInstances));
            setHostLongProperty(m_pBag, kTagFirmwareVersionCount, static_cast<int32_t>(l_shown),
                                a_pStatus);
            // Position 0 receives the first entry of the list. The loop ends at the first property
            // that cannot be written.
            for (uint32_t l_i = 0; l_i < l_shown && !a_pStatus->isError(); ++l_i) {
                setHostStringProperty(m_pBag, kTagFirmwareVersions + l_i,
                                      l_versions[l_i].toString().c_str(), a_pStatus);
            }
        }
    }

    setHostStringProperty(m_pBag, kTagExtendedText, "", a_pStatus);
    refreshProperty(kTagFirmwareStatus, a_pStatus);
    // Has to come before the release, because the refresh reads kCmcResetEnable and would
    // otherwise acquire the session anew.
    refreshProperty(kTagResetCapable, a_pStatus);
    // Stays the last step: readCmc acquires the session without releasing it, so a read placed
    // after this line could leave the session open.
    releaseCmcSession(a_pStatus);
}

void cPxieVantorChassis::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The base class adds its tags first; since the container is a set, a tag that both of them
    // name appears once.
    iCmcApiChassis::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert(kDynamicTags.begin(), kDynamicTags.end());
    } catch (const std::bad_alloc&) {
        // Tags inserted before the memory ran out may remain in the set, so the caller has to go
        // by the status and not by the contents.
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// Calls iChassis directly, so an override of this method in iCmcApiChassis would not run. The
// record is merely passed on; the port tags are added whatever it contains.
void cPxieVantorChassis::collectPropertyTags(tTagList& a_rTags,
                                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                             tStatus* a_pStatus) {
    iChassis::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert(a_rTags.end(), kPortTags.begin(), kPortTags.end());
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

bool cPxieVantorChassis::supportsExtendedConfiguration() {
    // A thread that takes no part in the session yet takes part for this read only, so that
    // no answer leaves the session open after the request.
    tStatus l_status;
    // Has to be asked before the acquire below, after which the thread would count as a
    // participant in either case.
    const bool l_joined = !isCmcSessionParticipant();
    acquireCmcSession(0, &l_status);
    uint32_t l_flag = 0;
    cmcApi().GetAttributeU32(kCmcExtendedConfiguration, 0, l_flag, &l_status);
    // A failed read counts as no support. The caller gets no status, so a CMC that cannot be
    // reached looks the same as one without the feature.
    const bool l_supported = !l_status.isError() && l_flag != 0;
    // If the thread was already a participant, the session belongs to the work in progress and
    // must stay open; releasing it here would end it under the caller.
    if (l_joined) {
        // A separate status, so that a failed release does not alter the answer already
        // determined.
        tStatus l_release;
        releaseCmcSession(&l_release);
    }
    return l_supported;
}

// Acquires the session but does not release it, which is left to whoever ends the request. The
// value starts as 0, and 0 is also a possible reading, so the status is what tells a failure from
// a reading.
uint32_t cPxieVantorChassis::readCmc(uint32_t a_Attribute, uint32_t a_Instance,
                                     tStatus* a_pStatus) {
    uint32_t l_value = 0;
    acquireCmcSession(0, a_pStatus);
    cmcApi().GetAttributeU32(a_Attribute, a_Instance, l_value, a_pStatus);
    return l_value;
}

iCmcApiChassis::tIndexList cPxieVantorChassis::presentInstances(uint32_t a_CountAttribute,
                                                                tStatus* a_pStatus) {
    // The auxiliary family has its own presence attribute and its own member list; the other
    // families go through the CMC base.
    if (a_CountAttribute == kCmcAuxiliaryCount) {
        return presentIndices(kCmcAuxiliaryCount, kCmcAuxiliaryPresence, m_AuxiliaryInstances,
                              a_pStatus);
    }
    return presentFamilyIndices(a_CountAttribute, a_pStatus);
}

void cPxieVantorChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Splits the tag into its family and the position in the family: 0x1067003 becomes base
    // 0x1067000 and position 3.
    const uint32_t l_base = a_Tag & ~kPositionMask;
    const uint32_t l_position = a_Tag & kPositionMask;
    // A helper returns true when the tag is its own, even if it then recorded an error or S_FALSE,
    // and the || chain stops there. False means that it left the tag alone. The count group comes
    // before the cooling tags and passes the settings of the group on to them.
    if (refreshListTag(l_base, l_position, a_pStatus) ||
        refreshCountGroupTag(l_base, l_position, a_pStatus) ||
        refreshCoolingTag(l_base, l_position, a_pStatus) ||
        refreshExtendedTag(l_base, l_position, a_pStatus) || refreshLedTag(l_base, a_pStatus) ||
        refreshPortTag(l_base, l_position, a_pStatus)) {
        return;
    }
    iCmcApiChassis::refreshProperty(a_Tag, a_pStatus);
}

bool cPxieVantorChassis::refreshListTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus) {
    // The count is not in kListTags, since it is a single number and not one value per instance.
    if (a_Base == kTagAuxiliaryCount) {
        refreshAuxiliaryTag(a_Base, a_pStatus);
        return true;
    }
    const auto l_it = std::find_if(kListTags.begin(), kListTags.end(),
                                   [&](const tListTag& a_rTag) { return a_rTag.tag == a_Base; });
    if (l_it == kListTags.end()) {
        return false;
    }
    tIndexList l_list;
    if (l_it->countAttribute == kCmcAuxiliaryCount) {
        // For the auxiliary family a failed build is reported as S_FALSE, not available; for the
        // sensor and fan families below, the error itself reaches the caller.
        tStatus l_build;
        l_list = presentInstances(kCmcAuxiliaryCount, &l_build);
        if (l_build.isError()) {
            record(a_pStatus, S_FALSE, __LINE__);
            return true;
        }
    } else {
        l_list = presentInstances(l_it->countAttribute, a_pStatus);
        if (a_pStatus->isError()) {
            return true;
        }
    }
    // The position is checked against the number of instances present, not against an instance
    // number: with three present, positions 0 to 2 are accepted and 3 is E_INVALIDARG. A valid
    // position publishes the whole list, not just the one asked for.
    if (a_Position < l_list.size()) {
        publishIndexedList(l_it->attribute, a_Base, l_list, l_it->kind, a_pStatus);
    } else if (!(l_list.empty() && a_Position == 0)) {
        // The whole family of an empty family publishes nothing.
        record(a_pStatus, E_INVALIDARG, __LINE__);
    }
    return true;
}

void cPxieVantorChassis::refreshAuxiliaryTag(uint32_t a_Base, tStatus* a_pStatus) {
    // What a failed build left in the list still counts.
    tStatus l_build;
    // The status of the build is dropped on purpose, unlike in refreshListTag, so a count is
    // published even where the names and readings are not available.
    const tIndexList l_list = presentInstances(kCmcAuxiliaryCount, &l_build);
    setHostLongProperty(m_pBag, a_Base, static_cast<int32_t>(l_list.size()), a_pStatus);
}

// Handles the tags from kTagGroupFirst to kTagGroupEntries in three ways: one summary value, the
// entries of the instances laid end to end, and the kCountTags with one value per instance.
// Returning false for the remaining bases in the range is what lets refreshCoolingTag answer them.
bool cPxieVantorChassis::refreshCountGroupTag(uint32_t a_Base, uint32_t a_Position,
                                              tStatus* a_pStatus) {
    if (a_Base < kTagGroupFirst || a_Base > kTagGroupEntries) {
        return false;
    }
    tStatus l_read;
    int32_t l_stored = 0;
    // Takes the count that initialize published. A missing property and a count of 0 are treated
    // alike, as not available.
    getHostLongProperty(m_pBag, kTagGroupCount, l_stored, &l_read);
    if (l_read.isError() || l_stored <= 0) {
        record(a_pStatus, S_FALSE, __LINE__);
        return true;
    }
    // The value is positive here, so the cast is harmless; the limit is applied again because the
    // number comes from the bag.
    const uint32_t l_count = std::min(static_cast<uint32_t>(l_stored), kMaxCmcInstances);
    if (a_Base == kTagGroupSummary) {
        if (a_Position != 0) {
            record(a_pStatus, E_INVALIDARG, __LINE__);
            return true;
        }
        publishIndexedAttribute(kCmcGroupSummary, 0, a_Base, 0, kPublishUnsigned, a_pStatus);
        return true;
    }
    if (a_Base == kTagGroupEntries) {
        // The entries of every instance one after the other; the sum cannot wrap in 64 bits.
        uint64_t l_total = 0;
        // Adds up the share of each instance. With shares of 4 and 3 and an instance between them
        // that lacks the attribute, the total is 7 and positions 0 to 6 are valid.
        for (uint32_t l_instance = 0; l_instance < l_count; ++l_instance) {
            tStatus l_share;
            const uint32_t l_value = readCmc(kCmcGroupShare, l_instance, &l_share);
            if (clearedUnsupported(&l_share)) {
                continue;
            }
            // Other errors end the sum, because a partial total would place the end of the entries
            // wrongly.
            if (l_share.isError()) {
                a_pStatus->merge(l_share);
                return true;
            }
            l_total += l_value;
        }
        if (l_total == 0) {
            record(a_pStatus, S_FALSE, __LINE__);
        } else if (a_Position >= l_total) {
            record(a_pStatus, E_INVALIDARG, __LINE__);
        } else {
            // The position was compared with the full total, while the number published is limited
            // to what fits the position bits.
            publishIndexedRange(
                kCmcGroupEntry, a_Base,
                static_cast<uint32_t>(std::min<uint64_t>(l_total, kMaxCmcInstances)),
                kPublishUnsigned, a_pStatus);
        }
        return true;
    }
    const auto l_it = std::find_if(kCountTags.begin(), kCountTags.end(),
                                   [&](const tCountTag& a_rTag) { return a_rTag.tag == a_Base; });
    if (l_it == kCountTags.end()) {
        return false; // a setting of the group
    }
    if (a_Position >= l_count) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
        return true;
    }
    publishIndexedRange(l_it->attribute, a_Base, l_count, l_it->kind, a_pStatus);
    return true;
}

// Answers cooling, fan, override, group setting, power limit, firmware flag and reset tags. Some
// cases hand the CMC's value straight on, others combine several reads with the cached capability
// words. Cases that read into an l_own status turn a failure into a value or S_FALSE; the others
// pass it to the caller.
bool cPxieVantorChassis::refreshCoolingTag(uint32_t a_Base, uint32_t a_Position,
                                           tStatus* a_pStatus) {
    const uint32_t l_tag = a_Base + a_Position;
    // Decides below whether the fan curves and the reset setting are available, and whether the
    // override bit 0x800 is shown among the capabilities.
    const bool l_privileged = getPrivilegedMode() != 0;
    // The profile the CMC asks for, else a_Otherwise().
    const auto l_requestedProfile = [&](auto a_Otherwise) {
        // A request of 2 takes precedence and gives 0x10. Otherwise a demand of 2 gives 0x8,
        // provided that the capability bit 0x1 is set. The return type is deduced, so the returns
        // have to agree on one unsigned type, hence the u suffixes.
        if (readCmc(kCmcCoolingRequest, 0, a_pStatus) == 2) {
            return 0x10u;
        }
        if (!a_pStatus->isError() && readCmc(kCmcCoolingDemand, 0, a_pStatus) == 2 &&
            (m_CoolingCapabilities & 0x1) != 0) {
            return 0x8u;
        }
        // After a failed read the fallback is not called, which saves another read with a failed
        // status.
        return a_pStatus->isError() ? 0u : a_Otherwise();
    };
    switch (a_Base) {
    case kTagCoolingProfile:
        publishIndexedAttribute(kCmcCoolingProfile, 0, a_Base, a_Position, kPublishUnsigned,
                                a_pStatus);
        return true;
    case kTagCoolingCapabilities:
        // Comes from the word cached by initialize, translated to the host's bits; no CMC read is
        // made.
        setHostULongProperty(m_pBag, l_tag, hostCoolingCapabilities(m_CoolingCapabilities),
                             a_pStatus);
        return true;
    case kTagCoolingMode: {
        // Without a special request this is the profile in force, whereas kTagCoolingModes falls
        // back to the set of profiles the chassis can take. Both share the request logic, so that
        // a requested profile shows as the sole possible mode too.
        const uint32_t l_value =
            l_requestedProfile([&] { return readCmc(kCmcCoolingProfile, 0, a_pStatus); });
        setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        return true;
    }
    case kTagCoolingModes: {
        const uint32_t l_value =
            l_requestedProfile([&] { return m_CoolingCapabilities & kCmcCoolingProfileBits; });
        setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        return true;
    }
    case kTagFanSpeed:
    case kTagFanMinimum:
    case kTagFanMaximum:
    case kTagFanLimit: {
        if (a_Position != 0) {
            record(a_pStatus, E_INVALIDARG, __LINE__);
            return true;
        }
        const uint32_t l_attribute = a_Base == kTagFanSpeed     ? kCmcFanSpeed
                                     : a_Base == kTagFanMinimum ? kCmcFanMinimum
                                     : a_Base == kTagFanMaximum ? kCmcFanMaximum
                                                                : kCmcFanLimit;
        // The CMC instance is 1 while the published position is 0; the two numbers are independent
        // here.
        publishIndexedAttribute(l_attribute, 1, a_Base, 0, kPublishUnsigned, a_pStatus);
        return true;
    }
    case kTagFanCurve1:
    case kTagFanCurve2:
    case kTagFanCurve3:
    case kTagFanCurve4:
        if (!l_privileged) {
            record(a_pStatus, S_FALSE, __LINE__);
        } else if (a_Position > 1) {
            record(a_pStatus, E_INVALIDARG, __LINE__);
        } else {
            // The distance between tags selects the attribute: a tag 0x2000 above kTagFanCurve1
            // reads kCmcFanCurve1 + 2. Tags in steps of 0x1000 must therefore keep the same order
            // as consecutive attributes. The position, 0 or 1, serves as the CMC instance as well.
            publishIndexedAttribute(kCmcFanCurve1 + (a_Base - kTagFanCurve1) / 0x1000, a_Position,
                                    a_Base, a_Position, kPublishUnsigned, a_pStatus);
        }
        return true;
    case kTagOverrideSetting:
        refreshOverrideSetting(l_tag, a_pStatus);
        return true;
    case kTagOverrideCapabilities: {
        const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, a_pStatus);
        uint32_t l_value = 0;
        // An unprivileged host sees 0x800 solely while that setting is in force, and then nothing
        // else. With capabilities 0x807 it otherwise gets 0x7, and a privileged host gets 0x807.
        if (l_setting == 0x800 && !l_privileged) {
            l_value = 0x800;
        } else {
            l_value = m_OverrideCapabilities & 0x7;
            if (l_privileged && (m_OverrideCapabilities & 0x800) != 0) {
                l_value |= 0x800;
            }
        }
        setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        return true;
    }
    case kTagOverrideMode:
        refreshOverrideMode(l_tag, a_pStatus);
        return true;
    case kTagOverrideModes:
        refreshOverrideCapability(l_tag, a_pStatus);
        return true;
    case kTagOverrideState: {
        if (m_OverrideCapabilities == kNoUserOverride) {
            record(a_pStatus, S_FALSE, __LINE__);
            return true;
        }
        tStatus l_own;
        // State 1 stands unless the source is other than 1 and the capability bit 0x1 is set.
        int32_t l_state = 1;
        const uint32_t l_source = readCmc(kCmcOverrideSource, 0, &l_own);
        if (!l_own.isError() && l_source != 1 && (m_OverrideCapabilities & 0x1) != 0) {
            const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, &l_own);
            // Source 2 with setting 4 also remains state 1. Otherwise an enabled override with
            // setting 1 gives 3 and the rest 2: source 2, setting 1 and enabled gives 3, the same
            // while disabled gives 2.
            if (!(l_source == 2 && l_setting == 4)) {
                const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, &l_own);
                l_state = l_enabled != 0 && l_setting == 1 ? 3 : 2;
            }
        }
        // A failed read is published as -1 and does not fail the refresh.
        setHostLongProperty(m_pBag, l_tag, l_own.isError() ? -1 : l_state, a_pStatus);
        return true;
    }
    case kTagOverrideEnabled: {
        const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, a_pStatus);
        setHostBoolProperty(m_pBag, l_tag, l_enabled != 0, a_pStatus);
        return true;
    }
    case kTagGroupSetting:
        publishIndexedAttribute(kCmcGroupSetting, 0, a_Base, a_Position, kPublishUnsigned,
                                a_pStatus);
        return true;
    case kTagGroupSettingMask:
    case kTagGroupMode:
    case kTagGroupModeMask: {
        // 4 while the group is held (0x2000040F = 2); an attribute the CMC lacks: not available.
        tStatus l_own;
        uint32_t l_value = 0;
        // The mask of the setting skips the hold test, so it shows the possible settings even
        // while the group is held. For the other two tags a failed hold read also skips the read
        // below.
        if (a_Base != kTagGroupSettingMask && readCmc(kCmcGroupHold, 0, &l_own) == 2) {
            l_value = 0x4;
        } else if (!l_own.isError()) {
            // The & binds tighter than the conditional, so the 0x3 limits the masks and not the
            // mode: settings of 0x7 give a mask of 0x3.
            l_value = a_Base == kTagGroupMode ? readCmc(kCmcGroupSetting, 0, &l_own)
                                              : readCmc(kCmcGroupSettings, 0, &l_own) & 0x3;
        }
        if (clearedUnsupported(&l_own)) {
            record(a_pStatus, S_FALSE, __LINE__);
            return true;
        }
        // Merged before the write, so that the setter is called with the error of a failed read.
        a_pStatus->merge(l_own);
        setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        return true;
    }
    case kTagPowerLimit1:
    case kTagPowerLimit2:
        publishIndexedAttribute(a_Base == kTagPowerLimit1 ? kCmcPowerLimit1 : kCmcPowerLimit2, 0,
                                a_Base, a_Position, kPublishUnsigned, a_pStatus);
        return true;
    case kTagFirmwareFlagsA:
    case kTagFirmwareFlagsB:
        // In the host's codes: 0x1073000 combines the two.
        publishIndexedAttribute(a_Base == kTagFirmwareFlagsA ? kCmcFirmwareFlagsA
                                                             : kCmcFirmwareFlagsB,
                                0, a_Base, a_Position, kPublishUnsigned, a_pStatus);
        return true;
    case kTagResetEnable: {
        if (!l_privileged) {
            record(a_pStatus, S_FALSE, __LINE__);
            return true;
        }
        tStatus l_own;
        const uint32_t l_value = readCmc(kCmcResetEnable, 0, &l_own);
        // A failed read counts as 1 here, as does the value 1; other values give 0. Compare
        // kTagResetCapable, where a failure gives 0.
        setHostULongProperty(m_pBag, l_tag, l_own.isError() || l_value == 1 ? 1 : 0, a_pStatus);
        return true;
    }
    case kTagResetCapable: {
        tStatus l_own;
        const uint32_t l_value = readCmc(kCmcResetEnable, 0, &l_own);
        // Gives 2 for a successful non-zero read and 0 otherwise. A value of 3, for instance, is 2
        // here but 0 under kTagResetEnable.
        setHostULongProperty(m_pBag, l_tag, !l_own.isError() && l_value != 0 ? 2 : 0, a_pStatus);
        return true;
    }
    default:
        return false;
    }
}

void cPxieVantorChassis::refreshOverrideSetting(uint32_t a_Tag, tStatus* a_pStatus) {
    // 1 while a granted override is in force, else what the CMC reports as the setting.
    tStatus l_own;
    // These reads use a status of their own, so a failure leads to the reported setting below
    // instead of an error for the host.
    const uint32_t l_source = readCmc(kCmcOverrideSource, 0, &l_own);
    if (!l_own.isError() && l_source != 1) {
        const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, &l_own);
        // The second test of the status follows the last read, so a value left by a failed read is
        // not taken for a setting of 1.
        if (!l_own.isError() && l_enabled != 0 && readCmc(kCmcOverrideSetting, 0, &l_own) == 1 &&
            !l_own.isError()) {
            setHostULongProperty(m_pBag, a_Tag, 1, a_pStatus);
            return;
        }
    }
    // The whole tag was passed in, while publishIndexedAttribute takes base and position apart.
    publishIndexedAttribute(kCmcOverrideReported, 0, a_Tag & ~kPositionMask, a_Tag & kPositionMask,
                            kPublishUnsigned, a_pStatus);
}

void cPxieVantorChassis::refreshOverrideMode(uint32_t a_Tag, tStatus* a_pStatus) {
    // Uses the word cached by initialize. The value kNoUserOverride means that the property is not
    // available at all, which is settled before the CMC is read.
    const uint32_t l_capabilities = m_OverrideCapabilities;
    if (l_capabilities == kNoUserOverride) {
        record(a_pStatus, S_FALSE, __LINE__);
        return;
    }
    const uint32_t l_reported = readCmc(kCmcOverrideReported, 0, a_pStatus);
    // The reported value is written first and replaced below if a more specific mode applies, so
    // it remains the answer when none of the conditions hold.
    setHostULongProperty(m_pBag, a_Tag, l_reported, a_pStatus);
    // 0x800 is final and is not refined by source or capabilities.
    if (a_pStatus->isError() || l_reported == 0x800) {
        return;
    }
    const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Source 2 needs capability bit 0x1; source 4 is satisfied by 0x1 or 0x2.
    // refreshOverrideCapability uses the same condition, and the two have to stay in step so that
    // the mode is among the modes offered.
    if ((l_source == 2 && (l_capabilities & 0x1) != 0) ||
        (l_source == 4 && (l_capabilities & 0x3) != 0)) {
        const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, a_pStatus);
        // With capabilities 0x5 and source 2, an enabled override gives 0x1000 and a disabled one
        // 0x10; with capabilities 0x1 the disabled one is 0x4.
        const uint32_t l_value = l_enabled != 0 ? 0x1000 : (l_capabilities & 0x4) != 0 ? 0x10 : 0x4;
        setHostULongProperty(m_pBag, a_Tag, l_value, a_pStatus);
    } else if ((l_capabilities & 0x4) != 0 && (l_reported == 2 || l_reported == 4)) {
        // Reached for example with capabilities 0x6 and source 2: bit 0x1 is missing, so a
        // reported 2 becomes 0x8.
        setHostULongProperty(m_pBag, a_Tag, 0x8, a_pStatus);
    }
}

void cPxieVantorChassis::refreshOverrideCapability(uint32_t a_Tag, tStatus* a_pStatus) {
    const uint32_t l_capabilities = m_OverrideCapabilities;
    if (l_capabilities == kNoUserOverride) {
        record(a_pStatus, S_FALSE, __LINE__);
        return;
    }
    uint32_t l_value = 0;
    if (readCmc(kCmcOverrideSetting, 0, a_pStatus) == 0x800) {
        l_value = 0x800;
    } else if (!a_pStatus->isError()) {
        const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
        if ((l_source == 2 && (l_capabilities & 0x1) != 0) ||
            (l_source == 4 && (l_capabilities & 0x3) != 0)) {
            // Combines the two values refreshOverrideMode can give under the same condition:
            // 0x1000 with 0x10, or 0x1000 with 0x4.
            l_value = (l_capabilities & 0x4) != 0 ? 0x1010 : 0x1004;
        } else {
            l_value = l_capabilities & 0x3;
        }
    }
    // With capability 0x4, the bit 0x2 is shown as 0x8, matching the 0x8 of refreshOverrideMode:
    // capabilities 0x7 with source 1 give 0x3 and then 0x9. The values 0x800, 0x1004 and 0x1010 do
    // not contain 0x2 and pass unchanged.
    if ((l_capabilities & 0x4) != 0 && (l_value & 0x2) != 0) {
        l_value = (l_value & ~0x2u) | 0x8;
    }
    setHostULongProperty(m_pBag, a_Tag, l_value, a_pStatus);
}

bool cPxieVantorChassis::refreshExtendedTag(uint32_t a_Base, uint32_t a_Position,
                                            tStatus* a_pStatus) {
    // This first switch merely sorts out foreign tags, so that they do not cost the CMC read of
    // supportsExtendedConfiguration. A new tag must be listed here and given a case in the second
    // switch, whose default would otherwise answer it with the digest.
    switch (a_Base) {
    case kTagCalibrationDate:
    case kTagCalibrationDue:
    case kTagCalibrationTemperature:
    case kTagCalibrationWord:
    case kTagExtendedWord1:
    case kTagExtendedWord2:
    case kTagExtendedWord4:
    case kTagExtendedNumber:
    case kTagKeepSessionOpen:
    case kTagConfigurationDigest:
        break;
    default:
        return false;
    }
    if (!supportsExtendedConfiguration()) {
        record(a_pStatus, S_FALSE, __LINE__);
        return true;
    }
    const uint32_t l_tag = a_Base + a_Position;
    switch (a_Base) {
    case kTagCalibrationDate:
    case kTagCalibrationDue: {
        uint64_t l_seconds = 0;
        // Needed again, because supportsExtendedConfiguration releases the session if this thread
        // was not yet a participant.
        acquireCmcSession(0, a_pStatus);
        cmcApi().GetAttributeU64(a_Base == kTagCalibrationDate ? kCmcCalibrationDate
                                                               : kCmcCalibrationDue,
                                 0, l_seconds, a_pStatus);
        if (!a_pStatus->isError()) {
            // The CMC's seconds go into the second member and the first stays 0. The cast is
            // required, since an unsigned 64-bit value would be a narrowing conversion inside the
            // braces.
            const kzSysAttrTimestampUTC l_stamp{0, static_cast<int64_t>(l_seconds)};
            setHostTimestampProperty(m_pBag, l_tag, &l_stamp, a_pStatus);
        }
        break;
    }
    case kTagCalibrationTemperature:
        publishIndexedAttribute(kCmcCalibrationTemperature, 0, a_Base, a_Position, kPublishDouble,
                                a_pStatus);
        break;
    case kTagCalibrationWord:
        publishIndexedAttribute(kCmcCalibrationWord, 0, a_Base, a_Position, kPublishSigned,
                                a_pStatus);
        break;
    case kTagExtendedWord1:
    case kTagExtendedWord2:
    case kTagExtendedWord4:
        publishIndexedAttribute(a_Base == kTagExtendedWord1   ? kCmcExtendedWord1
                                : a_Base == kTagExtendedWord2 ? kCmcExtendedWord2
                                                              : kCmcExtendedWord4,
                                0, a_Base, a_Position, kPublishUnsigned, a_pStatus);
        break;
    case kTagExtendedNumber:
        publishIndexedAttribute(kCmcExtendedNumber, 0, a_Base, a_Position, kPublishSigned64AsDouble,
                                a_pStatus);
        break;
    case kTagKeepSessionOpen:
        setHostULongProperty(m_pBag, l_tag, isKeepSessionOpen() ? 1 : 0, a_pStatus);
        break;
    default: { // the digest
        std::string l_digest;
        computeConfigurationDigest(l_digest, a_pStatus);
        setHostStringProperty(m_pBag, l_tag, l_digest.c_str(), a_pStatus);
        break;
    }
    }
    return true;
}

bool cPxieVantorChassis::refreshLedTag(uint32_t a_Base, tStatus* a_pStatus) {
    if (a_Base != cChassisLedManager::kTagLedLabelId && a_Base != cChassisLedManager::kTagLedMode &&
        a_Base != cChassisLedManager::kTagLedModeMask) {
        return false;
    }
    // If the tag is already in the bag, nothing is done, so a later refresh does not set up the
    // LEDs again. A missing bag or manager is passed over without an error, and true keeps the tag
    // from going on to the CMC base.
    if (m_pBag == nullptr || m_pBag->HasProperty(a_Base) == S_OK || m_LedManager == nullptr) {
        return true;
    }
    acquireCmcSession(0, a_pStatus);
    if (!a_pStatus->isError()) {
        // The manager gets the bag and the session's API but not the tag, so the call is the same
        // for whichever of the three tags was asked for.
        m_LedManager->initializeLeds(m_pBag, cmcApi(), a_pStatus);
    }
    return true;
}

bool cPxieVantorChassis::refreshPortTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus) {
    // Handled before the search, because kPortTags holds this tag too and the search would send it
    // to refreshPortLinks.
    if (a_Base == kTagPortLinkCount) {
        if (a_Position != 0) {
            record(a_pStatus, S_FALSE, __LINE__);
        } else {
            refreshPortLinkCount(a_Base, a_pStatus);
        }
        return true;
    }
    if (std::find(kPortTags.begin(), kPortTags.end(), a_Base) == kPortTags.end()) {
        return false;
    }
    // There are two ports, so positions 0 and 1 are valid; others are not available rather than an
    // invalid argument. Either position refreshes both ports.
    if (a_Position > 1) {
        record(a_pStatus, S_FALSE, __LINE__);
    } else {
        refreshPortLinks(a_Base, a_pStatus);
    }
    return true;
}

void cPxieVantorChassis::refreshPortLinkCount(uint32_t a_Tag, tStatus* a_pStatus) {
    tStatus l_own;
    uint64_t l_far = 0;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(&l_own)) {
        // The far ends themselves are not used: the outcome of the two reads decides between 0
        // links, when the value is absent, and 2.
        l_pConfigApi->GetAttribute(m_Item, kQzPxiCfgApiAttrPort0Link, l_far, &l_own);
        l_pConfigApi->GetAttribute(m_Item, kQzPxiCfgApiAttrPort1Link, l_far, &l_own);
    }
    if (l_own.code == kQzPxiCfgApiErrValueAbsent) {
        setHostLongProperty(m_pBag, a_Tag, 0, a_pStatus);
    } else if (l_own.isError()) {
        a_pStatus->merge(l_own);
    } else {
        setHostLongProperty(m_pBag, a_Tag, 2, a_pStatus);
    }
}

// Publishes one port tag for both ports, port 0 first. The link attribute is read before even the
// fixed port name is written, so a chassis without that attribute answers S_FALSE for the name as
// well.
void cPxieVantorChassis::refreshPortLinks(uint32_t a_Base, tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    for (uint32_t l_port = 0; l_port < 2 && !a_pStatus->isError(); ++l_port) {
        tStatus l_own;
        uint64_t l_far = 0;
        l_pConfigApi->GetAttribute(
            m_Item, l_port == 0 ? kQzPxiCfgApiAttrPort0Link : kQzPxiCfgApiAttrPort1Link, l_far,
            &l_own);
        // An absent link value is not an error for the host. If it is port 1 that lacks the value,
        // what was written for port 0 stays in the bag.
        if (l_own.code == kQzPxiCfgApiErrValueAbsent) {
            record(a_pStatus, S_FALSE, __LINE__);
            return;
        }
        if (l_own.isError()) {
            a_pStatus->merge(l_own);
            return;
        }
        // The warning code means that the far end could not be determined, so l_far must not be
        // interpreted in the steps below.
        const bool l_unknown = l_own.code == kQzPxiCfgApiWarning;
        const uint32_t l_tag = a_Base + l_port;
        if (a_Base == kTagPortName) {
            setHostStringProperty(m_pBag, l_tag, l_port == 0 ? "Port 0" : "Port 1", a_pStatus);
            continue;
        }
        if (a_Base == kTagPortState) {
            // 0 is unknown, 2 no link (far end 0), 3 a link back to this same chassis and 1 a link
            // to another item. The unknown case is tested first, as l_far has no meaning there.
            const uint32_t l_state = l_unknown ? 0 : l_far == 0 ? 2 : l_far == m_Item ? 3 : 1;
            setHostULongProperty(m_pBag, l_tag, l_state, a_pStatus);
            continue;
        }
        std::u16string l_text;
        // Without a known far end the text stays empty and is still published below, which
        // replaces a name left from an earlier connection.
        if (!l_unknown && l_far != 0) {
            uint32_t l_number = 0;
            // Asks the far item, not this chassis, for its number; the name is then built from
            // that number, so the other chassis object is not needed.
            l_pConfigApi->GetAttribute(l_far, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
            if (a_pStatus->isError()) {
                return;
            }
            try {
                l_text = formatChassisName(l_number);
                if (a_Base == kTagPortConnection) {
                    // The link's far end is the other port of that chassis.
                    l_text = u"Connected to " + l_text + (l_port == 0 ? u" Port 1" : u" Port 0");
                }
            } catch (const std::bad_alloc&) {
                record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
                return;
            }
        }
        setHostProperty(m_pBag, l_tag, l_text.c_str(), a_pStatus);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
