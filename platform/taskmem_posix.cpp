/*
 * Serves task memory from malloc, through free functions and through one static IMalloc object
 * that forwards to them. Allocations and resizes to a non-zero size first ask an optional hook,
 * which can make them fail; freeing does not consult it. coGetMalloc hands out the static object.
 */
#include "platform/taskmem.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <mutex>

namespace qzplat {
namespace {

// Lets refusedByHook return without taking the mutex while no hook is installed.
std::atomic<bool> g_hookSet{false};
std::mutex g_hookMutex;
tTaskMemFailHook g_pfHook = nullptr;
void* g_pHookContext = nullptr;

bool refusedByHook(size_t a_bytes) {
    if (!g_hookSet.load(std::memory_order_acquire)) {
        return false;
    }
    tTaskMemFailHook l_pfHook;
    void* l_pContext;
    {
        // The function and its context are copied as a pair, and the call comes after the lock is
        // released, so a hook may itself call setTaskMemFailHook without deadlock.
        std::lock_guard<std::mutex> l_lock(g_hookMutex);
        l_pfHook = g_pfHook;
        l_pContext = g_pHookContext;
    }
    return l_pfHook != nullptr && l_pfHook(a_bytes, l_pContext);
}

// The one process allocator; it lives as long as the process, so its count only reports.
class cTaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        if (a_ppObject == nullptr) {
            return E_POINTER;
        }
        if (a_iid == IID_IUnknown || a_iid == IID_IMalloc) {
            *a_ppObject = static_cast<IMalloc*>(this);
            AddRef();
            return S_OK;
        }
        *a_ppObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override { return m_count.fetch_sub(1, std::memory_order_relaxed) - 1; }
    void* Alloc(size_t a_bytes) override { return taskMemAlloc(a_bytes); }
    void* Realloc(void* a_p, size_t a_bytes) override { return taskMemRealloc(a_p, a_bytes); }
    void Free(void* a_p) override { taskMemFree(a_p); }
    size_t GetSize(void* a_p) override {
        // The usable size can exceed the size that was requested.
        return a_p == nullptr ? static_cast<size_t>(-1) : malloc_usable_size(a_p);
    }
    // Whether a pointer came from here cannot be told on malloc.
    int32_t DidAlloc(void* a_p) override { return a_p == nullptr ? 0 : -1; }
    void HeapMinimize() override { malloc_trim(0); }

private:
    std::atomic<ULONG> m_count{1};
};

cTaskAllocator g_allocator;

} // namespace

void* taskMemAlloc(size_t a_bytes) {
    if (refusedByHook(a_bytes)) {
        return nullptr;
    }
    // malloc(0) may answer null, which callers would read as exhausted memory, so a zero request
    // takes one byte.
    return std::malloc(a_bytes == 0 ? 1 : a_bytes);
}

void* taskMemRealloc(void* a_p, size_t a_bytes) {
    if (a_p == nullptr) {
        return taskMemAlloc(a_bytes);
    }
    if (a_bytes == 0) {
        std::free(a_p);
        return nullptr;
    }
    // On refusal, as when realloc fails, the old block stays valid and still belongs to the
    // caller.
    if (refusedByHook(a_bytes)) {
        return nullptr;
    }
    return std::realloc(a_p, a_bytes);
}

void taskMemFree(void* a_p) {
    std::free(a_p);
}

HRESULT coGetMalloc(DWORD a_memoryContext, IMalloc** a_ppMalloc) {
    if (a_ppMalloc == nullptr) {
        return E_INVALIDARG;
    }
    *a_ppMalloc = nullptr;
    // The out pointer is already null here, so a rejected context leaves no stale value behind.
    if (a_memoryContext != kMemoryContextTask) {
        return E_INVALIDARG;
    }
    g_allocator.AddRef();
    *a_ppMalloc = &g_allocator;
    return S_OK;
}

void setTaskMemFailHook(tTaskMemFailHook a_pfHook, void* a_pContext) {
    std::lock_guard<std::mutex> l_lock(g_hookMutex);
    g_pfHook = a_pfHook;
    g_pHookContext = a_pContext;
    g_hookSet.store(a_pfHook != nullptr, std::memory_order_release);
}

} // namespace qzplat
