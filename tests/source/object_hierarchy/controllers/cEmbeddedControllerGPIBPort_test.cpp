// The built-in GPIB port over the simulated configuration library, controller driver and PCI
// bridge library, with the description database in the test's folder: where its slot path comes
// from, what it publishes, and its life beside the embedded controller in a system cache.
#include "source/object_hierarchy/controllers/cEmbeddedControllerGPIBPort.h"

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/controllers/controllerFixture.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cacheSeams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cEmbeddedControllerGPIBPort;
using tEvent = qztest::tRecordingNotifier::tEvent;

// Name of the object that stands in the cache while no controller is present: it goes when the
// controller arrives and is the sole item left after the controller is removed.
constexpr const char16_t* kPlaceholder = u"PXISystemController";
// The port's fixed object name, the key to find it in the cache; the same text is published in the
// bag under 0x101D000.
constexpr const char16_t* kGpib = u"{189A09B2-E07E-42CD-9551-7C577BCA8BC9}";
// The cast is needed because 0x80004005 is above the range of int32_t; as a signed status code it
// is -2147467259.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

// Vendor "256" and model "257" must stay equal to those in kDescription, since the description is
// looked up by model. "260" is the chassis number, so 1 here becomes the chassis name "PXI1".
const std::string kController = R"({"name": "controller", "flags": 16, "attributes": {
    "256": "Carvell", "257": "QZ PXIe-8861", "282": "Controller", "260": 1, "259": 1,
    "265": 0}})";
// Deliberately has no GPIBPortSlotPath, so it serves the missing-key case as it stands; the cases
// that need a path append the key, which lands in the last section, [ModuleId].
const std::string kDescription = "[ModuleParams]\nModuleStyle = Embedded\n[ModuleId]\n"
                                 "Vendor = Carvell\nModel = QZ PXIe-8861\n";
// The bridge whose secondary bus 7 is the interface's, reached by the path MR00:03.
const std::string kBridge = R"({"name": "bridge", "handle": 5, "attributes": {"bus": 0,
    "device": 0, "function": 3, "secondaryBus": 7, "slotPath": "MR00:03", "0x20000300": 7}})";

// The configuration items, the controller driver's attributes of its controller (none: the
// driver has no controller) and the PCI bridges.
std::string machine(const std::string& a_items, const char* a_pDriver,
                    const std::string& a_bridges = "") {
    // Null leaves the driver without any item, which differs from a controller whose table lacks
    // the interface. Other text is pasted between the attribute braces, so it must be
    // comma-separated JSON members without a trailing comma.
    const std::string l_driver =
        a_pDriver == nullptr ? std::string("{}")
                             : std::string(R"({"items": [{"name": "controller", "attributes": {)") +
                                   a_pDriver + "}}]}";
    // Items and bridges are pasted into JSON arrays, so several are joined by commas, and no text
    // gives an empty array.
    return R"({"sections": {"qzpxicfgapi.dll": {"attributes": {"3": 1}, "items": [)" + a_items +
           R"(]}, "qzcntdrv.dll": )" + l_driver + R"(, "qzpcibrd.dll": {"items": [)" + a_bridges +
           R"(]}, "qzbrelmgr.dll": {}, "qzyandle.dll": {}}})";
}

// A driver table of 256 other entries and the interface as the 257th.
std::string beyondTheTable() {
    // A path's key is 0x1002BD00 plus the index of its table entry: index 1 has 0x1002BD01, and
    // index 256 has 0x1002BE00. The value 2 marks the interface, 1 any of the filler entries.
    std::string l_attributes;
    char l_key[32];
    for (uint32_t l_index = 0; l_index < 256; ++l_index) {
        std::snprintf(l_key, sizeof l_key, "\"0x%X\": 1, ", 0x2002BC00u + l_index);
        l_attributes += l_key;
    }
    // Each filler entry ends in a comma and a space, so this literal can follow directly and close
    // the list without a trailing comma.
    return l_attributes + R"("0x2002BD00": 2, "0x1002BE00": "00:08")";
}

// Uninitializes before deleting, also for a port whose construction reported an error or that was
// never initialized, because the pointer is owned whatever the status says.
struct tUninitializeAndDelete {
    void operator()(cEmbeddedControllerGPIBPort* a_pPort) const {
        a_pPort->uninitialize();
        delete a_pPort;
    }
};
using tPortPtr = std::unique_ptr<cEmbeddedControllerGPIBPort, tUninitializeAndDelete>;

// Adds the process-wide parts to the cache fixture: the description database, the registry and the
// port maker. They outlive a single test object, so each test has to give them back.
class GpibPort : public qztest::CacheFixture {
protected:
    // Runs even when a failed ASSERT left the test early, so it repeats the database teardown of
    // stop(). The maker is reset so that a later test's cache does not create ports, and the base
    // fixture goes last.
    void TearDown() override {
        sys::cRavlDeviceDbManager::DestroyInstance();
        qztest::clearRegistry();
        sys::setGpibPortMaker(nullptr);
        qztest::CacheFixture::TearDown();
    }

    // The database over the test's install folder, holding the description when there is one.
    void useDatabase(const char* a_pDescription) {
        // A null description still creates the database, just without a file for the model. That
        // keeps "no description of the model" (-313331) apart from "no database" (-313328).
        const std::filesystem::path l_install = qztest::freshInstallFolder();
        if (a_pDescription != nullptr) {
            qztest::installFolder().write("PXIe System Modules/controller.ini", a_pDescription);
        }
        // The install path has to be set, and the description written, before CreateInstance, so
        // that the database finds both in place when it is created.
        qztest::useInstallPath(m_folder, l_install.string());
        tStatus l_created;
        sys::cRavlDeviceDbManager::CreateInstance(&l_created);
        // A failing ASSERT in a helper returns from the helper alone; the calling test carries on
        // and fails at its own checks.
        ASSERT_EQ(l_created.code, 0);
    }
    // Ends one machine so that the next start() begins afresh. The global instance pointer is
    // cleared before the cache is destroyed, so it never points to a dead cache. Ports must be
    // gone first, as they were constructed with a raw pointer to this cache.
    void stop() {
        sys::cRavlDeviceDbManager::DestroyInstance();
        sys::cPxiSystemCache::setInstance(nullptr);
        m_pCache.reset();
    }

    // Hands back a port even when the status holds an error, so callers check the status before
    // using it.
    tPortPtr construct(tStatus* a_pStatus) {
        return tPortPtr(new cEmbeddedControllerGPIBPort(m_pCache.get(), a_pStatus));
    }
};

TEST_F(GpibPort, SlotPathFromTheDriverOrTheDescription) {
    // 0x1C is 28, that is 3 * 8 + 4, so this path means bus 0, device 3, function 4. The string is
    // a local because the cases keep its c_str(); it must live as long as the table.
    const std::string l_withKey = kDescription + "GPIBPortSlotPath = MR00:1C\n";
    const std::string l_beyond = beyondTheTable();
    struct tCase {
        const char* name;
        std::string items;
        const char* driver;
        std::string bridges;
        const char* description; // null: no database
        int32_t constructed;
        uint32_t line; // of the construction's code, when checked
        // Compared only when construction gave 0; the location below is in turn checked only when
        // initialization gave 0.
        int32_t initialized;
        uint32_t bus, device, function;
    };
    // In "05:08", 0x08 is device 1, function 0 on bus 5. The entry past the table would give 0, 1,
    // 0 through its "00:08", so the expected 0, 3, 4 proves that the description was used. The
    // malformed hop reports its own code, not that of the absent database. The foreign vendor
    // merely begins with the accepted name and is refused although the driver offers a usable
    // path.
    const tCase l_cases[] = {
        // 00:1F,03: hop 0x1F is device 3 function 7, the rest leads to the bridge of bus 7.
        {"driver path behind a bridge", kController,
         R"("0x2002BC00": 1, "0x2002BC01": 2, "0x1002BD01": "00:1F,03")", kBridge, nullptr, 0, 0, 0,
         7, 3, 7},
        {"driver path of one hop", kController, R"("0x2002BC00": 2, "0x1002BD00": "05:08")", "",
         nullptr, 0, 0, 0, 5, 1, 0},
        {"description without a driver controller", kController, nullptr, "", l_withKey.c_str(), 0,
         0, 0, 0, 3, 4},
        {"description when the table has no interface", kController, R"("0x2002BC00": 1)", "",
         l_withKey.c_str(), 0, 0, 0, 0, 3, 4},
        {"the table is read 256 entries far", kController, l_beyond.c_str(), "", l_withKey.c_str(),
         0, 0, 0, 0, 3, 4},
        {"malformed hop", kController, R"("0x2002BC00": 2, "0x1002BD00": "00:1F,ZZ")", "", nullptr,
         -313325, 0, 0, 0, 0, 0},
        {"description without the key", kController, nullptr, "", kDescription.c_str(), -52002, 0,
         0, 0, 0, 0},
        {"no description of the model", kController, nullptr, "", "", -313331, 0, 0, 0, 0, 0},
        {"no database", kController, nullptr, "", nullptr, -313328, 0, 0, 0, 0, 0},
        {"two controllers",
         kController + R"(, {"name": "second", "flags": 4, "attributes": {"256": "Carvell"}})",
         nullptr, "", nullptr, kFail, 421, 0, 0, 0, 0},
        {"no controller", R"({"name": "chassis", "flags": 2})", nullptr, "", nullptr, kFail, 421, 0,
         0, 0, 0},
        {"foreign vendor",
         R"({"name": "controller", "flags": 4, "attributes": {"256": "Carvell Ltd"}})",
         R"("0x2002BC00": 2, "0x1002BD00": "05:08")", "", nullptr, kFail, 60, 0, 0, 0, 0},
        // The bridge library does not know the path: no location, no port.
        {"bridge not found", kController, R"("0x2002BC00": 2, "0x1002BD00": "00:1F,03")", "",
         nullptr, 0, 0, -313005, 0, 0, 0},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        start(machine(l_case.items, l_case.driver, l_case.bridges));
        if (l_case.description != nullptr) {
            // An empty description asks for a database without a file, while null, caught above,
            // asks for no database.
            useDatabase(*l_case.description != '\0' ? l_case.description : nullptr);
        }
        tStatus l_status;
        tPortPtr l_pPort = construct(&l_status);
        // EXPECT instead of ASSERT, so that a failing case still reaches stop() and the remaining
        // cases run.
        EXPECT_EQ(l_status.code, l_case.constructed);
        if (l_case.line != 0) {
            EXPECT_EQ(l_status.line, l_case.line);
            // The reported file has backslashes and no extension, whatever the form of the path on
            // disk.
            EXPECT_STREQ(l_status.file,
                         "source\\object_hierarchy\\controllers\\cEmbeddedControllerGPIBPort");
        }
        // Tests the actual status, not the expected one, so a port that failed to construct is
        // never initialized.
        if (l_status.code == 0) {
            EXPECT_EQ(l_pPort->getControllerItem(),
                      qzsim_itemHandle(qztest::kCfgApiLibrary, "controller"));
            l_pPort->initialize(&l_status);
            EXPECT_EQ(l_status.code, l_case.initialized);
            IkzSysPropertyBag4* const l_pBag = l_pPort->getPropertyBag();
            if (l_status.code == 0) {
                EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciBus), l_case.bus);
                EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciDevice), l_case.device);
                EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciFunction), l_case.function);
            } else {
                // After a failed initialization the bag still exists, but no bus may be published
                // in it.
                EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagPciBus));
            }
        }
        // The port is destroyed here, before stop() takes away the cache it points to.
        l_pPort.reset();
        // The driver and bridge sessions live for one call.
        EXPECT_EQ(qzsim_openHandles("qzcntdrv.dll", "session"), 0u);
        EXPECT_EQ(qzsim_openHandles("qzpcibrd.dll", "session"), 0u);
        stop();
    }
}

TEST_F(GpibPort, PublishesItsFixedIdentityAndTheChassisName) {
    start(machine(kController, R"("0x2002BC00": 2, "0x1002BD00": "05:08")"));
    tStatus l_status;
    tPortPtr l_pPort = construct(&l_status);
    l_pPort->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_pPort->getName(), kGpib);
    IkzSysPropertyBag4* const l_pBag = l_pPort->getPropertyBag();

    struct tULong {
        uint32_t tag, value;
    };
    // Tags are written as numbers so that the published values themselves are pinned, independent
    // of the named constants.
    for (const tULong& l_case : {tULong{0x1002000, 1}, tULong{0x1003000, 0}, tULong{0x1005000, 0},
                                 tULong{0x107A000, 0}, tULong{0xB007000, 0x200000}}) {
        EXPECT_EQ(qztest::ulongOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }
    struct tLong {
        uint32_t tag;
        int32_t value;
    };
    for (const tLong& l_case : {tLong{0x102A000, 100}, tLong{0x1030000, -1}, tLong{0x1031000, -1},
                                tLong{0x1079000, -1}, tLong{0x100B000, 1}, tLong{0x1048000, 1}}) {
        EXPECT_EQ(qztest::longOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x1001000));
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x1008000));
    struct tText {
        uint32_t tag;
        const char* value;
    };
    for (const tText& l_case :
         {tText{0x101D000, "{189A09B2-E07E-42CD-9551-7C577BCA8BC9}"}, tText{0x1007000, ""},
          tText{0x1075000, ""}, tText{0x1004000, "Carvell"}, tText{0x1006000, "Built-in GPIB"},
          tText{0x100A000, "PXI1"}}) {
        EXPECT_EQ(qztest::textOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }

    // Only the chassis name is refreshed; the stored identity stays.
    tStatus l_vendor;
    l_pPort->refreshProperty(0x1004000, &l_vendor);
    // 1 instead of 0 is the answer for a property that is not refreshed, and the bag keeps its
    // value.
    EXPECT_EQ(l_vendor.code, 1);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1004000), "Carvell");

    // Without a chassis number the configuration's count names it.
    ASSERT_EQ(qzsim_removeAttribute(qztest::kCfgApiLibrary, "controller", "260"), 0);
    tStatus l_missing;
    l_pPort->refreshProperty(0x100A000, &l_missing);
    EXPECT_EQ(l_missing.code, -313049); // nor a count
    // A failed refresh leaves the former name standing instead of clearing it.
    EXPECT_EQ(qztest::textOf(l_pBag, 0x100A000), "PXI1");
    const uint32_t l_count = 3;
    ASSERT_EQ(qzsim_setAttribute(qztest::kCfgApiLibrary, "controller", "277", kQzSimU32, &l_count,
                                 sizeof l_count),
              0);
    // The order matters. 0 means that "260" stays removed, so the count of 3 gives
    // "UNIDENTIFIED_PXI3"; then "260" is set to 4 and wins over the count, which is still 3.
    for (const uint32_t l_number : {0u, 4u}) {
        if (l_number != 0) {
            ASSERT_EQ(qzsim_setAttribute(qztest::kCfgApiLibrary, "controller", "260", kQzSimU32,
                                         &l_number, sizeof l_number),
                      0);
        }
        tStatus l_refreshed;
        l_pPort->refreshProperty(0x100A000, &l_refreshed);
        EXPECT_EQ(l_refreshed.code, 0);
        EXPECT_EQ(qztest::textOf(l_pBag, 0x100A000), l_number == 0 ? "UNIDENTIFIED_PXI3" : "PXI4");
    }
}

TEST_F(GpibPort, ComesAndGoesWithTheEmbeddedControllerInTheCache) {
    // Set before the cache is initialized and the controller arrives, since the cache gets its
    // ports through this maker; TearDown resets it.
    sys::setGpibPortMaker(&cEmbeddedControllerGPIBPort::make);
    start(machine(kController, R"("0x2002BC00": 2, "0x1002BD00": "05:08")"));
    tStatus l_status;
    m_pCache->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0);
    const uint64_t l_item = qzsim_itemHandle(qztest::kCfgApiLibrary, "controller");

    // Remembers how many events exist already, so that the comparison covers just those caused by
    // the notification below.
    size_t l_first = m_notifier.events().size();
    // Notification 3 announces the item's arrival; further down, 5 reports a change and 4 its
    // removal.
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 3, l_item), 0);
    flushNotifications();
    auto l_events = m_notifier.events();
    EXPECT_EQ(std::vector<tEvent>(l_events.begin() + static_cast<std::ptrdiff_t>(l_first),
                                  l_events.end()),
              // The placeholder, which follows the controllers, tells its change before it goes.
              (std::vector<tEvent>{{3, kPlaceholder, true},
                                   {1, u"Controller", true},
                                   {2, kPlaceholder, true},
                                   {1, kGpib, true}}));
    {
        // The lock is held as long as the raw pointer from findObject is in use, and the block
        // releases it before the next notification is sent.
        std::lock_guard l_guard(m_pCache->getMapLock());
        sys::iObject* const l_pPort = m_pCache->findObject(kGpib);
        // The cast of a null pointer is null as well, so this one check covers both a missing
        // object and one of the wrong type before it is dereferenced.
        ASSERT_NE(dynamic_cast<cEmbeddedControllerGPIBPort*>(l_pPort), nullptr);
        EXPECT_EQ(l_pPort->getItemHandle(), l_item);
        EXPECT_EQ(qztest::ulongOf(l_pPort->getPropertyBag(), sys::kTagPciBus), 5u);
        EXPECT_EQ(qztest::textOf(l_pPort->getPropertyBag(), sys::kTagChassisName), "PXI1");
    }

    // A change of the controller's item renames the port's chassis.
    const uint32_t l_number = 2;
    // Changes the library's value alone; the port's bag follows once the change notification has
    // been handled.
    ASSERT_EQ(qzsim_setAttribute(qztest::kCfgApiLibrary, "controller", "260", kQzSimU32, &l_number,
                                 sizeof l_number),
              0);
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 5, l_item), 0);
    flushNotifications();
    {
        std::lock_guard l_guard(m_pCache->getMapLock());
        EXPECT_EQ(
            qztest::textOf(m_pCache->findObject(kGpib)->getPropertyBag(), sys::kTagChassisName),
            "PXI2");
    }

    l_first = m_notifier.events().size();
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 4, l_item), 0);
    flushNotifications();
    l_events = m_notifier.events();
    // The controller leaves before its port, and the placeholder returns last, when both are gone.
    EXPECT_EQ(
        std::vector<tEvent>(l_events.begin() + static_cast<std::ptrdiff_t>(l_first),
                            l_events.end()),
        (std::vector<tEvent>{{2, u"Controller", true}, {2, kGpib, true}, {1, kPlaceholder, true}}));
    // Confirms by content what the events told: neither the controller nor the port is left
    // behind.
    EXPECT_EQ(m_pCache->getItemNames(), std::vector<std::u16string>{kPlaceholder});
}

} // namespace
