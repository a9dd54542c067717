// The item-finder interface of the chassis finder and monitor "qzcmmu.dll" and the Brel interface
// library "qzbrelif.dll": the items of one kind, their attributes and, where the library has
// them, device access and firmware update.
//
// One class holds the module handle, the entry points and the item list. Only the list group
// of entry points is required; the other groups are looked for at Load and refused at each call
// that needs one that is absent, so a library without them still lists its items. No lock: each
// wrapper belongs to the one object that uses it.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tStatus.h"
#include "deps/include/qzpxifinder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

// An operation of a group the library does not have.
inline constexpr int32_t kFinderErrGroupAbsent = -52002;
// A list-group entry point that is missing at call time.
inline constexpr int32_t kFinderErrEntryMissing = -52003;

// Every operation with a status does nothing when the status holds an error and records each
// library result in it (the first error stays; a positive result is a warning).
class iFinderWrapper {
public:
    virtual ~iFinderWrapper() = default;

    // Loads the library by its bare file name, else from the install path's "Drivers" folder,
    // resolves the entry points and lists the items of kind a_Kind (item attribute 0).
    virtual void Load(const char* a_pLibraryFileName, uint32_t a_Kind,
                      nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Closes the open list, if any.
    virtual void closeList() = 0;
    // The items listed, in list order.
    virtual void getItems(std::vector<uint64_t>& a_rItems, nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Closes the list (the library is asked even without an open list), then lists anew.
    virtual void refreshList(uint32_t a_Kind, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void getU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t& a_rValue,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    // The text stays owned by the library, valid while it is loaded.
    virtual void getStringAttribute(uint64_t a_Item, uint32_t a_AttributeId, const char*& a_rpText,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void getControllerIDSELMap(uint8_t* a_pMap, uint32_t* a_pSize,
                                       nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void openDevice(uint64_t a_Item, nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Only when the library has the device group.
    virtual void closeDevice(uint64_t a_Item) = 0;
    virtual void getDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double& a_rValue,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void setU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t a_Value,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void setStringAttribute(uint64_t a_Item, uint32_t a_AttributeId,
                                    const std::string& a_Value,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void setDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double a_Value,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void updateFirmware(uint64_t a_Item, const uint8_t* a_pData, uint32_t a_Size,
                                uint32_t a_Force, nQZQUOBES100::tStatus* a_pStatus) = 0;
};

class cFinderWrapper : public iFinderWrapper {
public:
    // Nothing loaded; the owner calls Load.
    cFinderWrapper() = default;
    // Closes an open list and unloads the library.
    ~cFinderWrapper() override;
    cFinderWrapper(const cFinderWrapper&) = delete;
    cFinderWrapper& operator=(const cFinderWrapper&) = delete;

    void Load(const char* a_pLibraryFileName, uint32_t a_Kind,
              nQZQUOBES100::tStatus* a_pStatus) override;
    void closeList() override;
    void getItems(std::vector<uint64_t>& a_rItems, nQZQUOBES100::tStatus* a_pStatus) override;
    void refreshList(uint32_t a_Kind, nQZQUOBES100::tStatus* a_pStatus) override;
    void getU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void getStringAttribute(uint64_t a_Item, uint32_t a_AttributeId, const char*& a_rpText,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void getControllerIDSELMap(uint8_t* a_pMap, uint32_t* a_pSize,
                               nQZQUOBES100::tStatus* a_pStatus) override;
    void openDevice(uint64_t a_Item, nQZQUOBES100::tStatus* a_pStatus) override;
    void closeDevice(uint64_t a_Item) override;
    void getDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double& a_rValue,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void setU32Attribute(uint64_t a_Item, uint32_t a_AttributeId, uint32_t a_Value,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void setStringAttribute(uint64_t a_Item, uint32_t a_AttributeId, const std::string& a_Value,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void setDoubleAttribute(uint64_t a_Item, uint32_t a_AttributeId, double a_Value,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void updateFirmware(uint64_t a_Item, const uint8_t* a_pData, uint32_t a_Size, uint32_t a_Force,
                        nQZQUOBES100::tStatus* a_pStatus) override;

    // Whether the library opens devices and reads their attributes, not only lists its items.
    bool hasDeviceAccess() const { return m_DeviceInterfacePresent && m_DeviceAttributesPresent; }

private:
    // The list group with the caller's status (a missing one is an error); the optional groups
    // each with a status of their own that is discarded, setting their flags.
    void loadEntryPoints(tQzJsonStatus* a_pStatus);
    // Opens a list and keeps the items of the kind; an item that cannot be read is left out.
    void buildItemList(uint32_t a_Kind, nQZQUOBES100::tStatus* a_pStatus);

    auto listEntries();
    auto idselEntries();
    auto deviceEntries();
    auto deviceAttributeEntries();
    auto firmwareEntries();

    bool m_DeviceInterfacePresent = false;
    bool m_DeviceAttributesPresent = false;
    bool m_FirmwareInterfacePresent = false;
    uint64_t m_ListHandle = 0;
    std::vector<uint64_t> m_Items;
    qzdynlib::tModuleHandle m_Module = nullptr;
    tnQZPXIFINDER100_openList m_pfOpenList = nullptr;
    tnQZPXIFINDER100_closeList m_pfCloseList = nullptr;
    tnQZPXIFINDER100_getNthItem m_pfGetNthItem = nullptr;
    tnQZPXIFINDER100_getU32Attribute m_pfGetU32Attribute = nullptr;
    tnQZPXIFINDER100_getStringAttribute m_pfGetStringAttribute = nullptr;
    tnQZPXIFINDER100_getControllerIDSELMap m_pfGetControllerIDSELMap = nullptr;
    tnQZRAVLFINDER100_openDevice m_pfOpenDevice = nullptr;
    tnQZRAVLFINDER100_closeDevice m_pfCloseDevice = nullptr;
    tnQZRAVLFINDER100_getDoubleAttribute m_pfGetDoubleAttribute = nullptr;
    tnQZRAVLFINDER100_setU32Attribute m_pfSetU32Attribute = nullptr;
    tnQZRAVLFINDER100_setStringAttribute m_pfSetStringAttribute = nullptr;
    tnQZRAVLFINDER100_setDoubleAttribute m_pfSetDoubleAttribute = nullptr;
    tnQZRAVLFINDER100_updateFirmware m_pfUpdateFirmware = nullptr;
};

} // namespace nQZPXISYSEXPERT_4_0_1
