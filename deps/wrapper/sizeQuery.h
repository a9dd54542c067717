// Variable-length results of a driver library: the size query, and the buffer it fills.
//
// A list or text is fetched by a first call without a buffer and a count of 0; on the library's
// buffer-too-small code the status is set back to success, a zero-filled buffer of the reported
// count is allocated and the call is made again:
//
//     static constexpr tQzStatusLocation kChildrenSize = qzwrapper::site(kFile, 246,
//         "m_PciBrdDynLib.GetBridgeChildren( m_Session, a_Parent, 0, &l_Count )");
//     static constexpr tQzStatusLocation kChildren = qzwrapper::site(kFile, 263,
//         "m_PciBrdDynLib.GetBridgeChildren( m_Session, a_Parent, &l_Buffer[0], &l_Count )");
//     qzwrapper::sizeQuery(a_pStatus, -313002, kChildrenSize, kChildren,
//         [&](uint32_t* a_pBuffer, uint32_t* a_pCount) {
//             return m_PciBrdDynLib.GetBridgeChildren(m_Session, a_Parent, a_pBuffer, a_pCount);
//         },
//         a_rChildren);
#pragma once

#include "deps/wrapper/callSite.h"
#include "foundation/quobe/memoryallocation.h"
#include "foundation/status/statusBridge.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace qzwrapper {

// Calls with a buffer after which a library that still answers that its buffer is too small is
// given up on, with that code. For libraries that repeat the call while the answer grows (the
// configuration API): a result that never fits must not keep the caller looping.
inline constexpr uint32_t kSizeQueryRounds = 8;

// A zero-filled block of elements from the allocation with status (exhaustion: -52000 at line
// 327 of "memoryallocation"), freed when it is replaced or destroyed.
template <class tElement> class tSizedBuffer {
    static_assert(std::is_trivially_copyable_v<tElement>);

public:
    tSizedBuffer() = default;
    ~tSizedBuffer() { release(); }
    tSizedBuffer(const tSizedBuffer&) = delete;
    tSizedBuffer& operator=(const tSizedBuffer&) = delete;

    // Frees the block, then allocates a_count zero-filled elements (0 still gives a block).
    // False, with no block, when the status holds an error or memory runs out (recorded).
    bool allocate(uint64_t a_count, nQZQUOBES100::tStatus* a_pStatus) {
        release();
        if (a_count > std::numeric_limits<size_t>::max() / sizeof(tElement)) {
            // No allocator can serve it; asking one would only abort a sanitized build.
            if (!a_pStatus->isError()) {
                a_pStatus->setCode(qzquobeerr_memoryFull, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
            }
            return false;
        }
        const size_t l_bytes = static_cast<size_t>(a_count) * sizeof(tElement);
        m_pData = static_cast<tElement*>(
            nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::allocateArray(l_bytes, a_pStatus));
        if (m_pData == nullptr) {
            return false;
        }
        std::memset(static_cast<void*>(m_pData), 0, l_bytes);
        m_Capacity = static_cast<size_t>(a_count);
        return true;
    }

    void release() {
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::deallocate(m_pData);
        m_pData = nullptr;
        m_Capacity = 0;
    }

    tElement* data() const { return m_pData; }
    size_t capacity() const { return m_Capacity; }

    // The number of elements a call reported, at most the block's: a library that reports more
    // than it was given room for is not read beyond the block.
    size_t filled(uint64_t a_reported) const {
        return a_reported < m_Capacity ? static_cast<size_t>(a_reported) : m_Capacity;
    }

    // The block's text up to its first NUL, and never beyond the block even when the library
    // left out the terminator. Throws std::bad_alloc like any string.
    std::string text() const {
        static_assert(sizeof(tElement) == 1, "a text is a buffer of bytes");
        const char* l_pText = reinterpret_cast<const char*>(m_pData);
        return l_pText != nullptr ? std::string(l_pText, strnlen(l_pText, m_Capacity))
                                  : std::string();
    }

private:
    tElement* m_pData = nullptr;
    size_t m_Capacity = 0;
};

namespace detail {

inline constexpr tQzStatusLocation kCopyOutOfMemory =
    site(__FILE__, __LINE__, "qzquobeerr_memoryFull");

// The two calls of the size query; true when the second one left the status without an error,
// with a_rCount the count it reported.
template <class tCount, class tElement, class tCall>
bool fetchSized(tQzJsonStatus* a_pStatus, int32_t a_tooSmall, const tQzStatusLocation& a_rFirst,
                const tQzStatusLocation& a_rSecond, tCall& a_rCall,
                tSizedBuffer<tElement>& a_rBuffer, tCount& a_rCount) {
    if (holdsError(a_pStatus)) {
        return false;
    }
    a_rCount = 0;
    report(a_pStatus, a_rCall(static_cast<tElement*>(nullptr), &a_rCount), a_rFirst);
    if (a_pStatus->code != a_tooSmall) {
        return false;
    }
    a_pStatus->code = 0;
    qzStatusJsonReset(a_pStatus, nullptr);
    nQZQUOBES100::tStatus l_allocation;
    if (!a_rBuffer.allocate(a_rCount, &l_allocation)) {
        tStatusToJsonStatus(l_allocation, *a_pStatus);
        return false;
    }
    report(a_pStatus, a_rCall(a_rBuffer.data(), &a_rCount), a_rSecond);
    return !holdsError(a_pStatus);
}

} // namespace detail

// The size query of a library that repeats its call while the answer is a_tooSmall (the
// configuration API; a list may grow between two calls). a_call(tElement* buffer, tCount* count)
// is made with a_rBuffer as it stands (allocate it with 0 elements first for an empty one) and a
// count of its capacity, then, while the answer is a_tooSmall, at most kSizeQueryRounds more
// times with a new buffer of the count asked for. Returns the last answer (a_tooSmall when the
// rounds ran out), a_rCount holding the count it reported. When memory runs out the status
// holds -52000 (nothing is allocated once it holds an error) and the answer that asked for the
// memory is returned.
template <class tCount, class tElement, class tCall>
int32_t fetchRepeating(tCall&& a_call, int32_t a_tooSmall, tSizedBuffer<tElement>& a_rBuffer,
                       tCount& a_rCount, nQZQUOBES100::tStatus* a_pStatus) {
    a_rCount = static_cast<tCount>(a_rBuffer.capacity());
    int32_t l_result = a_call(a_rBuffer.data(), &a_rCount);
    for (uint32_t l_round = 0; l_result == a_tooSmall && l_round < kSizeQueryRounds; ++l_round) {
        if (!a_rBuffer.allocate(a_rCount, a_pStatus)) {
            break;
        }
        l_result = a_call(a_rBuffer.data(), &a_rCount);
    }
    return l_result;
}

// The size query into a JSON status. a_call(tElement* buffer, tCount* count) -> int32_t is
// first called with a null buffer and a count of 0, its result reported at a_rFirst; only on
// a_tooSmall does the status go back to success ("{}") and the second call, reported at
// a_rSecond, fill a zero-filled buffer of the reported count. When the status then holds no
// error, a_rOut is assigned the elements the second call reported (at most the buffer's). A
// first call that succeeds leaves a_rOut untouched; an error leaves it untouched too.
template <class tCount = uint32_t, class tElement, class tCall>
void sizeQuery(tQzJsonStatus* a_pStatus, int32_t a_tooSmall, const tQzStatusLocation& a_rFirst,
               const tQzStatusLocation& a_rSecond, tCall&& a_call, std::vector<tElement>& a_rOut) {
    tSizedBuffer<tElement> l_buffer;
    tCount l_count = 0;
    if (!detail::fetchSized(a_pStatus, a_tooSmall, a_rFirst, a_rSecond, a_call, l_buffer,
                            l_count)) {
        return;
    }
    try {
        a_rOut.assign(l_buffer.data(), l_buffer.data() + l_buffer.filled(l_count));
    } catch (const std::bad_alloc&) {
        report(a_pStatus, qzquobeerr_memoryFull, detail::kCopyOutOfMemory);
    }
}

// The same for a text: a_call(char* buffer, tCount* size) with sizes in bytes; a_rOut is
// assigned the buffer's text up to its first NUL, bounded by the buffer.
template <class tCount = uint32_t, class tCall>
void sizeQuery(tQzJsonStatus* a_pStatus, int32_t a_tooSmall, const tQzStatusLocation& a_rFirst,
               const tQzStatusLocation& a_rSecond, tCall&& a_call, std::string& a_rOut) {
    tSizedBuffer<char> l_buffer;
    tCount l_size = 0;
    if (!detail::fetchSized(a_pStatus, a_tooSmall, a_rFirst, a_rSecond, a_call, l_buffer, l_size)) {
        return;
    }
    try {
        a_rOut = l_buffer.text();
    } catch (const std::bad_alloc&) {
        report(a_pStatus, qzquobeerr_memoryFull, detail::kCopyOutOfMemory);
    }
}

} // namespace qzwrapper
