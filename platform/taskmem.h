// COM task memory on malloc, and the process task allocator that hands it out.
#pragma once

#include "platform/unknown.h"

#include <cstddef>

// {00000002-0000-0000-C000-000000000046}
inline constexpr IID IID_IMalloc = {
    0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IMalloc : IUnknown {
    virtual void* Alloc(size_t a_bytes) = 0;
    virtual void* Realloc(void* a_p, size_t a_bytes) = 0;
    virtual void Free(void* a_p) = 0;
    virtual size_t GetSize(void* a_p) = 0;
    virtual int32_t DidAlloc(void* a_p) = 0;
    virtual void HeapMinimize() = 0;
};

namespace qzplat {

inline constexpr DWORD kMemoryContextTask = 1;

// Null when the memory is exhausted (or the test hook refuses the request).
void* taskMemAlloc(size_t a_bytes);
// A null pointer allocates; a zero size frees and answers null.
void* taskMemRealloc(void* a_p, size_t a_bytes);
void taskMemFree(void* a_p);

// The process task allocator (context 1 only; anything else is E_INVALIDARG), with a reference
// for the caller.
HRESULT coGetMalloc(DWORD a_memoryContext, IMalloc** a_ppMalloc);

// Test hook: called before every allocation and every reallocation to a non-zero size (BSTRs
// included) with the requested size; answering true makes that request fail. Null removes it.
using tTaskMemFailHook = bool (*)(size_t a_bytes, void* a_pContext);
void setTaskMemFailHook(tTaskMemFailHook a_pfHook, void* a_pContext);

} // namespace qzplat
