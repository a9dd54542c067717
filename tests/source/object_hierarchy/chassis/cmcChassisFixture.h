// CMC chassis over the simulated libraries: a system cache, one chassis of the CMC machine
// builder, a description database with its chassis description (family "QZChassisArch") and
// chassis-driver description, and a registry that finds the simulated system module.
//
//     m_chassis.fans = {{"Fan 1", 1234}};
//     start();                                   // machine, database, registry, cache
//     auto l_pChassis = make();                  // constructed, not initialised
//     l_pChassis->initialize(&l_status);
#pragma once

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/cacheFixture.h"
#include "tests/support/CmcChassisMachine.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/chassis/cPxieCypressChassis.h"

#include "platform/thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qztest {

inline constexpr const char* kCmcLibrary = "qzcmcapi.dll";
inline constexpr const char* kSysModLibraryPath =
    QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD "/qzpxiesysmod.dll";

// A Cypress chassis with the protected parts of the CMC base in reach.
class tCmcChassis_ : public nQZPXISYSEXPERT_4_0_1::cPxieCypressChassis {
public:
    using cPxieCypressChassis::cPxieCypressChassis;
    using iCmcApiChassis::cmcApi;
    using iCmcApiChassis::getPresentIndices;
    using iCmcApiChassis::initializePortCount;
    using iCmcApiChassis::publishIndexedAttribute;
    using iCmcApiChassis::publishIndexedRange;
};

struct tUninitializeAndDeleteChassis {
    void operator()(nQZPXISYSEXPERT_4_0_1::iObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
using tChassisPtr = std::unique_ptr<tCmcChassis_, tUninitializeAndDeleteChassis>;

// Runs calls on one thread of its own, one at a time, so that a test can act as several
// threads in a fixed order; the thread stays the same across calls.
class tWorker {
public:
    tWorker() : m_thread([this] { loop(); }) {}
    ~tWorker() {
        {
            std::lock_guard l_guard(m_lock);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    tWorker(const tWorker&) = delete;
    tWorker& operator=(const tWorker&) = delete;

    // Runs the call on the worker and waits until it has returned.
    void run(std::function<void()> a_call) {
        std::unique_lock l_guard(m_lock);
        m_call = std::move(a_call);
        m_changed.notify_all();
        m_changed.wait(l_guard, [this] { return !m_call; });
    }

private:
    void loop() {
        std::unique_lock l_guard(m_lock);
        while (true) {
            m_changed.wait(l_guard, [this] { return m_stop || m_call; });
            if (m_call) {
                m_call();
                m_call = nullptr;
                m_changed.notify_all();
                continue;
            }
            return;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_call;
    bool m_stop = false;
    std::thread m_thread;
};

// What the database holds for the chassis' model.
struct tChassisDescriptions {
    // "QZChassisArch" of the chassis description; none: the key is left out.
    std::optional<int32_t> family = 2;
    // Whether a chassis-driver description exists, and its "AssemblyPartNumber".
    bool driverDescription = true;
    std::optional<std::string> assemblyPartNumber = "157432A-01L";
};

class CmcChassisFixture : public CacheFixture {
protected:
    CmcChassisFixture() {
        m_chassis.item = "chassis2";
        m_chassis.model = "QZ PXIe-1092";
        m_chassis.chassisNumber = 2;
        m_chassis.firmwareVersion = "1.0.0f0";
    }

    // The database of a_descriptions for the chassis' model, the registry, the machine (with
    // what a_extend adds) and the cache.
    void start(const tChassisDescriptions& a_descriptions = {},
               const std::function<void(tMachineJson&)>& a_extend = {}) {
        writeDescriptions(m_chassis.vendor, m_chassis.model, a_descriptions);
        useRegistry(m_folder, registry());
        tMachineJson l_machine;
        addCmcChassis(l_machine, m_chassis);
        if (a_extend) {
            a_extend(l_machine);
        }
        nQZQUOBES100::tStatus l_created;
        nQZPXISYSEXPERT_4_0_1::cRavlDeviceDbManager::CreateInstance(&l_created);
        ASSERT_EQ(l_created.code, 0);
        CacheFixture::start(l_machine.text());
    }
    // The descriptions of the model; a description left out is removed.
    void writeDescriptions(const std::string& a_vendor, const std::string& a_model,
                           const tChassisDescriptions& a_descriptions) {
        std::string l_chassis = "[Chassis]\nVendor = " + a_vendor + "\nModel = " + a_model +
                                "\nSlotList = 1,2,3\nStarSystemTimingSetList = 2,3\n"
                                "TriggerBusList = 1\n";
        if (a_descriptions.family) {
            l_chassis += "QZChassisArch = " + std::to_string(*a_descriptions.family) + "\n";
        }
        descriptionFolder().write("chassis/" + a_model + ".ini", l_chassis);
        const std::string l_driverPath =
            descriptionFolder() / ("install/PXIe Chassis/" + a_model + ".ini");
        std::filesystem::remove(l_driverPath);
        if (a_descriptions.driverDescription) {
            std::string l_driver =
                "[Chassis]\nVendor = " + a_vendor + "\nModel = " + a_model + "\n";
            if (a_descriptions.assemblyPartNumber) {
                l_driver += "AssemblyPartNumber = " + *a_descriptions.assemblyPartNumber + "\n";
            }
            if (m_networkPorts) {
                l_driver += "NetworkPorts = " + std::to_string(*m_networkPorts) + "\n";
            }
            descriptionFolder().write("install/PXIe Chassis/" + a_model + ".ini", l_driver);
        }
    }
    // The install and chassis-description folders: looked up once per process, so one folder
    // for every test of the process.
    static const TempFolder& descriptionFolder() {
        static const TempFolder s_folder;
        return s_folder;
    }
    std::string registry() const {
        const auto l_value = [](const char* a_pName, const std::string& a_data) {
            return R"([{"name": ")" + std::string(a_pName) + R"(", "type": "REG_SZ", "data": ")" +
                   jsonEscaped(a_data) + R"("}])";
        };
        return std::string(R"({"keys": {")") + kInstallKey32 +
               "\": " + l_value("Path", descriptionFolder() / "install/") + ", \"" + kPxisaKey32 +
               "\": " + l_value("ChassisDescriptionFilePath", descriptionFolder() / "chassis/") +
               ", " + systemModuleRegistryKey(m_chassis, kSysModLibraryPath) + m_furtherRegistry +
               "}}";
    }

    void TearDown() override {
        nQZPXISYSEXPERT_4_0_1::cRavlDeviceDbManager::DestroyInstance();
        clearRegistry();
        CacheFixture::TearDown();
    }

    uint64_t item() const { return qzsim_itemHandle(kCfgApiLibrary, m_chassis.item.c_str()); }

    // The chassis constructed on this thread, which then takes part in its session.
    tChassisPtr make(int32_t a_expected = 0) {
        nQZQUOBES100::tStatus l_status;
        tChassisPtr l_pChassis(new tCmcChassis_(m_pCache.get(), item(), &l_status));
        EXPECT_EQ(l_status.code, a_expected);
        return l_pChassis;
    }
    tChassisPtr initialized() {
        tChassisPtr l_pChassis = make();
        nQZQUOBES100::tStatus l_status;
        l_pChassis->initialize(&l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_pChassis;
    }

    static uint32_t openSessions() { return qzsim_openHandles(kCmcLibrary, "session"); }
    static uint32_t calls(const char* a_pEntry) {
        return qzsim_journalCalls(kCmcLibrary, a_pEntry);
    }
    // What reached the controller, one line per write.
    std::string writeLog() const {
        char l_buffer[4096] = {};
        uint32_t l_size = sizeof l_buffer;
        if (qzsim_getAttribute(kCmcLibrary, m_chassis.descriptor().c_str(), "writeLog", nullptr,
                               l_buffer, &l_size) != kQzSimOk) {
            return "";
        }
        return std::string(l_buffer, l_size);
    }

    tCmcChassis m_chassis;
    // Further registry members, each starting with ", ".
    std::string m_furtherRegistry;
    // "NetworkPorts" of the chassis-driver description; none: the key is left out.
    std::optional<uint32_t> m_networkPorts;
};

} // namespace qztest
