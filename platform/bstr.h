// BSTRs: a u32 byte length, the UTF-16 units and a terminating zero unit, in task memory. The
// plug-in and the host both allocate and free them through these functions, so a BSTR made on
// one side is freed correctly on the other.
#pragma once

#include "platform/wintypes.h"

namespace qzplat {

// A copy of a NUL-terminated text; null for a null text or when memory is exhausted.
BSTR sysAllocString(const char16_t* a_text);
// a_length units copied from a_text (embedded NULs kept), or zero units when a_text is null;
// null when memory is exhausted or the byte length would not fit in 32 bits.
BSTR sysAllocStringLen(const char16_t* a_text, uint32_t a_length);
void sysFreeString(BSTR a_text);
// Units and bytes before the terminator, from the stored length; 0 for null.
uint32_t sysStringLen(BSTR a_text);
uint32_t sysStringByteLen(BSTR a_text);

} // namespace qzplat
