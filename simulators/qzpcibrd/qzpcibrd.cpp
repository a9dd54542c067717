// The exported entry points of the simulated "qzpcibrd.dll".
#include "simulators/qzpcibrd/cPciBrdSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cPciBrdSimulator g_simulator;

} // namespace

extern "C" {

// This and the other entry points keep no state: each passes its arguments to g_simulator and
// returns the code unchanged, so a session opened here is the one the later calls find. Null
// pointers are passed on as they come and are left to the simulator to judge.
int32_t QzPciBrd_OpenSession(uint32_t a_flags, uint32_t* a_pSession) {
    return g_simulator.openSession(a_flags, a_pSession);
}

int32_t QzPciBrd_CloseSession(uint32_t a_session) {
    return g_simulator.closeSession(a_session);
}

int32_t QzPciBrd_FindBridgesByPciIds(uint32_t a_session, const uint16_t* a_pVendorId,
                                     const uint16_t* a_pDeviceId,
                                     const uint16_t* a_pSubsystemVendorId,
                                     const uint16_t* a_pSubsystemId, uint32_t* a_pBridges,
                                     uint32_t* a_pCount) {
    // The position in the array carries the meaning: vendor, device, subsystem vendor, subsystem.
    // QzPciBrd_GetBridgeIds packs its pointers in the same order, so the two arrays must stay
    // alike. Pointers are packed, not values, so a null argument is still null in the simulator.
    const uint16_t* const l_ids[4] = {a_pVendorId, a_pDeviceId, a_pSubsystemVendorId,
                                      a_pSubsystemId};
    return g_simulator.findByIds(a_session, l_ids, a_pBridges, a_pCount);
}

// For bus 3, device 28, function 1 the journal shows the attribute 0x031C01.
int32_t QzPciBrd_FindBridgeByAddress(uint32_t a_session, uint8_t a_bus, uint8_t a_device,
                                     uint8_t a_function, uint32_t* a_pBridge) {
    return g_simulator.findByAddress(a_session, a_bus, a_device, a_function, a_pBridge);
}

int32_t QzPciBrd_FindBridgeBySlotPath(uint32_t a_session, const char* a_slotPath,
                                      uint32_t* a_pBridge) {
    return g_simulator.findBySlotPath(a_session, a_slotPath, a_pBridge);
}

// Starts from a bus number where QzPciBrd_GetBridgeParent starts from a bridge. For a bridge whose
// "bus" is 4, both lead to the bridge whose "secondaryBus" is 4.
int32_t QzPciBrd_FindParentBridgeForBus(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridge) {
    return g_simulator.parentForBus(a_session, a_bus, a_pBridge);
}

int32_t QzPciBrd_GetBridgeParent(uint32_t a_session, uint32_t a_child, uint32_t* a_pParent) {
    return g_simulator.bridgeParent(a_session, a_child, a_pParent);
}

int32_t QzPciBrd_GetBridgeChildren(uint32_t a_session, uint32_t a_parent, uint32_t* a_pBridges,
                                   uint32_t* a_pCount) {
    return g_simulator.bridgeChildren(a_session, a_parent, a_pBridges, a_pCount);
}

// For a bridge whose "secondaryBus" is 5, bus 5 gives the same list here as
// QzPciBrd_GetBridgeChildren gives for that bridge.
int32_t QzPciBrd_GetBusChildren(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridges,
                                uint32_t* a_pCount) {
    return g_simulator.busChildren(a_session, a_bus, a_pBridges, a_pCount);
}

int32_t QzPciBrd_GetRootBuses(uint32_t a_session, uint8_t* a_pBuses, uint32_t* a_pCount) {
    return g_simulator.rootBuses(a_session, a_pBuses, a_pCount);
}

int32_t QzPciBrd_GetBridgeAddress(uint32_t a_session, uint32_t a_bridge, uint8_t* a_pBus,
                                  uint8_t* a_pDevice, uint8_t* a_pFunction) {
    return g_simulator.bridgeAddress(a_session, a_bridge, a_pBus, a_pDevice, a_pFunction);
}

int32_t QzPciBrd_GetBridgeSlotPath(uint32_t a_session, uint32_t a_bridge, char* a_pText,
                                   uint32_t* a_pSize) {
    return g_simulator.bridgeSlotPath(a_session, a_bridge, a_pText, a_pSize);
}

int32_t QzPciBrd_GetBridgeIds(uint32_t a_session, uint32_t a_bridge, uint16_t* a_pVendorId,
                              uint16_t* a_pDeviceId, uint16_t* a_pSubsystemVendorId,
                              uint16_t* a_pSubsystemId) {
    // The array lives only for this call, but its elements are the caller's own variables, so the
    // simulator writes the results straight into them and nothing is copied back.
    uint16_t* const l_ids[4] = {a_pVendorId, a_pDeviceId, a_pSubsystemVendorId, a_pSubsystemId};
    return g_simulator.bridgeIds(a_session, a_bridge, l_ids);
}

int32_t QzPciBrd_SetAttributeU32(uint32_t a_session, uint32_t a_bridge, uint32_t a_attributeId,
                                 uint32_t a_value) {
    return g_simulator.setAttribute(a_session, a_bridge, a_attributeId, a_value);
}

int32_t QzPciBrd_GetAttributeU32(uint32_t a_session, uint32_t a_bridge, uint32_t a_attributeId,
                                 uint32_t* a_pValue) {
    return g_simulator.getAttribute(a_session, a_bridge, a_attributeId, a_pValue);
}

int32_t QzPciBrd_OpenBridge(uint32_t a_session, uint32_t a_bridge) {
    return g_simulator.openBridge(a_session, a_bridge);
}

// Takes back a single open: after two opens of a bridge, the first close still leaves it open for
// QzPciBrd_EepromUpdate and the second ends that.
int32_t QzPciBrd_CloseBridge(uint32_t a_session, uint32_t a_bridge) {
    return g_simulator.closeBridge(a_session, a_bridge);
}

// The caller gets here by QzPciBrd_OpenSession and then QzPciBrd_OpenBridge with the same session;
// an open made in another session does not count.
int32_t QzPciBrd_EepromUpdate(uint32_t a_session, uint32_t a_bridge, uint16_t a_vendorId,
                              uint16_t a_deviceId, uint32_t a_alwaysOverwrite,
                              uint32_t a_updateMethod, uint32_t a_byteCount,
                              const uint8_t* a_pImage) {
    return g_simulator.eepromUpdate(a_session, a_bridge, a_vendorId, a_deviceId, a_alwaysOverwrite,
                                    a_updateMethod, a_byteCount, a_pImage);
}

} // extern "C"
