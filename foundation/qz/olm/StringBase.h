// Strings whose buffer is COM task memory, so that it can be handed to COM callers. The buffer
// always holds a terminating NUL; every length and byte size stays within 32 bits.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace qz::olm {

template <class tChar, class tNarrow, class tWide> class StringBase {
public:
    // An empty string owns a one-character buffer.
    StringBase();
    // Null gives an empty string.
    StringBase(const tChar* a_text);
    // For the wide string: a text in the system ANSI code page (null gives an empty string).
    template <class tOther>
    requires(std::is_same_v<tOther, tNarrow> && !std::is_same_v<tChar, tNarrow>)
        StringBase(const tOther* a_text);
    // Exactly the characters of the range, embedded NULs included.
    StringBase(const tChar* a_first, const tChar* a_last);
    // Exact-size copy.
    StringBase(const StringBase& a_other);
    StringBase& operator=(const StringBase& a_other);
    ~StringBase();

    // Reallocates to exactly the new length and its terminator when the text does not fit or
    // would use less than half of the buffer; reuses the buffer otherwise. Null is empty.
    void assign(const tChar* a_text);

    // Growing reallocates to twice the needed length plus one, or, when that cannot be had,
    // to exactly the needed length plus the terminator.
    StringBase& append(const tChar* a_text);
    StringBase& append(const tChar* a_first, const tChar* a_last);
    StringBase& append(uint32_t a_count, tChar a_char);

    const tChar* c_str() const { return m_begin; }
    uint32_t length() const { return static_cast<uint32_t>(m_end - m_begin); }
    bool empty() const { return m_end == m_begin; }
    // Characters the buffer holds, the terminator's place included.
    uint32_t capacity() const { return static_cast<uint32_t>(m_capacityEnd - m_begin); }
    std::basic_string_view<tChar> view() const { return {m_begin, length()}; }

    // Exactly the combined length.
    friend StringBase operator+(const StringBase& a_left, const StringBase& a_right) {
        return StringBase(a_left, a_right);
    }

private:
    StringBase(const StringBase& a_left, const StringBase& a_right);
    void initialize(const tChar* a_text, size_t a_length);
    void assignRange(const tChar* a_text, size_t a_length);
    tChar* grow(size_t a_count);
    bool owns(const tChar* a_p) const;

    tChar* m_begin;
    tChar* m_end;
    tChar* m_capacityEnd;
};

using WideString = StringBase<char16_t, char, char16_t>;
using NarrowString = StringBase<char, char, char16_t>;

// True when the first sorts before the second: case ignored, a NUL before any other character,
// a prefix before the longer text. Ordinal, not locale-aware (see platform/strcompare.h).
bool operator<(const WideString& a_left, const WideString& a_right);

extern template class StringBase<char16_t, char, char16_t>;
extern template class StringBase<char, char, char16_t>;

} // namespace qz::olm
