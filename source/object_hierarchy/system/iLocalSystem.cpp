/*
 * Publishes a local system's properties in the host's property bag and refreshes them by tag.
 * collectPropertyTags turns a notification into the tags it concerns, refreshProperties splits
 * them into manager-selection tags and the rest, and refreshProperty passes each one to the code
 * that computes it. Selection tags come from the stored configuration, which tConfigurationAccess
 * opens under a process-wide lock and exposes through two member pointers for the length of one
 * pass. Controller tags build on each other: the chassis number first, then the driver identity,
 * then the names and flags that depend on it.
 */
#include "source/object_hierarchy/system/iLocalSystem.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/cntdrv/cCntDrvWrapper_sc.h"
#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/enumerateManagers.h"
#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"
#include "foundation/qzerr/Exception.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPxiCfgWrapper::tCfgApiNotification;
using nQZPXITOOLS000::detail::tLocalStatus;
using nQZQUOBES100::tStatus;

constexpr uint32_t kKindSystemChanged = 8;
constexpr uint32_t kAttributeRootVersion = 3;
constexpr uint32_t kDriverIdentityAttribute = 0x18000100;
constexpr uint32_t kSlotNameAttribute = 0x200A;
constexpr uint32_t kCategoryLocalSystem = 0x40000;
constexpr char kControllerDriver[] = "qzcntdrv.dll";
constexpr char kTriggerKind[] = "PXI_Trig";
// The operating-system number of a file or key that does not exist, in the storage's details.
constexpr int32_t kErrorFileNotFound = ENOENT;

// Serialises every open of the PXISA configuration by a local system in this process.
nQZQUOBE000::tFastMutex g_ConfigurationStorageLock;

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// These tags need the configuration open, so refreshProperties groups them by this test. A tag
// added here also needs a case in refreshSelection, whose default stores nothing and reports no
// error.
bool isSelectionTag(uint32_t a_Tag) {
    return a_Tag == kTagResourceManagerMethod || a_Tag == kTagResourceManager ||
           a_Tag == kTagResourceManagerList || a_Tag == kTagTriggerManagerMethod ||
           a_Tag == kTagTriggerManager || a_Tag == kTagTriggerManagerList;
}

// Whether a failed step failed only because the file or registry key is not there: the
// storage and the enumerations record the system's error number in "internal_error".
bool failedForMissing(tQzJsonStatus* a_pStatus, std::initializer_list<int32_t> a_Codes) {
    // Both conditions must hold: the code is one the caller expects, and the recorded system error
    // is "not found". An expected code with another cause, such as denied access, stays a failure.
    if (std::find(a_Codes.begin(), a_Codes.end(), a_pStatus->code) == a_Codes.end()) {
        return false;
    }
    const char* const l_pError = qzJsonFindMember(a_pStatus->text, "internal_error");
    return l_pError != nullptr &&
           qzJsonGetInt(qzJsonFindMember(l_pError, "code")) == kErrorFileNotFound;
}

// Fills a map by one of the storage's enumerations; a missing registry key is no manager.
template <class tMap>
bool enumerate(nQZPXITOOLS000::iConfigurationStorage* a_pStorage,
               void (nQZPXITOOLS000::iConfigurationStorage::*a_pfEnumerate)(tMap&, tQzJsonStatus*),
               tMap& a_rMap) {
    // A status of its own, so that a missing key, which is an acceptable result here, leaves no
    // error with the caller.
    tLocalStatus l_json;
    (a_pStorage->*a_pfEnumerate)(a_rMap, l_json.get());
    // The resource managers' key, and the data-tree node above the trigger managers.
    if (failedForMissing(l_json.get(), {kQUOBEStatusOSFault, kStatusFileOpenFault})) {
        // Drops whatever the failed enumeration may have put in, so the caller sees an empty map.
        a_rMap.clear();
        return true;
    }
    return !l_json.holdsError();
}

// Nothing stored and the stored "none" marker both become the one text shown to the host; other
// names pass unchanged.
std::string noneNormalised(const std::string& a_rStored) {
    return a_rStored.empty() || a_rStored == nQZPXITOOLS000::kNoneSelected ? kNoneSelectedText
                                                                           : a_rStored;
}

} // namespace

// Opens the configuration for the lifetime of this object and lends it out through the caller's
// two fields. Entered with an error it takes no lock and leaves the fields alone, and the
// destructor then does nothing. After a failure the lock is still held and the fields may be set,
// so the object must still go out of scope normally.
tConfigurationAccess::tConfigurationAccess(nQZPXITOOLS000::iConfigurationStorage** a_ppStorageField,
                                           nQZPXITOOLS000::tConfigurationManager** a_ppManagerField,
                                           uint32_t a_Writable, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    g_ConfigurationStorageLock.lock();
    m_Locked = true;
    bool l_failed = true;
    try {
        tLocalStatus l_json;
        auto* const l_pStorage =
            new (std::nothrow) nQZPXITOOLS000::tConfigurationStorage(a_Writable != 0, l_json.get());
        if (l_pStorage != nullptr) {
            *a_ppStorageField = l_pStorage;
            // Remembered before Open is tried, so the destructor deletes the storage and resets
            // the field even when opening fails.
            m_ppStorageField = a_ppStorageField;
            l_pStorage->Open(l_json.get());
        }
        // Without the file nothing was ever selected: the storage reads as empty.
        const bool l_opened =
            l_pStorage != nullptr &&
            (!l_json.holdsError() ||
             (a_Writable == 0 &&
              failedForMissing(l_json.get(), {nQZPXITOOLS000::kConfigErrorCannotOpen})));
        auto* const l_pManager = new (std::nothrow) nQZPXITOOLS000::tConfigurationManager();
        if (l_pManager != nullptr) {
            *a_ppManagerField = l_pManager;
            m_ppManagerField = a_ppManagerField;
        }
        if (l_opened && l_pManager != nullptr) {
            l_pManager->setStorage(l_pStorage);
            // The trigger managers are not enumerated once the resource managers have failed,
            // since the whole access is then unusable.
            l_failed =
                !enumerate(l_pStorage, &nQZPXITOOLS000::iConfigurationStorage::GetResourceManagers,
                           l_pManager->resourceManagers()) ||
                !enumerate(l_pStorage, &nQZPXITOOLS000::iConfigurationStorage::GetTriggerManagers,
                           l_pManager->triggerManagers());
        }
    } catch (const std::bad_alloc&) {
        l_failed = true;
    }
    // The storage's own code is not passed on.
    if (l_failed) {
        // Cleared first, so that a warning the caller brought along does not stay beside the new
        // error.
        a_pStatus->clear();
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

// Deletes what the constructor made and sets the caller's fields to null, so refreshSelection can
// tell that no configuration is open.
tConfigurationAccess::~tConfigurationAccess() {
    if (!m_Locked) {
        return;
    }
    if (m_ppStorageField != nullptr) {
        delete *m_ppStorageField;
        *m_ppStorageField = nullptr;
    }
    if (m_ppManagerField != nullptr) {
        delete *m_ppManagerField;
        *m_ppManagerField = nullptr;
    }
    // Released last, so the next local system opens the configuration after this one's storage is
    // gone.
    g_ConfigurationStorageLock.unlock();
}

iLocalSystem::iLocalSystem(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iObject(a_pParent, a_Item, a_pStatus) {}

iLocalSystem::~iLocalSystem() = default;

// Without a parent the returned lock is empty and owns nothing, so callers can hold the result in
// either case.
std::unique_lock<nQZQUOBE000::tFastMutex> iLocalSystem::lockReenumeration() const {
    return m_pParent != nullptr ? std::unique_lock(m_pParent->getReenumerationLock())
                                : std::unique_lock<nQZQUOBE000::tFastMutex>();
}

void iLocalSystem::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        return;
    }
    l_pConfigApi->RegisterNotificationHandler(kKindSystemChanged, nullptr, this, a_pStatus);
    // Records whether there is a registration to undo: after a failed call the flag stays false
    // and unregisterSystemChanges makes no call.
    m_SystemChangesRegistered = !a_pStatus->isError();
    setHostBoolProperty(m_pBag, 0x1038000, true, a_pStatus);
    setHostLongProperty(m_pBag, 0x1039000, 1, a_pStatus);
    setHostStringProperty(m_pBag, 0x103C000, "", a_pStatus);
    setHostULongProperty(m_pBag, 0x103A000, 4, a_pStatus);
    setHostStringProperty(m_pBag, 0x103D000, "", a_pStatus);
    setHostLongProperty(m_pBag, 0x1024000, 1, a_pStatus);
    // Read from item 0 and not from m_Item; the value stays 0 when an earlier step failed.
    uint32_t l_version = 0;
    if (!a_pStatus->isError()) {
        l_pConfigApi->GetAttribute(0, kAttributeRootVersion, l_version, a_pStatus);
    }
    setHostLongProperty(m_pBag, 0xB013000, static_cast<int32_t>(l_version), a_pStatus);
    setHostStringProperty(m_pBag, 0xB014000, "20.0.0", a_pStatus);
    setHostULongProperty(m_pBag, 0xB00C000, 3, a_pStatus);
    setHostULongProperty(m_pBag, 0xB010000, 3, a_pStatus);
    // Not through the virtual slot: an embedded controller's own category step stores its
    // category, where the local system adds its bit to the one stored already.
    iLocalSystem::initializeCategory(a_pStatus);
}

// Adds one bit and keeps the rest: a stored category of 0x10 becomes 0x40010. Running it twice
// gives the same result.
void iLocalSystem::initializeCategory(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_category = 0;
    getHostULongProperty(m_pBag, kTagCategory, l_category, a_pStatus);
    // A category that was never stored counts as 0. Other read errors stay in the status.
    if (a_pStatus->code == KZ_E_NO_SUCH_PROPERTY) {
        a_pStatus->clear();
        l_category = 0;
    }
    setHostULongProperty(m_pBag, kTagCategory, l_category | kCategoryLocalSystem, a_pStatus);
}

// Can be called repeatedly: the flag is cleared even without a configuration session, and later
// calls do nothing.
void iLocalSystem::unregisterSystemChanges() {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (m_SystemChangesRegistered && l_pConfigApi != nullptr) {
        tStatus l_ignored;
        l_pConfigApi->UnregisterNotificationHandler(kKindSystemChanged, nullptr, this, &l_ignored);
    }
    m_SystemChangesRegistered = false;
}

void iLocalSystem::uninitialize() {
    // Comes before the base teardown, so system-change callbacks have stopped by the time the base
    // takes its own state down.
    unregisterSystemChanges();
    iObject::uninitialize();
}

// Both output lists are emptied first, and each keeps the order of the input. That order matters:
// the controller identity has to be refreshed before the tags that read it.
void iLocalSystem::splitSelectionTags(const tTagList& a_rTags, tTagList& a_rSelection,
                                      tTagList& a_rOthers, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    a_rSelection.clear();
    a_rOthers.clear();
    try {
        const tTagList l_copy = a_rTags;
        for (const uint32_t l_tag : l_copy) {
            (isSelectionTag(l_tag) ? a_rSelection : a_rOthers).push_back(l_tag);
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// Takes its locks in a fixed order: the property lock, then the parent's re-enumeration lock, then
// the configuration lock inside tConfigurationAccess. Code that needs more than one of them must
// keep this order to avoid a deadlock. The last two are taken for selection tags alone, so a
// refresh without such tags does not open the configuration.
void iLocalSystem::refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_property(m_PropertyLock);
    tTagList l_selection;
    tTagList l_others;
    splitSelectionTags(a_rTags, l_selection, l_others, a_pStatus);
    bool l_handled = false;
    if (!l_selection.empty()) {
        const auto l_reenumeration = lockReenumeration();
        {
            tConfigurationAccess l_access(&m_ConfigurationStorage, &m_ConfigurationManager, 0,
                                          a_pStatus);
            // The base's loop, with each tag through refreshProperty.
            iObject::refreshProperties(l_selection, a_pStatus);
        }
        // Read after the inner block, when the configuration is already closed again; the
        // re-enumeration lock is held until the end of this branch.
        l_handled = !a_pStatus->isError();
    }
    // Skipped after a failed selection pass, whose error then reaches the caller.
    if (!l_others.empty() && !a_pStatus->isError()) {
        iObject::refreshProperties(l_others, a_pStatus);
        l_handled = l_handled || !a_pStatus->isError();
    }
    // An unknown property is softened to S_FALSE if one of the two groups succeeded. With
    // selection tags refreshed and another tag unknown the caller gets S_FALSE; with the unknown
    // tag alone it gets the error.
    if (a_pStatus->code == KZ_E_NO_SUCH_PROPERTY && l_handled) {
        a_pStatus->clear();
        record(a_pStatus, S_FALSE, __LINE__);
    }
}

// Selection tags work here only during refreshProperties, which has the configuration open; called
// directly with one, this ends in E_FAIL.
void iLocalSystem::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (isSelectionTag(a_Tag)) {
        refreshSelection(a_Tag, a_pStatus);
        return;
    }
    switch (a_Tag) {
    case kTagChassisNumber:
    case kTagControllerIdentity:
    case kTagSlot2Name:
    case kTagSlot1Name:
        refreshControllerTag(a_Tag, a_pStatus);
        return;
    case kTagTriggerLibrary:
    case kTagTriggerKind:
    case kTagIdentityKnown: {
        // These three tags say whether a controller identity is stored, so they are right only
        // after the identity was refreshed. A failed read uses its own status and counts as
        // unknown: the texts become empty and the flag 0.
        tStatus l_read;
        std::string l_identity;
        getHostStringProperty(m_pBag, kTagControllerIdentity, l_identity, &l_read);
        const bool l_known = !l_read.isError() && !l_identity.empty();
        if (a_Tag == kTagIdentityKnown) {
            setHostULongProperty(m_pBag, a_Tag, l_known ? 1 : 0, a_pStatus);
        } else {
            const char* const l_pText =
                a_Tag == kTagTriggerLibrary ? kControllerDriver : kTriggerKind;
            setHostStringProperty(m_pBag, a_Tag, l_known ? l_pText : "", a_pStatus);
        }
        return;
    }
    default:
        iObject::refreshProperty(a_Tag, a_pStatus);
        return;
    }
}

// Reads one selection value from the open configuration into the bag. A property is stored only if
// the storage reported no error, so after a failed read the bag keeps its previous value and the
// caller gets E_FAIL.
void iLocalSystem::refreshSelection(uint32_t a_Tag, tStatus* a_pStatus) {
    nQZPXITOOLS000::iConfigurationStorage* const l_pStorage = m_ConfigurationStorage;
    nQZPXITOOLS000::tConfigurationManager* const l_pManager = m_ConfigurationManager;
    if (l_pStorage == nullptr || l_pManager == nullptr) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    tLocalStatus l_json;
    try {
        switch (a_Tag) {
        case kTagResourceManagerMethod:
        case kTagTriggerManagerMethod: {
            const bool l_resource = a_Tag == kTagResourceManagerMethod;
            // Without a trigger manager the user cannot have chosen one.
            std::string l_method;
            // The method text stays empty when there is no trigger manager, and an empty text is
            // stored as automatic. Any text other than the user marker also counts as automatic.
            if (l_resource || !l_pManager->triggerManagers().empty()) {
                l_method = l_resource ? l_pStorage->GetResourceManagerMethod(l_json.get())
                                      : l_pStorage->GetTriggerManagerMethod(l_json.get());
            }
            if (!l_json.holdsError()) {
                setHostULongProperty(m_pBag, a_Tag,
                                     l_method == nQZPXITOOLS000::kMethodUserText
                                         ? kSelectionUser
                                         : kSelectionAutomatic,
                                     a_pStatus);
            }
            break;
        }
        case kTagResourceManager:
        case kTagTriggerManager: {
            // The trigger manager is identified by its vendor, the resource manager by its name.
            const std::string l_name = a_Tag == kTagResourceManager
                                           ? l_pStorage->GetResourceManagerName(l_json.get())
                                           : l_pStorage->GetTriggerManagerVendor(l_json.get());
            if (!l_json.holdsError()) {
                setHostStringProperty(m_pBag, a_Tag, noneNormalised(l_name).c_str(), a_pStatus);
            }
            break;
        }
        case kTagResourceManagerList: {
            // The name itself is not used; the call is made for its status, so that an unreadable
            // selection keeps the list from being stored.
            static_cast<void>(l_pStorage->GetResourceManagerName(l_json.get()));
            // This list begins with the "none" text: managers A and B give that text, then A, then
            // B, separated by commas.
            std::string l_list = kNoneSelectedText;
            for (const auto& l_entry : l_pManager->resourceManagers()) {
                l_list.append(",").append(l_entry.first);
            }
            if (!l_json.holdsError()) {
                setHostStringProperty(m_pBag, a_Tag, l_list.c_str(), a_pStatus);
            }
            break;
        }
        case kTagTriggerManagerList: {
            // Called for its status alone, as in the resource-manager list.
            static_cast<void>(l_pStorage->GetTriggerManagerVendor(l_json.get()));
            std::string l_list;
            for (const auto& l_entry : l_pManager->triggerManagers()) {
                l_list.append(l_list.empty() ? "" : ",").append(l_entry.first);
            }
            // Here the "none" text stands in for an empty list and is not an extra choice: A and B
            // give "A,B".
            if (l_list.empty()) {
                l_list = kNoneSelectedText;
            }
            if (!l_json.holdsError()) {
                setHostStringProperty(m_pBag, a_Tag, l_list.c_str(), a_pStatus);
            }
            break;
        }
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
    // The storage's detailed error is reduced to one general code, as tConfigurationAccess does.
    if (l_json.holdsError()) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

// Recomputes the chassis number on every call, whichever controller tag was asked for, because the
// others are meaningful only with a chassis. collectPropertyTags therefore need not list the
// chassis number: refreshing the identity updates it too.
void iLocalSystem::refreshControllerTag(uint32_t a_Tag, tStatus* a_pStatus) {
    uint32_t l_number = 0;
    // Virtual: a derived class can follow a controller that is not its own item. With 0 the number
    // stays 0 and the configuration is not asked.
    const uint64_t l_item = getControllerItem();
    if (l_item != 0) {
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi()) {
            l_pConfigApi->GetAttribute(l_item, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
        } else {
            record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        }
        // A controller without a chassis number is a normal state and is treated as number 0;
        // other errors are kept and end the refresh below.
        if (a_pStatus->code == kQzPxiCfgApiErrAttributeNotFound ||
            a_pStatus->code == kQzPxiCfgApiErrValueAbsent) {
            a_pStatus->clear();
            l_number = 0;
        }
    }
    setHostULongProperty(m_pBag, kTagChassisNumber, l_number, a_pStatus);
    if (a_Tag == kTagChassisNumber || a_pStatus->isError()) {
        return;
    }
    // Without a chassis the requested tag is blanked. For the identity this also resets the cached
    // value, so the driver is asked again once a chassis number appears.
    if (l_number == 0) {
        setHostStringProperty(m_pBag, a_Tag, "", a_pStatus);
        return;
    }
    tStatus l_read;
    std::string l_identity;
    getHostStringProperty(m_pBag, kTagControllerIdentity, l_identity, &l_read);
    // A stored identity is kept as it is, which is why nothing is done here for the identity tag.
    // For chassis 2 the slot 1 name becomes "PXI2Slot1".
    if (!l_read.isError() && !l_identity.empty()) {
        if (a_Tag == kTagSlot1Name) {
            char l_name[256] = {};
            std::snprintf(l_name, sizeof l_name, "PXI%uSlot1", l_number);
            setHostStringProperty(m_pBag, a_Tag, l_name, a_pStatus);
        } else if (a_Tag == kTagSlot2Name) {
            refreshSlot2Name(l_number, a_pStatus);
        }
        return;
    }
    // The slot names stay empty until an identity is known; only a refresh of the identity tag
    // goes on to ask the driver.
    if (a_Tag != kTagControllerIdentity) {
        setHostStringProperty(m_pBag, a_Tag, "", a_pStatus);
        return;
    }
    // Read once from the controller driver, without opening a controller.
    std::string l_driverIdentity;
    {
        tLocalStatus l_json;
        nQzCntDrvWrapper::cCntDrvWrapper_sc l_driver(l_json.get());
        l_driver.GetAttributeUTF8(kDriverIdentityAttribute, l_driverIdentity, l_json.get());
        // A driver that is missing or fails is not an error for the caller: the identity is stored
        // empty, and the tags that depend on it are blanked in turn.
        if (l_json.holdsError()) {
            l_driverIdentity.clear();
        }
    }
    setHostStringProperty(m_pBag, a_Tag, l_driverIdentity.c_str(), a_pStatus);
}

// The chassis number must not be 0; refreshControllerTag has ruled that out before it calls this.
void iLocalSystem::refreshSlot2Name(uint32_t a_ChassisNumber, tStatus* a_pStatus) {
    tStatus l_read;
    std::string l_current;
    getHostStringProperty(m_pBag, kTagSlot2Name, l_current, &l_read);
    // A name found once is kept, so the chassis is opened only while the property is empty or
    // absent. refreshControllerTag empties it when the chassis number is 0.
    if (!l_read.isError() && !l_current.empty()) {
        return;
    }
    const std::shared_ptr<qzyandle::Session> l_pSession =
        m_pParent != nullptr ? m_pParent->getYandleSession(a_pStatus) : nullptr;
    if (l_pSession == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    std::string l_name;
    try {
        // The session reports failures by exceptions; they are turned into status codes here, so
        // that none leaves a refresh that may be running on a callback thread.
        const qzyandle::Chassis l_chassis = l_pSession->openChassisByNumber(a_ChassisNumber);
        l_name = l_chassis.openSlot2().getStringAttribute(kSlotNameAttribute);
    } catch (const qzerr::Exception& l_rError) {
        record(a_pStatus, l_rError.status().code, __LINE__);
        return;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, E_OUTOFMEMORY, __LINE__);
        return;
    }
    setHostStringProperty(m_pBag, kTagSlot2Name, l_name.c_str(), a_pStatus);
}

// Appends to the list and keeps what it already holds. A null record means everything, as at
// start: four selection and six trigger tags, after the base's own if collectsBaseTags allows
// them. A system change adds the four, and an added, removed or changed item adds the six.
void iLocalSystem::collectPropertyTags(tTagList& a_rTags, const tCfgApiNotification* a_pRecord,
                                       tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (collectsBaseTags()) {
        iObject::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
    }
    static constexpr uint32_t kSelection[] = {kTagResourceManagerMethod, kTagResourceManager,
                                              kTagTriggerManagerMethod, kTagTriggerManager};
    // The identity first: the others follow from it.
    static constexpr uint32_t kTrigger[] = {kTagControllerIdentity, kTagTriggerLibrary,
                                            kTagIdentityKnown,      kTagTriggerKind,
                                            kTagSlot2Name,          kTagSlot1Name};
    try {
        const uint32_t l_kind = a_pRecord != nullptr ? a_pRecord->kind : 0;
        if (a_pRecord == nullptr || l_kind == kKindSystemChanged) {
            a_rTags.insert(a_rTags.end(), std::begin(kSelection), std::end(kSelection));
        }
        if (a_pRecord == nullptr || l_kind == kQzPxiCfgApiItemAdded ||
            l_kind == kQzPxiCfgApiItemRemoved || l_kind == kQzPxiCfgApiAttributesChanged) {
            a_rTags.insert(a_rTags.end(), std::begin(kTrigger), std::end(kTrigger));
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// Includes the two manager lists, which collectPropertyTags leaves out, so a notification does not
// refresh them. The target is a set, so tags that are already present are not doubled.
void iLocalSystem::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rTags.insert({kTagResourceManagerMethod, kTagResourceManager, kTagResourceManagerList,
                        kTagTriggerManagerMethod, kTagTriggerManager, kTagTriggerManagerList,
                        kTagSlot2Name, kTagSlot1Name});
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// By default the local system is itself the controller; cSystemController overrides this with the
// item it follows.
uint64_t iLocalSystem::getControllerItem() {
    return m_Item;
}

} // namespace nQZPXISYSEXPERT_4_0_1
