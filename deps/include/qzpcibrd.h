/* The PCI bridge library "qzpcibrd.dll": its entry points and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Sessions and bridge references are 32-bit
 * values. Every entry point returns a 32-bit status: 0 success, negative an error.
 *
 * Lists use one size protocol: the count holds the buffer's capacity in elements on entry and
 * the number of elements on return; a null buffer or a capacity below that number answers
 * kQzPciBrdErrBufferTooSmall and writes nothing into the buffer. An empty list needs no buffer.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZPCIBRD_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzPciBrdSuccess = 0,
    kQzPciBrdErrBufferTooSmall = -313002, /* the count or size was set to what is needed */
    kQzPciBrdErrInvalidArgument = -313003,
    kQzPciBrdErrNoSession = -313004, /* unknown or closed session */
    kQzPciBrdErrNotFound = -313005,  /* no such bridge, address, bus or slot path */
    kQzPciBrdErrAttributeNotFound = -313006,
    kQzPciBrdErrBridgeNotOpen = -313007,
    kQzPciBrdErrEntryPointMissing = -313008, /* the wrapper's: an entry point did not resolve */
    kQzPciBrdErrBadSlotPath = -313009,       /* a slot-path text that cannot be read */
    kQzPciBrdErrEepromRefused = -313012      /* the bridge refused the EEPROM image */
};

/* EEPROM update methods. */
enum { kQzPciBrdUpdateMethod1 = 1, kQzPciBrdUpdateMethod2 = 2 };

/* Entry points, in the wrapper's resolution order. */
QZPCIBRD_EXPORT int32_t QzPciBrd_OpenSession(uint32_t a_flags, uint32_t* a_pSession);
QZPCIBRD_EXPORT int32_t QzPciBrd_CloseSession(uint32_t a_session);
/* A null id address matches every id. */
QZPCIBRD_EXPORT int32_t QzPciBrd_FindBridgesByPciIds(uint32_t a_session,
                                                     const uint16_t* a_pVendorId,
                                                     const uint16_t* a_pDeviceId,
                                                     const uint16_t* a_pSubsystemVendorId,
                                                     const uint16_t* a_pSubsystemId,
                                                     uint32_t* a_pBridges, uint32_t* a_pCount);
QZPCIBRD_EXPORT int32_t QzPciBrd_FindBridgeByAddress(uint32_t a_session, uint8_t a_bus,
                                                     uint8_t a_device, uint8_t a_function,
                                                     uint32_t* a_pBridge);
/* The slot path's text form ("MR00:08,1C"; a decimal root or none is read too). */
QZPCIBRD_EXPORT int32_t QzPciBrd_FindBridgeBySlotPath(uint32_t a_session, const char* a_slotPath,
                                                      uint32_t* a_pBridge);
/* The bridge whose secondary bus is a_bus. */
QZPCIBRD_EXPORT int32_t QzPciBrd_FindParentBridgeForBus(uint32_t a_session, uint8_t a_bus,
                                                        uint32_t* a_pBridge);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBridgeParent(uint32_t a_session, uint32_t a_child,
                                                 uint32_t* a_pParent);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBridgeChildren(uint32_t a_session, uint32_t a_parent,
                                                   uint32_t* a_pBridges, uint32_t* a_pCount);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBusChildren(uint32_t a_session, uint8_t a_bus,
                                                uint32_t* a_pBridges, uint32_t* a_pCount);
/* a_pCount counts bytes, one bus number each. */
QZPCIBRD_EXPORT int32_t QzPciBrd_GetRootBuses(uint32_t a_session, uint8_t* a_pBuses,
                                              uint32_t* a_pCount);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBridgeAddress(uint32_t a_session, uint32_t a_bridge,
                                                  uint8_t* a_pBus, uint8_t* a_pDevice,
                                                  uint8_t* a_pFunction);
/* a_pSize: in, the buffer's size in bytes; out, the size the text needs with its terminator. */
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBridgeSlotPath(uint32_t a_session, uint32_t a_bridge,
                                                   char* a_pText, uint32_t* a_pSize);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetBridgeIds(uint32_t a_session, uint32_t a_bridge,
                                              uint16_t* a_pVendorId, uint16_t* a_pDeviceId,
                                              uint16_t* a_pSubsystemVendorId,
                                              uint16_t* a_pSubsystemId);
QZPCIBRD_EXPORT int32_t QzPciBrd_SetAttributeU32(uint32_t a_session, uint32_t a_bridge,
                                                 uint32_t a_attributeId, uint32_t a_value);
QZPCIBRD_EXPORT int32_t QzPciBrd_GetAttributeU32(uint32_t a_session, uint32_t a_bridge,
                                                 uint32_t a_attributeId, uint32_t* a_pValue);
QZPCIBRD_EXPORT int32_t QzPciBrd_OpenBridge(uint32_t a_session, uint32_t a_bridge);
QZPCIBRD_EXPORT int32_t QzPciBrd_CloseBridge(uint32_t a_session, uint32_t a_bridge);
/* Writes a_byteCount bytes of a_pImage into the EEPROM of a bridge opened in the session. */
QZPCIBRD_EXPORT int32_t QzPciBrd_EepromUpdate(uint32_t a_session, uint32_t a_bridge,
                                              uint16_t a_vendorId, uint16_t a_deviceId,
                                              uint32_t a_alwaysOverwrite, uint32_t a_updateMethod,
                                              uint32_t a_byteCount, const uint8_t* a_pImage);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tQzPciBrd_OpenSession)(uint32_t, uint32_t*);
typedef int32_t (*tQzPciBrd_CloseSession)(uint32_t);
typedef int32_t (*tQzPciBrd_FindBridgesByPciIds)(uint32_t, const uint16_t*, const uint16_t*,
                                                 const uint16_t*, const uint16_t*, uint32_t*,
                                                 uint32_t*);
typedef int32_t (*tQzPciBrd_FindBridgeByAddress)(uint32_t, uint8_t, uint8_t, uint8_t, uint32_t*);
typedef int32_t (*tQzPciBrd_FindBridgeBySlotPath)(uint32_t, const char*, uint32_t*);
typedef int32_t (*tQzPciBrd_FindParentBridgeForBus)(uint32_t, uint8_t, uint32_t*);
typedef int32_t (*tQzPciBrd_GetBridgeParent)(uint32_t, uint32_t, uint32_t*);
typedef int32_t (*tQzPciBrd_GetBridgeChildren)(uint32_t, uint32_t, uint32_t*, uint32_t*);
typedef int32_t (*tQzPciBrd_GetBusChildren)(uint32_t, uint8_t, uint32_t*, uint32_t*);
typedef int32_t (*tQzPciBrd_GetRootBuses)(uint32_t, uint8_t*, uint32_t*);
typedef int32_t (*tQzPciBrd_GetBridgeAddress)(uint32_t, uint32_t, uint8_t*, uint8_t*, uint8_t*);
typedef int32_t (*tQzPciBrd_GetBridgeSlotPath)(uint32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*tQzPciBrd_GetBridgeIds)(uint32_t, uint32_t, uint16_t*, uint16_t*, uint16_t*,
                                          uint16_t*);
typedef int32_t (*tQzPciBrd_SetAttributeU32)(uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tQzPciBrd_GetAttributeU32)(uint32_t, uint32_t, uint32_t, uint32_t*);
typedef int32_t (*tQzPciBrd_OpenBridge)(uint32_t, uint32_t);
typedef int32_t (*tQzPciBrd_CloseBridge)(uint32_t, uint32_t);
typedef int32_t (*tQzPciBrd_EepromUpdate)(uint32_t, uint32_t, uint16_t, uint16_t, uint32_t,
                                          uint32_t, uint32_t, const uint8_t*);

#ifdef __cplusplus
}
#endif
