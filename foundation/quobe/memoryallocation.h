// Allocation that reports exhaustion into a status record instead of throwing.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstddef>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

// A block of a_size bytes (a zero size still gives a distinct block), or null. Nothing is
// allocated when the status holds an error; a failure records -52000 at line 272 of
// "memoryallocation". A null status only loses the report.
void* allocate(size_t a_size, nQZQUOBES100::tStatus* a_pStatus);

// The same for arrays; a failure records -52000 at line 327.
void* allocateArray(size_t a_size, nQZQUOBES100::tStatus* a_pStatus);

// Frees a block of either allocation; null is ignored.
void deallocate(void* a_p);

// Test hook: asked with the size of every allocation; true makes it fail. Null removes it.
using tAllocationFailHook = bool (*)(size_t a_size);
void setAllocationFailHook(tAllocationFailHook a_pfHook);

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
