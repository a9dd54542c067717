/* The chassis-management-controller library "qzcmcapi.dll": its entry points, attribute types and
 * codes.
 *
 * Included by the wrapper, which resolves the 20 entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Every entry point returns a 32-bit status:
 * 0 success, negative an error, positive a warning.
 *
 * A session is opened on a controller by its resource name (the chassis' system-module
 * descriptor). An attribute is named by its id and an instance (0 for a single value); bits 28-31
 * of the id give its type, and only the getter and setter of that type accept it.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZCMCAPI_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzCmcApiSuccess = 0,
    kQzCmcApiWarning = 313111, /* a write that the controller took with a reservation */
    kQzCmcApiErrInvalidArgument = -313112,
    kQzCmcApiErrBufferTooSmall = -313113, /* the size was set to what is needed */
    kQzCmcApiErrInvalidSession = -313114, /* unknown or closed session */
    kQzCmcApiErrWrongType = -313115,      /* the id's type is not the call's */
    kQzCmcApiErrNotSupported = -313116,   /* the controller has no such attribute */
    kQzCmcApiErrInvalidFirmwareFile = -313117,
    kQzCmcApiErrBatch = -313118, /* no batch open, or one open already */
    kQzCmcApiErrWriteFailed = -313119,
    kQzCmcApiErrResourceNotFound = -313121,
    kQzCmcApiErrFirmwareChecksum = -313128,
    kQzCmcApiErrDeviceFault = -313135,
    kQzCmcApiErrUpdateInProgress = -313136,
    kQzCmcApiErrFirmwareFormat = -313137
};

/* Attribute value types, bits 28-31 of the id. */
enum {
    kQzCmcApiTypeText = 1,
    kQzCmcApiTypeU32 = 2,
    kQzCmcApiTypeD64 = 4,
    kQzCmcApiTypeU64 = 5,
    kQzCmcApiTypeI64 = 6
};

#define QZCMCAPI_ATTRIBUTE_TYPE(id) ((uint32_t)(id) >> 28)

/* Entry points, in the wrapper's resolution order. */
QZCMCAPI_EXPORT int32_t QzCmcApi_OpenSession(const char* a_resourceName, uint64_t* a_pSession);
QZCMCAPI_EXPORT int32_t QzCmcApi_CloseSession(uint64_t a_session);
/* a_pSize: in, the buffer's size; out, the size the text needs with its terminator. A buffer
 * that is too small receives as much of the text as fits, terminated. */
QZCMCAPI_EXPORT int32_t QzCmcApi_GetAttributeString(uint64_t a_session, uint32_t a_attributeId,
                                                    uint32_t a_index, char* a_buffer,
                                                    uint32_t* a_pSize);
QZCMCAPI_EXPORT int32_t QzCmcApi_SetAttributeString(uint64_t a_session, uint32_t a_attributeId,
                                                    uint32_t a_index, const char* a_text);
QZCMCAPI_EXPORT int32_t QzCmcApi_GetAttributeD64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, double* a_pValue);
QZCMCAPI_EXPORT int32_t QzCmcApi_SetAttributeD64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, double a_value);
QZCMCAPI_EXPORT int32_t QzCmcApi_GetAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, uint32_t* a_pValue);
QZCMCAPI_EXPORT int32_t QzCmcApi_SetAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, uint32_t a_value);
QZCMCAPI_EXPORT int32_t QzCmcApi_GetAttributeI64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, int64_t* a_pValue);
QZCMCAPI_EXPORT int32_t QzCmcApi_SetAttributeI64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, int64_t a_value);
QZCMCAPI_EXPORT int32_t QzCmcApi_GetAttributeU64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, uint64_t* a_pValue);
QZCMCAPI_EXPORT int32_t QzCmcApi_SetAttributeU64(uint64_t a_session, uint32_t a_attributeId,
                                                 uint32_t a_index, uint64_t a_value);
/* Between Start and Commit the session's writes are held back; Commit makes them in order,
 * Revert drops them. Reads see what the controller holds. */
QZCMCAPI_EXPORT int32_t QzCmcApi_StartBatchUpdate(uint64_t a_session);
QZCMCAPI_EXPORT int32_t QzCmcApi_RevertBatchUpdate(uint64_t a_session);
QZCMCAPI_EXPORT int32_t QzCmcApi_CommitBatchUpdate(uint64_t a_session);
/* a_force: 0 or 1. */
QZCMCAPI_EXPORT int32_t QzCmcApi_FirmwareUpdate(uint64_t a_session, const uint8_t* a_pImage,
                                                uint32_t a_byteCount, uint32_t a_value,
                                                uint32_t a_force);
QZCMCAPI_EXPORT int32_t QzCmcApi_PerformSelfTest(uint64_t a_session, uint32_t a_testType,
                                                 uint32_t* a_pResult);
QZCMCAPI_EXPORT int32_t QzCmcApi_PerformDeviceReset(uint64_t a_session);
/* A raw command: a_pData holds a_writeSize bytes of request and receives a_readSize bytes of
 * answer. */
QZCMCAPI_EXPORT int32_t QzCmcApi_Raw(uint64_t a_session, uint32_t a_command, uint32_t a_writeSize,
                                     uint32_t a_readSize, uint8_t* a_pData);
/* a_count bytes of the controller's memory space a_space from a_address. */
QZCMCAPI_EXPORT int32_t QzCmcApi_ReadMemory(uint64_t a_session, uint32_t a_space,
                                            uint32_t a_address, uint32_t a_count,
                                            uint8_t* a_pBuffer);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tQzCmcApi_OpenSession)(const char*, uint64_t*);
typedef int32_t (*tQzCmcApi_CloseSession)(uint64_t);
typedef int32_t (*tQzCmcApi_GetAttributeString)(uint64_t, uint32_t, uint32_t, char*, uint32_t*);
typedef int32_t (*tQzCmcApi_SetAttributeString)(uint64_t, uint32_t, uint32_t, const char*);
typedef int32_t (*tQzCmcApi_GetAttributeD64)(uint64_t, uint32_t, uint32_t, double*);
typedef int32_t (*tQzCmcApi_SetAttributeD64)(uint64_t, uint32_t, uint32_t, double);
typedef int32_t (*tQzCmcApi_GetAttributeU32)(uint64_t, uint32_t, uint32_t, uint32_t*);
typedef int32_t (*tQzCmcApi_SetAttributeU32)(uint64_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tQzCmcApi_GetAttributeI64)(uint64_t, uint32_t, uint32_t, int64_t*);
typedef int32_t (*tQzCmcApi_SetAttributeI64)(uint64_t, uint32_t, uint32_t, int64_t);
typedef int32_t (*tQzCmcApi_GetAttributeU64)(uint64_t, uint32_t, uint32_t, uint64_t*);
typedef int32_t (*tQzCmcApi_SetAttributeU64)(uint64_t, uint32_t, uint32_t, uint64_t);
typedef int32_t (*tQzCmcApi_StartBatchUpdate)(uint64_t);
typedef int32_t (*tQzCmcApi_RevertBatchUpdate)(uint64_t);
typedef int32_t (*tQzCmcApi_CommitBatchUpdate)(uint64_t);
typedef int32_t (*tQzCmcApi_FirmwareUpdate)(uint64_t, const uint8_t*, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tQzCmcApi_PerformSelfTest)(uint64_t, uint32_t, uint32_t*);
typedef int32_t (*tQzCmcApi_PerformDeviceReset)(uint64_t);
typedef int32_t (*tQzCmcApi_Raw)(uint64_t, uint32_t, uint32_t, uint32_t, uint8_t*);
typedef int32_t (*tQzCmcApi_ReadMemory)(uint64_t, uint32_t, uint32_t, uint32_t, uint8_t*);

#ifdef __cplusplus
}
#endif
