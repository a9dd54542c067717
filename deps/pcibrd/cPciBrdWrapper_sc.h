// A session of the PCI bridge library "qzpcibrd.dll": finding bridges by ids, address, slot path
// or bus, walking the bridge tree, bridge attributes and EEPROM updates.
//
// The system cache keeps one for the objects; controller, GPIB-port and firmware code make
// short-lived ones. The session holds no lock: one thread at a time.
#pragma once

#include "deps/pcibrd/cPciBrdDynLib.h"

#include <cstdint>
#include <vector>

namespace nQzPciBrdWrapper_15_0 {

// The last argument is the JSON status, except where an operation has none.
class iPciBrdWrapper_sc {
public:
    virtual ~iPciBrdWrapper_sc() = default;

    virtual void OpenSession(uint32_t a_Flags, tQzJsonStatus* a_pStatus) = 0;
    virtual void CloseSession() = 0;
    virtual bool IsOpen() const = 0;
    virtual void FindBridgesByPciIds(const uint16_t* a_pVendorId, const uint16_t* a_pDeviceId,
                                     const uint16_t* a_pSubsystemVendorId,
                                     const uint16_t* a_pSubsystemId,
                                     std::vector<uint32_t>& a_rBridges,
                                     tQzJsonStatus* a_pStatus) = 0;
    virtual void FindBridgeByAddress(uint8_t a_Bus, uint8_t a_Device, uint8_t a_Function,
                                     uint32_t& a_rBridge, tQzJsonStatus* a_pStatus) = 0;
    virtual void FindBridgeBySlotPath(const cSlotPath& a_rSlotPath, uint32_t& a_rBridge,
                                      tQzJsonStatus* a_pStatus) = 0;
    virtual void FindParentBridgeForBus(uint8_t a_Bus, uint32_t& a_rBridge,
                                        tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBridgeParent(uint32_t a_Child, uint32_t& a_rParent,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBridgeChildren(uint32_t a_Parent, std::vector<uint32_t>& a_rChildren,
                                   tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBusChildren(uint8_t a_Bus, std::vector<uint32_t>& a_rChildren,
                                tQzJsonStatus* a_pStatus) = 0;
    virtual void GetRootBuses(std::vector<uint8_t>& a_rBuses, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBridgeAddress(uint32_t a_Bridge, uint8_t& a_rBus, uint8_t& a_rDevice,
                                  uint8_t& a_rFunction, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBridgeSlotPath(uint32_t a_Bridge, cSlotPath& a_rSlotPath,
                                   tQzJsonStatus* a_pStatus) = 0;
    virtual void GetBridgeIds(uint32_t a_Bridge, uint16_t* a_pVendorId, uint16_t* a_pDeviceId,
                              uint16_t* a_pSubsystemVendorId, uint16_t* a_pSubsystemId,
                              tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId, uint32_t a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId, uint32_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void OpenBridge(uint32_t a_Bridge, tQzJsonStatus* a_pStatus) = 0;
    virtual void CloseBridge(uint32_t a_Bridge) = 0;
    virtual void EepromUpdate(uint32_t a_Bridge, uint16_t a_VendorId, uint16_t a_DeviceId,
                              uint32_t a_AlwaysOverwrite, uint32_t a_UpdateMethod,
                              uint32_t a_ByteCount, const uint8_t* a_pImage,
                              tQzJsonStatus* a_pStatus) = 0;
};

// Every operation with a status does nothing when it holds an error; otherwise it reports a
// non-zero result of the library with the call's text (file "cpcibrdwrapper_sc").
class cPciBrdWrapper_sc : public iPciBrdWrapper_sc {
public:
    static constexpr uint32_t kNoSession = 0xFFFFFFFF;

    // No session; the library is loaded with the owner's status (cPciBrdDynLib).
    explicit cPciBrdWrapper_sc(tQzJsonStatus* a_pStatus) : m_PciBrdDynLib(a_pStatus) {}
    // Closes an open session, then unloads the library.
    ~cPciBrdWrapper_sc() override;
    cPciBrdWrapper_sc(const cPciBrdWrapper_sc&) = delete;
    cPciBrdWrapper_sc& operator=(const cPciBrdWrapper_sc&) = delete;

    // Closes an open session first; open once the status holds no error afterwards.
    void OpenSession(uint32_t a_Flags, tQzJsonStatus* a_pStatus) override;
    // Closed afterwards whatever the library answers; reports nothing.
    void CloseSession() override;
    bool IsOpen() const override { return m_IsOpen; }

    // The lists are size queries: a_r... is replaced by the library's list when it has
    // elements, and left as it was when it is empty or the query fails.
    void FindBridgesByPciIds(const uint16_t* a_pVendorId, const uint16_t* a_pDeviceId,
                             const uint16_t* a_pSubsystemVendorId, const uint16_t* a_pSubsystemId,
                             std::vector<uint32_t>& a_rBridges, tQzJsonStatus* a_pStatus) override;
    void FindBridgeByAddress(uint8_t a_Bus, uint8_t a_Device, uint8_t a_Function,
                             uint32_t& a_rBridge, tQzJsonStatus* a_pStatus) override;
    void FindBridgeBySlotPath(const cSlotPath& a_rSlotPath, uint32_t& a_rBridge,
                              tQzJsonStatus* a_pStatus) override;
    void FindParentBridgeForBus(uint8_t a_Bus, uint32_t& a_rBridge,
                                tQzJsonStatus* a_pStatus) override;
    void GetBridgeParent(uint32_t a_Child, uint32_t& a_rParent, tQzJsonStatus* a_pStatus) override;
    void GetBridgeChildren(uint32_t a_Parent, std::vector<uint32_t>& a_rChildren,
                           tQzJsonStatus* a_pStatus) override;
    void GetBusChildren(uint8_t a_Bus, std::vector<uint32_t>& a_rChildren,
                        tQzJsonStatus* a_pStatus) override;
    void GetRootBuses(std::vector<uint8_t>& a_rBuses, tQzJsonStatus* a_pStatus) override;
    void GetBridgeAddress(uint32_t a_Bridge, uint8_t& a_rBus, uint8_t& a_rDevice,
                          uint8_t& a_rFunction, tQzJsonStatus* a_pStatus) override;
    void GetBridgeSlotPath(uint32_t a_Bridge, cSlotPath& a_rSlotPath,
                           tQzJsonStatus* a_pStatus) override;
    void GetBridgeIds(uint32_t a_Bridge, uint16_t* a_pVendorId, uint16_t* a_pDeviceId,
                      uint16_t* a_pSubsystemVendorId, uint16_t* a_pSubsystemId,
                      tQzJsonStatus* a_pStatus) override;
    void SetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId, uint32_t a_Value,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId, uint32_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void OpenBridge(uint32_t a_Bridge, tQzJsonStatus* a_pStatus) override;
    // The result is not reported.
    void CloseBridge(uint32_t a_Bridge) override;
    void EepromUpdate(uint32_t a_Bridge, uint16_t a_VendorId, uint16_t a_DeviceId,
                      uint32_t a_AlwaysOverwrite, uint32_t a_UpdateMethod, uint32_t a_ByteCount,
                      const uint8_t* a_pImage, tQzJsonStatus* a_pStatus) override;

private:
    uint32_t m_Session = kNoSession;
    bool m_IsOpen = false;
    cPciBrdDynLib m_PciBrdDynLib;
};

} // namespace nQzPciBrdWrapper_15_0
