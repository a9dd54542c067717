// The registry, a read-only store loaded from the JSON file that QZ_REGISTRY names.
//
// File format:
//   {
//     "keys": {
//       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\TarselRM\\CurrentVersion": [
//         {"name": "Path", "type": "REG_SZ", "data": "C:\\Carvell\\"},
//         {"name": "Build", "type": "REG_DWORD", "data": 1234}
//       ],
//       "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\PXISA\\CurrentVersion": []
//     },
//     "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked"]
//   }
// - Each member of "keys" is a key's full path from its root (HKEY_LOCAL_MACHINE,
//   HKEY_CURRENT_USER, HKEY_CLASSES_ROOT or HKEY_USERS); the keys on the way exist too. Its
//   array holds the key's values in stored order, the order in which they enumerate.
// - A value has a "name" ("" is the key's default value), a "type" (REG_NONE, REG_SZ,
//   REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_QWORD, or a number), and either
//   "data": REG_SZ and REG_EXPAND_SZ a string (stored with its terminating NUL), REG_MULTI_SZ
//   an array of strings (each with its NUL, then one more NUL), REG_DWORD a number, REG_QWORD
//   a number or a string in decimal or 0x hexadecimal, REG_BINARY a string of hex digit pairs;
//   or "hex": the stored bytes themselves as hex digit pairs, for any type.
// - Keys listed in "denied" cannot be opened (error 5), nor anything below them.
// - Key and value names compare without regard to ASCII case. A key listed twice gets the
//   values of both; a value named twice keeps its first place and its last data.
// The native view is the 64-bit one. In the 32-bit view HKEY_LOCAL_MACHINE\SOFTWARE is
// HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node, as on a 64-bit Windows; both always exist.
//
// Each call returns a Windows error number and also leaves it as the thread's last error:
// 0, 2 (no such key or value), 5 (denied key), 6 (null key), 87 (bad arguments), 234 (buffer
// too small), 259 (index past the end), 1009 (the file cannot be read or is malformed), 1018
// (an open key vanished with a reload). The W forms take UTF-16 names and return string data
// as UTF-16 with sizes in bytes; the A forms take and return UTF-8, string data included.
#pragma once

#include <cstdint>
#include <string_view>

namespace qzplat {

enum class tRegRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers };

enum class tRegView { kNative, k32, k64 };

// The view that a Windows access mask selects (its 32-bit and 64-bit key flags).
tRegView regViewFromAccess(uint32_t a_access);

enum : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct tRegKeyData;
using tRegKey = tRegKeyData*;

// Opens a_subKey ("" for the root itself; '\' separates the levels) below a_root in a_view.
// *a_pKey is null on failure.
uint32_t regOpenKey(tRegRoot a_root, std::u16string_view a_subKey, tRegView a_view,
                    tRegKey* a_pKey);
uint32_t regOpenKey(tRegRoot a_root, std::string_view a_subKey, tRegView a_view, tRegKey* a_pKey);

uint32_t regCloseKey(tRegKey a_key);

// One value's type and data. With a_pData null, *a_pSize receives the size and the call
// succeeds; with a buffer smaller than the data, 234 and *a_pSize receives the size needed.
// a_pType and a_pSize may be null (not a_pSize with a buffer).
uint32_t regQueryValue(tRegKey a_key, std::u16string_view a_name, uint32_t* a_pType,
                       uint8_t* a_pData, uint32_t* a_pSize);
uint32_t regQueryValue(tRegKey a_key, std::string_view a_name, uint32_t* a_pType, uint8_t* a_pData,
                       uint32_t* a_pSize);

// The value at a_index in stored order; 259 past the last. *a_pNameLength is the name buffer's
// length in characters (bytes in the A form), terminator included; on success it becomes the
// name's length without it. Data as for regQueryValue. When the name or the data does not fit
// the call returns 234, sets each length that fell short to what it needs (the name's with its
// terminator), still fills in the type and what fits, and the next index is unaffected.
uint32_t regEnumValue(tRegKey a_key, uint32_t a_index, char16_t* a_pName, uint32_t* a_pNameLength,
                      uint32_t* a_pType, uint8_t* a_pData, uint32_t* a_pSize);
uint32_t regEnumValue(tRegKey a_key, uint32_t a_index, char* a_pName, uint32_t* a_pNameLength,
                      uint32_t* a_pType, uint8_t* a_pData, uint32_t* a_pSize);

// The subkey at a_index, sorted by name; name buffer as for regEnumValue.
uint32_t regEnumKey(tRegKey a_key, uint32_t a_index, char16_t* a_pName, uint32_t* a_pNameLength);
uint32_t regEnumKey(tRegKey a_key, uint32_t a_index, char* a_pName, uint32_t* a_pNameLength);

// Reads the file that QZ_REGISTRY names now (it is read on first use otherwise). 0 when it was
// read or no file is named (an empty registry), 2 when the file is missing (an empty registry),
// 1009 when it cannot be read or is malformed (every open then fails with 1009; the reason
// goes to the debugger output). Keys already open see the new content.
uint32_t regReload();

} // namespace qzplat
