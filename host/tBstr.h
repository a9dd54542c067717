// Owns one BSTR handed out by the expert or by a bag, and frees it with the shared allocator.
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace qzhost {

class tBstr {
public:
    tBstr() = default;
    ~tBstr() { reset(); }
    tBstr(const tBstr&) = delete;
    tBstr& operator=(const tBstr&) = delete;

    BSTR get() const { return m_text; }
    // For an out argument: frees what is held first.
    BSTR* out() {
        reset();
        return &m_text;
    }
    void reset();

    bool isNull() const { return m_text == nullptr; }
    // The units by the stored length (embedded NULs kept); empty for null.
    std::u16string text() const;
    std::string utf8() const;

private:
    BSTR m_text = nullptr;
};

} // namespace qzhost
