// The hardware-description database over description files written by each test.
//
// The install and chassis-description paths are cached for the whole process once found, so
// the tests of one process share one pair of folders, emptied before each test. The registry
// stores the install path without a trailing separator and the chassis path with a backslash.
#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/pxidrivertools/filesystem.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace hw = nQZPXISYSEXPERT_4_0_1;
namespace tools = nQzPxiDriverTools_1_0;
using hw::cRavlDeviceDbManager;
using nQZQUOBES100::tStatus;
using tools::cIniFile;

using qztest::kPxisaKey32;

// Each folder constant ends in a slash because the fixture's write joins folder and file name as
// plain text. The first three sit below the registered install path, while the chassis
// descriptions have a root of their own.
constexpr char kControllers[] = "install/Hardware Descriptions/Controllers/";
constexpr char kPxieChassis[] = "install/PXIe Chassis/";
constexpr char kSystemModules[] = "install/PXIe System Modules/";
constexpr char kChassis[] = "chassis/";

// Builds the JSON array for one string value of a registry key. The data is escaped because a
// Windows path holds backslashes, which JSON would otherwise read as escape sequences.
std::string value(const char* a_pName, const std::string& a_data) {
    return R"([{"name": ")" + std::string(a_pName) + R"(", "type": "REG_SZ", "data": ")" +
           qztest::jsonEscaped(a_data) + R"("}])";
}

// The two flags steer which kind accepts the file. With a trigger bus list, a star list makes it
// fit kind 1024 and a missing star list makes it fit kind 2048; without a trigger bus list neither
// kind takes it.
std::string chassisText(const std::string& a_vendor, const std::string& a_model, bool a_star,
                        bool a_triggerBus = true) {
    std::string l_text = "[Chassis]\nVendor = " + a_vendor + "\nModel = " + a_model +
                         "\nQZChassisArch = 3\nSlotList = 1,2,3\n";
    if (a_star) {
        l_text += "StarSystemTimingSetList = 2,3\n";
    }
    if (a_triggerBus) {
        l_text += "TriggerBusList = 1\n";
    }
    return l_text;
}

// The text ends inside the Chassis section, so a caller can append further keys to that section,
// as the duplicate-pair test does with Origin.
std::string driverText(const std::string& a_model) {
    return "[Chassis]\nVendor = Carvell\nModel = " + a_model + "\n";
}

std::string pxi1Text(const std::string& a_model) {
    return "[Controller]\nType = Embedded\nVendor = Carvell\nModel = " + a_model +
           "\n[Embedded]\nPCISlotPath = MR00:08\n";
}

// Embedded and remote modules share one folder, so ModuleStyle is what separates kind 256 from
// kind 512.
std::string pxieEmbeddedText(const std::string& a_model) {
    return "[ModuleParams]\nModuleStyle = Embedded\n[ModuleId]\nVendor = Carvell\nModel = " +
           a_model + "\nGPIBPortSlotPath = MR00:1C\n";
}

std::string remoteText(const std::string& a_model) {
    return "[ModuleParams]\nModuleStyle = Remote\n[ModuleId]\nVendor = Carvell\nModel = " +
           a_model + "\n[UpstreamPort]\nTraversalMap = d0f0\n";
}

// What a description found is, by its run-time type.
std::string classOf(cIniFile* a_pDevice) {
    // A dynamic_cast of a null pointer yields null, so a null device passes all five tests and is
    // told apart in the last line.
    if (dynamic_cast<hw::cChassisDescIni*>(a_pDevice) != nullptr) {
        return "chassis";
    }
    if (dynamic_cast<hw::cPxieChassisDriverDescIni*>(a_pDevice) != nullptr) {
        return "driver";
    }
    if (dynamic_cast<hw::cPxi1EmbeddedControllerIni*>(a_pDevice) != nullptr) {
        return "pxi1";
    }
    if (dynamic_cast<hw::cPxieEmbeddedControllerIni*>(a_pDevice) != nullptr) {
        return "pxie";
    }
    if (dynamic_cast<hw::cPxieRemoteControllerIni*>(a_pDevice) != nullptr) {
        return "remote";
    }
    return a_pDevice == nullptr ? "none" : "other";
}

// Runs first in a shared process, while no test has filled the install-path cache yet.
TEST(DeviceDbWithoutInstallPath, EveryKindFails) {
    // The chassis folder exists and holds a file that would fit kind 1024, so the failure expected
    // below can come from nothing but the absent install path.
    qztest::TempFolder l_folder;
    const std::string l_chassis = l_folder.write("chassis/a.ini", chassisText("V", "M", true));
    qztest::useRegistry(
        l_folder, std::string("{\"keys\": {\"") + kPxisaKey32 +
                      "\": " + value("ChassisDescriptionFilePath", l_folder / "chassis") + "}}");
    tStatus l_probe;
    // The path getter gives an empty text when nothing is found. A non-empty one means the
    // process-wide cache is already filled, and the registry set above can no longer make the
    // lookups fail. The probe has its own status so that its error does not reach the manager's
    // constructor.
    if (*hw::cPxiFilePaths::GetPxiInstallPath(true, &l_probe) != '\0') {
        GTEST_SKIP() << "an earlier test of this process cached the install path";
    }
    tStatus l_status;
    cRavlDeviceDbManager l_db(&l_status);
    // The chassis kinds 1024 and 2048 are expected to fail too, although their own folder is
    // registered: without an install path no kind loads.
    for (const uint32_t l_kind : {2u, 16u, 256u, 512u, 1024u, 2048u}) {
        tStatus l_findStatus;
        cIniFile* l_pDevice = nullptr;
        l_db.FindDevice(l_kind, "V", "M", &l_pDevice, &l_findStatus);
        EXPECT_EQ(tStatus::kResourceNotFound, l_findStatus.code) << l_kind;
        EXPECT_EQ(nullptr, l_pDevice);
    }
    qztest::clearRegistry();
}

// Fixture with one temporary root for the process and a new manager for each test. Emptying the
// folders resets the input, and replacing the manager drops the kinds the previous test loaded;
// both are needed for tests to be independent.
class DeviceDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite can be set up more than once in a process, for example when googletest repeats
        // the run. The root must then stay the same, because the cached paths still point into it.
        if (!s_pRoot) {
            s_pRoot = std::make_unique<qztest::TempFolder>();
        }
        // Only the 32-bit view holds the install path the database reads.
        qztest::useRegistry(
            *s_pRoot,
            std::string("{\"keys\": {\"") + qztest::kInstallKey32 +
                "\": " + value("Path", *s_pRoot / "install") + ", \"" + qztest::kInstallKey +
                "\": " + value("Path", *s_pRoot / "native") + ", \"" + kPxisaKey32 +
                "\": " + value("ChassisDescriptionFilePath", *s_pRoot / "chassis" + "\\") + "}}");
    }
    // The root is deliberately left in place here, since the cached paths outlive the suite's
    // registry.
    static void TearDownTestSuite() { qztest::clearRegistry(); }

    void SetUp() override {
        // The folders themselves go, not just their files. A test that writes nothing to a folder
        // therefore sees it missing, which the database reports differently from an empty one.
        for (const char* l_pFolder : {"install", "native", "chassis"}) {
            fs::remove_all(s_pRoot->path() / l_pFolder);
        }
        tStatus l_status;
        m_pDb = std::make_unique<cRavlDeviceDbManager>(&l_status);
        // A manager built on a failed status refuses all lookups, so going on after a failure here
        // would only produce misleading results.
        ASSERT_EQ(0, l_status.code);
    }

    static std::string write(const std::string& a_folder, const std::string& a_name,
                             const std::string& a_text) {
        return s_pRoot->write(a_folder + a_name, a_text);
    }
    static fs::path folder(const std::string& a_folder) { return s_pRoot->path() / a_folder; }

    // FindDevice on the test's manager: the code, and the description in *a_ppDevice.
    int32_t find(uint32_t a_mask, const char* a_pModel, cIniFile** a_ppDevice = nullptr,
                 const char* a_pVendor = "Carvell") {
        // Starting from null makes the check below meaningful: a lookup that fails must leave the
        // pointer untouched. The caller's pointer is then overwritten either way, with null on
        // failure.
        cIniFile* l_pDevice = nullptr;
        tStatus l_status;
        m_pDb->FindDevice(a_mask, a_pVendor, a_pModel, &l_pDevice, &l_status);
        if (a_ppDevice != nullptr) {
            *a_ppDevice = l_pDevice;
        }
        // Every lookup made through this helper also checks that code 0 and a non-null description
        // come together.
        EXPECT_EQ(l_status.code == 0, l_pDevice != nullptr);
        return l_status.code;
    }

    // The pairs of a mask as "vendor/model" texts.
    std::vector<std::string> list(uint32_t a_mask, int32_t a_code = 0) {
        // The expected code is checked in here, so callers that care about nothing but the code
        // can ignore the returned names.
        cRavlDeviceDbManager::tDeviceList l_list;
        tStatus l_status;
        m_pDb->GetDeviceList(a_mask, l_list, &l_status);
        EXPECT_EQ(a_code, l_status.code);
        std::vector<std::string> l_names;
        for (const auto& [l_pVendor, l_pModel] : l_list) {
            l_names.push_back(std::string(l_pVendor) + "/" + l_pModel);
        }
        return l_names;
    }

    // Static, because the install and chassis paths are cached per process and must keep naming
    // existing folders for later tests.
    static std::unique_ptr<qztest::TempFolder> s_pRoot;
    // The descriptions handed out belong to the database; no test here deletes one.
    std::unique_ptr<cRavlDeviceDbManager> m_pDb;
};

std::unique_ptr<qztest::TempFolder> DeviceDb::s_pRoot;

// One row of the lookup table. A mask can be the sum of several kinds, such as 258 for 256 and 2.
struct tLookup {
    uint32_t mask;
    const char* vendor;
    const char* model;
    int32_t code;
    const char* found; // classOf the result
};

// Names the failing row in the test output. It stands in the same namespace as tLookup so that
// argument-dependent lookup finds it from within googletest's templates.
std::ostream& operator<<(std::ostream& a_rOut, const tLookup& a_lookup) {
    return a_rOut << "mask " << a_lookup.mask << " " << a_lookup.vendor << "/" << a_lookup.model;
}

TEST_F(DeviceDb, EachKindFindsOnlyTheFilesItAccepts) {
    write(kControllers, "pxi1.ini", pxi1Text("PXI-8100"));
    // A controller of type Remote does not fit kind 2. It must be passed over without failing the
    // kind, or the PXI-8100 lookups below would return an error.
    write(kControllers, "broken.ini", "[Controller]\nType = Remote\n");
    write(kPxieChassis, "driver.ini", driverText("PXIe-1092"));
    write(kSystemModules, "embedded.ini", pxieEmbeddedText("PXIe-8880"));
    write(kSystemModules, "remote.ini", remoteText("PXIe-8301"));
    write(kChassis, "star.ini", chassisText("Carvell", "PXIe-1085", true));
    write(kChassis, "plain.ini", chassisText("Carvell", "PXI-1042", false));
    // These two lack a trigger bus list, one with and one without the star list, so they show that
    // both chassis kinds require it.
    write(kChassis, "notrigger.ini", chassisText("Carvell", "PXI-1000", true, false));
    write(kChassis, "notrigger2.ini", chassisText("Carvell", "PXI-1001", false, false));
    // This file lies under the path from the other registry view. Finding it would mean that the
    // database had read the wrong install key.
    write("native/PXIe Chassis/", "native.ini", driverText("Native"));

    constexpr int32_t kNotFound = hw::kDeviceDbStatusNotFound;
    // The rows cover a hit for each kind, files in the shared module and chassis folders asked for
    // under the neighbouring kind, a search that goes on from 256 to 2, a vendor that differs only
    // in case, and an empty mask, which counts as not found.
    const tLookup l_lookups[] = {
        {2, "Carvell", "PXI-8100", 0, "pxi1"},
        {16, "Carvell", "PXIe-1092", 0, "driver"},
        {256, "Carvell", "PXIe-8880", 0, "pxie"},
        {512, "Carvell", "PXIe-8880", kNotFound, "none"},
        {512, "Carvell", "PXIe-8301", 0, "remote"},
        {256, "Carvell", "PXIe-8301", kNotFound, "none"},
        {1024, "Carvell", "PXIe-1085", 0, "chassis"},
        {2048, "Carvell", "PXIe-1085", kNotFound, "none"},
        {2048, "Carvell", "PXI-1042", 0, "chassis"},
        {1024, "Carvell", "PXI-1042", kNotFound, "none"},
        {1024 + 2048, "Carvell", "PXI-1000", kNotFound, "none"},
        {1024 + 2048, "Carvell", "PXI-1001", kNotFound, "none"},
        {256 + 2, "Carvell", "PXI-8100", 0, "pxi1"},
        {16, "Carvell", "PXI-1042", kNotFound, "none"},
        {16, "carvell", "PXIe-1092", kNotFound, "none"},
        {16, "Carvell", "Native", kNotFound, "none"},
        {0, "Carvell", "PXIe-1092", kNotFound, "none"},
    };
    for (const tLookup& l_lookup : l_lookups) {
        cIniFile* l_pDevice = nullptr;
        // A fresh status per row is required: a lookup given a status that already holds an error
        // does nothing.
        tStatus l_status;
        m_pDb->FindDevice(l_lookup.mask, l_lookup.vendor, l_lookup.model, &l_pDevice, &l_status);
        // Files left out leave no trace in the status.
        EXPECT_EQ(l_lookup.code, l_status.code) << l_lookup;
        EXPECT_EQ(l_lookup.found, classOf(l_pDevice)) << l_lookup;
    }
    // Kind 512 is higher than 256, so the remote controller is listed before the embedded one.
    EXPECT_EQ((std::vector<std::string>{"Carvell/PXIe-8301", "Carvell/PXIe-8880"}),
              list(512 + 256));
}

TEST_F(DeviceDb, TheFileEnumeratedFirstKeepsItsPair) {
    // Both files give the same vendor and model; Origin is the one key that tells which of them
    // was kept.
    write(kPxieChassis, "a.ini", driverText("PXIe-1092") + "Origin = a\n");
    write(kPxieChassis, "b.ini", driverText("PXIe-1092") + "Origin = b\n");
    cIniFile* l_pDevice = nullptr;
    ASSERT_EQ(0, find(16, "PXIe-1092", &l_pDevice));
    std::string l_origin;
    tStatus l_status;
    l_pDevice->GetString("Chassis", "Origin", l_origin, &l_status);
    EXPECT_EQ("a", l_origin);
    // The second file adds no duplicate entry to the list either.
    EXPECT_EQ((std::vector<std::string>{"Carvell/PXIe-1092"}), list(16));
}

TEST_F(DeviceDb, ASearchLoadsALowerKindOnlyWhenItGetsThere) {
    // No controllers folder: loading kind 2 fails with the enumeration's code.
    write(kSystemModules, "embedded.ini", pxieEmbeddedText("PXIe-8880"));
    // Kinds are searched from the highest down. The pair is found in 256, so kind 2 and its
    // missing folder are never touched; the next call misses in 256, moves on to 2 and gets the
    // error.
    EXPECT_EQ(0, find(256 + 2, "PXIe-8880"));
    EXPECT_EQ(tools::kStatusSearchFailed, find(256 + 2, "PXI-8100"));
    // Bits that are not kinds fail when the search reaches them.
    write(kPxieChassis, "driver.ini", driverText("PXIe-1092"));
    // Here 16 is searched before 4, so the hit hides the invalid bit. With a model that 16 does
    // not have, the search arrives at 4 and fails.
    EXPECT_EQ(0, find(16 + 4, "PXIe-1092"));
    EXPECT_EQ(hw::kDeviceDbStatusNotAKind, find(16 + 4, "Other"));
    EXPECT_EQ(hw::kDeviceDbStatusNotAKind, find(1, "PXIe-1092"));
    list(8, hw::kDeviceDbStatusNotAKind);

    // The kind that failed stays unloaded and is tried again.
    write(kControllers, "pxi1.ini", pxi1Text("PXI-8100"));
    // Same manager and same call as the one that failed above, which shows that a failed load is
    // not remembered.
    EXPECT_EQ(0, find(256 + 2, "PXI-8100"));
}

TEST_F(DeviceDb, AnEmptyFolderIsALoadedEmptyKind) {
    fs::create_directories(folder(kPxieChassis));
    // With the folder present but empty, the lookup ends in plain not found instead of the search
    // error a missing folder gives.
    EXPECT_EQ(hw::kDeviceDbStatusNotFound, find(16, "PXIe-1092"));
    fs::create_directories(folder(kControllers));
    // Listing is where the empty folder shows: the call returns the no-matching-file code and adds
    // no pairs. Kind 2 is loaded for the first time by this call.
    EXPECT_TRUE(list(2, tools::kStatusNoMatchingFile).empty());
}

TEST_F(DeviceDb, AChassisWithoutVendorFailsItsKindOnEveryVisit) {
    write(kChassis, "novendor.ini",
          "[Chassis]\nModel = M\nStarSystemTimingSetList = 1\n"
          "TriggerBusList = 1\n");
    write(kChassis, "plain.ini", chassisText("Carvell", "PXI-1042", false));
    constexpr int32_t kKeyMissing = tools::kIniStatusKeyMissing;
    // The file has the star and trigger lists, so it fits kind 1024, and only then is its vendor
    // found missing. That fails the whole kind instead of skipping the file. The repeated call
    // guards against a half-loaded kind being taken as loaded.
    EXPECT_EQ(kKeyMissing, find(1024, "M"));
    EXPECT_EQ(kKeyMissing, find(1024, "M"));
    // Kind 2048 is visited first and loads, yet the list call still reports the error met at 1024.
    list(2048 + 1024, kKeyMissing);
    // The file does not fit the other kind, which loads.
    EXPECT_EQ(0, find(2048, "PXI-1042"));
    EXPECT_EQ((std::vector<std::string>{"Carvell/PXI-1042"}), list(2048));
}

TEST_F(DeviceDb, ANewFileIsFoundOnceTheFolderTimeChanges) {
    using namespace std::chrono_literals;
    write(kPxieChassis, "a.ini", driverText("A"));
    const fs::path l_folder = folder(kPxieChassis);
    // Folder times are set by hand from this value on. Relying on the clock would be fragile,
    // since two quick writes may get the same time stamp.
    const fs::file_time_type l_loaded = fs::last_write_time(l_folder);
    cIniFile* l_pA = nullptr;
    ASSERT_EQ(0, find(16, "A", &l_pA));

    // Without a new folder time the folder is not read again.
    write(kPxieChassis, "b.ini", driverText("B"));
    // Adding b.ini may have moved the folder time; putting the old value back hides the change
    // from the database.
    fs::last_write_time(l_folder, l_loaded);
    EXPECT_EQ(hw::kDeviceDbStatusNotFound, find(16, "B"));

    fs::last_write_time(l_folder, l_loaded + 10s);
    EXPECT_EQ(0, find(16, "B"));

    // A removed file stays; its object is still the one handed out first.
    fs::remove(l_folder / "a.ini");
    fs::last_write_time(l_folder, l_loaded + 20s);
    cIniFile* l_pStill = nullptr;
    EXPECT_EQ(0, find(16, "A", &l_pStill));
    // Reloading must add to what is loaded and not replace it, because callers may still hold
    // pointers from earlier lookups.
    EXPECT_EQ(l_pA, l_pStill);
    EXPECT_EQ((std::vector<std::string>{"Carvell/A", "Carvell/B"}), list(16));
}

TEST_F(DeviceDb, ACheckOnceScopeChecksEachKindOnceOnItsThreadOnly) {
    using namespace std::chrono_literals;
    write(kPxieChassis, "a.ini", driverText("A"));
    const fs::path l_folder = folder(kPxieChassis);
    const fs::file_time_type l_loaded = fs::last_write_time(l_folder);
    {
        const hw::cRavlDeviceDbManager::tCheckOnceScope l_outer;
        // This first lookup in the scope loads the kind and uses up its single check. The later
        // folder time is therefore not noticed on this thread while the scope lasts.
        ASSERT_EQ(0, find(16, "A"));
        write(kPxieChassis, "b.ini", driverText("B"));
        fs::last_write_time(l_folder, l_loaded + 10s);
        {
            const hw::cRavlDeviceDbManager::tCheckOnceScope l_inner;
            // An inner scope does not grant a new check, and the same lookup after it shows that
            // its end does not close the outer scope.
            EXPECT_EQ(hw::kDeviceDbStatusNotFound, find(16, "B"));
        }
        EXPECT_EQ(hw::kDeviceDbStatusNotFound, find(16, "B"));
        // Another thread checks as ever.
        int32_t l_elsewhere = -1;
        // The join makes the write to l_elsewhere visible before it is read. The start value -1
        // cannot be mistaken for success.
        std::thread([&] { l_elsewhere = find(16, "B"); }).join();
        EXPECT_EQ(0, l_elsewhere);
    }
    write(kPxieChassis, "c.ini", driverText("C"));
    fs::last_write_time(l_folder, l_loaded + 20s);
    // With the outer scope gone, this thread looks at the folder time again and picks up the new
    // file.
    EXPECT_EQ(0, find(16, "C"));
}

TEST_F(DeviceDb, AListIsAppendedHighestKindFirstInByteOrder) {
    write(kChassis, "1.ini", chassisText("Carvell", "PXIe-1085", true));
    write(kChassis, "2.ini", chassisText("alpha", "X", false));
    write(kChassis, "3.ini", chassisText("Bravo", "Z", false));
    write(kChassis, "4.ini", chassisText("Bravo", "Y", false));

    // The list starts with one entry to prove that the call appends instead of clearing.
    cRavlDeviceDbManager::tDeviceList l_list{{"kept", "first"}};
    tStatus l_status;
    m_pDb->GetDeviceList(1024 + 2048, l_list, &l_status);
    ASSERT_EQ(0, l_status.code);
    // One kept entry, three of kind 2048 and one of kind 1024. The assert also protects the
    // indexing below from a list of another length.
    ASSERT_EQ(5u, l_list.size());
    // In byte order the capital B (0x42) precedes the small a (0x61), so Bravo comes before alpha,
    // and within Bravo Y precedes Z. Carvell is last despite its capital C, because it belongs to
    // the lower kind 1024.
    const std::vector<std::pair<std::string, std::string>> l_expected{{"kept", "first"},
                                                                      {"Bravo", "Y"},
                                                                      {"Bravo", "Z"},
                                                                      {"alpha", "X"},
                                                                      {"Carvell", "PXIe-1085"}};
    for (size_t l_at = 0; l_at < l_list.size(); ++l_at) {
        EXPECT_EQ(l_expected[l_at].first, l_list[l_at].first);
        EXPECT_EQ(l_expected[l_at].second, l_list[l_at].second);
    }
    // The texts are the database's own and stay where they are.
    cRavlDeviceDbManager::tDeviceList l_again;
    m_pDb->GetDeviceList(2048, l_again, &l_status);
    ASSERT_EQ(3u, l_again.size());
    // The indexes differ by one because the first list begins with the kept entry: 1 matches 0 and
    // 3 matches 2.
    EXPECT_EQ(l_list[1].first, l_again[0].first);
    EXPECT_EQ(l_list[3].second, l_again[2].second);
}

TEST_F(DeviceDb, HeldErrorsAndMissingResultChangeNothing) {
    write(kPxieChassis, "a.ini", driverText("A"));
    tStatus l_failed;
    l_failed.setCode(-1, "vorbex", "earlier", 1);
    cIniFile* l_pDevice = nullptr;
    // The pair exists, so without the held error this lookup would succeed and set the pointer.
    m_pDb->FindDevice(16, "Carvell", "A", &l_pDevice, &l_failed);
    cRavlDeviceDbManager::tDeviceList l_list;
    m_pDb->GetDeviceList(16, l_list, &l_failed);
    EXPECT_EQ(-1, l_failed.code);
    EXPECT_EQ(nullptr, l_pDevice);
    EXPECT_TRUE(l_list.empty());

    tStatus l_status;
    // A null result pointer is allowed; the call then tells by its code alone whether the pair
    // exists.
    m_pDb->FindDevice(16, "Carvell", "A", nullptr, &l_status);
    EXPECT_EQ(0, l_status.code);
}

TEST_F(DeviceDb, AManagerBuiltOnAFailedStatusHasNoLockAndRefusesLookups) {
    write(kPxieChassis, "a.ini", driverText("A"));
    tStatus l_failed;
    l_failed.setCode(-1, "vorbex", "earlier", 1);
    cRavlDeviceDbManager l_db(&l_failed);
    tStatus l_status;
    cIniFile* l_pDevice = nullptr;
    // The new status is free of errors, so the refusal comes from the manager itself: the failure
    // at construction stays with it.
    l_db.FindDevice(16, "Carvell", "A", &l_pDevice, &l_status);
    EXPECT_EQ(hw::kDeviceDbStatusNoManager, l_status.code);
    EXPECT_EQ(nullptr, l_pDevice);
}

TEST_F(DeviceDb, StaticFormsUseTheProcessWideInstance) {
    write(kPxieChassis, "a.ini", driverText("A"));
    write(kChassis, "plain.ini", chassisText("Carvell", "PXI-1042", false));
    cIniFile* l_pDevice = nullptr;
    cRavlDeviceDbManager::tDeviceList l_list;
    tStatus l_none;
    // No instance exists at this point. The test depends on that, which is why tests that create
    // the instance also destroy it before they end.
    cRavlDeviceDbManager::FindDeviceStatic(16, "Carvell", "A", &l_pDevice, &l_none);
    EXPECT_EQ(hw::kDeviceDbStatusNoManager, l_none.code);
    EXPECT_EQ(hw::kDeviceDbNoManagerLine, l_none.line);
    tStatus l_noList;
    cRavlDeviceDbManager::GetDeviceListStatic(2048, l_list, &l_noList);
    EXPECT_EQ(hw::kDeviceDbStatusNoManager, l_noList.code);

    tStatus l_status;
    cRavlDeviceDbManager::CreateInstance(&l_status);
    const std::shared_ptr<cRavlDeviceDbManager> l_pFirst = cRavlDeviceDbManager::GetInstance();
    ASSERT_NE(nullptr, l_pFirst);
    // A second creation must keep the existing instance, otherwise descriptions already handed out
    // could lose their owner.
    cRavlDeviceDbManager::CreateInstance(&l_status);
    EXPECT_EQ(l_pFirst, cRavlDeviceDbManager::GetInstance());
    // One status serves both calls: an error from the first would be held through the second, so a
    // single check covers them.
    cRavlDeviceDbManager::FindDeviceStatic(16, "Carvell", "A", &l_pDevice, &l_status);
    cRavlDeviceDbManager::GetDeviceListStatic(2048, l_list, &l_status);
    EXPECT_EQ(0, l_status.code);
    EXPECT_EQ("driver", classOf(l_pDevice));
    // The list was passed to the refused call above as well; a count of one shows that the refusal
    // added nothing.
    EXPECT_EQ(1u, l_list.size());

    cRavlDeviceDbManager::DestroyInstance();
    // The local l_pFirst still shares ownership, so the manager object lives on, but the static
    // forms can no longer reach it.
    EXPECT_EQ(nullptr, cRavlDeviceDbManager::GetInstance());
    tStatus l_gone;
    cRavlDeviceDbManager::FindDeviceStatic(16, "Carvell", "A", &l_pDevice, &l_gone);
    EXPECT_EQ(hw::kDeviceDbStatusNoManager, l_gone.code);
}

TEST_F(DeviceDb, ConcurrentCallersShareTheLoadsAndTheDescriptions) {
    const char* const l_models[] = {"PXIe-1085", "PXIe-1092", "PXI-1042", "PXI-1031"};
    for (const char* l_pModel : l_models) {
        // The fourth character tells the names apart: it is e in PXIe-1085 and a hyphen in
        // PXI-1042. Two models thus land in kind 1024 and two in 2048, and the threads need both
        // loads.
        write(kChassis, std::string(l_pModel) + ".ini",
              chassisText("Carvell", l_pModel, l_pModel[3] == 'e'));
    }
    tStatus l_status;
    cRavlDeviceDbManager::CreateInstance(&l_status);
    constexpr int kThreads = 6;
    // Both vectors get their full size before the threads start. Each thread then writes to its
    // own element alone, so no lock is needed.
    std::vector<std::vector<cIniFile*>> l_found(kThreads);
    std::vector<int> l_failures(kThreads, 0);
    std::vector<std::thread> l_threads;
    for (int l_index = 0; l_index < kThreads; ++l_index) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is captured by reference and outlives the joins.
        l_threads.emplace_back([&, l_index] {
            // The first round has the threads compete for the initial loads, and the later ones
            // run against loaded kinds. That makes 20 times 4, or 80 lookups per thread.
            for (int l_round = 0; l_round < 20; ++l_round) {
                for (const char* l_pModel : l_models) {
                    tStatus l_own;
                    cIniFile* l_pDevice = nullptr;
                    cRavlDeviceDbManager::FindDeviceStatic(1024 + 2048, "Carvell", l_pModel,
                                                           &l_pDevice, &l_own);
                    auto* const l_pChassis = dynamic_cast<hw::cChassisDescIni*>(l_pDevice);
                    if (l_pChassis == nullptr) {
                        ++l_failures[l_index];
                        // Skipping in the first round also leaves this thread's pointer list
                        // short, so the comparison at the end fails as well.
                        continue;
                    }
                    // Shared descriptions are read without the database lock.
                    std::string l_model;
                    int32_t l_arch = 0;
                    l_pChassis->GetModel(l_model, &l_own);
                    l_pChassis->GetInt("Chassis", "QZChassisArch", l_arch, &l_own);
                    // The status is checked once after both reads, as it keeps an error from the
                    // lookup or the first read.
                    if (l_own.code != 0 || l_model != l_pModel || l_arch != 3) {
                        ++l_failures[l_index];
                    }
                    if (l_round == 0) {
                        l_found[l_index].push_back(l_pDevice);
                    }
                }
            }
        });
    }
    // All threads must be done before the instance is destroyed and their results are read.
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    cRavlDeviceDbManager::DestroyInstance();
    for (int l_index = 0; l_index < kThreads; ++l_index) {
        EXPECT_EQ(0, l_failures[l_index]);
        // The pointers are compared by address and not followed, as the instance is already gone.
        // Equal lists mean that the threads got the same four objects and no file was loaded twice
        // into separate ones.
        EXPECT_EQ(l_found[0], l_found[l_index]);
    }
}

} // namespace
