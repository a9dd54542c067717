/* The maker's PXISA trigger-manager library "qztrigman.dll": the PXISA chassis-trigger entry
 * points, the maker's extension group, and the codes.
 *
 * The system finds the library through the registry (value "Library" of
 * HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\Services\Trigger Managers\Carvell) and loads it by that path.
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Sessions are 64-bit values, 0 meaning none.
 * Every entry point returns a 32-bit status: 0 success, negative an error.
 *
 * Trigger buses are numbered from 1, lines from 0. A line is free, reserved or routed (into its
 * bus from the same line of a neighbouring bus); a held line belongs to the client name of the
 * session that took it, on that chassis, and stays held after the session closes until a session
 * of that client name releases it.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZTRIGMAN_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzTrigManSuccess = 0,
    kQzTrigManErrInvalidSession = -420001, /* unknown or closed session */
    kQzTrigManErrInvalidArgument = -420002,
    kQzTrigManErrChassisNotFound = -420003, /* no chassis of that resource name */
    kQzTrigManErrInvalidLine = -420004,     /* a bus or line the chassis does not have */
    kQzTrigManErrLineInUse = -420005,       /* another client holds the line */
    kQzTrigManErrInvalidRoute = -420006,    /* not between neighbouring buses, lines or a loop */
    kQzTrigManErrNotRouted = -420007,
    kQzTrigManErrBufferTooSmall = -420008, /* the size was set to what is needed */
    kQzTrigManErrServiceState = -420009    /* a service call out of order */
};

/* Line kinds of PXISA_ChassisTrig_GetLineInformation. */
enum { kQzTrigManLineFree = 0, kQzTrigManLineReserved = 1, kQzTrigManLineRouted = 2 };

/* The longest client name, in bytes without the terminator. */
enum { kQzTrigManMaxClientName = 256 };

/* The version of the extension group that QZPXI_ChassisTrig_OpenChassis expects. */
enum { kQzTrigManExtensionVersion = 1 };

/* Required group, in the wrapper's resolution order. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_OpenChassis(const char* a_resourceName,
                                                       const char* a_clientName,
                                                       uint64_t* a_pSession);
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_CloseChassis(uint64_t a_session);
/* a_reserve: 1 reserves the line, 0 releases what the client holds on it. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_SetReservation(uint64_t a_session, uint32_t a_bus,
                                                          uint32_t a_line, uint32_t a_reserve);
/* As SetReservation for each line of the mask (bit n: line n), all or none. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_SetReservationMultiple(uint64_t a_session,
                                                                  uint32_t a_bus,
                                                                  uint32_t a_lineMask,
                                                                  uint32_t a_reserve);
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_SetRoute(uint64_t a_session, uint32_t a_sourceBus,
                                                    uint32_t a_sourceLine,
                                                    uint32_t a_destinationBus,
                                                    uint32_t a_destinationLine);
/* Ends the route into the line; the line stays reserved by the client. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_ClearRoute(uint64_t a_session, uint32_t a_destinationBus,
                                                      uint32_t a_destinationLine);
/* The line's kind, the source of a route (0 and 0 otherwise) and the holder's client name ("" for
 * a free line). a_pClientSize: in, the buffer's size in bytes; out, the size the name needs with
 * its terminator; a null a_pClientSize asks for no name. Nothing but the size is written when the
 * buffer is too small. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_GetLineInformation(
    uint64_t a_session, uint32_t a_bus, uint32_t a_line, uint32_t* a_pKind, uint32_t* a_pSourceBus,
    uint32_t* a_pSourceLine, char* a_pClientName, uint32_t* a_pClientSize);
/* Releases every line the session's client holds on the chassis. */
QZTRIGMAN_EXPORT int32_t PXISA_ChassisTrig_ClearAllRoutesAndReservations(uint64_t a_session);

/* Optional group: the maker's extension. */
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_OpenChassis(const char* a_resourceName,
                                                       const char* a_clientName,
                                                       uint64_t* a_pSession, uint32_t a_version);
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_SetRoute(uint64_t a_session, uint32_t a_sourceBus,
                                                    uint32_t a_sourceLine,
                                                    uint32_t a_destinationBus,
                                                    uint32_t a_destinationLine);
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_ClearRoute(uint64_t a_session, uint32_t a_destinationBus,
                                                      uint32_t a_destinationLine);
/* The trigger service: initialized, started, stopped, finalized, in this order. */
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_InitializeService(void);
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_StartService(void);
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_StopService(void);
QZTRIGMAN_EXPORT int32_t QZPXI_ChassisTrig_FinalizeService(void);

/* Pointer types for the wrapper's table. */
typedef int32_t (*tPXISA_ChassisTrig_OpenChassis)(const char*, const char*, uint64_t*);
typedef int32_t (*tPXISA_ChassisTrig_CloseChassis)(uint64_t);
typedef int32_t (*tPXISA_ChassisTrig_SetReservation)(uint64_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tPXISA_ChassisTrig_SetReservationMultiple)(uint64_t, uint32_t, uint32_t,
                                                             uint32_t);
typedef int32_t (*tPXISA_ChassisTrig_SetRoute)(uint64_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tPXISA_ChassisTrig_ClearRoute)(uint64_t, uint32_t, uint32_t);
typedef int32_t (*tPXISA_ChassisTrig_GetLineInformation)(uint64_t, uint32_t, uint32_t, uint32_t*,
                                                         uint32_t*, uint32_t*, char*, uint32_t*);
typedef int32_t (*tPXISA_ChassisTrig_ClearAllRoutesAndReservations)(uint64_t);
typedef int32_t (*tQZPXI_ChassisTrig_OpenChassis)(const char*, const char*, uint64_t*, uint32_t);
typedef int32_t (*tQZPXI_ChassisTrig_SetRoute)(uint64_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef int32_t (*tQZPXI_ChassisTrig_ClearRoute)(uint64_t, uint32_t, uint32_t);
typedef int32_t (*tQZPXI_ChassisTrig_InitializeService)(void);
typedef int32_t (*tQZPXI_ChassisTrig_StartService)(void);
typedef int32_t (*tQZPXI_ChassisTrig_StopService)(void);
typedef int32_t (*tQZPXI_ChassisTrig_FinalizeService)(void);

#ifdef __cplusplus
}
#endif
