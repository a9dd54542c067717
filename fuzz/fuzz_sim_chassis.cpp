// Fuzzes the simulated-chassis document ("simChassis.config"): the strict check of its text,
// its parse and the walk over the records of "devices" that the reload makes.
//
// Against a JSON recognizer of this target's own (RFC 8259, UTF-8, a leading byte-order mark
// skipped): the check calls a text valid exactly when the recognizer does, and kept by cJSON
// exactly when no string escapes U+0000 and cJSON prints every number back as the value the text
// spells. The parse takes an empty text (or a mark alone) as the default document, refuses what
// is not valid with the tree kept, and reads what is valid unless cJSON cannot (nesting beyond
// its limit, an escaped lone surrogate, a number longer than its buffer). Each record reads
// whole or fails with its reason, and a record read writes as one that reads back the same. The
// rewrite of create and delete prints the tree and parses it again: the same members, keys and
// texts, numbers of the same value where the text is kept, and the walk meets the same records.
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/simChassisRecord.h"

#include "foundation/jsonfile/jsonText.h"
#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/qzerr/Exception.h"
#include "foundation/status/statusCodes.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/utf.h"

#include <cJSON.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using namespace std::string_view_literals;
using qzfuzz::check;

const std::string_view kSeeds[] = {
    R"({
  "devices": {
    "{5A1E0C3B-6F7D-4E21-9B8A-0C1D2E3F4A5B}": {
      "modelName": "QZ PXIe-1092", "alias": "PXIChassis2",
      "itemName": "{5A1E0C3B-6F7D-4E21-9B8A-0C1D2E3F4A5B}", "providesLinkName": "PXI2",
      "isSimulated": true, "extra": [1, 2.5, 1.0, -0, 0.1, 1E2, null, "\u00e9\ud83d\ude00"]
    },
    "second": {"modelName": 7, "alias": "", "itemName": "s", "providesLinkName": "", "isSimulated": false},
    "third": {"ITEMNAME": "t", "isSimulated": "yes"},
    "fourth": []
  },
  "other": 12345
})"sv,
    R"({"devices": {"a": {"itemName": "\u0000cut"}}, "n": 12345678901234567890})"sv,
    R"({"devices": {}, "big": 1e400, "long": 0.10000000000000001})"sv,
    R"({"devices": {"\ud800": 1}})"sv,
    R"({"devices": [], "x": [01, 1., .5, +1, "a	b", tru]})"sv,
    R"({"Devices": {"x": {}}})"sv,
    R"({"devices": {"a": {"itemName": "a"}}} tail)"sv,
    "\xEF\xBB\xBF{\"devices\": {}}"sv,
    "\xEF\xBB\xBF"sv,
    "{\"devices\": {\"\xC3\x28\": 1}}"sv,
    ""sv,
};

// What a text is by the recognizer.
struct tReference {
    bool valid = false;
    size_t bomLength = 0;
    std::vector<std::string> numbers; // in text order
    bool escapedNul = false;          // a string escapes U+0000
    bool loneSurrogate = false;       // a string escapes half a surrogate pair
    size_t depth = 0;                 // of the deepest container
};

class tRecognizer {
public:
    explicit tRecognizer(std::string_view a_text) : m_text(a_text) {}

    tReference run() {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            m_result.bomLength = 3;
            m_pos = 3;
        }
        m_result.valid = document();
        return m_result;
    }

private:
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool more() const { return m_pos < m_text.size(); }
    bool take(char a_c) {
        if (more() && m_text[m_pos] == a_c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    void space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++m_pos;
        }
    }
    static bool digit(char a_c) { return a_c >= '0' && a_c <= '9'; }

    // Containers by an explicit stack: a text of brackets alone must not exhaust the stack.
    bool document() {
        std::string l_stack; // '{' or '['
        space();
        for (;;) {
            // A value is expected here.
            if (peek() == '{' || peek() == '[') {
                l_stack += m_text[m_pos++];
                m_result.depth = std::max(m_result.depth, l_stack.size());
                space();
                if (take(l_stack.back() == '{' ? '}' : ']')) {
                    l_stack.pop_back();
                } else {
                    if (l_stack.back() == '{' && !name()) {
                        return false;
                    }
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // After a value.
            for (;;) {
                space();
                if (l_stack.empty()) {
                    return !more();
                }
                if (take(',')) {
                    space();
                    if (l_stack.back() == '{' && !name()) {
                        return false;
                    }
                    break;
                }
                if (!take(l_stack.back() == '{' ? '}' : ']')) {
                    return false;
                }
                l_stack.pop_back();
            }
        }
    }

    bool name() {
        if (!string()) {
            return false;
        }
        space();
        if (!take(':')) {
            return false;
        }
        space();
        return true;
    }

    bool scalar() {
        if (peek() == '"') {
            return string();
        }
        if (peek() == '-' || digit(peek())) {
            return number();
        }
        for (const std::string_view l_word : {"true"sv, "false"sv, "null"sv}) {
            if (m_text.substr(m_pos, l_word.size()) == l_word) {
                m_pos += l_word.size();
                return true;
            }
        }
        return false;
    }

    int hex(char a_c) const {
        return digit(a_c)                 ? a_c - '0'
               : a_c >= 'a' && a_c <= 'f' ? a_c - 'a' + 10
               : a_c >= 'A' && a_c <= 'F' ? a_c - 'A' + 10
                                          : -1;
    }

    // A \u escape after the backslash; the unit, or -1.
    int32_t unit() {
        if (!take('u') || m_text.size() - m_pos < 4) {
            return -1;
        }
        int32_t l_unit = 0;
        for (int l_i = 0; l_i < 4; ++l_i) {
            const int l_digit = hex(m_text[m_pos++]);
            if (l_digit < 0) {
                return -1;
            }
            l_unit = l_unit * 16 + l_digit;
        }
        return l_unit;
    }

    bool string() {
        if (!take('"')) {
            return false;
        }
        // Escapes are ASCII, so the string's bytes as they stand must be UTF-8.
        const size_t l_start = m_pos;
        int32_t l_pendingHigh = -1;
        for (;;) {
            if (!more()) {
                return false;
            }
            const auto l_c = static_cast<unsigned char>(m_text[m_pos]);
            if (l_c == '"') {
                ++m_pos;
                break;
            }
            if (l_c < 0x20) {
                return false;
            }
            if (l_c != '\\') {
                ++m_pos;
                if (l_pendingHigh >= 0) {
                    m_result.loneSurrogate = true;
                    l_pendingHigh = -1;
                }
                continue;
            }
            ++m_pos;
            if (peek() != 'u') {
                if (std::string_view("\"\\/bfnrt").find(peek()) == std::string_view::npos ||
                    !more()) {
                    return false;
                }
                ++m_pos;
                if (l_pendingHigh >= 0) {
                    m_result.loneSurrogate = true;
                    l_pendingHigh = -1;
                }
                continue;
            }
            const int32_t l_unit = unit();
            if (l_unit < 0) {
                return false;
            }
            m_result.escapedNul = m_result.escapedNul || l_unit == 0;
            const bool l_high = l_unit >= 0xD800 && l_unit < 0xDC00;
            const bool l_low = l_unit >= 0xDC00 && l_unit < 0xE000;
            if (l_pendingHigh >= 0) {
                m_result.loneSurrogate = m_result.loneSurrogate || !l_low;
                l_pendingHigh = l_high ? l_unit : -1;
            } else if (l_low) {
                m_result.loneSurrogate = true;
            } else if (l_high) {
                l_pendingHigh = l_unit;
            }
        }
        if (l_pendingHigh >= 0) {
            m_result.loneSurrogate = true;
        }
        std::u16string l_ignored;
        return qzplat::utf8ToUtf16(m_text.substr(l_start, m_pos - 1 - l_start), l_ignored,
                                   qzplat::tConversion::kStrict);
    }

    bool number() {
        const size_t l_start = m_pos;
        take('-');
        if (!take('0')) {
            if (!digit(peek())) {
                return false;
            }
            while (digit(peek())) {
                ++m_pos;
            }
        }
        if (take('.')) {
            if (!digit(peek())) {
                return false;
            }
            while (digit(peek())) {
                ++m_pos;
            }
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (!digit(peek())) {
                return false;
            }
            while (digit(peek())) {
                ++m_pos;
            }
        }
        m_result.numbers.emplace_back(m_text.substr(l_start, m_pos - l_start));
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    tReference m_result;
};

// A number's value in one form: its significant digits and the power of ten of the last; zero
// as "0". Exponents beyond 10^15 stay apart from any that cJSON prints.
std::string decimal(std::string_view a_number) {
    bool l_negative = false;
    if (!a_number.empty() && a_number[0] == '-') {
        l_negative = true;
        a_number.remove_prefix(1);
    }
    std::string l_digits;
    int64_t l_exponent = 0;
    size_t l_pos = 0;
    for (; l_pos < a_number.size() && a_number[l_pos] >= '0' && a_number[l_pos] <= '9'; ++l_pos) {
        l_digits += a_number[l_pos];
    }
    if (l_pos < a_number.size() && a_number[l_pos] == '.') {
        for (++l_pos; l_pos < a_number.size() && a_number[l_pos] >= '0' && a_number[l_pos] <= '9';
             ++l_pos) {
            l_digits += a_number[l_pos];
            --l_exponent;
        }
    }
    if (l_pos < a_number.size() && (a_number[l_pos] == 'e' || a_number[l_pos] == 'E')) {
        ++l_pos;
        const bool l_minus = l_pos < a_number.size() && a_number[l_pos] == '-';
        if (l_pos < a_number.size() && (a_number[l_pos] == '-' || a_number[l_pos] == '+')) {
            ++l_pos;
        }
        int64_t l_written = 0;
        for (; l_pos < a_number.size(); ++l_pos) {
            l_written =
                std::min<int64_t>(l_written * 10 + (a_number[l_pos] - '0'), 1'000'000'000'000'000);
        }
        l_exponent += l_minus ? -l_written : l_written;
    }
    const size_t l_first = l_digits.find_first_not_of('0');
    if (l_first == std::string::npos) {
        return "0";
    }
    l_digits.erase(0, l_first);
    while (l_digits.back() == '0') {
        l_digits.pop_back();
        ++l_exponent;
    }
    return (l_negative ? "-" : "") + l_digits + "e" + std::to_string(l_exponent);
}

// Whether cJSON prints every number back as the value the text spells: by the numbers of its
// print of the tree, in the same order.
bool numbersKept(const std::vector<std::string>& a_numbers, const cJSON* a_pTree) {
    char* const l_pPrinted = cJSON_PrintUnformatted(a_pTree);
    check(l_pPrinted != nullptr);
    const tReference l_printed = tRecognizer(l_pPrinted).run();
    cJSON_free(l_pPrinted);
    check(l_printed.valid);
    if (l_printed.numbers.size() != a_numbers.size()) {
        return false;
    }
    for (size_t l_i = 0; l_i < a_numbers.size(); ++l_i) {
        if (decimal(a_numbers[l_i]) != decimal(l_printed.numbers[l_i])) {
            return false;
        }
    }
    return true;
}

// What reading a record gave: the record, or the reason it failed.
struct tOutcome {
    std::optional<sys::tSimChassisRecord> record;
    std::string reason;
    bool operator==(const tOutcome&) const = default;
};

// The walk of the reload over "devices"; none when there is no "devices" object.
std::optional<std::vector<tOutcome>> walk(const cJSON* a_pTree) {
    const cJSON* l_pDevices = nullptr;
    try {
        l_pDevices = qzjsonlh::getObjectItem(a_pTree, "devices");
        qzjsonlh::requireObject(l_pDevices);
    } catch (const qzerr::Exception& l_rError) {
        check(l_rError.status().code == jsonErrorsTypeMismatch ||
              l_rError.status().code == jsonErrorsObjectItemNotFound);
        return std::nullopt;
    }
    std::vector<tOutcome> l_outcomes;
    for (const cJSON* l_pRecord = l_pDevices->child; l_pRecord != nullptr;
         l_pRecord = l_pRecord->next) {
        tOutcome l_outcome;
        try {
            const std::string l_name = sys::simChassisItemName(l_pRecord);
            l_outcome.record = sys::readSimChassisRecord(l_pRecord);
            check(l_outcome.record->itemName == l_name);
        } catch (const sys::tBadSimChassisRecord& l_rBad) {
            check(!l_rBad.m_Reason.empty());
            l_outcome.reason = l_rBad.m_Reason;
        }
        if (l_outcome.record) {
            cJSON* const l_pMade = sys::makeSimChassisRecord(*l_outcome.record);
            check(sys::readSimChassisRecord(l_pMade) == *l_outcome.record);
            cJSON_Delete(l_pMade);
        }
        l_outcomes.push_back(std::move(l_outcome));
    }
    return l_outcomes;
}

// The same tree, member for member in order (cJSON_Compare would pair a repeated key with its
// first occurrence); numbers of the same value only where a_exactNumbers.
bool sameTree(const cJSON* a_pLeft, const cJSON* a_pRight, bool a_exactNumbers) {
    for (; a_pLeft != nullptr && a_pRight != nullptr;
         a_pLeft = a_pLeft->next, a_pRight = a_pRight->next) {
        // A number beyond double range reads as infinite and prints as null.
        const bool l_infinite = cJSON_IsNumber(a_pLeft) && !std::isfinite(a_pLeft->valuedouble);
        if ((l_infinite ? !cJSON_IsNull(a_pRight)
                        : (a_pLeft->type & 0xFF) != (a_pRight->type & 0xFF)) ||
            (a_pLeft->string == nullptr) != (a_pRight->string == nullptr) ||
            (a_pLeft->string != nullptr && std::strcmp(a_pLeft->string, a_pRight->string) != 0) ||
            (a_exactNumbers && cJSON_IsNumber(a_pLeft) &&
             a_pLeft->valuedouble != a_pRight->valuedouble) ||
            (cJSON_IsString(a_pLeft) &&
             std::strcmp(a_pLeft->valuestring, a_pRight->valuestring) != 0) ||
            !sameTree(a_pLeft->child, a_pRight->child, a_exactNumbers)) {
            return false;
        }
    }
    return a_pLeft == nullptr && a_pRight == nullptr;
}

struct tTree {
    cJSON* m_p = nullptr;
    tTree() = default;
    tTree(const tTree&) = delete;
    tTree& operator=(const tTree&) = delete;
    ~tTree() { qzjsonlh::deleteTree(m_p); }
};

// Parses into a_rTree, which holds a tree already; false when the text is refused, which must
// leave that tree.
bool parse(const std::string& a_text, tTree& a_rTree) {
    cJSON* const l_pBefore = a_rTree.m_p;
    try {
        sys::cPxiSystemCache::parseSimChassisConfig(a_text, a_rTree.m_p);
    } catch (const qzerr::Exception& l_rError) {
        check(l_rError.status().code == jsonErrorsInvalidJSON && a_rTree.m_p == l_pBefore);
        check(cJSON_IsObject(a_rTree.m_p));
        return false;
    }
    check(a_rTree.m_p != nullptr);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size > 1 << 16) {
        return 0;
    }
    const std::string l_text(reinterpret_cast<const char*>(a_data), a_size);
    const tReference l_reference = tRecognizer(l_text).run();
    const qzjsonconfig::tJsonTextCheck l_check = qzjsonconfig::checkJsonText(l_text);
    check(l_check.valid == l_reference.valid && l_check.bomLength == l_reference.bomLength);
    check(!l_check.keptByCjson || l_check.valid);

    tTree l_tree;
    l_tree.m_p = cJSON_CreateObject();
    const bool l_default = l_text.empty() || l_text == "\xEF\xBB\xBF";
    const bool l_parsed = parse(l_text, l_tree);
    if (l_default) {
        // The default document has no simulated chassis.
        const std::optional<std::vector<tOutcome>> l_none = walk(l_tree.m_p);
        check(l_parsed && l_none && l_none->empty());
        return 0;
    }
    if (!l_parsed) {
        bool l_longNumber = false;
        for (const std::string& l_number : l_reference.numbers) {
            l_longNumber = l_longNumber || l_number.size() >= 63;
        }
        check(!l_reference.valid || l_reference.depth >= 1000 || l_reference.loneSurrogate ||
              l_longNumber);
        return 0;
    }
    check(l_reference.valid);
    const bool l_kept = !l_reference.escapedNul && numbersKept(l_reference.numbers, l_tree.m_p);
    check(l_check.keptByCjson == l_kept);
    const std::optional<std::vector<tOutcome>> l_outcomes = walk(l_tree.m_p);

    std::string l_printed;
    try {
        l_printed = qzjsonlh::printFormatted(l_tree.m_p);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    tTree l_again;
    l_again.m_p = cJSON_CreateObject();
    check(parse(l_printed, l_again));
    check(sameTree(l_tree.m_p, l_again.m_p, l_kept));
    check(walk(l_again.m_p) == l_outcomes);
    return 0;
}
