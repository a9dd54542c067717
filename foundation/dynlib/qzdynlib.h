// Loading the driver libraries and resolving their entry points into a JSON status.
//
// Every call does nothing once the status holds an error, so a library table can load its
// library and resolve all of its entry points in a row and look at the status once at the end:
// the status then names the first failure only, with a "qzdynlib_debug" object and the
// operating system's "internal_error".
#pragma once

#include "foundation/status/tQzJsonStatus.h"
#include "platform/dynlib.h"

namespace qzdynlib {

// The library holder: the module handle, null when nothing is loaded.
using tModuleHandle = qzplat::tModule;

// Loads the library at a_pPath (UTF-8: a bare file name, looked up in the library folders, or
// a path) into a_rHolder, null on failure (-52005). With an error already held: nothing, the
// holder keeps its value.
void Load(tModuleHandle& a_rHolder, const char* a_pPath, tQzJsonStatus* a_pStatus);

// The entry point's address, or null (-52005 when the lookup failed). With an error already
// held: null, without a lookup.
void* getSymbol(tModuleHandle a_module, const char* a_pName, tQzJsonStatus* a_pStatus);

// The typed form for library tables: a_rpfEntry receives the entry point, or null.
template <class tFunction>
void getSymbol(tModuleHandle a_module, const char* a_pName, tFunction*& a_rpfEntry,
               tQzJsonStatus* a_pStatus) {
    a_rpfEntry = reinterpret_cast<tFunction*>(getSymbol(a_module, a_pName, a_pStatus));
}

// Frees the library when the holder has one, and clears the holder.
void Free(tModuleHandle& a_rHolder);

} // namespace qzdynlib
