// Interlocked counters: the reference counts of shared blocks and COM-style objects.
#pragma once

#include <cstdint>

namespace qz::olm {

// The new value.
uint32_t AtomicIncrement(uint32_t* a_pCounter);
uint32_t AtomicDecrement(uint32_t* a_pCounter);

} // namespace qz::olm
