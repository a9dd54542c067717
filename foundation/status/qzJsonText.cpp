// The in-place writers and the scanning readers of JSON status texts.
#include "foundation/status/memberWrite.h"
#include "foundation/status/tQzJsonStatus.h"

#include "platform/utf.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// The terminating NUL is not a space, so loops that skip spaces stop at the end of the text.
bool isSpace(char a_c) {
    return a_c == ' ' || a_c == '\t' || a_c == '\n' || a_c == '\r';
}
bool isDigit(char a_c) {
    return a_c >= '0' && a_c <= '9';
}

const char* skipSpace(const char* a_p) {
    while (isSpace(*a_p)) {
        ++a_p;
    }
    return a_p;
}

// Gives -1 for the NUL too, so a caller that checks digit by digit stops at the end of the text.
int hexValue(char a_c) {
    if (a_c >= '0' && a_c <= '9') {
        return a_c - '0';
    }
    if (a_c >= 'a' && a_c <= 'f') {
        return a_c - 'a' + 10;
    }
    if (a_c >= 'A' && a_c <= 'F') {
        return a_c - 'A' + 10;
    }
    return -1;
}

// The four hex digits after "\u" at a_p, reading no more than a_available characters; -1 when
// they are not there.
long readHex4(const char* a_p, size_t a_available) {
    if (a_available < 6 || a_p[0] != '\\' || a_p[1] != 'u') {
        return -1;
    }
    long l_value = 0;
    for (size_t l_i = 2; l_i < 6; ++l_i) {
        const int l_digit = hexValue(a_p[l_i]);
        if (l_digit < 0) {
            return -1;
        }
        l_value = l_value * 16 + l_digit;
    }
    return l_value;
}

// Decodes the escape at a_raw (on its backslash) within a_available characters into UTF-8 at
// a_out (up to 4 bytes, *a_pOutLength). Returns the characters consumed, 0 when the escape is
// not well formed. Surrogate pairs are combined; a lone surrogate becomes U+FFFD.
size_t decodeEscape(const char* a_raw, size_t a_available, char* a_out, size_t* a_pOutLength) {
    if (a_available < 2) {
        return 0;
    }
    char l_simple = 0;
    switch (a_raw[1]) {
    case '"':
    case '\\':
    case '/':
        l_simple = a_raw[1];
        break;
    case 'b':
        l_simple = '\b';
        break;
    case 'f':
        l_simple = '\f';
        break;
    case 'n':
        l_simple = '\n';
        break;
    case 'r':
        l_simple = '\r';
        break;
    case 't':
        l_simple = '\t';
        break;
    case 'u':
        break;
    default:
        return 0;
    }
    // No simple escape decodes to NUL, so 0 can only mean the 'u' case.
    if (l_simple != 0) {
        a_out[0] = l_simple;
        *a_pOutLength = 1;
        return 2;
    }
    const long l_unit = readHex4(a_raw, a_available);
    if (l_unit < 0) {
        return 0;
    }
    char32_t l_codePoint = static_cast<char32_t>(l_unit);
    size_t l_used = 6;
    if (l_unit >= 0xD800 && l_unit <= 0xDBFF) {
        // The first half was read whole, so at least 6 characters were available and the
        // subtraction cannot wrap.
        const long l_low = readHex4(a_raw + 6, a_available - 6);
        if (l_low >= 0xDC00 && l_low <= 0xDFFF) {
            l_codePoint = 0x10000 + ((static_cast<char32_t>(l_unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(l_low) - 0xDC00);
            l_used = 12;
        }
    }
    // The codec turns a surrogate left over here into U+FFFD.
    *a_pOutLength = qzplat::encodeUtf8(l_codePoint, a_out);
    return l_used;
}

// Decodes one character or escape of raw string text; a malformed escape stands for itself.
size_t decodeNext(const char* a_raw, size_t a_available, char* a_out, size_t* a_pOutLength) {
    // At least one character is consumed in either case, so the callers' loops advance. In "\q"
    // the backslash is copied alone and the q follows with the next call.
    if (a_raw[0] == '\\') {
        const size_t l_used = decodeEscape(a_raw, a_available, a_out, a_pOutLength);
        if (l_used != 0) {
            return l_used;
        }
    }
    a_out[0] = a_raw[0];
    *a_pOutLength = 1;
    return 1;
}

// a_p on the opening quote; returns the position past the closing quote, or null.
const char* skipString(const char* a_p) {
    ++a_p;
    for (;;) {
        // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be
        // taken for control bytes.
        const unsigned char l_c = static_cast<unsigned char>(*a_p);
        if (l_c == '"') {
            return a_p + 1;
        }
        if (l_c < 0x20) {
            return nullptr; // a raw control byte, or the end of the text
        }
        if (l_c != '\\') {
            ++a_p;
            continue;
        }
        // At worst this is the terminator, which matches no escape and ends the scan with null.
        const char l_e = a_p[1];
        if (l_e == 'u') {
            for (int l_i = 2; l_i < 6; ++l_i) {
                if (hexValue(a_p[l_i]) < 0) {
                    return nullptr;
                }
            }
            a_p += 6;
        } else if (l_e == '"' || l_e == '/' || l_e == '\\' || l_e == 'b' || l_e == 'f' ||
                   l_e == 'n' || l_e == 'r' || l_e == 't') {
            a_p += 2;
        } else {
            return nullptr;
        }
    }
}

const char* skipDigits(const char* a_p) {
    // One digit is the minimum, which makes skipNumber refuse "-", "1." and "1e".
    if (!isDigit(*a_p)) {
        return nullptr;
    }
    while (isDigit(*a_p)) {
        ++a_p;
    }
    return a_p;
}

// An optional '-', digits, an optional fraction, an optional exponent; null when not a number.
const char* skipNumber(const char* a_p) {
    if (*a_p == '-') {
        ++a_p;
    }
    a_p = skipDigits(a_p);
    // A null from one part skips the parts after it and is returned at the end.
    if (a_p != nullptr && *a_p == '.') {
        a_p = skipDigits(a_p + 1);
    }
    if (a_p != nullptr && (*a_p == 'e' || *a_p == 'E')) {
        ++a_p;
        if (*a_p == '+' || *a_p == '-') {
            ++a_p;
        }
        a_p = skipDigits(a_p);
    }
    return a_p;
}

const char* skipWord(const char* a_p, const char* a_word) {
    const size_t l_length = std::strlen(a_word);
    // Compares a prefix only; in "truex" the x is left for skipContainer, which refuses it because
    // neither a comma nor a closing bracket follows. The comparison ends at the text's terminator.
    return std::strncmp(a_p, a_word, l_length) == 0 ? a_p + l_length : nullptr;
}

// A string, number, boolean or null value.
const char* skipScalar(const char* a_p) {
    switch (*a_p) {
    case '"':
        return skipString(a_p);
    case 't':
        return skipWord(a_p, "true");
    case 'f':
        return skipWord(a_p, "false");
    case 'n':
        return skipWord(a_p, "null");
    default:
        return skipNumber(a_p);
    }
}

// Containers are walked without recursion; nesting deeper than this counts as malformed.
constexpr size_t kMaxDepth = 2048;

// a_p on '{' or '['; returns the position past the matching closing bracket, or null.
const char* skipContainer(const char* a_p) {
    // A stack of one bit per open container, 1 for an object and 0 for an array. Level 70 is bit 6
    // of word 1.
    uint64_t l_isObject[kMaxDepth / 64] = {};
    size_t l_depth = 0;
    const auto l_push = [&](char a_open) {
        if (l_depth == kMaxDepth) {
            return false;
        }
        const uint64_t l_bit = uint64_t{1} << (l_depth % 64);
        uint64_t& l_word = l_isObject[l_depth / 64];
        // The bit is cleared as well as set, because a level left by an object may be used again
        // by an array.
        l_word = a_open == '{' ? (l_word | l_bit) : (l_word & ~l_bit);
        ++l_depth;
        return true;
    };
    const auto l_closer = [&] {
        // Needs at least one open container; the walk returns as soon as the depth reaches 0.
        const size_t l_top = l_depth - 1;
        return (l_isObject[l_top / 64] >> (l_top % 64)) & 1 ? '}' : ']';
    };
    const auto l_inObject = [&] { return l_closer() == '}'; };

    l_push(*a_p);
    ++a_p;
    // True only straight after an opening bracket, where an empty container may close. After a
    // comma it is false, so "[1,]" fails: the ']' is then read as a value.
    bool l_first = true;
    for (;;) {
        a_p = skipSpace(a_p);
        if (l_first && *a_p == l_closer()) {
            ++a_p;
            // An empty inner container is a finished value, so control goes on to the loop that
            // looks for a comma or closing brackets.
            if (--l_depth == 0) {
                return a_p;
            }
        } else {
            // Inside an object a quoted name and a colon must come before the value.
            if (l_inObject()) {
                if (*a_p != '"' || (a_p = skipString(a_p)) == nullptr) {
                    return nullptr;
                }
                a_p = skipSpace(a_p);
                if (*a_p != ':') {
                    return nullptr;
                }
                a_p = skipSpace(a_p + 1);
            }
            if (*a_p == '{' || *a_p == '[') {
                if (!l_push(*a_p)) {
                    return nullptr;
                }
                ++a_p;
                // The new container's content is read by the next turn of the outer loop instead
                // of by a recursive call.
                l_first = true;
                continue;
            }
            if ((a_p = skipScalar(a_p)) == nullptr) {
                return nullptr;
            }
        }
        // After a value: a comma, or the closing brackets of the containers it ends.
        for (;;) {
            a_p = skipSpace(a_p);
            if (*a_p == ',') {
                ++a_p;
                l_first = false;
                break;
            }
            // In "[[1]]" both brackets after the 1 are consumed in this loop, one per turn. The
            // terminator is neither a comma nor a closing bracket, so a text that is cut short
            // gives null.
            if (*a_p != l_closer()) {
                return nullptr;
            }
            ++a_p;
            if (--l_depth == 0) {
                return a_p;
            }
        }
    }
}

const char* skipValue(const char* a_p) {
    return *a_p == '{' || *a_p == '[' ? skipContainer(a_p) : skipScalar(a_p);
}

// Compares raw key text, decoded, with a key byte for byte.
bool keyEquals(const char* a_raw, size_t a_length, const char* a_key) {
    size_t l_i = 0;
    while (l_i < a_length) {
        char l_bytes[4];
        size_t l_count = 0;
        l_i += decodeNext(a_raw + l_i, a_length - l_i, l_bytes, &l_count);
        for (size_t l_j = 0; l_j < l_count; ++l_j, ++a_key) {
            // The key's end is tested before comparing, so a longer name cannot run past it, and a
            // name with an escaped NUL never matches.
            if (*a_key == '\0' || *a_key != l_bytes[l_j]) {
                return false;
            }
        }
    }
    // Characters left in the key mean that the name was only a prefix of it.
    return *a_key == '\0';
}

// The free room of the text that holds a_tail (a position whose rest is a_tailLength long).
size_t freeRoom(const char* a_tail, size_t a_tailLength) {
    // Behind the terminator come unused zero bytes and then the end marker 'J'. "{}" followed by
    // four zeros and 'J' has room for 3, as the first zero ends the text. Another byte in place of
    // the marker counts as no room. The scan has no limit of its own, so some non-zero byte must
    // follow the text.
    const char* l_p = a_tail + a_tailLength + 1;
    size_t l_count = 0;
    while (*l_p == '\0') {
        ++l_p;
        ++l_count;
    }
    return *l_p == 'J' ? l_count : 0;
}

size_t escapedLength(unsigned char a_c) {
    switch (a_c) {
    case '\b':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case '"':
    case '\\':
        return 2;
    default:
        return a_c < 0x20 || a_c == 0x7F ? 6 : 1;
    }
}

// Saturating base-10 integer of the digits in [a_p, a_end) (no sign).
int64_t readDecimal(const char* a_p, const char* a_end, int64_t a_limit) {
    int64_t l_value = 0;
    for (; a_p < a_end && isDigit(*a_p); ++a_p) {
        l_value = l_value * 10 + (*a_p - '0');
        // Checked after each digit, so the value never exceeds the limit before the next
        // multiplication; with the limits used here 64 bits cannot overflow.
        if (l_value > a_limit) {
            return a_limit;
        }
    }
    return l_value;
}

int32_t saturate(double a_value) {
    // Converting a double outside the int32_t range would be undefined, so both ends are caught
    // before the cast.
    if (a_value >= 2147483647.0) {
        return std::numeric_limits<int32_t>::max();
    }
    if (a_value <= -2147483648.0) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(a_value); // truncates toward zero
}

// Whether a number that does not fit a double is too large rather than too small: the decimal
// exponent of its first significant digit is not negative.
bool isHuge(const char* a_p, const char* a_end) {
    if (*a_p == '-') {
        ++a_p;
    }
    int64_t l_exponent = 0;
    bool l_significant = false;
    bool l_fraction = false;
    // Finds the power of ten of the first non-zero digit. "123e-400" gives 2 - 400 = -398, too
    // small; "0.01e400" gives -2 + 400 = 398, too large.
    for (; a_p < a_end && *a_p != 'e' && *a_p != 'E'; ++a_p) {
        if (*a_p == '.') {
            l_fraction = true;
        } else if (l_fraction) {
            l_exponent -= l_significant ? 0 : 1;
            l_significant = l_significant || *a_p != '0';
        } else if (l_significant) {
            ++l_exponent;
        } else {
            l_significant = *a_p != '0';
        }
    }
    if (a_p < a_end) {
        ++a_p;
        const bool l_negative = *a_p == '-';
        if (*a_p == '+' || *a_p == '-') {
            ++a_p;
        }
        // The limit keeps an exponent of very many digits from overflowing the sum.
        const int64_t l_written = readDecimal(a_p, a_end, int64_t{1} << 40);
        l_exponent += l_negative ? -l_written : l_written;
    }
    return l_exponent >= 0;
}

} // namespace

namespace qzjson::detail {

char* writeMember(char* a_position, const char* a_name, const char* a_value, bool a_quoted,
                  size_t a_rawLength, tGrow a_grow, void* a_context) {
    if (a_position == nullptr) {
        return nullptr;
    }
    if (a_value == nullptr) {
        a_value = "";
    }
    // The 3 are two quotation marks and the colon. "line" with the number 42 needs 4 + 3 + 2 = 9
    // characters; a separating comma is added by qzJsonInsertSpace.
    const size_t l_nameRoom = a_name != nullptr ? qzJsonEscapedLength(a_name) + 3 : 0;
    const size_t l_valueRoom = a_quoted ? qzJsonEscapedLength(a_value) + 2 : a_rawLength;
    char* l_room;
    while ((l_room = qzJsonInsertSpace(a_position, l_nameRoom + l_valueRoom)) == nullptr) {
        if (a_grow == nullptr) {
            return nullptr;
        }
        const size_t l_before = freeRoom(a_position, std::strlen(a_position));
        // Growing may move the text, so from here on only the returned position is valid.
        a_position = a_grow(a_position, a_context);
        // A grow that adds no room would make the retry loop forever.
        if (a_position == nullptr || freeRoom(a_position, std::strlen(a_position)) <= l_before) {
            return nullptr;
        }
    }
    // The gap has exactly the size computed above, so the writes below must match those lengths
    // character for character.
    if (a_name != nullptr) {
        *l_room++ = '"';
        l_room = qzJsonEscapeCopy(l_room, a_name);
        *l_room++ = '"';
        *l_room++ = ':';
    }
    if (a_quoted) {
        *l_room++ = '"';
        l_room = qzJsonEscapeCopy(l_room, a_value);
        *l_room++ = '"';
    } else {
        std::memcpy(l_room, a_value, a_rawLength);
        l_room += a_rawLength;
    }
    return l_room;
}

char* writeNumber(char* a_position, const char* a_name, int64_t a_value, tGrow a_grow,
                  void* a_context) {
    // The longest value, the smallest int64_t, takes 20 characters. to_chars writes no terminator,
    // which is why the length is passed and the value goes in unquoted.
    char l_digits[24];
    const auto l_result = std::to_chars(l_digits, l_digits + sizeof l_digits, a_value);
    return writeMember(a_position, a_name, l_digits, false,
                       static_cast<size_t>(l_result.ptr - l_digits), a_grow, a_context);
}

} // namespace qzjson::detail

extern "C" {

char* qzJsonInsertSpace(char* a_position, size_t a_count) {
    if (a_position == nullptr) {
        return nullptr;
    }
    // On an opening bracket the new element becomes the container's first; anywhere else it goes
    // in at the position itself.
    const bool l_first = *a_position == '{' || *a_position == '[';
    char* const l_at = l_first ? a_position + 1 : a_position;
    // A comma is needed unless nothing follows or the container is empty. For a closing bracket,
    // the last character before it that is not a space decides: in "{ }" that is the '{', so no
    // comma.
    bool l_comma = true;
    if (*l_at == '\0') {
        l_comma = false;
    } else if (*l_at == '}' || *l_at == ']') {
        const char* l_before = l_at - 1;
        while (isSpace(*l_before)) {
            --l_before;
        }
        l_comma = *l_before != (*l_at == '}' ? '{' : '[');
    }
    // Adding one for the comma would wrap to 0 and seem to fit.
    if (a_count > SIZE_MAX - 1) {
        return nullptr;
    }
    const size_t l_needed = a_count + (l_comma ? 1 : 0);
    const size_t l_tail = std::strlen(l_at);
    if (l_needed > freeRoom(l_at, l_tail)) {
        return nullptr;
    }
    // The terminator moves along with the tail. The gap keeps old bytes until the caller fills all
    // a_count of them.
    std::memmove(l_at + l_needed, l_at, l_tail + 1);
    if (!l_comma) {
        return l_at;
    }
    // The comma goes on the side of the existing element. Adding "b":2 to {"a":1} gives
    // {"b":2,"a":1} from the '{' and {"a":1,"b":2} from the '}'.
    if (l_first) {
        l_at[l_needed - 1] = ',';
        return l_at;
    }
    l_at[0] = ',';
    return l_at + 1;
}

size_t qzJsonEscapedLength(const char* a_source) {
    size_t l_length = 0;
    for (; a_source != nullptr && *a_source != '\0'; ++a_source) {
        // Must agree with qzJsonEscapeCopy for each byte, since writeMember opens its gap from
        // this sum; both therefore use escapedLength.
        l_length += escapedLength(static_cast<unsigned char>(*a_source));
    }
    return l_length;
}

char* qzJsonEscapeCopy(char* a_destination, const char* a_source) {
    static const char kHex[] = "0123456789abcdef";
    // Writes no terminator, because the rest of the text already stands behind the gap. A null
    // source writes nothing.
    for (; a_source != nullptr && *a_source != '\0'; ++a_source) {
        const unsigned char l_c = static_cast<unsigned char>(*a_source);
        const size_t l_length = escapedLength(l_c);
        if (l_length == 1) {
            *a_destination++ = static_cast<char>(l_c);
            continue;
        }
        *a_destination++ = '\\';
        if (l_length == 6) {
            *a_destination++ = 'u';
            *a_destination++ = '0';
            *a_destination++ = '0';
            *a_destination++ = kHex[l_c >> 4];
            *a_destination++ = kHex[l_c & 0xF];
            continue;
        }
        switch (l_c) {
        case '\b':
            *a_destination++ = 'b';
            break;
        case '\t':
            *a_destination++ = 't';
            break;
        case '\n':
            *a_destination++ = 'n';
            break;
        case '\f':
            *a_destination++ = 'f';
            break;
        case '\r':
            *a_destination++ = 'r';
            break;
        default:
            *a_destination++ = static_cast<char>(l_c); // the quotation mark and the backslash
            break;
        }
    }
    return a_destination;
}

char* qzJsonAddIntMember(char* a_position, const char* a_name, int32_t a_value) {
    // Without a grow function a full buffer gives null and leaves the text as it was.
    return qzjson::detail::writeNumber(a_position, a_name, a_value, nullptr, nullptr);
}

char* qzJsonAddUIntMember(char* a_position, const char* a_name, uint32_t a_value) {
    // Widening to 64 bits keeps values above the int32_t range positive.
    return qzjson::detail::writeNumber(a_position, a_name, a_value, nullptr, nullptr);
}

char* qzJsonAddLine(char* a_position, int32_t a_value) {
    return qzJsonAddIntMember(a_position, "line", a_value);
}

const char* qzJsonFindEnd(const char* a_text) {
    if (a_text == nullptr || (*a_text != '{' && *a_text != '[')) {
        return nullptr;
    }
    const char* l_end = skipContainer(a_text);
    // The position of the closing bracket itself, where new elements can be inserted. Everything
    // up to it has been checked on the way.
    return l_end != nullptr ? l_end - 1 : nullptr;
}

const char* qzJsonFindMember(const char* a_object, const char* a_key) {
    if (a_object == nullptr || a_key == nullptr || *a_object != '{') {
        return nullptr;
    }
    const char* l_p = skipSpace(a_object + 1);
    if (*l_p == '}') {
        return nullptr;
    }
    for (;;) {
        const char* l_keyEnd = *l_p == '"' ? skipString(l_p) : nullptr;
        if (l_keyEnd == nullptr) {
            return nullptr;
        }
        // l_keyEnd is past the closing quote, so both quotes are taken off: for "id" 4 - 2 = 2.
        const bool l_match = keyEquals(l_p + 1, static_cast<size_t>(l_keyEnd - l_p - 2), a_key);
        l_p = skipSpace(l_keyEnd);
        if (*l_p != ':') {
            return nullptr;
        }
        l_p = skipSpace(l_p + 1);
        // The value is walked before the match is answered, so a returned position starts a
        // complete value. Inner containers are passed over whole, and their members are not
        // searched.
        const char* l_valueEnd = skipValue(l_p);
        if (l_valueEnd == nullptr) {
            return nullptr;
        }
        // The first of several equal names wins, and what follows it is not checked.
        if (l_match) {
            return l_p;
        }
        l_p = skipSpace(l_valueEnd);
        if (*l_p != ',') {
            return nullptr; // the closing brace (absent), or malformed
        }
        l_p = skipSpace(l_p + 1);
    }
}

const char* qzJsonGetString(const char* a_value, size_t* a_pLength) {
    // The answer points into the text, still escaped and ended by the quote instead of a NUL, so
    // callers need the length. What is not a string gives an empty text and length 0.
    const char* l_end = a_value != nullptr && *a_value == '"' ? skipString(a_value) : nullptr;
    if (a_pLength != nullptr) {
        *a_pLength = l_end != nullptr ? static_cast<size_t>(l_end - a_value - 2) : 0;
    }
    return l_end != nullptr ? a_value + 1 : "";
}

void qzJsonUnescapeCopy(const char* a_raw, size_t a_count, char* a_destination) {
    if (a_destination == nullptr) {
        return;
    }
    // Never past the count nor the text's terminator; decoding never lengthens the text, so a
    // destination of count + 1 bytes always suffices.
    const size_t l_available = a_raw != nullptr ? strnlen(a_raw, a_count) : 0;
    size_t l_i = 0;
    while (l_i < l_available) {
        size_t l_count = 0;
        l_i += decodeNext(a_raw + l_i, l_available - l_i, a_destination, &l_count);
        a_destination += l_count;
    }
    *a_destination = '\0';
}

int32_t qzJsonGetInt(const char* a_value) {
    // Only the number at the front counts; what follows it is ignored.
    const char* l_end = a_value != nullptr ? skipNumber(a_value) : nullptr;
    if (l_end == nullptr) {
        return 0;
    }
    const bool l_integer = std::find_if(a_value, l_end, [](char a_c) {
                               return a_c == '.' || a_c == 'e' || a_c == 'E';
                           }) == l_end;
    if (l_integer) {
        const bool l_negative = *a_value == '-';
        // The negative range reaches one further. "-3000000000" stops at 2147483648 and gives the
        // smallest int32_t; the magnitude needs 64 bits for that.
        const int64_t l_limit = l_negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
        const int64_t l_magnitude = readDecimal(a_value + (l_negative ? 1 : 0), l_end, l_limit);
        return static_cast<int32_t>(l_negative ? -l_magnitude : l_magnitude);
    }
    // The number's own characters decide, not the C locale's decimal point.
    double l_number = 0;
    const auto l_result = std::from_chars(a_value, l_end, l_number);
    // from_chars leaves l_number untouched here, so the text has to tell the direction: 1e400
    // gives the largest int32_t and 1e-400 gives 0.
    if (l_result.ec == std::errc::result_out_of_range) {
        return isHuge(a_value, l_end) ? saturate(*a_value == '-' ? -1e300 : 1e300) : 0;
    }
    return l_result.ec == std::errc() ? saturate(l_number) : 0;
}

} // extern "C"
