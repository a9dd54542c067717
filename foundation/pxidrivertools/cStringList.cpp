/*
 * Turns the multi-string of a driver library into a list of std::string. getStringList calls the
 * entry point twice, first with a null buffer to learn the size and then with a buffer of that
 * size, lets parseMultiString cut the bytes into strings and swaps the finished list into the
 * caller's. Allocation and parsing report into private tStatus records, whose errors copyError
 * carries over to the caller's JSON status.
 */
#include "foundation/pxidrivertools/cStringList.h"

#include "foundation/quobe/memoryallocation.h"
#include "foundation/status/statusBridge.h"

#include <cstring>
#include <new>

namespace nQzPxiDriverTools_1_0 {
namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using nQZQUOBES100::tStatus;

constexpr char kListFile[] = "pxidrivertools\\cstringlist";
constexpr uint32_t kNotMultiStringLine = 106;

constexpr char kWrapperFile[] = "cpxivantorwrapper_sc";
const tQzStatusLocation kSizeQueryLocation = {kWrapperFile, 595, QZ_STATUS_COMPONENT,
                                              "(-313220-5)"};
const tQzStatusLocation kFillLocation = {
    kWrapperFile, 615, QZ_STATUS_COMPONENT,
    "(m_PxiVantorDynLib.*a_fpListMethod)( l_pBuffer, &l_BufferSize )"};
const tQzStatusLocation kResultLocation = {kWrapperFile, 640, QZ_STATUS_COMPONENT,
                                           "qzquobeerr_memoryFull"};

// A private status without an error changes nothing, so an error recorded by an earlier step
// outlives a later step that succeeds.
void copyError(const tStatus& a_private, tQzJsonStatus* a_pStatus) {
    if (a_private.isError()) {
        tStatusToJsonStatus(a_private, *a_pStatus);
    }
}

} // namespace

cStringListBase<char>::~cStringListBase() = default;

void cStringListBase<char>::parseMultiString(const char* a_pBuffer, size_t a_size,
                                             tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_size == 1 && a_pBuffer[0] == '\0') {
        return;
    }
    // The size is tested first to keep both index expressions in range; a size of 0 is refused
    // here too.
    if (a_size < 2 || a_pBuffer[a_size - 1] != '\0' || a_pBuffer[a_size - 2] != '\0') {
        a_pStatus->setCode(kQUOBEStatusInvalidParameter, QZ_STATUS_COMPONENT, kListFile,
                           kNotMultiStringLine);
        return;
    }
    tString l_string;
    // "a\0b\0\0" has size 5: runs start at 0 and 2, and the next start, 4, equals a_size - 1 and
    // ends the loop. The closing NULs checked above keep strlen inside the buffer.
    for (size_t l_start = 0; l_start < a_size - 1 && !a_pStatus->isError();) {
        const size_t l_length = std::strlen(a_pBuffer + l_start);
        if (l_string.assign(a_pBuffer + l_start, l_length, a_pStatus)) {
            pushBack(l_string, a_pStatus);
        }
        l_start += l_length + 1;
    }
}

void getStringList(tListFill a_pfFill, void* a_pContext, std::list<std::string>& a_rList,
                   tQzJsonStatus* a_pStatus) {
    if (a_pStatus->code < 0) {
        return;
    }
    uint32_t l_BufferSize = 0;
    // Only the "too small" answer carries a usable size, so even a plain 0 counts as a failed
    // query.
    if (a_pfFill(a_pContext, nullptr, &l_BufferSize) != kStatusListBufferTooSmall) {
        qzStatusSetError(a_pStatus, kStatusListSizeQueryFailed, &kSizeQueryLocation);
        return;
    }
    // The fill may overwrite l_BufferSize, so the size really allocated is kept apart for the
    // parse.
    const uint32_t l_allocated = l_BufferSize;
    tStatus l_allocationStatus;
    auto* const l_pBuffer = static_cast<char*>(quobe::allocate(l_allocated, &l_allocationStatus));
    copyError(l_allocationStatus, a_pStatus);
    if (a_pStatus->code < 0) {
        quobe::deallocate(l_pBuffer);
        return;
    }
    const int32_t l_result = a_pfFill(a_pContext, l_pBuffer, &l_BufferSize);
    // No return here: the buffer still has to be freed below, and the check of the code after that
    // decides whether the list is delivered.
    if (l_result != 0) {
        qzStatusSetError(a_pStatus, l_result, &kFillLocation);
    }
    // A library that reports more than it was given does not make the parse read further.
    cStringListBase<char> l_strings;
    tStatus l_parseStatus;
    l_strings.parseMultiString(l_pBuffer, l_BufferSize < l_allocated ? l_BufferSize : l_allocated,
                               &l_parseStatus);
    copyError(l_parseStatus, a_pStatus);
    quobe::deallocate(l_pBuffer);
    if (a_pStatus->code < 0) {
        return;
    }
    try {
        // Built aside, so that running out of memory halfway leaves a_rList untouched.
        std::list<std::string> l_list;
        for (const tString& l_string : l_strings) {
            l_list.emplace_back(l_string.view());
        }
        a_rList.swap(l_list);
    } catch (const std::bad_alloc&) {
        qzStatusSetError(a_pStatus, kQUOBEStatusMemoryFull, &kResultLocation);
    }
}

} // namespace nQzPxiDriverTools_1_0
