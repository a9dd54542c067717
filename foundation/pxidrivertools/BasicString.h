// The narrow string of the driver tools: the operations of std::string that can allocate take a
// status record instead of throwing. Exhaustion records -52000 and leaves the string as it was.
#pragma once

#include "foundation/pxidrivertools/cAllocator.h"
#include "foundation/status/tStatus.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qzwenbo {

template <class tChar, class tTraits = std::char_traits<tChar>,
          class tAllocator = nQzPxiDriverTools_1_0::cAllocator<tChar>>
class BasicString {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tView = std::basic_string_view<tChar, tTraits>;

    static constexpr size_t npos = static_cast<size_t>(-1);
    // Requests grow to at least this many characters.
    static constexpr size_t kMinimumCapacity = 127;

    // A string that never allocated has no buffer and reads as empty.
    BasicString() noexcept = default;
    BasicString(BasicString&& a_rOther) noexcept { swap(a_rOther); }
    BasicString& operator=(BasicString&& a_rOther) noexcept {
        BasicString l_taken(static_cast<BasicString&&>(a_rOther));
        swap(l_taken);
        return *this;
    }
    // Copying can run out of memory: use assign with a status.
    BasicString(const BasicString&) = delete;
    BasicString& operator=(const BasicString&) = delete;
    ~BasicString() { tAllocator::deallocate(m_pData); }

    const tChar* c_str() const noexcept { return m_pData != nullptr ? m_pData : emptyText(); }
    const tChar* data() const noexcept { return c_str(); }
    size_t length() const noexcept { return m_Length; }
    size_t size() const noexcept { return m_Length; }
    // Characters that fit without growing, the terminator not counted.
    size_t capacity() const noexcept { return m_Capacity; }
    bool empty() const noexcept { return m_Length == 0; }
    tView view() const noexcept { return tView(c_str(), m_Length); }
    tChar operator[](size_t a_index) const noexcept { return c_str()[a_index]; }

    // Every operation below does nothing and answers false when the status holds an error.

    bool reserve(size_t a_count, tStatus* a_pStatus) {
        return !isBlocked(a_pStatus) && grow(a_count, a_pStatus);
    }

    // The text may lie inside this string's own buffer.
    bool assign(const tChar* a_pText, size_t a_count, tStatus* a_pStatus) {
        if (isBlocked(a_pStatus)) {
            return false;
        }
        if (a_count > m_Capacity) {
            size_t l_capacity = 0;
            tChar* const l_pBlock = allocateFor(a_count, l_capacity, a_pStatus);
            if (l_pBlock == nullptr) {
                return false;
            }
            tTraits::copy(l_pBlock, a_pText, a_count);
            tAllocator::deallocate(m_pData);
            m_pData = l_pBlock;
            m_Capacity = l_capacity;
        } else if (a_count != 0) {
            tTraits::move(m_pData, a_pText, a_count);
        }
        setLength(a_count);
        return true;
    }
    bool assign(tView a_text, tStatus* a_pStatus) {
        return assign(a_text.data(), a_text.size(), a_pStatus);
    }
    bool assign(const BasicString& a_other, tStatus* a_pStatus) {
        return assign(a_other.view(), a_pStatus);
    }

    // The text may lie inside this string's own buffer.
    bool append(const tChar* a_pText, size_t a_count, tStatus* a_pStatus) {
        if (isBlocked(a_pStatus)) {
            return false;
        }
        if (a_count > npos - 1 - m_Length) {
            nQzPxiDriverTools_1_0::reportContainerExhausted(a_pStatus);
            return false;
        }
        if (a_count == 0) {
            return true;
        }
        const size_t l_length = m_Length + a_count;
        if (l_length > m_Capacity) {
            // Re-base a source inside the buffer that the growth replaces.
            const bool l_inside = owns(a_pText);
            const size_t l_offset = l_inside ? static_cast<size_t>(a_pText - m_pData) : 0;
            if (!grow(l_length, a_pStatus)) {
                return false;
            }
            if (l_inside) {
                a_pText = m_pData + l_offset;
            }
        }
        tTraits::move(m_pData + m_Length, a_pText, a_count);
        setLength(l_length);
        return true;
    }
    bool append(tView a_text, tStatus* a_pStatus) {
        return append(a_text.data(), a_text.size(), a_pStatus);
    }
    bool append(tChar a_char, tStatus* a_pStatus) { return append(&a_char, 1, a_pStatus); }

    // Copies up to a_count characters from a_position into a_pDestination (no terminator) and
    // answers how many; a position past the end copies nothing.
    size_t copy(tChar* a_pDestination, size_t a_count, size_t a_position = 0) const noexcept {
        if (a_position >= m_Length) {
            return 0;
        }
        const size_t l_count = a_count < m_Length - a_position ? a_count : m_Length - a_position;
        tTraits::copy(a_pDestination, m_pData + a_position, l_count);
        return l_count;
    }

    // Up to a_count characters from a_position into a_rOut (which may be this string); a
    // position past the end gives the empty string.
    bool substr(size_t a_position, size_t a_count, BasicString& a_rOut, tStatus* a_pStatus) const {
        return a_rOut.assign(view().substr(a_position < m_Length ? a_position : m_Length, a_count),
                             a_pStatus);
    }

    size_t find(tChar a_char, size_t a_position = 0) const noexcept {
        return view().find(a_char, a_position);
    }

    // Keeps the buffer.
    void clear() noexcept { setLength(0); }
    void pop_back() noexcept {
        if (m_Length != 0) {
            setLength(m_Length - 1);
        }
    }

    void swap(BasicString& a_rOther) noexcept {
        std::swap(m_pData, a_rOther.m_pData);
        std::swap(m_Capacity, a_rOther.m_Capacity);
        std::swap(m_Length, a_rOther.m_Length);
    }
    friend void swap(BasicString& a_rLeft, BasicString& a_rRight) noexcept {
        a_rLeft.swap(a_rRight);
    }

private:
    static const tChar* emptyText() noexcept {
        static const tChar l_empty[1] = {tChar()};
        return l_empty;
    }

    static bool isBlocked(const tStatus* a_pStatus) noexcept {
        return a_pStatus != nullptr && a_pStatus->isError();
    }

    bool owns(const tChar* a_p) const noexcept {
        const std::less_equal<const tChar*> l_notAfter;
        return m_pData != nullptr && l_notAfter(m_pData, a_p) &&
               l_notAfter(a_p, m_pData + m_Capacity);
    }

    void setLength(size_t a_length) noexcept {
        m_Length = a_length;
        if (m_pData != nullptr) {
            m_pData[a_length] = tChar();
        }
    }

    // A block for a request of a_count characters: the largest of the request, the minimum and
    // one and a half times the capacity, plus the terminator.
    tChar* allocateFor(size_t a_count, size_t& a_rCapacity, tStatus* a_pStatus) const {
        const size_t l_half = m_Capacity / 2;
        size_t l_capacity = m_Capacity > npos - l_half ? npos : m_Capacity + l_half;
        l_capacity = l_capacity < a_count ? a_count : l_capacity;
        l_capacity = l_capacity < kMinimumCapacity ? kMinimumCapacity : l_capacity;
        if (l_capacity == npos) {
            nQzPxiDriverTools_1_0::reportContainerExhausted(a_pStatus);
            return nullptr;
        }
        tChar* const l_pBlock = tAllocator::allocate(l_capacity + 1, a_pStatus);
        if (l_pBlock != nullptr) {
            a_rCapacity = l_capacity;
        }
        return l_pBlock;
    }

    bool grow(size_t a_count, tStatus* a_pStatus) {
        if (a_count <= m_Capacity && m_pData != nullptr) {
            return true;
        }
        size_t l_capacity = 0;
        tChar* const l_pBlock = allocateFor(a_count, l_capacity, a_pStatus);
        if (l_pBlock == nullptr) {
            return false;
        }
        tTraits::copy(l_pBlock, c_str(), m_Length + 1);
        tAllocator::deallocate(m_pData);
        m_pData = l_pBlock;
        m_Capacity = l_capacity;
        return true;
    }

    tChar* m_pData = nullptr;
    size_t m_Capacity = 0;
    size_t m_Length = 0;
};

} // namespace qzwenbo

namespace nQzPxiDriverTools_1_0 {

// The string type of the driver tools.
using tString = qzwenbo::BasicString<char>;

} // namespace nQzPxiDriverTools_1_0
