// The demo machine as staged by the build, read through the classes that use it. Nothing here
// writes to the staged copy.
#include "deps/brelmgr/cBrelManagerWrapper_sc.h"
#include "deps/cfgapi/cCfgApiWrapper.h"
#include "deps/cmcapi/cCmcApiWrapper.h"
#include "deps/finder/cFinderWrapper.h"
#include "deps/include/qzpxicfgapi.h"
#include "deps/include/qztrigman.h"
#include "deps/include/qzyandle.h"
#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "deps/qzpxitools/configmanager/enumerateManagers.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "deps/smbus/cQzSMBusWrapper.h"
#include "deps/sysmod/cPxieSysModWrapper.h"
#include "deps/trigman/cTriggerManagerWrapper.h"
#include "deps/vantor/cPxiVantorWrapper_sc.h"
#include "deps/yandle/DynamicYANDLELibrary.h"
#include "deps/yandle/Item.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "source/object_hierarchy/devices/cHdCable.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::tOwnedJsonStatus;

// The fixture's registry, application data and machine description are looked up below this
// folder, and the path tests expect the install folder in it too.
const std::string kDemo = QZ_DEMO_DIR;

// Each test runs in a process of its own: the environment is set before anything reads it.
class Demo : public ::testing::Test {
protected:
    // The last argument of setenv matters: CTest passes some of these variables as empty strings,
    // and without overwriting, a variable that exists keeps its empty value.
    void SetUp() override {
        setenv("QZ_REGISTRY", (kDemo + "/registry.json").c_str(), 1);
        setenv("QZ_COMMON_APPDATA", (kDemo + "/appdata").c_str(), 1);
        setenv("QZ_LIBRARY_PATH", QZSIM_LIBRARY_DIR, 1);
        setenv("QZSIM_MACHINE", (kDemo + "/machine.json").c_str(), 1);
    }
};

TEST_F(Demo, DatabaseFindsTheChassisOfEachArchitecture) {
    tStatus l_status;
    cRavlDeviceDbManager l_database(&l_status);
    // The model is the key of the lookup; the architecture is what its description must yield.
    struct tCase {
        const char* model;
        int32_t architecture; // 0: the description has none (a plain PXI Express chassis)
    };
    for (const tCase& l_case :
         {tCase{"QZ PXIe-1095", 4}, tCase{"QZ PXIe-1092", 2}, tCase{"QZ PXIe-1085", 3},
          tCase{"QZ PXIe-1083", 2}, tCase{"QZ PXIe-1071", 0}}) {
        SCOPED_TRACE(l_case.model);
        nQzPxiDriverTools_1_0::cIniFile* l_pDevice = nullptr;
        l_database.FindDevice(kDeviceKindChassisWithStarTiming, "Carvell", l_case.model, &l_pDevice,
                              &l_status);
        ASSERT_EQ(l_status.code, 0);
        // The requested kind decides the class of the description: this kind must give a chassis
        // description, while the driver kind gives another class for the same model.
        ASSERT_NE(dynamic_cast<cChassisDescIni*>(l_pDevice), nullptr);
        // Stays 0 when the key is missing, which is the value the table holds for such a model.
        int32_t l_architecture = 0;
        // A status of its own, because the missing key of the QZ PXIe-1071 is an expected error
        // and must not end up in l_status.
        tStatus l_read;
        l_pDevice->GetInt("Chassis", "QZChassisArch", l_architecture, &l_read);
        EXPECT_EQ(l_read.code,
                  l_case.architecture != 0 ? 0 : nQzPxiDriverTools_1_0::kIniStatusKeyMissing);
        EXPECT_EQ(l_architecture, l_case.architecture);
    }
}

TEST_F(Demo, DatabaseListsEveryKind) {
    tStatus l_status;
    cRavlDeviceDbManager l_database(&l_status);
    // The models are listed in the order the database must return them, since the vectors are
    // compared element by element.
    struct tCase {
        uint32_t kind;
        std::vector<std::string> models;
    };
    for (const tCase& l_case :
         {tCase{kDeviceKindChassisWithStarTiming,
                {"QZ PXIe-1071", "QZ PXIe-1083", "QZ PXIe-1085", "QZ PXIe-1092", "QZ PXIe-1095"}},
          tCase{kDeviceKindChassisWithoutStarTiming, {"QZ PXI-1042"}},
          tCase{kDeviceKindPxieChassisDriver,
                {"QZ PXIe-1083", "QZ PXIe-1085", "QZ PXIe-1092", "QZ PXIe-1095"}},
          tCase{kDeviceKindPxieEmbeddedController, {"QZ PXIe-8861"}},
          tCase{kDeviceKindPxieRemoteController, {"QZ PXIe-8301"}},
          tCase{kDeviceKindPxi1EmbeddedController, {"QZ PXI-8110"}}}) {
        SCOPED_TRACE(l_case.kind);
        cRavlDeviceDbManager::tDeviceList l_list;
        l_database.GetDeviceList(l_case.kind, l_list, &l_status);
        ASSERT_EQ(l_status.code, 0);
        std::vector<std::string> l_models;
        for (const auto& [l_pVendor, l_pModel] : l_list) {
            EXPECT_STREQ(l_pVendor, "Carvell");
            // Copied into a string so that the comparison below is by content; the list itself
            // holds pointers.
            l_models.emplace_back(l_pModel);
        }
        EXPECT_EQ(l_models, l_case.models);
    }
}

TEST_F(Demo, PathsAreTheStagedFolders) {
    tStatus l_status;
    // Both values of the flag must lead to the same folder here.
    const std::string l_install = cPxiFilePaths::GetPxiInstallPath(true, &l_status);
    EXPECT_EQ(l_install, cPxiFilePaths::GetPxiInstallPath(false, &l_status));
    // Compared as text: the part added to the application data folder uses backslashes, while the
    // install path ends in a slash, so file names can be appended to it directly.
    EXPECT_EQ(cPxiFilePaths::GetDataFolder(&l_status), kDemo + "/appdata\\Carvell\\PXI\\");
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_install, kDemo + "/install/");
    EXPECT_TRUE(std::filesystem::is_regular_file(l_install + "Drivers/qzpxivantor.dll"));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_install + "Drivers/qzbrelif.dll"));
}

TEST_F(Demo, ConfigurationNamesTheMakersManagers) {
    tOwnedJsonStatus l_status;
    nQZPXITOOLS000::tConfigurationStorage l_storage(false, &l_status.status);
    // The storage is opened before it is asked for anything; the status check after it keeps a
    // failed open from showing up as wrong names.
    l_storage.Open(&l_status.status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_storage.GetResourceManagerName(&l_status.status), "Carvell");
    EXPECT_EQ(l_storage.GetTriggerManagerVendor(&l_status.status), "Carvell");
    EXPECT_EQ(l_storage.GetTriggerManagerMethod(&l_status.status), "Resource Manager");

    nQZPXITOOLS000::tResourceManagerMap l_resourceManagers;
    l_storage.GetResourceManagers(l_resourceManagers, &l_status.status);
    nQZPXITOOLS000::tTriggerManagerMap l_triggerManagers;
    l_storage.GetTriggerManagers(l_triggerManagers, &l_status.status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_resourceManagers.count("Carvell"), 1u);
    // An assertion and not an expectation, because the next line looks the entry up and would have
    // no library path to check without it.
    ASSERT_EQ(l_triggerManagers.count("Carvell"), 1u);
    // The map must lead to a file that exists, so a name alone in the configuration is not enough.
    EXPECT_TRUE(std::filesystem::is_regular_file(l_triggerManagers["Carvell"].m_Library));
}

// The demo's chassis as the chassis classes read them, across the libraries.
struct tDemoChassis {
    // Attribute 260 of the configuration item, by which the tests find the item that belongs to an
    // entry.
    uint32_t number;
    const char* model;
    const char* serial; // configuration attribute 262, system-module information 201
    uint32_t flags265;
    uint32_t busCount;                 // 270
    uint32_t slotCount;                // 271
    // Must have busCount entries; the test that reads the names asserts this before it indexes the
    // vector.
    std::vector<std::string> busNames; // 286 on, one per bus
    const char* triggerResource;       // 285: the trigger manager's chassis
    const char* descriptor;            // 276: the system module
    char identity;                     // the system module's identity byte
};

// The order matters: the tests compare entry by entry with the list the configuration library
// gives for kind 0x2. Numbers 4 and 7 are left out because those chassis are PXI-1 chassis, listed
// under kind 0x1.
const tDemoChassis kDemoChassis[] = {
    {.number = 1,
     .model = "QZ PXIe-1095",
     .serial = "01A2B3C4",
     .flags265 = 1,
     .busCount = 3,
     .slotCount = 18,
     .busNames = {"Bus 1 (slots 1-6)", "Bus 2 (slots 7-12)", "Bus 3 (slots 13-18)"},
     .triggerResource = "PXI0::CHASSIS1",
     .descriptor = "Carvell##QZ PXIe-1095##smbus0##chassis1",
     .identity = 'B'},
    {.number = 2,
     .model = "QZ PXIe-1092",
     .serial = "02B3C4D5",
     .flags265 = 0,
     .busCount = 1,
     .slotCount = 9,
     .busNames = {"Bus 1 (slots 1-9)"},
     .triggerResource = "PXI0::CHASSIS2",
     .descriptor = "Carvell##QZ PXIe-1092##smbus2##chassis2",
     .identity = 'C'},
    {.number = 3,
     .model = "QZ PXIe-1071",
     .serial = "03C4D5E6",
     .flags265 = 0,
     .busCount = 2,
     .slotCount = 14,
     .busNames = {"Bus 1 (slots 1-7)", "Bus 2 (slots 8-14)"},
     .triggerResource = "PXI0::CHASSIS3",
     .descriptor = "Carvell##QZ PXIe-1071##smbus1##chassis3",
     .identity = 'A'},
    {.number = 5,
     .model = "QZ PXIe-1085",
     .serial = "05E6F708",
     .flags265 = 0,
     .busCount = 2,
     .slotCount = 18,
     .busNames = {"Bus 1 (slots 1-9)", "Bus 2 (slots 10-18)"},
     .triggerResource = "PXI0::CHASSIS5",
     .descriptor = "Carvell##QZ PXIe-1085##smbus3##chassis5",
     .identity = 'D'},
    // The integrated chassis (kind flags 0x22).
    {.number = 6,
     .model = "QZ PXIe-1083",
     .serial = "06F70819",
     .flags265 = 0,
     .busCount = 1,
     .slotCount = 6,
     .busNames = {"Bus 1 (slots 1-6)"},
     .triggerResource = "PXI0::CHASSIS6",
     .descriptor = "Carvell##QZ PXIe-1083##smbus4##chassis6",
     .identity = 'E'},
};

// The lines that another client holds; every other line of the demo is free.
struct tHeldLine {
    uint32_t chassis;
    uint32_t bus;
    uint32_t line;
    uint32_t kind; // 1 reserved, 2 routed
    // Together with sourceLine this is compared only for a routed line; a reserved one leaves both
    // at 0.
    uint32_t sourceBus;
    uint32_t sourceLine;
};
const tHeldLine kHeldLines[] = {{1, 1, 3, 2, 2, 3}, {1, 2, 5, 1, 0, 0}};
constexpr const char* kOtherClient = "QZ Signal Router";

// The configuration library initialised on the demo's machine.
class DemoSystem : public Demo {
protected:
    void SetUp() override {
        // The base class sets the environment first, since the wrapper created next depends on it
        // to find the libraries and the machine.
        Demo::SetUp();
        m_pWrapper = std::make_unique<nQzPxiCfgWrapper::cCfgApiWrapper>(&m_status);
        m_pWrapper->Initialize(&m_status);
        m_pWrapper->GetComponentList(0x2, m_chassis, &m_status);
        // Checked once after the three calls, so that a test body starts with a working library
        // and a clean status.
        ASSERT_EQ(m_status.code, 0);
    }

    // The chassis item of that number (0 when there is none).
    uint64_t chassis(uint32_t a_number) {
        // Searches the list taken in SetUp, which holds the items of kind 0x2; chassis 4 and 7 are
        // therefore not found here.
        for (const uint64_t l_item : m_chassis) {
            if (number(l_item, 260) == a_number) {
                return l_item;
            }
        }
        return 0;
    }
    uint32_t number(uint64_t a_item, uint32_t a_id) {
        // A read that writes nothing yields 0, which looks like a real 0. The error is left in
        // m_status, so a test has to check that status before it relies on such a value.
        uint32_t l_value = 0;
        m_pWrapper->GetAttribute(a_item, a_id, l_value, &m_status);
        return l_value;
    }
    std::string text(uint64_t a_item, uint32_t a_id) {
        // Starts empty for the same reason: a missing text shows in m_status and not in the return
        // value alone.
        std::string l_value;
        m_pWrapper->GetAttributeString(a_item, a_id, l_value, &m_status);
        return l_value;
    }

    // Shared by the helpers and the test bodies. Where a test expects an error it uses a local
    // status, so that a nonzero code here means something went wrong.
    tStatus m_status;
    // Held by pointer because the wrapper may be constructed only after SetUp has set the
    // environment, later than the fixture's own members.
    std::unique_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pWrapper;
    std::vector<uint64_t> m_chassis;
};

TEST_F(DemoSystem, ConfigurationLibraryListsTheSystem) {
    // Guards the loop below, which uses one index for both the list and the table.
    ASSERT_EQ(m_chassis.size(), std::size(kDemoChassis));
    for (size_t l_i = 0; l_i < m_chassis.size(); ++l_i) {
        EXPECT_EQ(number(m_chassis[l_i], 260), kDemoChassis[l_i].number);
    }
    // Chassis 1's two modules, its Brel port and its 5617; chassis 2's module; chassis 3's module,
    // chassis 3's controller, whose Brel upstream end is one, chassis 4's monitor and chassis 5's
    // module.
    std::vector<uint64_t> l_peripherals;
    // The mask is 0x800 + 0x400 + 0x200 + 0x80 + 0x40, and an item is listed when one of its flags
    // is in it. Chassis 3's controller has the flags 0xA0, and 0xA0 & 0xEC0 = 0x80, so it counts.
    // In the order named above the items are 2 + 1 + 1 + 1 + 1 + 1 + 1 + 1 = 9.
    m_pWrapper->GetComponentList(0xEC0, l_peripherals, &m_status);
    EXPECT_EQ(l_peripherals.size(), 9u);
    for (const uint32_t l_number : {1u, 2u, 3u}) {
        uint64_t l_controller = 0;
        m_pWrapper->GetControllerFromChassis(chassis(l_number), l_controller, &m_status);
        EXPECT_EQ(m_status.code, 0);
        // The status alone is not enough, since a call could succeed and still give no controller.
        EXPECT_NE(l_controller, 0u) << l_number;
    }
}

// What the controller classes read: the items' slot values, the link count and buses of the
// chassis' system module with a bridge above each bus, and for the remote controllers the
// chassis' SMBus device with a firmware version below the catalogue image's (2 for 2.0.0f1).
TEST_F(DemoSystem, ControllersCarryWhatTheControllerClassesRead) {
    struct tCase {
        uint32_t chassis;
        uint32_t flags;
        const char* model;
        const char* name;
        // The bus below each link of the chassis' system module, in link order; its size is also
        // the expected link count.
        std::vector<uint32_t> buses;
        bool smbus;
    };
    // The third controller has 0x80 beside the 0x20 of the second, which also puts it among the
    // peripherals.
    const tCase l_cases[] = {
        {1, 0x10, "QZ PXIe-8861", "Controller", {1, 2}, false},
        {2, 0x20, "QZ PXIe-8301", "PXI2Slot1", {17, 18, 19, 20}, true},
        {3, 0xA0, "QZ PXIe-8381", "PXI3Slot1", {33, 34}, true},
    };
    tOwnedJsonStatus l_json;
    nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc l_bridges(&l_json.status);
    // One session serves the three controllers; the check after it stops the test before any
    // bridge is searched.
    l_bridges.OpenSession(0, &l_json.status);
    ASSERT_EQ(l_json->code, 0) << l_json.text();
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        uint64_t l_controller = 0;
        m_pWrapper->GetControllerFromChassis(chassis(l_case.chassis), l_controller, &m_status);
        EXPECT_EQ(number(l_controller, 258), l_case.flags);
        EXPECT_EQ(text(l_controller, 256), "Carvell");
        EXPECT_EQ(text(l_controller, 257), l_case.model);
        EXPECT_EQ(text(l_controller, 282), l_case.name);
        // Attribute 259 agrees with the slot in the item's name: 1 for "PXI2Slot1", as it is 8 for
        // "PXI4Slot8".
        EXPECT_EQ(number(l_controller, 259), 1u);
        EXPECT_EQ(number(l_controller, 265), 1u);
        EXPECT_EQ(number(l_controller, 260), l_case.chassis);
        ASSERT_EQ(m_status.code, 0);

        tStatus l_status;
        // The system module belongs to the chassis, so the descriptor is read from the chassis
        // item and not from the controller.
        cPxieSysModWrapper l_module(text(chassis(l_case.chassis), 276).c_str(), &l_status);
        uint32_t l_links = 0;
        l_module.GetInformationU32(100, &l_links, &l_status);
        // Has to hold before the loop, which uses the link number as an index into the expected
        // buses.
        ASSERT_EQ(l_links, l_case.buses.size());
        for (uint32_t l_link = 0; l_link < l_links; ++l_link) {
            uint32_t l_bus = 0;
            uint32_t l_value = 0;
            // The buses follow the count at 100: four links are read from 101 to 104, and for
            // chassis 2 give 17 to 20.
            l_module.GetInformationU32(101 + l_link, &l_bus, &l_status);
            // The second number of a link depends on the link count: ids 2 to 5 with four links, 0
            // and 1 with two. Its value is not compared; the read must only leave the status at 0,
            // which is checked after the loop.
            l_module.GetInformationU32(l_links == 4 ? 2 + l_link : l_link, &l_value, &l_status);
            EXPECT_EQ(l_bus, l_case.buses[l_link]);
            uint32_t l_bridge = 0;
            l_bridges.FindParentBridgeForBus(static_cast<uint8_t>(l_bus), l_bridge, &l_json.status);
            // The three attributes must be readable on the bridge found above the bus. Their
            // values are dropped, and the status after the loop is the check.
            for (const uint32_t l_attribute : {0x20000C00u, 0x20000A00u, 0x20000900u}) {
                l_bridges.GetAttributeU32(l_bridge, l_attribute, l_value, &l_json.status);
            }
            EXPECT_EQ(l_json->code, 0) << l_json.text();
        }
        EXPECT_EQ(l_status.code, 0);

        if (l_case.smbus) {
            // The SMBus device is named by attribute 283 of the chassis item, although it is the
            // controller's firmware that is being looked at.
            const std::string l_path = text(chassis(l_case.chassis), 283);
            cQzSMBusWrapper l_smbus;
            l_smbus.Load(&l_status);
            l_smbus.Open(l_path, &l_status);
            std::string l_serial;
            uint32_t l_version = 0;
            l_smbus.GetAttributeString_302(l_serial, &l_status);
            l_smbus.GetAttributeU32(303, l_version, &l_status);
            l_smbus.Close();
            EXPECT_EQ(l_status.code, 0);
            // The serial number has no fixed expectation; it must merely be there.
            EXPECT_FALSE(l_serial.empty());
            EXPECT_LT(l_version, 2u);
        }
    }
}

// The factories pick a class by the kind flags of attribute 258: each item's are the flags it is
// listed by, but for the integrated chassis, which carry a controller's flag beside the chassis'.
TEST_F(DemoSystem, KindFlagsAreTheListedFlags) {
    // Each of the five flags is asked for alone, so an item's own value of attribute 258 can be
    // compared with the flag that listed it.
    for (const uint32_t l_flag : {0x1u, 0x2u, 0x10u, 0x40u, 0x200u}) {
        std::vector<uint64_t> l_items;
        m_pWrapper->GetComponentList(l_flag, l_items, &m_status);
        ASSERT_EQ(m_status.code, 0);
        // Without this an empty list would pass, since the loop below would have nothing to check.
        EXPECT_FALSE(l_items.empty());
        for (const uint64_t l_item : l_items) {
            const std::string l_name = text(l_item, 282);
            // The two exceptions hold two flags each: chassis 6 is listed by 0x2 and carries 0x20
            // + 0x2 = 0x22, chassis 7 is listed by 0x1 and carries 0x8 + 0x1 = 0x09.
            const uint32_t l_expected = l_name == "Chassis 6"   ? 0x22
                                        : l_name == "Chassis 7" ? 0x09
                                                                : l_flag;
            EXPECT_EQ(number(l_item, 258), l_expected) << l_name;
        }
    }
    EXPECT_EQ(m_status.code, 0);
}

// What the chassis classes read of the configuration library at initialise and on refresh, and
// what the chassis description of the model says of the same chassis.
TEST_F(DemoSystem, ChassisItemsCarryWhatTheChassisClassesRead) {
    tStatus l_status;
    cRavlDeviceDbManager l_database(&l_status);
    for (const tDemoChassis& l_expected : kDemoChassis) {
        SCOPED_TRACE(l_expected.number);
        const uint64_t l_chassis = chassis(l_expected.number);
        // Stops before item 0 is asked for its attributes, which would bury the missing chassis
        // under many other failures.
        ASSERT_NE(l_chassis, 0u);
        EXPECT_EQ(text(l_chassis, 256), "Carvell");
        EXPECT_EQ(text(l_chassis, 257), l_expected.model);
        EXPECT_EQ(text(l_chassis, 262), l_expected.serial);
        EXPECT_EQ(number(l_chassis, 265), l_expected.flags265);
        EXPECT_EQ(number(l_chassis, 266), 0u) << "the trigger configuration is not locked";
        EXPECT_EQ(number(l_chassis, 270), l_expected.busCount);
        EXPECT_EQ(number(l_chassis, 271), l_expected.slotCount);
        EXPECT_EQ(text(l_chassis, 276), l_expected.descriptor);
        EXPECT_EQ(text(l_chassis, 282), "Chassis " + std::to_string(l_expected.number));
        EXPECT_EQ(text(l_chassis, 285), l_expected.triggerResource);
        // Checks the table itself, so that the loop below cannot index past the names.
        ASSERT_EQ(l_expected.busNames.size(), l_expected.busCount);
        for (uint32_t l_i = 0; l_i < l_expected.busCount; ++l_i) {
            // Bus names use consecutive ids from 286. The three buses of chassis 1 take 286 to
            // 288, just below 289, which another test reads as the first port.
            EXPECT_EQ(text(l_chassis, 286 + l_i), l_expected.busNames[l_i]);
        }
        ASSERT_EQ(m_status.code, 0);

        nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
        l_database.FindDevice(kDeviceKindChassisWithStarTiming, "Carvell", l_expected.model,
                              &l_pDescription, &l_status);
        ASSERT_EQ(l_status.code, 0);
        // Only the lengths of the two lists are used: the description must have as many buses and
        // slots as the configuration library reports.
        std::list<int32_t> l_buses;
        std::list<int32_t> l_slots;
        l_pDescription->GetIntList("Chassis", "TriggerBusList", l_buses, &l_status);
        l_pDescription->GetIntList("Chassis", "SlotList", l_slots, &l_status);
        ASSERT_EQ(l_status.code, 0);
        EXPECT_EQ(l_buses.size(), l_expected.busCount);
        EXPECT_EQ(l_slots.size(), l_expected.slotCount);
    }
}

// Each chassis' descriptor, as the configuration library gives it, opens its system module
// (through the registry's "Library"): the same model and serial number, a printable identity
// byte and a chassis EEPROM whose checksum holds.
TEST_F(DemoSystem, ChassisSystemModulesShareTheIdentities) {
    for (const tDemoChassis& l_expected : kDemoChassis) {
        SCOPED_TRACE(l_expected.number);
        const std::string l_descriptor = text(chassis(l_expected.number), 276);
        ASSERT_EQ(m_status.code, 0);
        tStatus l_status;
        // Opened with the text the library gave and not with the table's copy, so the whole path
        // from configuration item to system module is covered.
        cPxieSysModWrapper l_module(l_descriptor.c_str(), &l_status);
        std::string l_model;
        std::string l_serial;
        std::string l_identity;
        l_module.GetInformationString(200, l_model, &l_status);
        l_module.GetInformationString(201, l_serial, &l_status);
        l_module.ReadIdentityByte(l_identity, &l_status);
        uint8_t l_eeprom[cPxieSysModWrapper::kEepromSize] = {};
        l_module.ReadChassisEeprom(l_eeprom, &l_status);
        ASSERT_EQ(l_status.code, 0);
        EXPECT_EQ(l_model, l_expected.model);
        EXPECT_EQ(l_serial, l_expected.serial);
        EXPECT_EQ(l_identity, std::string(1, l_expected.identity));
        // The identity byte is also stored in the EEPROM, at the index equal to the command that
        // reads it; both ways must agree.
        EXPECT_EQ(l_eeprom[cPxieSysModWrapper::kIdentityCommand], l_expected.identity);

        // The 16-bit sum of every byte but the two at 121 holds the little-endian value there.
        uint16_t l_sum = 0;
        for (size_t l_i = 0; l_i < std::size(l_eeprom); ++l_i) {
            if (l_i != 121 && l_i != 122) {
                // The addition is done in int, and the cast brings it back to 16 bits after each
                // step.
                l_sum = static_cast<uint16_t>(l_sum + l_eeprom[l_i]);
            }
        }
        // The byte at 121 is the low one: 0x2C there and 0x01 at 122 would stand for 0x012C = 300.
        EXPECT_EQ(l_sum, l_eeprom[121] | l_eeprom[122] << 8);
    }
}

// Chassis 1, 2, 5 and 6 have a chassis-management controller, under the same descriptor as their
// system module; chassis 2's is what its Cypress chassis reads: its firmware version, its
// sensors and fans (one temperature sensor absent), its ports and the action a firmware write
// leaves pending.
TEST_F(DemoSystem, ChassisManagementControllers) {
    // Chassis 3 is left out, as it has a system module but no such controller.
    for (const uint32_t l_number : {1u, 2u, 5u, 6u}) {
        SCOPED_TRACE(l_number);
        const std::string l_descriptor = text(chassis(l_number), 276);
        ASSERT_EQ(m_status.code, 0);
        tStatus l_status;
        nQzCmcApi::cCmcApiWrapper l_cmc(l_descriptor.c_str(), &l_status);
        std::string l_model;
        std::string l_serial;
        l_cmc.GetAttributeString(0x10000100, 0, l_model, &l_status);
        l_cmc.GetAttributeString(0x10000101, 0, l_serial, &l_status);
        ASSERT_EQ(l_status.code, 0);
        // Compared with the configuration item and not with the table, so the two libraries are
        // checked against each other.
        EXPECT_EQ(l_model, text(chassis(l_number), 257));
        EXPECT_EQ(l_serial, text(chassis(l_number), 262));
    }
    tStatus l_status;
    nQzCmcApi::cCmcApiWrapper l_cmc(text(chassis(2), 276).c_str(), &l_status);
    std::string l_version;
    l_cmc.GetAttributeString(0x10000708, 0, l_version, &l_status);
    EXPECT_EQ(l_version, "1.0.0f0");
    // Returns 0 when a read fails and keeps the error in l_status, which is checked once at the
    // end of the test.
    const auto l_u32 = [&](uint32_t a_id, uint32_t a_instance) {
        uint32_t l_value = 0;
        l_cmc.GetAttributeU32(a_id, a_instance, l_value, &l_status);
        return l_value;
    };
    EXPECT_EQ(l_u32(0x20000200, 0), 3u);
    EXPECT_EQ(l_u32(0x20100202, 0), 1235u);
    EXPECT_EQ(l_u32(0x20000100, 0), 2u);
    EXPECT_EQ(l_u32(0x20000000, 0), 3u);
    // Adding up the three flags gives 2 without saying which sensor is the absent one. The count
    // read just before stays 3, so an absent sensor still has its instance.
    EXPECT_EQ(l_u32(0x2010000F, 0) + l_u32(0x2010000F, 1) + l_u32(0x2010000F, 2), 2u);
    EXPECT_EQ(l_u32(0x20000C01, 0), 2u);
    EXPECT_EQ(l_u32(0x20000709, 0), 32u);
    EXPECT_EQ(l_status.code, 0);
}

// Chassis 1's controller is what its Vantor chassis reads: the manual cooling profile and the fan
// limits, three LEDs the system drives (none taken back), the extended configuration block of the
// digest; its port 0 is cabled to chassis 2, its port 1 to nothing, and the other chassis have no
// ports.
TEST_F(DemoSystem, VantorChassisControllerAndPorts) {
    tStatus l_status;
    nQzCmcApi::cCmcApiWrapper l_cmc(text(chassis(1), 276).c_str(), &l_status);
    // The same pattern as for chassis 2: failed reads give 0 and are caught by the status check
    // after the last attribute.
    const auto l_u32 = [&](uint32_t a_id, uint32_t a_instance) {
        uint32_t l_value = 0;
        l_cmc.GetAttributeU32(a_id, a_instance, l_value, &l_status);
        return l_value;
    };
    EXPECT_EQ(l_u32(0x20000220, 0), 8u) << "the manual profile";
    EXPECT_EQ(l_u32(0x2000021B, 1), 1000u) << "the fan minimum";
    EXPECT_EQ(l_u32(0x2000050C, 0), 1u);
    EXPECT_EQ(l_u32(0x20000856, 0), 1u) << "the extended configuration block";
    EXPECT_EQ(l_u32(0x20000800, 0), 3u);
    // The zeros are real answers only because the status is checked later; a failed read would
    // give 0 as well.
    for (uint32_t l_led = 0; l_led < 3; ++l_led) {
        EXPECT_EQ(l_u32(0x20100803, l_led), 0u);
    }
    const uint32_t l_group = l_u32(0x20000400, 0);
    // The number of instances comes from the controller, and each must answer 0 or 1. With a count
    // of 0 the loop checks nothing.
    for (uint32_t l_i = 0; l_i < l_group; ++l_i) {
        EXPECT_LT(l_u32(0x20100405, l_i), 2u);
    }
    EXPECT_EQ(l_u32(0x20000987, 0), 0x01020304u);
    EXPECT_EQ(l_u32(0x2000098A, 0), 0x090A0B0Cu);
    int64_t l_number = 0;
    l_cmc.GetAttributeI64(0x60000989, 0, l_number, &l_status);
    // A negative value shows that the sign survives the signed 64-bit read.
    EXPECT_EQ(l_number, -2);
    uint64_t l_date = 0;
    l_cmc.GetAttributeU64(0x50000A56, 0, l_date, &l_status);
    EXPECT_EQ(l_date, 3823632000u) << "2025-03-01";
    EXPECT_EQ(l_status.code, 0);

    // Starts at 1, a value neither port is expected to give.
    uint64_t l_far = 1;
    m_pWrapper->GetAttribute(chassis(1), 289, l_far, &m_status);
    EXPECT_EQ(l_far, chassis(2));
    m_pWrapper->GetAttribute(chassis(1), 290, l_far, &m_status);
    // Before this read l_far holds chassis 2's item, so the 0 must have been written by the call:
    // the port exists and nothing is attached.
    EXPECT_EQ(l_far, 0u);
    ASSERT_EQ(m_status.code, 0);
    for (const uint32_t l_number : {2u, 3u}) {
        tStatus l_absent;
        m_pWrapper->GetAttribute(chassis(l_number), 289, l_far, &l_absent);
        // A chassis with no ports answers with an error, which is different from a port that
        // answers 0. The local status keeps this error out of m_status.
        EXPECT_EQ(l_absent.code, -313037) << l_number;
    }
}

// Each chassis' trigger resource (attribute 285) opens a trigger-manager session on as many
// buses as attribute 270 says, with the lines of the other client held and all others free.
TEST_F(DemoSystem, TriggerManagerKnowsEachChassisAndItsHeldLines) {
    tStatus l_status;
    cTriggerManagerWrapper l_triggers(&l_status);
    for (const tDemoChassis& l_expected : kDemoChassis) {
        SCOPED_TRACE(l_expected.number);
        // Set to the no-session value before the call, so the handle never holds an arbitrary
        // number.
        cTriggerManagerWrapper::tHandle l_session = cTriggerManagerWrapper::kNoSession;
        l_triggers.OpenChassis(text(chassis(l_expected.number), 285), "demo", l_session, &l_status);
        ASSERT_EQ(l_status.code, 0);
        for (uint32_t l_bus = 1; l_bus <= l_expected.busCount; ++l_bus) {
            for (uint32_t l_line = 0; l_line < 8; ++l_line) {
                SCOPED_TRACE(std::to_string(l_bus) + "." + std::to_string(l_line));
                // Starts as a free line, kind 0, and is replaced when the table of held lines has
                // an entry for the same chassis, bus and line.
                tHeldLine l_held{l_expected.number, l_bus, l_line, 0, 0, 0};
                for (const tHeldLine& l_entry : kHeldLines) {
                    if (l_entry.chassis == l_held.chassis && l_entry.bus == l_bus &&
                        l_entry.line == l_line) {
                        l_held = l_entry;
                    }
                }
                // The three numbers start at 99, which no expected value equals, so an output that
                // is not written fails the comparison.
                uint32_t l_kind = 99;
                uint32_t l_sourceBus = 99;
                uint32_t l_sourceLine = 99;
                std::string l_client;
                l_triggers.GetLineInformation(l_session, l_bus, l_line, l_kind, l_sourceBus,
                                              l_sourceLine, l_client, &l_status);
                ASSERT_EQ(l_status.code, 0);
                EXPECT_EQ(l_kind, l_held.kind);
                // The source is checked for routed lines alone, and the client below for both
                // kinds of held line; for a free line the kind is the whole check.
                if (l_held.kind == 2) {
                    EXPECT_EQ(l_sourceBus, l_held.sourceBus);
                    EXPECT_EQ(l_sourceLine, l_held.sourceLine);
                }
                if (l_held.kind != 0) {
                    EXPECT_EQ(l_client, kOtherClient);
                }
            }
        }
        uint32_t l_kind = 0;
        uint32_t l_sourceBus = 0;
        uint32_t l_sourceLine = 0;
        std::string l_client;
        // Asks for the first bus past the end: 4 on chassis 1, which has three, and 2 on chassis
        // 2, which has one.
        l_triggers.GetLineInformation(l_session, l_expected.busCount + 1, 0, l_kind, l_sourceBus,
                                      l_sourceLine, l_client, &l_status);
        EXPECT_EQ(l_status.code, kQzTrigManErrInvalidLine) << "no bus beyond attribute 270";
        // Clears the error just expected, so that it is not taken for a failure of the next
        // chassis.
        l_status = tStatus();
        l_triggers.CloseChassis(l_session);
    }
}

// The query library's chassis, by number: a text (4098) and one trigger bridge each.
TEST_F(DemoSystem, QueryLibraryHasEachChassisWithATriggerBridge) {
    tOwnedJsonStatus l_status;
    qzyandle::DynamicYANDLELibrary l_library(&l_status.status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    // The session is given the library's address, so the library is declared first and destroyed
    // last.
    const std::shared_ptr<qzyandle::Session> l_pSession =
        qzyandle::Session::openPXISession(&l_library, 0);
    for (const tDemoChassis& l_expected : kDemoChassis) {
        SCOPED_TRACE(l_expected.number);
        const qzyandle::Chassis l_chassis = l_pSession->openChassisByNumber(l_expected.number);
        EXPECT_EQ(l_chassis.getStringAttribute(kQzYandleAttrChassisText), l_expected.model);
        // One bridge is expected whatever the number of trigger buses, so chassis 1 with its three
        // buses has one as well.
        EXPECT_EQ(l_chassis.getTriggerBridges().size(), 1u);
    }
}

// The PXI-1 chassis: chassis 4, whose model the user chooses (265) among the PXI-1 chassis
// descriptions, with its location, the number of its unidentified names (277) and its monitor,
// the first kind-0x200 component in it, which the chassis finder lists at the same PCI address
// with its sensors; and chassis 7, an integrated PXI-1 chassis (0x09) that names itself, whose
// controller is the item itself and is known to the Brel manager.
TEST_F(DemoSystem, Pxi1ChassisAndTheirMonitor) {
    std::vector<uint64_t> l_pxi1;
    m_pWrapper->GetComponentList(0x1, l_pxi1, &m_status);
    // Asserted because the two items are taken by index; the names read next confirm which is
    // which.
    ASSERT_EQ(l_pxi1.size(), 2u);
    const uint64_t l_chassis4 = l_pxi1[0];
    const uint64_t l_chassis7 = l_pxi1[1];
    EXPECT_EQ(text(l_chassis4, 282), "Chassis 4");
    EXPECT_EQ(text(l_chassis4, 257), "QZ PXI-1042");
    EXPECT_EQ(number(l_chassis4, 260), 4u);
    EXPECT_EQ(number(l_chassis4, 265), 1u);
    EXPECT_EQ(number(l_chassis4, 266), 0u);
    EXPECT_EQ(number(l_chassis4, 277), 4u);
    EXPECT_EQ(text(l_chassis7, 282), "Chassis 7");
    EXPECT_EQ(number(l_chassis7, 265), 0u);
    EXPECT_EQ(number(l_chassis7, 271), 4u);
    ASSERT_EQ(m_status.code, 0);
    for (const uint64_t l_chassis : l_pxi1) {
        uint8_t l_bus = 0;
        uint8_t l_device = 0;
        uint8_t l_function = 0;
        m_pWrapper->GetDeviceBusDevFunc(l_chassis, l_bus, l_device, l_function, &m_status);
        // The bus starts at 0, so a location that was not filled in is noticed.
        EXPECT_NE(l_bus, 0u);
        // A separate status for each chassis, so an error with chassis 4 cannot be reported again
        // for chassis 7.
        tStatus l_triggers;
        cTriggerManagerWrapper l_manager(&l_triggers);
        cTriggerManagerWrapper::tHandle l_session = cTriggerManagerWrapper::kNoSession;
        l_manager.OpenChassis(text(l_chassis, 285), "demo", l_session, &l_triggers);
        EXPECT_EQ(l_triggers.code, 0) << text(l_chassis, 282);
        l_manager.CloseChassis(l_session);
    }

    // The monitor: the first of the kind-0x200 components in chassis 4, a module too.
    std::vector<uint64_t> l_components;
    m_pWrapper->GetComponentList(0x200, l_components, &m_status);
    uint64_t l_monitor = 0;
    for (const uint64_t l_component : l_components) {
        uint64_t l_container = 0;
        m_pWrapper->GetContainingChassis(l_component, l_container, &m_status);
        // The list covers the whole machine and also holds modules of other chassis, so the
        // container decides. Testing for 0 keeps the first match and ignores later ones in the
        // same chassis.
        if (l_container == l_chassis4 && l_monitor == 0) {
            l_monitor = l_component;
        }
    }
    ASSERT_NE(l_monitor, 0u);
    EXPECT_EQ(text(l_monitor, 282), "PXI4Slot8");
    EXPECT_EQ(text(l_monitor, 256), "Carvell");
    EXPECT_EQ(text(l_monitor, 257), "QZ PXI-1042 Monitor");
    EXPECT_EQ(number(l_monitor, 259), 8u);
    uint8_t l_bus = 0;
    uint8_t l_device = 0;
    uint8_t l_function = 0;
    m_pWrapper->GetDeviceBusDevFunc(l_monitor, l_bus, l_device, l_function, &m_status);
    ASSERT_EQ(m_status.code, 0);

    tStatus l_status;
    cFinderWrapper l_finder;
    l_finder.Load("qzcmmu.dll", 0xF000, &l_status);
    std::vector<uint64_t> l_items;
    l_finder.getItems(l_items, &l_status);
    // The single item is used by index from here on.
    ASSERT_EQ(l_items.size(), 1u);
    EXPECT_TRUE(l_finder.hasDeviceAccess());
    const auto l_u32 = [&](uint32_t a_id) {
        uint32_t l_value = 0;
        l_finder.getU32Attribute(l_items[0], a_id, l_value, &l_status);
        return l_value;
    };
    // The two libraries share no item number, so the PCI bus, device and function are what shows
    // that both mean the same monitor.
    EXPECT_EQ(l_u32(0xF000F010), l_bus);
    EXPECT_EQ(l_u32(0xF000F020), l_device);
    EXPECT_EQ(l_u32(0xF000F030), l_function);
    EXPECT_EQ(l_u32(0xF0000064), 4u) << "voltage sensors";
    EXPECT_EQ(l_u32(0xF000012C), 2u) << "fans";
    EXPECT_EQ(l_u32(0xF00000C8), 2u) << "temperature sensors";
    // The sensor counts above are read without opening the device, while the reading is taken
    // between open and close.
    l_finder.openDevice(l_items[0], &l_status);
    double l_reading = 0;
    l_finder.getDoubleAttribute(l_items[0], 0xF000044C, l_reading, &l_status);
    l_finder.closeDevice(l_items[0]);
    EXPECT_EQ(l_status.code, 0);
    // The doubles are compared exactly, so the reading must arrive as the same value as the
    // literal, with no rounding on the way.
    EXPECT_EQ(l_reading, 12.05);
}

// The Brel manager knows the built-in controllers of both integrated chassis at their location;
// chassis 6 names an SMBus device (283) whose firmware version is below every image's.
TEST_F(DemoSystem, IntegratedChassisControllers) {
    std::vector<uint64_t> l_integrated;
    // The flags are asked for one after the other, so chassis 6 comes first in the collected list
    // and chassis 7 second.
    for (const uint32_t l_flag : {0x2u, 0x1u}) {
        std::vector<uint64_t> l_items;
        m_pWrapper->GetComponentList(l_flag, l_items, &m_status);
        for (const uint64_t l_item : l_items) {
            // Compares the complete flag values, not single bits, so an ordinary chassis in the
            // same list is passed over.
            if (number(l_item, 258) == 0x22 || number(l_item, 258) == 0x09) {
                l_integrated.push_back(l_item);
            }
        }
    }
    ASSERT_EQ(l_integrated.size(), 2u);
    tOwnedJsonStatus l_json;
    nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc l_brel(&l_json.status);
    l_brel.InitializeDefault(&l_json.status);
    for (const uint64_t l_chassis : l_integrated) {
        SCOPED_TRACE(text(l_chassis, 282));
        uint64_t l_controller = 0;
        m_pWrapper->GetControllerFromChassis(l_chassis, l_controller, &m_status);
        // The lookup leads back to the chassis item itself, so the location read next is that of
        // chassis and controller alike.
        EXPECT_EQ(l_controller, l_chassis) << "the controller is built in";
        uint8_t l_bus = 0;
        uint8_t l_device = 0;
        uint8_t l_function = 0;
        m_pWrapper->GetDeviceBusDevFunc(l_controller, l_bus, l_device, l_function, &m_status);
        ASSERT_EQ(m_status.code, 0);
        uint32_t l_handle = 0;
        int32_t l_type = 0;
        std::string l_name;
        // The location taken from one library is the key into the other: the handle found by bus,
        // device and function is needed for both attributes below.
        l_brel.GetDeviceHandle(l_bus, l_device, l_function, l_handle, &l_json.status);
        l_brel.GetDeviceAttributeI32(l_handle, 0x1006700, l_type, &l_json.status);
        l_brel.GetDeviceAttributeUTF8(l_handle, 0x2006D00, l_name, &l_json.status);
        ASSERT_EQ(l_json->code, 0) << l_json.text();
        // The same value, written there as 0x14, is expected of the Brel port in another test.
        EXPECT_EQ(l_type, 20);
        // The expected name is built from the configuration item's name: "Chassis 6 link" for
        // chassis 6.
        EXPECT_EQ(l_name, text(l_chassis, 282) + " link");
    }
    tStatus l_status;
    cQzSMBusWrapper l_smbus;
    l_smbus.Load(&l_status);
    l_smbus.Open(text(chassis(6), 283), &l_status);
    uint32_t l_version = 0;
    l_smbus.GetAttributeU32(303, l_version, &l_status);
    l_smbus.Close();
    EXPECT_EQ(l_status.code, 0);
    // Below 2, the number that stands for the catalogue image 2.0.0f1.
    EXPECT_EQ(l_version, 1u);
}

// Chassis 5 is on a network: its driver description gives a network port, and its controller
// the host name, the address mode and addresses, and the two further settings.
TEST_F(DemoSystem, NetworkAttachedChassis) {
    tStatus l_status;
    cRavlDeviceDbManager l_database(&l_status);
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    l_database.FindDevice(kDeviceKindPxieChassisDriver, "Carvell", "QZ PXIe-1085", &l_pDescription,
                          &l_status);
    // The driver kind must give the driver description class. The same vendor and model under the
    // star-timing kind give a chassis description instead.
    ASSERT_NE(dynamic_cast<cPxieChassisDriverDescIni*>(l_pDescription), nullptr);
    uint32_t l_ports = 0;
    l_pDescription->GetUInt("Chassis", "NetworkPorts", l_ports, &l_status);
    EXPECT_EQ(l_ports, 1u);

    // The controller is reached through the configuration item's descriptor, so the network
    // settings belong to the chassis numbered 5 and not to a fixed name.
    nQzCmcApi::cCmcApiWrapper l_cmc(text(chassis(5), 276).c_str(), &l_status);
    std::string l_hostName;
    std::string l_address;
    // Starts at 7 because 0 is the expected mode; an unwritten output would otherwise pass.
    uint32_t l_mode = 7;
    uint32_t l_setting = 0;
    l_cmc.GetAttributeString(0x10200300, 0, l_hostName, &l_status);
    l_cmc.GetAttributeString(0x10000301, 0, l_address, &l_status);
    l_cmc.GetAttributeU32(0x20200303, 0, l_mode, &l_status);
    l_cmc.GetAttributeU32(0x20000211, 0, l_setting, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_hostName, "pxie1085-lab");
    EXPECT_EQ(l_address, "192.168.10.85");
    EXPECT_EQ(l_mode, 0u) << "the network's addresses";
    EXPECT_EQ(l_setting, 1u);
}

// The device items: their kind flags, and what their classes read of the configuration library
// and of the libraries behind them.
class DemoDevices : public DemoSystem {
protected:
    // The configuration item of that name (282); 0 when there is none.
    uint64_t named(const std::string& a_name) {
        std::vector<uint64_t> l_items;
        // The mask has every bit set, so items of all kinds are searched. The list is fetched
        // again on each call, and the first item with the name is returned.
        m_pWrapper->GetComponentList(0xFFFFFFFF, l_items, &m_status);
        for (const uint64_t l_item : l_items) {
            if (text(l_item, 282) == a_name) {
                return l_item;
            }
        }
        return 0;
    }
};

TEST_F(DemoDevices, EachDeviceHasTheKindFlagsOfItsClass) {
    struct tCase {
        const char* name;
        uint32_t flags;
    };
    for (const tCase& l_case :
         {tCase{"PXI1Slot2", 0x400}, tCase{"PXI1Slot5", 0x200}, tCase{"PXI1Slot7", 0x40},
          tCase{"PXI1Slot4", 0x80}, tCase{"Chassis 1 Trigger Buses", 0x2000000},
          tCase{"Chassis 1 REM", 0x1000000}, tCase{"PXI3Slot1", 0xA0}, tCase{"PXI3Slot3", 0x200},
          tCase{"HDTC##PXI3##PXI1", 0x4000000}}) {
        const uint64_t l_item = named(l_case.name);
        // Separates a name that does not exist from an item with the wrong flags, and keeps item 0
        // out of the read below.
        ASSERT_NE(l_item, 0u) << l_case.name;
        EXPECT_EQ(number(l_item, 258), l_case.flags) << l_case.name;
    }
    EXPECT_EQ(text(named("PXI1Slot4"), 257), "QZ PXIe-5617");
    // The cable's name is its identifier, of three pieces.
    std::string l_from;
    std::string l_to;
    // A return of 0 means that the identifier was split; its last piece goes to l_to.
    EXPECT_EQ(splitHdCableId("HDTC##PXI3##PXI1", l_from, l_to), 0);
    EXPECT_EQ(l_to, "PXI1");
    EXPECT_EQ(m_status.code, 0);
}

TEST_F(DemoDevices, ModulesAnswerEveryAttributeTheModuleClassReads) {
    for (const char* l_pName :
         {"PXI1Slot2", "PXI1Slot5", "PXI2Slot4", "PXI3Slot3", "PXI1Slot7", "PXI1Slot4"}) {
        const uint64_t l_item = named(l_pName);
        for (const uint32_t l_id : {4u, 5u, 259u, 260u}) {
            // Local to each read, because some of these reads must fail and the error should not
            // carry over to the next.
            tStatus l_read;
            uint32_t l_value = 0;
            m_pWrapper->GetAttribute(l_item, l_id, l_value, &l_read);
            // The two Brel peripherals have no attributes 4 and 5.
            const bool l_brel = (number(l_item, 258) & 0xC0) != 0;
            // The condition covers both parts before the question mark. PXI1Slot4 has the flag
            // 0x80, so id 5 must not be found while id 259 must succeed; PXI1Slot2 has 0x400, and
            // 0x400 & 0xC0 = 0, so all four ids must succeed.
            EXPECT_EQ(l_read.code, l_brel && l_id < 259 ? kQzPxiCfgApiErrAttributeNotFound : 0)
                << l_pName << " " << l_id;
        }
        for (const uint32_t l_id : {256u, 257u, 262u, 281u}) {
            // The texts differ between the modules, so the test asks only that none is missing.
            EXPECT_FALSE(text(l_item, l_id).empty()) << l_pName << " " << l_id;
        }
        uint8_t l_bus = 0;
        uint8_t l_device = 0;
        uint8_t l_function = 0;
        m_pWrapper->GetDeviceBusDevFunc(l_item, l_bus, l_device, l_function, &m_status);
        EXPECT_NE(l_bus, 0u) << l_pName;
    }
    // The 0xC00-kind module's self-test needs attribute 284.
    EXPECT_FALSE(text(named("PXI1Slot2"), 284).empty());
    EXPECT_EQ(m_status.code, 0);
}

TEST_F(DemoDevices, TheBrelManagerDescribesThePortButNotThe5617) {
    tOwnedJsonStatus l_status;
    nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc l_manager(&l_status.status);
    l_manager.InitializeDefault(&l_status.status);
    uint32_t l_handle = 0;
    // The location is written out here, so it has to follow the machine description when the port
    // is moved.
    l_manager.GetDeviceHandle(4, 0, 0, l_handle, &l_status.status);
    int32_t l_type = 0;
    int32_t l_ports = 0;
    l_manager.GetDeviceAttributeI32(l_handle, 0x1006700, l_type, &l_status.status);
    l_manager.GetDeviceAttributeI32(l_handle, 0x1006600, l_ports, &l_status.status);
    EXPECT_EQ(l_status.status.code, 0);
    // Written as 20 in the test of the integrated chassis, whose built-in controllers have the
    // same type.
    EXPECT_EQ(l_type, 0x14);
    EXPECT_EQ(l_ports, 2);
    // The second lookup is meant to fail, and its own status leaves that of the successful calls
    // alone.
    tOwnedJsonStatus l_unknown;
    l_manager.GetDeviceHandle(0x1B, 0, 0, l_handle, &l_unknown.status);
    EXPECT_LT(l_unknown.status.code, 0);
    l_manager.Finalize();
}

TEST_F(DemoDevices, TheBrelInterfaceLibraryListsThe5617UnderItsSerialNumber) {
    cFinderWrapper l_finder;
    l_finder.Load("qzbrelif.dll", 0xF000, &m_status);
    std::vector<uint64_t> l_devices;
    l_finder.getItems(l_devices, &m_status);
    // Exactly one device is expected, so the Brel port of the same chassis is not in this list.
    ASSERT_EQ(l_devices.size(), 1u);
    const char* l_pSerial = nullptr;
    uint32_t l_chip = 0;
    uint32_t l_version = 0;
    l_finder.getStringAttribute(l_devices[0], QZPXIFINDER_ATTR_SERIAL_NUMBER, l_pSerial, &m_status);
    l_finder.getU32Attribute(l_devices[0], QZPXIFINDER_ATTR_FLASH_CHIP, l_chip, &m_status);
    l_finder.getU32Attribute(l_devices[0], QZPXIFINDER_ATTR_FIRMWARE_VERSION, l_version, &m_status);
    // Has to pass before the serial number is used, since the pointer is null until the read
    // succeeds.
    ASSERT_EQ(m_status.code, 0);
    // The right side is a string, so the characters are compared and not the pointers.
    EXPECT_EQ(l_pSerial, text(named("PXI1Slot4"), 262));
    EXPECT_EQ(l_chip, 0x9D17u);
    EXPECT_EQ(l_version, 0x02010000u);
}

TEST_F(DemoDevices, TheChassisManagementDriverServesTheTriggerBusAndREMDevices) {
    struct tCase {
        const char* name;
        bool rem;
    };
    for (const tCase& l_case :
         {tCase{"Chassis 1 Trigger Buses", false}, tCase{"Chassis 1 REM", true}}) {
        // Both items name their resource in attribute 278, but the driver has a separate open call
        // for each type of device.
        const std::string l_resource = text(named(l_case.name), 278);
        tOwnedJsonStatus l_status;
        nQzPxiVantorWrapper::cPxiVantorWrapper_sc l_driver(&l_status.status);
        if (l_case.rem) {
            l_driver.OpenRem(l_resource.c_str(), &l_status.status);
        } else {
            l_driver.OpenChassis(l_resource.c_str(), &l_status.status);
        }
        std::string l_identity;
        // Both types of device must answer this attribute; the bus count below is asked of the
        // trigger-bus device alone.
        l_driver.GetAttributeString(0x1002BC00, l_identity, &l_status.status);
        EXPECT_EQ(l_status.status.code, 0) << l_case.name;
        EXPECT_FALSE(l_identity.empty()) << l_case.name;
        if (!l_case.rem) {
            uint32_t l_buses = 0;
            l_driver.GetAttributeU32(0x20025800, l_buses, &l_status.status);
            EXPECT_EQ(l_buses, 1u);
        }
    }
}

TEST_F(Demo, FirmwareCatalogueListsTheImages) {
    tStatus l_status;
    // Needs no configuration library, hence the plain fixture: the catalogue is reached through
    // the environment set there.
    cFirmwareManager* const l_pCatalogue = cFirmwareManager::getInstance(&l_status);
    ASSERT_NE(l_pCatalogue, nullptr);
    std::vector<cVersion> l_versions;
    l_pCatalogue->getVersions("QZ PXIe-1095", l_versions, &l_status);
    ASSERT_EQ(l_status.code, 0);
    ASSERT_EQ(l_versions.size(), 2u);
    // Only the first entry is compared; the size check before it makes the index valid.
    EXPECT_EQ(l_versions[0].toString(), "1.1.0f0");
    l_pCatalogue->getVersions("QZ PXIe-8301", l_versions, &l_status);
    // The vector still held two versions from the first model, so a size of 1 also shows that
    // getVersions replaces the content and does not append.
    EXPECT_EQ(l_versions.size(), 1u);
    l_pCatalogue->getVersions("QZ PXIe-5617", l_versions, &l_status);
    ASSERT_EQ(l_versions.size(), 2u);
    EXPECT_EQ(l_versions[0].toString(), "2.2.0f0");
    for (const char* l_pModel : {"QZ PXIe-1092", "QZ PXIe-1085", "QZ PXIe-1083"}) {
        l_pCatalogue->getVersions(l_pModel, l_versions, &l_status);
        // Asserted inside the loop, since an empty result would leave no first element to read.
        ASSERT_EQ(l_versions.size(), 1u) << l_pModel;
        EXPECT_EQ(l_versions[0].toString(), "1.1.0f0");
    }
}

} // namespace
