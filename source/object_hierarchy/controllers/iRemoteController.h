// The base of the system controllers that sit in slot 1 of a chassis and are driven from another
// computer over a cabled Brel link: identity, chassis and slot names, the PCI location and the
// name of the link that leads to the controller. The PXI-1 remote controller derives from it
// directly, the PXI Express one through iPxieController<iRemoteController>.
//
// Besides the object base's registration it registers for the link changes (kind 7) of its item,
// on which the object base refreshes the link alias 0x1D009000.
#pragma once

#include "source/object_hierarchy/iObject.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class iRemoteController : public iObject {
public:
    static constexpr char kUnknownVendor[] = "Unknown Vendor";
    static constexpr char kUnknownModel[] = "Unknown Model";

    iRemoteController(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    // Undoes a link-change registration that uninitialize did not.
    ~iRemoteController() override;

    // The base's initialize, the link-change registration, the constant tags, vendor and model
    // (or their "Unknown" texts), slot number and flag, then the Brel link properties of the
    // item's PCI location, or the "BRELLINKB<bus>D<device>" label when the Brel manager has
    // none to give.
    void initialize(tStatus* a_pStatus) override;
    // The link-change registration undone, then the base's.
    void uninitialize() override;
    // The chassis name, the slot name "PXI<n>Slot1" (or "PXISlot1") and the link alias; the
    // rest goes to the object base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The item's bus, device and function; 0, 0, 0 when the configuration knows none.
    void initializeLocation(tStatus* a_pStatus) override;
    // The base's tags and the chassis name.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;

    // "BRELLINKB%02xD%02x": the label of a link the Brel manager does not describe.
    static std::string linkLabel(uint32_t a_Bus, uint32_t a_Device);

private:
    void unregisterLinkChanges();

    bool m_LinkChangesRegistered = false;
    nQzPxiCfgWrapper::tCfgApiNotificationFilter m_LinkFilter{};
};

} // namespace nQZPXISYSEXPERT_4_0_1
