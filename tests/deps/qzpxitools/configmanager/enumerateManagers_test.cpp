/*
 * Runs the two enumeration functions against a simulated registry and checks which keys reach the
 * caller's map. A test writes registry text through the fixture, calls an enumerator with a map
 * and a status, then inspects both. Most maps start with a marker entry: "stale" has to be gone
 * after a success, which shows that the map is replaced rather than added to, and "kept" has to
 * survive a failure. A key with unusable values is skipped quietly, while a key that cannot be
 * opened fails the call.
 */
#include "deps/qzpxitools/configmanager/enumerateManagers.h"
#include "tests/deps/qzpxitools/configmanager/configFixture.h"

#include <utility>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000;
using qztest::constantOf;
using qztest::detailsOf;
using qztest::tOwnedJsonStatus;

// Both prefixes open a JSON string and leave it open, so each use has to add the rest of the key
// path and the closing quote. Four backslashes in the source are two in the text, which JSON reads
// as one.
const char kWow[] = "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\WOW6432Node\\\\PXISA\\\\Services\\\\";
const char kNative[] = "\"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\PXISA\\\\Services\\\\";

// All three values are REG_DWORD. A test that needs a missing or differently typed version writes
// its value list out by hand.
std::string versions(uint32_t a_pxi2, uint32_t a_pxi4, uint32_t a_pxi6) {
    return "[{\"name\": \"PXI-2Version\", \"type\": \"REG_DWORD\", \"data\": " +
           std::to_string(a_pxi2) +
           "}, {\"name\": \"PXI-4Version\", \"type\": \"REG_DWORD\", \"data\": " +
           std::to_string(a_pxi4) +
           "}, {\"name\": \"PXI-6Version\", \"type\": \"REG_DWORD\", \"data\": " +
           std::to_string(a_pxi6) + "}]";
}

// Each argument holds the type and data members of one value without braces, so a caller picks the
// registry type as well as the content.
std::string triggerManager(const std::string& a_version, const std::string& a_library) {
    return "[{\"name\": \"Version\", " + a_version + "}, {\"name\": \"Library\", " + a_library +
           "}]";
}

using tResourceManagers = std::vector<std::pair<std::string, std::vector<uint32_t>>>;

// Flattens the map, in its own order, into pairs that one EXPECT_EQ can compare and print. On the
// way it checks that each key repeats the m_Name of its entry.
tResourceManagers listOf(const tResourceManagerMap& a_rMap) {
    tResourceManagers l_list;
    for (const auto& [l_key, l_info] : a_rMap) {
        EXPECT_EQ(l_key, l_info.m_Name);
        l_list.push_back(
            {l_key, {l_info.m_Pxi2Version, l_info.m_Pxi4Version, l_info.m_Pxi6Version}});
    }
    return l_list;
}

using EnumerateManagers = qztest::ConfigMachine;

TEST_F(EnumerateManagers, ResourceManagersWithAllThreeVersions) {
    // No6 lacks the third version and Wide stores the first one as REG_QWORD. Neither is in the
    // expected list, so one unusable value drops that manager alone and the call still succeeds.
    // Bytes is accepted: its REG_BINARY data 02 01 is read with the low byte first, which gives
    // 0x102.
    writeRegistry(
        std::string(kWow) + "Resource Managers\\\\beta\": " + versions(1, 2, 3) + "," + kWow +
        "Resource Managers\\\\Alpha\": " + versions(0x10, 0x20, 0xFFFFFFFF) + "," + kWow +
        "Resource Managers\\\\No6\": [{\"name\": \"PXI-2Version\", \"type\": \"REG_DWORD\", "
        "\"data\": 1}, {\"name\": \"PXI-4Version\", \"type\": \"REG_DWORD\", \"data\": 1}]," +
        kWow +
        "Resource Managers\\\\Wide\": [{\"name\": \"PXI-2Version\", \"type\": \"REG_QWORD\", "
        "\"data\": 1}, {\"name\": \"PXI-4Version\", \"type\": \"REG_DWORD\", \"data\": 1}, "
        "{\"name\": \"PXI-6Version\", \"type\": \"REG_DWORD\", \"data\": 1}]," +
        kWow +
        "Resource Managers\\\\Bytes\": [{\"name\": \"PXI-2Version\", \"type\": \"REG_BINARY\", "
        "\"data\": \"0201\"}, {\"name\": \"PXI-4Version\", \"type\": \"REG_DWORD\", \"data\": 4}, "
        "{\"name\": \"PXI-6Version\", \"type\": \"REG_DWORD\", \"data\": 6}]," +
        // Only the 32-bit view counts.
        kNative + "Resource Managers\\\\NativeOnly\": " + versions(1, 1, 1));
    tResourceManagerMap l_map = {{"stale", {}}};
    tOwnedJsonStatus l_status;
    EnumerateResourceManagers(l_map, &l_status.status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    // Byte order: upper case first.
    EXPECT_EQ(listOf(l_map), (tResourceManagers{{"Alpha", {0x10, 0x20, 0xFFFFFFFF}},
                                                {"Bytes", {0x102, 4, 6}},
                                                {"beta", {1, 2, 3}}}));
}

TEST_F(EnumerateManagers, ResourceManagerKeysThatCannotBeOpened) {
    // The closing quote belongs to the string, so the same text serves as the JSON key and as the
    // denied key given to the fixture.
    const std::string l_subkey = std::string(kWow) + "Resource Managers\\\\B\"";
    const struct {
        std::string keys;
        std::string denied;
        // The Win32 error expected in the details: 2, file not found, for the absent key and 5,
        // access denied, for the denied one.
        uint32_t error;
    } kCases[] = {
        {"", "", 2},
        // A subkey that cannot be opened ends the whole list.
        {std::string(kWow) + "Resource Managers\\\\A\": " + versions(1, 2, 3) + "," + l_subkey +
             ": []",
         l_subkey, 5},
    };
    for (const auto& l_case : kCases) {
        writeRegistry(l_case.keys, l_case.denied);
        tResourceManagerMap l_map = {{"kept", {}}};
        tOwnedJsonStatus l_status;
        EnumerateResourceManagers(l_map, &l_status.status);
        EXPECT_EQ(l_status->code, -52008);
        EXPECT_EQ(constantOf(l_status), "kQUOBEStatusOSFault");
        // With start position 0, rfind can match only at the very beginning, so this is a prefix
        // test. What follows the error code is left unchecked.
        EXPECT_EQ(detailsOf(l_status).rfind(",\"internal_error\":{\"api\":\"win32\",\"code\":" +
                                                std::to_string(l_case.error) + ",",
                                            0),
                  0u)
            << l_status.text();
        // In the second case the readable key A must not show up beside the marker, which would
        // make the size 2: a partial list does not reach the caller.
        EXPECT_EQ(l_map.size(), 1u);
    }
}

TEST_F(EnumerateManagers, TriggerManagersWithAnIntegerVersionAndATextLibrary) {
    // Two of the five WOW6432Node keys qualify. A REG_SZ version is accepted when its text is a
    // number, so Digits gives 7, while "three", a REG_DWORD library and an absent library each
    // drop just their own key.
    writeRegistry(
        std::string(kWow) + "Trigger Managers\\\\Zeta\": " +
        triggerManager("\"type\": \"REG_DWORD\", \"data\": 3",
                       "\"type\": \"REG_SZ\", \"data\": \"C:\\\\tm\\\\zeta.dll\"") +
        "," + kWow + "Trigger Managers\\\\Digits\": " +
        triggerManager("\"type\": \"REG_SZ\", \"data\": \"7\"",
                       "\"type\": \"REG_SZ\", \"data\": \"d.dll\"") +
        "," + kWow + "Trigger Managers\\\\TextVersion\": " +
        triggerManager("\"type\": \"REG_SZ\", \"data\": \"three\"",
                       "\"type\": \"REG_SZ\", \"data\": \"t.dll\"") +
        "," + kWow + "Trigger Managers\\\\NumberLibrary\": " +
        triggerManager("\"type\": \"REG_DWORD\", \"data\": 1",
                       "\"type\": \"REG_DWORD\", \"data\": 1") +
        "," + kWow +
        "Trigger Managers\\\\NoLibrary\": [{\"name\": \"Version\", \"type\": \"REG_DWORD\", "
        "\"data\": 1}]," +
        kNative + "Trigger Managers\\\\NativeOnly\": " +
        triggerManager("\"type\": \"REG_DWORD\", \"data\": 1",
                       "\"type\": \"REG_SZ\", \"data\": \"n.dll\"") +
        "");
    tTriggerManagerMap l_map = {{"stale", {}}};
    tOwnedJsonStatus l_status;
    EnumerateTriggerManagers(l_map, &l_status.status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    std::vector<std::string> l_list;
    for (const auto& [l_vendor, l_info] : l_map) {
        // One string per entry lets a single comparison cover order and content. The vendor
        // appears twice because the map key and m_Vendor have to agree.
        l_list.push_back(l_vendor + "|" + l_info.m_Vendor + "|" + l_info.m_Library + "|" +
                         std::to_string(l_info.m_Version));
    }
    EXPECT_EQ(l_list,
              (std::vector<std::string>{"Digits|Digits|d.dll|7", "Zeta|Zeta|C:\\tm\\zeta.dll|3"}));
}

TEST_F(EnumerateManagers, NoTriggerManagersKeyIsAnEmptyList) {
    // The Resource Managers subkey makes the Services key exist, so only the last step of the path
    // is missing. That counts as success with nothing found, and the old content is cleared.
    writeRegistry(std::string(kWow) + "Resource Managers\": []");
    tTriggerManagerMap l_map = {{"stale", {}}};
    tOwnedJsonStatus l_status;
    EnumerateTriggerManagers(l_map, &l_status.status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_TRUE(l_map.empty());
}

TEST_F(EnumerateManagers, NoServicesKeyIsTheDataTreesError) {
    // Here the whole tree is absent, which is an error and not an empty list. The resource manager
    // enumerator answers the same empty registry with -52008, so the two functions do not share
    // one code for it.
    writeRegistry("");
    tTriggerManagerMap l_map = {{"kept", {}}};
    tOwnedJsonStatus l_status;
    EnumerateTriggerManagers(l_map, &l_status.status);
    EXPECT_EQ(l_status->code, -26650);
    EXPECT_EQ(l_map.size(), 1u);
}

TEST_F(EnumerateManagers, NothingHappensOnceTheStatusHoldsAnError) {
    // The registry holds a valid resource manager, so an empty map at the end means that the call
    // returned early, not that it found nothing.
    writeRegistry(std::string(kWow) + "Resource Managers\\\\A\": " + versions(1, 2, 3));
    tResourceManagerMap l_resourceManagers;
    tTriggerManagerMap l_triggerManagers = {{"kept", {}}};
    tOwnedJsonStatus l_status;
    l_status->code = -1;
    EnumerateResourceManagers(l_resourceManagers, &l_status.status);
    EnumerateTriggerManagers(l_triggerManagers, &l_status.status);
    EXPECT_EQ(l_status->code, -1);
    EXPECT_TRUE(l_resourceManagers.empty());
    EXPECT_EQ(l_triggerManagers.size(), 1u);
}

} // namespace
