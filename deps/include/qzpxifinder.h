/* The item-finder interface that the chassis finder and monitor library "qzcmmu.dll" and the
 * Brel interface library "qzbrelif.dll" export: its entry points, codes and attributes.
 *
 * Included by the finder wrapper, which resolves the entry points by name in four groups (only
 * the list group is required), and by the simulator, which defines them. Every entry point
 * returns a 32-bit status: 0 success, negative an error, positive a warning.
 *
 * An item is a 64-bit handle, never 0, of a thing the library knows; a list is a snapshot of the
 * library's items, open until it is closed. Attribute 0 of an item is its kind.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZPXIFINDER_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzPxiFinderSuccess = 0,
    kQzPxiFinderErrInvalidArgument = -313401,
    kQzPxiFinderErrInvalidList = -313402, /* unknown or closed list */
    kQzPxiFinderErrIndexOutOfRange = -313403,
    kQzPxiFinderErrItemNotFound = -313404,
    kQzPxiFinderErrAttributeNotFound = -313405,
    kQzPxiFinderErrWrongType = -313406, /* the attribute has another type than the call's */
    kQzPxiFinderErrDeviceNotOpen = -313407,
    kQzPxiFinderErrBufferTooSmall = -313408 /* the size was set to what is needed */
};

/* Attributes that the callers read. */
enum {
    kQzPxiFinderAttrKind = 0,
    kQzPxiFinderKindDevice = 0xF000 /* the kind of the devices of both libraries */
};

/* Attributes of the Brel interface library's devices (unsigned: beyond the range of an enum). */
#define QZPXIFINDER_ATTR_SERIAL_NUMBER 0xF000F810u    /* text */
#define QZPXIFINDER_ATTR_FIRMWARE_VERSION 0xF000F0C0u /* u32, the installed firmware */
#define QZPXIFINDER_ATTR_FLASH_CHIP 0xF000F0D0u       /* u32, the flash chip on the board */

/* List group (required). */
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_openList(uint32_t* a_pCount, uint64_t* a_pList);
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_closeList(uint64_t a_list);
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_getNthItem(uint64_t a_list, uint32_t a_index,
                                                      uint64_t* a_pItem);
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_getU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                                           uint32_t* a_pValue);
/* *a_ppText stays owned by the library and valid until the library is unloaded. */
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_getStringAttribute(uint64_t a_item,
                                                              uint32_t a_attributeId,
                                                              const char** a_ppText);

/* Optional, without a group. The controllers' IDSEL map as bytes; a_pSize: in, the buffer's
 * size; out, the map's size. */
QZPXIFINDER_EXPORT int32_t nQZPXIFINDER100_getControllerIDSELMap(uint8_t* a_pMap,
                                                                 uint32_t* a_pSize);

/* Device group. An item may be opened more than once; each open needs its close. */
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_openDevice(uint64_t a_item);
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_closeDevice(uint64_t a_item);

/* Device-attribute group: only on an open device. */
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_getDoubleAttribute(uint64_t a_item,
                                                               uint32_t a_attributeId,
                                                               double* a_pValue);
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_setU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                                            uint32_t a_value);
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_setStringAttribute(uint64_t a_item,
                                                               uint32_t a_attributeId,
                                                               const char* a_text);
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_setDoubleAttribute(uint64_t a_item,
                                                               uint32_t a_attributeId,
                                                               double a_value);

/* Firmware group: on an open device, the image's bytes and whether to force the update. */
QZPXIFINDER_EXPORT int32_t nQZRAVLFINDER100_updateFirmware(uint64_t a_item, const uint8_t* a_pData,
                                                           uint32_t a_size, uint32_t a_force);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tnQZPXIFINDER100_openList)(uint32_t*, uint64_t*);
typedef int32_t (*tnQZPXIFINDER100_closeList)(uint64_t);
typedef int32_t (*tnQZPXIFINDER100_getNthItem)(uint64_t, uint32_t, uint64_t*);
typedef int32_t (*tnQZPXIFINDER100_getU32Attribute)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tnQZPXIFINDER100_getStringAttribute)(uint64_t, uint32_t, const char**);
typedef int32_t (*tnQZPXIFINDER100_getControllerIDSELMap)(uint8_t*, uint32_t*);
typedef int32_t (*tnQZRAVLFINDER100_openDevice)(uint64_t);
typedef int32_t (*tnQZRAVLFINDER100_closeDevice)(uint64_t);
typedef int32_t (*tnQZRAVLFINDER100_getDoubleAttribute)(uint64_t, uint32_t, double*);
typedef int32_t (*tnQZRAVLFINDER100_setU32Attribute)(uint64_t, uint32_t, uint32_t);
typedef int32_t (*tnQZRAVLFINDER100_setStringAttribute)(uint64_t, uint32_t, const char*);
typedef int32_t (*tnQZRAVLFINDER100_setDoubleAttribute)(uint64_t, uint32_t, double);
typedef int32_t (*tnQZRAVLFINDER100_updateFirmware)(uint64_t, const uint8_t*, uint32_t, uint32_t);

#ifdef __cplusplus
}
#endif
