// The host's binary image: a block of bytes (a firmware file) handed to an update.
#pragma once

#include "platform/unknown.h"

// {28C277A2-23A7-4756-912C-39F9F5A5D56F}
inline constexpr IID IID_IkzSysBinaryImage = {
    0x28C277A2, 0x23A7, 0x4756, {0x91, 0x2C, 0x39, 0xF9, 0xF5, 0xA5, 0xD5, 0x6F}};
// {53381F13-0F3D-457B-B73D-F83CE4AB1F16}
inline constexpr IID IID_IkzSysBinaryImage2 = {
    0x53381F13, 0x0F3D, 0x457B, {0xB7, 0x3D, 0xF8, 0x3C, 0xE4, 0xAB, 0x1F, 0x16}};

struct IkzSysBinaryImage : IUnknown {
    virtual HRESULT GetSize(ULONG* a_pSize) = 0;
    // The first byte; valid while the image lives.
    virtual HRESULT GetData(BYTE** a_ppData) = 0;
};

struct IkzSysBinaryImage2 : IkzSysBinaryImage {
    // S_FALSE when the image carries no further information.
    virtual HRESULT GetOptionalInfo(void** a_ppInfo) = 0;
};
