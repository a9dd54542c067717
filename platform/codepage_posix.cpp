/*
 * Converts text between a code page and UTF-16. Both public calls resolve the ANSI alias, check
 * their arguments, measure the source, convert all of it into a temporary string and let deliver
 * count or copy the result. decode and encode choose the path by code page: the shared codec for
 * UTF-8, a plain loop for US-ASCII, and iconv for CP932 with UTF-8 as the step in between. Nothing
 * is copied before the whole conversion has succeeded, so a failing call leaves the destination
 * untouched, and a counting call does the full conversion as well.
 */
#include "platform/codepage.h"

#include "platform/lasterror.h"
#include "platform/utf.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace qzplat {
namespace {

// Kept as UTF-8 because decode collects the CP932 result in that form before the last step to
// UTF-16.
constexpr char kUtf8Replacement[] = "\xEF\xBF\xBD";

uint32_t resolve(uint32_t a_codePage) {
    return a_codePage == kCodePageAnsi ? ansiCodePage() : a_codePage;
}

// Expects a resolved code page; the alias 0 is not accepted here.
bool known(uint32_t a_codePage) {
    return a_codePage == kCodePageUtf8 || a_codePage == kCodePageUsAscii ||
           a_codePage == kCodePageShiftJis;
}

// Length in bytes of the UTF-8 sequence that starts with a_lead (1 for a stray byte).
size_t utf8SequenceLength(unsigned char a_lead) {
    if (a_lead >= 0xF0 && a_lead <= 0xF4) {
        return 4;
    }
    if (a_lead >= 0xE0) {
        return a_lead <= 0xEF ? 3 : 1;
    }
    // Continuation bytes, C0, C1 and everything from F5 up cannot start a valid sequence and count
    // as one byte.
    return a_lead >= 0xC2 ? 2 : 1;
}

// Owns one iconv descriptor. It cannot be copied, since two owners would close the same descriptor
// twice. Callers check ok() before convert.
class cIconv {
public:
    cIconv(const char* a_to, const char* a_from) : m_cd(iconv_open(a_to, a_from)) {}
    ~cIconv() {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    cIconv(const cIconv&) = delete;
    cIconv& operator=(const cIconv&) = delete;
    // iconv_open reports failure as -1 cast to the descriptor type, not as null.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as far as it can; answers false at an unconvertible or incomplete sequence,
    // with a_rPos at it.
    bool convert(const std::string& a_in, size_t& a_rPos, std::string& a_out) {
        while (a_rPos < a_in.size()) {
            char l_chunk[256];
            char* l_pIn = const_cast<char*>(a_in.data()) + a_rPos;
            size_t l_inLeft = a_in.size() - a_rPos;
            char* l_pOut = l_chunk;
            size_t l_outLeft = sizeof(l_chunk);
            const size_t l_result = iconv(m_cd, &l_pIn, &l_inLeft, &l_pOut, &l_outLeft);
            // Saved at once, because the append below may allocate and change errno.
            const int l_errno = errno;
            a_out.append(l_chunk, static_cast<size_t>(l_pOut - l_chunk));
            // iconv advances its pointers over what it has converted even when it stops early, so
            // this is the exact place to resume.
            a_rPos = a_in.size() - l_inLeft;
            // E2BIG only means that the 256-byte chunk is full; the loop goes on with an empty
            // one.
            if (l_result == static_cast<size_t>(-1) && l_errno != E2BIG) {
                // Puts the descriptor back into its initial state, so that the caller can skip the
                // bad input and call again.
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t m_cd;
};

bool decode(uint32_t a_codePage, bool a_strict, const std::string& a_in, std::u16string& a_out) {
    const tConversion l_mode = a_strict ? tConversion::kStrict : tConversion::kReplace;
    if (a_codePage == kCodePageUtf8) {
        return utf8ToUtf16(a_in, a_out, l_mode);
    }
    if (a_codePage == kCodePageUsAscii) {
        for (const char l_char : a_in) {
            const auto l_byte = static_cast<unsigned char>(l_char);
            if (l_byte >= 0x80 && a_strict) {
                setLastError(kErrorNoUnicodeTranslation);
                return false;
            }
            a_out.push_back(l_byte < 0x80 ? static_cast<char16_t>(l_byte)
                                          : static_cast<char16_t>(kReplacementCharacter));
        }
        return true;
    }
    // iconv_open takes the target first and the source second.
    cIconv l_iconv("UTF-8", "CP932");
    if (!l_iconv.ok()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::string l_utf8;
    size_t l_pos = 0;
    // Each failure adds one replacement and skips one byte, so the loop ends. A lead byte cut off
    // at the end of the input becomes one U+FFFD.
    while (!l_iconv.convert(a_in, l_pos, l_utf8)) {
        if (a_strict) {
            setLastError(kErrorNoUnicodeTranslation);
            return false;
        }
        l_utf8 += kUtf8Replacement;
        ++l_pos;
    }
    return utf8ToUtf16(l_utf8, a_out, tConversion::kStrict);
}

bool encode(uint32_t a_codePage, bool a_strict, std::u16string_view a_in, std::string& a_out) {
    if (a_codePage == kCodePageUtf8) {
        return utf16ToUtf8(a_in, a_out, a_strict ? tConversion::kStrict : tConversion::kReplace);
    }
    if (a_codePage == kCodePageUsAscii) {
        for (size_t l_i = 0; l_i < a_in.size(); ++l_i) {
            const char16_t l_unit = a_in[l_i];
            // A surrogate pair is one character and gives one '?', not two. l_unit still holds the
            // high half, so the test below sees a value above 0x7F.
            if (l_unit >= 0xD800 && l_unit <= 0xDBFF && l_i + 1 < a_in.size() &&
                a_in[l_i + 1] >= 0xDC00 && a_in[l_i + 1] <= 0xDFFF) {
                ++l_i;
            }
            a_out.push_back(l_unit < 0x80 ? static_cast<char>(l_unit) : '?');
        }
        return true;
    }
    cIconv l_iconv("CP932", "UTF-8");
    if (!l_iconv.ok()) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    std::string l_utf8;
    // With replacement, an unpaired surrogate goes on as U+FFFD instead of ending the conversion.
    utf16ToUtf8(a_in, l_utf8, tConversion::kReplace);
    size_t l_pos = 0;
    while (!l_iconv.convert(l_utf8, l_pos, a_out)) {
        a_out.push_back('?');
        // Skips the whole refused character: a three-byte sequence moves the position by 3. A step
        // of one byte would leave continuation bytes that fail again and add more '?'.
        l_pos += utf8SequenceLength(static_cast<unsigned char>(l_utf8[l_pos]));
    }
    return true;
}

template <class tUnit>
int32_t deliver(const std::basic_string<tUnit>& a_result, tUnit* a_dst, int32_t a_dstLength) {
    if (a_result.size() > static_cast<size_t>(INT32_MAX)) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    const auto l_count = static_cast<int32_t>(a_result.size());
    // A counting call ends here, so a_dst may be null.
    if (a_dstLength == 0) {
        return l_count;
    }
    // There is no partial copy: 5 units for a destination of 4 answer 0.
    if (l_count > a_dstLength) {
        setLastError(kErrorInsufficientBuffer);
        return 0;
    }
    // No terminator is added; the copy ends in one only if the converted source included its own.
    std::memcpy(a_dst, a_result.data(), a_result.size() * sizeof(tUnit));
    return l_count;
}

template <class tUnit>
bool checkArguments(const tUnit* a_src, int32_t a_srcLength, const void* a_dst,
                    int32_t a_dstLength) {
    // Must pass before sourceLength runs, which reads through a_src. Of the negative lengths only
    // -1 is allowed, and the two buffers may not start at the same address.
    if (a_src == nullptr || a_srcLength == 0 || a_srcLength < -1 || a_dstLength < 0 ||
        (a_dstLength > 0 && a_dst == nullptr) ||
        (a_dst != nullptr && static_cast<const void*>(a_src) == a_dst)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

template <class tUnit> size_t sourceLength(const tUnit* a_src, int32_t a_srcLength) {
    if (a_srcLength >= 0) {
        return static_cast<size_t>(a_srcLength);
    }
    size_t l_length = 0;
    while (a_src[l_length] != 0) {
        ++l_length;
    }
    // The terminator counts as a unit and is converted with the rest: "ab" with length -1 gives 3.
    return l_length + 1;
}

} // namespace

uint32_t ansiCodePage() {
    return kCodePageUtf8;
}

int32_t multiByteToWideChar(uint32_t a_codePage, uint32_t a_flags, const char* a_src,
                            int32_t a_srcLength, char16_t* a_dst, int32_t a_dstLength) {
    const uint32_t l_codePage = resolve(a_codePage);
    if (!checkArguments(a_src, a_srcLength, a_dst, a_dstLength) || !known(l_codePage) ||
        (a_flags & ~kMbErrInvalidChars) != 0) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    const std::string l_in(a_src, sourceLength(a_src, a_srcLength));
    std::u16string l_out;
    if (!decode(l_codePage, (a_flags & kMbErrInvalidChars) != 0, l_in, l_out)) {
        return 0;
    }
    return deliver(l_out, a_dst, a_dstLength);
}

int32_t wideCharToMultiByte(uint32_t a_codePage, uint32_t a_flags, const char16_t* a_src,
                            int32_t a_srcLength, char* a_dst, int32_t a_dstLength) {
    const uint32_t l_codePage = resolve(a_codePage);
    // The strict flag is accepted for UTF-8 only, so encode can leave a_strict unread on its other
    // paths.
    const uint32_t l_allowed = l_codePage == kCodePageUtf8 ? kWcErrInvalidChars : 0;
    if (!checkArguments(a_src, a_srcLength, a_dst, a_dstLength) || !known(l_codePage) ||
        (a_flags & ~l_allowed) != 0) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    const std::u16string_view l_in(a_src, sourceLength(a_src, a_srcLength));
    std::string l_out;
    if (!encode(l_codePage, (a_flags & kWcErrInvalidChars) != 0, l_in, l_out)) {
        return 0;
    }
    return deliver(l_out, a_dst, a_dstLength);
}

} // namespace qzplat
