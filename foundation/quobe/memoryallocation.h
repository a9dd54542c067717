// Allocation that reports exhaustion into a status record instead of throwing.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstddef>
#include <new>
#include <utility>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

// A block of a_size bytes (a zero size still gives a distinct block), or null. Nothing is
// allocated when the status holds an error; a failure records -52000 at line 272 of
// "memoryallocation". A null status only loses the report.
void* allocate(size_t a_size, nQZQUOBES100::tStatus* a_pStatus);

// The same for arrays; a failure records -52000 at line 327.
void* allocateArray(size_t a_size, nQZQUOBES100::tStatus* a_pStatus);

// Frees a block of either allocation; null is ignored.
void deallocate(void* a_p);

// Records -52000 at line 272, as a failing allocate does. A null status is ignored.
void reportAllocationFailure(nQZQUOBES100::tStatus* a_pStatus);

// One object made with the non-throwing new, for an owner that frees it with delete. Nothing is
// made when the status holds an error; exhaustion is reported as allocate reports it.
template <class T, class... tArgs>
T* allocateObject(nQZQUOBES100::tStatus* a_pStatus, tArgs&&... a_args) {
    if (a_pStatus != nullptr && a_pStatus->isError()) {
        return nullptr;
    }
    T* const l_p = new (std::nothrow) T(std::forward<tArgs>(a_args)...);
    if (l_p == nullptr) {
        reportAllocationFailure(a_pStatus);
    }
    return l_p;
}

// Test hook: asked with the size of every allocation; true makes it fail. Null removes it.
using tAllocationFailHook = bool (*)(size_t a_size);
void setAllocationFailHook(tAllocationFailHook a_pfHook);

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
