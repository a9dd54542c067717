// The host's enumerators of item names and of property tags.
#pragma once

#include "platform/unknown.h"

// {FB09815D-7F02-459F-87B8-78227BE84126}
inline constexpr IID IID_IkzSysEnumStringList = {
    0xFB09815D, 0x7F02, 0x459F, {0x87, 0xB8, 0x78, 0x22, 0x7B, 0xE8, 0x41, 0x26}};
// {B21429CD-0DDD-48FA-9DDD-33A1CFA79CDE}
inline constexpr IID IID_IkzSysEnumPropertyTag = {
    0xB21429CD, 0x0DDD, 0x48FA, {0x9D, 0xDD, 0x33, 0xA1, 0xCF, 0xA7, 0x9C, 0xDE}};

// Each text handed out by Next is a new BSTR that the receiver frees.
struct IkzSysEnumStringList : IUnknown {
    // a_pFetched may be null only for a count of 1. S_FALSE when fewer than a_count were left.
    virtual HRESULT Next(ULONG a_count, BSTR* a_pNames, ULONG* a_pFetched) = 0;
    virtual HRESULT Skip(ULONG a_count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IkzSysEnumStringList** a_ppClone) = 0;
};

struct IkzSysEnumPropertyTag : IUnknown {
    virtual HRESULT Next(ULONG a_count, ULONG* a_pTags, ULONG* a_pFetched) = 0;
    virtual HRESULT Skip(ULONG a_count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IkzSysEnumPropertyTag** a_ppClone) = 0;
};
