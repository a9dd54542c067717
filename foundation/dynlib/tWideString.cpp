/*
 * Grows a UTF-16 buffer one unit at a time and keeps it NUL-terminated, reporting exhausted
 * storage instead of throwing.
 */
#include "foundation/dynlib/tWideString.h"

#include <algorithm>
#include <new>

namespace qzdynlib {
namespace {

const tQzStatusLocation kMemoryFull = {__FILE__, 33, QZ_STATUS_COMPONENT, "qzquobeerr_memoryFull"};

// Largest capacity whose storage, terminator included, stays countable in 32 bits of bytes.
constexpr uint64_t kLargestCapacity = 0x7FFFFFFEu;

} // namespace

tWideString::~tWideString() {
    delete[] m_pData;
}

bool tWideString::append(char16_t a_unit, tQzJsonStatus* a_pStatus) {
    if (m_Length == m_Capacity) {
        // Capacities run 127, 190, 285 and so on: 127 + 63, then 190 + 95. The sum is taken in 64
        // bits so that it cannot wrap before the limit is checked.
        const uint64_t l_capacity = std::max<uint64_t>(
            {uint64_t{m_Length} + 1, 127, uint64_t{m_Capacity} + m_Capacity / 2});
        char16_t* l_pData =
            l_capacity <= kLargestCapacity ? new (std::nothrow) char16_t[l_capacity + 1] : nullptr;
        if (l_pData == nullptr) {
            qzStatusSetError(a_pStatus, qzquobeerr_memoryFull, &kMemoryFull);
            return false;
        }
        // The old storage is released only after this copy, so a failed allocation leaves the text
        // intact.
        std::copy(m_pData, m_pData + m_Length, l_pData);
        delete[] m_pData;
        m_pData = l_pData;
        m_Capacity = static_cast<uint32_t>(l_capacity);
    }
    m_pData[m_Length++] = a_unit;
    m_pData[m_Length] = u'\0';
    return true;
}

} // namespace qzdynlib
