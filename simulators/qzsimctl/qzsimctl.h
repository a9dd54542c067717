/* The control API of the simulated machine: what tests use to set up and watch the simulators.
 *
 * libqzsimctl is one shared library linked by every simulator and by the tests, so that the
 * machine, the fault table, the journal and the handle counts outlive a simulator's dlclose.
 * (A program that loads simulators must link it too: otherwise it is unloaded with the last
 * simulator, and its state with it.) Every function is thread-safe. Texts are UTF-8.
 *
 * Machine file (UTF-8 JSON), loaded from QZSIM_MACHINE on first use unless a test loads its own:
 *
 *   {
 *     "identities": { "<name>": <value>, ... },
 *     "sections": {
 *       "<section>": {
 *         "attributes": { "<key>": <value>, ... },
 *         "items": [ <item>, ... ]
 *       }, ...
 *     }
 *   }
 *
 *   Every member is optional; unknown members are refused, so that a misspelt one is not lost.
 *
 *   <section>   Usually named after the library that reads it ("qzpxicfgapi.dll"); a section
 *               may serve several libraries (one device model read by two simulators). Each
 *               simulator's header says which sections and keys it reads.
 *   "attributes" of a section: values of the section itself (for example the configuration
 *               library's system attributes, item 0).
 *   "items"     In the library's order:
 *               { "name": "<text>",         required, unique in the section
 *                 "handle": <u64>,          optional, not 0, unique in the section; otherwise a
 *                                           handle is assigned (assigned handles are never reused)
 *                 "flags": <u32>,           optional item-type flags, default 0
 *                 "parent": "<item name>",  optional containing item of the same section, listed
 *                                           before this one
 *                 "attributes": { "<key>": <value>, ... } }
 *   <key>       A number, decimal or 0x-hex ("260", "0x104": one key), optionally with an instance
 *               after a colon ("0xF000:2"); or a name that is not a number ("bus"). Numbers are
 *               kept in decimal form: "260", "61440:2".
 *   <value>     A typed value, one of
 *                 {"text": "..."}  {"u32": n}  {"i32": n}  {"u64": n}  {"i64": n}  {"double": x}
 *                 {"bytes": "0a1bff"} or {"bytes": [10, 27, 255]}
 *                 {"identity": "<name>"}   the current value of that identity, so that one text or
 *                                          number is the same in every section that names it
 *               Shorthands: "..." is text; an integer 0..4294967295 is u32; a negative integer
 *               down to -2147483648 is i32; true/false are u32 1/0. 64-bit values may be given as
 *               texts ("0xFFFFFFFFFFFFFFFF", "-5"), since JSON numbers carry 53 bits exactly.
 *               Identities hold concrete values (no identity of an identity).
 *
 * Typed values in this API: a type and the value's bytes (u32 as 4 bytes in host order and so on;
 * text as its bytes without a terminator; bytes as they are).
 *
 * The journal records, in order, each call of a simulator's entry point (with the handle and
 * attribute the simulator's header names for that entry point, and its result), each load and
 * unload of a simulator library (detail: the file path) and each machine load from QZSIM_MACHINE
 * (detail: the path, or the error). It keeps the newest 65536 entries.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZSIM_API __attribute__((visibility("default")))

/* Results of this API (the simulators answer with their libraries' own codes). */
enum {
    kQzSimOk = 0,
    kQzSimErrInvalid = -1,     /* bad argument, bad JSON or a refused machine file */
    kQzSimErrNotFound = -2,    /* no such section, item, attribute, identity or fault */
    kQzSimErrExists = -3,      /* the name or handle is taken */
    kQzSimErrBufferSmall = -4, /* the size was set to what is needed */
    kQzSimErrFile = -5,        /* the file cannot be read */
    kQzSimErrNotLoaded = -6    /* the library is not loaded */
};

/* Value types. */
enum {
    kQzSimText = 1,
    kQzSimU32 = 2,
    kQzSimI32 = 3,
    kQzSimU64 = 4,
    kQzSimI64 = 5,
    kQzSimDouble = 6,
    kQzSimBytes = 7
};

/* ---- The machine ---- */

/* Replaces the machine with the file's. On failure the machine is unchanged and a_error (when
 * given) receives the reason, truncated to a_errorSize bytes with a terminator. */
QZSIM_API int32_t qzsim_loadMachine(const char* a_path, char* a_error, uint32_t a_errorSize);

/* Empties the machine, the identities, the fault table and the journal. Open handles and loaded
 * libraries are kept: they belong to the simulators. QZSIM_MACHINE is not read afterwards. */
QZSIM_API void qzsim_reset(void);

/* Appends an item given in the machine file's item form; creates the section when missing.
 * a_pHandle (optional) receives its handle. */
QZSIM_API int32_t qzsim_addItem(const char* a_section, const char* a_itemJson, uint64_t* a_pHandle);

/* Removes the item and every item inside it (its children, their children, ...). */
QZSIM_API int32_t qzsim_removeItem(const char* a_section, const char* a_name);

/* The item's handle, or 0 when there is none. */
QZSIM_API uint64_t qzsim_itemHandle(const char* a_section, const char* a_name);

/* Attribute access. a_item null or "" is the section itself; a_key as in the machine file.
 * Setting a value that named an identity replaces the reference with the value. */
QZSIM_API int32_t qzsim_setAttribute(const char* a_section, const char* a_item, const char* a_key,
                                     uint32_t a_type, const void* a_value, uint32_t a_size);
QZSIM_API int32_t qzsim_removeAttribute(const char* a_section, const char* a_item,
                                        const char* a_key);
/* a_pSize: in, the buffer's size; out, the value's size (kQzSimErrBufferSmall when larger). */
QZSIM_API int32_t qzsim_getAttribute(const char* a_section, const char* a_item, const char* a_key,
                                     uint32_t* a_pType, void* a_buffer, uint32_t* a_pSize);

/* Sets or creates an identity; every attribute naming it changes with it. */
QZSIM_API int32_t qzsim_setIdentity(const char* a_name, uint32_t a_type, const void* a_value,
                                    uint32_t a_size);

/* ---- The fault table ---- */

enum {
    kQzSimFaultNth = 1,   /* the a_count-th matching call, once */
    kQzSimFaultFirst = 2, /* the first a_count matching calls */
    kQzSimFaultEvery = 3  /* every matching call */
};

enum { kQzSimMatchHandle = 1, kQzSimMatchAttribute = 2 };

typedef struct tQzSimFault {
    const char* library; /* the library's file name, "qzpxicfgapi.dll" */
    const char* entry;   /* the entry point's name, "QzPxiCfgApi_GetAttribute" */
    int32_t code;        /* the result the entry point returns instead of doing anything */
    uint32_t mode;       /* kQzSimFaultNth, kQzSimFaultFirst or kQzSimFaultEvery */
    uint32_t count;      /* n of the first two modes, from 1 */
    uint32_t match;      /* kQzSimMatch* bits; calls are counted only when they match */
    uint64_t handle;
    uint32_t attribute;
} tQzSimFault;

/* Calls are counted from the injection on. Where several faults fire on one call, the first
 * injected wins; every matching fault counts the call. */
QZSIM_API int32_t qzsim_injectFault(const tQzSimFault* a_pFault, uint32_t* a_pId);
QZSIM_API int32_t qzsim_removeFault(uint32_t a_id);
QZSIM_API void qzsim_clearFaults(void);
/* How often the fault fired. */
QZSIM_API uint32_t qzsim_faultHits(uint32_t a_id);

/* ---- The journal ---- */

enum { kQzSimEventCall = 1, kQzSimEventLoad = 2, kQzSimEventUnload = 3, kQzSimEventMachine = 4 };

typedef struct tQzSimJournalEntry {
    uint64_t sequence; /* increasing, never reset */
    uint32_t kind;     /* kQzSimEvent* */
    int32_t result;    /* of a call; of a machine load */
    uint64_t handle;
    uint32_t attribute;
    uint32_t faulted; /* 1 when the result came from the fault table */
    char library[64];
    char entry[64];
    char detail[256];
} tQzSimJournalEntry;

QZSIM_API uint32_t qzsim_journalCount(void);
QZSIM_API int32_t qzsim_journalEntry(uint32_t a_index, tQzSimJournalEntry* a_pEntry);
/* Calls of the entry point (a_entry null: of any entry point of the library). */
QZSIM_API uint32_t qzsim_journalCalls(const char* a_library, const char* a_entry);
QZSIM_API void qzsim_journalClear(void);

/* ---- Handles, libraries and notifications ---- */

/* Open handles of a library (a_kind null: of every kind, such as "session"). */
QZSIM_API uint32_t qzsim_openHandles(const char* a_library, const char* a_kind);

/* Loads minus unloads of the library. */
QZSIM_API uint32_t qzsim_libraryLoaded(const char* a_library);

/* Asks a loaded simulator to report a notification of the kind for the item (its header says
 * what that means for the library). */
QZSIM_API int32_t qzsim_notify(const char* a_library, uint32_t a_kind, uint64_t a_handle);

/* The steady-clock time (CLOCK_MONOTONIC, nanoseconds) at which the library's simulator last
 * began calling a notification callback; 0 when it has not. For latency measurements. */
QZSIM_API int64_t qzsim_lastCallbackTime(const char* a_library);

/* ---- The SMBus device model (format of its machine section "smbus": qzsimsmbus.h) ---- */

/* Addresses are the 8-bit form; bit 0 is ignored. The setters create the bus when it is missing.
 * Each is atomic with respect to the simulators' transfers. */

/* Writes bytes into the EEPROM at 0xA4 from a_offset on (a_offset + a_size at most 256); an
 * EEPROM that did not exist starts erased (0xFF). */
QZSIM_API int32_t qzsim_smbusWriteEeprom(const char* a_bus, uint32_t a_offset, const void* a_bytes,
                                         uint32_t a_size);
/* Reads a_size bytes of the EEPROM from a_offset on; kQzSimErrNotFound without bus or EEPROM. */
QZSIM_API int32_t qzsim_smbusReadEeprom(const char* a_bus, uint32_t a_offset, void* a_buffer,
                                        uint32_t a_size);
/* A register of a device other than the EEPROM (at 0xA4 only while the bus has no EEPROM). */
QZSIM_API int32_t qzsim_smbusSetRegister(const char* a_bus, uint8_t a_address, uint8_t a_command,
                                         const void* a_bytes, uint32_t a_size);
/* a_pSize: in, the buffer's size; out, the register's (kQzSimErrBufferSmall when larger). */
QZSIM_API int32_t qzsim_smbusGetRegister(const char* a_bus, uint8_t a_address, uint8_t a_command,
                                         void* a_buffer, uint32_t* a_pSize);
/* The bus-lock switch: not 0 makes acquire and release fail. */
QZSIM_API int32_t qzsim_smbusSetLockFails(const char* a_bus, uint32_t a_fails);
/* Whether the bus is acquired (1) or not (0). */
QZSIM_API int32_t qzsim_smbusIsHeld(const char* a_bus, uint32_t* a_pHeld);

#ifdef __cplusplus
}
#endif
