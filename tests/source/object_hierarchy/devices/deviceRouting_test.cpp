// The device classes in a system cache as the host reaches them: one item of each class made by
// the registry when the cache enumerates the machine, the host's self-test and reset, and the
// updatable Brel peripheral's update from request to the polled end, through the cache.
#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/devices/cBrelUpstream.h"
#include "source/object_hierarchy/devices/cDrayChassis.h"
#include "source/object_hierarchy/devices/cFwUpdateableBrelPeripheral.h"
#include "source/object_hierarchy/devices/cHdCable.h"
#include "source/object_hierarchy/devices/cRem.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"
#include "tests/support/ComRef.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "platform/elevation.h"
#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <typeindex>
#include <typeinfo>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// One item per device class; the remote controller of another vendor, so that no SMBus is read.
const std::string kItems = R"(
  {"name": "module", "flags": 1024, "attributes": {"bus": 2, "device": 0, "function": 0,
   "256": "Carvell", "257": "QZ PXIe-6570", "259": 2, "260": 1, "262": "M1", "281": "P-1",
   "284": "DIO", "282": "Module"}},
  {"name": "port", "flags": 64, "attributes": {"bus": 4, "device": 0, "function": 0,
   "256": "Carvell", "257": "QZ PXIe-8381", "259": 7, "260": 1, "262": "B1", "282": "Port"}},
  {"name": "flash", "flags": 128, "attributes": {"bus": 27, "device": 0, "function": 0,
   "256": "Carvell", "257": "QZ PXIe-5617", "259": 4, "260": 1, "262": "5617SN",
   "282": "Flash"}},
  {"name": "remote", "flags": 160, "attributes": {"bus": 32, "device": 0, "function": 0,
   "256": "Acme", "257": "RC-1", "259": 1, "260": 3, "265": 1, "282": "Remote"}},
  {"name": "dray", "flags": 33554432, "attributes": {"257": "QZ PXIe-1095", "260": 1,
   "262": "D1", "278": "VANTOR::CHASSIS1", "282": "Dray"}},
  {"name": "rem", "flags": 16777216, "attributes": {"262": "R1", "278": "VANTOR::REM1",
   "282": "Rem"}},
  {"name": "cable", "flags": 67108864, "attributes": {"282": "HD##P3##P1"}})";

// The names must equal attribute "278" of the dray and rem items, which is how those devices find
// their entry in the driver.
const std::string kVantor = R"(
  {"name": "VANTOR::CHASSIS1", "flags": 1, "attributes": {"0x1002BC00": "Dray", "0x20025800": 1}},
  {"name": "VANTOR::REM1", "flags": 2, "attributes": {"0x1002BC00": "Rem"}})";

// The text under 0xF000F810 is the same serial number as attribute "262" of the flash item, so
// keep the two in step.
const std::string kBrelif = R"({"name": "dev", "attributes": {"0": 61440, "0xF000F810": "5617SN",
    "0xF000F0C0": 16909060, "0xF000F0D0": 40215}})";

// Every test starts with the objects already made: SetUp enumerates the machine, and the tests
// then reach the devices by name through the cache instead of building them directly.
class DeviceRouting : public qztest::DeviceFixture {
protected:
    void SetUp() override {
        startDevices({kItems, kVantor, kBrelif, ""});
        tStatus l_status;
        m_pCache->initialize(&l_status);
        // The enumeration is run for its side effect of creating the objects; the returned names
        // are not looked at, and the list is only handed to a ComRef.
        IkzSysEnumStringList* l_pNames = nullptr;
        m_pCache->enumerateItemNames(&l_pNames, &l_status);
        ASSERT_EQ(l_status.code, 0);
        qztest::ComRef<IkzSysEnumStringList> l_names(l_pNames);
    }
    void TearDown() override {
        // The update test sets the elevation state for the process, so it is cleared here to keep
        // it from reaching later tests.
        qzplat::clearProcessElevated();
        qztest::DeviceFixture::TearDown();
    }
};

// The flags in kItems are decimal forms of the factory kinds: 1024 is 0x400, 64 is 0x40, 128 is
// 0x80, 160 is 0xA0, and 33554432, 16777216 and 67108864 are 0x2000000, 0x1000000 and 0x4000000.
TEST_F(DeviceRouting, EveryItemBecomesAnObjectOfItsClass) {
    struct tCase {
        const char16_t* name;
        std::type_index type;
    };
    for (const tCase& l_case : {
             tCase{u"Module", typeid(sys::cPeripheral)},
             tCase{u"Port", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
             tCase{u"Flash", typeid(sys::cFwUpdateableBrelPeripheral)},
             tCase{u"Remote", typeid(sys::cBrelUpstream<sys::cPxieRemoteController>)},
             tCase{u"Dray", typeid(sys::cDrayChassis)},
             tCase{u"Rem", typeid(sys::cRem)},
             tCase{u"HD##P3##P1", typeid(sys::cHdCable)},
         }) {
        // Objects are found by the text of attribute "282", not by the simulator's item name:
        // "Module", not "module". The pointer stays the cache's and must not be deleted here.
        sys::iObject* const l_pObject = m_pCache->findObject(l_case.name);
        ASSERT_NE(l_pObject, nullptr);
        EXPECT_EQ(std::type_index(typeid(*l_pObject)), l_case.type);
    }
}

TEST_F(DeviceRouting, SelfTestsAndResetsReachTheDevices) {
    struct tCase {
        const char16_t* name;
        // Module has 0x400 and Flash 0x80, both inside the 0xC80 mask, so they run the test and
        // give 0. Port (0x40) and Dray (0x2000000) share no bit with it and give E_NOTIMPL.
        int32_t selfTest;
    };
    // Only the maker's 0xC80 kinds offer a self-test to the host; a device without diagnostics
    // has none to offer.
    for (const tCase& l_case : {tCase{u"Module", 0}, tCase{u"Flash", 0}, tCase{u"Port", E_NOTIMPL},
                                tCase{u"Dray", E_NOTIMPL}}) {
        std::u16string l_message;
        tStatus l_status;
        m_pCache->runSelfTest(l_case.name, 0, l_message, &l_status);
        EXPECT_EQ(l_status.code, l_case.selfTest);
        // The message stays empty for a passed test and for one that is not offered, so a host
        // cannot tell the two apart by the text and must use the code.
        EXPECT_TRUE(l_message.empty());
    }
    // The module's self-test fails once the configuration cannot describe it.
    remove("module", "284");
    std::u16string l_message;
    tStatus l_failed;
    m_pCache->runSelfTest(u"Module", 0, l_message, &l_failed);
    // The host gets the general E_FAIL with a message, not the code of the failed attribute read.
    EXPECT_EQ(l_failed.code, E_FAIL);
    EXPECT_EQ(l_message, sys::kCommunicationMessage);

    // Offering a self-test does not imply offering a reset: both devices that passed above refuse
    // this one.
    for (const char16_t* l_pName : {u"Module", u"Flash"}) {
        bool l_flag = true;
        std::u16string l_resetMessage;
        tStatus l_status;
        m_pCache->resetItem(l_pName, 0, l_flag, l_resetMessage, &l_status);
        EXPECT_EQ(l_status.code, E_NOTIMPL);
    }
}

// The request hands back an identifier, the start passes it in again with the same image, and a
// separate thread then does the work while the status is polled.
TEST_F(DeviceRouting, TheFlashIsUpdatedThroughTheCache) {
    qzplat::setProcessElevated(true);
    // The image names the model of the flash item, "QZ PXIe-5617", and carries a single section of
    // 128 bytes.
    const std::string l_bytes = qztest::FirmwareImageBuilder()
                                    .models("QZ PXIe-5617")
                                    .header("HeaderVersion::", "1")
                                    .header("UpdateType::", "\"ISSIFlashFWUpdate\"")
                                    .header("Version::", "01030000")
                                    .section("BrelEPeripheral", std::string(128, 'f'))
                                    .build();
    qztest::ComRef<qztest::MemoryBinaryImage::tObject> l_image(
        qztest::MemoryBinaryImage::create(l_bytes));
    std::u16string l_id;
    tStatus l_status;
    m_pCache->requestFirmwareUpdate(u"Flash", false, 1, u".bin", 0, l_image.get(), l_id, &l_status);
    m_pCache->startFirmwareUpdate(u"Flash", l_id.c_str(), false, nullptr, l_image.get(), &l_status);
    ASSERT_EQ(l_status.code, 0);
    uint32_t l_state = 0;
    std::u16string l_message;
    // Polled as a host polls, until the update thread has ended it.
    for (;;) {
        // A fresh status for each poll, so that every result is checked on its own.
        tStatus l_polled;
        m_pCache->getFirmwareUpdateStatus(u"Flash", nullptr, l_state, l_message, &l_polled);
        ASSERT_EQ(l_polled.code, 0);
        // The state is reported unsigned while isBusyState takes a signed value, hence the cast.
        // Any state that is not busy ends the loop, so success is decided by the checks after it.
        if (!sys::cFirmwareUpdate::isBusyState(static_cast<int32_t>(l_state))) {
            break;
        }
        std::this_thread::yield();
    }
    // The final state comes with a message asking for a power cycle.
    EXPECT_EQ(l_state, 4u);
    EXPECT_EQ(l_message, sys::kPeripheralPowerCycleMessage);
    // The journal shows that the interface library was really called, and once for the one start,
    // however often the status was polled.
    EXPECT_EQ(qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_updateFirmware"), 1u);

    // The others cannot be updated.
    for (const char16_t* l_pName : {u"Module", u"Port"}) {
        // The refusal comes from the request already, although the process is still elevated and
        // the image is the one just accepted for Flash. Port shows that being a Brel device is not
        // enough.
        std::u16string l_other;
        tStatus l_refused;
        m_pCache->requestFirmwareUpdate(l_pName, false, 1, u".bin", 0, l_image.get(), l_other,
                                        &l_refused);
        EXPECT_EQ(l_refused.code, E_NOTIMPL);
    }
}

} // namespace
