/* The controller driver library "qzcntdrv.dll": its entry points and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Every entry point returns a 32-bit status:
 * 0 success, negative an error, positive a warning. Texts are UTF-8.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZCNTDRV_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzCntDrvSuccess = 0,
    kQzCntDrvErrBufferTooSmall = -26930, /* the size was set to what is needed */
    kQzCntDrvErrInvalidArgument = -26931,
    kQzCntDrvErrNoController = -26932, /* no controller can be opened */
    kQzCntDrvErrInvalidSession = -26933,
    kQzCntDrvErrAttributeNotFound = -26934,
    kQzCntDrvErrWrongType = -26935, /* the attribute has another type */
    kQzCntDrvErrFirmwareRejected = -26936,
    /* Reported by the wrapper, never by the library: an entry point missing after a clean load. */
    kQzCntDrvErrMissingEntryPoint = -26937,
    kQzCntDrvErrSelfTestFailed = -26938
};

/* Session 0 (no controller opened) reads and writes the driver's own attributes. */
QZCNTDRV_EXPORT int32_t QZCNTDRV_openController(uint64_t* a_pSession);
QZCNTDRV_EXPORT int32_t QZCNTDRV_closeController(uint64_t a_session);
/* a_pSize: in, the buffer's size in bytes; out, the size the text needs with its terminator. A
 * null buffer is a size query: -26930 with the size. */
QZCNTDRV_EXPORT int32_t QZCNTDRV_getAttributeUTF8(uint64_t a_session, uint32_t a_attributeId,
                                                  char* a_buffer, uint64_t* a_pSize);
QZCNTDRV_EXPORT int32_t QZCNTDRV_getAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t* a_pValue);
QZCNTDRV_EXPORT int32_t QZCNTDRV_getAttributeI32(uint64_t a_session, uint32_t a_attributeId,
                                                 int32_t* a_pValue);
QZCNTDRV_EXPORT int32_t QZCNTDRV_getAttributeDBL(uint64_t a_session, uint32_t a_attributeId,
                                                 double* a_pValue);
QZCNTDRV_EXPORT int32_t QZCNTDRV_setAttributeUTF8(uint64_t a_session, uint32_t a_attributeId,
                                                  const char* a_value);
QZCNTDRV_EXPORT int32_t QZCNTDRV_setAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_value);
QZCNTDRV_EXPORT int32_t QZCNTDRV_updateFirmware2(uint64_t a_session, const void* a_pImage,
                                                 uint64_t a_imageSize, uint32_t a_flags);
QZCNTDRV_EXPORT int32_t QZCNTDRV_performSelfTest(uint64_t a_session, uint32_t a_selfTestType);

/* Pointer types for the wrapper's table, in its resolution order. */
typedef int32_t (*tQZCNTDRV_openController)(uint64_t*);
typedef int32_t (*tQZCNTDRV_closeController)(uint64_t);
typedef int32_t (*tQZCNTDRV_getAttributeUTF8)(uint64_t, uint32_t, char*, uint64_t*);
typedef int32_t (*tQZCNTDRV_getAttributeU32)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tQZCNTDRV_getAttributeI32)(uint64_t, uint32_t, int32_t*);
typedef int32_t (*tQZCNTDRV_getAttributeDBL)(uint64_t, uint32_t, double*);
typedef int32_t (*tQZCNTDRV_setAttributeUTF8)(uint64_t, uint32_t, const char*);
typedef int32_t (*tQZCNTDRV_setAttributeU32)(uint64_t, uint32_t, uint32_t);
typedef int32_t (*tQZCNTDRV_updateFirmware2)(uint64_t, const void*, uint64_t, uint32_t);
typedef int32_t (*tQZCNTDRV_performSelfTest)(uint64_t, uint32_t);

#ifdef __cplusplus
}
#endif
