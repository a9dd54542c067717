/* The PXI configuration library "qzpxicfgapi.dll": its entry points, records and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Every entry point returns a 32-bit status:
 * 0 success, negative an error, positive a warning.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZPXICFGAPI_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzPxiCfgApiSuccess = 0,
    kQzPxiCfgApiWarning = 313031,
    kQzPxiCfgApiErrBufferTooSmall = -313032, /* the size or count was set to what is needed */
    kQzPxiCfgApiErrValueAbsent = -313037,
    kQzPxiCfgApiErrInvalidArgument = -313038,
    kQzPxiCfgApiErrNotFound = -313040, /* no such item or registration */
    kQzPxiCfgApiErrNoSession = -313041,
    kQzPxiCfgApiErrAttributeNotFound = -313049
};

/* Notification kinds. */
enum {
    kQzPxiCfgApiItemAdded = 3,
    kQzPxiCfgApiItemRemoved = 4,
    kQzPxiCfgApiAttributesChanged = 5,
    kQzPxiCfgApiItemChanged = 6,
    kQzPxiCfgApiLinkChanged = 7
};

/* Item-type flags that the library itself interprets (the system knows more). */
enum {
    kQzPxiCfgApiPxiChassis = 0x01,
    kQzPxiCfgApiPxieChassis = 0x02,
    kQzPxiCfgApiPxiEmbeddedController = 0x04,
    kQzPxiCfgApiPxiRemoteController = 0x08,
    kQzPxiCfgApiPxieEmbeddedController = 0x10,
    kQzPxiCfgApiPxieRemoteController = 0x20,
    kQzPxiCfgApiChassisMask = 0x2000003,
    kQzPxiCfgApiControllerMask = 0x3C,
    kQzPxiCfgApiEmbeddedControllerMask = 0x14,
    kQzPxiCfgApiPeripheralMask = 0xEC0
};

/* Attribute ids the library itself interprets. */
enum {
    kQzPxiCfgApiAttrVendor = 256,
    kQzPxiCfgApiAttrModel = 257,
    kQzPxiCfgApiAttrKindFlags = 258, /* u32: the item-type flags */
    kQzPxiCfgApiAttrChassisNumber = 260,
    /* u64: the chassis item at the other end of the chassis' port 0 and port 1 link;
     * -313037 when the port has no link */
    kQzPxiCfgApiAttrPort0Link = 289,
    kQzPxiCfgApiAttrPort1Link = 290
};

/* The record handed to a callback; valid during the callback. */
typedef struct tQzPxiCfgApiNotification {
    uint32_t kind;
    uint32_t reserved0;
    uint64_t item;
    uint32_t itemTypeFlags;
    uint32_t reserved1;
} tQzPxiCfgApiNotification;

/* A registration's filter: item 0 watches every item; the mask is ANDed with the item's
 * flags. The library keeps its own copy. */
typedef struct tQzPxiCfgApiNotificationFilter {
    uint64_t item;
    uint32_t itemTypeMask;
    uint32_t reserved;
} tQzPxiCfgApiNotificationFilter;

typedef void (*tQzPxiCfgApiCallback)(tQzPxiCfgApiNotification* a_pNotification, void* a_pContext);

/* Entry points, in the wrapper's resolution order. */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_Initialize(uint64_t* a_pSession);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_Finalize(uint64_t a_session);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_ReenumerateSystem(uint64_t a_session);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_RegisterNotificationHandler(
    uint64_t a_session, uint32_t a_kind, const tQzPxiCfgApiNotificationFilter* a_pFilter,
    tQzPxiCfgApiCallback a_callback, void* a_pContext);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_UnregisterNotificationHandler(
    uint64_t a_session, uint32_t a_kind, const tQzPxiCfgApiNotificationFilter* a_pFilter,
    tQzPxiCfgApiCallback a_callback, void* a_pContext);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_FlushNotificationQueue(uint64_t a_session);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetComponentCount(uint64_t a_session,
                                                         uint32_t a_itemTypeFlags,
                                                         uint32_t* a_pCount);
/* a_pCount: in, the buffer's capacity in handles; out, the number of items. */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetComponentList(uint64_t a_session,
                                                        uint32_t a_itemTypeFlags,
                                                        uint64_t* a_pItems, uint32_t* a_pCount);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetChassisOrControllerRoot(uint64_t a_session,
                                                                  uint64_t a_item,
                                                                  uint64_t* a_pRoot);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetController(uint64_t a_session, uint64_t* a_pController);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetControllerFromChassis(uint64_t a_session,
                                                                uint64_t a_chassis,
                                                                uint64_t* a_pController);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetDeviceBusDevFunc(uint64_t a_session, uint64_t a_item,
                                                           uint8_t* a_pBus, uint8_t* a_pDevice,
                                                           uint8_t* a_pFunction);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetChassis(uint64_t a_session, uint32_t a_chassisNumber,
                                                  uint64_t* a_pChassis);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetContainingChassis(uint64_t a_session, uint64_t a_item,
                                                            uint64_t* a_pChassis);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_IdentifyPxi1Chassis(uint64_t a_session, uint64_t a_chassis,
                                                           const char* a_vendor,
                                                           const char* a_model);
/* a_pCount as for GetComponentList. */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetContainedPeripherals(uint64_t a_session,
                                                               uint64_t a_chassis,
                                                               uint64_t* a_pItems,
                                                               uint32_t* a_pCount);
/* a_pCount: in, the buffer's capacity in bus numbers; out, the number of buses. */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetChassisBusList(uint64_t a_session, uint64_t a_chassis,
                                                         uint8_t* a_pBuses, uint32_t* a_pCount);
/* a_item 0 reads a system attribute. a_pSize: in, the buffer's size in bytes; out, the size
 * the value needs (a text's with its terminator). */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetAttribute(uint64_t a_session, uint64_t a_item,
                                                    uint32_t a_attributeId, void* a_pValue,
                                                    uint32_t* a_pSize);
/* The value is read as the attribute's type: a number of its width, a text up to its
 * terminator, bytes of the stored length; an attribute the item lacks is a u32. */
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_SetAttribute(uint64_t a_session, uint64_t a_item,
                                                    uint32_t a_attributeId, const void* a_pValue);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_GetLastStatus(uint64_t a_session, int32_t* a_pStatus);
QZPXICFGAPI_EXPORT int32_t QzPxiCfgApi_ClearStatus(uint64_t a_session);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tQzPxiCfgApi_Initialize)(uint64_t*);
typedef int32_t (*tQzPxiCfgApi_Finalize)(uint64_t);
typedef int32_t (*tQzPxiCfgApi_ReenumerateSystem)(uint64_t);
typedef int32_t (*tQzPxiCfgApi_RegisterNotificationHandler)(uint64_t, uint32_t,
                                                            const tQzPxiCfgApiNotificationFilter*,
                                                            tQzPxiCfgApiCallback, void*);
typedef int32_t (*tQzPxiCfgApi_UnregisterNotificationHandler)(uint64_t, uint32_t,
                                                              const tQzPxiCfgApiNotificationFilter*,
                                                              tQzPxiCfgApiCallback, void*);
typedef int32_t (*tQzPxiCfgApi_FlushNotificationQueue)(uint64_t);
typedef int32_t (*tQzPxiCfgApi_GetComponentCount)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tQzPxiCfgApi_GetComponentList)(uint64_t, uint32_t, uint64_t*, uint32_t*);
typedef int32_t (*tQzPxiCfgApi_GetChassisOrControllerRoot)(uint64_t, uint64_t, uint64_t*);
typedef int32_t (*tQzPxiCfgApi_GetController)(uint64_t, uint64_t*);
typedef int32_t (*tQzPxiCfgApi_GetControllerFromChassis)(uint64_t, uint64_t, uint64_t*);
typedef int32_t (*tQzPxiCfgApi_GetDeviceBusDevFunc)(uint64_t, uint64_t, uint8_t*, uint8_t*,
                                                    uint8_t*);
typedef int32_t (*tQzPxiCfgApi_GetChassis)(uint64_t, uint32_t, uint64_t*);
typedef int32_t (*tQzPxiCfgApi_GetContainingChassis)(uint64_t, uint64_t, uint64_t*);
typedef int32_t (*tQzPxiCfgApi_IdentifyPxi1Chassis)(uint64_t, uint64_t, const char*, const char*);
typedef int32_t (*tQzPxiCfgApi_GetContainedPeripherals)(uint64_t, uint64_t, uint64_t*, uint32_t*);
typedef int32_t (*tQzPxiCfgApi_GetChassisBusList)(uint64_t, uint64_t, uint8_t*, uint32_t*);
typedef int32_t (*tQzPxiCfgApi_GetAttribute)(uint64_t, uint64_t, uint32_t, void*, uint32_t*);
typedef int32_t (*tQzPxiCfgApi_SetAttribute)(uint64_t, uint64_t, uint32_t, const void*);
typedef int32_t (*tQzPxiCfgApi_GetLastStatus)(uint64_t, int32_t*);
typedef int32_t (*tQzPxiCfgApi_ClearStatus)(uint64_t);

#ifdef __cplusplus
}
#endif
