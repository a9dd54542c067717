/*
 * Gives each holder a BSTR of its own, so one can be freed without regard to the others.
 * Construction and assignment copy through copyOf, release goes through clear, and detach ends
 * ownership without freeing. Null means no text and stays distinct from an empty string.
 */
#include "foundation/qz/olm/CqzBStr.h"

#include "platform/bstr.h"

#include <new>

namespace {

// Null is answered before the allocation, so a null result afterwards is reported as lack of
// memory.
BSTR copyOf(const char16_t* a_text) {
    if (a_text == nullptr) {
        return nullptr;
    }
    BSTR l_copy = qzplat::sysAllocString(a_text);
    if (l_copy == nullptr) {
        throw std::bad_alloc();
    }
    return l_copy;
}

} // namespace

CqzBStr::CqzBStr(const char16_t* a_text) : m_text(copyOf(a_text)) {}

CqzBStr::CqzBStr(BSTR a_text, bool a_attach) : m_text(a_attach ? a_text : copyOf(a_text)) {}

CqzBStr::CqzBStr(const CqzBStr& a_other) : m_text(copyOf(a_other.m_text)) {}

CqzBStr& CqzBStr::operator=(const CqzBStr& a_other) {
    // Copy before freeing, so that assigning a holder to itself keeps its text.
    BSTR l_copy = copyOf(a_other.m_text);
    clear();
    m_text = l_copy;
    return *this;
}

CqzBStr::~CqzBStr() {
    clear();
}

bool operator!=(const CqzBStr& a_left, const CqzBStr& a_right) {
    const char16_t* l_left = a_left.m_text;
    const char16_t* l_right = a_right.m_text;
    if (l_left == nullptr || l_right == nullptr) {
        return l_left != l_right;
    }
    // Stops at the first difference or at the left end: "ab" against "abc" ends on 0 against 'c',
    // which differ.
    while (*l_left != 0 && *l_left == *l_right) {
        ++l_left;
        ++l_right;
    }
    return *l_left != *l_right;
}

BSTR CqzBStr::detach() {
    BSTR l_text = m_text;
    m_text = nullptr;
    return l_text;
}

void CqzBStr::clear() {
    if (m_text != nullptr) {
        qzplat::sysFreeString(m_text);
        m_text = nullptr;
    }
}
