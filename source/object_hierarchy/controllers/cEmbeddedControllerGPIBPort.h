// The GPIB interface built into the maker's embedded controllers: a host item without a
// configuration item of its own. The system cache makes it beside the one embedded controller
// (through the maker this file installs), it uses the controller's item, and it goes with the
// controller. It publishes a fixed identity, the controller's chassis name, its category and the
// PCI location of the interface, worked out once from the interface's slot path: the controller
// driver's device table, else the controller's hardware description.
#pragma once

#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/iObject.h"

#include "foundation/pxidrivertools/slotpath/cSlotPath.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryGpibPort = 0x200000;

class cEmbeddedControllerGPIBPort : public iObject {
public:
    static constexpr char kGpibPortFile[] =
        "source\\object_hierarchy\\controllers\\cEmbeddedControllerGPIBPort";
    // Not exactly one embedded controller; a controller of another vendor.
    static constexpr uint32_t kNotOneControllerLine = 421;
    static constexpr uint32_t kForeignVendorLine = 60;

    // The controller driver's device table: a kind per entry (2 is the GPIB interface) and the
    // entry's slot-path text. A driver that never ends its table is read this far only.
    static constexpr uint32_t kAttributeDeviceKind = 0x2002BC00;
    static constexpr uint32_t kAttributeDeviceSlotPath = 0x1002BD00;
    static constexpr uint32_t kDeviceKindGpib = 2;
    static constexpr uint32_t kDeviceTableLimit = 256;
    // The bus behind a PCI bridge.
    static constexpr uint32_t kAttributeBridgeBus = 0x20000300;

    // Fails with E_FAIL unless the configuration API lists exactly one embedded controller and
    // its vendor is the maker; then finds the slot path. The owner deletes a failed object.
    cEmbeddedControllerGPIBPort(cPxiSystemCache* a_pParent, tStatus* a_pStatus);
    ~cEmbeddedControllerGPIBPort() override;

    // The base's initialize, then the fixed identity tags.
    void initialize(tStatus* a_pStatus) override;
    // The chassis name 0x100A000; every other tag records 1 (not handled).
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // Bus, device and function of the interface from its slot path; takes the path's first hop.
    void initializeLocation(tStatus* a_pStatus) override;
    // The fixed item name, cPxiSystemCache::kGpibPortName.
    void refreshName(tStatus* a_pStatus) override;
    // 0x100A000 only.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

    // Fills m_SlotPath from the driver's device table, or else from the "GPIBPortSlotPath" of
    // the controller's description (-313328 without a database, the database's error or -52006
    // without a description, -52003 for one of another kind, -52002 without the key).
    void findSlotPath(tStatus* a_pStatus);

    // The cache's maker of the port (cacheSeams.h); installed at static initialisation.
    static iObject* make(cPxiSystemCache* a_pCache, tStatus* a_pStatus);

    uint64_t getControllerItem() const { return m_ControllerItem; }

private:
    // The description's slot path, when the driver does not know the interface.
    void findSlotPathInDescription(tStatus* a_pStatus);

    const uint64_t m_ControllerItem;
    nQzPxiDriverTools_1_0::cSlotPath m_SlotPath;
};

} // namespace nQZPXISYSEXPERT_4_0_1
