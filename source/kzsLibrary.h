// The host's system library "kzs.dll" with its utility library "kzsutils.dll", loaded from the
// folder that the host explorer's registry key names.
//
// One process-wide state under one lock: users initialise and finalise the library in pairs;
// the first initialisation loads both libraries and calls kzsInitialize, the last finalisation
// calls kzsFinalize, frees them and forgets the registry values. An attempt that did not load
// both libraries is not repeated in the life of the process.
#pragma once

#include "platform/unknown.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

// Registry key below HKEY_LOCAL_MACHINE, read in the native and in the 32-bit view.
inline constexpr char16_t kHostRegistryKey[] = u"Software\\Carvell\\Dunmore";

// The initialisation count stops here: from then on neither initialising nor finalising
// changes it.
inline constexpr uint32_t kHostInitializeCountLimit = 1000000;

// kzsInitialize(0)'s result for the first user (0 when the library or the entry point is
// missing); 0 for every further user.
int32_t initializeHostLibrary();

// The host's configuration object, with a reference for the caller, or null. a_pResult (may be
// null) receives kzsGetConfiguration's result, or E_FAIL when the entry point is missing or
// the call succeeded without an object.
IUnknown* getHostConfiguration(uint32_t a_flags, void* a_pArgument, HRESULT* a_pResult);

// E_FAIL without an initialisation; otherwise kzsFinalize's result for the last user (0 when
// nothing was called).
int32_t finalizeHostLibrary();

// A counted load of both libraries (nothing while initialised); the first one reads the
// registry and resolves the entry points.
void loadHostLibrary();

// Reads the folder from the registry once, until the libraries are unloaded again. A value
// that is not text, or longer than 259 characters (or 259 UTF-8 bytes), counts as absent.
void readHostRegistry();

// Test hook: frees whatever is loaded and forgets every count, flag and value, also the
// memory of a failed load.
void resetHostLibrary();

} // namespace nQZPXISYSEXPERT_4_0_1
