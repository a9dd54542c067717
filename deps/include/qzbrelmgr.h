/* The Brel manager library "qzbrelmgr.dll": its entry points and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Sessions and device handles are 32-bit
 * values, 0 meaning none. Every entry point returns a 32-bit status: 0 success, negative an
 * error.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZBRELMGR_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kBrelManSuccess = 0,
    kBrelManErrSoftwareFault = -388801,     /* a null pointer; the wrapper's own conditions too */
    kBrelManErrInvalidSession = -388802,    /* unknown or finalized session */
    kBrelManErrDeviceNotFound = -388803,    /* no device at that address, or an unknown handle */
    kBrelManErrValueNotAvailable = -388804, /* the device has no such attribute */
    kBrelManErrWrongType = -388805,         /* the attribute is of the other type */
    kBrelManErrTextTooLong = -388806,       /* the text does not fit the 256-byte buffer */
    kBrelManErrFinalized = -388807          /* a wait ended because its session was finalized */
};

/* The size of the text buffer of brelManager_getDeviceAttributeUTF8, terminator included. */
enum { kBrelManTextBufferSize = 256 };

/* Entry points, in the wrapper's resolution order. */
QZBRELMGR_EXPORT int32_t brelManager_initialize(uint32_t a_flags, uint32_t* a_pSession);
QZBRELMGR_EXPORT int32_t brelManager_finalize(uint32_t a_session);
/* Blocks until a notification for the session arrives or the session is finalized. */
QZBRELMGR_EXPORT int32_t brelManager_waitForNotification(uint32_t a_session, uint32_t* a_pType);
QZBRELMGR_EXPORT int32_t brelManager_getDeviceHandle(uint32_t a_session, uint32_t a_bus,
                                                     uint32_t a_device, uint32_t a_function,
                                                     uint32_t* a_pDeviceHandle);
QZBRELMGR_EXPORT int32_t brelManager_getDeviceAttributeI32(uint32_t a_session,
                                                           uint32_t a_deviceHandle,
                                                           uint32_t a_attributeId,
                                                           int32_t* a_pValue);
/* a_pBuffer holds kBrelManTextBufferSize bytes; it receives the UTF-8 text and its terminator. */
QZBRELMGR_EXPORT int32_t brelManager_getDeviceAttributeUTF8(uint32_t a_session,
                                                            uint32_t a_deviceHandle,
                                                            uint32_t a_attributeId,
                                                            char* a_pBuffer);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tBrelManager_initialize)(uint32_t, uint32_t*);
typedef int32_t (*tBrelManager_finalize)(uint32_t);
typedef int32_t (*tBrelManager_waitForNotification)(uint32_t, uint32_t*);
typedef int32_t (*tBrelManager_getDeviceHandle)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*);
typedef int32_t (*tBrelManager_getDeviceAttributeI32)(uint32_t, uint32_t, uint32_t, int32_t*);
typedef int32_t (*tBrelManager_getDeviceAttributeUTF8)(uint32_t, uint32_t, uint32_t, char*);

#ifdef __cplusplus
}
#endif
