/*
 * Publishes the properties of a PXI chassis whose model the user may choose, drawing on two
 * sources: the configuration API for vendor, model, names and PCI address, and an optional monitor
 * reached through a finder library for sensors. initialize offers the list of models and looks for
 * the monitor; from then on refreshProperty routes a tag to a handler here or to the chassis base.
 * A chosen model passes validateProperty and then commitProperty, which both look it up in one
 * process-wide list guarded by its own lock. A missing monitor is recorded as finder item 0, which
 * sends sensor tags to the base.
 */
#include "source/object_hierarchy/chassis/cPxi1Chassis.h"

#include "source/object_hierarchy/chassis/cPxieChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/notifications/cKorbelNotifier.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/hardwareRegistrations.h"
#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include "deps/finder/cFinderWrapper.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include "platform/widefmt.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// The number in the names of an unidentified chassis.
constexpr uint32_t kAttributeUnidentifiedNumber = 277;
// The configuration API's components that may be a chassis monitor.
constexpr uint32_t kMonitorComponents = 512;

constexpr char kFinderLibrary[] = "qzcmmu.dll";
constexpr uint32_t kFinderItemKind = 0xF000;
// The three address attributes are compared with the bus, device and function that the
// configuration API reports; that is how a finder item is tied to a component of this chassis.
constexpr uint32_t kFinderAttributeBus = 0xF000F010;
constexpr uint32_t kFinderAttributeDevice = 0xF000F020;
constexpr uint32_t kFinderAttributeFunction = 0xF000F030;

// Each count attribute also stands for its sensor group: positionLimit picks the bound of a group
// by it.
constexpr uint32_t kFinderVoltageCount = 0xF0000064;
constexpr uint32_t kFinderFanCount = 0xF000012C;
constexpr uint32_t kFinderTemperatureCount = 0xF00000C8;

constexpr uint32_t kCategoryPxi = 1;
constexpr uint32_t kTagIdentifies = 0x1001000;
constexpr uint32_t kTagPciBus = 0x1018000;
constexpr uint32_t kTagPciDevice = 0x1019000;
constexpr uint32_t kTagPciFunction = 0x101A000;
constexpr uint32_t kTagPxi1 = 0xB002000;

// Splits a tag into family and position: 0x1063002 is family 0x1063000, position 2.
constexpr uint32_t kPositionMask = 0xFFF;
// The voltage and temperature attributes of one value lie ten apart: a group has ten sensors
// at most. Other groups are bounded by the positions a tag can carry.
constexpr uint32_t kSensorsPerGroup = 10;
// One more than kPositionMask, since positions run from 0 to 0xFFF; a higher one would carry into
// the next family's tag.
constexpr uint32_t kPositionsPerTag = 4096;

constexpr char16_t kModelNotChosen[] =
    u"Operation not supported on PXI chassis that automatically identify.";

// Chassis that identify themselves: never offered.
constexpr std::string_view kSelfIdentifying[] = {"PXI-2763", "PXI-2793", "PXI-2794", "QZ PXI-2746"};

// Selects the branch in refreshSensor: a count is one number, names are made up here without
// reading a name from the monitor, values are read attribute by attribute.
enum class tSensorKind { kCount, kName, kValue };
enum tForm : uint32_t { kFormUnsigned = 2, kFormSigned = 3, kFormDouble = 5 };

// One row per tag family: how it is read and which count attribute bounds its positions.
// refreshSensor uses form and attributeBase for kValue rows alone, so the other rows may carry 0
// as form.
struct tSensorFamily {
    uint32_t family;
    tSensorKind kind;
    uint32_t form;
    uint32_t attributeBase;
    uint32_t countAttribute;
};

// The spacing of the bases is what sets kSensorsPerGroup: position 10 of the row at 0xF000044C
// would be 0xF0000456, which is position 0 of the next row. A new family needs a row here to be
// refreshed from the monitor and to be listed by addDynamicPropertyTags.
constexpr tSensorFamily kSensorFamilies[] = {
    {kTagVoltageSensorCount, tSensorKind::kCount, 0, kFinderVoltageCount, kFinderVoltageCount},
    {kTagVoltageSensorName, tSensorKind::kName, 0, 0, kFinderVoltageCount},
    {0x105D000, tSensorKind::kValue, kFormDouble, 0xF000044C, kFinderVoltageCount},
    {0x105E000, tSensorKind::kValue, kFormDouble, 0xF0000456, kFinderVoltageCount},
    {0x105F000, tSensorKind::kValue, kFormDouble, 0xF0000460, kFinderVoltageCount},
    {0x1060000, tSensorKind::kValue, kFormDouble, 0xF000046A, kFinderVoltageCount},
    {kTagFanCount, tSensorKind::kCount, 0, kFinderFanCount, kFinderFanCount},
    {kTagFanName, tSensorKind::kName, 0, 0, kFinderFanCount},
    {kTagFanSpeed, tSensorKind::kValue, kFormUnsigned, 0xF0000514, kFinderFanCount},
    {kTagTemperatureSensorCount, tSensorKind::kCount, 0, kFinderTemperatureCount,
     kFinderTemperatureCount},
    {kTagTemperatureSensorName, tSensorKind::kName, 0, 0, kFinderTemperatureCount},
    {0x102E000, tSensorKind::kValue, kFormDouble, 0xF00004B0, kFinderTemperatureCount},
    {0x1067000, tSensorKind::kValue, kFormDouble, 0xF00004BA, kFinderTemperatureCount},
    {0x1066000, tSensorKind::kValue, kFormDouble, 0xF00004C4, kFinderTemperatureCount},
};

// Expects the family with its position bits cleared; a tag such as 0x1063002 finds nothing. Null
// means the tag is no sensor family, and refreshProperty relies on that to pass it to the base.
const tSensorFamily* findSensorFamily(uint32_t a_Family) {
    for (const tSensorFamily& l_family : kSensorFamilies) {
        if (l_family.family == a_Family) {
            return &l_family;
        }
    }
    return nullptr;
}

// How many positions a group of the count attribute can have.
uint32_t positionLimit(uint32_t a_CountAttribute) {
    // With 12 reported sensors, a voltage or temperature group is cut to 10 while the fan group
    // keeps all 12.
    return a_CountAttribute == kFinderFanCount ? kPositionsPerTag : kSensorsPerGroup;
}

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// The published list of models separates its entries with commas, so a comma inside a model would
// split it in two.
std::string withoutCommas(std::string a_Text) {
    a_Text.erase(std::remove(a_Text.begin(), a_Text.end(), ','), a_Text.end());
    return a_Text;
}

bool isSelfIdentifying(std::string_view a_Model) {
    return std::find(std::begin(kSelfIdentifying), std::end(kSelfIdentifying), a_Model) !=
           std::end(kSelfIdentifying);
}

// The chassis descriptions a user may choose from, read from the database once per process and
// kept as copies: the database's own texts go with it when the expert uninitializes.
class tSelectableModels {
public:
    // The model is kept as the database spells it, commas included, because commitModel hands it
    // to the configuration API in that form.
    struct tChoice {
        std::string vendor;
        std::string model;
    };

    // A function-local static is constructed on first use, and the language makes that safe when
    // several threads arrive together.
    static tSelectableModels& instance() {
        static tSelectableModels s_models;
        return s_models;
    }

    // The published text; the first call reads the database. Its errors are dropped: the list
    // then offers "Unidentified Chassis" alone, for the life of the process.
    std::string text() {
        // Held across the database read, so a second chassis initializing at the same time waits
        // for the finished list and does not build its own.
        std::lock_guard l_guard(m_Lock);
        if (!m_Built) {
            build();
        }
        return m_Text;
    }

    // The vendor and model to write for a value: both empty for the empty value and
    // "Unidentified Chassis", else the first description whose model is the value as stored or
    // without its commas. None when nothing matches; nothing matches while no description is
    // known.
    std::optional<tChoice> find(const std::string& a_rValue) {
        std::lock_guard l_guard(m_Lock);
        // find does not read the database itself: until text has built the list, and again after
        // discard, even the empty value is refused.
        if (m_Choices.empty()) {
            return std::nullopt;
        }
        if (a_rValue.empty() || a_rValue == kUnidentifiedChassis) {
            // An engaged optional with two empty strings is a valid answer, distinct from none;
            // callers must test has_value and not the strings.
            return tChoice{};
        }
        for (const tChoice& l_choice : m_Choices) {
            // Both spellings count because the user sees the one without commas: a model stored as
            // "A,B" is offered as "AB", and either text selects it.
            if (l_choice.model == a_rValue || withoutCommas(l_choice.model) == a_rValue) {
                return l_choice;
            }
        }
        return std::nullopt;
    }

    // Clears the flag together with both containers; clearing m_Built alone would make the next
    // build append to the old entries.
    void discard() {
        std::lock_guard l_guard(m_Lock);
        m_Built = false;
        m_Choices.clear();
        m_Text.clear();
    }

private:
    // The caller must hold m_Lock; the mutex is not recursive, so build must not take it again.
    void build() {
        // Set before the read, so that a failed read is not repeated by each later call of text.
        m_Built = true;
        tStatus l_status;
        cRavlDeviceDbManager::tDeviceList l_list;
        try {
            cRavlDeviceDbManager::GetDeviceListStatic(kDeviceKindChassisWithoutStarTiming, l_list,
                                                      &l_status);
            if (!l_status.isError()) {
                for (const cRavlDeviceDbManager::tDeviceName& l_name : l_list) {
                    // A null name from the database becomes an empty string, since constructing a
                    // std::string from a null pointer is undefined.
                    const std::string l_model = l_name.second != nullptr ? l_name.second : "";
                    if (isSelfIdentifying(l_model)) {
                        continue;
                    }
                    // Copied while l_list is still in scope; the entry keeps the commas and only
                    // the published text drops them.
                    m_Choices.push_back({l_name.first != nullptr ? l_name.first : "", l_model});
                    m_Text += withoutCommas(l_model);
                    m_Text += ',';
                }
            }
            // Comes last and without a comma after it: two models X and Y give "X,Y,Unidentified
            // Chassis". After a failed read it is the whole text.
            m_Text += kUnidentifiedChassis;
        } catch (const std::bad_alloc&) {
            // What is offered and what is accepted stay the same: nothing but the fallback.
            m_Choices.clear();
            m_Text = kUnidentifiedChassis;
        }
    }

    // Guards the three members below; the public methods take it for their whole run and return
    // copies, so no reference to the list leaves the lock.
    std::mutex m_Lock;
    bool m_Built = false;
    std::vector<tChoice> m_Choices;
    std::string m_Text;
};

} // namespace

cPxi1Chassis::cPxi1Chassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iChassis(a_pParent, a_Item, a_pStatus) {}

cPxi1Chassis::~cPxi1Chassis() {
    m_Finder.reset();
}

iObject* cPxi1Chassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_ItemTypeFlags,
                              tStatus* a_pStatus) {
    return createHardwareObject<cPxi1Chassis>(kCodePxi1Chassis, a_pParent, a_Item, a_ItemTypeFlags,
                                              a_pStatus);
}

void cPxi1Chassis::discardSelectableModels() {
    tSelectableModels::instance().discard();
}

void cPxi1Chassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The base runs first, so the constant tags written after it replace whatever it may have put
    // under the same tags.
    iChassis::initialize(a_pStatus);
    setHostStringProperty(m_pBag, kTagChassisIdentifier, "", a_pStatus);
    setHostBoolProperty(m_pBag, kTagPxi1, true, a_pStatus);
    setHostBoolProperty(m_pBag, kTagIdentifies, false, a_pStatus);
    setHostStringProperty(m_pBag, kTagSystemModuleIdentity, "", a_pStatus);
    bool l_userModel = false;
    getHostBoolProperty(m_pBag, kTagChassisStaticFlag, l_userModel, a_pStatus);
    // Without the flag no list is published, and validateModel refuses a written model by the same
    // flag.
    if (!a_pStatus->isError() && l_userModel) {
        publishSelectableModels();
    }

    // The chassis works without its monitor: nothing of this reaches the caller.
    tStatus l_monitor = *a_pStatus;
    // From here on errors go to l_monitor, a copy of the caller's status, and exceptions are
    // swallowed below, so the monitor cannot make the chassis fail.
    try {
        m_Finder = std::make_shared<cFinderWrapper>();
        m_Finder->Load(kFinderLibrary, kFinderItemKind, &l_monitor);
        // Because l_monitor starts as a copy, a failure earlier in initialize or in Load makes
        // this return at once with item 0.
        findFinderItem(m_FinderItem, &l_monitor);
        // A finder that only lists its items cannot read a monitor.
        if (l_monitor.isError() || !m_Finder->hasDeviceAccess()) {
            m_FinderItem = 0;
        }
    } catch (...) {
        // Item 0 is the switch for all sensor handling: refreshProperty then never reaches
        // m_Finder, which may be null here.
        m_FinderItem = 0;
    }
}

void cPxi1Chassis::publishSelectableModels() {
    // A status of its own: a failure to publish the list stays here and does not fail initialize.
    tStatus l_status;
    try {
        const std::string l_text = tSelectableModels::instance().text();
        setHostStringProperty(m_pBag, kTagSelectableModels, l_text.c_str(), &l_status);
    } catch (const std::bad_alloc&) {
        // The choice is not offered; the chassis works on.
    }
}

// Works in two steps: it finds the component that the configuration API places in this chassis,
// then the finder item at the same PCI address. m_Finder must already exist, so initialize creates
// and loads it before the call.
void cPxi1Chassis::findFinderItem(uint64_t& a_rItem, tStatus* a_pStatus) {
    a_rItem = 0;
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    std::vector<uint64_t> l_components;
    l_pConfigApi->GetComponentList(kMonitorComponents, l_components, a_pStatus);
    std::optional<uint64_t> l_component;
    for (const uint64_t l_candidate : l_components) {
        if (a_pStatus->isError()) {
            return;
        }
        uint64_t l_chassis = 0;
        l_pConfigApi->GetContainingChassis(l_candidate, l_chassis, a_pStatus);
        // The component is matched by the chassis that contains it; the search ends at the first
        // one, and later components are not looked at.
        if (!a_pStatus->isError() && l_chassis == m_Item) {
            l_component = l_candidate;
            break;
        }
    }
    // Finding no component is not an error: a_rItem stays 0 and the status is left as it was.
    if (!l_component.has_value() || a_pStatus->isError()) {
        return;
    }
    uint8_t l_bus = 0;
    uint8_t l_device = 0;
    uint8_t l_function = 0;
    l_pConfigApi->GetDeviceBusDevFunc(*l_component, l_bus, l_device, l_function, a_pStatus);

    std::vector<uint64_t> l_items;
    m_Finder->getItems(l_items, a_pStatus);
    for (const uint64_t l_item : l_items) {
        // A failure part way leaves a match found so far in a_rItem, so a caller must look at the
        // status too; initialize resets the item to 0 in that case.
        if (a_pStatus->isError()) {
            return;
        }
        // Fresh zeros for each item, so that no address part is carried over from the item before.
        uint32_t l_itemBus = 0;
        uint32_t l_itemDevice = 0;
        uint32_t l_itemFunction = 0;
        m_Finder->getU32Attribute(l_item, kFinderAttributeBus, l_itemBus, a_pStatus);
        m_Finder->getU32Attribute(l_item, kFinderAttributeDevice, l_itemDevice, a_pStatus);
        m_Finder->getU32Attribute(l_item, kFinderAttributeFunction, l_itemFunction, a_pStatus);
        // No stop at a match: the last item at the address is the monitor.
        if (!a_pStatus->isError() && l_itemBus == l_bus && l_itemDevice == l_device &&
            l_itemFunction == l_function) {
            a_rItem = l_item;
        }
    }
}

void cPxi1Chassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The branches compare families, so a tag that carries a position is handled like its base
    // tag; only the sensor branch uses the position.
    const uint32_t l_family = a_Tag & ~kPositionMask;
    if (l_family == kTagChassisVendor) {
        const bool l_locked = isTriggerConfigLocked(a_pStatus);
        std::string l_vendor;
        // A locked chassis shows an empty vendor; the configuration API is not asked for one.
        if (!l_locked) {
            if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
                l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrVendor, l_vendor,
                                                 a_pStatus);
            }
        }
        setHostStringProperty(m_pBag, kTagChassisVendor, l_vendor.c_str(), a_pStatus);
        return;
    }
    if (l_family == kTagChassisModel) {
        refreshModel(a_pStatus);
        return;
    }
    if (l_family == kTagChassisName || l_family == kTagChassisAlias) {
        if (isTriggerConfigLocked(a_pStatus)) {
            refreshUnidentifiedName(
                l_family, l_family == kTagChassisName ? "PCI Bus %u" : "UNIDENTIFIED_PXI%u",
                a_pStatus);
        } else {
            iChassis::refreshProperty(a_Tag, a_pStatus);
        }
        return;
    }
    // Both conditions are needed: the item proves that the finder is usable, and the lookup
    // guarantees the row that refreshSensor dereferences without a check.
    if (m_FinderItem != 0 && findSensorFamily(l_family) != nullptr) {
        refreshSensor(l_family, a_Tag & kPositionMask, a_pStatus);
        return;
    }
    iChassis::refreshProperty(a_Tag, a_pStatus);
}

void cPxi1Chassis::refreshUnidentifiedName(uint32_t a_Tag, const char* a_pFormat,
                                           tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    uint32_t l_number = 0;
    l_pConfigApi->GetAttribute(m_Item, kAttributeUnidentifiedNumber, l_number, a_pStatus);
    if (!a_pStatus->isError()) {
        // The same number serves both names: 3 gives "PCI Bus 3" as the name and
        // "UNIDENTIFIED_PXI3" as the alias.
        setHostProperty(m_pBag, a_Tag, qzplat::formatWide(a_pFormat, l_number).c_str(), a_pStatus);
    }
}

// Publishes the model and, when it differs from the one shown, drops what was published about the
// trigger lines. l_changed decides that second step.
void cPxi1Chassis::refreshModel(tStatus* a_pStatus) {
    bool l_changed = false;
    std::string l_model;
    if (isTriggerConfigLocked(a_pStatus)) {
        l_model = kUnidentifiedChassis;
        // A locked chassis counts as changed on every refresh, whatever was shown before, so it
        // keeps no published trigger lines.
        l_changed = true;
    } else {
        nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
        if (l_pConfigApi == nullptr) {
            return;
        }
        l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
        // Done before the comparison below, because the shown model was published without commas
        // too; otherwise a model with a comma would look changed on each refresh.
        l_model = withoutCommas(std::move(l_model));
        // On the first refresh there is nothing shown yet, which is no change: the trigger session
        // and lines are left alone.
        if (!a_pStatus->isError() && m_pBag->HasProperty(kTagChassisModel) == S_OK) {
            std::string l_shown;
            getHostStringProperty(m_pBag, kTagChassisModel, l_shown, a_pStatus);
            l_changed = l_shown != l_model;
        }
    }
    setHostStringProperty(m_pBag, kTagChassisModel, l_model.c_str(), a_pStatus);
    if (!l_changed || a_pStatus->isError()) {
        return;
    }
    // Another chassis now: its trigger lines are not the ones shown.
    closeTriggerSession();
    // Each bus owns a run of kLinesPerBus tags counted from its base tag, so the whole run has to
    // go, not just the base tag.
    for (const uint32_t l_bus :
         {kTagTriggerBus1Lines, kTagTriggerBus2Lines, kTagTriggerBus3Lines}) {
        removeHostPropertyRange(m_pBag, l_bus, kLinesPerBus, a_pStatus);
    }
    removeHostPropertyRange(m_pBag, kTagTriggerLinesPerBus, 1, a_pStatus);
}

// Opens and closes the monitor's device around one family's refresh. The helpers it calls read
// attributes and expect the device to be open already.
void cPxi1Chassis::refreshSensor(uint32_t a_Family, uint32_t a_Index, tStatus* a_pStatus) {
    const tSensorFamily* const l_pFamily = findSensorFamily(a_Family);
    m_Finder->openDevice(m_FinderItem, a_pStatus);
    // A device that did not open is not closed: the close below pairs with a successful open.
    if (a_pStatus->isError()) {
        return;
    }
    switch (l_pFamily->kind) {
    case tSensorKind::kCount: {
        uint32_t l_count = 0;
        m_Finder->getU32Attribute(m_FinderItem, l_pFamily->countAttribute, l_count, a_pStatus);
        // Publishes the count as the monitor reports it; the bound of positionLimit applies to
        // names and values, not to this number.
        setHostLongProperty(m_pBag, a_Family, static_cast<int32_t>(l_count), a_pStatus);
        break;
    }
    case tSensorKind::kName:
        refreshSensorNames(a_Family, l_pFamily->countAttribute, a_Index, a_pStatus);
        break;
    case tSensorKind::kValue:
        refreshFinderValues(l_pFamily->form, l_pFamily->attributeBase, a_Index,
                            l_pFamily->countAttribute, a_Family, a_pStatus);
        break;
    }
    // The branches above break and do not return, so the device is closed after a failed read as
    // well. A new branch must keep to that.
    m_Finder->closeDevice(m_FinderItem);
}

void cPxi1Chassis::refreshFinderValues(uint32_t a_Form, uint32_t a_AttributeBase, uint32_t a_Index,
                                       uint32_t a_CountAttribute, uint32_t a_TagBase,
                                       tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Checked before the first read, so an unknown form publishes nothing at all.
    if (a_Form != kFormUnsigned && a_Form != kFormSigned && a_Form != kFormDouble) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
        return;
    }
    uint32_t l_count = 0;
    m_Finder->getU32Attribute(m_FinderItem, a_CountAttribute, l_count, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Past the group's count, or past its ten attributes, lies another group's value.
    const uint32_t l_limit = std::min(l_count, positionLimit(a_CountAttribute));
    // Index 0 passes even when the group is empty, because it asks for the whole group: with a
    // limit of 0 the loop does not run and no error is recorded.
    if (a_Index != 0 && a_Index >= l_limit) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
        return;
    }
    const uint32_t l_first = a_Index;
    // With a limit of 4, index 3 covers position 3 alone, and index 0 covers positions 0 to 3.
    // Position 0 therefore cannot be asked for by itself.
    const uint32_t l_end = a_Index != 0 ? a_Index + 1 : l_limit;
    // Stops at the first failure; values published before it stay in the bag.
    for (uint32_t l_position = l_first; l_position < l_end && !a_pStatus->isError(); ++l_position) {
        // Attribute and tag advance together: position 2 of family 0x105D000 reads 0xF000044E and
        // is published as 0x105D002.
        const uint32_t l_attribute = a_AttributeBase + l_position;
        const uint32_t l_tag = a_TagBase + l_position;
        if (a_Form == kFormDouble) {
            double l_value = 0;
            m_Finder->getDoubleAttribute(m_FinderItem, l_attribute, l_value, a_pStatus);
            setHostDoubleProperty(m_pBag, l_tag, l_value, a_pStatus);
            continue;
        }
        uint32_t l_value = 0;
        m_Finder->getU32Attribute(m_FinderItem, l_attribute, l_value, a_pStatus);
        if (a_Form == kFormUnsigned) {
            setHostULongProperty(m_pBag, l_tag, l_value, a_pStatus);
        } else {
            // The attribute is read as unsigned and its bits are taken as signed: 0xFFFFFFFF
            // becomes -1. No row of kSensorFamilies asks for this form at present.
            setHostLongProperty(m_pBag, l_tag, static_cast<int32_t>(l_value), a_pStatus);
        }
    }
}

void cPxi1Chassis::refreshSensorNames(uint32_t a_TagBase, uint32_t a_CountAttribute,
                                      uint32_t a_Index, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Stays null for the voltage family, and the loop below takes that as the sign to use the
    // fixed names.
    const char* l_pPrefix = nullptr;
    if (a_TagBase == kTagFanName) {
        l_pPrefix = "Fan ";
    } else if (a_TagBase == kTagTemperatureSensorName) {
        l_pPrefix = "Temp ";
    } else if (a_TagBase != kTagVoltageSensorName) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
        return;
    }
    uint32_t l_count = 0;
    m_Finder->getU32Attribute(m_FinderItem, a_CountAttribute, l_count, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_limit = std::min(l_count, positionLimit(a_CountAttribute));
    // The same rule as in refreshFinderValues, so a position has a name exactly where it may have
    // a value.
    if (a_Index != 0 && a_Index >= l_limit) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
        return;
    }
    // The order is the sensors' position order: position 0 is "12V Backplane" and position 3 is
    // "3.3V Backplane".
    static constexpr const char* kVoltageNames[] = {"12V Backplane", "-12V Backplane",
                                                    "5V Backplane", "3.3V Backplane"};
    const uint32_t l_end = a_Index != 0 ? a_Index + 1 : l_limit;
    for (uint32_t l_position = a_Index; l_position < l_end && !a_pStatus->isError(); ++l_position) {
        std::string l_name;
        if (l_pPrefix == nullptr) {
            // A group may hold up to ten voltages but only four have names; positions 4 to 9 are
            // published with an empty name.
            l_name = l_position < std::size(kVoltageNames) ? kVoltageNames[l_position] : "";
        } else {
            std::ostringstream l_stream;
            // Names count from 1 while positions count from 0, so fan position 0 is "Fan 1".
            l_stream << l_pPrefix << l_position + 1;
            if (!l_stream) {
                record(a_pStatus, E_FAIL, __LINE__);
                return;
            }
            l_name = l_stream.str();
        }
        setHostStringProperty(m_pBag, a_TagBase + l_position, l_name.c_str(), a_pStatus);
    }
}

void cPxi1Chassis::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    try {
        for (const tSensorFamily& l_family : kSensorFamilies) {
            // Adds base tags, which carry position 0, so a refresh of each one covers its whole
            // group. They are added whether or not a monitor was found.
            a_rTags.insert(l_family.family);
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxi1Chassis::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                    std::u16string& a_rMessage, tStatus* a_pStatus) {
    // A failed status or a null bag also goes to the base, so validateModel can rely on a usable
    // bag and a clean status.
    if (a_Tag != kTagChassisModel || a_pStatus->isError() || a_pWritten == nullptr) {
        iChassis::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    validateModel(a_pWritten, a_rMessage, a_pStatus);
}

void cPxi1Chassis::validateModel(IkzSysPropertyBag4* a_pWritten, std::u16string& a_rMessage,
                                 tStatus* a_pStatus) {
    bool l_userModel = false;
    getHostBoolProperty(m_pBag, kTagChassisStaticFlag, l_userModel, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (!l_userModel) {
        // The message is set along with the status only for this refusal; a value that is not in
        // the list records a code without a text from here.
        a_rMessage = kModelNotChosen;
        record(a_pStatus, KZ_E_NOT_ALLOWED, __LINE__);
        return;
    }
    checkActiveResourceManager(a_rMessage, a_pStatus);
    std::string l_value;
    getHostStringProperty(a_pWritten, kTagChassisModel, l_value, a_pStatus);
    // One check covers both calls above: an inactive resource manager and an unreadable value end
    // here before the list is searched.
    if (a_pStatus->isError()) {
        return;
    }
    try {
        if (!tSelectableModels::instance().find(l_value).has_value()) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxi1Chassis::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                                  tStatus* a_pStatus) {
    if (a_Tag != kTagChassisModel || a_pStatus->isError() || a_pWritten == nullptr) {
        iChassis::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    commitModel(a_pWritten, a_pStatus);
    // Cleared whether or not commitModel succeeded; for other tags the base decides about the
    // flag.
    a_rFlag = false;
}

void cPxi1Chassis::commitModel(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    std::string l_value;
    getHostStringProperty(a_pWritten, kTagChassisModel, l_value, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    std::optional<tSelectableModels::tChoice> l_choice;
    try {
        // Looked up again because validation keeps no result, and the description's vendor is
        // needed as well as its model.
        l_choice = tSelectableModels::instance().find(l_value);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    if (!l_choice.has_value()) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
        // Passes the description's own spelling, not the text the user wrote. For the empty value
        // or "Unidentified Chassis" both strings are empty.
        l_pConfigApi->IdentifyPxi1Chassis(m_Item, l_choice->vendor, l_choice->model, a_pStatus);
    }
    {
        // The inner block limits the lock to the two refreshes; it is released before the re-run
        // is requested.
        std::lock_guard l_guard(m_PropertyLock);
        refreshProperty(kTagTriggerBridgesPresent, a_pStatus);
        refreshProperty(kTagTriggerBusName, a_pStatus);
    }
    // The configuration API now reports another chassis: the host reads the system anew.
    if (cKorbelNotifier* const l_pExpert =
            m_pParent != nullptr ? m_pParent->getExpert() : nullptr) {
        // Only a request, and skipped when there is no parent cache or no expert to take it.
        l_pExpert->requestRerun();
    }
}

void cPxi1Chassis::initializeLocation(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    uint8_t l_bus = 0;
    uint8_t l_device = 0;
    uint8_t l_function = 0;
    // Asks for the address of the chassis item itself, whereas findFinderItem asks for that of a
    // component inside the chassis.
    l_pConfigApi->GetDeviceBusDevFunc(m_Item, l_bus, l_device, l_function, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciBus, l_bus, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciDevice, l_device, a_pStatus);
    setHostULongProperty(m_pBag, kTagPciFunction, l_function, a_pStatus);
}

void cPxi1Chassis::collectPropertyTags(tTagList& a_rTags,
                                       const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                       tStatus* a_pStatus) {
    iChassis::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.push_back(kTagChassisVendor);
        // Both tags have their own branch in refreshProperty, so a refresh of the collected tags
        // brings in a newly identified chassis' vendor and model.
        a_rTags.push_back(kTagChassisModel);
    } catch (const std::exception&) {
        // Out of memory, or a list at its size limit.
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxi1Chassis::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryPxi, a_pStatus);
}

// Its constructor runs when the module is loaded and ties create to the type code. Nothing else
// here refers to it, so a linker that drops unreferenced objects would leave this chassis class
// unregistered.
const tObjectFactoryRegistrar s_Registration(&cPxi1Chassis::create, kCodePxi1Chassis);

} // namespace nQZPXISYSEXPERT_4_0_1
