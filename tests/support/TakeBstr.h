// The text of a BSTR that the expert or a bag handed out, freed on the way.
#pragma once

#include "platform/bstr.h"

#include <string>

namespace qztest {

inline std::u16string take(BSTR a_text) {
    std::u16string l_text = a_text == nullptr ? u"" : std::u16string(a_text);
    qzplat::sysFreeString(a_text);
    return l_text;
}

} // namespace qztest
