// A chassis whose remote controller is built in: one configuration item of both kinds, shown as
// a chassis of its family (PXI-1, Vantor or Cypress) with three additions. The chassis' bag
// carries the Brel link record of the built-in controller, whose link name (0x1D009000) follows
// every link change the configuration API reports; 0x100C000 is attribute 271 less one, locked
// or not; 0x103B000 is 2.
//
// Link changes arrive for any item (the registration has no item filter) on the configuration
// library's thread; the registration is undone at uninitialize, and at destruction by the most
// derived class when its owner left it, so that no callback reaches a half-destroyed object.
#pragma once

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/chassis/iChassis.h"

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/status/statusCodes.h"
#include "foundation/status/tStatus.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace nQZPXISYSEXPERT_4_0_1 {

// The number of the integrated chassis in 0x103B000.
inline constexpr int32_t kIntegratedChassisKind = 2;
inline constexpr uint32_t kTagChassisKind = 0x103B000;

template <class T> class iPxiIntegratedChassis : public T {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tTagList = typename T::tTagList;

    // The family's construction.
    template <class... tArguments>
    explicit iPxiIntegratedChassis(tArguments&&... a_Arguments)
        : T(std::forward<tArguments>(a_Arguments)...) {}

    // The family's initialize, then 0x103B000, the registration for link changes and the
    // built-in controller's link record. Any error stays and fails the initialisation.
    void initialize(tStatus* a_pStatus) override {
        if (a_pStatus->isError()) {
            return;
        }
        T::initialize(a_pStatus);
        setHostLongProperty(this->m_pBag, kTagChassisKind, kIntegratedChassisKind, a_pStatus);
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
            l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiLinkChanged, nullptr, this,
                                                      a_pStatus);
            if (!a_pStatus->isError()) {
                m_LinkChangesRegistered = true;
            }
        }
        uint8_t l_bus = 0;
        uint8_t l_device = 0;
        uint8_t l_function = 0;
        controllerLocation(l_bus, l_device, l_function, a_pStatus);
        this->publishBrelLinkProperties(l_bus, l_device, l_function, a_pStatus);
    }

    // No more link changes, then the family's teardown.
    void uninitialize() override {
        unregisterLinkChanges();
        T::uninitialize();
    }

    // 0x100C000 and 0x1D009000 (the whole tag); any other tag goes to the family.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override {
        if (a_pStatus->isError()) {
            return;
        }
        if (a_Tag == kTagChassisFlags) {
            // The built-in controller is not counted; the trigger lock plays no part.
            uint32_t l_flags = 0;
            if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
                l_pConfigApi->GetAttribute(this->m_Item, kAttributeChassisFlags, l_flags,
                                           a_pStatus);
            }
            setHostLongProperty(this->m_pBag, kTagChassisFlags, static_cast<int32_t>(l_flags - 1),
                                a_pStatus);
            return;
        }
        if (a_Tag == kTagBrelLinkName) {
            uint8_t l_bus = 0;
            uint8_t l_device = 0;
            uint8_t l_function = 0;
            controllerLocation(l_bus, l_device, l_function, a_pStatus);
            this->refreshBrelLinkName(l_bus, l_device, l_function, a_pStatus);
            return;
        }
        T::refreshProperty(a_Tag, a_pStatus);
    }

    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override {
        try {
            T::collectPropertyTags(a_rTags, a_pRecord, a_pStatus);
        } catch (const std::bad_alloc&) {
            nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr,
                                                 __FILE__, __LINE__);
        }
    }

protected:
    // Ends the registration for link changes, if there is one; once it returns, no callback of
    // it runs. Its result plays no part.
    void unregisterLinkChanges() {
        if (!m_LinkChangesRegistered.exchange(false)) {
            return;
        }
        nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = this->getConfigApi();
        if (l_pConfigApi != nullptr) {
            tStatus l_ignored;
            l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiLinkChanged, nullptr, this,
                                                        &l_ignored);
        }
    }

private:
    static constexpr uint32_t kAttributeChassisFlags = 271;

    nQzPxiCfgWrapper::cCfgApiWrapper* configApi(tStatus* a_pStatus) {
        nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = this->getConfigApi();
        if (l_pConfigApi == nullptr && !a_pStatus->isError()) {
            nQZQUOBES100::setStatusWithComponent(a_pStatus,
                                                 nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession,
                                                 nullptr, __FILE__, __LINE__);
        }
        return l_pConfigApi;
    }

    // The PCI location of the chassis' controller; each step only while the status is clean.
    void controllerLocation(uint8_t& a_rBus, uint8_t& a_rDevice, uint8_t& a_rFunction,
                            tStatus* a_pStatus) {
        nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
        if (l_pConfigApi == nullptr) {
            return;
        }
        uint64_t l_controller = 0;
        l_pConfigApi->GetControllerFromChassis(this->m_Item, l_controller, a_pStatus);
        l_pConfigApi->GetDeviceBusDevFunc(l_controller, a_rBus, a_rDevice, a_rFunction, a_pStatus);
    }

    std::atomic<bool> m_LinkChangesRegistered{false};
};

} // namespace nQZPXISYSEXPERT_4_0_1
