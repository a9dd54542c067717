// Fuzzes the data tree: its addresses (URIs) and the values of the registry nodes.
//
// An address opens a node or fails with its code alone (-26657 without a handler, -26650 for a
// root or key that does not open), leaving well-formed detail text. From the node opened, the
// walk checks that every child listed opens, that the attribute names are the key's value
// names in byte order, and that each attribute is its value as the node's rule reads it: REG_SZ
// text up to its NUL, REG_MULTI_SZ all of it, REG_DWORD "0x%x", other types "%02x " per byte,
// and an integer exactly when the text (to its NUL) is wholly a number as the 32-bit strtoul
// of base 0 reads it, here through glibc's 64-bit strtoull; a text attribute has no number.
//
// Input: the first line is the address, the rest the registry file (in the private folder).
#include "foundation/datatree/iDataTreeManager.h"
#include "foundation/datatree/tRegistryManager.h"
#include "foundation/status/tQzJsonStatus.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzFolder.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/lasterror.h"
#include "platform/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qzfuzz::check;

using namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000;
using namespace std::string_view_literals;
namespace plat = qzplat;

const std::string_view kSeeds[] = {
    "reg://HKEY_LOCAL_MACHINE\\SOFTWARE\n"
    R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Kinds": [
        {"name": "Dec", "type": "REG_SZ", "data": "42"},
        {"name": "Hex", "type": "REG_SZ", "data": "0X1f"},
        {"name": "Octal", "type": "REG_SZ", "data": " -010"},
        {"name": "Big", "type": "REG_SZ", "data": "0x123456789"},
        {"name": "Text", "type": "REG_SZ", "data": "0x"},
        {"name": "Multi", "type": "REG_MULTI_SZ", "data": ["7", "x"]},
        {"name": "Word", "type": "REG_DWORD", "data": 4294967295},
        {"name": "Bytes", "type": "REG_BINARY", "data": "00ff10"},
        {"name": "Cut", "type": "REG_SZ", "hex": "3100320033"}],
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Only32": [{"name": "v", "type": "REG_SZ", "data": "1"}],
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\WOW6432Node": []},
     "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Kinds\\Locked"]})"sv,
    "reg32://HKEY_LOCAL_MACHINE\\SOFTWARE\n"
    R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\A\\B": [{"name": "", "type": "REG_SZ", "data": ""}]}})"sv,
    "reg64://HKEY_CURRENT_USER\\\n{}"sv,
    "reg://HKEY_USERS\\missing\n{}"sv,
    "REG://HKEY_USERS\n{}"sv,
    "reg:/HKEY_USERS\n{}"sv,
    "://\n{}"sv,
    "reg://hkey_users\n{}"sv,
    "reg://\n{}"sv,
};

struct tReleaser {
    void operator()(iDataTreeManager* a_pNode) const { release(a_pNode); }
};
using tNode = std::unique_ptr<iDataTreeManager, tReleaser>;

struct tStatus {
    tQzJsonStatus status;
    tStatus() = default;
    tStatus(const tStatus&) = delete;
    tStatus& operator=(const tStatus&) = delete;
    ~tStatus() {
        if (status.text != nullptr) {
            status.resize(&status, 0);
        }
    }
    tQzJsonStatus* get() { return &status; }
    int32_t code() const { return status.code; }
    // A failure leaves a well-formed JSON object.
    void checkText() const {
        check(status.text == nullptr ||
              (status.text[0] == '{' && qzJsonFindEnd(status.text) != nullptr));
    }
};

// The 32-bit strtoul of base 0 over the whole text, through glibc's 64-bit strtoull.
bool referenceNumber(const char* a_pText, uint32_t& a_rValue) {
    const char* l_p = a_pText;
    while (std::isspace(static_cast<unsigned char>(*l_p))) {
        ++l_p;
    }
    const bool l_negative = *l_p == '-';
    if (*l_p == '-' || *l_p == '+') {
        ++l_p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*l_p))) {
        return false;
    }
    char* l_pEnd = nullptr;
    errno = 0;
    const unsigned long long l_magnitude = std::strtoull(l_p, &l_pEnd, 0);
    if (*l_pEnd != '\0') {
        return false;
    }
    if (errno == ERANGE || l_magnitude > 0xFFFFFFFFull) {
        a_rValue = 0xFFFFFFFFu;
    } else {
        a_rValue = static_cast<uint32_t>(l_magnitude);
        a_rValue = l_negative ? 0u - a_rValue : a_rValue;
    }
    return true;
}

// The attribute the node's rule makes of a registry value.
tAttributeValue expectedAttribute(uint32_t a_type, const std::vector<uint8_t>& a_data) {
    tAttributeValue l_attribute;
    const std::string l_bytes(a_data.begin(), a_data.end());
    if (a_type == plat::kRegDword) {
        uint32_t l_value = 0;
        for (size_t l_i = 0; l_i < a_data.size() && l_i < 4; ++l_i) {
            l_value |= uint32_t{a_data[l_i]} << (8 * l_i);
        }
        char l_text[16];
        std::snprintf(l_text, sizeof l_text, "0x%x", l_value);
        return {tAttributeValue::kKindInteger, l_text, l_value};
    }
    if (a_type == plat::kRegSz || a_type == plat::kRegMultiSz) {
        l_attribute.m_Text =
            a_type == plat::kRegSz ? l_bytes.substr(0, l_bytes.find('\0')) : l_bytes;
        if (referenceNumber(l_attribute.m_Text.c_str(), l_attribute.m_Value)) {
            l_attribute.m_Kind = tAttributeValue::kKindInteger;
        }
        return l_attribute;
    }
    for (const uint8_t l_byte : a_data) {
        char l_text[4];
        std::snprintf(l_text, sizeof l_text, "%02x ", l_byte);
        l_attribute.m_Text += l_text;
    }
    return l_attribute;
}

struct tKey {
    plat::tRegKey m_key = nullptr;
    ~tKey() {
        if (m_key != nullptr) {
            plat::regCloseKey(m_key);
        }
    }
};

// The values of the key a node stands for, by the registry itself (first of each name).
std::map<std::string, tAttributeValue> valuesOf(const tRegistryManager& a_node) {
    static const std::pair<std::string_view, plat::tRegRoot> kRoots[] = {
        {"HKEY_LOCAL_MACHINE", plat::tRegRoot::kLocalMachine},
        {"HKEY_CLASSES_ROOT", plat::tRegRoot::kClassesRoot},
        {"HKEY_CURRENT_USER", plat::tRegRoot::kCurrentUser},
        {"HKEY_USERS", plat::tRegRoot::kUsers}};
    const std::string& l_path = a_node.path();
    const size_t l_split = l_path.find('\\');
    const std::string_view l_rootName = std::string_view(l_path).substr(0, l_split);
    const std::string l_below = l_split == std::string::npos ? "" : l_path.substr(l_split + 1);
    std::map<std::string, tAttributeValue> l_values;
    for (const auto& [l_name, l_root] : kRoots) {
        if (l_name != l_rootName) {
            continue;
        }
        tKey l_key;
        const plat::tRegView l_view =
            plat::regViewFromAccess(tRegistryManager::accessMask(a_node.view()));
        check(plat::regOpenKey(l_root, std::string_view(l_below), l_view, &l_key.m_key) == 0);
        for (uint32_t l_index = 0;; ++l_index) {
            std::vector<char> l_valueName(1 << 15);
            std::vector<uint8_t> l_data(1 << 16);
            auto l_nameLength = static_cast<uint32_t>(l_valueName.size());
            auto l_size = static_cast<uint32_t>(l_data.size());
            uint32_t l_type = 0;
            const uint32_t l_result =
                plat::regEnumValue(l_key.m_key, l_index, l_valueName.data(), &l_nameLength, &l_type,
                                   l_data.data(), &l_size);
            if (l_result == plat::kErrorNoMoreItems) {
                break;
            }
            check(l_result == 0);
            l_data.resize(l_size);
            l_values.emplace(std::string(l_valueName.data(), l_nameLength),
                             expectedAttribute(l_type, l_data));
        }
        return l_values;
    }
    std::abort();
}

size_t g_nodes = 0;

void walk(iDataTreeManager* a_pNode, int a_depth) {
    if (++g_nodes > 300 || a_depth > 20) {
        return;
    }
    auto* const l_pRegistry = dynamic_cast<tRegistryManager*>(a_pNode);
    check(l_pRegistry != nullptr);
    tStatus l_status;
    const std::vector<std::string> l_names = a_pNode->getAttributeNames(l_status.get());
    const std::map<std::string, tAttributeValue> l_expected = valuesOf(*l_pRegistry);
    check(l_status.code() == 0 && l_names.size() == l_expected.size());
    size_t l_index = 0;
    for (const auto& [l_name, l_value] : l_expected) {
        check(l_names[l_index++] == l_name);
        const tAttributeValue l_read = a_pNode->getAttribute(l_name, l_status.get());
        check(l_status.code() == 0 && l_read.m_Kind == l_value.m_Kind &&
              l_read.m_Text == l_value.m_Text);
        const uint32_t l_number = l_read.getU32(l_status.get());
        if (l_value.m_Kind == tAttributeValue::kKindInteger) {
            check(l_status.code() == 0 && l_number == l_value.m_Value);
        } else {
            check(l_status.code() == kStatusIncorrectDataType && l_number == 0);
            l_status.checkText();
            qzStatusJsonReset(l_status.get(), "{}");
            l_status.status.code = 0;
        }
    }
    // A name that is no value's is missing.
    std::string l_absent = "x";
    while (l_expected.count(l_absent) != 0) {
        l_absent += '\x01';
    }
    tStatus l_missing;
    const tAttributeValue l_none = a_pNode->getAttribute(l_absent, l_missing.get());
    check(l_missing.code() == kStatusAttributeNotFound && l_none.m_Kind == 0 &&
          l_none.m_Text.empty());
    l_missing.checkText();

    for (const std::string& l_child : a_pNode->getChildNames(l_status.get())) {
        tStatus l_childStatus;
        tNode l_pChild(a_pNode->getChild(l_child, l_childStatus.get()));
        // Only a denied key does not open.
        check((l_pChild != nullptr) == (l_childStatus.code() == 0));
        l_childStatus.checkText();
        if (l_pChild == nullptr) {
            check(l_childStatus.code() == kStatusChildNotFound);
            continue;
        }
        check(dynamic_cast<tRegistryManager*>(l_pChild.get())->path() ==
              l_pRegistry->path() + "\\" + l_child);
        walk(l_pChild.get(), a_depth + 1);
    }
    check(l_status.code() == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    if (a_size > 1 << 15) {
        return 0;
    }
    const std::string_view l_input(reinterpret_cast<const char*>(a_data), a_size);
    const size_t l_line = l_input.find('\n');
    const std::string l_uri(l_input.substr(0, l_line));
    const std::string_view l_registry =
        l_line == std::string_view::npos ? std::string_view() : l_input.substr(l_line + 1);
    setenv("QZ_REGISTRY", qzfuzz::writeFile("registry.json", l_registry).c_str(), 1);
    plat::regReload();

    tStatus l_status;
    tNode l_pNode(iDataTreeManager::open(l_uri, l_status.get()));
    l_status.checkText();
    check((l_pNode != nullptr) == (l_status.code() == 0));
    if (l_pNode == nullptr) {
        check(l_status.code() == kStatusHandlerNotFound || l_status.code() == kStatusFileOpenFault);
        // A status that holds an error opens nothing.
        check(iDataTreeManager::open("reg://HKEY_USERS", l_status.get()) == nullptr);
        return 0;
    }
    const size_t l_scheme = l_uri.find("://");
    check(dynamic_cast<tRegistryManager*>(l_pNode.get())->path() == l_uri.substr(l_scheme + 3));
    g_nodes = 0;
    walk(l_pNode.get(), 0);
    return 0;
}
