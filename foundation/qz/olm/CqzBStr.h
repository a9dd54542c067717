// Holder of one owned BSTR, or null.
#pragma once

#include "platform/wintypes.h"

class CqzBStr {
public:
    CqzBStr() = default;
    // A copy of the text up to its first NUL; null stays null. std::bad_alloc when no memory.
    explicit CqzBStr(const char16_t* a_text);
    // Takes a_text over when a_attach is set, else stores a copy; null stays null.
    CqzBStr(BSTR a_text, bool a_attach);
    CqzBStr(const CqzBStr& a_other);
    CqzBStr& operator=(const CqzBStr& a_other);
    ~CqzBStr();

    // Two nulls are equal, null and a text differ, two texts compare up to their first NUL.
    friend bool operator!=(const CqzBStr& a_left, const CqzBStr& a_right);

    BSTR get() const { return m_text; }
    // Hands the BSTR out without freeing it; the holder is null afterwards.
    BSTR detach();
    void clear();
    void swap(CqzBStr& a_other) noexcept {
        BSTR l_text = m_text;
        m_text = a_other.m_text;
        a_other.m_text = l_text;
    }

private:
    BSTR m_text = nullptr;
};
