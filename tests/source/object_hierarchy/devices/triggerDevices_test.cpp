// Dray chassis devices, HD trigger cables and REM devices over the simulated configuration
// library and chassis-management driver.
#include "source/object_hierarchy/devices/cDrayChassis.h"
#include "source/object_hierarchy/devices/cHdCable.h"
#include "source/object_hierarchy/devices/cRem.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// The result expected when a configuration attribute that a device needs has been removed.
constexpr int32_t kMissing = -313049;
// The code injected into driver calls; the devices are expected to hand it on unchanged.
constexpr int32_t kDriverNoResource = -313222;

const std::string kVantorDevices =
    R"({"name": "VANTOR::CHASSIS1", "flags": 1, "attributes": {"0x1002BC00": "Dray 1095",
        "0x20025800": 1}},
       {"name": "VANTOR::REM1", "flags": 2, "attributes": {"0x1002BC00": "REM of 1095"}})";

// The expected texts below are put together from these values: "260" ends the chassis slot name,
// "257" and "262" form its bus names, "278" selects the driver's entry, and the cable's "282" is
// split into its pieces.
const std::string kItems =
    R"({"name": "dray", "flags": 33554432, "attributes": {"282": "dray", "260": 3,
        "278": "VANTOR::CHASSIS1", "257": "QZ PXIe-1095", "262": "DR01"}},
       {"name": "rem", "flags": 16777216, "attributes": {"282": "rem", "278": "VANTOR::REM1",
        "262": "RM01"}},
       {"name": "cable", "flags": 67108864, "attributes": {"282": "HD##A7##B9"}})";

class TriggerDevices : public qztest::DeviceFixture {
protected:
    void SetUp() override { startDevices({kItems, kVantorDevices, "", ""}); }

    // The driver's path as the install folder gives it.
    static void expectDriverPath(IkzSysPropertyBag4* a_pBag) {
        const std::string l_path = qztest::textOf(a_pBag, 0x16002000);
        // rfind with position 0 can match only at the start, so this is a prefix test: the path
        // must begin with the install folder.
        EXPECT_EQ(l_path.rfind(qztest::deviceInstallFolder().path().string(), 0), 0u) << l_path;
        EXPECT_NE(l_path.find("qzpxivantor.dll"), std::string::npos) << l_path;
    }

    // One row of a failure table. Each row sets either entry or missing, so a wrong result points
    // to a single cause.
    struct tFailure {
        const char* name;
        const char* entry;   // a driver call faulted, or null
        const char* missing; // a configuration attribute removed, or null
        int32_t result;
        bool identity; // 0x16003000 published
    };

    // Builds a T of a_item afresh for each failure: its status, whether the identity is
    // published, a_absent never published, and no driver handle left open.
    template <class T>
    void expectFailures(const char* a_item, std::initializer_list<tFailure> a_failures,
                        std::initializer_list<ULONG> a_absent) {
        for (const tFailure& l_case : a_failures) {
            SCOPED_TRACE(l_case.name);
            // SetUp and TearDown are called by hand around each row, besides the calls gtest makes
            // around the whole test, so that a removed attribute or a fault does not carry over to
            // the next row.
            SetUp();
            if (l_case.entry != nullptr) {
                // Without an attribute or a count, the fault hits the first call of this entry
                // point from here on, so it has to be placed before the device is built.
                fault(qztest::kVantorLibrary, l_case.entry, kDriverNoResource);
            }
            if (l_case.missing != nullptr) {
                remove(a_item, l_case.missing);
            }
            tStatus l_status;
            // The form of build that takes a status is used because the other one expects success.
            auto l_pDevice = build<T>(a_item, &l_status);
            EXPECT_EQ(l_status.code, l_case.result);
            IkzSysPropertyBag4* const l_pBag = l_pDevice->getPropertyBag();
            // The property bag can be read after a failed build too, and shows how far the device
            // came before the error.
            EXPECT_EQ(qztest::holds(l_pBag, 0x16003000), l_case.identity);
            for (const ULONG l_tag : a_absent) {
                EXPECT_FALSE(qztest::holds(l_pBag, l_tag)) << std::hex << l_tag;
            }
            // The deleter uninitializes and deletes the device. This must come before the handles
            // are counted, and before TearDown, because the device was built on the fixture's
            // cache.
            l_pDevice.reset();
            EXPECT_EQ(qzsim_openHandles(qztest::kVantorLibrary, nullptr), 0u);
            TearDown();
        }
    }
};

// The first piece is dropped and the next two become the fields. Separators at either end and runs
// of any length add no empty pieces: "##X###A#B##" gives X, A and B. Any other number of pieces,
// as in "X##A" or "X##A##B##C", is an error.
TEST(HdCableId, SplitsIntoThreePiecesAtAnyRunOfSeparators) {
    struct tCase {
        const char* text;
        int32_t result;
        const char* field1;
        const char* field2;
    };
    for (const tCase& l_case :
         {tCase{"X##A##B", 0, "A", "B"}, tCase{"X#A#B", 0, "A", "B"},
          tCase{"##X###A#B##", 0, "A", "B"}, tCase{"X##A", -313221, "old1", "old2"},
          tCase{"X##A##B##C", -313221, "old1", "old2"}, tCase{"", -313221, "old1", "old2"},
          tCase{"####", -313221, "old1", "old2"}, tCase{"XAB", -313221, "old1", "old2"}}) {
        // Preset values show that a failed split leaves both outputs as they were.
        std::string l_field1 = "old1";
        std::string l_field2 = "old2";
        EXPECT_EQ(sys::splitHdCableId(l_case.text, l_field1, l_field2), l_case.result)
            << l_case.text;
        EXPECT_EQ(l_field1, l_case.field1) << l_case.text;
        EXPECT_EQ(l_field2, l_case.field2) << l_case.text;
    }
}

TEST_F(TriggerDevices, HdCablePublishesItsBusOnceFromTheIdentifier) {
    struct tCase {
        const char* id;
        const char* identity;
        const char* bus;
        const char* slot;
    };
    // The texts are rebuilt from the two fields, so "#HD#A7#B9#" publishes the same identity as
    // "HD##A7##B9", and the slot name takes the second field, B9. An identifier that does not
    // split is no error for the cable: both fields are empty, which leaves "HDCABLE####".
    for (const tCase& l_case :
         {tCase{"HD##A7##B9", "HDCABLE##A7##B9", "PXI_HDCABLE_BUS##A7##B9", "PXITriggerCableB9"},
          tCase{"#HD#A7#B9#", "HDCABLE##A7##B9", "PXI_HDCABLE_BUS##A7##B9", "PXITriggerCableB9"},
          tCase{"HD##A7", "HDCABLE####", "PXI_HDCABLE_BUS####", "PXITriggerCable"},
          tCase{"HD##A7##B9##C", "HDCABLE####", "PXI_HDCABLE_BUS####", "PXITriggerCable"}}) {
        SCOPED_TRACE(l_case.id);
        setText(qztest::kCfgApiLibrary, "cable", "282", l_case.id);
        auto l_pCable = build<sys::cHdCable>("cable");
        IkzSysPropertyBag4* const l_pBag = l_pCable->getPropertyBag();
        EXPECT_EQ(qztest::textOf(l_pBag, 0x16003000), l_case.identity);
        EXPECT_EQ(qztest::textOf(l_pBag, 0x16008000), l_case.bus);
        EXPECT_EQ(qztest::textOf(l_pBag, 0x16009000), "PXI_CABLE_HD");
        EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), l_case.slot);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0x16007000), 1u);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x1000000u);
        EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1001000));
        EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1028000));
        // A cable has one bus, so the tag that holds a chassis's second bus name must be absent.
        EXPECT_FALSE(qztest::holds(l_pBag, 0x16008001));
        expectDriverPath(l_pBag);
    }

    // Nothing is read again: not the identifier, not the base's tags.
    auto l_pCable = build<sys::cHdCable>("cable");
    IkzSysPropertyBag4* const l_pBag = l_pCable->getPropertyBag();
    EXPECT_FALSE(qztest::holds(l_pBag, 0xB004000));
    setText(qztest::kCfgApiLibrary, "cable", "282", "HD##C1##D2");
    // Counted after the identifier is changed, so that any later call to the configuration
    // library, whatever its entry point, shows as a difference.
    const uint32_t l_reads = qzsim_journalCalls(qztest::kCfgApiLibrary, nullptr);
    tStatus l_status;
    sys::iObject::tTagList l_tags;
    l_pCable->collectPropertyTags(l_tags, nullptr, &l_status);
    l_pCable->refreshProperties({0x16003000, 0x101F000, 0x1008000}, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_TRUE(l_tags.empty());
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, nullptr), l_reads);
    // A second read of the identifier would have given "HDCABLE##C1##D2".
    EXPECT_EQ(qztest::textOf(l_pBag, 0x16003000), "HDCABLE####");
}

TEST_F(TriggerDevices, DrayChassisPublishesItsBusesWhenTheDriverReportsThem) {
    // The value has to be exactly 1: with 2 no buses are published, so a test for non-zero would
    // be wrong.
    for (const uint32_t l_capability : {1u, 0u, 2u}) {
        SCOPED_TRACE(l_capability);
        setU32(qztest::kVantorLibrary, "VANTOR::CHASSIS1", "0x20025800", l_capability);
        auto l_pDray = build<sys::cDrayChassis>("dray");
        IkzSysPropertyBag4* const l_pBag = l_pDray->getPropertyBag();
        EXPECT_EQ(qztest::textOf(l_pBag, 0x16003000), "Dray 1095");
        // The slot name ends in attribute "260" of the item, here 3.
        EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIChassis3");
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x800000u);
        EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1001000));
        expectDriverPath(l_pBag);
        if (l_capability == 1) {
            EXPECT_EQ(qztest::ulongOf(l_pBag, 0x16007000), 2u);
            // A bus name is a fixed prefix, the model and the serial number joined by "##"; both
            // buses of a chassis differ in the prefix alone.
            EXPECT_EQ(qztest::textOf(l_pBag, 0x16008000), "PXI_PFI_BUS##QZ PXIe-1095##DR01");
            EXPECT_EQ(qztest::textOf(l_pBag, 0x16008001), "PXI_TRIGR_BUS##QZ PXIe-1095##DR01");
            EXPECT_EQ(qztest::textOf(l_pBag, 0x16009000), "PXI_INTRA_CHASSIS_PFI");
            EXPECT_EQ(qztest::textOf(l_pBag, 0x16009001), "PXI_INTRA_CHASSIS_TRIG");
        } else {
            for (const uint32_t l_tag : {0x16007000u, 0x16008000u, 0x16008001u, 0x16009000u}) {
                EXPECT_FALSE(qztest::holds(l_pBag, l_tag)) << std::hex << l_tag;
            }
        }
        // The chassis is opened for initialize only.
        EXPECT_EQ(qzsim_openHandles(qztest::kVantorLibrary, nullptr), 0u);
    }
    // The device of the last round was destroyed at the end of the loop body, and the driver
    // library is expected to be unloaded by then.
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kVantorLibrary), 0u);

    tStatus l_status;
    auto l_pDray = build<sys::cDrayChassis>("dray");
    // Unlike the cable, the chassis reads its slot number again on a refresh: 3 at the build, 6
    // afterwards.
    setU32(qztest::kCfgApiLibrary, "dray", "260", 6);
    l_pDray->refreshProperty(0x101F000, &l_status);
    EXPECT_EQ(qztest::textOf(l_pDray->getPropertyBag(), 0x101F000), "PXIChassis6");
}

// The identity column shows the order of the steps. Opening the chassis and both driver reads must
// succeed before the identity is published, so a failed capability read leaves it out. The serial
// number and the model are needed later, for the bus names, so without them the build fails with
// the identity already in place. No row may leave a bus behind.
TEST_F(TriggerDevices, DrayChassisFailures) {
    expectFailures<sys::cDrayChassis>("dray",
                                      {
                                          {"chassis cannot be opened", "QZPXIVANTOR_openChassis",
                                           nullptr, kDriverNoResource, false},
                                          {"identity unreadable", "QZPXIVANTOR_getAttributeUTF8",
                                           nullptr, kDriverNoResource, false},
                                          {"capability unreadable", "QZPXIVANTOR_getAttributeU32",
                                           nullptr, kDriverNoResource, false},
                                          {"no resource name", nullptr, "278", kMissing, false},
                                          {"no serial number", nullptr, "262", kMissing, true},
                                          {"no model", nullptr, "257", kMissing, true},
                                      },
                                      {0x16008000, 0x16007000});
}

TEST_F(TriggerDevices, RemPublishesTheDriversIdentityAndItsSerialName) {
    auto l_pRem = build<sys::cRem>("rem");
    IkzSysPropertyBag4* const l_pBag = l_pRem->getPropertyBag();
    EXPECT_EQ(qztest::textOf(l_pBag, 0x16003000), "REM of 1095");
    // A REM is named by its serial number, "RM01" after the fixed prefix, where a chassis uses
    // attribute "260". Its item has neither "260" nor "257", and the build still succeeds.
    EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIChassisREMRM01");
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x400000u);
    EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1001000));
    EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1028000));
    expectDriverPath(l_pBag);
    EXPECT_EQ(qzsim_openHandles(qztest::kVantorLibrary, nullptr), 0u);
    // A REM is opened as a REM, not as a chassis.
    EXPECT_EQ(qzsim_journalCalls(qztest::kVantorLibrary, "QZPXIVANTOR_openRem"), 1u);
    EXPECT_EQ(qzsim_journalCalls(qztest::kVantorLibrary, "QZPXIVANTOR_openChassis"), 0u);
}

// As with the chassis, the identity comes first: a missing serial number fails the build after it
// was published, while the slot name made from that number stays absent in every row.
TEST_F(TriggerDevices, RemFailures) {
    expectFailures<sys::cRem>(
        "rem",
        {
            {"REM cannot be opened", "QZPXIVANTOR_openRem", nullptr, kDriverNoResource, false},
            {"identity unreadable", "QZPXIVANTOR_getAttributeUTF8", nullptr, kDriverNoResource,
             false},
            {"no resource name", nullptr, "278", kMissing, false},
            {"no serial number", nullptr, "262", kMissing, true},
        },
        {0x101F000});
}

} // namespace
