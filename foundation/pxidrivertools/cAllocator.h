// The allocator of the driver-tools containers: exhaustion goes into the status record, never
// into an exception.
#pragma once

#include "foundation/quobe/memoryallocation.h"
#include "foundation/status/tStatus.h"

#include <cstddef>
#include <limits>

namespace nQzPxiDriverTools_1_0 {

// Records -52000 for a container that cannot grow (an overflowing size or no memory).
void reportContainerExhausted(nQZQUOBES100::tStatus* a_pStatus);

template <class tValue> class cAllocator {
public:
    using value_type = tValue;

    // The largest count whose size in bytes fits in memory.
    static constexpr size_t kMaxCount = std::numeric_limits<size_t>::max() / sizeof(tValue);

    // Uninitialised room for a_count values, or null with -52000 when the size overflows or the
    // memory is exhausted. Nothing is allocated when the status holds an error.
    static tValue* allocate(size_t a_count, nQZQUOBES100::tStatus* a_pStatus) {
        if (a_pStatus != nullptr && a_pStatus->isError()) {
            return nullptr;
        }
        if (a_count > kMaxCount) {
            reportContainerExhausted(a_pStatus);
            return nullptr;
        }
        // The containers report at their own place, so the allocator's report stays private.
        nQZQUOBES100::tStatus l_private;
        void* const l_p =
            nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::allocateArray(a_count * sizeof(tValue), &l_private);
        if (l_p == nullptr) {
            reportContainerExhausted(a_pStatus);
        }
        return static_cast<tValue*>(l_p);
    }

    static void deallocate(tValue* a_p) { nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::deallocate(a_p); }
};

} // namespace nQzPxiDriverTools_1_0
