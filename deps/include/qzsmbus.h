/* The SMBus library "qzsmbus.dll": its entry points, attributes and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Every entry point returns a 32-bit status:
 * 0 success, negative an error, positive a warning. Every one but QZSMBusOpen takes the session
 * first. Addresses are the 8-bit form (bit 0 the read/write bit); a transfer flag not 0 asks for
 * packet error checking.
 */
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZSMBUS_EXPORT __attribute__((visibility("default")))

/* Status codes. The two firmware codes are the ones the callers tell apart. */
enum {
    kQzSMBusSuccess = 0,
    kQzSMBusErrNeedsNewerSoftware = -52002, /* the image needs a newer installed PXI software */
    kQzSMBusErrImageNotNewer = -52005, /* the image is the same as or older than the device's */
    kQzSMBusErrInvalidArgument = -420001,
    kQzSMBusErrNoDevicePath = -420002, /* no device at this device path */
    kQzSMBusErrInvalidSession = -420003,
    kQzSMBusErrNoDevice = -420004,   /* nothing answers at the address */
    kQzSMBusErrNoRegister = -420005, /* the device has no such register */
    kQzSMBusErrAttributeNotFound = -420006,
    kQzSMBusErrWrongType = -420007 /* the attribute has another type */
};

/* Attributes. */
enum {
    kQzSMBusAttrText301 = 301,         /* text */
    kQzSMBusAttrText302 = 302,         /* text */
    kQzSMBusAttrFirmwareVersion = 303, /* u32 */
    kQzSMBusAttrMode1001 = 1001        /* u32, set to 1 by the wrapper after every open */
};

enum { kQzSMBusBlockSize = 32 /* the buffer of a block read */ };

QZSMBUS_EXPORT int32_t QZSMBusOpen(const char* a_devicePath, uint64_t* a_pSession);
QZSMBUS_EXPORT int32_t QZSMBusClose(uint64_t a_session);
/* a_pValue: a uint32_t, or for a text attribute a const char* that receives text owned by the
 * library (valid until the session is closed or the attribute is read again on it). */
QZSMBUS_EXPORT int32_t QZSMBusGetAttribute(uint64_t a_session, uint32_t a_attributeId,
                                           void* a_pValue);
/* a_pValue: a uint32_t, or for a text attribute a const char* holding the text. An attribute
 * the device lacks is a u32. */
QZSMBUS_EXPORT int32_t QZSMBusSetAttribute(uint64_t a_session, uint32_t a_attributeId,
                                           const void* a_pValue);
QZSMBUS_EXPORT int32_t QZSMBusQuickWrite(uint64_t a_session, uint8_t a_address);
QZSMBUS_EXPORT int32_t QZSMBusQuickRead(uint64_t a_session, uint8_t a_address);
QZSMBUS_EXPORT int32_t QZSMBusSendByte(uint64_t a_session, uint8_t a_address, uint8_t a_data,
                                       uint32_t a_transferFlag);
QZSMBUS_EXPORT int32_t QZSMBusReceiveByte(uint64_t a_session, uint8_t a_address,
                                          uint32_t a_transferFlag, uint8_t* a_pData);
QZSMBUS_EXPORT int32_t QZSMBusWriteByte(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                        uint8_t a_data, uint32_t a_transferFlag);
QZSMBUS_EXPORT int32_t QZSMBusReadByte(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                       uint32_t a_transferFlag, uint8_t* a_pData);
QZSMBUS_EXPORT int32_t QZSMBusWriteWord(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                        uint16_t a_word, uint32_t a_transferFlag);
QZSMBUS_EXPORT int32_t QZSMBusReadWord(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                       uint32_t a_transferFlag, uint16_t* a_pWord);
QZSMBUS_EXPORT int32_t QZSMBusProcessCall(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                          uint16_t a_word, uint32_t a_transferFlag,
                                          uint16_t* a_pAnswer);
/* a_count 1 to 32. */
QZSMBUS_EXPORT int32_t QZSMBusWriteBlock(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                         uint8_t a_count, const uint8_t* a_pData,
                                         uint32_t a_transferFlag);
/* a_pBuffer: 32 bytes; *a_pCount receives the number of bytes read. */
QZSMBUS_EXPORT int32_t QZSMBusReadBlock(uint64_t a_session, uint8_t a_address, uint8_t a_command,
                                        uint32_t a_transferFlag, uint32_t* a_pCount,
                                        uint8_t* a_pBuffer);
/* a_count bytes of the chassis EEPROM from a_firstByte on (together at most 256). */
QZSMBUS_EXPORT int32_t QZSMBusGetChassisEEPROM(uint64_t a_session, uint32_t a_firstByte,
                                               uint32_t a_count, uint8_t* a_pBuffer);
/* An I2C sequential read of a_count bytes of the device at a_address from a_offset on
 * (together at most 256). */
QZSMBUS_EXPORT int32_t QZSMBusReadI2CEEPROM(uint64_t a_session, uint32_t a_address,
                                            uint32_t a_offset, uint32_t a_count,
                                            uint8_t* a_pBuffer);
QZSMBUS_EXPORT int32_t QZSMBusWriteFirmware(uint64_t a_session, uint32_t a_size,
                                            const uint8_t* a_pImage, bool a_force);

/* Pointer types for the wrapper's table, in its resolution order. */
typedef int32_t (*tQZSMBusOpen)(const char*, uint64_t*);
typedef int32_t (*tQZSMBusClose)(uint64_t);
typedef int32_t (*tQZSMBusGetAttribute)(uint64_t, uint32_t, void*);
typedef int32_t (*tQZSMBusSetAttribute)(uint64_t, uint32_t, const void*);
typedef int32_t (*tQZSMBusQuickWrite)(uint64_t, uint8_t);
typedef int32_t (*tQZSMBusQuickRead)(uint64_t, uint8_t);
typedef int32_t (*tQZSMBusSendByte)(uint64_t, uint8_t, uint8_t, uint32_t);
typedef int32_t (*tQZSMBusReceiveByte)(uint64_t, uint8_t, uint32_t, uint8_t*);
typedef int32_t (*tQZSMBusWriteByte)(uint64_t, uint8_t, uint8_t, uint8_t, uint32_t);
typedef int32_t (*tQZSMBusReadByte)(uint64_t, uint8_t, uint8_t, uint32_t, uint8_t*);
typedef int32_t (*tQZSMBusWriteWord)(uint64_t, uint8_t, uint8_t, uint16_t, uint32_t);
typedef int32_t (*tQZSMBusReadWord)(uint64_t, uint8_t, uint8_t, uint32_t, uint16_t*);
typedef int32_t (*tQZSMBusProcessCall)(uint64_t, uint8_t, uint8_t, uint16_t, uint32_t, uint16_t*);
typedef int32_t (*tQZSMBusWriteBlock)(uint64_t, uint8_t, uint8_t, uint8_t, const uint8_t*,
                                      uint32_t);
typedef int32_t (*tQZSMBusReadBlock)(uint64_t, uint8_t, uint8_t, uint32_t, uint32_t*, uint8_t*);
typedef int32_t (*tQZSMBusGetChassisEEPROM)(uint64_t, uint32_t, uint32_t, uint8_t*);
typedef int32_t (*tQZSMBusReadI2CEEPROM)(uint64_t, uint32_t, uint32_t, uint32_t, uint8_t*);
typedef int32_t (*tQZSMBusWriteFirmware)(uint64_t, uint32_t, const uint8_t*, bool);

#ifdef __cplusplus
}
#endif
