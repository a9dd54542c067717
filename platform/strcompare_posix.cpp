/*
 * Compares two UTF-16 texts unit by unit, upper-casing each unit on the fly so that no copy is
 * made; length decides only when the shared part is equal.
 */
#include "platform/strcompare.h"

#include <locale.h>
#include <wctype.h>

namespace qzplat {
namespace {

// A UTF-8 C locale carries the full Unicode case tables; without it only ASCII is folded.
locale_t caseLocale() {
    static const locale_t s_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return s_locale;
}

char16_t upper(char16_t a_unit) {
    if (a_unit < 0x80) {
        return a_unit >= u'a' && a_unit <= u'z' ? static_cast<char16_t>(a_unit - 0x20) : a_unit;
    }
    // Half of a surrogate pair has no case mapping of its own, so letters outside the BMP compare
    // with their case intact.
    if (a_unit >= 0xD800 && a_unit <= 0xDFFF) {
        return a_unit;
    }
    const locale_t l_locale = caseLocale();
    if (l_locale == locale_t{}) {
        return a_unit;
    }
    const wint_t l_upper = towupper_l(static_cast<wint_t>(a_unit), l_locale);
    return l_upper <= 0xFFFF ? static_cast<char16_t>(l_upper) : a_unit;
}

} // namespace

int compareOrdinalIgnoreCase(std::u16string_view a_left, std::u16string_view a_right) {
    const size_t l_common = a_left.size() < a_right.size() ? a_left.size() : a_right.size();
    for (size_t l_i = 0; l_i < l_common; ++l_i) {
        const char16_t l_left = upper(a_left[l_i]);
        const char16_t l_right = upper(a_right[l_i]);
        if (l_left != l_right) {
            return l_left < l_right ? -1 : 1;
        }
    }
    // With "abc" and "ABCD" the three common units match, then 3 < 4 gives -1.
    if (a_left.size() == a_right.size()) {
        return 0;
    }
    return a_left.size() < a_right.size() ? -1 : 1;
}

} // namespace qzplat
