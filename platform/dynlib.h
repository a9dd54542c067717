// Loading shared libraries by name or path.
//
// A bare file name such as "qzpxicfgapi.dll" is looked up only in the folders that
// QZ_LIBRARY_PATH lists (separated by ':'), in their order, never in the current folder or the
// system's library path. A name with a separator is a path, '\' read as '/'. Libraries are
// loaded with every symbol bound at once and kept private to the module. The system's own
// failure text goes to the debugger output only; callers see the error number.
#pragma once

#include <string_view>

namespace qzplat {

struct tModuleData;
using tModule = tModuleData*;

// The loaded module, or null with the last error: 87 for an empty name, 126 when no such file
// is found, 193 when the file is there but cannot be loaded.
tModule loadLibrary(std::u16string_view a_path);

// The address of an exported symbol, or null with the last error 127 when the module has none
// of that name (6 for a null module, 87 for a null or empty name).
void* findSymbol(tModule a_module, const char* a_pName);

// Releases one load of the module. False with the last error 6 for a null module.
bool freeLibrary(tModule a_module);

} // namespace qzplat
