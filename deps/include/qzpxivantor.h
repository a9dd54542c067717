/* The chassis-management driver "qzpxivantor.dll", loaded from the install path's "Drivers\"
 * folder: its entry points, records and codes.
 *
 * Included by the wrapper, which resolves all 27 entry points by name into pointers of the
 * types below, and by the simulator, which defines them. Every entry point returns a 32-bit
 * status: 0 success, negative an error, positive a warning.
 *
 * Sizes of texts and lists count bytes, the terminating NUL included. A size query passes no
 * buffer (or one that is too small): the answer is kQzPxiVantorErrBufferTooSmall with the size
 * set to what is needed, and the buffer is left alone.
 *
 * Lists are multi-strings: each entry NUL-terminated, then one more NUL; the empty list is the
 * single byte 0.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZPXIVANTOR_EXPORT __attribute__((visibility("default")))

/* Status codes. (-313225 is the wrapper's own code; the library never returns it.) */
enum {
    kQzPxiVantorSuccess = 0,
    kQzPxiVantorErrBufferTooSmall = -313220, /* the size was set to what is needed */
    kQzPxiVantorErrInvalidSession = -313221, /* unknown or closed session */
    kQzPxiVantorErrResourceNotFound = -313222,
    kQzPxiVantorErrAttributeNotFound = -313223,
    kQzPxiVantorErrInvalidArgument = -313224,
    kQzPxiVantorErrWrongType = -313226,    /* the attribute has another type than the call's */
    kQzPxiVantorErrTimeout = -313227,      /* no notification within the time-out */
    kQzPxiVantorErrNotSupported = -313228, /* not on this kind of session */
    kQzPxiVantorErrUpdateNotStarted = -313229,
    kQzPxiVantorErrUpdateInProgress = -313230, /* another session is updating the device */
    kQzPxiVantorErrI2CNoAcknowledge = -313231  /* no device at that port and address */
};

/* A time-out of waitForNotification that never expires. */
#define QZPXIVANTOR_WAIT_FOREVER 0xFFFFFFFFu

/* Detailed results of performSelfTest; the text is always terminated. */
typedef struct tQzPxiVantorSelfTestResults {
    int32_t code;
    uint32_t testType;
    char text[256];
} tQzPxiVantorSelfTestResults;

/* Entry points, in the wrapper's resolution order. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_openChassis(const char* a_resourceName,
                                                   uint64_t* a_pSession);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_openRem(const char* a_resourceName, uint64_t* a_pSession);
/* A plug-and-play session: the driver's own attributes and the notifications of every device. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_openPnp(uint64_t* a_pSession);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_close(uint64_t a_session);
/* a_pSize: in, the buffer's size; out, the size the text needs. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeUTF8(uint64_t a_session, uint32_t a_attributeId,
                                                        char* a_buffer, uint32_t* a_pSize);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                       uint32_t* a_pValue);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_setAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                       uint32_t a_value);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeI32(uint64_t a_session, uint32_t a_attributeId,
                                                       int32_t* a_pValue);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeI64(uint64_t a_session, uint32_t a_attributeId,
                                                       int64_t* a_pValue);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeU64(uint64_t a_session, uint32_t a_attributeId,
                                                       uint64_t* a_pValue);
/* a_sizeWithNul: the text's length plus 1; a text whose terminator is elsewhere is refused. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_setAttributeUTF8(uint64_t a_session, uint32_t a_attributeId,
                                                        const char* a_text, uint32_t a_sizeWithNul);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_setAttributeI64(uint64_t a_session, uint32_t a_attributeId,
                                                       int64_t a_value);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_setAttributeU64(uint64_t a_session, uint32_t a_attributeId,
                                                       uint64_t a_value);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getAttributeDBL(uint64_t a_session, uint32_t a_attributeId,
                                                       double* a_pValue);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_setAttributeDBL(uint64_t a_session, uint32_t a_attributeId,
                                                       double a_value);
/* Only between startUpdateFirmware and completeUpdateFirmware of the same session. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_updateFirmware(uint64_t a_session, uint32_t a_subsystem,
                                                      const uint8_t* a_pImage, uint32_t a_size);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_performSelfTest(uint64_t a_session, uint32_t a_testType,
                                                       tQzPxiVantorSelfTestResults* a_pResults);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_performDeviceReset(uint64_t a_session);
QZPXIVANTOR_EXPORT int32_t _QZPXIVANTOR_readGpio(uint64_t a_session, uint32_t a_subsystem,
                                                 uint8_t a_pinBank, uint8_t a_pin,
                                                 bool* a_pPinState);
/* a_pinState: 0 or 1. */
QZPXIVANTOR_EXPORT int32_t _QZPXIVANTOR_writeGpio(uint64_t a_session, uint32_t a_subsystem,
                                                  uint8_t a_pinBank, uint8_t a_pin,
                                                  uint32_t a_pinState);
/* Writes a_writeCount bytes to the device (the first is its register offset, the others are
 * stored from there on), then reads a_readCount bytes from the offset behind them; bytes past
 * the device's end read 0xFF. */
QZPXIVANTOR_EXPORT int32_t _QZPXIVANTOR_rawI2CWriteRead(
    uint64_t a_session, uint32_t a_subsystem, uint32_t a_rawI2CPort, uint16_t a_i2c7BitAddress,
    uint8_t a_writeCount, const uint8_t* a_pWrite, uint8_t a_readCount, uint8_t* a_pRead);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_startUpdateFirmware(uint64_t a_session);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_completeUpdateFirmware(uint64_t a_session);
/* *a_pNotifyType: in, the notification types waited for as a bit mask (0: any); out, the type
 * that arrived. Waits up to a_timeoutMs (QZPXIVANTOR_WAIT_FOREVER: without a limit). */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_waitForNotification(uint64_t a_session, uint32_t a_timeoutMs,
                                                           uint32_t* a_pNotifyType);
/* The resource names of the chassis, REM devices and HD trigger cables, as multi-strings. */
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getChassisList(char* a_buffer, uint32_t* a_pSize);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getRemList(char* a_buffer, uint32_t* a_pSize);
QZPXIVANTOR_EXPORT int32_t QZPXIVANTOR_getHDCableList(char* a_buffer, uint32_t* a_pSize);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tQZPXIVANTOR_openChassis)(const char*, uint64_t*);
typedef int32_t (*tQZPXIVANTOR_openRem)(const char*, uint64_t*);
typedef int32_t (*tQZPXIVANTOR_openPnp)(uint64_t*);
typedef int32_t (*tQZPXIVANTOR_close)(uint64_t);
typedef int32_t (*tQZPXIVANTOR_getAttributeUTF8)(uint64_t, uint32_t, char*, uint32_t*);
typedef int32_t (*tQZPXIVANTOR_getAttributeU32)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tQZPXIVANTOR_setAttributeU32)(uint64_t, uint32_t, uint32_t);
typedef int32_t (*tQZPXIVANTOR_getAttributeI32)(uint64_t, uint32_t, int32_t*);
typedef int32_t (*tQZPXIVANTOR_getAttributeI64)(uint64_t, uint32_t, int64_t*);
typedef int32_t (*tQZPXIVANTOR_getAttributeU64)(uint64_t, uint32_t, uint64_t*);
typedef int32_t (*tQZPXIVANTOR_setAttributeUTF8)(uint64_t, uint32_t, const char*, uint32_t);
typedef int32_t (*tQZPXIVANTOR_setAttributeI64)(uint64_t, uint32_t, int64_t);
typedef int32_t (*tQZPXIVANTOR_setAttributeU64)(uint64_t, uint32_t, uint64_t);
typedef int32_t (*tQZPXIVANTOR_getAttributeDBL)(uint64_t, uint32_t, double*);
typedef int32_t (*tQZPXIVANTOR_setAttributeDBL)(uint64_t, uint32_t, double);
typedef int32_t (*tQZPXIVANTOR_updateFirmware)(uint64_t, uint32_t, const uint8_t*, uint32_t);
typedef int32_t (*tQZPXIVANTOR_performSelfTest)(uint64_t, uint32_t, tQzPxiVantorSelfTestResults*);
typedef int32_t (*tQZPXIVANTOR_performDeviceReset)(uint64_t);
typedef int32_t (*t_QZPXIVANTOR_readGpio)(uint64_t, uint32_t, uint8_t, uint8_t, bool*);
typedef int32_t (*t_QZPXIVANTOR_writeGpio)(uint64_t, uint32_t, uint8_t, uint8_t, uint32_t);
typedef int32_t (*t_QZPXIVANTOR_rawI2CWriteRead)(uint64_t, uint32_t, uint32_t, uint16_t, uint8_t,
                                                 const uint8_t*, uint8_t, uint8_t*);
typedef int32_t (*tQZPXIVANTOR_startUpdateFirmware)(uint64_t);
typedef int32_t (*tQZPXIVANTOR_completeUpdateFirmware)(uint64_t);
typedef int32_t (*tQZPXIVANTOR_waitForNotification)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tQZPXIVANTOR_getChassisList)(char*, uint32_t*);
typedef int32_t (*tQZPXIVANTOR_getRemList)(char*, uint32_t*);
typedef int32_t (*tQZPXIVANTOR_getHDCableList)(char*, uint32_t*);

#ifdef __cplusplus
}
#endif
