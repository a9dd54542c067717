// The host's property bag: typed values keyed by 32-bit property tags, the set of tags written
// since it was last cleared, and a lock a caller can hold across calls.
#pragma once

#include "platform/kzsys/enumerators.h"
#include "platform/unknown.h"

// Value kinds, as GetPropertyType reports them.
enum : ULONG {
    kKzSysKindBool = 1,
    kKzSysKindLong = 2,
    kKzSysKindULong = 3,
    kKzSysKindDouble = 4,
    kKzSysKindGuid = 5,
    kKzSysKindString = 6,
    kKzSysKindTimestamp = 7,
};

// A UTC time: seconds since 1904-01-01 00:00:00 UTC and a fraction in units of 2^-64 second.
// All zero means "no time".
struct kzSysAttrTimestampUTC {
    uint64_t fraction;
    int64_t seconds;
};
static_assert(sizeof(kzSysAttrTimestampUTC) == 16);

// Local calendar fields of a timestamp: full year, month 1-12, day, hour, minute, second.
struct kzSysAttrLocalTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
static_assert(sizeof(kzSysAttrLocalTime) == 24);

// One identifier per level of the chain; a bag answers all four with its one interface.
// {3E2F201D-CABE-466F-93AE-502244C18DDE}
inline constexpr IID IID_IkzSysPropertyBag = {
    0x3E2F201D, 0xCABE, 0x466F, {0x93, 0xAE, 0x50, 0x22, 0x44, 0xC1, 0x8D, 0xDE}};
// {E275E061-297B-4463-A5F1-5D2D9D8F3898}: modified tags and timestamps.
inline constexpr IID IID_IkzSysPropertyBag2 = {
    0xE275E061, 0x297B, 0x4463, {0xA5, 0xF1, 0x5D, 0x2D, 0x9D, 0x8F, 0x38, 0x98}};
// {B122AAB9-2F03-4E75-A0D1-A0F7C7DF2838}: Lock and Unlock.
inline constexpr IID IID_IkzSysPropertyBag3 = {
    0xB122AAB9, 0x2F03, 0x4E75, {0xA0, 0xD1, 0xA0, 0xF7, 0xC7, 0xDF, 0x28, 0x38}};
// {9F3973B1-2DAD-4ED7-98E5-DF0BDA39414C}
inline constexpr IID IID_IkzSysPropertyBag4 = {
    0x9F3973B1, 0x2DAD, 0x4ED7, {0x98, 0xE5, 0xDF, 0x0B, 0xDA, 0x39, 0x41, 0x4C}};

struct IkzSysPropertyBag4;

// Absent tags answer 0x80040371, values of another kind 0x80040370.
struct IkzSysPropertyBag : IUnknown {
    // S_FALSE and null for an empty bag; else the tags in ascending order.
    virtual HRESULT GetPropertyTags(IkzSysEnumPropertyTag** a_ppTags) = 0;
    // S_OK when present, S_FALSE when not.
    virtual HRESULT HasProperty(ULONG a_tag) = 0;
    virtual HRESULT GetPropertyType(ULONG a_tag, ULONG* a_pKind) = 0;
    virtual HRESULT RemoveProperty(ULONG a_tag) = 0;
    virtual HRESULT RemoveAllProperties() = 0;
    // Setters store the value and mark the tag modified.
    virtual HRESULT SetBool(ULONG a_tag, BOOL a_value) = 0;
    virtual HRESULT SetLong(ULONG a_tag, LONG a_value) = 0;
    virtual HRESULT SetULong(ULONG a_tag, ULONG a_value) = 0;
    virtual HRESULT SetDouble(ULONG a_tag, double a_value) = 0;
    virtual HRESULT SetGuid(ULONG a_tag, const GUID* a_pValue) = 0;
    // The text up to its first NUL; null stays null.
    virtual HRESULT SetString(ULONG a_tag, LPCWSTR a_text) = 0;
    // Reserved by the host; answers E_NOTIMPL.
    virtual HRESULT Reserved14() = 0;
    // Always written: 0 on every failure.
    virtual HRESULT GetBool(ULONG a_tag, BOOL* a_pValue) = 0;
    // Written only on success.
    virtual HRESULT GetLong(ULONG a_tag, LONG* a_pValue) = 0;
    virtual HRESULT GetULong(ULONG a_tag, ULONG* a_pValue) = 0;
    virtual HRESULT GetDouble(ULONG a_tag, double* a_pValue) = 0;
    virtual HRESULT GetGuid(ULONG a_tag, GUID* a_pValue) = 0;
    // Always written: a new BSTR the caller frees, or null on every failure.
    virtual HRESULT GetString(ULONG a_tag, BSTR* a_pText) = 0;
    // Always written: every field -1 when there is no time to show.
    virtual HRESULT GetTimestampAsTime(ULONG a_tag, kzSysAttrLocalTime* a_pTime) = 0;
    // A new bag with the same values and no modified tags, with one reference.
    virtual HRESULT Clone(IkzSysPropertyBag4** a_ppClone) = 0;
};

struct IkzSysPropertyBag2 : IkzSysPropertyBag {
    // S_OK when tags were marked, S_FALSE when none was.
    virtual HRESULT ClearModifiedTags() = 0;
    // S_FALSE and null when no tag is marked; else the marked tags in ascending order.
    virtual HRESULT GetModifiedTags(IkzSysEnumPropertyTag** a_ppTags) = 0;
    virtual HRESULT GetTimestamp(ULONG a_tag, kzSysAttrTimestampUTC* a_pValue) = 0;
    virtual HRESULT SetTimestamp(ULONG a_tag, const kzSysAttrTimestampUTC* a_pValue) = 0;
};

struct IkzSysPropertyBag3 : IkzSysPropertyBag2 {
    // Nested; the calling thread holds the bag until the matching Unlock.
    virtual HRESULT Lock() = 0;
    // E_FAIL without a matching Lock.
    virtual HRESULT Unlock() = 0;
};

struct IkzSysPropertyBag4 : IkzSysPropertyBag3 {
    // S_OK when the tag was marked, S_FALSE when not; a_pAnyLeft (may be null) tells whether
    // any tag is still marked.
    virtual HRESULT ClearModified(ULONG a_tag, ULONG* a_pAnyLeft) = 0;
    virtual HRESULT MarkModified(ULONG a_tag) = 0;
};
