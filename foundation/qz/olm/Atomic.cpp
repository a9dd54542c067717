/*
 * Changes a counter with a sequentially consistent atomic operation and derives the new value from
 * the old one returned.
 */
#include "foundation/qz/olm/Atomic.h"

#include <atomic>

namespace qz::olm {

uint32_t AtomicIncrement(uint32_t* a_pCounter) {
    return std::atomic_ref<uint32_t>(*a_pCounter).fetch_add(1) + 1;
}

uint32_t AtomicDecrement(uint32_t* a_pCounter) {
    return std::atomic_ref<uint32_t>(*a_pCounter).fetch_sub(1) - 1;
}

} // namespace qz::olm
