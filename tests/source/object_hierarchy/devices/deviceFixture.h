// A system cache over a test machine for the device classes: the configuration items, and the
// chassis-management driver and the Brel interface library in the "Drivers" folder of an install
// path of this process (the install path is read once per process), each a link to the
// simulator a test wants, or absent.
#pragma once

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/cacheFixture.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/iObject.h"

#include "simulators/qzsimctl/qzsimctl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qztest {

inline constexpr const char* kVantorLibrary = "qzpxivantor.dll";
inline constexpr const char* kBrelifLibrary = "qzbrelif.dll";

// The sections' items, each a comma-separated list of item objects.
struct tDeviceMachine {
    std::string items;
    std::string vantor;
    std::string brelif;
    std::string brelmgr;
};

inline std::string deviceMachine(const tDeviceMachine& a_machine) {
    return R"({"sections": {"qzpxicfgapi.dll": {"items": [)" + a_machine.items +
           R"(]}, "qzpxivantor.dll": {"items": [)" + a_machine.vantor +
           R"(]}, "qzbrelif.dll": {"items": [)" + a_machine.brelif +
           R"(]}, "qzbrelmgr.dll": {"items": [)" + a_machine.brelmgr +
           R"(]}, "qzyandle.dll": {}}})";
}

// The install folder of this process.
inline const TempFolder& deviceInstallFolder() {
    static const TempFolder s_folder;
    return s_folder;
}

// Makes the install folder's "Drivers\<library>" the file of that name in a_pFolder; null: no
// such library.
inline void linkDriver(const char* a_pLibrary, const char* a_pFolder) {
    const std::filesystem::path l_link = deviceInstallFolder().path() / "Drivers" / a_pLibrary;
    std::filesystem::create_directories(l_link.parent_path());
    std::filesystem::remove(l_link);
    if (a_pFolder != nullptr) {
        std::filesystem::create_symlink(std::filesystem::path(a_pFolder) / a_pLibrary, l_link);
    }
}

// The owner's steps at the end of an object: uninitialize, then delete.
struct tDeviceDeleter {
    void operator()(sys::iObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
template <class T> using tDevicePtr = std::unique_ptr<T, tDeviceDeleter>;

class DeviceFixture : public CacheFixture {
protected:
    void startDevices(const tDeviceMachine& a_machine) {
        linkDriver(kVantorLibrary, QZSIM_FOLDER_SIMULATORS_QZPXIVANTOR);
        linkDriver(kBrelifLibrary, QZSIM_FOLDER_SIMULATORS_QZBRELIF);
        useInstallPath(m_folder, deviceInstallFolder().path().string());
        start(deviceMachine(a_machine));
    }
    void TearDown() override {
        CacheFixture::TearDown();
        clearRegistry();
    }

    static uint64_t item(const char* a_pName) { return qzsim_itemHandle(kCfgApiLibrary, a_pName); }

    // A T of the cache for the item, constructed and initialized into a_pStatus unless that holds
    // an error already.
    template <class T> tDevicePtr<T> build(const char* a_pName, nQZQUOBES100::tStatus* a_pStatus) {
        tDevicePtr<T> l_pObject(new T(m_pCache.get(), item(a_pName), a_pStatus));
        l_pObject->initialize(a_pStatus);
        return l_pObject;
    }
    template <class T> tDevicePtr<T> build(const char* a_pName) {
        nQZQUOBES100::tStatus l_status;
        tDevicePtr<T> l_pObject = build<T>(a_pName, &l_status);
        // A class that leaves a base tag unanswered ends with the base's warning 1.
        EXPECT_FALSE(l_status.isError())
            << l_status.code << " " << l_status.file << ":" << l_status.line;
        return l_pObject;
    }

    static void setU32(const char* a_pSection, const char* a_pItem, const char* a_pKey,
                       uint32_t a_value) {
        ASSERT_EQ(
            qzsim_setAttribute(a_pSection, a_pItem, a_pKey, kQzSimU32, &a_value, sizeof a_value),
            kQzSimOk);
    }
    static void setText(const char* a_pSection, const char* a_pItem, const char* a_pKey,
                        const std::string& a_value) {
        ASSERT_EQ(qzsim_setAttribute(a_pSection, a_pItem, a_pKey, kQzSimText, a_value.data(),
                                     static_cast<uint32_t>(a_value.size())),
                  kQzSimOk);
    }
    static void remove(const char* a_pItem, const char* a_pKey) {
        ASSERT_EQ(qzsim_removeAttribute(kCfgApiLibrary, a_pItem, a_pKey), kQzSimOk);
    }

    // The fault's result for the a_nth matching call of the entry point from now on.
    static void fault(const char* a_pLibrary, const char* a_pEntry, int32_t a_code,
                      uint32_t a_attribute = 0, uint32_t a_nth = 1) {
        tQzSimFault l_fault{};
        l_fault.library = a_pLibrary;
        l_fault.entry = a_pEntry;
        l_fault.code = a_code;
        l_fault.mode = kQzSimFaultNth;
        l_fault.count = a_nth;
        l_fault.match = a_attribute != 0 ? kQzSimMatchAttribute : 0;
        l_fault.attribute = a_attribute;
        uint32_t l_id = 0;
        ASSERT_EQ(qzsim_injectFault(&l_fault, &l_id), kQzSimOk);
    }
};

} // namespace qztest
