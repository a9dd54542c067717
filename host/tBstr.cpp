/*
 * Frees the held BSTR at most once, clearing the pointer after it, and copies its text out before
 * any conversion to UTF-8.
 */
#include "host/tBstr.h"

#include "platform/bstr.h"
#include "platform/utf.h"

namespace qzhost {

void tBstr::reset() {
    if (m_text != nullptr) {
        qzplat::sysFreeString(m_text);
        m_text = nullptr;
    }
}

std::u16string tBstr::text() const {
    return m_text == nullptr ? std::u16string()
                             : std::u16string(m_text, qzplat::sysStringLen(m_text));
}

std::string tBstr::utf8() const {
    return qzplat::toUtf8(text());
}

} // namespace qzhost
