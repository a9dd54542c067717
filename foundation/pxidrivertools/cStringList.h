// The string list of the driver tools and the protocol that fetches a list from a driver
// library as a multi-string: a size query, a fill and a parse.
#pragma once

#include "foundation/pxidrivertools/BasicString.h"
#include "foundation/pxidrivertools/cVector_sct.h"
#include "foundation/status/tQzJsonStatus.h"
#include "foundation/status/tStatus.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>

namespace nQzPxiDriverTools_1_0 {

template <class tChar> class cStringListBase;

// Strings in insertion order.
template <> class cStringListBase<char> : public cVector_sct<tString> {
public:
    cStringListBase() = default;
    virtual ~cStringListBase();

    // Appends the strings of a multi-string buffer of a_size bytes: NUL-terminated strings and
    // one more NUL. A size of 1 holding 0 is the empty list; a size of 2 or more whose last two
    // bytes are 0 gives one string per NUL-terminated run before the last byte, empty strings
    // included. Anything else is -52005 and appends nothing; exhaustion is -52000.
    void parseMultiString(const char* a_pBuffer, size_t a_size, nQZQUOBES100::tStatus* a_pStatus);
};

// The answer of a list entry point to a size query, and the code of a size query that was not
// answered with it.
inline constexpr int32_t kStatusListBufferTooSmall = -313220;
inline constexpr int32_t kStatusListSizeQueryFailed = -313225;

// A list entry point: a buffer (null for the size query) and the address of its size in bytes,
// answering the library's code.
using tListFill = int32_t (*)(void* a_pContext, char* a_pBuffer, uint32_t* a_pSize);

// Fetches a list: a size query that must answer -313220 (else -313225), a buffer of that size,
// the fill (a non-zero code is recorded with the call's text) and the parse of what was both
// allocated and reported. On success the strings replace a_rList in buffer order; on failure
// a_rList stays as it was. Nothing happens when the status holds an error. The places recorded
// are those of the chassis-management wrapper, whose list operations this serves.
void getStringList(tListFill a_pfFill, void* a_pContext, std::list<std::string>& a_rList,
                   tQzJsonStatus* a_pStatus);

// The same over any callable taking (char* buffer, uint32_t* size) and answering the code.
template <class tFill>
void getStringList(tFill&& a_fill, std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) {
    using tTarget = std::remove_reference_t<tFill>;
    getStringList(
        [](void* a_pContext, char* a_pBuffer, uint32_t* a_pSize) -> int32_t {
            return (*static_cast<tTarget*>(a_pContext))(a_pBuffer, a_pSize);
        },
        const_cast<void*>(static_cast<const void*>(&a_fill)), a_rList, a_pStatus);
}

} // namespace nQzPxiDriverTools_1_0
