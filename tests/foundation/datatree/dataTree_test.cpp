/*
 * Opens trees of registry keys through URIs and checks the nodes, attribute values and error texts
 * that come back, against a registry described in JSON. The fixture fills placeholders in that
 * JSON, writes it to a temporary folder, names it in QZ_REGISTRY and reloads the registry before a
 * test starts. Tests then walk from an opened node to its children and attributes, mostly passing
 * the fixture's one status along. A held error turns later calls into no-ops, so a single check of
 * the status at the end covers the calls before it. Expected errors include the source line that
 * raised them, so moving code in the implementation means updating numbers here.
 */
#include "foundation/datatree/iDataTreeManager.h"
#include "foundation/datatree/tRegistryManager.h"
#include "platform/debugout.h"
#include "platform/lasterror.h"
#include "platform/registry.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/FailingNothrowNew.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000;
using qztest::tOwnedJsonStatus;

// Nodes are given back through release instead of delete. unique_ptr skips its deleter for null,
// so a failed open or getChild never reaches release.
struct tReleaser {
    void operator()(iDataTreeManager* a_pNode) const { release(a_pNode); }
};
using tNode = std::unique_ptr<iDataTreeManager, tReleaser>;

// Windows limits a value name to 16383 characters and a key name to 255, so 17000 and 300 exceed
// buffers sized to those limits.
const std::string kLongValueName(17000, 'N');
const std::string kLongKeyName(300, 'K');

// BIG, LONGNAME and LONGKEY are replaced by values larger than the enumeration buffers.
const char* const kRegistry = R"({
  "keys": {
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\Trigger Managers\\Carvell": [
      {"name": "Version", "type": "REG_DWORD", "data": 2},
      {"name": "Library", "type": "REG_SZ", "data": "C:\\Native\\tm.dll"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\PXISA\\Services\\Trigger Managers\\Carvell": [
      {"name": "Version", "type": "REG_SZ", "data": "1"},
      {"name": "Library", "type": "REG_SZ", "data": "C:\\Wow\\tm.dll"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kinds": [
      {"name": "Dec", "type": "REG_SZ", "data": "42"},
      {"name": "Hex", "type": "REG_SZ", "data": "0x10"},
      {"name": "HexUpper", "type": "REG_SZ", "data": "0X1f"},
      {"name": "Octal", "type": "REG_SZ", "data": "010"},
      {"name": "NotOctal", "type": "REG_SZ", "data": "08"},
      {"name": "Letters", "type": "REG_SZ", "data": "12ab"},
      {"name": "Empty", "type": "REG_SZ", "data": ""},
      {"name": "Lead", "type": "REG_SZ", "data": " \t7"},
      {"name": "Trail", "type": "REG_SZ", "data": "7 "},
      {"name": "Plus", "type": "REG_SZ", "data": "+7"},
      {"name": "Minus", "type": "REG_SZ", "data": "-1"},
      {"name": "MinusHex", "type": "REG_SZ", "data": "-0x10"},
      {"name": "Max", "type": "REG_SZ", "data": "4294967295"},
      {"name": "Above", "type": "REG_SZ", "data": "4294967296"},
      {"name": "FarAbove", "type": "REG_SZ", "data": "0x123456789"},
      {"name": "Beyond64", "type": "REG_SZ", "data": "0x1234567890abcdef12345"},
      {"name": "MinusAbove", "type": "REG_SZ", "data": "-4294967296"},
      {"name": "MinusMax", "type": "REG_SZ", "data": "-4294967295"},
      {"name": "ZeroX", "type": "REG_SZ", "data": "0x"},
      {"name": "Sign", "type": "REG_SZ", "data": "-"},
      {"name": "Utf8", "type": "REG_SZ", "data": "\u00c4"},
      {"name": "Dword", "type": "REG_DWORD", "data": 255},
      {"name": "Binary", "type": "REG_BINARY", "data": "01ff"},
      {"name": "Multi", "type": "REG_MULTI_SZ", "data": ["5", "x"]},
      {"name": "MultiText", "type": "REG_MULTI_SZ", "data": ["a"]},
      {"name": "Expand", "type": "REG_EXPAND_SZ", "data": "%X%"},
      {"name": "Qword", "type": "REG_QWORD", "data": "0x1122334455667788"}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Large": [
      {"name": "First", "type": "REG_DWORD", "data": 1},
      {"name": "Big", "type": "REG_BINARY", "data": "BIG"},
      {"name": "LONGNAME", "type": "REG_DWORD", "data": 2},
      {"name": "Last", "type": "REG_DWORD", "data": 3}
    ],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Large\\LONGKEY": [],
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Large\\Short": [],
    "HKEY_CURRENT_USER\\Software\\Dunmore": [
      {"name": "b", "type": "REG_SZ", "data": "x"},
      {"name": "B2", "type": "REG_SZ", "data": "x"},
      {"name": "A", "type": "REG_SZ", "data": "x"}
    ]
  },
  "denied": ["HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Locked"]
})";

// Replaces the first match, case-sensitively, so "BIG" passes over the value name "Big". The
// placeholder must be present: find would otherwise return npos and std::string::replace would
// throw std::out_of_range.
void replace(std::string& a_rText, const std::string& a_from, const std::string& a_to) {
    a_rText.replace(a_rText.find(a_from), a_from.size(), a_to);
}

// The location members of an error and what follows them, the file taken from the status.
std::string errorText(const tOwnedJsonStatus& a_status, const char* a_pConstant, int a_line,
                      const std::string& a_details) {
    // The file path depends on where the sources were built, so it is copied from the status under
    // test. The line number, constant and details still have to match exactly.
    size_t l_length = 0;
    const char* l_file = qzJsonGetString(qzJsonFindMember(a_status.status.text, "file"), &l_length);
    return "{\"error_constant\":\"" + std::string(a_pConstant) + "\",\"file\":\"" +
           std::string(l_file, l_length) + "\",\"line\":" + std::to_string(a_line) +
           ",\"component\":\"vorbex\"" + a_details + "}";
}

// gtest builds a new fixture for each test, so the status and the debug text start out empty every
// time.
class DataTree : public ::testing::Test {
protected:
    // The hook is installed before the reload so that whatever the reload prints lands in m_debug,
    // which the assertion shows on failure. The variable must also be set by then, because the
    // reload is what brings the file in.
    void SetUp() override {
        std::string l_registry = kRegistry;
        // Two hex digits make one byte, so each byte is 0xaa. The test of large entries relies on
        // this when it expects "aa aa " at the start.
        replace(l_registry, "BIG", std::string(40000, 'a')); // 20000 bytes
        replace(l_registry, "LONGNAME", kLongValueName);
        replace(l_registry, "LONGKEY", kLongKeyName);
        setenv("QZ_REGISTRY", m_dir.write("registry.json", l_registry).c_str(), 1);
        qzplat::setDebugOutputHook([this](const char* a_pText) { m_debug += a_pText; });
        ASSERT_EQ(qzplat::regReload(), 0u) << m_debug;
    }
    // The hook captures this and has to be gone before the fixture is destroyed. Unsetting the
    // variable before the reload keeps this test's registry from being loaded again for whatever
    // runs next.
    void TearDown() override {
        qzplat::setDebugOutputHook({});
        unsetenv("QZ_REGISTRY");
        qzplat::regReload();
    }
    // Works on the shared status, so it yields null if an error is already held there. A fatal
    // ASSERT cannot be used in a function that returns a value, which is why callers repeat the
    // null check with ASSERT_NE before using the node.
    tNode open(const std::string& a_uri) {
        tNode l_node(iDataTreeManager::open(a_uri, &m_status.status));
        EXPECT_NE(l_node, nullptr) << a_uri << ": " << m_status.text();
        return l_node;
    }

    qztest::TempFolder m_dir;
    // Errors stay in here until the test ends. A test that provokes one on purpose has to do so
    // after the calls it expects to succeed.
    tOwnedJsonStatus m_status;
    std::string m_debug;
};

TEST_F(DataTree, AddressTable) {
    // Left open on purpose: a row appends the error number, the message and the closing braces,
    // such as 2 for a missing key or 5 for a denied one.
    const std::string kSystemError = ",\"internal_error\":{\"api\":\"win32\",\"code\":";
    const struct {
        const char* uri;
        // Zero marks a row that must open; its constant, line and details are then not looked at.
        int32_t code;
        const char* constant;
        int line;
        std::string details;
    } kCases[] = {
        {"reg://HKEY_LOCAL_MACHINE", 0, "", 0, ""},
        {"reg32://HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services", 0, "", 0, ""},
        {"reg64://HKEY_CURRENT_USER\\Software\\Dunmore", 0, "", 0, ""},
        {"reg://HKEY_LOCAL_MACHINE\\software\\pxisa", 0, "", 0, ""}, // key names ignore case
        {"HKEY_LOCAL_MACHINE", -26657, "kStatusHandlerNotFound", 40,
         ",\"qztramel_debug\":{\"additionalInfo\":\"Could not find separator\",\"URI\":"
         "\"HKEY_LOCAL_MACHINE\"}"},
        {"re", -26657, "kStatusHandlerNotFound", 40,
         ",\"qztramel_debug\":{\"additionalInfo\":\"Could not find separator\",\"URI\":\"re\"}"},
        {"REG://HKEY_LOCAL_MACHINE", -26657, "kStatusHandlerNotFound", 75,
         ",\"qztramel_debug\":{\"additionalInfo\":\"Could not find handler\",\"URI\":"
         "\"REG://HKEY_LOCAL_MACHINE\"}"},
        {"file://C:\\x", -26657, "kStatusHandlerNotFound", 75,
         ",\"qztramel_debug\":{\"additionalInfo\":\"Could not find handler\",\"URI\":"
         "\"file://C:\\\\x\"}"},
        {"reg://hkey_local_machine\\SOFTWARE", -26650, "kStatusFileOpenFault", 377,
         ",\"qztramel_debug\":{\"rootString\":\"hkey_local_machine\"}"},
        {"reg://", -26650, "kStatusFileOpenFault", 377,
         ",\"qztramel_debug\":{\"rootString\":\"\"}"},
        {"reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing", -26650, "kStatusFileOpenFault", 89,
         kSystemError + "2,\"string\":\"The system cannot find the file specified.\\r\\n\"}"},
        {"reg32://HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kinds", -26650, "kStatusFileOpenFault", 89,
         kSystemError + "2,\"string\":\"The system cannot find the file specified.\\r\\n\"}"},
        {"reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Locked", -26650, "kStatusFileOpenFault", 89,
         kSystemError + "5,\"string\":\"Access is denied.\\r\\n\"}"},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.uri);
        // A new status for each row, since an error kept from one row would make the next open
        // return null without trying.
        tOwnedJsonStatus l_status;
        tNode l_node(iDataTreeManager::open(l_case.uri, &l_status.status));
        EXPECT_EQ(l_status->code, l_case.code);
        if (l_case.code == 0) {
            EXPECT_NE(l_node, nullptr);
            // Success must leave no text behind, not even an empty one.
            EXPECT_EQ(l_status->text, nullptr);
        } else {
            EXPECT_EQ(l_node, nullptr);
            EXPECT_EQ(l_status.text(),
                      errorText(l_status, l_case.constant, l_case.line, l_case.details));
        }
    }
}

// Strings are read like a C integer literal: leading blanks and a sign are accepted, "0x" selects
// hex and a leading 0 octal. Anything left over makes the value text, so "08" fails at the 8 and
// "7 " at the blank. Kinds without a number or string form, such as REG_BINARY and REG_QWORD,
// become hex bytes in memory order, each followed by a space.
TEST_F(DataTree, ValueKindTable) {
    const uint32_t kText = tAttributeValue::kKindText;
    const uint32_t kInteger = tAttributeValue::kKindInteger;
    const struct {
        const char* name;
        uint32_t kind;
        // A std::string built with an explicit length, because multi-strings hold embedded NULs.
        // "Multi" is 5, NUL, x, NUL, NUL, which is five bytes, and its number comes from the first
        // string alone.
        std::string text;
        // Stays 0 for text. A minus sign wraps modulo 2^32, so -1 gives 0xFFFFFFFF and -4294967295
        // gives 1. A magnitude above 4294967295 is clamped to 0xFFFFFFFF whatever its sign, which
        // is why -4294967296 does not come out as 0.
        uint32_t value;
    } kCases[] = {
        {"Dec", kInteger, "42", 42},
        {"Hex", kInteger, "0x10", 16},
        {"HexUpper", kInteger, "0X1f", 31},
        {"Octal", kInteger, "010", 8},
        {"NotOctal", kText, "08", 0},
        {"Letters", kText, "12ab", 0},
        {"Empty", kText, "", 0},
        {"Lead", kInteger, " \t7", 7},
        {"Trail", kText, "7 ", 0},
        {"Plus", kInteger, "+7", 7},
        {"Minus", kInteger, "-1", 0xFFFFFFFFu},
        {"MinusHex", kInteger, "-0x10", 0xFFFFFFF0u},
        {"Max", kInteger, "4294967295", 0xFFFFFFFFu},
        {"Above", kInteger, "4294967296", 0xFFFFFFFFu},
        {"FarAbove", kInteger, "0x123456789", 0xFFFFFFFFu},
        {"Beyond64", kInteger, "0x1234567890abcdef12345", 0xFFFFFFFFu},
        {"MinusAbove", kInteger, "-4294967296", 0xFFFFFFFFu},
        {"MinusMax", kInteger, "-4294967295", 1},
        {"ZeroX", kText, "0x", 0},
        {"Sign", kText, "-", 0},
        {"Utf8", kText, "\xc3\x84", 0},
        {"Dword", kInteger, "0xff", 255},
        {"Binary", kText, "01 ff ", 0},
        {"Multi", kInteger, std::string("5\0x\0\0", 5), 5},
        {"MultiText", kText, std::string("a\0\0", 3), 0},
        {"Expand", kText, "25 58 25 00 ", 0},
        {"Qword", kText, "88 77 66 55 44 33 22 11 ", 0},
    };
    tNode l_node = open("reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Kinds");
    ASSERT_NE(l_node, nullptr);
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.name);
        const tAttributeValue l_value = l_node->getAttribute(l_case.name, &m_status.status);
        EXPECT_EQ(l_value.m_Kind, l_case.kind);
        EXPECT_EQ(l_value.m_Text, l_case.text);
        EXPECT_EQ(l_value.m_Value, l_case.value);
        // Calling getU32 on a text value would put an error into the shared status, and the
        // remaining rows would then read back empty.
        if (l_case.kind == kInteger) {
            EXPECT_EQ(l_value.getU32(&m_status.status), l_case.value);
        }
    }
    // An error from any row would still be held here.
    EXPECT_EQ(m_status->code, 0) << m_status.text();
}

TEST_F(DataTree, Reg32AndReg64SeeTheirOwnView) {
    const struct {
        const char* scheme;
        uint32_t version;
        const char* library;
    } kCases[] = {{"reg32://", 1, "C:\\Wow\\tm.dll"},
                  {"reg64://", 2, "C:\\Native\\tm.dll"},
                  {"reg://", 2, "C:\\Native\\tm.dll"}};
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.scheme);
        tNode l_services =
            open(std::string(l_case.scheme) + "HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services");
        ASSERT_NE(l_services, nullptr);
        // Going down one level at a time checks that a child stays in its parent's view; a child
        // of a reg32 node that fell back to the other view would report version 2.
        tNode l_managers(l_services->getChild("Trigger Managers", &m_status.status));
        ASSERT_NE(l_managers, nullptr) << m_status.text();
        ASSERT_EQ(l_managers->getChildNames(&m_status.status), std::vector<std::string>{"Carvell"});
        tNode l_manager(l_managers->getChild("Carvell", &m_status.status));
        ASSERT_NE(l_manager, nullptr) << m_status.text();
        EXPECT_EQ(l_manager->getAttribute("Version", &m_status.status).getU32(&m_status.status),
                  l_case.version);
        EXPECT_EQ(l_manager->getAttribute("Library", &m_status.status).m_Text, l_case.library);
        EXPECT_EQ(m_status->code, 0) << m_status.text();
    }
}

// The registry itself ignores case in value names too, so the exact match on attributes is a rule
// of the tree and not of the system below it.
TEST_F(DataTree, KeyNamesIgnoreCaseButAttributeNamesDoNot) {
    tNode l_node = open("reg://HKEY_LOCAL_MACHINE\\software\\PXISA\\services");
    ASSERT_NE(l_node, nullptr);
    // getChild accepts a path of several keys, not just a direct child.
    tNode l_manager(l_node->getChild("trigger managers\\CARVELL", &m_status.status));
    ASSERT_NE(l_manager, nullptr) << m_status.text();
    EXPECT_EQ(l_manager->getAttribute("Version", &m_status.status).m_Value, 2u);
    // Fatal, so that the error examined below can only come from the lookup of "version".
    ASSERT_EQ(m_status->code, 0);

    // A missing attribute yields an empty text value, the same as an attribute that is really
    // empty. The status is what tells them apart.
    const tAttributeValue l_missing = l_manager->getAttribute("version", &m_status.status);
    EXPECT_EQ(l_missing.m_Kind, tAttributeValue::kKindText);
    EXPECT_EQ(l_missing.m_Text, "");
    EXPECT_EQ(m_status->code, -26653);
    EXPECT_EQ(m_status.text(), errorText(m_status, "kStatusAttributeNotFound", 182,
                                         ",\"qztramel_debug\":{\"attributeName\":\"version\"}"));
}

TEST_F(DataTree, AttributeNamesInByteOrder) {
    tNode l_node = open("reg://HKEY_CURRENT_USER\\Software\\Dunmore");
    ASSERT_NE(l_node, nullptr);
    // The registry lists b, B2, A. By byte value capitals come before small letters, so B2 (0x42)
    // precedes b (0x62); an order that ignored case would give A, b, B2.
    EXPECT_EQ(l_node->getAttributeNames(&m_status.status),
              (std::vector<std::string>{"A", "B2", "b"}));
}

// In the JSON both oversized values stand before "Last" and the long key before "Short", so an
// enumeration that gave up at an entry too big for its buffer would lose the names after it.
TEST_F(DataTree, EntriesLargerThanTheBuffersDoNotEndTheEnumeration) {
    tNode l_node = open("reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Large");
    ASSERT_NE(l_node, nullptr);
    EXPECT_EQ(l_node->getAttributeNames(&m_status.status),
              (std::vector<std::string>{"Big", "First", "Last", kLongValueName}));
    const tAttributeValue l_big = l_node->getAttribute("Big", &m_status.status);
    // Each byte takes three characters, two digits and a space, so 20000 bytes become 60000
    // characters.
    EXPECT_EQ(l_big.m_Text.size(), 3u * 20000);
    EXPECT_EQ(l_big.m_Text.substr(0, 6), "aa aa ");
    EXPECT_EQ(l_node->getAttribute(kLongValueName, &m_status.status).m_Value, 2u);
    EXPECT_EQ(l_node->getAttribute("Last", &m_status.status).m_Value, 3u);
    EXPECT_EQ(l_node->getChildNames(&m_status.status),
              (std::vector<std::string>{kLongKeyName, "Short"}));
    EXPECT_EQ(m_status->code, 0) << m_status.text();
}

// A missing key reports differently here than in open: kStatusChildNotFound with the full path
// from the root, not kStatusFileOpenFault with the system error. Backslashes appear doubled
// because the path is escaped for JSON.
TEST_F(DataTree, MissingChildIsChildNotFound) {
    tNode l_node = open("reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA");
    ASSERT_NE(l_node, nullptr);
    EXPECT_EQ(l_node->getChild("Nothing", &m_status.status), nullptr);
    EXPECT_EQ(m_status->code, -26654);
    EXPECT_EQ(m_status.text(),
              errorText(m_status, "kStatusChildNotFound", 225,
                        ",\"qztramel_debug\":{\"childKey\":"
                        "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\PXISA\\\\Nothing\"}"));
}

// Needs no node: a fresh value has the text kind, reported as "_type":0. The 0 that getU32 returns
// is also a valid number, so callers have to look at the status.
TEST_F(DataTree, TextAttributeIsNoInteger) {
    tAttributeValue l_value;
    l_value.m_Text = "C:\\tm.dll";
    EXPECT_EQ(l_value.getU32(&m_status.status), 0u);
    EXPECT_EQ(m_status->code, -26656);
    EXPECT_EQ(m_status.text(), errorText(m_status, "kStatusIncorrectDataType", 120,
                                         ",\"qztramel_debug\":{\"additionalInfo\":\"Value type is "
                                         "not an integer\",\"_type\":0}"));
}

// The node is opened first, because open would return null once the error is in place. The calls
// below are chosen so that real work would show: the child exists, the integer holds 5, and
// looking up "Missing" would raise an error of its own.
TEST_F(DataTree, ErrorAlreadyHeldMakesEveryCallANoOp) {
    tNode l_node = open("reg://HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services");
    ASSERT_NE(l_node, nullptr);
    const tQzStatusLocation kEarlier = {"earlier", 7, "vorbex", "qzquobeerr_osFault"};
    ASSERT_TRUE(qzStatusSetError(&m_status.status, -52008, &kEarlier));
    const std::string l_before = m_status.text();

    EXPECT_EQ(iDataTreeManager::open("reg://HKEY_LOCAL_MACHINE", &m_status.status), nullptr);
    EXPECT_EQ(l_node->getChild("Trigger Managers", &m_status.status), nullptr);
    EXPECT_TRUE(l_node->getChildNames(&m_status.status).empty());
    EXPECT_EQ(l_node->getAttribute("Missing", &m_status.status).m_Text, "");
    tAttributeValue l_integer{tAttributeValue::kKindInteger, "5", 5};
    EXPECT_EQ(l_integer.getU32(&m_status.status), 0u);
    // Comparing the whole text shows that nothing was replaced or appended, which the code alone
    // would not reveal.
    EXPECT_EQ(m_status.text(), l_before);
}

// The inner block limits the allocation failure to the open call, so it has ended before the
// status is examined. The address is one that opens normally, which leaves memory as the reason
// for the null.
TEST_F(DataTree, ExhaustedMemoryWhenMakingANode) {
    {
        qztest::ScopedNothrowNewFailure l_failure;
        EXPECT_EQ(iDataTreeManager::open("reg://HKEY_LOCAL_MACHINE", &m_status.status), nullptr);
    }
    EXPECT_EQ(m_status->code, -52000);
    EXPECT_EQ(m_status.text(), errorText(m_status, "kQUOBEStatusMemoryFull", 407, ""));
}

// A scheme registered later is searched first, and is gone again with its registration.
class tFixedHandler : public iDataTreeManager::iHandlerRegistration {
public:
    tFixedHandler() : iHandlerRegistration("reg://") {}
    // Records the path it is given, which is the URI without its scheme, and declines by returning
    // null without setting an error. The shared status therefore stays usable for the open that
    // follows.
    iDataTreeManager* createManager(const std::string& a_rPath, tQzJsonStatus*) override {
        m_paths.push_back(a_rPath);
        return nullptr;
    }
    std::vector<std::string> m_paths;
};

// The list runs from the newest registration to the oldest, and a scheme may occur twice, in which
// case the newer handler wins. The exact comparison means that another handler linked into this
// test program would have to be added to the expected names.
TEST_F(DataTree, LatestRegistrationIsSearchedFirst) {
    std::vector<std::string> l_schemes;
    for (auto* l_p = iDataTreeManager::iHandlerRegistration::first(); l_p; l_p = l_p->next()) {
        l_schemes.push_back(l_p->scheme());
    }
    EXPECT_EQ(l_schemes, (std::vector<std::string>{"reg64://", "reg32://", "reg://"}));
    {
        tFixedHandler l_handler;
        EXPECT_EQ(iDataTreeManager::open("reg://HKEY_USERS", &m_status.status), nullptr);
        EXPECT_EQ(l_handler.m_paths, std::vector<std::string>{"HKEY_USERS"});
    }
    tNode l_node = open("reg://HKEY_USERS");
    EXPECT_NE(l_node, nullptr);
}

} // namespace
