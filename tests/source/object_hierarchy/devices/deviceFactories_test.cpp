// The factories of the device classes through the registry, in the order of their codes, beside
// the controllers' (both libraries linked whole): which class an item's kind flags and model
// give.
#include "source/object_hierarchy/devices/cBrelUpstream.h"
#include "source/object_hierarchy/devices/cDrayChassis.h"
#include "source/object_hierarchy/devices/cFwUpdateableBrelPeripheral.h"
#include "source/object_hierarchy/devices/cHdCable.h"
#include "source/object_hierarchy/devices/cRem.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// The code expected together with a null object when no factory takes the flags, as for 0 and
// 0x100 below.
constexpr int32_t kDeclined = -52006;

const std::string kItem =
    R"({"name": "item", "attributes": {"256": "Carvell", "257": "QZ PXIe-5617", "282": "item"}})";

// The tests create objects without initializing them, so a plain unique_ptr is enough here and the
// fixture's tDevicePtr, which uninitializes first, is not used.
class DeviceFactories : public qztest::DeviceFixture {
protected:
    void SetUp() override { startDevices({kItem, "", "", ""}); }
};

TEST_F(DeviceFactories, TheFlagsAndTheModelChooseTheClass) {
    struct tCase {
        uint32_t flags;
        const char* model;
        std::type_index built; // typeid(void): none
    };
    // No object has the type void, so this value can stand for "no class" without matching a real
    // result.
    const std::type_index l_none = typeid(void);
    // Rows with several bits set fix which class wins: 0x3000000 gives the REM although 0x2000000
    // alone gives a chassis, and 0x6000000 gives the chassis although 0x4000000 alone gives a
    // cable. The model is compared exactly: with 0x80, a trailing space or a lower-case "qz" falls
    // back to the plain upstream peripheral.
    const tCase l_cases[] = {
        {0xA0, "QZ PXIe-8301", typeid(sys::cBrelUpstream<sys::cPxieRemoteController>)},
        {0x20, "QZ PXIe-8301", typeid(sys::cPxieRemoteController)},
        {0x40, "QZ PXIe-8381", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
        {0x80, "QZ PXIe-5617", typeid(sys::cFwUpdateableBrelPeripheral)},
        {0xC0, "QZ PXIe-5617", typeid(sys::cFwUpdateableBrelPeripheral)},
        {0x40, "QZ PXIe-5617", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
        {0x80, "QZ PXIe-5617 ", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
        {0x80, "qz PXIe-5617", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
        {0x280, "QZ PXIe-6570", typeid(sys::cBrelUpstream<sys::cPeripheral>)},
        {0x200, "QZ PXIe-6570", typeid(sys::cPeripheral)},
        {0xC00, "QZ PXIe-6570", typeid(sys::cPeripheral)},
        {0x3000000, "", typeid(sys::cRem)},
        {0x1000000, "", typeid(sys::cRem)},
        {0x2000000, "", typeid(sys::cDrayChassis)},
        {0x4000000, "", typeid(sys::cHdCable)},
        {0x6000000, "", typeid(sys::cDrayChassis)},
        {0, "", l_none},
        {0x100, "", l_none},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(testing::Message() << std::hex << l_case.flags << " " << l_case.model);
        // The one item is reused for every row, so its model has to be rewritten before the
        // factories run.
        setText(qztest::kCfgApiLibrary, "item", "257", l_case.model);
        tStatus l_status;
        std::unique_ptr<sys::iObject> l_pObject(
            sys::iObject::createObject(m_pCache.get(), item("item"), l_case.flags, &l_status));
        if (l_case.built == l_none) {
            EXPECT_EQ(l_pObject, nullptr);
            EXPECT_EQ(l_status.code, kDeclined);
            continue;
        }
        // Fatal, because typeid on a dereferenced null pointer below would throw.
        ASSERT_NE(l_pObject, nullptr);
        EXPECT_EQ(l_status.code, 0);
        // typeid compares the exact dynamic class; a dynamic_cast would also accept a class
        // derived from the expected one.
        EXPECT_EQ(std::type_index(typeid(*l_pObject)), l_case.built);
    }
}

// Each value is 0xA0 with one more bit, for example 0xE0 = 0xA0 | 0x40. A null object passes too,
// since the cast of null is null: the test rules out one class and leaves open what is built
// instead.
TEST_F(DeviceFactories, OnlyKindFlags0xA0ExactlyMakeTheRemoteControllerForm) {
    for (const uint32_t l_flags : {0xA1u, 0xA2u, 0x1A0u, 0xE0u}) {
        tStatus l_status;
        std::unique_ptr<sys::iObject> l_pObject(
            sys::iObject::createObject(m_pCache.get(), item("item"), l_flags, &l_status));
        EXPECT_EQ(dynamic_cast<sys::cBrelUpstream<sys::cPxieRemoteController>*>(l_pObject.get()),
                  nullptr)
            << std::hex << l_flags;
    }
}

TEST_F(DeviceFactories, AModelThatCannotBeReadStopsTheDispatch) {
    remove("item", "257");
    for (const uint32_t l_flags : {0x80u, 0x280u}) {
        tStatus l_status;
        std::unique_ptr<sys::iObject> l_pObject(
            sys::iObject::createObject(m_pCache.get(), item("item"), l_flags, &l_status));
        EXPECT_EQ(l_pObject, nullptr);
        // The read error itself comes back, not kDeclined, so a model that cannot be read is told
        // apart from flags that no factory takes.
        EXPECT_EQ(l_status.code, -313049) << std::hex << l_flags;
    }
    // Bit 6 alone never asks for the model.
    tStatus l_status;
    std::unique_ptr<sys::iObject> l_pObject(
        sys::iObject::createObject(m_pCache.get(), item("item"), 0x40, &l_status));
    EXPECT_NE(dynamic_cast<sys::cBrelUpstream<sys::cPeripheral>*>(l_pObject.get()), nullptr);
}

} // namespace
