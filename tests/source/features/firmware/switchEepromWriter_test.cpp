// The switch-EEPROM writer against the simulated configuration library, system module, PCI
// bridge library and chassis-management controller.
#include "source/features/firmware/switchEepromWriter.h"

#include "tests/source/features/firmware/switchEepromMachine.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using nQZPXISYSEXPERT_4_0_1::kSwitchEepromRefused;
using nQZPXISYSEXPERT_4_0_1::writeSwitchEeprom;
using nQZQUOBES100::tStatus;

using qztest::kCfgLib;
using qztest::kCmcLib;
using qztest::kModule;
using qztest::kPciLib;
using qztest::kSysModLib;
constexpr int32_t kInvalidValue = static_cast<int32_t>(KZ_E_INVALID_VALUE);
constexpr int32_t kChecksum = static_cast<int32_t>(KZ_E_FW_CHECKSUM);
constexpr int32_t kFormat = static_cast<int32_t>(KZ_E_FW_FORMAT);
// Reported when the map itself cannot be followed. A map that can be followed but leads to no
// bridge gives -313005 instead.
constexpr int32_t kBadSlotPath = -313325;

// "AAECAwQ=" decodes to the bytes 0 to 4.
const std::string kEeprom("\0\1\2\3\4", 5);

// A "PCIType1Endpoint" payload: these keys, an empty line and the body.
struct tPayload {
    // The defaults describe a write that succeeds: 10B5 and 8724 are the switch's ids 4277 and
    // 34596 in hexadecimal, link 1 leads to bus 5, where "d0f0" finds the switch, and the body
    // decodes to exactly 5 bytes. Being a map, it holds each key once and writes them in
    // alphabetical order, so the writer cannot depend on the order used here.
    std::map<std::string, std::string> values = {
        {"VID::", "10B5"},          {"PID::", "8724"},       {"Anchor::", "Link1ParentBridge"},
        {"TraversalMap::", "d0f0"}, {"UpdateMethod::", "1"}, {"HeaderVersion::", "1"},
        {"EepromSize::", "5"}};
    std::string body = "AAECAwQ=";

    // Replaces the value if the key exists, so the payload never carries a key twice. The returned
    // reference lets calls be chained up to build.
    tPayload& set(const std::string& a_key, const std::string& a_value) {
        values[a_key] = a_value;
        return *this;
    }
    std::string build() const {
        std::string l_text;
        for (const auto& [l_key, l_value] : values) {
            l_text += l_key + l_value + "\r\n";
        }
        return l_text + "\r\n" + body;
    }
};

class SwitchEepromWriter : public testing::Test {
protected:
    // The open-handle count is taken once the configuration wrapper is up, as the level each write
    // has to return to. The journal is cleared last, so that the tests count only calls made by
    // the writer.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadSwitchEepromMachine(m_folder));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPCIBRD, 1);
        tStatus l_status;
        m_pCfgApi = std::make_unique<nQzPxiCfgWrapper::cCfgApiWrapper>(&l_status);
        m_pCfgApi->Initialize(&l_status);
        ASSERT_EQ(l_status.code, 0);
        m_pciHandles = qzsim_openHandles(kPciLib, nullptr);
        qzsim_journalClear();
    }
    void TearDown() override {
        // The wrapper is released before the simulated machine behind it is reset.
        m_pCfgApi.reset();
        unsetenv("QZ_LIBRARY_PATH");
        qztest::clearSwitchEepromMachine();
    }

    // Writes for the item; every session, the switch and every library are released after it.
    int32_t write(const std::string& a_payload, const char* a_pItem = "device",
                  bool a_force = false) {
        // A fresh status for each call, so an error from one write cannot silence the next.
        tStatus l_status;
        writeSwitchEeprom(m_pCfgApi.get(), qzsim_itemHandle(kCfgLib, a_pItem),
                          reinterpret_cast<const uint8_t*>(a_payload.data()),
                          static_cast<uint32_t>(a_payload.size()), a_force, &l_status);
        // Compared with the count from SetUp and not with 0, because handles may be open before
        // the write. These checks run after refused and failed writes too, so a leak on an error
        // path fails the test that takes it.
        EXPECT_EQ(qzsim_openHandles(kPciLib, nullptr), m_pciHandles);
        EXPECT_EQ(qzsim_openHandles(kCmcLib, nullptr), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kPciLib), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kCmcLib), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kSysModLib), 0u);
        return l_status.code;
    }
    static std::string eeprom(const char* a_pBridge = "switch") {
        return qztest::switchEeprom(a_pBridge);
    }
    // The log has one "attribute:index=value" line per write, in order. "(none)" means that the
    // controller was not written at all.
    static std::string cmcWrites() {
        return qztest::simAttributeText(kCmcLib, kModule, "writeLog");
    }
    // Counts since the journal was last cleared, not since the start of the test.
    static uint32_t calls(const char* a_pEntry) { return qzsim_journalCalls(kPciLib, a_pEntry); }

    qztest::TempFolder m_folder;
    std::unique_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pCfgApi;
    uint32_t m_pciHandles = 0;
};

TEST_F(SwitchEepromWriter, Method1WritesTheSwitch) {
    EXPECT_EQ(write(tPayload().build()), 0);
    EXPECT_EQ(eeprom(), kEeprom);
    EXPECT_EQ(cmcWrites(), "(none)") << "method 1 leaves the controller alone";
    EXPECT_EQ(calls("QzPciBrd_OpenBridge"), 1u);
    EXPECT_EQ(calls("QzPciBrd_CloseBridge"), 1u);
}

TEST_F(SwitchEepromWriter, Method2ClearsTheControllerAttributeAroundTheWrite) {
    // The log and the journal would otherwise carry over from the first round. In the second round
    // the switch already holds this image, which is not written again without force, yet the
    // attribute still goes to 0 and back to 1.
    for (const char* l_method : {"2", "0x2"}) {
        qzsim_journalClear();
        qzsim_removeAttribute(kCmcLib, kModule, "writeLog");
        EXPECT_EQ(write(tPayload().set("UpdateMethod::", l_method).build()), 0) << l_method;
        EXPECT_EQ(eeprom(), kEeprom);
        EXPECT_EQ(cmcWrites(), "0x20000A01:0=0\n0x20000A01:0=1\n") << l_method;
    }
}

TEST_F(SwitchEepromWriter, Method2SetsTheAttributeBackWhenTheWriteFails) {
    // Another vendor id than the switch's: the library refuses the image.
    EXPECT_EQ(write(tPayload().set("UpdateMethod::", "2").set("VID::", "1234").build()),
              kSwitchEepromRefused);
    EXPECT_EQ(eeprom(), "(none)");
    EXPECT_EQ(cmcWrites(), "0x20000A01:0=0\n0x20000A01:0=1\n");
    EXPECT_EQ(calls("QzPciBrd_CloseBridge"), 1u);

    // A bridge step that fails: the attribute was never cleared, and is set all the same.
    qzsim_removeAttribute(kCmcLib, kModule, "writeLog");
    qzsim_journalClear();
    // No bridge sits at device 3 behind link 1, so the path cannot be resolved and nothing is
    // opened.
    EXPECT_EQ(write(tPayload().set("UpdateMethod::", "2").set("TraversalMap::", "d3f0").build()),
              -313005);
    EXPECT_EQ(cmcWrites(), "0x20000A01:0=1\n");
    EXPECT_EQ(calls("QzPciBrd_OpenBridge"), 0u);
    EXPECT_EQ(calls("QzPciBrd_CloseBridge"), 0u) << "only an opened bridge is closed";
}

TEST_F(SwitchEepromWriter, OtherMethodsAreRefusedAfterTheBridgeIsFound) {
    // The single close shows that the bridge had been opened before the method was judged; the
    // missing update call shows that nothing was sent to it.
    EXPECT_EQ(write(tPayload().set("UpdateMethod::", "3").build()),
              static_cast<int32_t>(E_INVALIDARG));
    EXPECT_EQ(eeprom(), "(none)");
    EXPECT_EQ(cmcWrites(), "(none)");
    EXPECT_EQ(calls("QzPciBrd_EepromUpdate"), 0u);
    EXPECT_EQ(calls("QzPciBrd_CloseBridge"), 1u);
}

TEST_F(SwitchEepromWriter, TraversalMaps) {
    // "d0f0" leads from MR00:E0 to MR00:00,E0, the switch; a following "f1" turns the front hop
    // into MR00:01,E0, which is "function1". "-" takes the front hop away: after "d0f0" that leads
    // back to the link, but on its own it leaves just "MR00:". The quoted empty map is accepted
    // only when it stands alone.
    const struct {
        const char* map;
        int32_t code;
        std::string bridge; // the one written
    } l_cases[] = {
        {"d0f0", 0, "switch"},        {"D0F0", 0, "switch"}, // read in lower case
        {"d0f0,f1", 0, "function1"},  // replaces the function of the new front hop
        {"\"\"", 0, "link1"},         // no steps: the link's own bridge
        {"d0f0,-,d0f0", 0, "switch"}, // "-" removes the front hop again
        {"-", -313005, ""},           // MR00: names no bridge
        {"up", kBadSlotPath, ""},     {"\"\",d0f0", kBadSlotPath, ""},
    };
    for (const auto& l_case : l_cases) {
        // Each round needs empty EEPROMs and an empty controller log, as an image left by an
        // earlier map would falsify the check of which bridge was written. The registry set up by
        // SetUp stays in force.
        ASSERT_TRUE(qztest::loadMachine(m_folder, qztest::kSwitchEepromMachine));
        // link1 takes images too, so that an empty map can be shown to write it.
        const uint32_t l_size = 16;
        qzsim_setAttribute(kPciLib, "link1", "eepromSize", kQzSimU32, &l_size, sizeof l_size);
        // The library refuses an image whose vendor id is not the bridge's, so the payload has to
        // name the ids of the bridge the map leads to: 8086 and A010 are link1's 32902 and 40976.
        const std::string l_vendor = l_case.bridge == "link1" ? "8086" : "10B5";
        const std::string l_device = l_case.bridge == "link1" ? "A010" : "8724";
        EXPECT_EQ(write(tPayload()
                            .set("TraversalMap::", l_case.map)
                            .set("UpdateMethod::", "2")
                            .set("VID::", l_vendor)
                            .set("PID::", l_device)
                            .build()),
                  l_case.code)
            << l_case.map;
        for (const char* l_bridge : {"link1", "switch", "function1"}) {
            // Checks the bridges that must stay empty as well as the one written; for a failing
            // map the name is empty, so none may hold the image.
            EXPECT_EQ(eeprom(l_bridge), l_case.bridge == l_bridge ? kEeprom : "(none)")
                << l_case.map << " " << l_bridge;
        }
        // A map that cannot be followed ends the write before the controller is touched.
        EXPECT_EQ(cmcWrites(), l_case.code == kBadSlotPath ? "(none)"
                               : l_case.code == 0          ? "0x20000A01:0=0\n0x20000A01:0=1\n"
                                                           : "0x20000A01:0=1\n")
            << l_case.map;
    }
}

TEST_F(SwitchEepromWriter, RefusalsBeforeAnythingIsOpened) {
    // The sizes 4 and 6 enclose the 5 bytes the body really decodes to. Link numbers start at 1
    // and must fit the module: "device" has three links, so link 4 is refused, and link 2 fails
    // because its bus is 300. Link 5 is refused even on a module that reports five.
    const struct {
        const char* name;
        std::string payload;
        const char* item;
        int32_t code;
    } l_cases[] = {
        {"decodes to one byte more", tPayload().set("EepromSize::", "4").build(), "device",
         kChecksum},
        {"decodes to one byte less", tPayload().set("EepromSize::", "6").build(), "device",
         kChecksum},
        {"header version 2", tPayload().set("HeaderVersion::", "2").build(), "device", kFormat},
        {"no traversal map",
         [] {
             // set can only replace a value, so a missing key has to be erased from the map.
             tPayload l_payload;
             l_payload.values.erase("TraversalMap::");
             return l_payload.build();
         }(),
         "device", kChecksum},
        {"vendor id not hexadecimal", tPayload().set("VID::", "vendor").build(), "device",
         kInvalidValue},
        {"device id not hexadecimal", tPayload().set("PID::", "x").build(), "device",
         kInvalidValue},
        {"anchor of another form", tPayload().set("Anchor::", "Link1Bridge").build(), "device",
         kInvalidValue},
        {"anchor beyond the module's links",
         tPayload().set("Anchor::", "Link4ParentBridge").build(), "device", kInvalidValue},
        {"link 5 of five", tPayload().set("Anchor::", "Link5ParentBridge").build(), "fiveLinks",
         kInvalidValue},
        {"link 0", tPayload().set("Anchor::", "Link0ParentBridge").build(), "device",
         kInvalidValue},
        {"a link bus beyond 255", tPayload().set("Anchor::", "Link2ParentBridge").build(), "device",
         kInvalidValue},
        {"no system module", tPayload().build(), "noModule", static_cast<int32_t>(E_NOTIMPL)},
    };
    for (const auto& l_case : l_cases) {
        qzsim_journalClear();
        EXPECT_EQ(write(l_case.payload, l_case.item), l_case.code) << l_case.name;
        // Without an entry name the journal counts calls to any entry of the library, so neither
        // the bridge library nor the controller may have been called at all.
        EXPECT_EQ(qzsim_journalCalls(kPciLib, nullptr), 0u) << l_case.name;
        EXPECT_EQ(qzsim_journalCalls(kCmcLib, nullptr), 0u) << l_case.name;
    }
    EXPECT_EQ(eeprom(), "(none)");
}

TEST_F(SwitchEepromWriter, ForceRewritesAnEqualImage) {
    EXPECT_EQ(write(tPayload().build()), 0);
    EXPECT_EQ(write(tPayload().build()), 0);
    // Reads the simulator's own count of EEPROM writes. The contents alone could not tell a
    // rewrite of the same image from a skipped one.
    const auto l_writes = [] {
        uint32_t l_count = 0;
        uint32_t l_type = 0;
        uint32_t l_size = sizeof l_count;
        qzsim_getAttribute(kPciLib, "switch", "eepromWrites", &l_type, &l_count, &l_size);
        return l_count;
    };
    EXPECT_EQ(l_writes(), 1u) << "an equal image is not written again";
    EXPECT_EQ(write(tPayload().build(), "device", true), 0);
    EXPECT_EQ(l_writes(), 2u);
}

TEST_F(SwitchEepromWriter, AHeldErrorOrNoConfigurationApi) {
    const std::string l_payload = tPayload().build();
    const auto* l_pData = reinterpret_cast<const uint8_t*>(l_payload.data());
    const auto l_size = static_cast<uint32_t>(l_payload.size());
    tStatus l_status;
    l_status.setCode(-9, "vorbex", "held", 1);
    // Called directly, because the helper write starts from a fresh status and could not pass in a
    // held error.
    writeSwitchEeprom(m_pCfgApi.get(), qzsim_itemHandle(kCfgLib, "device"), l_pData, l_size, false,
                      &l_status);
    EXPECT_EQ(l_status.code, -9);
    tStatus l_noApi;
    // The item handle 1 is arbitrary: the missing interface is reported before it matters.
    writeSwitchEeprom(nullptr, 1, l_pData, l_size, false, &l_noApi);
    EXPECT_EQ(l_noApi.code, static_cast<int32_t>(E_POINTER));
    EXPECT_EQ(eeprom(), "(none)");
}

} // namespace
