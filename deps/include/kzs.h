/* The host's system library "kzs.dll" and its utility library "kzsutils.dll": their entry points.
 *
 * Included by the expert's host-library loader, which resolves the entry points by name into
 * pointers of the types below, and by the simulators, which define them. Results are HRESULTs:
 * negative a failure. Wide texts are NUL-terminated UTF-16.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KZS_EXPORT __attribute__((visibility("default")))

/* The host's configuration object (IkzSysConfiguration, platform/kzsys/configuration.h). */
struct IUnknown;

/* A GUID, laid out as the platform's. */
typedef struct tKzsGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} tKzsGuid;

/* ---- "kzs.dll" ---- */

/* a_reserved must be 0. Each call is one user of the library; kzsFinalize ends one. */
KZS_EXPORT int32_t kzsInitialize(int32_t a_reserved);
KZS_EXPORT int32_t kzsFinalize(void);
/* The configuration object, with one reference for the caller; needs an initialised library.
 * a_pArgument may be null. */
KZS_EXPORT int32_t kzsGetConfiguration(void* a_pArgument, uint32_t a_flags,
                                       struct IUnknown** a_ppConfiguration);
/* The same with options of the host's (null for none). */
KZS_EXPORT int32_t kzsGetConfigurationEx(void* a_pArgument, uint32_t a_flags, void* a_pOptions,
                                         struct IUnknown** a_ppConfiguration);

/* ---- "kzsutils.dll" ---- */

/* Texts handed out are freed with kzsFree. */
KZS_EXPORT int32_t kzsU32ToString(uint32_t a_value, uint16_t** a_ppText);
/* Braced, upper-case: "{7CA60370-B4BB-11D3-8C4F-00A02416C493}". */
KZS_EXPORT int32_t kzsGuidToString(const tKzsGuid* a_pGuid, uint16_t** a_ppText);
KZS_EXPORT int32_t kzsGuidFromString(const uint16_t* a_pText, tKzsGuid* a_pGuid);
KZS_EXPORT void kzsFree(void* a_p);

/* Pointer types for the loader's table, in its resolution order. */
typedef int32_t (*tkzsGetConfiguration)(void*, uint32_t, struct IUnknown**);
typedef int32_t (*tkzsGetConfigurationEx)(void*, uint32_t, void*, struct IUnknown**);
typedef int32_t (*tkzsInitialize)(int32_t);
typedef int32_t (*tkzsFinalize)(void);
typedef int32_t (*tkzsU32ToString)(uint32_t, uint16_t**);
typedef int32_t (*tkzsGuidFromString)(const uint16_t*, tKzsGuid*);
typedef int32_t (*tkzsGuidToString)(const tKzsGuid*, uint16_t**);
typedef void (*tkzsFree)(void*);

#ifdef __cplusplus
}
#endif
