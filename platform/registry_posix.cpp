/*
 * Loads a JSON description of a registry into a tree of nodes under four roots and answers opens,
 * queries and enumerations from it. The store is built on first use or by regReload, and the tree
 * and the pointer to it are guarded by g_mutex. An open key holds a root and a path instead of a
 * node, so later calls walk the tree again and a reload can replace it under keys that are still
 * open. The UTF-8 entry points convert their names to UTF-16 and share one implementation with the
 * UTF-16 ones, which copies results into the caller's buffers before the lock is released.
 */
#include "platform/registry.h"

#include "platform/debugout.h"
#include "platform/lasterror.h"
#include "platform/utf.h"

#include <algorithm>
#include <cJSON.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qzplat {

// What an open key points to. keyNode looks the path up again on each use, so no pointer into the
// tree outlives the lock. It is allocated by openKey and belongs to the caller until regCloseKey
// deletes it.
struct tRegKeyData {
    tRegRoot root;
    std::vector<std::u16string> path; // after the view's redirection
};

namespace {

// One value with its data as stored bytes: strings are little-endian UTF-16 with their terminators
// in place. Data given as "hex" is kept as written, so string types may then lack a terminator or
// have an odd length.
struct tValue {
    std::u16string name;
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
};

// One key. Subkeys are held by pointer, so a node reference from addSubkey stays valid when a
// later insertion shifts the vector.
struct tNode {
    std::u16string name;
    // Set on the listed key alone; resolve carries it down to the keys below.
    bool denied = false;
    std::vector<tValue> values;
    std::vector<std::unique_ptr<tNode>> subkeys; // sorted by folded name
};

// Must equal the number of tRegRoot enumerators, since their values index both roots and
// kRootNames.
constexpr size_t kRootCount = 4;

struct tStore {
    tNode roots[kRootCount];
    // kErrorBadDb blocks opens and the use of open keys. kErrorFileNotFound is only reported by
    // regReload, and the empty store then serves as usual.
    uint32_t loadError = kErrorSuccess;
};

// Guards g_store and the whole tree. Node and value pointers from the helpers below are valid only
// while it is held, because a reload frees the old tree.
std::mutex g_mutex;
std::unique_ptr<tStore> g_store; // null until first use

// In the order of tRegRoot; a different order would file keys under the wrong root.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                            "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Lets a return statement also set the thread's last error. Success is recorded too, so an earlier
// error does not linger.
uint32_t finish(uint32_t a_error) {
    setLastError(a_error);
    return a_error;
}

// Raises a to z only, so "Path" gives "PATH" while accented letters stay as they are and differ by
// case. The length never changes.
std::u16string fold(std::u16string_view a_name) {
    std::u16string l_folded(a_name);
    for (char16_t& l_unit : l_folded) {
        if (l_unit >= u'a' && l_unit <= u'z') {
            l_unit = static_cast<char16_t>(l_unit - u'a' + u'A');
        }
    }
    return l_folded;
}

// Comparing lengths first spares two string copies for most pairs, and is correct because folding
// keeps the length.
bool sameName(std::u16string_view a_left, std::u16string_view a_right) {
    return a_left.size() == a_right.size() && fold(a_left) == fold(a_right);
}

tNode* findSubkey(tNode& a_rNode, std::u16string_view a_name) {
    for (auto& l_subkey : a_rNode.subkeys) {
        if (sameName(l_subkey->name, a_name)) {
            return l_subkey.get();
        }
    }
    return nullptr;
}

// Returns the subkey of that name, creating it if needed. This is what merges a key listed twice;
// the first spelling stays, so "Software" in the file still enumerates as "SOFTWARE" under
// HKEY_LOCAL_MACHINE.
tNode& addSubkey(tNode& a_rNode, std::u16string_view a_name) {
    if (tNode* l_pExisting = findSubkey(a_rNode, a_name)) {
        return *l_pExisting;
    }
    auto l_node = std::make_unique<tNode>();
    l_node->name = a_name;
    const std::u16string l_folded = fold(a_name);
    // The new node goes before the first subkey that sorts after it, which keeps the order
    // regEnumKey relies on. With "Alpha" and "gamma" present, "Beta" lands at index 1 because
    // "GAMMA" is greater than "BETA".
    auto l_at = std::find_if(a_rNode.subkeys.begin(), a_rNode.subkeys.end(),
                             [&](const auto& a_subkey) { return fold(a_subkey->name) > l_folded; });
    // insert yields an iterator to the unique_ptr, hence the two dereferences.
    return **a_rNode.subkeys.insert(l_at, std::move(l_node));
}

// Empty components are dropped, so leading, trailing and doubled separators do not matter, and ""
// gives no parts, which stands for the root itself.
std::vector<std::u16string> splitPath(std::u16string_view a_path) {
    std::vector<std::u16string> l_parts;
    size_t l_start = 0;
    while (l_start <= a_path.size()) {
        size_t l_end = a_path.find(u'\\', l_start);
        if (l_end == std::u16string_view::npos) {
            l_end = a_path.size();
        }
        if (l_end > l_start) {
            l_parts.emplace_back(a_path.substr(l_start, l_end - l_start));
        }
        // Steps over the separator. After the last part this is size + 1, which ends the loop: for
        // a path of 3 units, l_start becomes 4.
        l_start = l_end + 1;
    }
    return l_parts;
}

// ---- Loading ----

struct tLoadError {
    // Goes to the debugger output with the file's name in front when loadStore catches the error.
    std::string reason;
};

// Ends loading from any depth; loadStore catches the exception. Being noreturn, it can close a
// function that returns a value.
[[noreturn]] void fail(const std::string& a_reason) {
    throw tLoadError{a_reason};
}

// A missing member arrives as null, which cJSON_IsString rejects, so it fails here like a member
// of the wrong type. An empty string is accepted.
std::u16string jsonText(const cJSON* a_pItem, const std::string& a_where) {
    std::u16string l_text;
    if (!cJSON_IsString(a_pItem) ||
        !utf8ToUtf16(a_pItem->valuestring, l_text, tConversion::kStrict)) {
        fail(a_where + ": not a UTF-8 string");
    }
    return l_text;
}

// Low byte first, the order in which formData reads the units back: "A" (0x0041) becomes 41 00.
void appendUnits(std::vector<uint8_t>& a_rData, std::u16string_view a_text) {
    for (char16_t l_unit : a_text) {
        a_rData.push_back(static_cast<uint8_t>(l_unit & 0xFF));
        a_rData.push_back(static_cast<uint8_t>(l_unit >> 8));
    }
}

// Writes the lowest a_bytes bytes: 1234 (0x04D2) in four bytes is D2 04 00 00. Higher bits would
// be dropped, so callers limit the number first.
void appendLittleEndian(std::vector<uint8_t>& a_rData, uint64_t a_value, size_t a_bytes) {
    for (size_t l_i = 0; l_i < a_bytes; ++l_i) {
        a_rData.push_back(static_cast<uint8_t>(a_value >> (8 * l_i)));
    }
}

// Takes pairs of digits in either case with no separators; "" gives empty data. "4a00" becomes 4A
// 00, the first pair as 4 * 16 + 10 = 74.
std::vector<uint8_t> hexBytes(const cJSON* a_pItem, const std::string& a_where) {
    if (!cJSON_IsString(a_pItem)) {
        fail(a_where + ": hex data must be a string");
    }
    const std::string l_text = a_pItem->valuestring;
    if (l_text.size() % 2 != 0) {
        fail(a_where + ": odd number of hex digits");
    }
    std::vector<uint8_t> l_bytes;
    const auto l_digit = [&](char a_char) -> unsigned {
        if (a_char >= '0' && a_char <= '9') {
            return static_cast<unsigned>(a_char - '0');
        }
        if (a_char >= 'a' && a_char <= 'f') {
            return static_cast<unsigned>(a_char - 'a' + 10);
        }
        if (a_char >= 'A' && a_char <= 'F') {
            return static_cast<unsigned>(a_char - 'A' + 10);
        }
        fail(a_where + ": not a hex digit");
    };
    for (size_t l_i = 0; l_i < l_text.size(); l_i += 2) {
        l_bytes.push_back(
            static_cast<uint8_t>(l_digit(l_text[l_i]) * 16 + l_digit(l_text[l_i + 1])));
    }
    return l_bytes;
}

// Reads a number or a numeric string no greater than a_max, and fails on anything else, a missing
// item included.
uint64_t wholeNumber(const cJSON* a_pItem, uint64_t a_max, const std::string& a_where) {
    if (cJSON_IsNumber(a_pItem)) {
        const double l_value = a_pItem->valuedouble;
        // Beyond 2^53 a JSON number is no longer exact: such values are written as strings.
        if (l_value >= 0 && l_value <= 9007199254740992.0 && std::floor(l_value) == l_value &&
            static_cast<uint64_t>(l_value) <= a_max) {
            // The cast is defined only for doubles that fit, so the range tests come before the
            // one that uses it. -1 fails the first test and 1.5 the comparison with its floor.
            return static_cast<uint64_t>(l_value);
        }
    } else if (cJSON_IsString(a_pItem)) {
        // Decimal, or hexadecimal after "0x": a leading zero does not make it octal.
        const char* l_pText = a_pItem->valuestring;
        const bool l_hex = l_pText[0] == '0' && (l_pText[1] == 'x' || l_pText[1] == 'X');
        char* l_pEnd = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        const unsigned long long l_value = std::strtoull(l_pText, &l_pEnd, l_hex ? 16 : 10);
        // strtoull itself would skip blanks and accept a sign, turning "-1" into the largest
        // value, so the text must start with a digit. The end test rejects "12ab" and a bare "0x",
        // where parsing stops at the x. "010" is read as 10.
        if (*l_pText >= '0' && *l_pText <= '9' && *l_pEnd == '\0' && errno == 0 &&
            l_value <= a_max) {
            return l_value;
        }
    }
    fail(a_where + ": not a whole number in range");
}

// Names must match exactly, case included. A string is looked up in the table only, so 7 works as
// a JSON number but not as "7".
uint32_t valueType(const cJSON* a_pItem, const std::string& a_where) {
    static const struct {
        const char* name;
        uint32_t type;
    } kTypes[] = {{"REG_NONE", kRegNone},          {"REG_SZ", kRegSz},
                  {"REG_EXPAND_SZ", kRegExpandSz}, {"REG_BINARY", kRegBinary},
                  {"REG_DWORD", kRegDword},        {"REG_MULTI_SZ", kRegMultiSz},
                  {"REG_QWORD", kRegQword}};
    if (cJSON_IsString(a_pItem)) {
        for (const auto& l_type : kTypes) {
            if (std::strcmp(a_pItem->valuestring, l_type.name) == 0) {
                return l_type.type;
            }
        }
        fail(a_where + ": unknown type " + a_pItem->valuestring);
    }
    return static_cast<uint32_t>(wholeNumber(a_pItem, 0xFFFFFFFFu, a_where + ": type"));
}

// Builds the stored bytes from "data" as the type demands. REG_SZ "AB" becomes 41 00 42 00 00 00.
std::vector<uint8_t> valueData(uint32_t a_type, const cJSON* a_pData, const std::string& a_where) {
    std::vector<uint8_t> l_data;
    switch (a_type) {
    case kRegSz:
    case kRegExpandSz:
        appendUnits(l_data, jsonText(a_pData, a_where));
        // The length of one is explicit because a view made from a literal would stop at the NUL
        // and append nothing.
        appendUnits(l_data, std::u16string(1, u'\0'));
        break;
    case kRegMultiSz: {
        if (!cJSON_IsArray(a_pData)) {
            fail(a_where + ": REG_MULTI_SZ data must be an array of strings");
        }
        const cJSON* l_pString = nullptr;
        cJSON_ArrayForEach(l_pString, a_pData) {
            appendUnits(l_data, jsonText(l_pString, a_where));
            appendUnits(l_data, std::u16string(1, u'\0'));
        }
        // The list's own terminator: ["a", "b"] takes 4 + 4 + 2 = 10 bytes, and an empty array
        // just these two.
        appendUnits(l_data, std::u16string(1, u'\0'));
        break;
    }
    case kRegDword:
        // The limit matches the four bytes written, so a larger number is an error and is not cut
        // short.
        appendLittleEndian(l_data, wholeNumber(a_pData, 0xFFFFFFFFu, a_where), 4);
        break;
    case kRegQword:
        appendLittleEndian(l_data, wholeNumber(a_pData, UINT64_MAX, a_where), 8);
        break;
    case kRegBinary:
        l_data = hexBytes(a_pData, a_where);
        break;
    // REG_NONE and types known only by number have no textual layout to build from.
    default:
        fail(a_where + ": this type takes \"hex\" data");
    }
    return l_data;
}

tNode& rootNode(tStore& a_rStore, std::u16string_view a_name, const std::string& a_where) {
    for (size_t l_i = 0; l_i < kRootCount; ++l_i) {
        if (sameName(toUtf16(kRootNames[l_i]), a_name)) {
            return a_rStore.roots[l_i];
        }
    }
    fail(a_where + ": unknown root");
}

// The first part picks the root and the others are found or created, so keys on the way need no
// entry of their own. A root's name alone returns the root, which can then hold values or be
// denied.
tNode& createKey(tStore& a_rStore, const std::u16string& a_path, const std::string& a_where) {
    const std::vector<std::u16string> l_parts = splitPath(a_path);
    if (l_parts.empty()) {
        fail(a_where + ": empty key path");
    }
    tNode* l_pNode = &rootNode(a_rStore, l_parts[0], a_where);
    for (size_t l_i = 1; l_i < l_parts.size(); ++l_i) {
        l_pNode = &addSubkey(*l_pNode, l_parts[l_i]);
    }
    return *l_pNode;
}

void loadValue(tNode& a_rKey, const cJSON* a_pValue, const std::string& a_where) {
    if (!cJSON_IsObject(a_pValue)) {
        fail(a_where + ": a value must be an object");
    }
    tValue l_value;
    l_value.name = jsonText(cJSON_GetObjectItemCaseSensitive(a_pValue, "name"), a_where + ": name");
    // From here on messages name the value as well as the key.
    const std::string l_where = a_where + ": value \"" + toUtf8(l_value.name) + "\"";
    l_value.type = valueType(cJSON_GetObjectItemCaseSensitive(a_pValue, "type"), l_where);
    const cJSON* l_pHex = cJSON_GetObjectItemCaseSensitive(a_pValue, "hex");
    const cJSON* l_pData = cJSON_GetObjectItemCaseSensitive(a_pValue, "data");
    // The two null tests agree when both members are missing or both are present, and either case
    // is an error.
    if ((l_pHex == nullptr) == (l_pData == nullptr)) {
        fail(l_where + ": needs either \"data\" or \"hex\"");
    }
    l_value.data =
        l_pHex != nullptr ? hexBytes(l_pHex, l_where) : valueData(l_value.type, l_pData, l_where);
    for (tValue& l_existing : a_rKey.values) {
        if (sameName(l_existing.name, l_value.name)) {
            // A repeated name replaces type and data in place. The position and the first spelling
            // stay, so enumeration indexes do not shift.
            l_existing.type = l_value.type;
            l_existing.data = std::move(l_value.data);
            return;
        }
    }
    a_rKey.values.push_back(std::move(l_value));
}

// Fills a_rStore as it goes, so a failure leaves it half filled; loadStore discards it then.
void parseStore(tStore& a_rStore, const std::string& a_text) {
    // The smart pointer frees the parsed tree also when fail throws. The length is passed, so the
    // text need not end in a NUL.
    std::unique_ptr<cJSON, void (*)(cJSON*)> l_root(
        cJSON_ParseWithLength(a_text.data(), a_text.size()), cJSON_Delete);
    if (!l_root || !cJSON_IsObject(l_root.get())) {
        fail("not a JSON object");
    }
    const cJSON* l_pKeys = cJSON_GetObjectItemCaseSensitive(l_root.get(), "keys");
    if (l_pKeys != nullptr && !cJSON_IsObject(l_pKeys)) {
        fail("\"keys\" must be an object");
    }
    const cJSON* l_pKey = nullptr;
    // cJSON_ArrayForEach walks an object's members as well, with the name in string, and does
    // nothing for null, so "keys" may be absent.
    cJSON_ArrayForEach(l_pKey, l_pKeys) {
        const std::string l_where = std::string("key ") + l_pKey->string;
        std::u16string l_path;
        if (!utf8ToUtf16(l_pKey->string, l_path, tConversion::kStrict)) {
            fail(l_where + ": not UTF-8");
        }
        tNode& l_node = createKey(a_rStore, l_path, l_where);
        if (!cJSON_IsArray(l_pKey)) {
            fail(l_where + ": values must be an array");
        }
        const cJSON* l_pValue = nullptr;
        cJSON_ArrayForEach(l_pValue, l_pKey) {
            loadValue(l_node, l_pValue, l_where);
        }
    }
    const cJSON* l_pDenied = cJSON_GetObjectItemCaseSensitive(l_root.get(), "denied");
    if (l_pDenied != nullptr && !cJSON_IsArray(l_pDenied)) {
        fail("\"denied\" must be an array");
    }
    const cJSON* l_pPath = nullptr;
    cJSON_ArrayForEach(l_pPath, l_pDenied) {
        // A denied path that is not among the keys is created, so opening it gives 5 and not 2.
        createKey(a_rStore, jsonText(l_pPath, "denied"), "denied").denied = true;
    }
}

// The starting point of each load, and the replacement for one that failed.
std::unique_ptr<tStore> emptyStore() {
    auto l_store = std::make_unique<tStore>();
    for (size_t l_i = 0; l_i < kRootCount; ++l_i) {
        l_store->roots[l_i].name = toUtf16(kRootNames[l_i]);
    }
    // The software key and its 32-bit view exist on every machine.
    addSubkey(addSubkey(l_store->roots[static_cast<size_t>(tRegRoot::kLocalMachine)], u"SOFTWARE"),
              u"WOW6432Node");
    return l_store;
}

// Returns a store in every case, with the outcome in loadError. It does not touch g_store, which
// lets regReload run it without the lock.
std::unique_ptr<tStore> loadStore() {
    auto l_store = emptyStore();
    const char* l_pFile = std::getenv("QZ_REGISTRY");
    if (l_pFile == nullptr || *l_pFile == '\0') {
        return l_store;
    }
    try {
        std::unique_ptr<FILE, int (*)(FILE*)> l_file(std::fopen(l_pFile, "rbe"), std::fclose);
        if (!l_file) {
            // A missing file is not malformed: the empty store stays usable and only the code is
            // noted. Other open failures go through fail.
            if (errno == ENOENT) {
                l_store->loadError = kErrorFileNotFound;
                return l_store;
            }
            fail(std::string("cannot open: ") + std::strerror(errno));
        }
        std::string l_text;
        char l_buffer[4096];
        size_t l_read;
        while ((l_read = std::fread(l_buffer, 1, sizeof l_buffer, l_file.get())) > 0) {
            l_text.append(l_buffer, l_read);
        }
        // fread returns 0 at the end and on an error alike; without this test a partly read file
        // would be parsed as if complete.
        if (std::ferror(l_file.get())) {
            fail("read error");
        }
        parseStore(*l_store, l_text);
    } catch (const tLoadError& a_error) {
        outputDebugText(
            (std::string("qzplat: registry: ") + l_pFile + ": " + a_error.reason + "\n").c_str());
        // Drops whatever was parsed before the failure, so that no partial content is ever served.
        l_store = emptyStore();
        l_store->loadError = kErrorBadDb;
    }
    return l_store;
}

// Call with g_mutex held. A failed load also leaves a store here, so the file is not read again
// until regReload.
tStore& store() {
    if (!g_store) {
        g_store = loadStore();
    }
    return *g_store;
}

// ---- Queries (under g_mutex) ----

tNode* resolve(tStore& a_rStore, tRegRoot a_root, const std::vector<std::u16string>& a_path,
               bool* a_pDenied) {
    // The root serves as an index without a check; openKey has rejected values out of range before
    // a key can hold one.
    tNode* l_pNode = &a_rStore.roots[static_cast<size_t>(a_root)];
    bool l_denied = l_pNode->denied;
    for (const std::u16string& l_part : a_path) {
        l_pNode = findSubkey(*l_pNode, l_part);
        // Returns before *a_pDenied is written, so a missing key below a denied one counts as
        // missing (2), not denied (5).
        if (l_pNode == nullptr) {
            return nullptr;
        }
        // Once set it stays set, so denying A also covers A\B and A\B\C.
        l_denied = l_denied || l_pNode->denied;
    }
    if (a_pDenied != nullptr) {
        *a_pDenied = l_denied;
    }
    return l_pNode;
}

// The node an open key stands for, or null with the error to return.
tNode* keyNode(tRegKey a_key, uint32_t& a_rError) {
    if (a_key == nullptr) {
        a_rError = kErrorInvalidHandle;
        return nullptr;
    }
    tStore& l_store = store();
    if (l_store.loadError == kErrorBadDb) {
        a_rError = kErrorBadDb;
        return nullptr;
    }
    // Denial is decided when a key is opened, so it is not asked for here.
    tNode* l_pNode = resolve(l_store, a_key->root, a_key->path, nullptr);
    if (l_pNode == nullptr) {
        // The path existed when the key was opened, so its absence now means that a reload removed
        // it.
        a_rError = kErrorKeyDeleted;
    }
    return l_pNode;
}

const tValue* findValue(const tNode& a_node, std::u16string_view a_name) {
    for (const tValue& l_value : a_node.values) {
        if (sameName(l_value.name, a_name)) {
            return &l_value;
        }
    }
    return nullptr;
}

// The types whose data the A form converts; other types are handed out as stored.
bool isString(uint32_t a_type) {
    return a_type == kRegSz || a_type == kRegExpandSz || a_type == kRegMultiSz;
}

// The data as the W form (stored bytes) or the A form (strings as UTF-8) hands it out.
std::vector<uint8_t> formData(const tValue& a_value, bool a_narrow) {
    if (!a_narrow || !isString(a_value.type)) {
        return a_value.data;
    }
    // Two bytes make one unit, low byte first: 41 00 gives 0x0041. An odd last byte, possible with
    // "hex" data, is left out.
    std::u16string l_units(a_value.data.size() / 2, u'\0');
    for (size_t l_i = 0; l_i < l_units.size(); ++l_i) {
        l_units[l_i] =
            static_cast<char16_t>(a_value.data[2 * l_i] | (a_value.data[2 * l_i + 1] << 8));
    }
    const std::string l_text = toUtf8(l_units);
    return std::vector<uint8_t>(l_text.begin(), l_text.end());
}

// A null buffer asks for the size and succeeds. A buffer that is too small is left untouched: 4
// bytes of data with room for 2 give 234 and a size of 4. The size is that of the converted data,
// so the A and W forms can report different ones.
uint32_t copyData(const std::vector<uint8_t>& a_data, uint8_t* a_pData, uint32_t* a_pSize) {
    if (a_pSize == nullptr) {
        return a_pData == nullptr ? kErrorSuccess : kErrorInvalidParameter;
    }
    const auto l_size = static_cast<uint32_t>(a_data.size());
    if (a_pData != nullptr) {
        if (*a_pSize < l_size) {
            *a_pSize = l_size;
            return kErrorMoreData;
        }
        std::copy(a_data.begin(), a_data.end(), a_pData);
    }
    *a_pSize = l_size;
    return kErrorSuccess;
}

// The length counts the terminator on the way in but not on the way out. "Path" needs 5: given 4,
// it sets 5 and returns 234 without writing; given 5, it writes the name and sets 4.
template <class tChar>
uint32_t copyName(const std::basic_string<tChar>& a_name, tChar* a_pName, uint32_t* a_pLength) {
    if (a_name.size() + 1 > *a_pLength) {
        *a_pLength = static_cast<uint32_t>(a_name.size() + 1);
        return kErrorMoreData;
    }
    std::copy(a_name.begin(), a_name.end(), a_pName);
    a_pName[a_name.size()] = tChar(0);
    *a_pLength = static_cast<uint32_t>(a_name.size());
    return kErrorSuccess;
}

// The unnamed second parameter only selects the overload, so the templates below can pass tChar()
// and get the name in the caller's character type.
std::u16string formName(const std::u16string& a_name, char16_t) {
    return a_name;
}
std::string formName(const std::u16string& a_name, char) {
    return toUtf8(a_name);
}

uint32_t openKey(tRegRoot a_root, std::u16string_view a_subKey, tRegView a_view, tRegKey* a_pKey) {
    // The range test protects the index into roots, since an enum can carry any number cast to it.
    if (a_pKey == nullptr || static_cast<size_t>(a_root) >= kRootCount) {
        return finish(kErrorInvalidParameter);
    }
    *a_pKey = nullptr;
    std::vector<std::u16string> l_path = splitPath(a_subKey);
    // In the 32-bit view SOFTWARE\Carvell becomes SOFTWARE\WOW6432Node\Carvell, and SOFTWARE alone
    // becomes SOFTWARE\WOW6432Node. A path that already names WOW6432Node is left alone, or it
    // would be redirected twice.
    if (a_view == tRegView::k32 && a_root == tRegRoot::kLocalMachine && !l_path.empty() &&
        sameName(l_path[0], u"SOFTWARE") &&
        !(l_path.size() > 1 && sameName(l_path[1], u"WOW6432Node"))) {
        l_path.insert(l_path.begin() + 1, u"WOW6432Node");
    }
    std::lock_guard<std::mutex> l_lock(g_mutex);
    tStore& l_store = store();
    // Only a bad file stops the call; after a missing one the empty store is searched.
    if (l_store.loadError == kErrorBadDb) {
        return finish(kErrorBadDb);
    }
    bool l_denied = false;
    if (resolve(l_store, a_root, l_path, &l_denied) == nullptr) {
        return finish(kErrorFileNotFound);
    }
    if (l_denied) {
        return finish(kErrorAccessDenied);
    }
    *a_pKey = new tRegKeyData{a_root, std::move(l_path)};
    return finish(kErrorSuccess);
}

// Runs a_work on the node of an open key under the store's lock; its result is the call's.
template <class tWork> uint32_t withKey(tRegKey a_key, tWork a_work) {
    // Held until a_work has copied its results, because the node belongs to a tree that a reload
    // on another thread would free.
    std::lock_guard<std::mutex> l_lock(g_mutex);
    uint32_t l_error = kErrorSuccess;
    const tNode* l_pNode = keyNode(a_key, l_error);
    return finish(l_pNode == nullptr ? l_error : a_work(*l_pNode));
}

uint32_t queryValue(tRegKey a_key, std::u16string_view a_name, bool a_narrow, uint32_t* a_pType,
                    uint8_t* a_pData, uint32_t* a_pSize) {
    // Checked before the key, so bad arguments give 87 even when the key is null.
    if (a_pData != nullptr && a_pSize == nullptr) {
        return finish(kErrorInvalidParameter);
    }
    return withKey(a_key, [&](const tNode& a_node) -> uint32_t {
        const tValue* l_pValue = findValue(a_node, a_name);
        if (l_pValue == nullptr) {
            return kErrorFileNotFound;
        }
        // Written before the data is copied, so the caller learns the type even when the buffer is
        // too small.
        if (a_pType != nullptr) {
            *a_pType = l_pValue->type;
        }
        return copyData(formData(*l_pValue, a_narrow), a_pData, a_pSize);
    });
}

template <class tChar>
uint32_t enumValue(tRegKey a_key, uint32_t a_index, tChar* a_pName, uint32_t* a_pNameLength,
                   uint32_t* a_pType, uint8_t* a_pData, uint32_t* a_pSize) {
    if (a_pName == nullptr || a_pNameLength == nullptr ||
        (a_pData != nullptr && a_pSize == nullptr)) {
        return finish(kErrorInvalidParameter);
    }
    return withKey(a_key, [&](const tNode& a_node) -> uint32_t {
        // Also ends the enumeration of a key without values at index 0.
        if (a_index >= a_node.values.size()) {
            return kErrorNoMoreItems;
        }
        const tValue& l_value = a_node.values[a_index];
        if (a_pType != nullptr) {
            *a_pType = l_value.type;
        }
        const bool l_narrow = sizeof(tChar) == 1;
        const uint32_t l_nameError =
            copyName(formName(l_value.name, tChar()), a_pName, a_pNameLength);
        // Runs even when the name did not fit, so one call reports both lengths and the caller can
        // enlarge both buffers before trying the same index again.
        const uint32_t l_dataError = copyData(formData(l_value, l_narrow), a_pData, a_pSize);
        return l_nameError != kErrorSuccess ? l_nameError : l_dataError;
    });
}

// The index follows the sorted order that addSubkey keeps, and the name comes out in its first
// spelling.
template <class tChar>
uint32_t enumKey(tRegKey a_key, uint32_t a_index, tChar* a_pName, uint32_t* a_pNameLength) {
    if (a_pName == nullptr || a_pNameLength == nullptr) {
        return finish(kErrorInvalidParameter);
    }
    return withKey(a_key, [&](const tNode& a_node) -> uint32_t {
        if (a_index >= a_node.subkeys.size()) {
            return kErrorNoMoreItems;
        }
        return copyName(formName(a_node.subkeys[a_index]->name, tChar()), a_pName, a_pNameLength);
    });
}

} // namespace

tRegView regViewFromAccess(uint32_t a_access) {
    // Tested first, so the 32-bit view wins when both flags are set.
    if ((a_access & 0x0200u) != 0) {
        return tRegView::k32;
    }
    if ((a_access & 0x0100u) != 0) {
        return tRegView::k64;
    }
    return tRegView::kNative;
}

uint32_t regOpenKey(tRegRoot a_root, std::u16string_view a_subKey, tRegView a_view,
                    tRegKey* a_pKey) {
    return openKey(a_root, a_subKey, a_view, a_pKey);
}

uint32_t regOpenKey(tRegRoot a_root, std::string_view a_subKey, tRegView a_view, tRegKey* a_pKey) {
    // The converted name is a temporary that lasts until openKey returns, long enough for the view
    // passed to it.
    return openKey(a_root, toUtf16(a_subKey), a_view, a_pKey);
}

// Takes no lock, because the key's record is separate from the store. The pointer is dead
// afterwards and must not be used or closed again.
uint32_t regCloseKey(tRegKey a_key) {
    if (a_key == nullptr) {
        return finish(kErrorInvalidHandle);
    }
    delete a_key;
    return finish(kErrorSuccess);
}

uint32_t regQueryValue(tRegKey a_key, std::u16string_view a_name, uint32_t* a_pType,
                       uint8_t* a_pData, uint32_t* a_pSize) {
    return queryValue(a_key, a_name, false, a_pType, a_pData, a_pSize);
}

uint32_t regQueryValue(tRegKey a_key, std::string_view a_name, uint32_t* a_pType, uint8_t* a_pData,
                       uint32_t* a_pSize) {
    // true asks for string data as UTF-8; the W form passes false and gets the stored bytes.
    return queryValue(a_key, toUtf16(a_name), true, a_pType, a_pData, a_pSize);
}

uint32_t regEnumValue(tRegKey a_key, uint32_t a_index, char16_t* a_pName, uint32_t* a_pNameLength,
                      uint32_t* a_pType, uint8_t* a_pData, uint32_t* a_pSize) {
    // The type of the name buffer selects the form of both the name and the data.
    return enumValue(a_key, a_index, a_pName, a_pNameLength, a_pType, a_pData, a_pSize);
}

uint32_t regEnumValue(tRegKey a_key, uint32_t a_index, char* a_pName, uint32_t* a_pNameLength,
                      uint32_t* a_pType, uint8_t* a_pData, uint32_t* a_pSize) {
    return enumValue(a_key, a_index, a_pName, a_pNameLength, a_pType, a_pData, a_pSize);
}

uint32_t regEnumKey(tRegKey a_key, uint32_t a_index, char16_t* a_pName, uint32_t* a_pNameLength) {
    return enumKey(a_key, a_index, a_pName, a_pNameLength);
}

uint32_t regEnumKey(tRegKey a_key, uint32_t a_index, char* a_pName, uint32_t* a_pNameLength) {
    return enumKey(a_key, a_index, a_pName, a_pNameLength);
}

uint32_t regReload() {
    // Read and parsed before the lock is taken, so other threads keep using the old store
    // meanwhile.
    std::unique_ptr<tStore> l_store = loadStore();
    // Taken now, since l_store is null after the move.
    const uint32_t l_error = l_store->loadError;
    std::lock_guard<std::mutex> l_lock(g_mutex);
    // Replaces the old store whatever the outcome, so a failed reload does not leave the earlier
    // content in use.
    g_store = std::move(l_store);
    return finish(l_error);
}

} // namespace qzplat
