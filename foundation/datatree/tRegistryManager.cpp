/*
 * Serves data-tree nodes from the Windows registry, one open key per node. A handler or getChild
 * makes an empty node and calls openPath, which splits off the root name, opens the key in the
 * node's view and copies its values into m_Attributes. Attribute calls then answer from that copy
 * and do not see later registry changes, while getChildNames enumerates the open key at each call.
 * Failures travel through the status only, so it is checked after openPath and a node that failed
 * to open is deleted before anyone sees it.
 */
#include "foundation/datatree/tRegistryManager.h"

#include "foundation/datatree/tramelDebug.h"
#include "foundation/qzerr/errorContext.h"
#include "platform/crt.h"
#include "platform/lasterror.h"

#include <cstdio>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {
namespace {

const tQzStatusLocation kKeyNotOpened = {__FILE__, 89, QZ_STATUS_COMPONENT, "kStatusFileOpenFault"};
const tQzStatusLocation kAttributeMissing = {__FILE__, 182, QZ_STATUS_COMPONENT,
                                             "kStatusAttributeNotFound"};
const tQzStatusLocation kChildMissing = {__FILE__, 225, QZ_STATUS_COMPONENT,
                                         "kStatusChildNotFound"};
const tQzStatusLocation kUnknownRoot = {__FILE__, 377, QZ_STATUS_COMPONENT, "kStatusFileOpenFault"};
const tQzStatusLocation kNodeNotAllocated = {__FILE__, 407, QZ_STATUS_COMPONENT,
                                             "kQUOBEStatusMemoryFull"};
const tQzStatusLocation kChildNotAllocated = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                              "kQUOBEStatusMemoryFull"};

// First sizes of the enumeration buffers; an entry larger than them grows them.
constexpr uint32_t kValueNameLength = 16384;
constexpr uint32_t kValueDataSize = 16301;
// Windows limits a key name to 255 characters; the extra place is for the terminating NUL.
constexpr uint32_t kKeyNameLength = 256;

// Only these full names match, case included; a short form such as "HKLM" is refused. a_rRoot is
// left unset on false, so it must not be used then.
bool rootKey(const std::string& a_rName, qzplat::tRegRoot& a_rRoot) {
    static const struct {
        const char* name;
        qzplat::tRegRoot root;
    } kRoots[] = {{"HKEY_LOCAL_MACHINE", qzplat::tRegRoot::kLocalMachine},
                  {"HKEY_CLASSES_ROOT", qzplat::tRegRoot::kClassesRoot},
                  {"HKEY_CURRENT_USER", qzplat::tRegRoot::kCurrentUser},
                  {"HKEY_USERS", qzplat::tRegRoot::kUsers}};
    for (const auto& l_entry : kRoots) {
        if (a_rName == l_entry.name) {
            a_rRoot = l_entry.root;
            return true;
        }
    }
    return false;
}

// The runtime's strtoul of base 0, true when the text up to its NUL is the number whole.
bool readUnsigned(const char* a_pText, uint32_t& a_rValue) {
    const char* l_pEnd = nullptr;
    const uint32_t l_value = qzplat::strtoul32(a_pText, &l_pEnd, 0);
    // An unmoved end pointer means no number at all, as for an empty text; a character left over
    // means the number is only a part, as in "12 V".
    if (l_pEnd == a_pText || *l_pEnd != '\0') {
        return false;
    }
    a_rValue = l_value;
    return true;
}

tAttributeValue textAttribute(std::string a_text) {
    tAttributeValue l_attribute;
    l_attribute.m_Text = std::move(a_text);
    // Text that reads as a number becomes an integer attribute but keeps its spelling. Base 0 lets
    // the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    if (readUnsigned(l_attribute.m_Text.c_str(), l_attribute.m_Value)) {
        l_attribute.m_Kind = tAttributeValue::kKindInteger;
    } else {
        l_attribute.m_Value = 0;
    }
    return l_attribute;
}

tAttributeValue attributeOf(uint32_t a_type, const uint8_t* a_pData, uint32_t a_size) {
    const char* const l_pChars = reinterpret_cast<const char*>(a_pData);
    switch (a_type) {
    case qzplat::kRegSz: {
        const std::string l_data(l_pChars, a_size);
        // The stored size may include the terminating NUL or lack it. The bytes "42" and a NUL,
        // size 3, are cut to "42"; without a NUL find gives npos and substr keeps everything.
        return textAttribute(l_data.substr(0, l_data.find('\0')));
    }
    case qzplat::kRegMultiSz:
        // The NULs between the strings stay in the text. The number test stops at the first one,
        // so the first string alone decides whether the attribute is an integer.
        return textAttribute(std::string(l_pChars, a_size));
    case qzplat::kRegDword: {
        uint32_t l_value = 0;
        // The number is stored low byte first: 10 02 00 00 gives 0x210, which is 528, with the
        // text "0x210". Data shorter than four bytes leaves the missing high bytes 0.
        for (uint32_t l_i = 0; l_i < a_size && l_i < 4; ++l_i) {
            l_value |= uint32_t{a_pData[l_i]} << (8 * l_i);
        }
        char l_text[16];
        std::snprintf(l_text, sizeof l_text, "0x%x", l_value);
        return tAttributeValue{tAttributeValue::kKindInteger, l_text, l_value};
    }
    default: {
        tAttributeValue l_attribute;
        // Each byte takes three characters, two hex digits and a space, so 0a ff becomes "0a ff "
        // with the space at the end. The attribute stays text, even if its digits look like a
        // number.
        l_attribute.m_Text.reserve(3 * size_t{a_size});
        for (uint32_t l_i = 0; l_i < a_size; ++l_i) {
            char l_byte[4];
            std::snprintf(l_byte, sizeof l_byte, "%02x ", a_pData[l_i]);
            l_attribute.m_Text += l_byte;
        }
        return l_attribute;
    }
    }
}

// After a 234 answer: grows each buffer whose length fell short to what it needs. False when
// none did, so that the entry is skipped rather than asked for again.
template <class tBuffer> bool grow(tBuffer& a_rBuffer, uint32_t a_needed) {
    if (a_needed <= a_rBuffer.size()) {
        return false;
    }
    a_rBuffer.resize(a_needed);
    return true;
}

} // namespace

iDataTreeManager*
tRegistryManager::tRegHandlerRegistration::createManager(const std::string& a_rPath,
                                                         tQzJsonStatus* a_pStatus) {
    if (detail::holdsError(a_pStatus)) {
        return nullptr;
    }
    auto* l_pNode = new (std::nothrow) tRegistryManager(m_View);
    if (l_pNode == nullptr) {
        qzStatusSetError(a_pStatus, kQUOBEStatusMemoryFull, &kNodeNotAllocated);
        return nullptr;
    }
    // openPath returns nothing; its outcome is in the status alone. Deleting the node also closes
    // a key it may hold.
    l_pNode->openPath(a_rPath, a_pStatus);
    if (detail::holdsError(a_pStatus)) {
        delete l_pNode;
        return nullptr;
    }
    return l_pNode;
}

// The base mask 0x20019 is KEY_READ. The 32-bit view adds KEY_WOW64_32KEY (0x200) and the 64-bit
// view KEY_WOW64_64KEY (0x100); the native view adds neither and leaves the choice to Windows.
uint32_t tRegistryManager::accessMask(uint32_t a_view) {
    switch (a_view) {
    case kView32:
        return 0x20219;
    case kView64:
        return 0x20119;
    default:
        return 0x20019;
    }
}

tRegistryManager::~tRegistryManager() {
    close();
}

void tRegistryManager::close() {
    if (m_Key != nullptr) {
        qzplat::regCloseKey(m_Key);
        m_Key = nullptr;
    }
}

void tRegistryManager::openPath(const std::string& a_rPath, tQzJsonStatus* a_pStatus) {
    // The old key, path and attributes go first, even when the status already holds an error, so
    // the node never mixes two keys.
    close();
    m_Path.clear();
    m_Attributes.clear();
    if (detail::holdsError(a_pStatus)) {
        return;
    }
    m_Path = a_rPath;
    const size_t l_split = a_rPath.find('\\');
    const std::string l_rootName = a_rPath.substr(0, l_split);
    // The test for npos is needed because npos + 1 wraps to 0 and would make the root name its own
    // subkey. A path of just "HKEY_USERS" gives an empty subkey, meaning the root itself.
    const std::string l_subKey = l_split == std::string::npos ? "" : a_rPath.substr(l_split + 1);
    qzplat::tRegRoot l_root;
    if (!rootKey(l_rootName, l_root)) {
        m_Path.clear();
        detail::reportWithDebug(a_pStatus, kStatusFileOpenFault, kUnknownRoot)
            .AddStringMember({"rootString", l_rootName.c_str()});
        return;
    }
    const qzplat::tRegView l_view = qzplat::regViewFromAccess(accessMask(m_View));
    if (qzplat::regOpenKey(l_root, std::string_view(l_subKey), l_view, &m_Key) != 0) {
        const qzerr::Win32ErrorText l_error;
        // The failed call was given the address of m_Key; null keeps close() from closing whatever
        // it may have left there.
        m_Key = nullptr;
        m_Path.clear();
        if (qzStatusSetError(a_pStatus, kStatusFileOpenFault, &kKeyNotOpened)) {
            qzerr::AddWin32Error(qzerr::GetJsonCursor(a_pStatus), l_error);
        }
        return;
    }
    readValues();
}

void tRegistryManager::readValues() {
    std::vector<char> l_name(kValueNameLength);
    std::vector<uint8_t> l_data(kValueDataSize);
    for (uint32_t l_index = 0;;) {
        // The call overwrites both lengths with those of the entry, so they are set back to the
        // full buffer sizes on each pass.
        auto l_nameLength = static_cast<uint32_t>(l_name.size());
        auto l_size = static_cast<uint32_t>(l_data.size());
        uint32_t l_type = qzplat::kRegNone;
        const uint32_t l_result = qzplat::regEnumValue(m_Key, l_index, l_name.data(), &l_nameLength,
                                                       &l_type, l_data.data(), &l_size);
        if (l_result == qzplat::kErrorMoreData) {
            // A value larger than the buffers must not hide the values after it.
            const bool l_grewName = grow(l_name, l_nameLength);
            const bool l_grewData = grow(l_data, l_size);
            // A 20000-byte value first grows the data buffer from 16301 to 20000 and is asked for
            // again at the same index. The index moves on only when neither buffer grew, as
            // repeating the same call would loop forever.
            if (!l_grewName && !l_grewData) {
                ++l_index;
            }
            continue;
        }
        // Any other result, the normal end of the values included, stops the reading; the
        // attributes gathered so far are kept and no status is written.
        if (l_result != qzplat::kErrorSuccess) {
            break;
        }
        // A name met twice keeps its first attribute.
        m_Attributes.emplace(std::string(l_name.data(), l_nameLength),
                             attributeOf(l_type, l_data.data(), l_size));
        ++l_index;
    }
}

void tRegistryManager::release() {
    // The node must come from new, as both places that make one here do, and may not be touched
    // after this call.
    delete this;
}

tAttributeValue tRegistryManager::getAttribute(const std::string& a_rName,
                                               tQzJsonStatus* a_pStatus) {
    if (detail::holdsError(a_pStatus)) {
        return {};
    }
    const auto l_found = m_Attributes.find(a_rName);
    if (l_found == m_Attributes.end()) {
        detail::reportWithDebug(a_pStatus, kStatusAttributeNotFound, kAttributeMissing)
            .AddStringMember({"attributeName", a_rName.c_str()});
        return {};
    }
    return l_found->second;
}

iDataTreeManager* tRegistryManager::getChild(const std::string& a_rName, tQzJsonStatus* a_pStatus) {
    if (detail::holdsError(a_pStatus)) {
        return nullptr;
    }
    auto* l_pChild = new (std::nothrow) tRegistryManager(m_View);
    if (l_pChild == nullptr) {
        qzStatusSetError(a_pStatus, kQUOBEStatusMemoryFull, &kChildNotAllocated);
        return nullptr;
    }
    // The child is opened from the root by its full path, not relative to m_Key, so it stays
    // usable after its parent is released. A name containing backslashes reaches a deeper key.
    const std::string l_childPath = m_Path + "\\" + a_rName;
    l_pChild->openPath(l_childPath, a_pStatus);
    if (a_pStatus != nullptr && a_pStatus->code == kStatusFileOpenFault) {
        // A missing child is its own condition, not a failure to open a key.
        a_pStatus->code = 0;
        // Code and JSON are cleared together before the new report, so the status describes only
        // the missing child and not the open fault as well.
        qzStatusJsonReset(a_pStatus, "{}");
        detail::reportWithDebug(a_pStatus, kStatusChildNotFound, kChildMissing)
            .AddStringMember({"childKey", l_childPath.c_str()});
    }
    if (detail::holdsError(a_pStatus)) {
        delete l_pChild;
        return nullptr;
    }
    return l_pChild;
}

std::vector<std::string> tRegistryManager::getChildNames(tQzJsonStatus* a_pStatus) {
    std::vector<std::string> l_names;
    if (detail::holdsError(a_pStatus)) {
        return l_names;
    }
    std::vector<char> l_name(kKeyNameLength);
    for (uint32_t l_index = 0;;) {
        auto l_length = static_cast<uint32_t>(l_name.size());
        const uint32_t l_result = qzplat::regEnumKey(m_Key, l_index, l_name.data(), &l_length);
        if (l_result == qzplat::kErrorMoreData) {
            // Longer than a Windows key name can be; grow rather than end the list here.
            if (!grow(l_name, l_length)) {
                ++l_index;
            }
            continue;
        }
        // As with the values, any other result ends the list, and the names found until then are
        // returned.
        if (l_result != qzplat::kErrorSuccess) {
            break;
        }
        l_names.emplace_back(l_name.data(), l_length);
        ++l_index;
    }
    return l_names;
}

std::vector<std::string> tRegistryManager::getAttributeNames(tQzJsonStatus* a_pStatus) {
    std::vector<std::string> l_names;
    if (detail::holdsError(a_pStatus)) {
        return l_names;
    }
    l_names.reserve(m_Attributes.size());
    // Nothing is sorted here; the order of the names is the iteration order of m_Attributes.
    for (const auto& l_entry : m_Attributes) {
        l_names.push_back(l_entry.first);
    }
    return l_names;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
