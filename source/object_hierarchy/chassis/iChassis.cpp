/*
 * Answers the host's reads and writes of a chassis' properties. A refresh takes values from
 * attributes of the chassis' configuration item and stores them in the object's property bag. A
 * write goes through two dispatchers on the tag: validateProperty decides and may give a message,
 * commitProperty applies. The commit of a chassis number does not repeat the checks of the
 * validation, so validation has to come first. Tags neither dispatcher knows go to the base, and
 * the work behind the trigger tags is done by the methods in iChassisTriggers.cpp.
 */
#include "source/object_hierarchy/chassis/iChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/include/qzpxicfgapi.h"
#include "platform/widefmt.h"
#include "platform/wintypes.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Attributes of the configuration item m_Item. 265 is read once, in initialize; the lock is read
// again for each refreshed tag, so a change of it shows at the next refresh.
constexpr uint32_t kAttributeStaticFlag = 265;
constexpr uint32_t kAttributeLocked = 266;
constexpr uint32_t kAttributeBusCount = 270;
constexpr uint32_t kAttributeFlags = 271;
// The chassis items of the configuration API: PXI and PXI Express.
constexpr uint32_t kChassisItems = 3;
// The active PXI resource manager, as the local system publishes it.
constexpr uint32_t kTagActiveResourceManager = 0xB00D000;

constexpr char16_t kNotActiveResourceManager[] =
    u"Operation not supported while Carvell is not the Active Resource Manager. Use the PXI "
    u"System Settings section to change the Active Resource Manager to Carvell and try again.";
constexpr char16_t kNumberOutOfRange[] =
    u"The provided chassis number is outside of the supported range. Select a number between 1 "
    u"and 255 and try again.";
constexpr char16_t kNumberInUse[] =
    u"The provided chassis number is in use. Try again with a different number.";

// The caller passes its own __LINE__, because __LINE__ in here would give the same number for
// every error.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// An attribute the item does not have.
bool isAbsent(int32_t a_Code) {
    return a_Code == kQzPxiCfgApiErrAttributeNotFound || a_Code == kQzPxiCfgApiErrValueAbsent;
}

} // namespace

iChassis::iChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

iChassis::~iChassis() {
    // After uninitialize the handle is already 0 and nothing happens here. Otherwise the close
    // goes through m_pParent, so the parent must outlive a chassis that still has a session.
    if (m_TriggerSession.load() != 0) {
        closeTriggerSession();
    }
}

nQzPxiCfgWrapper::cCfgApiWrapper* iChassis::configApi(tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
    }
    return l_pConfigApi;
}

bool iChassis::isTriggerConfigLocked(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return false;
    }
    uint32_t l_flags = 0;
    tStatus l_read;
    l_pConfigApi->GetAttribute(m_Item, kAttributeLocked, l_flags, &l_read);
    // The read has its own status so that an item without the attribute counts as unlocked and
    // does not fail the caller. Only a missing session is passed on. False is returned then too,
    // so callers test a_pStatus before they rely on the answer.
    if (l_read.code == nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession) {
        a_pStatus->merge(l_read);
        return false;
    }
    return !l_read.isError() && l_flags != 0;
}

uint32_t iChassis::readChassisNumber(tStatus* a_pStatus) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return 0;
    }
    uint32_t l_number = 0;
    tStatus l_read;
    l_pConfigApi->GetAttribute(m_Item, kQzPxiCfgApiAttrChassisNumber, l_number, &l_read);
    // A chassis the user has not numbered yet: the names show 0, as the base's number does.
    if (isAbsent(l_read.code)) {
        return 0;
    }
    // Any failure other than absence reaches refreshProperty, which then stops before it publishes
    // a name made from 0.
    a_pStatus->merge(l_read);
    return l_read.isError() ? 0 : l_number;
}

std::u16string iChassis::formatChassisName(uint32_t a_Number) {
    return qzplat::formatWide("PXIChassis%u", a_Number);
}

void iChassis::initialize(tStatus* a_pStatus) {
    iObject::initialize(a_pStatus);
    setHostULongProperty(m_pBag, 0x1002000, 0, a_pStatus);
    setHostLongProperty(m_pBag, 0x103B000, 1, a_pStatus);
    setHostULongProperty(m_pBag, 0x1026000, 1, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1028000, true, a_pStatus);
    uint32_t l_staticFlag = 0;
    if (!a_pStatus->isError()) {
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
            l_pConfigApi->GetAttribute(m_Item, kAttributeStaticFlag, l_staticFlag, a_pStatus);
        }
    }
    setHostBoolProperty(m_pBag, kTagChassisStaticFlag, l_staticFlag != 0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // m_Initializing is set and cleared under this lock, and refreshProperties takes the same one,
    // so a list refreshed on another thread never sees the flag of an initialisation in progress.
    std::lock_guard l_guard(m_PropertyLock);
    // Clears the flag on every way out of the scope, an exception included; a flag left set would
    // hide later failures of the bridges query.
    struct tInitializing {
        bool& m_rFlag;
        explicit tInitializing(bool& a_rFlag) : m_rFlag(a_rFlag) { m_rFlag = true; }
        ~tInitializing() { m_rFlag = false; }
    };
    {
        const tInitializing l_initializing(m_Initializing);
        refreshProperty(kTagTriggerBridgesPresent, a_pStatus);
    }
    refreshProperty(kTagTriggerBusName, a_pStatus);
}

void iChassis::uninitialize() {
    // Closing finds the trigger manager through m_pParent, so it is done before the base tears the
    // object down.
    closeTriggerSession();
    iObject::uninitialize();
}

void iChassis::refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_PropertyLock);
    iObject::refreshProperties(a_rTags, a_pStatus);
}

void iChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The number is not read for a locked chassis, so its names come out as "PXIChassis0" and
    // "PXI0". Either read can fail, and then no tag is answered.
    const bool l_locked = isTriggerConfigLocked(a_pStatus);
    const uint32_t l_number = l_locked ? 0 : readChassisNumber(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The low 12 bits are an index within a tag family: 0xB033005 has the base 0xB033000 and the
    // index 5.
    const uint32_t l_base = a_Tag & ~0xFFFu;
    switch (l_base) {
    case kTagChassisFlags: {
        int32_t l_flags = 0;
        if (!l_locked) {
            if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
                l_pConfigApi->GetAttribute(m_Item, kAttributeFlags, l_flags, a_pStatus);
            }
        }
        setHostLongProperty(m_pBag, kTagChassisFlags, l_flags, a_pStatus);
        return;
    }
    case kTagChassisName:
        setHostProperty(m_pBag, kTagChassisName, formatChassisName(l_number).c_str(), a_pStatus);
        return;
    case kTagChassisAlias:
        setHostProperty(m_pBag, kTagChassisAlias, qzplat::formatWide("PXI%u", l_number).c_str(),
                        a_pStatus);
        return;
    case kTagTriggerBusCount: {
        uint32_t l_count = 0;
        if (!l_locked) {
            if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
                l_pConfigApi->GetAttribute(m_Item, kAttributeBusCount, l_count, a_pStatus);
            }
        }
        setHostULongProperty(m_pBag, kTagTriggerBusCount, l_count, a_pStatus);
        return;
    }
    default:
        break;
    }
    // This range test relies on the trigger bases lying side by side from 0xB032000 to 0xB038000.
    // The full tag goes along as well, because the base alone has lost the index. The bus count,
    // 0xB003000, lies below the range and is answered in the switch.
    if (l_base >= kTagTriggerLinesPerBus && l_base <= kTagTriggerBridgesPresent) {
        refreshTriggerTag(l_base, a_Tag, l_locked, l_number, a_pStatus);
        return;
    }
    iObject::refreshProperty(a_Tag, a_pStatus);
}

void iChassis::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pWritten == nullptr) {
        iObject::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    if (a_Tag == kTagChassisNumber) {
        validateChassisNumber(a_pWritten, a_rMessage, a_pStatus);
        return;
    }
    if (busFromTag(a_Tag) != 0) {
        const bool l_locked = isTriggerConfigLocked(a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        // A line state can only be judged against what the trigger manager reports for this
        // chassis' session, so a write is refused until 0xB036000 has opened one.
        if (l_locked || !m_TriggerSessionOpen.load()) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        uint32_t l_state = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_state, a_pStatus);
        if (!a_pStatus->isError()) {
            validateLineState(busFromTag(a_Tag), a_Tag & 0xFFFu, l_state, a_rMessage, a_pStatus);
        }
        return;
    }
    if (a_Tag == kTagStaticTriggerSettings) {
        // Without a configuration API this call returns false but leaves its error in a_pStatus,
        // so the caller still sees a failure.
        if (isTriggerConfigLocked(a_pStatus)) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
        return;
    }
    iObject::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
}

void iChassis::checkActiveResourceManager(std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (m_pParent == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    std::string l_manager;
    if (IkzSysPropertyBag4* const l_pLocalSystem = m_pParent->getLocalSystemBag(a_pStatus)) {
        getHostStringProperty(l_pLocalSystem, kTagActiveResourceManager, l_manager, a_pStatus);
        // The bag comes with a reference that is given back here, whether or not the name could be
        // read.
        l_pLocalSystem->Release();
    }
    if (a_pStatus->isError() || l_manager != kMakerName) {
        a_rMessage = kNotActiveResourceManager;
        record(a_pStatus, KZ_E_NOT_ALLOWED, __LINE__);
    }
}

void iChassis::validateChassisNumber(IkzSysPropertyBag4* a_pWritten, std::u16string& a_rMessage,
                                     tStatus* a_pStatus) {
    // Chassis numbers belong to the maker's resource manager: another one would not see them.
    checkActiveResourceManager(a_rMessage, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }

    uint32_t l_number = 0;
    getHostULongProperty(a_pWritten, kTagChassisNumber, l_number, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The subtraction is unsigned, so one comparison covers both ends: 0 wraps to 0xFFFFFFFF and
    // is refused, 1 gives 0 and 255 gives 254, which pass, and 256 gives 255 and is refused.
    if (l_number - 1 > 254) {
        a_rMessage = kNumberOutOfRange;
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    // m_pParent is not null here, since checkActiveResourceManager records E_POINTER for that
    // case. The text has the form of the chassis alias, so the number 5 is looked up as "PXI5".
    if (m_pParent->isLinkNameInUse("PXI" + std::to_string(l_number))) {
        a_rMessage = kNumberInUse;
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }

    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    // The link names cover what the cache knows; this second search asks the configuration API for
    // the numbers of the PXI and PXI Express chassis themselves.
    std::vector<uint64_t> l_chassis;
    l_pConfigApi->GetComponentList(kChassisItems, l_chassis, a_pStatus);
    for (const uint64_t l_item : l_chassis) {
        // Testing the status at the top ends the search after the first match or failed read, and
        // also covers a list that could not be fetched.
        if (a_pStatus->isError()) {
            return;
        }
        uint32_t l_other = 0;
        tStatus l_read;
        l_pConfigApi->GetAttribute(l_item, kQzPxiCfgApiAttrChassisNumber, l_other, &l_read);
        // A chassis without a number cannot clash, and its failed read stays in l_read instead of
        // refusing the write.
        if (isAbsent(l_read.code)) {
            continue;
        }
        a_pStatus->merge(l_read);
        if (!l_read.isError() && l_other == l_number) {
            a_rMessage = kNumberInUse;
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
    }
}

void iChassis::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                              tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pWritten == nullptr) {
        iObject::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    if (a_Tag == kTagChassisNumber) {
        commitChassisNumber(a_pWritten, a_pStatus);
    } else if (busFromTag(a_Tag) != 0) {
        commitLineState(a_pWritten, a_Tag, a_pStatus);
    } else if (a_Tag == kTagStaticTriggerSettings) {
        commitStaticTriggerSettings(a_pWritten, a_pStatus);
    } else {
        iObject::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    // Reached for the chassis' own tags whether or not the commit succeeded; the outcome is in
    // a_pStatus alone. For other tags the base sets the flag.
    a_rFlag = false;
}

void iChassis::commitChassisNumber(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    uint32_t l_number = 0;
    getHostULongProperty(a_pWritten, kTagChassisNumber, l_number, a_pStatus);
    if (!a_pStatus->isError()) {
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
            l_pConfigApi->SetAttribute(m_Item, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
        }
    }
    // Every chassis is read anew, whatever the write gave: a partly applied number shows too.
    if (cKorbelNotifier* const l_pExpert =
            m_pParent != nullptr ? m_pParent->getExpert() : nullptr) {
        l_pExpert->requestRerun();
    }
}

void iChassis::collectPropertyTags(tTagList& a_rTags,
                                   const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                                   tStatus* a_pStatus) {
    iObject::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Growing the list can throw, and callers learn of failures through the status. Tags added
    // before the failure stay in the list.
    try {
        a_rTags.push_back(kTagChassisAlias);
        a_rTags.push_back(kTagChassisFlags);
        a_rTags.push_back(kTagTriggerBusCount);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
