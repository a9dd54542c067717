// COM task memory that reports exhaustion as std::bad_alloc, and the process task allocator.
#pragma once

#include "platform/taskmem.h"

#include <cstddef>

namespace qz::olm {

// Throws std::bad_alloc when no memory is had.
void* TaskMemAlloc(size_t a_bytes);
// Throws std::bad_alloc when a non-zero size cannot be had (the block is then unchanged); a
// zero size frees the block and answers null.
void* TaskMemRealloc(void* a_p, size_t a_bytes);
// Nothing for null.
void TaskMemFree(void* a_p);

// The process task allocator, asked for once and kept until the library unloads.
IMalloc& ProcessMalloc();

} // namespace qz::olm
