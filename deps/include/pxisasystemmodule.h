/* A PXISA system-module library: its entry points, operation codes, sizes and codes.
 *
 * A system-module library of any vendor is found through the registry: the value "Library" of
 * HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\Services\System Modules\<vendor>\<module> (native view)
 * holds its path. Included by the wrapper, which resolves the entry points by name into pointers
 * of the types below, and by the simulated module library, which defines them. Every entry point
 * returns a 32-bit status: 0 success, negative an error, positive a warning.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PXISA_SYSTEMMODULE_EXPORT __attribute__((visibility("default")))

#define PXISA_SYSTEMMODULE_KEY "SOFTWARE\\PXISA\\Services\\System Modules"
#define PXISA_SYSTEMMODULE_LIBRARY_VALUE "Library"

/* Operation codes of PXISA_SystemModule_SMBusOperation. */
enum {
    kPxisaSmbusQuickCommand = 0, /* the direction is bit 0 of the address */
    kPxisaSmbusSendByte = 1,
    kPxisaSmbusReceiveByte = 2,
    kPxisaSmbusWriteByte = 3,
    kPxisaSmbusReadByte = 4,
    kPxisaSmbusWriteWord = 5, /* two bytes, low byte first */
    kPxisaSmbusReadWord = 6,
    kPxisaSmbusProcessCall = 7,
    kPxisaSmbusBlockWrite = 8,
    kPxisaSmbusBlockRead = 9,
    kPxisaSmbusAcquireBus = 10,
    kPxisaSmbusReleaseBus = 11
};

enum {
    kPxisaSmbusReadBufferSize = 32,  /* the read buffer of every SMBus operation */
    kPxisaChassisEepromSize = 256,   /* the buffer of PXISA_SystemModule_GetChassisEEPROM */
    kPxisaInformationTextSize = 256, /* the buffer of a text information value, with its NUL */
    kPxisaInfoLinkCount = 100,       /* u32: the number of links */
    kPxisaInfoLinkBus = 101,         /* u32: 101 to 104, the bus of links 1 to 4 */
    kPxisaInfoFirstText = 200,       /* 200, 201 and 202 are texts; every other one a u32 */
    kPxisaInfoLastText = 202
};

/* Codes of the simulated module library (a vendor's library has its own). */
enum {
    kQzSysModSuccess = 0,
    kQzSysModErrInvalidArgument = -410001, /* null pointer, bad flag or byte count */
    kQzSysModErrUnknownModule = -410002,   /* no module with these module arguments */
    kQzSysModErrNoDevice = -410003,        /* nothing answers at the address */
    kQzSysModErrNoRegister = -410004,      /* the device has no such register */
    kQzSysModErrBusBusy = -410005,         /* acquire: the bus is held */
    kQzSysModErrBusLock = -410006,         /* the module cannot lock its bus */
    kQzSysModErrBusNotHeld = -410007,      /* release of a bus that is not held */
    kQzSysModErrNoInformation = -410008,   /* no such information value */
    kQzSysModErrWrongKind = -410009,       /* a text where a number is asked, or the reverse */
    kQzSysModErrUnknownOperation = -410010
};

/* a_readBuffer: 32 bytes. For the acquire and release operations every argument after the
 * operation code is zero. */
PXISA_SYSTEMMODULE_EXPORT int32_t PXISA_SystemModule_SMBusOperation(
    const char* a_moduleArg1, const char* a_moduleArg2, uint32_t a_operation, uint8_t a_address,
    uint8_t a_command, uint32_t a_transferFlag, uint32_t a_writeCount, const uint8_t* a_writeData,
    uint32_t* a_pReadCount, uint8_t* a_readBuffer);
PXISA_SYSTEMMODULE_EXPORT int32_t PXISA_SystemModule_GetCount(const char* a_vendor,
                                                              const char* a_module,
                                                              uint32_t* a_pCount);
/* a_pValue: a uint32_t, or a 256-byte text buffer for the identifiers 200 to 202. */
PXISA_SYSTEMMODULE_EXPORT int32_t PXISA_SystemModule_GetInformation(const char* a_moduleArg1,
                                                                    const char* a_moduleArg2,
                                                                    uint32_t a_information,
                                                                    void* a_pValue);
/* a_buffer: 256 bytes. */
PXISA_SYSTEMMODULE_EXPORT int32_t PXISA_SystemModule_GetChassisEEPROM(const char* a_moduleArg1,
                                                                      const char* a_moduleArg2,
                                                                      uint8_t* a_buffer);

/* Pointer types for the wrapper, in its resolution order. */
typedef int32_t (*tPXISA_SystemModule_SMBusOperation)(const char*, const char*, uint32_t, uint8_t,
                                                      uint8_t, uint32_t, uint32_t, const uint8_t*,
                                                      uint32_t*, uint8_t*);
typedef int32_t (*tPXISA_SystemModule_GetCount)(const char*, const char*, uint32_t*);
typedef int32_t (*tPXISA_SystemModule_GetInformation)(const char*, const char*, uint32_t, void*);
typedef int32_t (*tPXISA_SystemModule_GetChassisEEPROM)(const char*, const char*, uint8_t*);

#ifdef __cplusplus
}
#endif
