// Fuzzes the registry store's JSON file, read from the target's private folder.
//
// A file is either read (0) or malformed (1009, and every open then fails with it). A read
// store is walked from every root: subkeys enumerate sorted and unique by the caseless name,
// open by their path in any letter case (or are denied below a denied key), and name the same
// in both forms; every value enumerated queries back by its name with the same type and data,
// in both forms, under the buffer-size protocol. Against the document itself: every key listed
// opens, and every value listed holds the data of its last listing, for the data forms whose
// bytes the format fixes (strings, DWORD, QWORD, binary and "hex").
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzFolder.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/lasterror.h"
#include "platform/registry.h"
#include "platform/utf.h"

#include <cJSON.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using qzfuzz::check;

using namespace std::string_view_literals;
namespace plat = qzplat;

// Raw strings keep the JSON backslashes as the document spells them. The first seed mixes the
// value types, a key with doubled and trailing backslashes, a name listed twice in different case
// and denied keys. The ones after it are small and vary one thing each, such as a DWORD one above
// the 32-bit range, a QWORD number of 2^53 + 1, an unknown root, an array as the root and an empty
// text.
const std::string_view kSeeds[] = {
    R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\TarselRM\\CurrentVersion": [
        {"name": "Path", "type": "REG_SZ", "data": "C:\\Carvell\\"},
        {"name": "Build", "type": "REG_DWORD", "data": 1234},
        {"name": "Big", "type": "REG_QWORD", "data": "0x1122334455667788"},
        {"name": "Octal", "type": "REG_QWORD", "data": "010"},
        {"name": "", "type": "REG_EXPAND_SZ", "data": "%TEMP%\u00e9"}],
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\PXISA\\CurrentVersion": [],
      "hkey_current_user\\\\A\\b\\": [{"name": "m", "type": "REG_MULTI_SZ", "data": ["x", ""]},
        {"name": "M", "type": 7, "hex": "41004200"}, {"name": "bin", "type": "REG_BINARY",
        "data": "00FFaa"}, {"name": "n", "type": "REG_NONE", "hex": ""}]},
     "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Locked", "HKEY_USERS"]})"sv,
    R"({"keys": {"HKEY_CLASSES_ROOT\\k": [{"name": "d", "type": "REG_DWORD", "data": 4294967296}]}})"sv,
    R"({"keys": {"HKEY_CLASSES_ROOT\\k": {"name": "d"}}})"sv,
    R"({"keys": {"HKEY_NOWHERE\\k": []}})"sv,
    R"({"keys": {"HKEY_USERS\\k": [{"name": "q", "type": "REG_QWORD", "data": 9007199254740993}]}})"sv,
    R"({"denied": [1]})"sv,
    R"([])"sv,
    ""sv,
};

// The caseless form by which names are compared and ordered here. Only ASCII letters change, so
// "é" and "É" stay different names. The direction matters for order: '_' lies between 'Z' and 'a',
// so "A_" sorts after "AB" in upper case but would sort before it in lower case.
std::u16string fold(std::u16string_view a_text) {
    std::u16string l_folded(a_text);
    for (char16_t& l_unit : l_folded) {
        if (l_unit >= u'a' && l_unit <= u'z') {
            l_unit = static_cast<char16_t>(l_unit - u'a' + u'A');
        }
    }
    return l_folded;
}

// Gives a second spelling of a name or path, which must lead the store to the same key or value.
// It touches ASCII letters only, like fold, so both agree on what counts as the same name.
std::u16string lower(std::u16string_view a_text) {
    std::u16string l_lower(a_text);
    for (char16_t& l_unit : l_lower) {
        if (l_unit >= u'A' && l_unit <= u'Z') {
            l_unit = static_cast<char16_t>(l_unit - u'A' + u'a');
        }
    }
    return l_lower;
}

// Owns one open key and closes it at the end of the scope. Copying is deleted because two holders
// of one key would close it twice; a null key means there is nothing to close.
struct tKey {
    explicit tKey(plat::tRegKey a_key = nullptr) : m_key(a_key) {}
    tKey(const tKey&) = delete;
    tKey& operator=(const tKey&) = delete;
    ~tKey() {
        if (m_key != nullptr) {
            plat::regCloseKey(m_key);
        }
    }
    plat::tRegKey m_key;
};

// Opens into a holder that must still be empty, since m_key is overwritten without closing what it
// held. The check ties the result to the key: success comes with a key, and a failure leaves null,
// so the holder's destructor then does nothing.
uint32_t openKey(plat::tRegRoot a_root, std::u16string_view a_path, tKey& a_rKey) {
    plat::tRegKey l_key = nullptr;
    const uint32_t l_result = plat::regOpenKey(a_root, a_path, plat::tRegView::kNative, &l_key);
    check((l_result == 0) == (l_key != nullptr));
    a_rKey.m_key = l_key;
    return l_result;
}

struct tValueRead {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// A query by name under the size protocol: the size first, a buffer one byte short, then the
// data.
template <class tName> std::optional<tValueRead> query(plat::tRegKey a_key, const tName& a_name) {
    tValueRead l_read;
    uint32_t l_size = 0;
    // With no buffer the call gives the type and the size alone. Any failure here counts as "no
    // such value", and the callers check that the optional is filled.
    if (plat::regQueryValue(a_key, a_name, &l_read.type, nullptr, &l_size) != 0) {
        return std::nullopt;
    }
    // One byte more than the value needs, filled with 0xA5 as a guard. For a DWORD the vector has
    // 5 bytes, and the fifth must still be 0xA5 after the full read, or the store wrote past the
    // size it was given.
    l_read.data.assign(l_size + 1, 0xA5);
    // An empty value has no shorter buffer to try, and l_size - 1 would wrap around to the largest
    // uint32_t. Otherwise the short read must fail and still report the full size.
    if (l_size > 0) {
        uint32_t l_short = l_size - 1;
        check(plat::regQueryValue(a_key, a_name, nullptr, l_read.data.data(), &l_short) ==
                  plat::kErrorMoreData &&
              l_short == l_size);
    }
    uint32_t l_full = l_size;
    uint32_t l_type = 0;
    check(plat::regQueryValue(a_key, a_name, &l_type, l_read.data.data(), &l_full) == 0 &&
          l_full == l_size && l_type == l_read.type && l_read.data[l_size] == 0xA5);
    // Drops the guard byte, so that data.size() is the size of the value and two reads compare
    // equal by content.
    l_read.data.resize(l_size);
    return l_read;
}

bool isString(uint32_t a_type) {
    return a_type == plat::kRegSz || a_type == plat::kRegExpandSz || a_type == plat::kRegMultiSz;
}

// The narrow form of string data: its UTF-16 units as UTF-8.
std::vector<uint8_t> narrowData(const tValueRead& a_wide) {
    // Data that is not a string is the same in both forms, so it passes through unchanged.
    if (!isString(a_wide.type)) {
        return a_wide.data;
    }
    // The division leaves out an odd last byte, which "hex" data of a string type may have: 5
    // bytes give 2 units.
    std::u16string l_units(a_wide.data.size() / 2, u'\0');
    for (size_t l_i = 0; l_i < l_units.size(); ++l_i) {
        // Units are stored low byte first, so 41 00 becomes 0x0041. The result may differ in
        // length from the wide data: E9 00 is two bytes, and its UTF-8 form C3 A9 is two as well,
        // while 41 00 shrinks to the single byte 41.
        l_units[l_i] = static_cast<char16_t>(a_wide.data[2 * l_i] | a_wide.data[2 * l_i + 1] << 8);
    }
    const std::string l_text = plat::toUtf8(l_units);
    return std::vector<uint8_t>(l_text.begin(), l_text.end());
}

void checkValues(plat::tRegKey a_key) {
    // The folded names seen so far. Values are not required to come in sorted order, so each new
    // name is compared with all earlier ones.
    std::vector<std::u16string> l_folded;
    for (uint32_t l_index = 0;; ++l_index) {
        char16_t l_name[512];
        uint32_t l_nameLength = 512;
        uint32_t l_type = 0;
        uint32_t l_size = 0;
        const uint32_t l_result =
            plat::regEnumValue(a_key, l_index, l_name, &l_nameLength, &l_type, nullptr, &l_size);
        if (l_result == plat::kErrorNoMoreItems) {
            break;
        }
        // A name too long for the buffer must report a length above 512. It is passed over, not
        // treated as the end, because later indexes may hold names that fit.
        if (l_result == plat::kErrorMoreData) {
            check(l_nameLength > 512);
            continue;
        }
        check(l_result == 0 && l_nameLength < 512);
        const std::u16string l_wideName(l_name, l_nameLength);
        for (const std::u16string& l_other : l_folded) {
            check(l_other != fold(l_wideName));
        }
        l_folded.push_back(fold(l_wideName));
        // The same value is read three ways: by the name as enumerated, by its lower-case spelling
        // and by its UTF-8 name. The first two must give identical bytes; the third is compared
        // with the converted string data, whose size can differ from l_size.
        const std::optional<tValueRead> l_wide = query(a_key, std::u16string_view(l_wideName));
        check(l_wide && l_wide->type == l_type && l_wide->data.size() == l_size);
        const std::optional<tValueRead> l_other =
            query(a_key, std::u16string_view(lower(l_wideName)));
        check(l_other && l_other->type == l_type && l_other->data == l_wide->data);
        const std::string l_narrowName = plat::toUtf8(l_wideName);
        const std::optional<tValueRead> l_narrow = query(a_key, std::string_view(l_narrowName));
        check(l_narrow && l_narrow->type == l_type && l_narrow->data == narrowData(*l_wide));
    }
}

// Counts the calls of walk for one input, over all roots together. It has to be reset for each
// input, or the walk would stop early for good once the limit was passed.
size_t g_nodes = 0;

// Checks a key's values, then its subkeys, depth first. a_path is relative to the root and empty
// for the root itself; a_key stays owned by the caller.
void walk(plat::tRegRoot a_root, const std::u16string& a_path, plat::tRegKey a_key, int a_depth) {
    // Limits the work for wide or deep stores. Reaching a limit just ends this branch and is not a
    // failure.
    if (++g_nodes > 2000 || a_depth > 40) {
        return;
    }
    checkValues(a_key);
    std::u16string l_previous;
    for (uint32_t l_index = 0;; ++l_index) {
        char16_t l_name[512];
        uint32_t l_length = 512;
        const uint32_t l_result = plat::regEnumKey(a_key, l_index, l_name, &l_length);
        if (l_result == plat::kErrorNoMoreItems) {
            break;
        }
        if (l_result == plat::kErrorMoreData) {
            check(l_length > 512);
            continue;
        }
        check(l_result == 0 && l_length > 0 && l_length < 512);
        const std::u16string l_subkey(l_name, l_length);
        check(l_subkey.find(u'\\') == std::u16string::npos);
        // A strict comparison proves order and uniqueness at once, since two names equal under
        // fold would fail it. If names were passed over as too long, l_previous is still the last
        // one that fitted, or empty, which sorts before any name.
        check(l_index == 0 || fold(l_previous) < fold(l_subkey));
        l_previous = l_subkey;
        // Large enough for every name that gets here: at most 511 units of up to 3 UTF-8 bytes
        // each are 1533 bytes, plus the terminator.
        char l_narrow[2048];
        uint32_t l_narrowLength = sizeof l_narrow;
        check(plat::regEnumKey(a_key, l_index, l_narrow, &l_narrowLength) == 0 &&
              std::string_view(l_narrow, l_narrowLength) == plat::toUtf8(l_subkey));

        // Directly below the root there is no parent path, so no separator is put in front.
        const std::u16string l_path = a_path.empty() ? l_subkey : a_path + u"\\" + l_subkey;
        tKey l_child;
        const uint32_t l_opened = openKey(a_root, l_path, l_child);
        tKey l_lower;
        // A listed subkey may be denied but must not be missing, and the lower-case path must give
        // the very same result. Each open has its own holder, so both keys are closed.
        check((l_opened == 0 || l_opened == plat::kErrorAccessDenied) &&
              openKey(a_root, lower(l_path), l_lower) == l_opened);
        if (l_opened == 0) {
            walk(a_root, l_path, l_child.m_key, a_depth + 1);
        }
    }
}

// The document's own account: each value's bytes by the format, where the format fixes them.
struct tExpected {
    plat::tRegRoot root;
    // Rebuilt by splitKey in the document's own letter case, so comparisons between entries must
    // fold it.
    std::u16string path;
    std::u16string name;
    std::optional<tValueRead> value; // none where the bytes are not checked
};

// The table is in upper case to match what fold returns, so "hkey_current_user" finds its root
// too. a_rRoot is left alone when nothing matches.
bool rootOf(std::u16string_view a_name, plat::tRegRoot& a_rRoot) {
    static const std::pair<std::u16string_view, plat::tRegRoot> kRoots[] = {
        {u"HKEY_CLASSES_ROOT", plat::tRegRoot::kClassesRoot},
        {u"HKEY_CURRENT_USER", plat::tRegRoot::kCurrentUser},
        {u"HKEY_LOCAL_MACHINE", plat::tRegRoot::kLocalMachine},
        {u"HKEY_USERS", plat::tRegRoot::kUsers}};
    for (const auto& [l_name, l_root] : kRoots) {
        if (fold(a_name) == l_name) {
            a_rRoot = l_root;
            return true;
        }
    }
    return false;
}

// The key's path below its root, without empty levels.
bool splitKey(const char* a_pPath, plat::tRegRoot& a_rRoot, std::u16string& a_rBelow) {
    const std::u16string l_path = plat::toUtf16(a_pPath);
    std::vector<std::u16string> l_parts;
    size_t l_start = 0;
    while (l_start <= l_path.size()) {
        size_t l_end = l_path.find(u'\\', l_start);
        l_end = l_end == std::u16string::npos ? l_path.size() : l_end;
        if (l_end > l_start) {
            l_parts.push_back(l_path.substr(l_start, l_end - l_start));
        }
        l_start = l_end + 1;
    }
    if (l_parts.empty() || !rootOf(l_parts[0], a_rRoot)) {
        return false;
    }
    a_rBelow.clear();
    for (size_t l_i = 1; l_i < l_parts.size(); ++l_i) {
        a_rBelow += (l_i > 1 ? u"\\" : u"") + l_parts[l_i];
    }
    return true;
}

std::optional<uint64_t> number(const cJSON* a_pItem) {
    // Accepts whole numbers from 0 to 2^53, the range in which a double holds every integer
    // exactly.
    if (cJSON_IsNumber(a_pItem) && a_pItem->valuedouble >= 0 &&
        a_pItem->valuedouble <= 9007199254740992.0 &&
        std::floor(a_pItem->valuedouble) == a_pItem->valuedouble) {
        return static_cast<uint64_t>(a_pItem->valuedouble);
    }
    if (!cJSON_IsString(a_pItem)) {
        return std::nullopt;
    }
    // Decimal, or hexadecimal after "0x".
    std::string_view l_text = a_pItem->valuestring;
    // A leading zero does not mean octal: "010" is ten. A bare "0x" is too short for the prefix
    // test, stays decimal and fails at the 'x'.
    unsigned l_base = 10;
    if (l_text.size() > 2 && l_text[0] == '0' && (l_text[1] == 'x' || l_text[1] == 'X')) {
        l_base = 16;
        l_text.remove_prefix(2);
    }
    if (l_text.empty()) {
        return std::nullopt;
    }
    uint64_t l_value = 0;
    for (const char l_char : l_text) {
        unsigned l_digit = 99;
        if (l_char >= '0' && l_char <= '9') {
            l_digit = static_cast<unsigned>(l_char - '0');
        } else if (l_char >= 'a' && l_char <= 'f') {
            l_digit = static_cast<unsigned>(l_char - 'a' + 10);
        } else if (l_char >= 'A' && l_char <= 'F') {
            l_digit = static_cast<unsigned>(l_char - 'A' + 10);
        }
        // The start value 99 rejects characters that are no digit, and a letter fails in base 10.
        // The second test finds an overflow before it happens: after 1844674407370955161 a 5 still
        // fits and gives UINT64_MAX, while a 6 is refused.
        if (l_digit >= l_base || l_value > (UINT64_MAX - l_digit) / l_base) {
            return std::nullopt;
        }
        l_value = l_value * l_base + l_digit;
    }
    return l_value;
}

// Lowest byte first, and bits above a_bytes are dropped. 1234 is 0x04D2, so as a DWORD it gives D2
// 04 00 00.
std::vector<uint8_t> littleEndian(uint64_t a_value, size_t a_bytes) {
    std::vector<uint8_t> l_bytes;
    for (size_t l_i = 0; l_i < a_bytes; ++l_i) {
        l_bytes.push_back(static_cast<uint8_t>(a_value >> (8 * l_i)));
    }
    return l_bytes;
}

std::vector<uint8_t> hexBytes(const char* a_pText) {
    std::vector<uint8_t> l_bytes;
    // Takes two digits at a time, so "00FFaa" gives 00 FF AA and a single digit left over is
    // ignored. Each pair is copied out because strtoul would otherwise read on through the
    // following digits.
    for (const char* l_p = a_pText; l_p[0] != '\0' && l_p[1] != '\0'; l_p += 2) {
        l_bytes.push_back(
            static_cast<uint8_t>(std::strtoul(std::string(l_p, 2).c_str(), nullptr, 16)));
    }
    return l_bytes;
}

void appendUnits(std::vector<uint8_t>& a_rData, const char* a_pText) {
    // The terminator is part of the stored data, so it is added before the units are split: "x"
    // gives 78 00 00 00.
    for (const char16_t l_unit : plat::toUtf16(a_pText) + u'\0') {
        a_rData.push_back(static_cast<uint8_t>(l_unit));
        a_rData.push_back(static_cast<uint8_t>(l_unit >> 8));
    }
}

// Needs a value from a document the store accepted, as it reads valuestring without testing the
// items. No result means the bytes are left unchecked: the type is not one of the names below,
// such as the number 7, or the data is not fixed by its type.
std::optional<tValueRead> expectedValue(const cJSON* a_pValue) {
    const cJSON* const l_pType = cJSON_GetObjectItemCaseSensitive(a_pValue, "type");
    const cJSON* const l_pHex = cJSON_GetObjectItemCaseSensitive(a_pValue, "hex");
    const cJSON* const l_pData = cJSON_GetObjectItemCaseSensitive(a_pValue, "data");
    static const std::pair<std::string_view, uint32_t> kTypes[] = {
        {"REG_NONE", plat::kRegNone},          {"REG_SZ", plat::kRegSz},
        {"REG_EXPAND_SZ", plat::kRegExpandSz}, {"REG_BINARY", plat::kRegBinary},
        {"REG_DWORD", plat::kRegDword},        {"REG_MULTI_SZ", plat::kRegMultiSz},
        {"REG_QWORD", plat::kRegQword}};
    tValueRead l_value;
    bool l_typed = false;
    for (const auto& [l_name, l_type] : kTypes) {
        if (cJSON_IsString(l_pType) && l_name == l_pType->valuestring) {
            l_value.type = l_type;
            l_typed = true;
        }
    }
    if (!l_typed) {
        return std::nullopt;
    }
    // "hex" wins over "data" and is taken as it stands, with no terminator added even for string
    // types.
    if (l_pHex != nullptr) {
        l_value.data = hexBytes(l_pHex->valuestring);
        return l_value;
    }
    switch (l_value.type) {
    case plat::kRegSz:
    case plat::kRegExpandSz:
        appendUnits(l_value.data, l_pData->valuestring);
        return l_value;
    case plat::kRegMultiSz: {
        const cJSON* l_pString = nullptr;
        cJSON_ArrayForEach(l_pString, l_pData) {
            appendUnits(l_value.data, l_pString->valuestring);
        }
        // An empty string's terminator closes the list after the terminated strings. ["x", ""]
        // gives 78 00 00 00 for "x", 00 00 for the empty string and 00 00 for the end, 8 bytes in
        // all.
        l_value.data.push_back(0);
        l_value.data.push_back(0);
        return l_value;
    }
    case plat::kRegDword:
    case plat::kRegQword: {
        const std::optional<uint64_t> l_number = number(l_pData);
        if (!l_number) {
            return std::nullopt;
        }
        l_value.data = littleEndian(*l_number, l_value.type == plat::kRegDword ? 4 : 8);
        return l_value;
    }
    case plat::kRegBinary:
        l_value.data = hexBytes(l_pData->valuestring);
        return l_value;
    default:
        return std::nullopt;
    }
}

// Only for a document the store read: its shapes are then as the format says.
void checkAgainstDocument(const std::string& a_text) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> l_root(
        cJSON_ParseWithLength(a_text.data(), a_text.size()), cJSON_Delete);
    check(l_root != nullptr);
    std::vector<tExpected> l_expected;
    const cJSON* l_pKey = nullptr;
    cJSON_ArrayForEach(l_pKey, cJSON_GetObjectItemCaseSensitive(l_root.get(), "keys")) {
        tExpected l_entry{};
        check(splitKey(l_pKey->string, l_entry.root, l_entry.path));
        tKey l_key;
        const uint32_t l_opened = openKey(l_entry.root, l_entry.path, l_key);
        // Opening the key is checked even when it lists no values. A denied key is a valid
        // outcome.
        check(l_opened == 0 || l_opened == plat::kErrorAccessDenied);
        const cJSON* l_pValue = nullptr;
        cJSON_ArrayForEach(l_pValue, l_pKey) {
            l_entry.name =
                plat::toUtf16(cJSON_GetObjectItemCaseSensitive(l_pValue, "name")->valuestring);
            l_entry.value = expectedValue(l_pValue);
            // A later listing of the same value gives it its data.
            for (tExpected& l_earlier : l_expected) {
                // Names and paths are compared folded, so "m" and "M" in one key are one value.
                // The earlier entry loses its expectation even if the later one has none: in the
                // first seed "M" has a numeric type, so neither of the two is compared.
                if (l_earlier.root == l_entry.root && fold(l_earlier.path) == fold(l_entry.path) &&
                    fold(l_earlier.name) == fold(l_entry.name)) {
                    l_earlier.value.reset();
                }
            }
            l_expected.push_back(l_entry);
        }
    }
    // A second pass, because only after the whole document has been gone through is it known which
    // listing of a value is the last.
    for (const tExpected& l_entry : l_expected) {
        tKey l_key;
        if (!l_entry.value || openKey(l_entry.root, l_entry.path, l_key) != 0) {
            continue;
        }
        const std::optional<tValueRead> l_read =
            query(l_key.m_key, std::u16string_view(l_entry.name));
        check(l_read && l_read->type == l_entry.value->type && l_read->data == l_entry.value->data);
    }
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
    // The file and the variable must be in place before the reload, which is what makes the store
    // take up this input. The last argument replaces the value set for the previous input.
    setenv("QZ_REGISTRY", qzfuzz::writeFile("registry.json", l_text).c_str(), 1);
    const uint32_t l_loaded = plat::regReload();
    check(l_loaded == 0 || l_loaded == plat::kErrorBadDb);
    static const plat::tRegRoot kRoots[] = {plat::tRegRoot::kClassesRoot,
                                            plat::tRegRoot::kCurrentUser,
                                            plat::tRegRoot::kLocalMachine, plat::tRegRoot::kUsers};
    g_nodes = 0;
    for (const plat::tRegRoot l_root : kRoots) {
        tKey l_key;
        // An empty path opens the root itself, which can be denied as a whole, as HKEY_USERS is in
        // the first seed.
        const uint32_t l_opened = openKey(l_root, std::u16string_view(), l_key);
        if (l_loaded != 0) {
            check(l_opened == plat::kErrorBadDb);
            continue;
        }
        check(l_opened == 0 || l_opened == plat::kErrorAccessDenied);
        if (l_opened == 0) {
            walk(l_root, std::u16string(), l_key.m_key, 0);
        }
    }
    // The comparison relies on the shapes the store has accepted, so it must not run on a document
    // that failed to load.
    if (l_loaded == 0) {
        checkAgainstDocument(l_text);
    }
    return 0;
}
