// The demo machine as staged by the build, read through the classes that use it. Nothing here
// writes to the staged copy.
#include "deps/cfgapi/cCfgApiWrapper.h"
#include "deps/cmcapi/cCmcApiWrapper.h"
#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "deps/qzpxitools/configmanager/enumerateManagers.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "deps/sysmod/cPxieSysModWrapper.h"
#include "deps/trigman/cTriggerManagerWrapper.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::tOwnedJsonStatus;

const std::string kDemo = QZ_DEMO_DIR;

// Each test runs in a process of its own: the environment is set before anything reads it.
class Demo : public ::testing::Test {
protected:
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
    struct tCase {
        const char* model;
        int32_t architecture;
    };
    for (const tCase& l_case :
         {tCase{"QZ PXIe-1095", 4}, tCase{"QZ PXIe-1092", 2}, tCase{"QZ PXIe-1085", 3}}) {
        SCOPED_TRACE(l_case.model);
        nQzPxiDriverTools_1_0::cIniFile* l_pDevice = nullptr;
        l_database.FindDevice(kDeviceKindChassisWithStarTiming, "Carvell", l_case.model, &l_pDevice,
                              &l_status);
        ASSERT_EQ(l_status.code, 0);
        ASSERT_NE(dynamic_cast<cChassisDescIni*>(l_pDevice), nullptr);
        int32_t l_architecture = 0;
        l_pDevice->GetInt("Chassis", "QZChassisArch", l_architecture, &l_status);
        EXPECT_EQ(l_architecture, l_case.architecture);
    }
}

TEST_F(Demo, DatabaseListsEveryKind) {
    tStatus l_status;
    cRavlDeviceDbManager l_database(&l_status);
    struct tCase {
        uint32_t kind;
        std::vector<std::string> models;
    };
    for (const tCase& l_case :
         {tCase{kDeviceKindChassisWithoutStarTiming, {"QZ PXI-1042"}},
          tCase{kDeviceKindPxieChassisDriver, {"QZ PXIe-1092", "QZ PXIe-1095"}},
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
            l_models.emplace_back(l_pModel);
        }
        EXPECT_EQ(l_models, l_case.models);
    }
}

TEST_F(Demo, PathsAreTheStagedFolders) {
    tStatus l_status;
    const std::string l_install = cPxiFilePaths::GetPxiInstallPath(true, &l_status);
    EXPECT_EQ(l_install, cPxiFilePaths::GetPxiInstallPath(false, &l_status));
    EXPECT_EQ(cPxiFilePaths::GetDataFolder(&l_status), kDemo + "/appdata\\Carvell\\PXI\\");
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_install, kDemo + "/install/");
    EXPECT_TRUE(std::filesystem::is_regular_file(l_install + "Drivers/qzpxivantor.dll"));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_install + "Drivers/qzbrelif.dll"));
}

TEST_F(Demo, ConfigurationNamesTheMakersManagers) {
    tOwnedJsonStatus l_status;
    nQZPXITOOLS000::tConfigurationStorage l_storage(false, &l_status.status);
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
    ASSERT_EQ(l_triggerManagers.count("Carvell"), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_triggerManagers["Carvell"].m_Library));
}

// The configuration library initialised on the demo's machine, with its one chassis.
class DemoSystem : public Demo {
protected:
    void SetUp() override {
        Demo::SetUp();
        m_pWrapper = std::make_unique<nQzPxiCfgWrapper::cCfgApiWrapper>(&m_status);
        m_pWrapper->Initialize(&m_status);
        std::vector<uint64_t> l_chassis;
        m_pWrapper->GetComponentList(0x2, l_chassis, &m_status);
        ASSERT_EQ(m_status.code, 0);
        ASSERT_EQ(l_chassis.size(), 1u);
        m_chassis = l_chassis[0];
    }
    tStatus m_status;
    std::unique_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pWrapper;
    uint64_t m_chassis = 0;
};

TEST_F(DemoSystem, ConfigurationLibraryListsTheSystem) {
    std::vector<uint64_t> l_peripherals;
    m_pWrapper->GetComponentList(0xEC0, l_peripherals, &m_status);
    EXPECT_EQ(l_peripherals.size(), 2u);
    std::string l_model;
    m_pWrapper->GetAttributeString(m_chassis, 257, l_model, &m_status);
    EXPECT_EQ(l_model, "QZ PXIe-1095");
    uint64_t l_controller = 0;
    m_pWrapper->GetControllerFromChassis(m_chassis, l_controller, &m_status);
    EXPECT_EQ(m_status.code, 0);
    EXPECT_NE(l_controller, 0u);
}

// The chassis' descriptor, as the configuration library gives it, opens its system module
// (through the registry's "Library") and its chassis-management controller.
TEST_F(DemoSystem, ChassisIdentityIsSharedAcrossLibraries) {
    std::string l_descriptor;
    m_pWrapper->GetAttributeString(m_chassis, 276, l_descriptor, &m_status);
    ASSERT_EQ(m_status.code, 0);
    tStatus l_status;

    cPxieSysModWrapper l_module(l_descriptor.c_str(), &l_status);
    std::string l_model;
    l_module.GetInformationString(200, l_model, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_model, "QZ PXIe-1095");

    nQzCmcApi::cCmcApiWrapper l_cmc(l_descriptor.c_str(), &l_status);
    std::string l_cmcModel;
    l_cmc.GetAttributeString(0x10000100, 0, l_cmcModel, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_cmcModel, "QZ PXIe-1095");

    cTriggerManagerWrapper l_triggers(&l_status);
    cTriggerManagerWrapper::tHandle l_session = cTriggerManagerWrapper::kNoSession;
    l_triggers.OpenChassis("PXI0::CHASSIS1", "demo", l_session, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_NE(l_session, cTriggerManagerWrapper::kNoSession);
    l_triggers.CloseChassis(l_session);
}

TEST_F(Demo, FirmwareCatalogueListsTheImages) {
    tStatus l_status;
    cFirmwareManager* const l_pCatalogue = cFirmwareManager::getInstance(&l_status);
    ASSERT_NE(l_pCatalogue, nullptr);
    std::vector<cVersion> l_versions;
    l_pCatalogue->getVersions("QZ PXIe-1095", l_versions, &l_status);
    ASSERT_EQ(l_status.code, 0);
    ASSERT_EQ(l_versions.size(), 2u);
    EXPECT_EQ(l_versions[0].toString(), "1.1.0f0");
    l_pCatalogue->getVersions("QZ PXIe-8301", l_versions, &l_status);
    EXPECT_EQ(l_versions.size(), 1u);
}

} // namespace
