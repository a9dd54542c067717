// The machine builder of CMC chassis: two chassis in one machine, read back through the CMC and
// system-module wrappers as the chassis classes read them.
#include "deps/cmcapi/cCmcApiWrapper.h"
#include "deps/sysmod/cPxieSysModWrapper.h"
#include "platform/registry.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/CmcChassisMachine.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using nQZQUOBES100::tStatus;

constexpr const char* kSysModLibrary = QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD "/qzpxiesysmod.dll";

// Returns the attribute's raw bytes. The size goes in as the buffer's capacity and comes back as
// the value's length, so numbers with NUL bytes survive. A failed read gives "(none)", which
// differs from an empty value.
std::string simText(const char* a_pSection, const std::string& a_item, const char* a_pKey) {
    char l_buffer[512] = {};
    uint32_t l_size = sizeof l_buffer;
    if (qzsim_getAttribute(a_pSection, a_item.c_str(), a_pKey, nullptr, l_buffer, &l_size) !=
        kQzSimOk) {
        return "(none)";
    }
    return std::string(l_buffer, l_size);
}

class CmcChassisMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The third value of "Fan 2" is read back below as instance 1 of attribute 0x20100218,
        // which must be 0.
        m_first.fans = {{"Fan 1", 1200}, {"Fan 2", 1500, 0}};
        m_first.temperatureSensors = {{"Inlet", 31.5}};
        m_first.leds = {0, 1, 0};
        // The other vendor's module hands its EEPROM out byte by byte.
        m_second.item = "chassis2";
        m_second.vendor = "Acme";
        m_second.model = "QZ PXIe-1092";
        m_second.chassisNumber = 2;
        // Without a firmware version the controller has to refuse attribute 0x10000708, which the
        // first test checks.
        m_second.firmwareVersion.reset();
        m_second.identityByte = 0;

        qztest::tMachineJson l_machine;
        qztest::addCmcChassis(l_machine, m_first);
        qztest::addCmcChassis(l_machine, m_second);
        ASSERT_TRUE(qztest::loadMachine(m_folder, l_machine.text()));
        const std::string l_registry =
            "{\"keys\": {" + qztest::systemModuleRegistryKey(m_first, kSysModLibrary) + ", " +
            qztest::systemModuleRegistryKey(m_second, kSysModLibrary) + "}}";
        // The variable must name the new file before regReload reads the registry again; the
        // system-module wrappers find their library through these keys.
        setenv("QZ_REGISTRY", m_folder.write("registry.json", l_registry).c_str(), 1);
        ASSERT_EQ(qzplat::regReload(), 0u);
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZCMCAPI, 1);
    }
    void TearDown() override {
        // Unset before the reload, so that the registry is no longer read from this test's file.
        unsetenv("QZ_LIBRARY_PATH");
        unsetenv("QZ_REGISTRY");
        qzplat::regReload();
        qzsim_reset();
    }

    qztest::TempFolder m_folder;
    qztest::tCmcChassis m_first;
    qztest::tCmcChassis m_second;
};

TEST_F(CmcChassisMachine, TheControllersReadAsBuilt) {
    tStatus l_status;
    nQzCmcApi::cCmcApiWrapper l_first(m_first.descriptor().c_str(), &l_status);
    std::string l_text;
    uint32_t l_fans = 0;
    // Starts at 9 because 0 is the expected answer: a call that wrote nothing would otherwise
    // pass. The same holds for l_driven, where 1 is expected.
    uint32_t l_present = 9;
    uint32_t l_speed = 0;
    double l_temperature = 0;
    uint32_t l_leds = 0;
    uint32_t l_driven = 9;
    l_first.GetAttributeString(0x10000708, 0, l_text, &l_status);
    l_first.GetAttributeU32(0x20000200, 0, l_fans, &l_status);
    // Instances count from 0, so 1 is "Fan 2" here and the middle LED in the read of 0x20100803
    // below.
    l_first.GetAttributeU32(0x20100218, 1, l_present, &l_status);
    l_first.GetAttributeU32(0x20100202, 0, l_speed, &l_status);
    l_first.GetAttributeD64(0x40100002, 0, l_temperature, &l_status);
    l_first.GetAttributeU32(0x20000800, 0, l_leds, &l_status);
    l_first.GetAttributeU32(0x20100803, 1, l_driven, &l_status);
    l_first.SetAttributeU32(0x20000805, 2, 2, &l_status);
    ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    EXPECT_EQ(l_text, "1.2.0f3");
    EXPECT_EQ(l_fans, 2u);
    EXPECT_EQ(l_present, 0u);
    EXPECT_EQ(l_speed, 1200u);
    EXPECT_EQ(l_temperature, 31.5);
    EXPECT_EQ(l_leds, 3u);
    EXPECT_EQ(l_driven, 1u);

    nQzCmcApi::cCmcApiWrapper l_second(m_second.descriptor().c_str(), &l_status);
    l_second.GetAttributeString(0x10000708, 0, l_text, &l_status);
    EXPECT_EQ(l_status.code, kQzCmcApiErrNotSupported) << "built without a firmware version";

    // Shared texts and numbers are one identity in every section.
    EXPECT_EQ(simText("qzpxicfgapi.dll", "chassis1", "276"), m_first.descriptor());
    EXPECT_EQ(simText("qztrigman.dll", "chassis2", "resource"), "PXI0::CHASSIS2");
    const uint32_t l_number = 7;
    // Changes chassis 2's number from 2 to 7 in one place; the two sections read next must both
    // follow.
    ASSERT_EQ(qzsim_setIdentity("chassis2.number", kQzSimU32, &l_number, 4), kQzSimOk);
    // The number is compared as its four little-endian bytes, with an explicit length because
    // three of them are NUL.
    EXPECT_EQ(simText("qzpxicfgapi.dll", "chassis2", "260"), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(simText("qzyandle.dll", "chassis2", "number"), std::string("\x07\0\0\0", 4));
}

TEST_F(CmcChassisMachine, TheChassisEepromsCarryTheirChecksum) {
    // Both chassis are needed, as their modules hand out the EEPROM in different ways and must
    // give the same kind of image.
    for (const qztest::tCmcChassis* l_pChassis : {&m_first, &m_second}) {
        tStatus l_status;
        nQZPXISYSEXPERT_4_0_1::cPxieSysModWrapper l_module(l_pChassis->descriptor().c_str(),
                                                           &l_status);
        uint8_t l_image[256] = {};
        l_module.ReadChassisEeprom(l_image, &l_status);
        std::string l_identity;
        l_module.ReadIdentityByte(l_identity, &l_status);
        ASSERT_EQ(l_status.code, 0)
            << l_pChassis->item << " " << l_status.file << ":" << l_status.line;
        const auto l_built = l_pChassis->eeprom();
        // The whole image is compared with the builder's own, then its start with the model, which
        // stands at offset 0.
        EXPECT_EQ(std::string(l_image, l_image + 256), std::string(l_built.begin(), l_built.end()));
        EXPECT_EQ(std::string(l_image, l_image + l_pChassis->model.size()), l_pChassis->model);
        // The second chassis has identity byte 0, so the expected text is one NUL character and
        // not an empty string.
        EXPECT_EQ(l_identity, std::string(1, static_cast<char>(l_pChassis->identityByte)));

        uint32_t l_sum = 0;
        for (int l_i = 0; l_i < 256; ++l_i) {
            // Bytes 121 and 122 hold the checksum and count as 0 in the sum. The other 254 bytes
            // add up to at most 254 * 255 = 64770, which fits in 16 bits.
            l_sum += (l_i == 121 || l_i == 122) ? 0 : l_image[l_i];
        }
        // The low byte comes first and the shift binds before the or: bytes 0x34 and 0x12 would
        // stand for 0x1234.
        EXPECT_EQ(l_sum & 0xFFFF, l_image[121] | l_image[122] << 8u) << l_pChassis->item;
    }
}

} // namespace
