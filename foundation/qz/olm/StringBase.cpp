/*
 * Keeps a string in one task-memory block, with m_end at the terminator and m_capacityEnd just
 * past the last allocated character. Constructors allocate through initialize, assignments go
 * through assignRange and appends through grow, which makes room but leaves the length to its
 * caller. Sizes are computed in checked 32-bit arithmetic before the block is allocated or
 * resized, so an oversized request throws with the old text intact.
 */
#include "foundation/qz/olm/StringBase.h"

#include "foundation/qz/olm/Encoding.h"
#include "foundation/qz/olm/NumericCast.h"
#include "foundation/qz/olm/SafeInteger.h"
#include "foundation/qz/olm/TaskMem.h"

#include "platform/strcompare.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace qz::olm {
namespace {

// Bytes of a buffer of a_characters characters, within the signed 32-bit range.
template <class tChar> size_t byteSize(SafeInteger<int32_t> a_characters) {
    // The byte count is checked too: 2^30 wide characters fit as a count, but their 2^31 bytes
    // throw OutOfRange.
    return static_cast<size_t>(
        (a_characters * SafeInteger<int32_t>(static_cast<int32_t>(sizeof(tChar)))).value());
}

// Needs a non-null text; the callers test for null first.
template <class tChar> uint32_t measure(const tChar* a_text) {
    return NumericCast<uint32_t>(std::char_traits<tChar>::length(a_text));
}

} // namespace

template <class tChar, class tNarrow, class tWide> StringBase<tChar, tNarrow, tWide>::StringBase() {
    // Even an empty string owns a block of one character, which holds the terminator.
    initialize(nullptr, 0);
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>::StringBase(const tChar* a_text) {
    if (a_text == nullptr) {
        initialize(nullptr, 0);
    } else {
        initialize(a_text, measure(a_text));
    }
}

// The constraint offers this constructor only to the wide string, as the narrow one already takes
// the same pointer type directly. The text is read in the system ANSI code page.
template <class tChar, class tNarrow, class tWide> template <class tOther>
requires(std::is_same_v<tOther, tNarrow> && !std::is_same_v<tChar, tNarrow>)
    StringBase<tChar, tNarrow, tWide>::StringBase(const tOther* a_text) {
    if (a_text == nullptr) {
        initialize(nullptr, 0);
        return;
    }
    const StringBase l_converted = NarrowToWideString(std::string_view(a_text));
    initialize(l_converted.m_begin, l_converted.length());
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>::StringBase(const tChar* a_first, const tChar* a_last) {
    // A reversed range gives a negative difference, which NumericCast rejects with OutOfRange.
    initialize(a_first, NumericCast<uint32_t>(a_last - a_first));
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>::StringBase(const StringBase& a_other) {
    initialize(a_other.m_begin, a_other.length());
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>::StringBase(const StringBase& a_left, const StringBase& a_right) {
    const uint32_t l_length = (SafeInteger<uint32_t>(a_left.length()) + a_right.length()).value();
    // With no source text, initialize only allocates and writes the terminator; the two copies
    // below fill the characters before it.
    initialize(nullptr, l_length);
    std::memcpy(m_begin, a_left.m_begin, a_left.length() * sizeof(tChar));
    std::memcpy(m_begin + a_left.length(), a_right.m_begin, a_right.length() * sizeof(tChar));
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>&
StringBase<tChar, tNarrow, tWide>::operator=(const StringBase& a_other) {
    if (this != &a_other) {
        assignRange(a_other.m_begin, a_other.length());
    }
    return *this;
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>::~StringBase() {
    TaskMemFree(m_begin);
}

// A buffer of exactly a_length characters and the terminator, filled from a_text when given.
template <class tChar, class tNarrow, class tWide>
void StringBase<tChar, tNarrow, tWide>::initialize(const tChar* a_text, size_t a_length) {
    // The extra character is the terminator, and adding it is checked: a length of 2^31 - 1
    // throws.
    const SafeInteger<int32_t> l_characters = SafeInteger<int32_t>(a_length) + 1;
    m_begin = static_cast<tChar*>(TaskMemAlloc(byteSize<tChar>(l_characters)));
    if (a_text != nullptr) {
        std::memcpy(m_begin, a_text, a_length * sizeof(tChar));
    }
    m_end = m_begin + a_length;
    *m_end = 0;
    m_capacityEnd = m_begin + l_characters.value();
}

template <class tChar, class tNarrow, class tWide>
bool StringBase<tChar, tNarrow, tWide>::owns(const tChar* a_p) const {
    // std::less orders pointers into different blocks consistently, which the built-in < does not
    // promise.
    return std::less_equal<const tChar*>()(m_begin, a_p) &&
           std::less<const tChar*>()(a_p, m_capacityEnd);
}

template <class tChar, class tNarrow, class tWide>
void StringBase<tChar, tNarrow, tWide>::assign(const tChar* a_text) {
    if (a_text == nullptr) {
        // With length 0 the source is not read, so m_begin only fills the parameter.
        assignRange(m_begin, 0);
    } else {
        assignRange(a_text, measure(a_text));
    }
}

template <class tChar, class tNarrow, class tWide>
void StringBase<tChar, tNarrow, tWide>::assignRange(const tChar* a_text, size_t a_length) {
    if (a_length != 0 && owns(a_text)) {
        // A part of this very string: the buffer may move, so copy it out first.
        const StringBase l_copy(a_text, a_text + a_length);
        // Recurses just once, since the copy lives in another block and owns() is then false.
        assignRange(l_copy.m_begin, a_length);
        return;
    }
    const uint32_t l_capacity = capacity();
    // Reallocates when the text and its terminator do not fit, or when the text would fill less
    // than half the block, so that memory is given back. With a capacity of 101, 50 characters
    // keep the block and 49 shrink it to 50.
    if (a_length + 1 > l_capacity || a_length < l_capacity / 2) {
        const SafeInteger<int32_t> l_characters = SafeInteger<int32_t>(a_length) + 1;
        m_begin = static_cast<tChar*>(TaskMemRealloc(m_begin, byteSize<tChar>(l_characters)));
        m_capacityEnd = m_begin + l_characters.value();
    }
    if (a_length != 0) {
        std::memmove(m_begin, a_text, a_length * sizeof(tChar));
    }
    // Set after a possible reallocation, because the old m_end may point into a block that is
    // gone.
    m_end = m_begin + a_length;
    *m_end = 0;
}

// Room for a_count more characters; answers where they go. The length is not yet changed.
template <class tChar, class tNarrow, class tWide>
tChar* StringBase<tChar, tNarrow, tWide>::grow(size_t a_count) {
    const uint32_t l_needed = (SafeInteger<uint32_t>(length()) + a_count).value();
    // Widened to 64 bits so that adding the terminator cannot wrap to 0.
    if (uint64_t{l_needed} + 1 > capacity()) {
        // Doubling spares a run of small appends a reallocation each time: for 10 characters it
        // asks for 21, and falls back to 11 when memory is short.
        const SafeInteger<int32_t> l_doubled = SafeInteger<int32_t>(l_needed) * 2 + 1;
        const SafeInteger<int32_t> l_exact = SafeInteger<int32_t>(l_needed) + 1;
        const size_t l_doubledBytes = byteSize<tChar>(l_doubled);
        const size_t l_exactBytes = byteSize<tChar>(l_exact);
        // Taken before the reallocation, since m_begin and m_end no longer belong together once
        // the block moves.
        const size_t l_length = length();
        tChar* l_buffer;
        int32_t l_characters;
        try {
            l_buffer = static_cast<tChar*>(TaskMemRealloc(m_begin, l_doubledBytes));
            l_characters = l_doubled.value();
        } catch (const std::bad_alloc&) {
            // Starts from m_begin again, so it relies on a failed TaskMemRealloc leaving the old
            // block in place. A second failure passes to the caller with the members unchanged.
            l_buffer = static_cast<tChar*>(TaskMemRealloc(m_begin, l_exactBytes));
            l_characters = l_exact.value();
        }
        m_begin = l_buffer;
        m_end = m_begin + l_length;
        m_capacityEnd = m_begin + l_characters;
    }
    return m_end;
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>& StringBase<tChar, tNarrow, tWide>::append(const tChar* a_text) {
    if (a_text != nullptr) {
        append(a_text, a_text + measure(a_text));
    }
    return *this;
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>& StringBase<tChar, tNarrow, tWide>::append(const tChar* a_first,
                                                                             const tChar* a_last) {
    const size_t l_count = NumericCast<uint32_t>(a_last - a_first);
    if (l_count == 0) {
        return *this;
    }
    // Appending a part of the string to itself needs a copy, because grow may move the block and
    // leave a_first dangling.
    if (owns(a_first)) {
        const StringBase l_copy(a_first, a_last);
        return append(l_copy.m_begin, l_copy.m_end);
    }
    tChar* l_room = grow(l_count);
    std::memcpy(l_room, a_first, l_count * sizeof(tChar));
    // The length changes only after grow has succeeded, so a throw there leaves the text as it
    // was. The first new character has overwritten the old terminator, hence the new one.
    m_end = l_room + l_count;
    *m_end = 0;
    return *this;
}

template <class tChar, class tNarrow, class tWide>
StringBase<tChar, tNarrow, tWide>& StringBase<tChar, tNarrow, tWide>::append(uint32_t a_count,
                                                                             tChar a_char) {
    if (a_count == 0) {
        return *this;
    }
    // No overlap check is needed here, as the character is passed by value.
    tChar* l_room = grow(a_count);
    for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
        l_room[l_i] = a_char;
    }
    m_end = l_room + a_count;
    *m_end = 0;
    return *this;
}

// Ignores case, so texts that differ only in case are equivalent in a container ordered by this
// operator.
bool operator<(const WideString& a_left, const WideString& a_right) {
    return qzplat::compareOrdinalIgnoreCase(a_left.view(), a_right.view()) < 0;
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here.
template class StringBase<char16_t, char, char16_t>;
template class StringBase<char, char, char16_t>;
// This constructor is a template of its own, which instantiating the class does not cover.
template StringBase<char16_t, char, char16_t>::StringBase(const char*);

} // namespace qz::olm
