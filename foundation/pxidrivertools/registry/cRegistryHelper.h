// Reads one value of a key of HKEY_LOCAL_MACHINE into a new buffer, and turns Windows error
// numbers into status codes.
#pragma once

#include "foundation/status/tStatus.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {

class cRegistryHelper {
public:
    // The value's data in a buffer that the caller frees with std::free, or null on failure
    // (the mapped code of the registry's error, or -52000). a_view32 reads the 32-bit view.
    // String values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) always end in their terminating NUL
    // units (two for REG_MULTI_SZ), added when the stored data lacks them; *a_pSize counts
    // them. Nothing (null) when the status holds an error.
    static void* queryValueW(std::u16string_view a_keyPath, std::u16string_view a_valueName,
                             bool a_view32, DWORD* a_pType, uint64_t* a_pSize,
                             nQZQUOBES100::tStatus* a_pStatus);

    // The same with narrow names; string values come back as UTF-8, terminated by one NUL
    // byte (two for REG_MULTI_SZ), and only the first string of a REG_MULTI_SZ is converted.
    static void* queryValueA(std::string_view a_keyPath, std::string_view a_valueName,
                             bool a_view32, DWORD* a_pType, uint64_t* a_pSize,
                             nQZQUOBES100::tStatus* a_pStatus);

    // Records the status code of a Windows error: 0 nothing, 997 the warning +52011, a number
    // not in the table -52003.
    static void mapWin32Error(DWORD a_error, nQZQUOBES100::tStatus* a_pStatus);

    // mapWin32Error, then -52003, which stands when the mapped code is not an error.
    static void reportRegistryError(DWORD a_error, nQZQUOBES100::tStatus* a_pStatus);
};

} // namespace nQzPxiDriverTools_1_0
