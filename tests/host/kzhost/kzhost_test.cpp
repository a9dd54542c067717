// kzhost run as the user runs it, through the real plug-in, against the demo machine: the
// demo's registry, machine file and install folders, and a copy of its data folder in the
// test's temporary folder, so that nothing is written to the staged demo.
#include "tests/host/kzhost/kzhostRun.h"
#include "tests/support/DemoCopy.h"
#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kDemo = QZ_DEMO_DIR;

class Kzhost : public ::testing::Test {
protected:
    void SetUp() override {
        qztest::copyDemoData(m_folder, kDemo);
        useRegistry(kDemo + "/registry.json");
    }

    // The machine's settings with the registry file a_registry.
    void useRegistry(const std::string& a_registry) {
        m_folder.write("machine.env", "export QZ_REGISTRY='" + a_registry + "'\n" +
                                          "export QZ_COMMON_APPDATA='" + (m_folder / "appdata") +
                                          "'\nexport QZ_LIBRARY_PATH='" + QZSIM_LIBRARY_DIR +
                                          "'\nexport QZSIM_MACHINE='" + kDemo + "/machine.json'\n");
    }

    qztest::tKzhostRun run(const std::string& a_arguments, int a_settleMs = 0) const {
        return m_runner.run(a_arguments, a_settleMs);
    }

    // Runs a command that must succeed and say a_said on standard output.
    void expectSays(const std::string& a_arguments, const std::string& a_said) const {
        const qztest::tKzhostRun l_run = run(a_arguments);
        EXPECT_EQ(l_run.exit, 0) << a_arguments << ": " << l_run.err;
        EXPECT_NE(l_run.out.find(a_said), std::string::npos) << a_arguments << ": " << l_run.out;
    }

    // Runs a firmware update into a_rRun. Only an elevated process may update: otherwise the
    // update must be refused, and false tells the caller its checks of the update do not apply.
    bool runUpdate(const std::string& a_arguments, qztest::tKzhostRun& a_rRun) const {
        a_rRun = run(a_arguments);
        if (geteuid() != 0) {
            EXPECT_EQ(a_rRun.exit, 1);
            EXPECT_NE((a_rRun.out + a_rRun.err).find("0x8004037D"), std::string::npos)
                << a_rRun.out;
            return false;
        }
        return true;
    }

    // The text value of a_tag of the first item of a --json output; empty when it has none.
    static std::string itemValue(const qztest::tKzhostRun& a_rRun, const std::string& a_tag) {
        std::string l_value;
        cJSON* l_pRoot = cJSON_Parse(a_rRun.out.c_str());
        cJSON* l_pProperty = nullptr;
        cJSON_ArrayForEach(
            l_pProperty,
            cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0),
                                "properties")) {
            const char* const l_pValue =
                cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "value"));
            if (cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "tag")) == a_tag &&
                l_pValue != nullptr) {
                l_value = l_pValue;
            }
        }
        cJSON_Delete(l_pRoot);
        return l_value;
    }

    // The item name of the chassis that create-chassis --json reports.
    static std::string createdName(const qztest::tKzhostRun& a_rRun) {
        return itemValue(a_rRun, "0x101D000");
    }

    // Whether this build's cache keeps a simulated-chassis file.
    bool hasSimulatedChassis() const {
        return run("delete-chassis {00000000-0000-0000-0000-000000000000}").err.find("E_NOTIMPL") ==
               std::string::npos;
    }

    std::string simChassisFile() const {
        return qztest::KzhostRunner::readFile(m_folder / "appdata/Carvell/PXI/simChassis.config");
    }

    qztest::TempFolder m_folder;
    qztest::KzhostRunner m_runner{m_folder, QZHOST_PLUGIN, m_folder / "machine.env"};
};

// The parsed document, or null after a failure naming the text.
cJSON* parseJson(const std::string& a_text) {
    cJSON* l_pRoot = cJSON_Parse(a_text.c_str());
    EXPECT_NE(l_pRoot, nullptr) << a_text;
    return l_pRoot;
}

// The embedded controller stands for the local system, with its built-in GPIB port.
TEST_F(Kzhost, ListsTheItems) {
    expectSays("items",
               "Chassis 1\nChassis 1 REM\nChassis 1 Trigger Buses\nChassis 2\nChassis 3\n"
               "Chassis 4\nChassis 5\nChassis 6\nChassis 7\nController\nHDTC##PXI3##PXI1\n"
               "PXI1Slot2\nPXI1Slot4\nPXI1Slot5\nPXI1Slot7\nPXI2Slot1\nPXI2Slot4\nPXI3Slot1\n"
               "PXI3Slot3\nPXI4Slot1\nPXI4Slot8\nPXI5Slot2\n"
               "{189A09B2-E07E-42CD-9551-7C577BCA8BC9}\n");
}

TEST_F(Kzhost, ShowsThePropertiesOfTheControllerByTag) {
    const qztest::tKzhostRun l_run = run("show Controller");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_TRUE(l_run.out.starts_with("Controller\n")) << l_run.out;
    EXPECT_TRUE(std::regex_search(l_run.out, std::regex("\n  0x101D000 +string +\"Controller\"\n")))
        << l_run.out;

    const qztest::tKzhostRun l_chosen = run("show Controller 0x101D000 0x7777");
    EXPECT_EQ(l_chosen.exit, 0) << l_chosen.err;
    EXPECT_TRUE(
        std::regex_search(l_chosen.out, std::regex("\n  0x7777 +- +\\(cannot be read: 0x80040371 "
                                                   "KZ_E_NO_SUCH_PROPERTY: no such property\\)\n")))
        << l_chosen.out;

    // Every item, through the item sink.
    expectSays("show", "\"Controller\"");
}

TEST_F(Kzhost, JsonOutputParses) {
    const qztest::tKzhostRun l_show = run("--json show Controller");
    EXPECT_EQ(l_show.exit, 0) << l_show.err;
    cJSON* l_pRoot = parseJson(l_show.out);
    ASSERT_NE(l_pRoot, nullptr);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "command")), "show");
    cJSON* l_pItem = cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pItem, "name")), "Controller");
    bool l_foundName = false;
    cJSON* l_pProperty = nullptr;
    cJSON_ArrayForEach(l_pProperty, cJSON_GetObjectItem(l_pItem, "properties")) {
        if (std::string(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "tag"))) ==
            "0x101D000") {
            l_foundName = true;
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "kind")), "string");
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "value")),
                         "Controller");
        }
    }
    EXPECT_TRUE(l_foundName);
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(l_pRoot, "events")));
    cJSON_Delete(l_pRoot);

    const qztest::tKzhostRun l_info = run("--json info");
    EXPECT_EQ(l_info.exit, 0) << l_info.err;
    l_pRoot = parseJson(l_info.out);
    ASSERT_NE(l_pRoot, nullptr);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "classId")),
                 "{A6121C52-7CCB-432C-A42F-E67276699731}");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "version")), "26.3");
    cJSON_Delete(l_pRoot);
}

TEST_F(Kzhost, BadInputGivesTheErrorText) {
    struct tCase {
        const char* arguments;
        int exit;
        const char* said;
    };
    const tCase l_cases[] = {
        {"show NoSuchItem", 1,
         "kzhost: GetItemProperties(NoSuchItem) failed: 0x80040375 KZ_E_NO_SUCH_ITEM: no such "
         "item\n"},
        {"selftest {189A09B2-E07E-42CD-9551-7C577BCA8BC9} 0", 1,
         "RunSelfTest({189A09B2-E07E-42CD-9551-7C577BCA8BC9}) failed: 0x80004001 E_NOTIMPL"},
        {"set Controller 0x101C000=5", 1,
         "SetItemProperties(Controller) failed: 0x00000001 S_FALSE: not handled or not "
         "available: no "
         "property was accepted"},
        {"set Controller 0x7777=5", 2, "has no property 0x7777: give its kind"},
        {"set Controller 0x101C000=five", 2, "\"five\" is not a i32 value"},
        {"show Controller zz", 2, "\"zz\" is not a tag"},
        {"bogus", 2, "unknown command \"bogus\""},
        {"items extra", 2, "wrong number of arguments for items"},
        {"firmware Controller --force", 2, "give either --version or --file"},
        {"--settle x items", 2, "--settle takes 0 to 60000 milliseconds"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.arguments);
        const qztest::tKzhostRun l_run = run(l_case.arguments);
        EXPECT_EQ(l_run.exit, l_case.exit);
        EXPECT_NE(l_run.err.find(l_case.said), std::string::npos) << l_run.err;
    }

    const qztest::tKzhostRun l_json = run("--json show NoSuchItem");
    EXPECT_EQ(l_json.exit, 1);
    cJSON* l_pRoot = parseJson(l_json.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pError = cJSON_GetObjectItem(l_pRoot, "error");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pError, "hresult")), "0x80040375");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pError, "meaning")), "no such item");
    cJSON_Delete(l_pRoot);
}

TEST_F(Kzhost, MissingPluginOrMachineIsSaid) {
    const std::string l_missing = m_folder / "none.so";
    qztest::tKzhostRun l_run = run("--plugin '" + l_missing + "' items");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("cannot load the plug-in " + l_missing + ": no such file"),
              std::string::npos)
        << l_run.err;
    l_run = run("--machine '" + (m_folder / "none.env") + "' items");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("reading the machine's settings failed: cannot read"),
              std::string::npos)
        << l_run.err;
}

TEST_F(Kzhost, CreatesShowsAndDeletesASimulatedChassis) {
    if (!hasSimulatedChassis()) {
        GTEST_SKIP() << "this build's cache keeps no simulated-chassis file";
    }
    const qztest::tKzhostRun l_created = run("--json create-chassis 'QZ PXIe-1092' PXI9");
    ASSERT_EQ(l_created.exit, 0) << l_created.err << l_created.out;
    cJSON* l_pRoot = parseJson(l_created.out);
    ASSERT_NE(l_pRoot, nullptr);
    EXPECT_EQ(itemValue(l_created, "0x101F000"), "PXIChassis9");
    // Creation tells the host nothing: it has the created bag.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pRoot, "events")), 0);
    cJSON_Delete(l_pRoot);
    const std::string l_name = createdName(l_created);
    ASSERT_EQ(l_name.size(), 38u) << l_created.out;
    EXPECT_NE(simChassisFile().find(l_name), std::string::npos);

    expectSays("items", l_name + "\n");

    const qztest::tKzhostRun l_taken = run("create-chassis 'QZ PXIe-1092' PXI9");
    EXPECT_EQ(l_taken.exit, 1);
    EXPECT_NE(l_taken.err.find("0x8004037B KZ_E_LINK_NAME_IN_USE"), std::string::npos)
        << l_taken.err;

    const qztest::tKzhostRun l_checked = run("delete-chassis '" + l_name + "' --check");
    EXPECT_EQ(l_checked.exit, 0) << l_checked.err;
    EXPECT_NE(simChassisFile().find(l_name), std::string::npos);
    const qztest::tKzhostRun l_deleted = run("delete-chassis '" + l_name + "'");
    EXPECT_EQ(l_deleted.exit, 0) << l_deleted.err;
    EXPECT_EQ(simChassisFile().find(l_name), std::string::npos);
    EXPECT_EQ(run("items").out.find(l_name), std::string::npos);

    const qztest::tKzhostRun l_notSimulated = run("delete-chassis Controller");
    EXPECT_EQ(l_notSimulated.exit, 1);
    EXPECT_NE(l_notSimulated.err.find("0x8004038F KZ_E_NOT_SIMULATED"), std::string::npos)
        << l_notSimulated.err;
}

TEST_F(Kzhost, ChangesByAnotherHostArriveAsEvents) {
    if (!hasSimulatedChassis()) {
        GTEST_SKIP() << "this build's cache keeps no simulated-chassis file";
    }
    const std::string l_watchErr = m_folder / "watch.stderr";
    FILE* l_pWatch = ::popen(m_runner.command("watch 5", 0, l_watchErr).c_str(), "r");
    ASSERT_NE(l_pWatch, nullptr);
    // The watching host has its sink once it says so.
    std::string l_watched = qztest::KzhostRunner::readOutput(l_pWatch, "watching");
    const qztest::tKzhostRun l_created = run("--json create-chassis 'QZ PXIe-1095' PXI9");
    EXPECT_EQ(l_created.exit, 0) << l_created.err;
    const std::string l_name = createdName(l_created);
    ASSERT_FALSE(l_name.empty()) << l_created.out;
    const qztest::tKzhostRun l_deleted = run("delete-chassis '" + l_name + "'");
    EXPECT_EQ(l_deleted.exit, 0) << l_deleted.err;
    l_watched += qztest::KzhostRunner::readOutput(l_pWatch);
    EXPECT_EQ(::pclose(l_pWatch), 0) << qztest::KzhostRunner::readFile(l_watchErr);
    const size_t l_added = l_watched.find("event: item added: " + l_name + "\n");
    const size_t l_removed = l_watched.find("event: item removed: " + l_name + "\n");
    EXPECT_NE(l_added, std::string::npos) << l_watched;
    EXPECT_NE(l_removed, std::string::npos) << l_watched;
    EXPECT_LT(l_added, l_removed);
}

TEST_F(Kzhost, RefusesANonChassisModel) {
    const qztest::tKzhostRun l_run = run("create-chassis 'QZ PXIe-8861' PXI3");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("is not a model of a simulated chassis"), std::string::npos)
        << l_run.err;
}

TEST_F(Kzhost, ChangesTheResourceManagerSelection) {
    useRegistry(qztest::registryWithResourceManager(m_folder, kDemo, "Hollin"));
    const std::string l_configuration = m_folder / "appdata/PXISA/configuration.ini";
    const std::string l_stored = qztest::readTextFile(l_configuration);
    struct tCase {
        const char* arguments;
        const char* said;
    };
    const tCase l_refusals[] = {
        {"set Controller 0xB00D000=Nobody", "0x8004037F KZ_E_INVALID_VALUE"},
        // The trigger manager's method, which this write depends on, is automatic.
        {"set Controller '0xB011000=(None Selected)'",
         "0x80040380 KZ_E_NOT_ALLOWED: operation not allowed in the current state: The Default "
         "Trigger Manager cannot be set while the selection method is set to Automatic."},
    };
    for (const tCase& l_case : l_refusals) {
        SCOPED_TRACE(l_case.arguments);
        const qztest::tKzhostRun l_run = run(l_case.arguments);
        EXPECT_EQ(l_run.exit, 1);
        EXPECT_NE(l_run.err.find(l_case.said), std::string::npos) << l_run.err;
    }
    EXPECT_EQ(qztest::readTextFile(l_configuration), l_stored);

    // The method stays "User", so the name alone is enough.
    const qztest::tKzhostRun l_changed = run("--json set Controller 0xB00D000=Hollin");
    ASSERT_EQ(l_changed.exit, 0) << l_changed.err << l_changed.out;
    cJSON* l_pRoot = parseJson(l_changed.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pValidation = cJSON_GetObjectItem(l_pRoot, "validation");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pValidation, "hresult")), "0x00000000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pValidation, "accepted")), 1);
    EXPECT_EQ(cJSON_GetObjectItem(l_pValidation, "message"), nullptr);
    EXPECT_STREQ(
        cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetObjectItem(l_pRoot, "apply"), "hresult")),
        "0x00000000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pRoot, "events")), 0);
    cJSON_Delete(l_pRoot);
    EXPECT_EQ(itemValue(l_changed, "0xB00D000"), "Hollin");
    EXPECT_NE(qztest::readTextFile(l_configuration)
                  .find("[ResourceManager]\r\nName = \"Hollin\"\r\nMethod = \"User\"\r\n"),
              std::string::npos);
    // Another host sees the new choice.
    expectSays("show Controller 0xB00D000", "\"Hollin\"");
}

// The demo's peripherals, Brel end points, trigger-bus devices, cable and REM, each shown as
// its class publishes it.
TEST_F(Kzhost, ShowsEveryDeviceAsItsClassPublishesIt) {
    struct tCase {
        const char* name;
        const char* category;
        const char* tag;
        const char* value;
    };
    const tCase l_cases[] = {
        {"PXI1Slot2", "524288", "0x1074000", "\"787490-01\""},
        {"PXI1Slot5", "524288", "0x101F000", "\"PXI1Slot5\""},
        {"PXI2Slot4", "524288", "0x101F000", "\"PXI2Slot4\""},
        {"PXI3Slot3", "524288", "0x100A000", "\"PXI3\""},
        {"PXI1Slot7", "65536", "0x1D001000", "\"Chassis 1 to Chassis 2\""},
        {"PXI1Slot4", "65536", "0x102F000", "\"02.01.00f00\""},
        {"PXI3Slot1", "67584", "0x1D002000", "\"BRELLINKB0bD00\""},
        {"Chassis 1 Trigger Buses", "8388608", "0x16008001",
         "\"PXI_TRIGR_BUS##QZ PXIe-1095##01A2B3C4\""},
        {"Chassis 1 REM", "4194304", "0x101F000", "\"PXIChassisREM0R1E2M3\""},
        {"HDTC##PXI3##PXI1", "16777216", "0x16008000", "\"PXI_HDCABLE_BUS##PXI3##PXI1\""},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        const qztest::tKzhostRun l_run =
            run(std::string("show '") + l_case.name + "' 0xB007000 " + l_case.tag);
        ASSERT_EQ(l_run.exit, 0) << l_run.err;
        EXPECT_TRUE(std::regex_search(
            l_run.out, std::regex(std::string("0xB007000 +u32 +") + l_case.category + "\n")))
            << l_run.out;
        EXPECT_NE(l_run.out.find(l_case.value), std::string::npos) << l_run.out;
    }
}

TEST_F(Kzhost, DeviceSelfTestsPassAndResetsAreNotImplemented) {
    for (const char* l_pName : {"PXI1Slot2", "PXI1Slot4", "PXI3Slot1"}) {
        expectSays(std::string("selftest ") + l_pName, "result: 0x00000000 S_OK");
    }
    const qztest::tKzhostRun l_reset = run("reset PXI1Slot2");
    EXPECT_EQ(l_reset.exit, 1);
    EXPECT_NE(l_reset.out.find("E_NOTIMPL"), std::string::npos) << l_reset.out;
}

TEST_F(Kzhost, DevicesAcceptOnlyTheAccessCode) {
    const qztest::tKzhostRun l_model = run("set PXI1Slot2 0x1006000=string:Other");
    EXPECT_EQ(l_model.exit, 1);
    EXPECT_NE(l_model.out.find("0x1006000 refused"), std::string::npos) << l_model.out;
    const qztest::tKzhostRun l_wrong = run("set PXI1Slot4 0xB064000=string:wrong");
    EXPECT_EQ(l_wrong.exit, 1);
    // An empty code leaves privileged mode: accepted, and not kept.
    expectSays("set PXI1Slot4 0xB064000=string:", "0xB064000 accepted");
    expectSays("show PXI1Slot4 0x1006000", "\"QZ PXIe-5617\"");
}

TEST_F(Kzhost, UpdatesThe5617FromTheCatalogue) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a firmware update needs an elevated process";
    }
    // The image of the installed version is not written unless forced.
    expectSays("firmware PXI1Slot4 --version 2.1.0f0", "state: idle");
    expectSays("firmware PXI1Slot4 --version 2.2.0f0",
               "state: finished (To complete the firmware update, you must fully power cycle the "
               "peripheral card.)");
}

// Chassis 2 of the demo is a Cypress chassis: its readings come from its chassis-management
// controller (one temperature sensor of three is absent), it passes its self-test and has no
// reset.
TEST_F(Kzhost, CypressChassisOfTheDemo) {
    const qztest::tKzhostRun l_refresh =
        run("refresh 'Chassis 2' 0x1063000 0x1064000 0x1065000 0x102E000");
    EXPECT_EQ(l_refresh.exit, 0) << l_refresh.err;
    for (const char* l_pLine :
         {"\n  0x1063000 +u32 +1240\n", "\n  0x1064000 +i32 +2\n",
          "\n  0x1065000 +string +\"Inlet\"\n", "\n  0x1065001 +string +\"Exhaust\"\n",
          "\n  0x102E000 +double +25\n"}) {
        EXPECT_TRUE(std::regex_search(l_refresh.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_refresh.out;
    }
    EXPECT_EQ(l_refresh.out.find("0x1065002"), std::string::npos) << l_refresh.out;
    expectSays("show 'Chassis 2' 0x1074000 0x102F000", "\"157432A-01L\"");
    expectSays("selftest 'Chassis 2'", "S_OK");
    const qztest::tKzhostRun l_reset = run("reset 'Chassis 2'");
    EXPECT_EQ(l_reset.exit, 1);
    EXPECT_NE(l_reset.err.find("0x80004001 E_NOTIMPL"), std::string::npos) << l_reset.err;
}

// Chassis 1 of the demo is a Vantor chassis: its cooling profile, fan speed and limits, the
// digest of its extended configuration, its port 0 cabled to chassis 2, the LED modes it takes,
// and its self-test and reset through its chassis-management controller.
TEST_F(Kzhost, VantorChassisOfTheDemo) {
    const qztest::tKzhostRun l_refresh =
        run("refresh 'Chassis 1' 0xB100000 0xB101000 0xB109000 0x10A0000 0xBF02000 0xBF04000 "
            "0xBF05000 0xBF06000");
    EXPECT_EQ(l_refresh.exit, 0) << l_refresh.err;
    for (const char* l_pLine :
         {"\n  0xB100000 +u32 +2147483648\n", "\n  0xB101000 +u32 +1230\n",
          "\n  0xB109000 +u32 +1000\n",
          "\n  0x10A0000 +string +\"O18Sk1bsX5VXZ3pNxcoaIrqp2\\+1dg1KxKXSzRM4AK/Y\"\n",
          "\n  0xBF02000 +i32 +2\n", "\n  0xBF04000 +u32 +1\n", "\n  0xBF04001 +u32 +2\n",
          "\n  0xBF05000 +string +\"PXIChassis2\"\n",
          "\n  0xBF06000 +string +\"Connected to PXIChassis2 Port 1\"\n",
          "\n  0xBF06001 +string +\"\"\n"}) {
        EXPECT_TRUE(std::regex_search(l_refresh.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_refresh.out;
    }

    // The manual profile checks the speed against the controller's limits.
    const qztest::tKzhostRun l_slow = run("set 'Chassis 1' 0xB101000=999");
    EXPECT_EQ(l_slow.exit, 1);
    EXPECT_NE(l_slow.out.find("The desired speed must be greater than or equal to the minimum "
                              "speed of 1000."),
              std::string::npos)
        << l_slow.out;
    expectSays("set 'Chassis 1' 0xB101000=1500 0xB100000=u32:4", "0xB101000 accepted");
    const qztest::tKzhostRun l_profile = run("set 'Chassis 1' 0xB100000=u32:0");
    EXPECT_EQ(l_profile.exit, 1);
    EXPECT_NE(l_profile.out.find("0xB100000 refused"), std::string::npos) << l_profile.out;

    // Three LEDs: every mode but 2.
    expectSays("set 'Chassis 1' 0xB01A000=u32:0x10 -- set 'Chassis 1' 0xB01A000=u32:1",
               "0xB01A000 accepted");
    EXPECT_NE(run("set 'Chassis 1' 0xB01A000=u32:2").out.find("0xB01A000 refused"),
              std::string::npos);

    expectSays("selftest 'Chassis 1'", "S_OK");
    expectSays("reset 'Chassis 1' 1", "To complete the device reset, reboot the system.");
    const qztest::tKzhostRun l_reset = run("reset 'Chassis 1' 0");
    EXPECT_EQ(l_reset.exit, 1);
    EXPECT_NE(l_reset.err.find("0x80040376"), std::string::npos) << l_reset.err;
    EXPECT_NE(l_reset.out.find("The device does not support this type of reset."),
              std::string::npos)
        << l_reset.out;
}

// Chassis 1's controller asks for no further step: the update ends done, its version the image's.
TEST_F(Kzhost, FirmwareUpdateOfTheVantorChassis) {
    qztest::tKzhostRun l_run;
    if (!runUpdate("--json firmware 'Chassis 1' --version 1.1.0f0 -- show 'Chassis 1' 0x102F000",
                   l_run)) {
        return;
    }
    ASSERT_EQ(l_run.exit, 0) << l_run.err << l_run.out;
    EXPECT_NE(l_run.out.find("\"name\":\t\"idle\""), std::string::npos) << l_run.out;
    EXPECT_NE(l_run.out.find("\"1.1.0f0\""), std::string::npos) << l_run.out;
}

// The catalogue's image of the chassis' model: the update ends waiting for the power cycle. Only
// an elevated process may update.
TEST_F(Kzhost, FirmwareUpdateOfTheCypressChassis) {
    qztest::tKzhostRun l_run;
    if (!runUpdate("--json firmware 'Chassis 2' --version 1.1.0f0", l_run)) {
        return;
    }
    ASSERT_EQ(l_run.exit, 0) << l_run.err << l_run.out;
    cJSON* l_pRoot = parseJson(l_run.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pStates = cJSON_GetObjectItem(l_pRoot, "states");
    cJSON* l_pLast = cJSON_GetArrayItem(l_pStates, cJSON_GetArraySize(l_pStates) - 1);
    EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItem(l_pLast, "state")), 4);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pLast, "message")),
                 "Power down the system and unplug the chassis' power cable. After thirty seconds "
                 "have passed, plug in the power cable to complete the firmware update.");
    cJSON_Delete(l_pRoot);
}

// The PXI-1 chassis 4 with its monitor's sensors, read live; its model chosen among the offered
// ones and given up again, which leaves the chassis unidentified, named by its place, and asks
// the host to run again.
TEST_F(Kzhost, Pxi1ChassisOfTheDemo) {
    const qztest::tKzhostRun l_refresh =
        run("refresh 'Chassis 4' 0x105B000 0x105C000 0x105D000 0x1063000 0x1065000 0x102E000");
    EXPECT_EQ(l_refresh.exit, 0) << l_refresh.err;
    for (const char* l_pLine :
         {"\n  0x105B000 +i32 +4\n", "\n  0x105C001 +string +\"-12V Backplane\"\n",
          "\n  0x105D000 +double +12.05\n", "\n  0x1063001 +u32 +1795\n",
          "\n  0x1065001 +string +\"Temp 2\"\n", "\n  0x102E000 +double +28.5\n"}) {
        EXPECT_TRUE(std::regex_search(l_refresh.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_refresh.out;
    }
    expectSays("show 'Chassis 4' 0xB018000", "\"QZ PXI-1042,Unidentified Chassis\"");

    // The names follow the configuration library's change notification, which arrives on its
    // own thread: the show waits until the events have settled.
    const qztest::tKzhostRun l_cleared = run(
        "set 'Chassis 4' '0x1006000=Unidentified Chassis' -- show 'Chassis 4' 0x1006000 0x101F000 "
        "0x1027000",
        300);
    EXPECT_EQ(l_cleared.exit, 0) << l_cleared.err;
    for (const char* l_pLine : {"0x1006000 accepted", "\n  0x101F000 +string +\"PCI Bus 4\"\n",
                                "\n  0x1027000 +string +\"UNIDENTIFIED_PXI4\"\n"}) {
        EXPECT_TRUE(std::regex_search(l_cleared.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_cleared.out;
    }
    const qztest::tKzhostRun l_other = run("set 'Chassis 4' '0x1006000=QZ PXI-1099'");
    EXPECT_EQ(l_other.exit, 1);
    EXPECT_NE(l_other.out.find("0x1006000 refused"), std::string::npos) << l_other.out;
    // Chassis 7 identifies itself.
    const qztest::tKzhostRun l_fixed = run("set 'Chassis 7' '0x1006000=QZ PXI-1042'");
    EXPECT_EQ(l_fixed.exit, 1);
    EXPECT_NE(l_fixed.out.find("Operation not supported on PXI chassis that automatically "
                               "identify."),
              std::string::npos)
        << l_fixed.out;
}

// Chassis 5 is on a network: its address settings, a host name the rules refuse and one they
// take, and a controller temperature with no reading.
TEST_F(Kzhost, NetworkAttachedChassisOfTheDemo) {
    const qztest::tKzhostRun l_refresh =
        run("refresh 'Chassis 5' 0x1025000 0xD105000 0xD107000 0xB100000 0x1067000");
    EXPECT_EQ(l_refresh.exit, 0) << l_refresh.err;
    for (const char* l_pLine :
         {"\n  0x1025000 +string +\"pxie1085-lab\"\n", "\n  0xD105000 +u32 +8\n",
          "\n  0xD107000 +string +\"192.168.10.85\"\n", "\n  0xB100000 +u32 +2\n",
          "\n  0x1067000 +double +nan\n"}) {
        EXPECT_TRUE(std::regex_search(l_refresh.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_refresh.out;
    }
    expectSays("show 'Chassis 5' 0xB007000", "1048578");
    const qztest::tKzhostRun l_refused = run("set 'Chassis 5' 0x1025000=lab.chassis");
    EXPECT_EQ(l_refused.exit, 1);
    EXPECT_NE(l_refused.out.find("0x1025000 refused"), std::string::npos) << l_refused.out;
    expectSays("set 'Chassis 5' 0x1025000=lab-85 -- refresh 'Chassis 5' 0x1025000", "\"lab-85\"");
    expectSays("selftest 'Chassis 5'", "S_OK");
}

// The integrated chassis: the built-in controllers' link names and the counts without them; the
// image of chassis 6 carries a section for its built-in controller, and the update ends asking
// for a power cycle.
TEST_F(Kzhost, IntegratedChassisOfTheDemo) {
    for (const auto& [l_pChassis, l_pLine] :
         {std::pair{"Chassis 6", "\n  0x1D009000 +string +\"Chassis 6 link\"\n"},
          std::pair{"Chassis 6", "\n  0x103B000 +i32 +2\n"},
          std::pair{"Chassis 6", "\n  0x100C000 +i32 +5\n"},
          std::pair{"Chassis 7", "\n  0x1D009000 +string +\"Chassis 7 link\"\n"},
          std::pair{"Chassis 7", "\n  0x100C000 +i32 +3\n"}}) {
        const qztest::tKzhostRun l_show = run(std::string("show '") + l_pChassis + "'");
        EXPECT_TRUE(std::regex_search(l_show.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_show.out;
    }
    qztest::tKzhostRun l_run;
    if (!runUpdate("--json firmware 'Chassis 6' --version 1.1.0f0", l_run)) {
        return;
    }
    ASSERT_EQ(l_run.exit, 0) << l_run.err << l_run.out;
    cJSON* l_pRoot = parseJson(l_run.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pStates = cJSON_GetObjectItem(l_pRoot, "states");
    cJSON* l_pLast = cJSON_GetArrayItem(l_pStates, cJSON_GetArraySize(l_pStates) - 1);
    EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItem(l_pLast, "state")), 4);
    cJSON_Delete(l_pRoot);
}

} // namespace

namespace {

// The trigger lines of the demo's first chassis in one run, since the trigger session lives only
// as long as the process: the session opened, a line reserved and one routed, read back, and a line
// another client holds refused with its holder.
TEST_F(Kzhost, ReservesAndRoutesTriggerLinesInOneSession) {
    const std::string l_chassis = "set 'Chassis 1' ";
    const qztest::tKzhostRun l_run = run(
        l_chassis + "0xB036000=bool:true -- " + l_chassis + "0xB034002=u32:0x201 -- " + l_chassis +
        "0xB033002=u32:0x20202 -- refresh 'Chassis 1' 0xB033002 0xB034002 "
        "0xB033003 0xB034005 -- " +
        l_chassis + "0xB034005=u32:0x201");
    EXPECT_EQ(l_run.exit, 1) << l_run.err;
    // This program's reservation and route, and the other client's route and reservation.
    for (const char* l_pLine : {"\n  0xB033002 +u32 +131586\n", "\n  0xB034002 +u32 +513\n",
                                "\n  0xB033003 +u32 +131330\n", "\n  0xB034005 +u32 +257\n"}) {
        EXPECT_TRUE(std::regex_search(l_run.out, std::regex(l_pLine))) << l_pLine << l_run.out;
    }
    EXPECT_NE(l_run.err.find("One or more of the requested trigger routes or reservations is in "
                             "conflict with existing reservation at Bus:2, Line: 5, by client: QZ "
                             "Signal Router."),
              std::string::npos)
        << l_run.err;
}

} // namespace

// The controllers of the demo: the link tags read on the host's refresh, the self-tests of both
// PXI Express controllers, a catalogue update of the remote controller in chassis 2 (by an
// elevated process only), and no reset.
TEST_F(Kzhost, ControllersOfTheDemo) {
    const qztest::tKzhostRun l_run =
        run("show PXI2Slot1 0xB248000 0xB24B000 0x1D009000 0x1074000 -- selftest Controller -- "
            "selftest PXI2Slot1");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    for (const char* l_pLine :
         {"\n  0xB248000 +i32 +4\n", "\n  0xB24B000 +u32 +2\n",
          "\n  0x1D009000 +string +\"Chassis 2 link\"\n", "\n  0x1074000 +string +\"154220A-01\"\n",
          "\nresult: 0x00000000 S_OK: success\nresult: 0x00000000 S_OK: success\n"}) {
        EXPECT_TRUE(std::regex_search(l_run.out, std::regex(l_pLine)))
            << l_pLine << " in " << l_run.out;
    }
    expectSays("show Controller 0xB007000 0xB248000", "0xB007000   u32       262656");
    for (const char* l_pItem : {"Controller", "PXI2Slot1", "PXI3Slot1"}) {
        const qztest::tKzhostRun l_reset = run(std::string("reset ") + l_pItem);
        EXPECT_EQ(l_reset.exit, 1);
        EXPECT_NE(l_reset.err.find("0x80004001 E_NOTIMPL"), std::string::npos) << l_reset.err;
    }

    qztest::tKzhostRun l_update;
    if (!runUpdate("firmware PXI2Slot1 --version 2.0.0f1", l_update)) {
        return;
    }
    EXPECT_EQ(l_update.exit, 0) << l_update.err;
    EXPECT_NE(l_update.out.find("state: finished (To complete the firmware update, you must fully "
                                "power cycle the controller card.\nTo do this,"),
              std::string::npos)
        << l_update.out;
}
