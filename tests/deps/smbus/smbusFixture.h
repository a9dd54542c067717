// The simulated SMBus device of the SMBus wrapper tests: one device path on one bus.
#pragma once

#include "foundation/status/tStatus.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace qztest {

// Gives the SMBus wrapper tests one simulated device with known registers, attributes and EEPROM
// bytes. SetUp loads the machine first, then fills the EEPROM, points the library path at the
// simulated library and notes the open sessions. TearDown compares against that state before it
// resets the simulator, so a test must have closed and destroyed its wrappers by then.
inline constexpr const char* kSMBusLib = "qzsmbus.dll";
inline constexpr const char* kDevicePath = "PXI1::SMBUS";
inline constexpr const char* kSMBusWrapperFile = "pxismbuswrapper\\cqzsmbuswrapper";

class SMBusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The bytes 34 12 at address 0x50, command 0x10 are a word stored low byte first, so it
        // reads as 0x1234.
        ASSERT_TRUE(loadMachine(m_folder, R"({"sections": {
  "qzsmbus.dll": {"items": [
    {"name": "PXI1::SMBUS", "attributes": {"bus": "chassis1", "301": "QZ-BrelE",
      "302": "01A2B3C4", "303": {"u32": "0x01020304"}}}
  ]},
  "smbus": {"items": [{"name": "chassis1", "attributes": {"0x50:0x10": {"bytes": "3412"}}}]}
}})"));
        uint8_t l_image[256];
        for (int l_i = 0; l_i < 256; ++l_i) {
            l_image[l_i] = static_cast<uint8_t>(255 - l_i);
        }
        ASSERT_EQ(qzsim_smbusWriteEeprom("chassis1", 0, l_image, 256), kQzSimOk);
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZSMBUS, 1);
        // Taken as a baseline, so TearDown finds only sessions the test itself left open.
        m_sessions = qzsim_openHandles(kSMBusLib, "session");
    }
    void TearDown() override {
        EXPECT_EQ(qzsim_libraryLoaded(kSMBusLib), 0u) << "every wrapper unloads the library";
        EXPECT_EQ(qzsim_openHandles(kSMBusLib, "session"), m_sessions) << "sessions closed";
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    static void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode = kQzSimFaultEvery,
                       uint32_t a_count = 0) {
        // By default the fault hits every call of the entry until it is cleared.
        tQzSimFault l_fault{kSMBusLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    static void setVersion(uint32_t a_version) {
        ASSERT_EQ(qzsim_setAttribute(kSMBusLib, kDevicePath, "303", kQzSimU32, &a_version, 4),
                  kQzSimOk);
    }
    static nQZQUOBES100::tStatus errorStatus() {
        nQZQUOBES100::tStatus l_status;
        l_status.setCode(-1, "vorbex", "earlier", 1);
        return l_status;
    }

    TempFolder m_folder;
    uint32_t m_sessions = 0;
};

} // namespace qztest
