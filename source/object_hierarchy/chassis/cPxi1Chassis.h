// The first-generation PXI chassis: no chassis-management controller, so the configuration API's
// item is all there is of it, with two additions.
//
// A chassis that does not identify itself gets its model from the user: the chassis offers the
// models of the hardware-description database's chassis descriptions (0xB018000) and writes the
// choice back to the configuration API, which then reports the chassis anew. Until then the
// chassis is unidentified: its configuration is locked and it shows "Unidentified Chassis".
//
// A chassis monitor that the chassis finder "qzcmmu.dll" lists at the PCI address of one of the
// chassis' components gives the backplane voltages, fans and temperatures; each refresh of them
// opens the monitor's device and closes it again.
#pragma once

#include "source/object_hierarchy/chassis/iChassis.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cFinderWrapper;

// The choices of the model that a chassis offers and accepts.
inline constexpr uint32_t kTagSelectableModels = 0xB018000;
inline constexpr char kUnidentifiedChassis[] = "Unidentified Chassis";

// The monitor's sensor families; the low 12 bits of a tag are the sensor's position.
inline constexpr uint32_t kTagVoltageSensorCount = 0x105B000;
inline constexpr uint32_t kTagVoltageSensorName = 0x105C000;
inline constexpr uint32_t kTagFanCount = 0x1061000;
inline constexpr uint32_t kTagFanName = 0x1062000;
inline constexpr uint32_t kTagFanSpeed = 0x1063000;
inline constexpr uint32_t kTagTemperatureSensorCount = 0x1064000;
inline constexpr uint32_t kTagTemperatureSensorName = 0x1065000;

class cPxi1Chassis : public iChassis {
public:
    cPxi1Chassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    // Releases the finder (the last holder unloads it).
    ~cPxi1Chassis() override;

    // The factory of object-type code 8: items with the PXI chassis flag.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_ItemTypeFlags,
                           tStatus* a_pStatus);

    // The chassis base's initialize and the constant tags; the selectable models for a chassis
    // whose model the user chooses; then the monitor, whose absence or failure the caller never
    // sees.
    void initialize(tStatus* a_pStatus) override;
    // Vendor, model and, for an unidentified chassis, its names; the monitor's sensor families;
    // any other tag goes to the chassis base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The fourteen sensor families, read on every read of the chassis' properties.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // The model: only where the user chooses it, only while the maker's resource manager is
    // active, and only one of the offered models (or none).
    void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                          std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Identifies the chassis with the chosen description and asks for a re-run.
    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override;
    // The chassis item's PCI bus, device and function.
    void initializeLocation(tStatus* a_pStatus) override;
    // The chassis base's tags, then vendor and model.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    // 1, the PXI category.
    void initializeCategory(tStatus* a_pStatus) override;

    // The finder item at the PCI address of the first component (kind 512) of this chassis; the
    // last one listed there wins. 0 when there is none.
    void findFinderItem(uint64_t& a_rItem, tStatus* a_pStatus);
    // Publishes the values of a sensor family: position a_Index, or (index 0) every position
    // below the group's count. Forms: 2 unsigned, 3 signed, 5 double; another form and a
    // position beyond the group record 0x80070057.
    void refreshFinderValues(uint32_t a_Form, uint32_t a_AttributeBase, uint32_t a_Index,
                             uint32_t a_CountAttribute, uint32_t a_TagBase, tStatus* a_pStatus);
    // Publishes the names of a sensor family, in the same way.
    void refreshSensorNames(uint32_t a_TagBase, uint32_t a_CountAttribute, uint32_t a_Index,
                            tStatus* a_pStatus);

    // The monitor's finder item, 0 without one.
    uint64_t getFinderItem() const { return m_FinderItem; }
    // Forgets the models read from the database, so that the next chassis that offers models
    // reads it again (for a process that changes its database: tests).
    static void discardSelectableModels();

private:
    void publishSelectableModels();
    void refreshModel(tStatus* a_pStatus);
    void refreshSensor(uint32_t a_Family, uint32_t a_Index, tStatus* a_pStatus);
    void validateModel(IkzSysPropertyBag4* a_pWritten, std::u16string& a_rMessage,
                       tStatus* a_pStatus);
    void commitModel(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);
    // The unsigned configuration attribute 277 in a_pFormat's %u.
    void refreshUnidentifiedName(uint32_t a_Tag, const char* a_pFormat, tStatus* a_pStatus);

    std::shared_ptr<cFinderWrapper> m_Finder;
    uint64_t m_FinderItem = 0;
};

} // namespace nQZPXISYSEXPERT_4_0_1
