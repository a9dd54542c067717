/*
 * Allocates from the C heap and turns exhaustion into a status code. Both allocation forms go
 * through one helper and differ only in the line they report; a process-wide hook can make the
 * helper fail on purpose.
 */
#include "foundation/quobe/memoryallocation.h"

#include <atomic>
#include <cstdlib>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {
namespace {

constexpr char kFile[] = "memoryallocation";
constexpr uint32_t kAllocateLine = 272;
constexpr uint32_t kAllocateArrayLine = 327;

std::atomic<tAllocationFailHook> g_pfFailHook{nullptr};

// Both forms share one heap, so that one deallocate frees either.
void* allocateReporting(size_t a_size, nQZQUOBES100::tStatus* a_pStatus, uint32_t a_line) {
    // Returning without setCode keeps the earlier error as the one reported.
    if (a_pStatus != nullptr && a_pStatus->isError()) {
        return nullptr;
    }
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces the
    // hook meanwhile.
    const tAllocationFailHook l_pfHook = g_pfFailHook.load(std::memory_order_acquire);
    // malloc(0) may return null, which would look like exhaustion; asking for one byte avoids
    // that.
    void* l_p =
        l_pfHook != nullptr && l_pfHook(a_size) ? nullptr : std::malloc(a_size != 0 ? a_size : 1);
    if (l_p == nullptr && a_pStatus != nullptr) {
        a_pStatus->setCode(qzquobeerr_memoryFull, QZ_STATUS_COMPONENT, kFile, a_line);
    }
    return l_p;
}

} // namespace

void* allocate(size_t a_size, nQZQUOBES100::tStatus* a_pStatus) {
    return allocateReporting(a_size, a_pStatus, kAllocateLine);
}

void* allocateArray(size_t a_size, nQZQUOBES100::tStatus* a_pStatus) {
    return allocateReporting(a_size, a_pStatus, kAllocateArrayLine);
}

void reportAllocationFailure(nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus != nullptr) {
        a_pStatus->setCode(qzquobeerr_memoryFull, QZ_STATUS_COMPONENT, kFile, kAllocateLine);
    }
}

void deallocate(void* a_p) {
    std::free(a_p);
}

void setAllocationFailHook(tAllocationFailHook a_pfHook) {
    g_pfFailHook.store(a_pfHook, std::memory_order_release);
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
