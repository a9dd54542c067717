// Brel upstream ports over the simulated configuration library and Brel manager: the link record
// of a device the manager describes, the location label of one it does not, and the category.
#include "source/object_hierarchy/devices/cBrelUpstream.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using tBrelPeripheral = sys::cBrelUpstream<sys::cPeripheral>;
using tBrelController = sys::cBrelUpstream<sys::cPxieRemoteController>;

// A Brel peripheral at bus 0x1B, device 0, and a remote controller at bus 0x2C, device 3, of a
// vendor other than the maker (no SMBus asked).
const std::string kItems =
    R"({"name": "port", "flags": 64, "attributes": {"bus": 27, "device": 0, "function": 0,
        "256": "Carvell", "257": "QZ PXIe-8381", "260": 1, "259": 4, "262": "BR01",
        "279": 5, "280": 9, "282": "port"}},
       {"name": "controller", "flags": 160, "attributes": {"bus": 44, "device": 3,
        "function": 0, "256": "Acme", "257": "RC-1", "260": 3, "259": 1, "265": 0,
        "282": "controller"}})";

// What the Brel manager tells of a described link: its type, name and two ports.
std::string describedLink(uint32_t a_bus, uint32_t a_device, int32_t a_type) {
    return R"({"name": "link", "handle": 7, "attributes": {"bus": )" + std::to_string(a_bus) +
           R"(, "device": )" + std::to_string(a_device) + R"(, "function": 0, "0x1006700": )" +
           std::to_string(a_type) +
           R"(, "0x2006500": "Link A", "0x1006600": 2, "0x2006700": "Port 0",
           "0x2006701": "Port 1", "0x2006D00": "Alias A"}})";
}

class BrelUpstream : public qztest::DeviceFixture {};

TEST_F(BrelUpstream, ALinkTheManagerDoesNotDescribeIsNamedAfterItsLocation) {
    struct tCase {
        const char* name;
        std::string brelmgr;
    };
    for (const tCase& l_case :
         {tCase{"unknown device", ""}, tCase{"another link type", describedLink(0x1B, 0, 0x13)},
          tCase{"another location", describedLink(0x1C, 0, 0x14)}}) {
        SCOPED_TRACE(l_case.name);
        startDevices({kItems, "", "", l_case.brelmgr});
        auto l_pPort = build<tBrelPeripheral>("port");
        IkzSysPropertyBag4* const l_pBag = l_pPort->getPropertyBag();
        EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002000), "BRELLINKB1bD00");
        EXPECT_EQ(qztest::textOf(l_pBag, 0xB008000), "BRELLINKB1bD00");
        EXPECT_FALSE(qztest::holds(l_pBag, 0x1D001000));
        EXPECT_FALSE(qztest::holds(l_pBag, 0x1D000000));
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x10000u);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1003000), 5u);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1005000), 9u);
        // The peripheral's own tags are there, with the chassis name of a Brel category.
        EXPECT_EQ(qztest::textOf(l_pBag, 0x100A000), "PXI1");
        EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXI1Slot4");
        l_pPort.reset();
        TearDown();
    }
}

TEST_F(BrelUpstream, ADescribedLinkPublishesTheManagersRecord) {
    startDevices({kItems, "", "", describedLink(0x1B, 0, 0x14)});
    auto l_pPort = build<tBrelPeripheral>("port");
    IkzSysPropertyBag4* const l_pBag = l_pPort->getPropertyBag();
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1D008000), 0x14u);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D001000), "Link A");
    EXPECT_EQ(qztest::longOf(l_pBag, 0x1D000000), 2);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002000), "Port 0");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002001), "Port 1");
    EXPECT_EQ(qztest::textOf(l_pBag, 0xB008000), "Port 0");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D009000), "Alias A");
}

TEST_F(BrelUpstream, UnreadableAttributes279And280AreZero) {
    startDevices({kItems, "", "", ""});
    remove("port", "279");
    remove("port", "280");
    auto l_pPort = build<tBrelPeripheral>("port");
    IkzSysPropertyBag4* const l_pBag = l_pPort->getPropertyBag();
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1003000), 0u);
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1005000), 0u);
}

TEST_F(BrelUpstream, ThePeripheralFormNeedsABrelBitInTheLowByte) {
    startDevices({kItems, "", "", ""});
    for (const uint32_t l_flags : {0x20u, 0x220u, 0x4000u}) {
        SCOPED_TRACE(l_flags);
        tStatus l_status;
        tBrelPeripheral l_port(m_pCache.get(), item("port"), &l_status);
        setU32(qztest::kCfgApiLibrary, "port", "258", l_flags);
        l_port.initializeCategory(&l_status);
        EXPECT_EQ(l_status.code, E_UNEXPECTED);
        EXPECT_FALSE(qztest::holds(l_port.getPropertyBag(), 0xB007000));
    }
    // A failing category fails the whole initialize.
    setU32(qztest::kCfgApiLibrary, "port", "258", 0x200);
    tStatus l_status;
    auto l_pPort = build<tBrelPeripheral>("port", &l_status);
    EXPECT_EQ(l_status.code, E_UNEXPECTED);
}

TEST_F(BrelUpstream, TheRemoteControllerFormKeepsBothLabels) {
    startDevices({kItems, "", "", ""});
    auto l_pController = build<tBrelController>("controller");
    IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x10800u);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002000), "BRELLINKB2cD03");
    EXPECT_EQ(qztest::textOf(l_pBag, 0xB008000), "BRELLINKB2cD03");
    // The remote controller's own label of the link stays.
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D001000), "BRELLINKB2cD03");
}

} // namespace
