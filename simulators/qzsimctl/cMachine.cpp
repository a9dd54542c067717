/*
 * Reads a JSON description of a simulated machine into memory, then answers look-ups in it and
 * applies changes to it. A machine holds shared values, called identities, and sections with
 * attributes and items; an attribute holds its own value or the name of an identity, which resolve
 * follows. The free functions turn JSON into typed values, and parse and addItem build on them.
 * Failures travel up as a false or an error code plus a text, to which each level adds its place
 * in front. Handles and revisions are drawn from counters owned by the caller. No method takes a
 * lock, so callers must keep a change from running beside any other call.
 */
#include "simulators/qzsimctl/cMachine.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace qzsim {

namespace {

// cJSON_Delete frees the whole tree, so one owner at the root is enough. The plain cJSON pointers
// used elsewhere point into that tree and end with it, which is why names and values are copied
// out.
struct tJsonDeleter {
    void operator()(cJSON* a_p) const { cJSON_Delete(a_p); }
};
using tJsonPtr = std::unique_ptr<cJSON, tJsonDeleter>;

// Returns an empty pointer on a syntax error, with a_rError set. A text that parses leaves
// a_rError as it was.
tJsonPtr parseJson(std::string_view a_json, std::string& a_rError) {
    const char* l_pEnd = nullptr;
    // The last argument is false because a string_view need not end in a NUL, which cJSON would
    // otherwise demand right after the value.
    cJSON* l_pRoot = cJSON_ParseWithLengthOpts(a_json.data(), a_json.size(), &l_pEnd, false);
    if (l_pRoot == nullptr) {
        // On failure cJSON leaves the place of the error in l_pEnd; the offset falls back to 0 if
        // it set none.
        const size_t l_offset = l_pEnd != nullptr ? static_cast<size_t>(l_pEnd - a_json.data()) : 0;
        a_rError = "not valid JSON near byte " + std::to_string(l_offset);
    }
    return tJsonPtr(l_pRoot);
}

// Refuses members other than the listed ones, so that a misspelt member is not ignored.
bool onlyMembers(const cJSON* a_pObject, std::initializer_list<const char*> a_names,
                 const std::string& a_where, std::string& a_rError) {
    // cJSON keeps the members of an object as a linked list from child through next. The
    // comparison is case-sensitive, in line with the case-sensitive getters used later: "Flags" is
    // reported instead of being silently passed over.
    for (const cJSON* l_p = a_pObject->child; l_p != nullptr; l_p = l_p->next) {
        bool l_known = false;
        for (const char* l_name : a_names) {
            l_known = l_known || std::strcmp(l_name, l_p->string) == 0;
        }
        if (!l_known) {
            a_rError = a_where + ": unknown member \"" + l_p->string + "\"";
            return false;
        }
    }
    return true;
}

// An unsigned number of a text: decimal, or hex after 0x.
bool parseUnsigned(std::string_view a_text, uint64_t& a_rValue) {
    int l_base = 10;
    // The size must exceed 2, so that a lone "0x" stays decimal and fails below at the x.
    if (a_text.size() > 2 && a_text[0] == '0' && (a_text[1] == 'x' || a_text[1] == 'X')) {
        a_text.remove_prefix(2);
        l_base = 16;
    }
    if (a_text.empty()) {
        return false;
    }
    // from_chars takes no sign, no leading blank and no prefix of its own, hence the prefix
    // removed above. A number above the u64 range gives an error code, and checking ptr refuses
    // leftovers such as the "z" of "12z".
    const auto l_result =
        std::from_chars(a_text.data(), a_text.data() + a_text.size(), a_rValue, l_base);
    return l_result.ec == std::errc() && l_result.ptr == a_text.data() + a_text.size();
}

// Accepts what parseUnsigned does with an optional minus in front, so "-0x10" gives -16. A second
// sign, as in "--5", fails because parseUnsigned takes none.
bool parseSigned(std::string_view a_text, int64_t& a_rValue) {
    const bool l_negative = !a_text.empty() && a_text[0] == '-';
    uint64_t l_magnitude = 0;
    if (!parseUnsigned(l_negative ? a_text.substr(1) : a_text, l_magnitude)) {
        return false;
    }
    if (l_negative) {
        // The negative side reaches one further than the positive: a magnitude of 2^63 is allowed
        // here but refused without the minus.
        if (l_magnitude > uint64_t(1) << 63) {
            return false;
        }
        // 2^63 does not fit an int64_t, so the lowest value cannot be made by negating the
        // magnitude and is named directly.
        a_rValue = l_magnitude == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min()
                                                    : -static_cast<int64_t>(l_magnitude);
        return true;
    }
    if (l_magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
    }
    a_rValue = static_cast<int64_t>(l_magnitude);
    return true;
}

// A JSON number or text as an integer within [a_min, a_max]; numbers only where exact.
bool jsonInteger(const cJSON* a_pJson, long double a_min, long double a_max, bool a_signed,
                 uint64_t& a_rBits) {
    if (cJSON_IsNumber(a_pJson)) {
        const double l_value = a_pJson->valuedouble;
        // Refuses infinities, fractions and values out of range. Beyond 2^53 a double no longer
        // holds every integer, so larger 64-bit values have to be given as text, for example
        // "0xFFFFFFFFFFFFFFFF".
        if (!std::isfinite(l_value) || std::floor(l_value) != l_value || l_value < a_min ||
            l_value > a_max || std::fabs(l_value) > 9007199254740992.0) {
            return false;
        }
        // A negative double must go through int64_t, since converting it straight to an unsigned
        // type is undefined. -1 becomes 64 one-bits, which the caller's cast to int32_t or int64_t
        // turns back into -1.
        a_rBits = a_signed ? static_cast<uint64_t>(static_cast<int64_t>(l_value))
                           : static_cast<uint64_t>(l_value);
        return true;
    }
    if (!cJSON_IsString(a_pJson)) {
        return false;
    }
    if (a_signed) {
        int64_t l_value = 0;
        if (!parseSigned(a_pJson->valuestring, l_value) || l_value < a_min || l_value > a_max) {
            return false;
        }
        a_rBits = static_cast<uint64_t>(l_value);
        return true;
    }
    uint64_t l_value = 0;
    // Only the upper limit is tested for unsigned text; a caller whose minimum is above 0 has to
    // check the lower end itself, as parseItem does for handles.
    if (!parseUnsigned(a_pJson->valuestring, l_value) || l_value > a_max) {
        return false;
    }
    a_rBits = l_value;
    return true;
}

// Returns -1 for anything but a hex digit, so callers must test the sign before using the result.
int hexDigit(char a_c) {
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

// Takes hex text or an array of byte values: "0aFF" and [10, "0xFF"] both give the bytes 10 and
// 255. Empty text or an empty array gives no bytes and is valid. After a failure a_rOut may hold
// the bytes read so far.
bool jsonBytes(const cJSON* a_pJson, std::string& a_rOut) {
    a_rOut.clear();
    if (cJSON_IsString(a_pJson)) {
        const std::string_view l_hex = a_pJson->valuestring;
        // Each byte needs two digits; this also keeps l_i + 1 inside the text in the loop.
        if (l_hex.size() % 2 != 0) {
            return false;
        }
        for (size_t l_i = 0; l_i < l_hex.size(); l_i += 2) {
            const int l_high = hexDigit(l_hex[l_i]);
            const int l_low = hexDigit(l_hex[l_i + 1]);
            if (l_high < 0 || l_low < 0) {
                return false;
            }
            a_rOut.push_back(static_cast<char>(l_high * 16 + l_low));
        }
        return true;
    }
    if (!cJSON_IsArray(a_pJson)) {
        return false;
    }
    for (const cJSON* l_p = a_pJson->child; l_p != nullptr; l_p = l_p->next) {
        uint64_t l_byte = 0;
        if (!jsonInteger(l_p, 0, 255, false, l_byte)) {
            return false;
        }
        a_rOut.push_back(static_cast<char>(l_byte));
    }
    return true;
}

// One value in any of the file's forms.
bool parseValue(const cJSON* a_pJson, bool a_allowIdentity, tStoredValue& a_rOut,
                std::string& a_rError) {
    a_rOut.identity.clear();
    uint64_t l_bits = 0;
    // Bare text stays text even when it looks like a number: "16" is not turned into a u32.
    // Numbers written as text need the typed form, {"u32": "16"}.
    if (cJSON_IsString(a_pJson)) {
        a_rOut.value = tValue::text(a_pJson->valuestring);
        return true;
    }
    if (cJSON_IsBool(a_pJson)) {
        a_rOut.value = tValue::u32(cJSON_IsTrue(a_pJson) ? 1 : 0);
        return true;
    }
    if (cJSON_IsNumber(a_pJson)) {
        // The u32 range is tried first and i32 gets only what is negative, so 5 becomes u32 and -5
        // becomes i32. 5000000000 and 1.5 fit neither and need a type.
        if (jsonInteger(a_pJson, 0, 4294967295.0L, false, l_bits)) {
            a_rOut.value = tValue::u32(static_cast<uint32_t>(l_bits));
            return true;
        }
        if (jsonInteger(a_pJson, -2147483648.0L, -1, true, l_bits)) {
            a_rOut.value = tValue::i32(static_cast<int32_t>(l_bits));
            return true;
        }
        a_rError = "a bare number must be a u32 or a negative i32; give its type";
        return false;
    }
    // The typed form has exactly one member, whose name is the type. An empty object and one with
    // two members are both refused.
    if (!cJSON_IsObject(a_pJson) || a_pJson->child == nullptr || a_pJson->child->next != nullptr) {
        a_rError = "a value is a text, an integer or an object of one typed member";
        return false;
    }
    const cJSON* l_p = a_pJson->child;
    const std::string_view l_type = l_p->string;
    bool l_ok = false;
    if (l_type == "text") {
        l_ok = cJSON_IsString(l_p);
        if (l_ok) {
            a_rOut.value = tValue::text(l_p->valuestring);
        }
    } else if (l_type == "u32") {
        // The value is stored before l_ok is looked at, here and in the branches below, so a_rOut
        // means something only when the function returns true.
        l_ok = jsonInteger(l_p, 0, 4294967295.0L, false, l_bits);
        a_rOut.value = tValue::u32(static_cast<uint32_t>(l_bits));
    } else if (l_type == "i32") {
        l_ok = jsonInteger(l_p, -2147483648.0L, 2147483647.0L, true, l_bits);
        a_rOut.value = tValue::i32(static_cast<int32_t>(l_bits));
    } else if (l_type == "u64") {
        l_ok = jsonInteger(l_p, 0, 18446744073709551615.0L, false, l_bits);
        a_rOut.value = tValue::u64(l_bits);
    } else if (l_type == "i64") {
        l_ok = jsonInteger(l_p, -9223372036854775808.0L, 9223372036854775807.0L, true, l_bits);
        a_rOut.value = tValue::i64(static_cast<int64_t>(l_bits));
    } else if (l_type == "double") {
        // Unlike the integer types, a double is taken from a JSON number only, not from text.
        l_ok = cJSON_IsNumber(l_p);
        if (l_ok) {
            a_rOut.value = tValue::real(l_p->valuedouble);
        }
    } else if (l_type == "bytes") {
        std::string l_bytes;
        l_ok = jsonBytes(l_p, l_bytes);
        a_rOut.value = tValue::bytes(l_bytes);
    } else if (l_type == "identity" && a_allowIdentity) {
        l_ok = cJSON_IsString(l_p) && l_p->valuestring[0] != '\0';
        if (l_ok) {
            a_rOut.identity = l_p->valuestring;
        }
    } else {
        a_rError = "unknown value type \"" + std::string(l_type) + "\"";
        return false;
    }
    if (!l_ok) {
        a_rError = "bad " + std::string(l_type) + " value";
    }
    return l_ok;
}

} // namespace

// Brings the spellings of a numeric key to one form, so that look-ups need not know how the file
// wrote it: "16" and "0x10" both become attributeKey(16, 0), and "16:2" becomes attributeKey(16,
// 2). Keys that are not numeric are returned as they are.
std::string canonicalKey(std::string_view a_key) {
    const size_t l_colon = a_key.find(':');
    uint64_t l_id = 0;
    uint64_t l_instance = 0;
    const std::string_view l_idText = a_key.substr(0, l_colon);
    // Both parts must be complete u32 numbers. "gpio:0:1:2" fails at its first part and "16:2:3"
    // at its second, which reads "2:3", so both stay text keys. Without a colon the instance
    // remains 0.
    const bool l_numeric =
        parseUnsigned(l_idText, l_id) && l_id <= 0xFFFFFFFFu &&
        (l_colon == std::string_view::npos ||
         (parseUnsigned(a_key.substr(l_colon + 1), l_instance) && l_instance <= 0xFFFFFFFFu));
    if (!l_numeric) {
        return std::string(a_key);
    }
    return attributeKey(static_cast<uint32_t>(l_id), static_cast<uint32_t>(l_instance));
}

// Adds to a_rOut and stops at the first bad entry, leaving the earlier ones in place; callers
// discard the target on failure. m_identities must be filled beforehand, because references are
// checked against it.
bool cMachine::parseValues(const cJSON* a_pJson, bool a_allowIdentity, tValueMap& a_rOut,
                           std::string& a_rError) const {
    if (!cJSON_IsObject(a_pJson)) {
        a_rError = "\"attributes\" must be an object";
        return false;
    }
    for (const cJSON* l_p = a_pJson->child; l_p != nullptr; l_p = l_p->next) {
        const std::string l_key = canonicalKey(l_p->string);
        if (l_key.empty()) {
            a_rError = "empty key";
            return false;
        }
        tStoredValue l_value;
        if (!parseValue(l_p, a_allowIdentity, l_value, a_rError)) {
            a_rError = "\"" + std::string(l_p->string) + "\": " + a_rError;
            return false;
        }
        // Refusing an unknown name here lets resolve rely on finding the identity later.
        if (!l_value.identity.empty() &&
            m_identities.find(l_value.identity) == m_identities.end()) {
            a_rError =
                "\"" + std::string(l_p->string) + "\": no identity \"" + l_value.identity + "\"";
            return false;
        }
        // The canonical key is what must be unique, so "16" and "0x10" in one object count as the
        // same key given twice.
        if (!a_rOut.emplace(l_key, std::move(l_value)).second) {
            a_rError = "key \"" + std::string(l_p->string) + "\" given twice";
            return false;
        }
    }
    return true;
}

// Fills a_rItem but does not add it to the section; the caller appends it after success. The
// section is read to check the name, parent and handle against the items already there.
bool cMachine::parseItem(const cJSON* a_pJson, tSection& a_rSection, tCounters& a_rCounters,
                         tMachineItem& a_rItem, std::string& a_rError) const {
    if (!cJSON_IsObject(a_pJson)) {
        a_rError = "an item must be an object";
        return false;
    }
    // The name is read before the other members are checked, so that every later message can say
    // which item it is about.
    const cJSON* l_pName = cJSON_GetObjectItemCaseSensitive(a_pJson, "name");
    if (!cJSON_IsString(l_pName) || l_pName->valuestring[0] == '\0') {
        a_rError = "an item needs a \"name\"";
        return false;
    }
    a_rItem.name = l_pName->valuestring;
    const std::string l_where = "item \"" + a_rItem.name + "\"";
    if (!onlyMembers(a_pJson, {"name", "handle", "flags", "parent", "attributes"}, l_where,
                     a_rError)) {
        return false;
    }
    for (const tMachineItem& l_other : a_rSection.items) {
        if (l_other.name == a_rItem.name) {
            a_rError = l_where + " is given twice";
            return false;
        }
    }
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(a_pJson, "flags")) {
        uint64_t l_flags = 0;
        if (!jsonInteger(l_p, 0, 4294967295.0L, false, l_flags)) {
            a_rError = l_where + ": \"flags\" must be a u32";
            return false;
        }
        a_rItem.flags = static_cast<uint32_t>(l_flags);
    }
    // The parent must already be in the section, so an item can be neither its own parent nor part
    // of a loop. removeItem depends on this order to find all descendants in one pass.
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(a_pJson, "parent")) {
        bool l_found = false;
        for (const tMachineItem& l_other : a_rSection.items) {
            l_found = l_found || (cJSON_IsString(l_p) && l_other.name == l_p->valuestring);
        }
        if (!l_found) {
            a_rError = l_where + ": \"parent\" must name an item listed before it";
            return false;
        }
        a_rItem.parent = l_p->valuestring;
    }
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(a_pJson, "attributes")) {
        if (!parseValues(l_p, true, a_rItem.attributes, a_rError)) {
            a_rError = l_where + ": " + a_rError;
            return false;
        }
    }
    auto l_taken = [&](uint64_t a_handle) {
        for (const tMachineItem& l_other : a_rSection.items) {
            if (l_other.handle == a_handle) {
                return true;
            }
        }
        return false;
    };
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(a_pJson, "handle")) {
        // The test for 0 is needed besides the minimum of 1, because jsonInteger does not apply
        // the minimum to unsigned text and would let "0" through.
        if (!jsonInteger(l_p, 1, 18446744073709551615.0L, false, a_rItem.handle) ||
            a_rItem.handle == 0) {
            a_rError = l_where + ": \"handle\" must be a u64 other than 0";
            return false;
        }
        // Handles given to earlier items by the counter count as well: a later item that asks for
        // such a number is refused, so explicit handles should keep clear of the counter's range.
        if (l_taken(a_rItem.handle)) {
            a_rError = l_where + ": its handle is taken";
            return false;
        }
    } else {
        // Steps over numbers that items of this section claimed explicitly. With the counter at 3
        // and handles 3 and 4 in use, the item gets 5 and the counter ends at 6.
        do {
            a_rItem.handle = a_rCounters.nextHandle++;
        } while (l_taken(a_rItem.handle));
    }
    // Taken last, so an item refused above uses up no revision. setIdentity draws from the same
    // counter, so a new number differs from those drawn before it.
    a_rItem.revision = a_rCounters.nextRevision++;
    return true;
}

// Replaces the whole machine or changes nothing in it: everything is built in l_new, which is
// moved over *this only after the last check. The counters are the exception, as numbers drawn
// before a failure are not given back.
bool cMachine::parse(std::string_view a_json, tCounters& a_rCounters, std::string& a_rError) {
    const tJsonPtr l_root = parseJson(a_json, a_rError);
    if (!l_root) {
        return false;
    }
    if (!cJSON_IsObject(l_root.get())) {
        a_rError = "the machine must be a JSON object";
        return false;
    }
    if (!onlyMembers(l_root.get(), {"identities", "sections"}, "machine", a_rError)) {
        return false;
    }
    cMachine l_new;
    // Identities come before the sections, wherever they stand in the file, because parseValues
    // refuses a reference to a name it does not find in l_new.
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(l_root.get(), "identities")) {
        tValueMap l_values;
        if (!cJSON_IsObject(l_p)) {
            a_rError = "\"identities\" must be an object";
            return false;
        }
        for (const cJSON* l_pId = l_p->child; l_pId != nullptr; l_pId = l_pId->next) {
            tStoredValue l_value;
            if (!parseValue(l_pId, false, l_value, a_rError)) {
                a_rError = "identity \"" + std::string(l_pId->string) + "\": " + a_rError;
                return false;
            }
            // cJSON keeps repeated members of an object, so a duplicate reaches this loop and is
            // caught by the failed insertion.
            if (!l_new.m_identities.emplace(l_pId->string, l_value.value).second) {
                a_rError = "identity \"" + std::string(l_pId->string) + "\" given twice";
                return false;
            }
        }
    }
    if (const cJSON* l_p = cJSON_GetObjectItemCaseSensitive(l_root.get(), "sections")) {
        if (!cJSON_IsObject(l_p)) {
            a_rError = "\"sections\" must be an object";
            return false;
        }
        for (const cJSON* l_pSection = l_p->child; l_pSection != nullptr;
             l_pSection = l_pSection->next) {
            const std::string l_where = "section \"" + std::string(l_pSection->string) + "\"";
            if (!cJSON_IsObject(l_pSection)) {
                a_rError = l_where + " must be an object";
                return false;
            }
            if (!onlyMembers(l_pSection, {"attributes", "items"}, l_where, a_rError)) {
                return false;
            }
            auto [l_it, l_inserted] = l_new.m_sections.try_emplace(l_pSection->string);
            if (!l_inserted) {
                a_rError = l_where + " is given twice";
                return false;
            }
            tSection& l_section = l_it->second;
            if (const cJSON* l_pValues =
                    cJSON_GetObjectItemCaseSensitive(l_pSection, "attributes")) {
                if (!l_new.parseValues(l_pValues, true, l_section.attributes, a_rError)) {
                    a_rError = l_where + ": " + a_rError;
                    return false;
                }
            }
            // Items are optional; without them the loop below starts at nullptr and does not run.
            // Anything else than an array is an error.
            const cJSON* l_pItems = cJSON_GetObjectItemCaseSensitive(l_pSection, "items");
            if (l_pItems != nullptr && !cJSON_IsArray(l_pItems)) {
                a_rError = l_where + ": \"items\" must be an array";
                return false;
            }
            for (const cJSON* l_pItem = l_pItems != nullptr ? l_pItems->child : nullptr;
                 l_pItem != nullptr; l_pItem = l_pItem->next) {
                tMachineItem l_item;
                if (!l_new.parseItem(l_pItem, l_section, a_rCounters, l_item, a_rError)) {
                    a_rError = l_where + ": " + a_rError;
                    return false;
                }
                // Appended before the next item is parsed, which is what lets that one name it as
                // parent and be checked against its name and handle.
                l_section.items.push_back(std::move(l_item));
            }
        }
    }
    *this = std::move(l_new);
    return true;
}

// Adds one item under the same rules as parse: its name must be new in the section, and its parent
// and identities must already exist in this machine. It goes to the end, which keeps parents ahead
// of their children. a_pHandle may be null and is written only on success.
int32_t cMachine::addItem(std::string_view a_section, std::string_view a_json,
                          tCounters& a_rCounters, uint64_t* a_pHandle, std::string& a_rError) {
    const tJsonPtr l_root = parseJson(a_json, a_rError);
    if (!l_root) {
        return kQzSimErrInvalid;
    }
    tSection& l_section = m_sections.try_emplace(std::string(a_section)).first->second;
    tMachineItem l_item;
    if (!parseItem(l_root.get(), l_section, a_rCounters, l_item, a_rError)) {
        return kQzSimErrInvalid;
    }
    if (a_pHandle != nullptr) {
        *a_pHandle = l_item.handle;
    }
    l_section.items.push_back(std::move(l_item));
    return kQzSimOk;
}

// Removes the item together with its children, their children and so on. An absent section and an
// absent name give the same error.
int32_t cMachine::removeItem(std::string_view a_section, std::string_view a_name) {
    tSection* l_pSection = section(a_section);
    if (l_pSection == nullptr || item(a_section, a_name) == nullptr) {
        return kQzSimErrNotFound;
    }
    // Parents are listed before their children, so one pass in order finds every descendant.
    std::set<std::string, std::less<>> l_gone{std::string(a_name)};
    // With A, B under A, C under B and D without a parent, removing A collects B and then C,
    // because B is already in the set when C is reached; D stays.
    for (const tMachineItem& l_item : l_pSection->items) {
        if (!l_item.parent.empty() && l_gone.count(l_item.parent) != 0) {
            l_gone.insert(l_item.name);
        }
    }
    // Erased in a second step, so that the list is not changed while it is being walked. Pointers
    // to removed items obtained from item() are invalid afterwards.
    std::erase_if(l_pSection->items,
                  [&](const tMachineItem& a_item) { return l_gone.count(a_item.name) != 0; });
    return kQzSimOk;
}

// Returns nullptr for an unknown name and does not create the section, unlike addItem. The pointer
// leads into this machine, so a successful parse makes it unusable.
tSection* cMachine::section(std::string_view a_name) {
    const auto l_it = m_sections.find(a_name);
    return l_it == m_sections.end() ? nullptr : &l_it->second;
}

// Handle 0 means no item and is answered with nullptr at once; parseItem refuses it as an explicit
// handle. Handles are checked for uniqueness within a section only, so the section belongs to the
// question.
tMachineItem* cMachine::item(std::string_view a_section, uint64_t a_handle) {
    tSection* l_pSection = section(a_section);
    if (l_pSection != nullptr && a_handle != 0) {
        for (tMachineItem& l_item : l_pSection->items) {
            if (l_item.handle == a_handle) {
                return &l_item;
            }
        }
    }
    return nullptr;
}

// Compares exactly, including case. At most one item can match, since parseItem refuses a second
// one of the same name.
tMachineItem* cMachine::item(std::string_view a_section, std::string_view a_name) {
    tSection* l_pSection = section(a_section);
    if (l_pSection != nullptr) {
        for (tMachineItem& l_item : l_pSection->items) {
            if (l_item.name == a_name) {
                return &l_item;
            }
        }
    }
    return nullptr;
}

// Returns a reference into m_identities or into a_stored, so it is good only as long as that entry
// lives; copy the value to keep it.
const tValue& cMachine::resolve(const tStoredValue& a_stored) const {
    if (!a_stored.identity.empty()) {
        const auto l_it = m_identities.find(a_stored.identity);
        if (l_it != m_identities.end()) {
            return l_it->second;
        }
    }
    return a_stored.value;
}

// Identities are followed at this moment and their names are dropped, so the copy shows the values
// as they are now. Its revision can be compared with the item's later one to see whether an
// identity it uses has been set since.
tItem cMachine::copy(const tMachineItem& a_item) const {
    tItem l_copy;
    l_copy.name = a_item.name;
    l_copy.handle = a_item.handle;
    l_copy.flags = a_item.flags;
    l_copy.parent = a_item.parent;
    l_copy.revision = a_item.revision;
    for (const auto& [l_key, l_stored] : a_item.attributes) {
        l_copy.attributes.emplace(l_key, resolve(l_stored));
    }
    return l_copy;
}

// Creates the identity or replaces its value. Attributes hold only the name, so they show the new
// value without being touched; what has to change is the revision of the items that use it.
void cMachine::setIdentity(std::string_view a_name, const tValue& a_value, tCounters& a_rCounters) {
    m_identities.insert_or_assign(std::string(a_name), a_value);
    for (auto& [l_name, l_section] : m_sections) {
        for (tMachineItem& l_item : l_section.items) {
            for (const auto& [l_key, l_stored] : l_item.attributes) {
                if (l_stored.identity == a_name) {
                    // One new revision per item is enough, hence the break, even if several of its
                    // attributes use the identity. With the counter at 8 and two such items, they
                    // get 8 and 9; other items keep theirs.
                    l_item.revision = a_rCounters.nextRevision++;
                    break;
                }
            }
        }
    }
}

} // namespace qzsim
