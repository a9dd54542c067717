// The local-system item "PXISystemController" that the system cache keeps while no embedded
// controller is the local system. It has no configuration item of its own: it follows the first
// embedded-controller component (kind mask 0x14) of the configuration API for the chassis number
// and the trigger tags, and tells the host when that controller or the selection changes.
#pragma once

#include "source/object_hierarchy/system/iLocalSystem.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace nQZPXISYSEXPERT_4_0_1 {

class cSystemController : public iLocalSystem {
public:
    // The item-type mask of the controllers it follows.
    static constexpr uint32_t kControllerMask = 0x14;

    cSystemController(cPxiSystemCache* a_pParent, tStatus* a_pStatus);
    ~cSystemController() override;

    // The cache's maker (see cacheSeams.h); installed by this target's registrar.
    static iObject* create(cPxiSystemCache* a_pParent, tStatus* a_pStatus);

    // Waits for the built event; kind 3 adopts the controller item (registering for it), kind
    // 4 forgets it; then refreshes what the kind concerns and tells the host. Errors are
    // dropped.
    void onNotification(const nQzPxiCfgWrapper::tCfgApiNotification* a_pNotification) override;
    // Registers for added controllers, finds the first one, registers for its changes, then
    // publishes the local system's and its own tags and refreshes.
    void initialize(tStatus* a_pStatus) override;
    // Every registration undone, then the base teardown.
    void uninitialize() override;
    // The name is fixed; there is no location.
    void initializeLocation(tStatus* a_pStatus) override;
    void refreshName(tStatus* a_pStatus) override;
    // The controller item, or 0 when none is known.
    uint64_t getControllerItem() override;

    // The kind-5 and kind-4 registrations for the controller item; nothing when made already or
    // without an item. A failed kind 4 undoes kind 5.
    void registerControllerNotifications(tStatus* a_pStatus);
    // Both undone when made; each result merged.
    void unregisterControllerNotifications(tStatus* a_pStatus);

protected:
    bool collectsBaseTags() const override { return false; }

private:
    void registerLocked(tStatus* a_pStatus);
    void unregisterLocked(tStatus* a_pStatus);

    // Guards the registration state. Registrations change under it only on the configuration
    // library's thread or before the built event; uninitialize holds it only to take the state,
    // never while it waits for a callback.
    std::mutex m_ControllerLock;
    bool m_ControllerNotificationsRegistered = false;
    nQzPxiCfgWrapper::tCfgApiNotificationFilter m_ControllerRegistration{};
    // Read by refreshes on host threads.
    std::atomic<uint64_t> m_ControllerItem{0};
    bool m_AddedRegistered = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
