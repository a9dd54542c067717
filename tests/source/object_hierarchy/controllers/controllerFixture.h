// The machine of the controller tests: one PXI Express chassis (number 3) with its PXISA system
// module, SMBus device and the bridges above the module's link buses, a controller item in it,
// the controller driver and the Brel manager; a registry that names the system-module library
// and the install folder of the description database.
#pragma once

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/cacheFixture.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "source/object_hierarchy/iObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qztest {

inline constexpr const char* kSysModLibrary = "qzpxiesysmod.dll";
inline constexpr const char* kSMBusLibrary = "qzsmbus.dll";
inline constexpr const char* kCntDrvLibrary = "qzcntdrv.dll";
inline constexpr const char* kPciBrdLibrary = "qzpcibrd.dll";
inline constexpr const char* kModuleDescriptor = "Carvell##QZ PXIe-1092##bus3##module";
inline constexpr const char* kSMBusDevicePath = "smbus3";

// A system module of four links on buses 5, 9, 13 and 17, with a value per information code.
inline const std::string kFourLinks = R"("100": 4, "101": 5, "102": 9, "103": 13, "104": 17,
    "0": 1000, "1": 1001, "2": 1002, "3": 1003, "4": 1004, "5": 1005)";
// The bridge above a link bus, with its three attributes derived from the bus.
inline std::string linkBridge(uint32_t a_bus) {
    const std::string l_bus = std::to_string(a_bus);
    return R"({"name": "bridge)" + l_bus + R"(", "attributes": {"bus": 0, "device": )" + l_bus +
           R"(, "function": 0, "secondaryBus": )" + l_bus + R"(, "0x20000C00": )" +
           std::to_string(0xC00 + a_bus) + R"(, "0x20000A00": )" + std::to_string(0xA00 + a_bus) +
           R"(, "0x20000900": )" + std::to_string(0x900 + a_bus) + "}}";
}
inline const std::string kLinkBridges =
    linkBridge(5) + ", " + linkBridge(9) + ", " + linkBridge(13) + ", " + linkBridge(17);

struct tControllerMachine {
    // The controller item's members after its name and parent: "flags" and "attributes".
    std::string controller;
    // The system module's information values.
    std::string module = kFourLinks;
    // The "qzcntdrv.dll" section.
    std::string driver = "{}";
    // The PCI bridges.
    std::string bridges = kLinkBridges;
    // The Brel manager's devices.
    std::string brelDevices;
    // The SMBus device's attributes: its serial text and firmware version 1.2.3f4.
    std::string smbusDevice = R"("302": "SERIAL-8301", "303": 16909060)";
    // The chassis item's attributes.
    std::string chassis = std::string(R"("260": 3, "282": "Chassis", "276": ")") +
                          kModuleDescriptor + R"(", "283": ")" + kSMBusDevicePath + "\"";

    std::string text() const {
        return R"({"sections": {"qzpxicfgapi.dll": {"attributes": {"3": 1}, "items": [
  {"name": "chassis", "flags": 2, "attributes": {)" +
               chassis + R"(}},
  {"name": "controller", "parent": "chassis", )" +
               controller + R"(}]},
 "qzpxiesysmod.dll": {"items": [{"name": "module", "attributes": {"vendor": "Carvell",
   "module": "QZ PXIe-1092", "moduleArg1": "bus3", "moduleArg2": "module", "bus": "bus3", )" +
               module + R"(}}]},
 "smbus": {"items": [{"name": "bus3", "attributes": {"eeprom": {"bytes": "00112233"}}}]},
 "qzsmbus.dll": {"items": [{"name": "smbus3", "attributes": {"bus": "bus3")" +
               (smbusDevice.empty() ? "" : ", " + smbusDevice) + R"(}}]},
 "qzcntdrv.dll": )" +
               driver + R"(, "qzpcibrd.dll": {"items": [)" + bridges +
               R"(]}, "qzbrelmgr.dll": {"items": [)" + brelDevices + R"(]}, "qzyandle.dll": {}}})";
    }
};

// The install folder of the process: the install path is looked up once per process. Its
// description folders are emptied by freshInstallFolder.
inline const TempFolder& installFolder() {
    static const TempFolder s_folder;
    return s_folder;
}
inline std::filesystem::path freshInstallFolder() {
    const std::filesystem::path l_install = installFolder().path();
    for (const char* l_pKind : {"PXIe System Modules", "Hardware Descriptions/Controllers"}) {
        std::filesystem::remove_all(l_install / l_pKind);
        std::filesystem::create_directories(l_install / l_pKind);
    }
    return l_install;
}

// The owner's steps at the end: uninitialize, then delete.
struct tDropObject {
    void operator()(sys::iObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
template <class T> using tOwned = std::unique_ptr<T, tDropObject>;

class ControllerFixture : public CacheFixture {
protected:
    void TearDown() override {
        sys::cRavlDeviceDbManager::DestroyInstance();
        clearRegistry();
        CacheFixture::TearDown();
    }

    // The machine, the cache over it, and the registry naming the system-module library and the
    // install folder (whose "PXIe System Modules" holds only a_description when given).
    void start(const tControllerMachine& a_machine, const std::string& a_description = "") {
        CacheFixture::start(a_machine.text());
        const std::filesystem::path l_install = freshInstallFolder();
        if (!a_description.empty()) {
            installFolder().write("PXIe System Modules/controller.ini", a_description);
        }
        const std::string l_library =
            std::string(QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD) + "/" + kSysModLibrary;
        const std::string l_path = R"([{"name": "Path", "type": "REG_SZ", "data": ")" +
                                   jsonEscaped(l_install.string()) + R"("}])";
        useRegistry(m_folder,
                    std::string(R"({"keys": {")") + kInstallKey + "\": " + l_path + ", \"" +
                        kInstallKey32 + "\": " + l_path +
                        R"(, "HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules\\)"
                        R"(Carvell\\QZ PXIe-1092": [{"name": "Library", "type": "REG_SZ", )"
                        R"("data": ")" +
                        jsonEscaped(l_library) + R"("}]}})");
        nQZQUOBES100::tStatus l_created;
        sys::cRavlDeviceDbManager::CreateInstance(&l_created);
        ASSERT_EQ(l_created.code, 0);
    }

    uint64_t controllerItem() const { return qzsim_itemHandle(kCfgApiLibrary, "controller"); }

    // A T of the controller item, constructed only.
    template <class T> tOwned<T> construct(nQZQUOBES100::tStatus* a_pStatus) {
        return tOwned<T>(new T(m_pCache.get(), controllerItem(), a_pStatus));
    }
    // Constructed, initialised and built, as the cache does; a_pStatus receives initialize's
    // outcome.
    template <class T> tOwned<T> initialized(nQZQUOBES100::tStatus* a_pStatus) {
        tOwned<T> l_pObject = construct<T>(a_pStatus);
        l_pObject->initialize(a_pStatus);
        l_pObject->setBuilt();
        return l_pObject;
    }
    template <class T> tOwned<T> initialized() {
        nQZQUOBES100::tStatus l_status;
        tOwned<T> l_pObject = initialized<T>(&l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_pObject;
    }
};

// A refresh of one tag through the object's refreshProperty, on a status of its own.
inline nQZQUOBES100::tStatus refreshed(sys::iObject& a_rObject, uint32_t a_tag) {
    nQZQUOBES100::tStatus l_status;
    a_rObject.refreshProperty(a_tag, &l_status);
    return l_status;
}

// Calls of the library's entry point since the journal was cleared, with that attribute.
inline uint32_t journalCalls(const char* a_pLibrary, const char* a_pEntry, uint32_t a_attribute) {
    uint32_t l_count = 0;
    tQzSimJournalEntry l_entry{};
    for (uint32_t l_index = 0; l_index < qzsim_journalCount(); ++l_index) {
        if (qzsim_journalEntry(l_index, &l_entry) == kQzSimOk && l_entry.kind == kQzSimEventCall &&
            std::string_view(l_entry.library) == a_pLibrary &&
            std::string_view(l_entry.entry) == a_pEntry && l_entry.attribute == a_attribute) {
            ++l_count;
        }
    }
    return l_count;
}

} // namespace qztest
