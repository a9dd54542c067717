/*
 * Converts between wide text and a code page by calling the platform twice, first without a buffer
 * to learn the length, then into a vector of that size. The encoding name is resolved before
 * anything else, so an unknown name throws even for an empty text. UTF-8 output takes a separate
 * path, which replaces malformed input.
 */
#include "foundation/qz/olm/Encoding.h"

#include "foundation/qz/olm/NumericCast.h"
#include "foundation/qz/olm/SafeInteger.h"
#include "foundation/qz/olm/osdep/OSException.h"

#include "platform/codepage.h"
#include "platform/utf.h"

#include <cstring>
#include <vector>

namespace qz::olm {
namespace {

// Null counts as the empty name. The comparison is exact, so "us-ascii" in lower case throws
// InvalidLocale.
uint32_t codePageOf(const char* a_encoding) {
    if (a_encoding == nullptr || *a_encoding == 0) {
        return qzplat::kCodePageAnsi;
    }
    if (std::strcmp(a_encoding, "US-ASCII") == 0) {
        return qzplat::kCodePageUsAscii;
    }
    if (std::strcmp(a_encoding, "cp932") == 0) {
        return qzplat::kCodePageShiftJis;
    }
    QZ_OLM_THROW(exception::InvalidLocale);
}

} // namespace

NarrowString WideToNarrowString(const WideString& a_text, const char* a_encoding) {
    const uint32_t l_codePage = codePageOf(a_encoding);
    // A count of 0 is taken as a failure below, so an empty text has to be answered before the
    // first call.
    if (a_text.empty()) {
        return NarrowString();
    }
    // The explicit length carries embedded NULs through and keeps a terminator out of the count; a
    // length above 2^31 - 1 throws OutOfRange.
    const int32_t l_length = NumericCast<int32_t>(a_text.length());
    const int32_t l_count =
        qzplat::wideCharToMultiByte(l_codePage, 0, a_text.c_str(), l_length, nullptr, 0);
    if (l_count == 0) {
        QZ_OLM_THROW(osdep::WinError);
    }
    std::vector<char> l_buffer(static_cast<size_t>(l_count));
    if (qzplat::wideCharToMultiByte(l_codePage, 0, a_text.c_str(), l_length, l_buffer.data(),
                                    l_count) == 0) {
        QZ_OLM_THROW(osdep::WinError);
    }
    return NarrowString(l_buffer.data(), l_buffer.data() + l_buffer.size());
}

WideString NarrowToWideString(std::string_view a_text, const char* a_encoding) {
    const uint32_t l_codePage = codePageOf(a_encoding);
    if (a_text.empty()) {
        return WideString();
    }
    const int32_t l_length = NumericCast<int32_t>(a_text.size());
    const int32_t l_count =
        qzplat::multiByteToWideChar(l_codePage, 0, a_text.data(), l_length, nullptr, 0);
    if (l_count == 0) {
        QZ_OLM_THROW(osdep::WinError);
    }
    std::vector<char16_t> l_buffer(static_cast<size_t>(l_count));
    if (qzplat::multiByteToWideChar(l_codePage, 0, a_text.data(), l_length, l_buffer.data(),
                                    l_count) == 0) {
        QZ_OLM_THROW(osdep::WinError);
    }
    // The range constructor takes the length from the buffer, so a NUL inside the text does not
    // cut it short.
    return WideString(l_buffer.data(), l_buffer.data() + l_buffer.size());
}

std::string WideToUtf8(const char16_t* a_text) {
    std::string l_out;
    if (a_text == nullptr) {
        return l_out;
    }
    // Three bytes per unit is enough for pairs too: two units reserve six bytes and need four.
    const std::u16string_view l_text(a_text);
    // At most three bytes per unit.
    l_out.reserve(static_cast<size_t>((SafeInteger<uint64_t>(l_text.size()) * 3u).value()));
    qzplat::utf16ToUtf8(l_text, l_out, qzplat::tConversion::kReplace);
    return l_out;
}

} // namespace qz::olm
