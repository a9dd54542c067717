// The PCI bridge library "qzpcibrd.dll" loaded by name, with its 18 entry points.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"
#include "foundation/status/tQzJsonStatus.h"
#include "deps/include/qzpcibrd.h"

#include <cstdint>

namespace nQzPciBrdWrapper_15_0 {

using nQzPxiDriverTools_1_0::cSlotPath;

// Each operation calls its entry point with the caller's arguments and returns its result; an
// entry point that did not resolve answers -313008 without a call, except the two close entry
// points, which then answer 0.
class cPciBrdDynLib {
public:
    static constexpr int32_t kBufferTooSmall = kQzPciBrdErrBufferTooSmall;
    static constexpr int32_t kEntryPointMissing = kQzPciBrdErrEntryPointMissing;

    // Loads the library and resolves its entry points in order into the status (-52005 from
    // the loader, or -313008 at line 195 when the load left the status clean but an entry point
    // is null). With an error already held nothing is loaded.
    explicit cPciBrdDynLib(tQzJsonStatus* a_pStatus);
    // Unloads the library.
    virtual ~cPciBrdDynLib();
    cPciBrdDynLib(const cPciBrdDynLib&) = delete;
    cPciBrdDynLib& operator=(const cPciBrdDynLib&) = delete;

    virtual int32_t OpenSession(uint32_t a_Flags, uint32_t* a_pSession);
    virtual int32_t CloseSession(uint32_t a_Session);
    virtual int32_t FindBridgesByPciIds(uint32_t a_Session, const uint16_t* a_pVendorId,
                                        const uint16_t* a_pDeviceId,
                                        const uint16_t* a_pSubsystemVendorId,
                                        const uint16_t* a_pSubsystemId, uint32_t* a_pBridges,
                                        uint32_t* a_pCount);
    virtual int32_t FindBridgeByAddress(uint32_t a_Session, uint8_t a_Bus, uint8_t a_Device,
                                        uint8_t a_Function, uint32_t* a_pBridge);
    // Passes the slot path's text form; when it cannot be made, that failure's code is returned
    // and the library is not called.
    virtual int32_t FindBridgeBySlotPath(uint32_t a_Session, const cSlotPath& a_rSlotPath,
                                         uint32_t* a_pBridge);
    virtual int32_t FindParentBridgeForBus(uint32_t a_Session, uint8_t a_Bus, uint32_t* a_pBridge);
    virtual int32_t GetBridgeParent(uint32_t a_Session, uint32_t a_Child, uint32_t* a_pParent);
    virtual int32_t GetBridgeChildren(uint32_t a_Session, uint32_t a_Parent, uint32_t* a_pBridges,
                                      uint32_t* a_pCount);
    virtual int32_t GetBusChildren(uint32_t a_Session, uint8_t a_Bus, uint32_t* a_pBridges,
                                   uint32_t* a_pCount);
    virtual int32_t GetRootBuses(uint32_t a_Session, uint8_t* a_pBuses, uint32_t* a_pCount);
    virtual int32_t GetBridgeAddress(uint32_t a_Session, uint32_t a_Bridge, uint8_t* a_pBus,
                                     uint8_t* a_pDevice, uint8_t* a_pFunction);
    // Asks the text's size, then the text, and parses it into a_rSlotPath. A first answer other
    // than -313002 and a negative second one are returned as they came; otherwise the parse's
    // code (-52000 when the text's buffer cannot be had). The slot path changes only when the
    // text was read.
    virtual int32_t GetBridgeSlotPath(uint32_t a_Session, uint32_t a_Bridge,
                                      cSlotPath& a_rSlotPath);
    virtual int32_t GetBridgeIds(uint32_t a_Session, uint32_t a_Bridge, uint16_t* a_pVendorId,
                                 uint16_t* a_pDeviceId, uint16_t* a_pSubsystemVendorId,
                                 uint16_t* a_pSubsystemId);
    virtual int32_t SetAttributeU32(uint32_t a_Session, uint32_t a_Bridge, uint32_t a_AttributeId,
                                    uint32_t a_Value);
    virtual int32_t GetAttributeU32(uint32_t a_Session, uint32_t a_Bridge, uint32_t a_AttributeId,
                                    uint32_t* a_pValue);
    virtual int32_t OpenBridge(uint32_t a_Session, uint32_t a_Bridge);
    virtual int32_t CloseBridge(uint32_t a_Session, uint32_t a_Bridge);
    virtual int32_t EepromUpdate(uint32_t a_Session, uint32_t a_Bridge, uint16_t a_VendorId,
                                 uint16_t a_DeviceId, uint32_t a_AlwaysOverwrite,
                                 uint32_t a_UpdateMethod, uint32_t a_ByteCount,
                                 const uint8_t* a_pImage);

private:
    // The entry points in resolution order.
    auto entries();

    qzdynlib::tModuleHandle m_Module = nullptr;
    tQzPciBrd_OpenSession m_pfOpenSession = nullptr;
    tQzPciBrd_CloseSession m_pfCloseSession = nullptr;
    tQzPciBrd_FindBridgesByPciIds m_pfFindBridgesByPciIds = nullptr;
    tQzPciBrd_FindBridgeByAddress m_pfFindBridgeByAddress = nullptr;
    tQzPciBrd_FindBridgeBySlotPath m_pfFindBridgeBySlotPath = nullptr;
    tQzPciBrd_FindParentBridgeForBus m_pfFindParentBridgeForBus = nullptr;
    tQzPciBrd_GetBridgeParent m_pfGetBridgeParent = nullptr;
    tQzPciBrd_GetBridgeChildren m_pfGetBridgeChildren = nullptr;
    tQzPciBrd_GetBusChildren m_pfGetBusChildren = nullptr;
    tQzPciBrd_GetRootBuses m_pfGetRootBuses = nullptr;
    tQzPciBrd_GetBridgeAddress m_pfGetBridgeAddress = nullptr;
    tQzPciBrd_GetBridgeSlotPath m_pfGetBridgeSlotPath = nullptr;
    tQzPciBrd_GetBridgeIds m_pfGetBridgeIds = nullptr;
    tQzPciBrd_SetAttributeU32 m_pfSetAttributeU32 = nullptr;
    tQzPciBrd_GetAttributeU32 m_pfGetAttributeU32 = nullptr;
    tQzPciBrd_OpenBridge m_pfOpenBridge = nullptr;
    tQzPciBrd_CloseBridge m_pfCloseBridge = nullptr;
    tQzPciBrd_EepromUpdate m_pfEepromUpdate = nullptr;
};

} // namespace nQzPciBrdWrapper_15_0
