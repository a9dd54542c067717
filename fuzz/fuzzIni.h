// What the ini fuzzers share: whether a document's text must read back as the document.
#pragma once

#include "foundation/pxidrivertools/inifile/iniNameIndex.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include <string>
#include <string_view>

namespace qzfuzz {

// " Line" in any letter case: the reader takes such a name for a continuation, and under the
// caseless rule a continuation line's name may be another tag's.
inline bool hasLineWord(std::string_view a_name) {
    for (size_t l_at = a_name.find(' '); l_at != std::string_view::npos;
         l_at = a_name.find(' ', l_at + 1)) {
        std::string l_word(a_name.substr(l_at, 5));
        for (char& l_char : l_word) {
            l_char = qzini::upper(l_char);
        }
        if (l_word == " LINE") {
            return true;
        }
    }
    return false;
}

// Whether reading back a text must give the document again: not with names that hold " Line",
// names that end in white space or tags of one name (which the join of continuations can make).
inline bool readsBackAsIs(tQzIniDocument* a_pDocument) {
    for (tQzIniSection* const l_pSection : a_pDocument->sections) {
        for (tQzIniTag* const l_pTag : l_pSection->tags) {
            if (hasLineWord(qzini::nameOf(l_pTag)) ||
                qzini::trim(qzini::nameOf(l_pTag)) != qzini::nameOf(l_pTag) ||
                qzIniFindTag(l_pSection, a_pDocument->caseSensitiveNames, l_pTag->name) != l_pTag) {
                return false;
            }
        }
    }
    return true;
}

} // namespace qzfuzz
