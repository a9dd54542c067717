// IUnknown, the base of every host interface: slot N is the N-th declared method, no virtual
// destructor, as the host lays its tables out.
#pragma once

#include "platform/wintypes.h"

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};
