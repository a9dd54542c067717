// Fixed-width stand-ins for the Windows types and the HRESULT codes the system uses.
#pragma once

#include <cstdint>

using HRESULT = int32_t;
using LONG = int32_t;
using BOOL = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using ULONGLONG = uint64_t;
using LONGLONG = int64_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The sign bit alone decides, so S_FALSE (1) counts as success; comparing with S_OK would treat it
// as a failure.
constexpr bool SUCCEEDED(HRESULT a_hr) { return a_hr >= 0; }
constexpr bool FAILED(HRESULT a_hr) { return a_hr < 0; }

// Goes through uint32_t because the failure codes exceed the int32_t range; the bits are kept, so
// 0x80004005 becomes -2147467259 and tests as FAILED.
#define QZ_HRESULT(value) static_cast<HRESULT>(static_cast<uint32_t>(value))

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = QZ_HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = QZ_HRESULT(0x80004002u);
inline constexpr HRESULT E_POINTER = QZ_HRESULT(0x80004003u);
inline constexpr HRESULT E_FAIL = QZ_HRESULT(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = QZ_HRESULT(0x8000FFFFu);
// Codes of the form 0x8007xxxx carry a Win32 error in the low word: 5 here is access denied, and
// 0x57 (87) in E_INVALIDARG is invalid parameter.
inline constexpr HRESULT E_ACCESSDENIED = QZ_HRESULT(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = QZ_HRESULT(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = QZ_HRESULT(0x80070057u);

// The host's own result codes, named after their meaning (see hresult.h for the table).
inline constexpr HRESULT KZ_E_WRONG_KIND = QZ_HRESULT(0x80040370u);
inline constexpr HRESULT KZ_E_NO_SUCH_PROPERTY = QZ_HRESULT(0x80040371u);
inline constexpr HRESULT KZ_E_NO_SUCH_ITEM = QZ_HRESULT(0x80040375u);
inline constexpr HRESULT KZ_E_NOT_SUPPORTED = QZ_HRESULT(0x80040376u);
inline constexpr HRESULT KZ_E_LINK_NAME_IN_USE = QZ_HRESULT(0x8004037Bu);
inline constexpr HRESULT KZ_E_UPDATE_REFUSED = QZ_HRESULT(0x8004037Du);
inline constexpr HRESULT KZ_E_INVALID_VALUE = QZ_HRESULT(0x8004037Fu);
inline constexpr HRESULT KZ_E_NOT_ALLOWED = QZ_HRESULT(0x80040380u);
inline constexpr HRESULT KZ_E_NOT_FOUND = QZ_HRESULT(0x80040383u);
inline constexpr HRESULT KZ_E_UPDATE_BUSY = QZ_HRESULT(0x80040385u);
inline constexpr HRESULT KZ_E_FW_VENDOR_MODEL = QZ_HRESULT(0x80040386u);
inline constexpr HRESULT KZ_E_FW_CHECKSUM = QZ_HRESULT(0x80040387u);
inline constexpr HRESULT KZ_E_FW_VERSION_TEXT = QZ_HRESULT(0x80040388u);
inline constexpr HRESULT KZ_E_FW_VERSION_ORDER = QZ_HRESULT(0x80040389u);
inline constexpr HRESULT KZ_E_DEVICE_FAULT = QZ_HRESULT(0x8004038Eu);
inline constexpr HRESULT KZ_E_NOT_SIMULATED = QZ_HRESULT(0x8004038Fu);
inline constexpr HRESULT KZ_E_FW_FORMAT = QZ_HRESULT(0x80040392u);
inline constexpr HRESULT KZ_E_LED_FAILURE = QZ_HRESULT(0x80040395u);
inline constexpr HRESULT KZ_E_TIMEOUT = QZ_HRESULT(0x80040420u);
// The top bit is clear, unlike in the KZ_E_ codes, so SUCCEEDED accepts this result and a caller
// has to compare with it to notice it.
inline constexpr HRESULT KZ_S_SELFTEST_SUBSTITUTED = QZ_HRESULT(0x00040370u);

// Text, identifier and time records of the COM and calendar services.
using BSTR = char16_t*;

// The fields add up to 16 bytes without padding (4 + 2 + 2 + 8). kzsGuidText.h copies another GUID
// type over this one byte for byte, so size and field order must stay.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Arrays have no value comparison of their own, hence the loop over Data4; two GUIDs are equal
// only if all four fields match.
constexpr bool operator==(const GUID& a_left, const GUID& a_right) {
    for (int l_i = 0; l_i < 8; ++l_i) {
        if (a_left.Data4[l_i] != a_right.Data4[l_i]) {
            return false;
        }
    }
    return a_left.Data1 == a_right.Data1 && a_left.Data2 == a_right.Data2 &&
           a_left.Data3 == a_right.Data3;
}

// 100-ns units since 1601-01-01 00:00:00 UTC, low word first.
struct FILETIME {
    // The full count is high * 2^32 + low, so high 1 and low 0 mean 4294967296 units, about 429.5
    // seconds. The struct is only aligned for a DWORD, so combine the halves by arithmetic instead
    // of reading them through a 64-bit pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    // Months count from 1 for January.
    WORD wMonth;
    // Counts from 0 for Sunday and stands between month and day, which matters when the record is
    // filled by position.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
