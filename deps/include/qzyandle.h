/* The Yandle session library "qzyandle.dll": its entry points, kinds and codes.
 *
 * Included by the wrapper, which resolves the entry points by name into pointers of the types
 * below, and by the simulator, which defines them. Handles are 64-bit values, 0 meaning none;
 * every handle the library returns is the caller's to close (qzyandle_close for items and
 * sessions, qzyandle_destroyItemContainer for containers), and each is closed once.
 *
 * Failures are reported into the caller's JSON status (a null status is allowed): its code
 * becomes one of the negative codes below, under the JSON status's first-error rule, and its text
 * holds "error_constant" (the code's name), "file", "line", "component" ("qzyandle") and
 * "qzyandle_debug" {"entry": the entry point, "detail": what was refused}. A failed call returns
 * 0 (a null text). The status is not written on success.
 */
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZYANDLE_EXPORT __attribute__((visibility("default")))

/* Status codes. */
enum {
    kQzYandleErrInvalidHandle = -362001, /* unknown, closed or of the wrong kind */
    kQzYandleErrNotFound = -362002,      /* no such chassis, slot, device or containing item */
    kQzYandleErrAttributeNotFound = -362003,
    kQzYandleErrWrongType = -362004,       /* the attribute is of the other type */
    kQzYandleErrInvalidArgument = -362005, /* a null pointer, an unknown kind */
    kQzYandleErrIteratorEnd = -362006,     /* no item at the iterator */
    kQzYandleErrSessionInvalid = -362007,  /* the session was invalidated */
    kQzYandleErrItemGone = -362008         /* the item behind the handle left the system */
};

/* Item kinds, also the kinds of qzyandle_openContainingItem. */
enum { kQzYandleChassis = 1, kQzYandleSlot = 2, kQzYandleDevice = 3, kQzYandleTriggerBridge = 4 };

/* Container kinds. */
enum {
    kQzYandleChassisOfSession = 0,
    kQzYandleSlotsOfChassis = 4096,
    kQzYandleTriggerBridgesOfChassis = 4097,
    kQzYandleDevicesOfSlot = 8192
};

/* Attribute ids the system reads. */
enum {
    kQzYandleAttrSessionValid = 0,       /* u32 of a session: non-zero while it is usable */
    kQzYandleAttrChassisText = 4098,     /* text of a chassis */
    kQzYandleAttrSlotText = 8202,        /* text of a slot */
    kQzYandleAttrDeviceAddress0 = 12288, /* u32s of a device: its address record */
    kQzYandleAttrDeviceAddress1 = 12289,
    kQzYandleAttrDeviceAddress2 = 12290
};

/* The time-out of qzyandle_waitForSessionInvalidation that never ends. */
#define QZYANDLE_WAIT_FOREVER 0xFFFFFFFFu

/* Entry points, in the wrapper's resolution order. */
QZYANDLE_EXPORT uint64_t qzyandle_openPXISession(uint32_t a_flags, tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_openChassisByNumber(uint64_t a_session, uint32_t a_number,
                                                      tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_openSlotByNumber(uint64_t a_chassis, uint32_t a_number,
                                                   tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_openDeviceByAddr(uint64_t a_session, uint64_t a_address,
                                                   tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_openContainingItem(uint64_t a_item, uint32_t a_kind,
                                                     tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint32_t qzyandle_getU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                                  tQzJsonStatus* a_pStatus);
/* The text stays the library's, valid until the next text read through the same handle or its
 * close. An empty text is answered as a null pointer. */
QZYANDLE_EXPORT const char* qzyandle_getStringAttribute(uint64_t a_item, uint32_t a_attributeId,
                                                        tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_getItemContainer(uint64_t a_item, uint32_t a_kind,
                                                   tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_duplicateItemContainer(uint64_t a_container,
                                                         tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_ItemIterator_begin(uint64_t a_container,
                                                     tQzJsonStatus* a_pStatus);
/* A new handle to the item at *a_pIterator; the iterator advances also when that fails. */
QZYANDLE_EXPORT uint64_t qzyandle_ItemIterator_nextItem(uint64_t a_container, uint64_t* a_pIterator,
                                                        tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT uint64_t qzyandle_ItemIterator_end(uint64_t a_container, tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT void qzyandle_destroyItemContainer(uint64_t a_container);
QZYANDLE_EXPORT uint64_t qzyandle_duplicate(uint64_t a_item, tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT void qzyandle_close(uint64_t a_item);
/* 1 when the session was invalidated, 0 when the time-out (milliseconds) passed or the wait was
 * cancelled. */
QZYANDLE_EXPORT uint32_t qzyandle_waitForSessionInvalidation(uint64_t a_session,
                                                             uint32_t a_timeoutMs,
                                                             tQzJsonStatus* a_pStatus);
QZYANDLE_EXPORT void qzyandle_cancelWaitForInvalidation(uint64_t a_session);

/* Pointer types for the wrapper's table. */
typedef uint64_t (*tQzYandle_openPXISession)(uint32_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_openChassisByNumber)(uint64_t, uint32_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_openSlotByNumber)(uint64_t, uint32_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_openDeviceByAddr)(uint64_t, uint64_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_openContainingItem)(uint64_t, uint32_t, tQzJsonStatus*);
typedef uint32_t (*tQzYandle_getU32Attribute)(uint64_t, uint32_t, tQzJsonStatus*);
typedef const char* (*tQzYandle_getStringAttribute)(uint64_t, uint32_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_getItemContainer)(uint64_t, uint32_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_duplicateItemContainer)(uint64_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_ItemIterator_begin)(uint64_t, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_ItemIterator_nextItem)(uint64_t, uint64_t*, tQzJsonStatus*);
typedef uint64_t (*tQzYandle_ItemIterator_end)(uint64_t, tQzJsonStatus*);
typedef void (*tQzYandle_destroyItemContainer)(uint64_t);
typedef uint64_t (*tQzYandle_duplicate)(uint64_t, tQzJsonStatus*);
typedef void (*tQzYandle_close)(uint64_t);
typedef uint32_t (*tQzYandle_waitForSessionInvalidation)(uint64_t, uint32_t, tQzJsonStatus*);
typedef void (*tQzYandle_cancelWaitForInvalidation)(uint64_t);

#ifdef __cplusplus
}
#endif
