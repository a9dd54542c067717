/*
 * Checks in one forward pass whether a text is a single strict JSON value, and whether cJSON would
 * give its values back unchanged. tChecker moves one position, m_Pos, through the text; value
 * handles the nesting and calls memberName and scalar, which lead on to string, number and their
 * helpers. Each returns false at the first violation, and run reports where m_Pos stopped as the
 * error offset. The second answer is gathered on the way in m_Kept, which starts true and is only
 * ever cleared: by an escape for U+0000, or by a number that cjsonKeepsNumber finds changed.
 */
#include "foundation/jsonfile/jsonText.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qzjsonconfig {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char a_c) {
    return a_c >= '0' && a_c <= '9';
}

// A number's value as digits times ten to the exponent, the digits without leading or trailing
// zeros; zero has no digits (and no sign: -0 is 0).
struct tDecimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
    bool operator==(const tDecimal&) const = default;
};

// The value of a number in JSON's form (false for anything else, such as cJSON's "null").
bool decimalOf(std::string_view a_text, tDecimal& a_rOut) {
    // Exponents beyond this are far outside every double and stay apart from any printed one.
    constexpr int64_t kExponentCap = 1'000'000'000'000'000;
    // Example: "1.50e3" collects the digits 150 with exponent -2, the written exponent makes that
    // 1, and dropping the trailing zero gives 15 and 2. "1500" ends as 15 and 2 as well, so the
    // two compare equal.
    size_t l_pos = 0;
    const auto l_digit = [&] { return l_pos < a_text.size() && isDigit(a_text[l_pos]); };
    a_rOut = tDecimal();
    bool l_negative = false;
    if (l_pos < a_text.size() && a_text[l_pos] == '-') {
        l_negative = true;
        ++l_pos;
    }
    std::string l_digits;
    int64_t l_exponent = 0;
    while (l_digit()) {
        l_digits += a_text[l_pos++];
    }
    if (l_digits.empty()) {
        return false;
    }
    if (l_pos < a_text.size() && a_text[l_pos] == '.') {
        ++l_pos;
        while (l_digit()) {
            l_digits += a_text[l_pos++];
            --l_exponent;
        }
    }
    if (l_pos < a_text.size() && (a_text[l_pos] == 'e' || a_text[l_pos] == 'E')) {
        ++l_pos;
        bool l_negativeExponent = false;
        if (l_pos < a_text.size() && (a_text[l_pos] == '+' || a_text[l_pos] == '-')) {
            l_negativeExponent = a_text[l_pos++] == '-';
        }
        if (!l_digit()) {
            return false;
        }
        int64_t l_written = 0;
        while (l_digit()) {
            // Digits beyond the cap are read but not added: the value stays below 10^16, so a very
            // long exponent cannot overflow the 64 bits.
            if (l_written < kExponentCap) {
                l_written = l_written * 10 + (a_text[l_pos] - '0');
            }
            ++l_pos;
        }
        l_exponent += l_negativeExponent ? -l_written : l_written;
    }
    if (l_pos != a_text.size()) {
        return false;
    }
    l_digits.erase(0, l_digits.find_first_not_of('0'));
    // All digits were zeros: a_rOut is still the default tDecimal, without sign or exponent, so
    // "0", "-0.0" and "0e5" are equal.
    if (l_digits.empty()) {
        return true;
    }
    while (l_digits.back() == '0') {
        l_digits.pop_back();
        ++l_exponent;
    }
    a_rOut = {l_negative, std::move(l_digits), l_exponent};
    return true;
}

// Whether cJSON reads the number and prints back a spelling of the same value.
bool cjsonKeepsNumber(std::string_view a_number) {
    cJSON* const l_pItem = cJSON_ParseWithLength(a_number.data(), a_number.size());
    if (l_pItem == nullptr) {
        return false;
    }
    char* const l_pPrinted = cJSON_PrintUnformatted(l_pItem);
    cJSON_Delete(l_pItem);
    if (l_pPrinted == nullptr) {
        return false;
    }
    tDecimal l_read;
    tDecimal l_printed;
    // The comparison is by value, not by spelling: 1.0 printed as 1 passes. 1e400 becomes
    // infinite, which cJSON prints as null, so decimalOf rejects it. 12345678901234567890 has more
    // digits than a double carries and comes back different.
    const bool l_same =
        decimalOf(a_number, l_read) && decimalOf(l_pPrinted, l_printed) && l_read == l_printed;
    cJSON_free(l_pPrinted);
    return l_same;
}

// Walks the text once, without recursion: the containers open around the position are a stack.
class tChecker {
public:
    explicit tChecker(std::string_view a_text) : m_Text(a_text) {}

    tJsonTextCheck run() {
        tJsonTextCheck l_result;
        if (m_Text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            l_result.bomLength = kByteOrderMark.size();
            m_Pos = l_result.bomLength;
        }
        l_result.valid = value();
        // The offset counts from the start of the text, byte-order mark included.
        l_result.errorOffset = l_result.valid ? 0 : m_Pos;
        l_result.keptByCjson = l_result.valid && m_Kept;
        return l_result;
    }

private:
    bool at(char a_c) const { return m_Pos < m_Text.size() && m_Text[m_Pos] == a_c; }
    bool atDigit() const { return m_Pos < m_Text.size() && isDigit(m_Text[m_Pos]); }

    void skipSpace() {
        while (at(' ') || at('\t') || at('\n') || at('\r')) {
            ++m_Pos;
        }
    }

    // The whole text as one value with white space around it.
    bool value() {
        // l_open holds the closing character that each open container waits for, innermost last,
        // so deep nesting costs heap and not call stack. For {"a":[1]} it grows to } and ], the 1
        // is read as a scalar, ] and } are popped, and the end of the text is then required.
        std::vector<char> l_open;
        skipSpace();
        for (;;) {
            if (at('{') || at('[')) {
                const char l_close = at('{') ? '}' : ']';
                ++m_Pos;
                skipSpace();
                // An empty container counts as a finished value and never reaches the stack.
                // Accepting the closer here, straight after the opener, does not let a trailing
                // comma through: in [1,] the ] follows a comma, where a value must start.
                if (at(l_close)) {
                    ++m_Pos;
                } else {
                    l_open.push_back(l_close);
                    if (l_close == '}' && !memberName()) {
                        return false;
                    }
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value: the next one in its container, or the container's end.
            for (;;) {
                skipSpace();
                if (l_open.empty()) {
                    return m_Pos == m_Text.size();
                }
                if (at(',')) {
                    ++m_Pos;
                    skipSpace();
                    if (l_open.back() == '}' && !memberName()) {
                        return false;
                    }
                    break;
                }
                if (!at(l_open.back())) {
                    return false;
                }
                ++m_Pos;
                l_open.pop_back();
            }
        }
    }

    // A member's name and its colon, with the white space up to its value.
    bool memberName() {
        if (!at('"') || !string()) {
            return false;
        }
        skipSpace();
        if (!at(':')) {
            return false;
        }
        ++m_Pos;
        skipSpace();
        return true;
    }

    bool scalar() {
        if (at('"')) {
            return string();
        }
        if (at('-') || atDigit()) {
            return number();
        }
        for (const std::string_view l_word : {"true", "false", "null"}) {
            // Only the prefix is compared: in nullx the x is left over and value refuses it, since
            // a comma, a closer or the end must follow. m_Pos is at most the text size, which
            // substr requires.
            if (m_Text.substr(m_Pos, l_word.size()) == l_word) {
                m_Pos += l_word.size();
                return true;
            }
        }
        return false;
    }

    bool string() {
        ++m_Pos;
        while (m_Pos < m_Text.size()) {
            const auto l_c = static_cast<unsigned char>(m_Text[m_Pos]);
            if (l_c == '"') {
                ++m_Pos;
                return true;
            }
            if (l_c < 0x20) {
                return false;
            }
            if (l_c == '\\') {
                if (!escape()) {
                    return false;
                }
            } else if (l_c < 0x80) {
                ++m_Pos;
            } else if (!utf8Sequence()) {
                return false;
            }
        }
        return false;
    }

    bool escape() {
        ++m_Pos;
        if (at('"') || at('\\') || at('/') || at('b') || at('f') || at('n') || at('r') || at('t')) {
            ++m_Pos;
            return true;
        }
        // The u and its four hex digits, five characters, must all be there, so the loop below
        // needs no bounds checks. at('u') comes first and guarantees that the subtraction starts
        // from a position inside the text.
        if (!at('u') || m_Text.size() - m_Pos < 5) {
            return false;
        }
        uint32_t l_unit = 0;
        for (size_t l_index = 1; l_index <= 4; ++l_index) {
            const char l_c = m_Text[m_Pos + l_index];
            const int l_digit = isDigit(l_c)                 ? l_c - '0'
                                : (l_c >= 'a' && l_c <= 'f') ? l_c - 'a' + 10
                                : (l_c >= 'A' && l_c <= 'F') ? l_c - 'A' + 10
                                                             : -1;
            if (l_digit < 0) {
                m_Pos += l_index;
                return false;
            }
            l_unit = l_unit * 16 + static_cast<uint32_t>(l_digit);
        }
        // cJSON ends the string there.
        if (l_unit == 0) {
            m_Kept = false;
        }
        m_Pos += 5;
        return true;
    }

    // One UTF-8 sequence of two to four bytes: no overlong forms, surrogates or values beyond
    // U+10FFFF.
    bool utf8Sequence() {
        const auto l_lead = static_cast<unsigned char>(m_Text[m_Pos]);
        size_t l_continuations = 0;
        unsigned char l_low = 0x80;
        unsigned char l_high = 0xBF;
        if (l_lead >= 0xC2 && l_lead <= 0xDF) {
            l_continuations = 1;
        } else if (l_lead >= 0xE0 && l_lead <= 0xEF) {
            l_continuations = 2;
            // After E0 a first byte below A0 would be an overlong form of a value under U+0800;
            // after ED one above 9F would be a surrogate. In the same way F0 with 90 and F4 with
            // 8F bound the four-byte range at U+10000 and U+10FFFF.
            l_low = l_lead == 0xE0 ? 0xA0 : 0x80;
            l_high = l_lead == 0xED ? 0x9F : 0xBF;
        } else if (l_lead >= 0xF0 && l_lead <= 0xF4) {
            l_continuations = 3;
            l_low = l_lead == 0xF0 ? 0x90 : 0x80;
            l_high = l_lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        ++m_Pos;
        for (size_t l_index = 0; l_index < l_continuations; ++l_index, ++m_Pos) {
            if (m_Pos >= m_Text.size()) {
                return false;
            }
            const auto l_byte = static_cast<unsigned char>(m_Text[m_Pos]);
            if (l_byte < l_low || l_byte > l_high) {
                return false;
            }
            // Only the first continuation byte has a narrowed range; the later ones may be
            // anything from 80 to BF.
            l_low = 0x80;
            l_high = 0xBF;
        }
        return true;
    }

    bool number() {
        const size_t l_start = m_Pos;
        if (at('-')) {
            ++m_Pos;
        }
        // A leading zero ends the integer part: for 01 the number is 0, and value then fails on
        // the 1.
        if (at('0')) {
            ++m_Pos;
        } else if (atDigit()) {
            while (atDigit()) {
                ++m_Pos;
            }
        } else {
            return false;
        }
        if (at('.')) {
            ++m_Pos;
            if (!atDigit()) {
                return false;
            }
            while (atDigit()) {
                ++m_Pos;
            }
        }
        if (at('e') || at('E')) {
            ++m_Pos;
            if (at('+') || at('-')) {
                ++m_Pos;
            }
            if (!atDigit()) {
                return false;
            }
            while (atDigit()) {
                ++m_Pos;
            }
        }
        // Asking cJSON means a parse and a print for the number, so it is skipped once one number
        // or escape has failed: the answer cannot change back.
        if (m_Kept && !cjsonKeepsNumber(m_Text.substr(l_start, m_Pos - l_start))) {
            m_Kept = false;
        }
        return true;
    }

    std::string_view m_Text;
    size_t m_Pos = 0;
    bool m_Kept = true;
};

} // namespace

tJsonTextCheck checkJsonText(std::string_view a_text) {
    return tChecker(a_text).run();
}

} // namespace qzjsonconfig
