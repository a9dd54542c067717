// The host's writes of the selection: validated with the configuration open read-only, committed
// with it open for writing, then the system is enumerated again and the stored values are read
// back into the host's bag.
#include "source/object_hierarchy/system/iLocalSystem.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"
#include "foundation/status/statusCodes.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZPXITOOLS000::detail::tLocalStatus;
using nQZQUOBES100::tStatus;

// The stored selection lives in one section per manager. commitProperty removes the whole section
// to go back to the automatic method, so these names must match the ones the storage reads.
constexpr char kResourceManagerSection[] = "ResourceManager";
constexpr char kTriggerManagerSection[] = "TriggerManager";
constexpr char16_t kResourceManagerAutomatic[] =
    u"The Active Resource Manager cannot be set while the selection method is set to Automatic.";
constexpr char16_t kTriggerManagerAutomatic[] =
    u"The Default Trigger Manager cannot be set while the selection method is set to Automatic.";

// Each method stands directly before its name. setProperties addresses the entries by position (0
// and 1 for the resource manager, 2 and 3 for the trigger manager), so a new order here must be
// carried over to its refuseAlone calls.
constexpr uint32_t kWritableTags[] = {kTagResourceManagerMethod, kTagResourceManager,
                                      kTagTriggerManagerMethod, kTagTriggerManager};

// The line is passed in because __LINE__ written here would give the same place for every failure.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

bool isMethodTag(uint32_t a_Tag) {
    return a_Tag == kTagResourceManagerMethod || a_Tag == kTagTriggerManagerMethod;
}

} // namespace

// Three outcomes are decided before anything is validated: a name written alone under the
// automatic method is refused, a write without selection tags goes to the base without opening the
// configuration, and all others go to the base with it open.
void iLocalSystem::setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                                 std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    // Held to the end of the validation, so that the written bag's lock always comes before the
    // re-enumeration lock, as in an apply, which holds it from before the property lock.
    const tHostBagLock l_bagLock(a_pWritten);
    // One flag per entry of kWritableTags, at the same index. They stay false when the bag yields
    // no enumerator, and the write then takes the path without the configuration.
    bool l_modified[std::size(kWritableTags)] = {};
    {
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        if (a_pWritten->GetModifiedTags(&l_pTags) == S_OK && l_pTags != nullptr) {
            ULONG l_tag = 0;
            ULONG l_fetched = 0;
            while (!a_pStatus->isError() && l_pTags->Next(1, &l_tag, &l_fetched) == S_OK) {
                for (size_t l_index = 0; l_index < std::size(kWritableTags); ++l_index) {
                    l_modified[l_index] = l_modified[l_index] || l_tag == kWritableTags[l_index];
                }
            }
        }
        // The enumerator is released even when GetModifiedTags returned something other than S_OK
        // but still gave one.
        if (l_pTags != nullptr) {
            l_pTags->Release();
        }
    }
    // A name written alone, while its method is automatic, cannot take effect.
    const auto refuseAlone = [&](size_t a_Method, size_t a_Name, const char16_t* a_pMessage) {
        // Only a name without its method in the same write is examined. With 0xB00D000 modified
        // alone and a method of 1 in the bag the write is refused; with 0xB00B000 modified as well
        // it passes here, whatever the method's value.
        if (!l_modified[a_Name] || l_modified[a_Method] || a_pStatus->isError()) {
            return false;
        }
        uint32_t l_method = 0;
        getHostULongProperty(a_pWritten, kWritableTags[a_Method], l_method, a_pStatus);
        if (a_pStatus->isError() || l_method != kSelectionAutomatic) {
            return false;
        }
        record(a_pStatus, KZ_E_NOT_ALLOWED, __LINE__);
        try {
            a_rMessage = a_pMessage;
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        }
        return true;
    };
    // A failed read of the method makes refuseAlone return false with the error in the status, so
    // the status is tested as well. Once the resource manager is refused, the trigger manager is
    // not looked at.
    if (refuseAlone(0, 1, kResourceManagerAutomatic) ||
        refuseAlone(2, 3, kTriggerManagerAutomatic) || a_pStatus->isError()) {
        return;
    }
    if (!l_modified[0] && !l_modified[1] && !l_modified[2] && !l_modified[3]) {
        iObject::setProperties(a_pWritten, a_rAccepted, a_rMessage, a_pStatus);
        return;
    }
    // Declared before l_access, so the configuration is closed and its process-wide lock left
    // before this lock is released.
    const auto l_reenumeration = lockReenumeration();
    tConfigurationAccess l_access(&m_ConfigurationStorage, &m_ConfigurationManager, 0, a_pStatus);
    // Must run while l_access lives: validateProperty reads m_ConfigurationManager, which is null
    // again once the access ends.
    iObject::setProperties(a_pWritten, a_rAccepted, a_rMessage, a_pStatus);
}

void iLocalSystem::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                    std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    if (isMethodTag(a_Tag)) {
        uint32_t l_method = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_method, a_pStatus);
        // A method of 0 or 3 is refused; a failed read keeps its own error.
        if (!a_pStatus->isError() && l_method != kSelectionAutomatic &&
            l_method != kSelectionUser) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
        return;
    }
    if (a_Tag != kTagResourceManager && a_Tag != kTagTriggerManager) {
        iObject::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    std::string l_name;
    getHostStringProperty(a_pWritten, a_Tag, l_name, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    nQZPXITOOLS000::tConfigurationManager* const l_pManager = m_ConfigurationManager;
    // No manager means that no configuration is open, either because the caller opened none or
    // because opening failed.
    if (l_pManager == nullptr) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    const bool l_resource = a_Tag == kTagResourceManager;
    // The displayed text is no registered name, so it is decided here. For the resource manager it
    // is always accepted; for the trigger manager it is accepted with no trigger manager
    // registered and refused with one.
    if (l_name == kNoneSelectedText) {
        // A default trigger manager must be chosen once there is one to choose.
        if (!l_resource && !l_pManager->triggerManagers().empty()) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
        return;
    }
    // The manager reports into a status of its own, so its codes do not reach the host; they are
    // reduced below to a bad value or a general failure.
    tLocalStatus l_json;
    const bool l_valid =
        l_resource
            ? l_pManager->ValidateResourceManager(l_name, nQZPXITOOLS000::kMethodUser, l_json.get())
            : l_pManager->ValidateTriggerManager(l_name, nQZPXITOOLS000::kMethodUser, l_json.get());
    // The invalid-parameter code is tested first because it speaks of the name, not of the
    // configuration. A plain false without an error also means a bad name.
    if (l_json.get()->code == kQUOBEStatusInvalidParameter || (!l_valid && !l_json.holdsError())) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
    } else if (l_json.holdsError()) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

// Both reads use local statuses, so a value that is absent from a bag does not fail the apply. A
// value readable in just one bag counts as a change, one readable in neither does not.
bool iLocalSystem::selectionChanged(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag) {
    tStatus l_written;
    tStatus l_own;
    if (isMethodTag(a_Tag)) {
        uint32_t l_new = 0;
        uint32_t l_old = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_new, &l_written);
        getHostULongProperty(m_pBag, a_Tag, l_old, &l_own);
        if (l_written.isError() || l_own.isError()) {
            return l_written.isError() != l_own.isError();
        }
        return l_new != l_old;
    }
    std::u16string l_new;
    std::u16string l_old;
    getHostWideStringProperty(a_pWritten, a_Tag, l_new, &l_written);
    getHostWideStringProperty(m_pBag, a_Tag, l_old, &l_own);
    if (l_written.isError() || l_own.isError()) {
        return l_written.isError() != l_own.isError();
    }
    return l_new != l_old;
}

void iLocalSystem::applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                                   bool& a_rFlag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    // The written bag's lock (the expert holds it already), then the property lock, both before
    // the re-enumeration lock: the commits and the copy-back reach the written bag with the
    // configuration open.
    const tHostBagLock l_bagLock(a_pWritten);
    std::lock_guard l_property(m_PropertyLock);
    tTagList l_selection;
    tTagList l_others;
    splitSelectionTags(a_rTags, l_selection, l_others, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // An unchanged selection writes nothing and enumerates nothing again.
    bool l_anyChanged = false;
    // Walks the writable tags instead of l_selection, so the two list tags never count as a
    // change.
    for (const uint32_t l_tag : kWritableTags) {
        if (std::find(l_selection.begin(), l_selection.end(), l_tag) != l_selection.end()) {
            l_anyChanged = l_anyChanged || selectionChanged(a_pWritten, l_tag);
        }
    }
    // It is all or nothing: one changed tag keeps the whole selection list for the commit,
    // unchanged tags included.
    if (!l_anyChanged) {
        l_selection.clear();
    }
    if (!l_selection.empty()) {
        // Held over the write, the enumeration and the read-back, so no other holder of this lock
        // comes between them.
        const auto l_reenumeration = lockReenumeration();
        {
            // Ends with its own block, so the file is closed and the storage lock free before
            // refreshSystem runs.
            tConfigurationAccess l_access(&m_ConfigurationStorage, &m_ConfigurationManager, 1,
                                          a_pStatus);
            // The base's commit loop, with each tag through commitProperty.
            iObject::applyProperties(a_pWritten, l_selection, a_rFlag, a_pStatus);
        }
        if (m_pParent != nullptr) {
            m_pParent->refreshSystem(a_pStatus);
        }
        {
            tConfigurationAccess l_access(&m_ConfigurationStorage, &m_ConfigurationManager, 0,
                                          a_pStatus);
            // All four are read again, even if one was written, because a new method can change
            // the name that goes with it. The own bag is brought up to date first, then copied to
            // the host's.
            for (const uint32_t l_tag : kWritableTags) {
                refreshProperty(l_tag, a_pStatus);
            }
            for (const uint32_t l_tag : kWritableTags) {
                copyBagProperty(a_pWritten, m_pBag, l_tag, a_pStatus);
            }
        }
    }
    if (!l_others.empty()) {
        iObject::applyProperties(a_pWritten, l_others, a_rFlag, a_pStatus);
    }
}

// The automatic method is stored as a missing section and the user method by storing a name, so a
// method write may touch the name and a name write first looks at the stored method.
void iLocalSystem::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                                  tStatus* a_pStatus) {
    a_rFlag = false;
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    // Null both when nothing is open and when the open storage is of another class; either ends in
    // E_FAIL below.
    auto* const l_pStorage =
        dynamic_cast<nQZPXITOOLS000::tConfigurationStorage*>(m_ConfigurationStorage);
    nQZPXITOOLS000::tConfigurationManager* const l_pManager = m_ConfigurationManager;
    const bool l_resource = a_Tag == kTagResourceManagerMethod || a_Tag == kTagResourceManager;
    if (l_pStorage == nullptr || l_pManager == nullptr ||
        std::find(std::begin(kWritableTags), std::end(kWritableTags), a_Tag) ==
            std::end(kWritableTags)) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    tLocalStatus l_json;
    const auto store = [&](const std::string& a_rName) {
        if (l_resource) {
            l_pManager->SetResourceManager(a_rName, l_json.get());
        } else {
            l_pManager->SetTriggerManager(a_rName, l_json.get());
        }
    };
    try {
        if (isMethodTag(a_Tag)) {
            uint32_t l_method = 0;
            getHostULongProperty(a_pWritten, a_Tag, l_method, a_pStatus);
            if (a_pStatus->isError()) {
                return;
            }
            if (l_method == kSelectionAutomatic) {
                // Nothing is written when the section is absent.
                l_pStorage->RemoveSection(
                    l_resource ? kResourceManagerSection : kTriggerManagerSection, l_json.get());
            } else if (l_method == kSelectionUser) {
                // The value 2 itself is passed to no call: choosing the user method means storing
                // a name. The present name is stored again, or the stored form of "None" when
                // there is none.
                std::string l_stored = l_resource
                                           ? l_pStorage->GetResourceManagerName(l_json.get())
                                           : l_pStorage->GetTriggerManagerVendor(l_json.get());
                if (l_stored.empty()) {
                    l_stored = nQZPXITOOLS000::kNoneSelected;
                }
                store(l_stored);
            } else {
                record(a_pStatus, E_FAIL, __LINE__);
                return;
            }
        } else {
            // The stored method decides, not the one in the written bag. When both are written,
            // the method must be committed first: going from automatic to user, a name that came
            // first would be left out without an error.
            const std::string l_method = l_resource
                                             ? l_pStorage->GetResourceManagerMethod(l_json.get())
                                             : l_pStorage->GetTriggerManagerMethod(l_json.get());
            // A selection made automatically keeps its name.
            if (!l_json.holdsError() && !l_method.empty() &&
                l_method != nQZPXITOOLS000::kMethodResourceManagerText) {
                std::string l_name;
                getHostStringProperty(a_pWritten, a_Tag, l_name, a_pStatus);
                if (a_pStatus->isError()) {
                    return;
                }
                // The displayed text is turned back into the stored form, so "(None Selected)"
                // does not reach the file.
                store(l_name == kNoneSelectedText ? std::string(nQZPXITOOLS000::kNoneSelected)
                                                  : l_name);
            }
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
    // Gathers the failure of any configuration call above. The returns inside the try lose
    // nothing: at each of them a_pStatus holds an error and l_json none.
    if (l_json.holdsError()) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
