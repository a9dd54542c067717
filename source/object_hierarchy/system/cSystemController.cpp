/*
 * Keeps a fixed-name local-system item in step with whichever embedded controller is present, and
 * tells the host when something about it changes. initialize first registers for added
 * controllers, then looks for an existing one, registers for its changes and publishes the
 * properties; uninitialize undoes this in an order that lets running callbacks finish. In between,
 * onNotification adopts or forgets the controller, refreshes the tags concerned and notifies the
 * host. The followed item is an atomic that refreshes read without a lock, while m_ControllerLock
 * guards the registration flag and filter.
 */
#include "source/object_hierarchy/system/cSystemController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/cacheSeams.h"

#include "foundation/qz/olm/StringBase.h"

#include <new>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPxiCfgWrapper::tCfgApiNotification;
using nQzPxiCfgWrapper::tCfgApiNotificationFilter;
using nQZQUOBES100::tStatus;

// Must equal the kind that iLocalSystem registers for, since onNotification compares incoming
// kinds with it before telling the host.
constexpr uint32_t kKindSystemChanged = 8;
// Any controller component that appears.
constexpr tCfgApiNotificationFilter kAddedFilter{0, cSystemController::kControllerMask, 0};

// The line is a parameter because __LINE__ expanded in here would name this helper and not the
// place that failed.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// The cache makes this object, not the placeholder, wherever this target is linked.
struct tSystemControllerRegistrar {
    tSystemControllerRegistrar() { setSystemControllerMaker(&cSystemController::create); }
};
// Nothing reads this object: its constructor's side effect is its whole purpose, so removing it as
// unused would leave the cache with its placeholder maker.
const tSystemControllerRegistrar g_Registrar;

} // namespace

cSystemController::cSystemController(cPxiSystemCache* a_pParent, tStatus* a_pStatus)
    : iLocalSystem(a_pParent, 0, a_pStatus) {}

cSystemController::~cSystemController() = default;

// Null when the allocation fails, so the caller has to check. The object is not ready yet: its
// properties and registrations come from initialize.
iObject* cSystemController::create(cPxiSystemCache* a_pParent, tStatus* a_pStatus) {
    return new (std::nothrow) cSystemController(a_pParent, a_pStatus);
}

// The caller holds m_ControllerLock. With no controller known this does nothing, and the
// registration is made later, when onNotification adopts an added one.
void cSystemController::registerLocked(tStatus* a_pStatus) {
    const uint64_t l_item = m_ControllerItem.load();
    if (a_pStatus->isError() || m_ControllerNotificationsRegistered || l_item == 0) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        return;
    }
    // Kept in a member because unregistering needs the same values, and by then m_ControllerItem
    // may hold 0 or another controller.
    m_ControllerRegistration = {l_item, kControllerMask, 0};
    l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiAttributesChanged,
                                              &m_ControllerRegistration, this, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiItemRemoved, &m_ControllerRegistration,
                                              this, a_pStatus);
    if (a_pStatus->isError()) {
        // Undone with a status of its own (the wrapper does nothing once the status holds an
        // error); the first error stays.
        tStatus l_undo;
        l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiAttributesChanged,
                                                    &m_ControllerRegistration, this, &l_undo);
        a_pStatus->merge(l_undo);
        return;
    }
    // Set after both calls succeeded, so the flag means two registrations and never just one.
    m_ControllerNotificationsRegistered = true;
}

// The caller holds m_ControllerLock.
void cSystemController::unregisterLocked(tStatus* a_pStatus) {
    // Entered with an error the registrations stay, and so does the flag that uninitialize
    // undoes them by.
    if (a_pStatus->isError() || !m_ControllerNotificationsRegistered) {
        return;
    }
    // Cleared before the calls, so the registrations count as undone even if the library reports a
    // failure, and registerLocked can make new ones for the next controller.
    m_ControllerNotificationsRegistered = false;
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        return;
    }
    // The second call is made whatever the first answered.
    tStatus l_second;
    l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiAttributesChanged,
                                                &m_ControllerRegistration, this, a_pStatus);
    l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiItemRemoved, &m_ControllerRegistration,
                                                this, &l_second);
    a_pStatus->merge(l_second);
}

void cSystemController::registerControllerNotifications(tStatus* a_pStatus) {
    std::lock_guard l_guard(m_ControllerLock);
    registerLocked(a_pStatus);
}

void cSystemController::unregisterControllerNotifications(tStatus* a_pStatus) {
    std::lock_guard l_guard(m_ControllerLock);
    unregisterLocked(a_pStatus);
}

void cSystemController::initialize(tStatus* a_pStatus) {
    // Set ahead of the error check, so the item has its name even when the rest of the setup is
    // skipped.
    m_Name = cPxiSystemCache::kSystemControllerName;
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        record(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        return;
    }
    // Registered before the list is read: a controller that appears between the two steps is then
    // reported by a callback, where the opposite order would leave a gap.
    l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiItemAdded, &kAddedFilter, this,
                                              a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    m_AddedRegistered = true;
    {
        // No controller at the start is not an error.
        tStatus l_list;
        std::vector<uint64_t> l_items;
        l_pConfigApi->GetComponentList(kControllerMask, l_items, &l_list);
        if (!l_list.isError() && !l_items.empty()) {
            // With several controllers the first is followed: for a list of 7 and 9 the item
            // becomes 7.
            m_ControllerItem = l_items.front();
        }
    }
    registerControllerNotifications(a_pStatus);
    iLocalSystem::initialize(a_pStatus);
    setHostProperty(m_pBag, kTagItemName, m_Name.c_str(), a_pStatus);
    setHostLongProperty(m_pBag, 0x101C000, 1, a_pStatus);
    setHostLongProperty(m_pBag, 0x102A000, -1000, a_pStatus);
    setHostULongProperty(m_pBag, 0x1037000, 0x1A0003, a_pStatus);
    tTagList l_tags;
    // The null record asks for the full set. As collectsBaseTags is false here, that is the four
    // selection tags and the six trigger tags.
    collectPropertyTags(l_tags, nullptr, a_pStatus);
    if (!l_tags.empty()) {
        refreshProperties(l_tags, a_pStatus);
    }
}

// There is no status to report to, so each step uses one of its own and its errors are dropped.
// The flags are reset, so a second call unregisters nothing twice.
void cSystemController::uninitialize() {
    // Once this returns no kind-3 callback runs, so no registration is made any more.
    if (m_AddedRegistered) {
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi()) {
            tStatus l_ignored;
            l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiItemAdded, &kAddedFilter, this,
                                                        &l_ignored);
        }
        m_AddedRegistered = false;
    }
    // Unregistering waits for a running callback, which may want the lock: take the state under
    // it and unregister outside.
    bool l_registered = false;
    tCfgApiNotificationFilter l_registration{};
    {
        std::lock_guard l_guard(m_ControllerLock);
        l_registered = m_ControllerNotificationsRegistered;
        // A copy, because the member may be touched once the lock is released; the filter is
        // matched by its values.
        l_registration = m_ControllerRegistration;
        m_ControllerNotificationsRegistered = false;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_registered && l_pConfigApi != nullptr) {
        tStatus l_ignored;
        l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiAttributesChanged, &l_registration,
                                                    this, &l_ignored);
        tStatus l_second;
        l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiItemRemoved, &l_registration, this,
                                                    &l_second);
    }
    iLocalSystem::uninitialize();
}

void cSystemController::onNotification(const tCfgApiNotification* a_pNotification) {
    if (a_pNotification == nullptr) {
        return;
    }
    // The handlers are registered early in initialize, so a callback can arrive while the
    // properties are still being set up.
    waitUntilBuilt();
    tStatus l_status;
    const uint32_t l_kind = a_pNotification->kind;
    if (l_kind == kQzPxiCfgApiItemRemoved || l_kind == kQzPxiCfgApiItemAdded) {
        // Held for the registration change alone. The refresh below can open the configuration or
        // a chassis, and uninitialize would have to wait for that if the lock were still held.
        std::lock_guard l_guard(m_ControllerLock);
        if (l_kind == kQzPxiCfgApiItemRemoved) {
            // The refresh below then finds no controller: the chassis number becomes 0, the
            // identity becomes empty, and the tags that follow from it are blanked.
            m_ControllerItem = 0;
            unregisterLocked(&l_status);
        } else {
            const uint64_t l_item = a_pNotification->item;
            // Registrations for an earlier controller would miss this one's changes, and its
            // removal would clear the new item.
            if (m_ControllerNotificationsRegistered && m_ControllerItem.load() != l_item) {
                unregisterLocked(&l_status);
            }
            m_ControllerItem = l_item;
            registerLocked(&l_status);
        }
    }
    tTagList l_tags;
    collectPropertyTags(l_tags, a_pNotification, &l_status);
    refreshProperties(l_tags, &l_status);
    const bool l_told = l_kind == kQzPxiCfgApiItemAdded || l_kind == kQzPxiCfgApiItemRemoved ||
                        l_kind == kQzPxiCfgApiAttributesChanged || l_kind == kKindSystemChanged;
    cKorbelNotifier* const l_pExpert = m_pParent != nullptr ? m_pParent->getExpert() : nullptr;
    // Told after the refresh, so a host that reads the item in response finds the new values.
    // Without a parent or an expert there is nobody to tell.
    if (l_told && !l_tags.empty() && l_pExpert != nullptr) {
        try {
            const qz::olm::WideString l_name(m_Name.data(), m_Name.data() + m_Name.size());
            l_pExpert->notifyItemChanged(l_name, &l_status);
        } catch (...) {
            // Out of memory: this event is lost; the configuration library's thread goes on.
        }
    }
}

void cSystemController::initializeLocation(tStatus* a_pStatus) {
    static_cast<void>(a_pStatus);
}

// Overridden to do nothing, so that a refresh cannot replace the fixed name; the item number given
// to the base is 0.
void cSystemController::refreshName(tStatus* a_pStatus) {
    static_cast<void>(a_pStatus);
}

// Takes no lock, so a refresh can call it while another thread changes the registrations.
uint64_t cSystemController::getControllerItem() {
    return m_ControllerItem.load();
}

} // namespace nQZPXISYSEXPERT_4_0_1
