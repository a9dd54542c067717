// The firmware update of a CMC chassis through the update protocol, and its self-test and
// reset, on the simulated CMC and system module.
#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// E_FAIL is cast to int32_t because the status codes it is compared with are held as int32_t.
constexpr int32_t kFail = static_cast<int32_t>(E_FAIL);

// Held as std::u16string so that the expected messages below can be joined with +, as in
// kPowerCycle + u"\n\n" + kPending.
const std::u16string kPowerCycle = sys::kPowerCycleMessage;
const std::u16string kPending = sys::kUpdatePendingMessage;
// Spelled out in full, unlike the two messages above, so the self-test cases pin the exact
// wording.
const std::u16string kCommunication =
    u"Unable to communicate with the hardware. Restart the system and try again. If you continue "
    u"to experience this problem, contact QZ.";

class CmcFirmware : public qztest::CmcChassisFixture {
protected:
    // Replaces the constructor's version 1.0.0f0 with 1.2.0f3, which leaves room for older and
    // newer packages. The machine is not built here: a test changes m_chassis first and then calls
    // start().
    void SetUp() override {
        qzplat::setProcessElevated(true);
        m_chassis.firmwareVersion = "1.2.0f3";
    }
    void TearDown() override {
        qzplat::clearProcessElevated();
        qztest::CmcChassisFixture::TearDown();
    }

    // Each section gets its own payload ("payload0", "payload1"). A complete update makes one
    // QzCmcApi_FirmwareUpdate call per section, so a_sections is also the call count to expect.
    static std::string image(const std::string& a_version, int a_sections = 1) {
        qztest::FirmwareImageBuilder l_builder;
        l_builder.models("QZ PXIe-1092").packageVersion(a_version);
        for (int l_section = 0; l_section < a_sections; ++l_section) {
            l_builder.section("PXIeChassisMicro", "payload" + std::to_string(l_section));
        }
        return l_builder.build();
    }

    // Requests and starts an update of the image, then joins its thread: the start's code.
    int32_t update(const qztest::tChassisPtr& a_pChassis, const std::string& a_image,
                   bool a_force = false) {
        // One image object serves both the request and the start. This function owns one reference
        // to it and gives it up at the end.
        auto* const l_pImage = qztest::MemoryBinaryImage::create(a_image);
        std::u16string l_id;
        tStatus l_request;
        a_pChassis->requestUpdate(false, sys::cFirmwareUpdate::kMethodFile, u".bin", 0, l_pImage,
                                  l_id, &l_request);
        EXPECT_EQ(l_request.code, 0);
        tStatus l_start;
        // Returns only whether the update could be started. What happens on the update's thread
        // afterwards is read through report(), which still works after the uninitialize below.
        a_pChassis->startUpdate(l_id.c_str(), a_force, nullptr, l_pImage, &l_start);
        a_pChassis->uninitialize();
        // A count of zero shows that the chassis kept no reference to the image once
        // uninitialized. The chassis' deleter calls uninitialize again later, so a second call has
        // to be harmless.
        EXPECT_EQ(l_pImage->Release(), 0u);
        return l_start.code;
    }
    struct tReport {
        uint32_t state;
        int32_t code;
        std::u16string message;
        bool operator==(const tReport&) const = default;
    };
    // The message starts as "unset" so that a getUpdateStatus which leaves it alone cannot pass
    // for one that returns an empty text. Progress is fetched because the call requires it, but is
    // not compared.
    static tReport report(const qztest::tChassisPtr& a_pChassis) {
        tReport l_report{0, 0, u"unset"};
        uint32_t l_progress = 0;
        tStatus l_status;
        a_pChassis->getUpdateStatus(l_report.state, l_progress, l_report.message, &l_status);
        l_report.code = l_status.code;
        return l_report;
    }
    // Every private wrapper closed and unloaded: only the chassis' own stays loaded.
    void expectNoSessionLeft() {
        EXPECT_EQ(openSessions(), 0u);
        // The one remaining load belongs to the chassis, so call this while the chassis still
        // exists.
        EXPECT_EQ(qzsim_libraryLoaded(qztest::kCmcLibrary), 1u);
    }
};

// Every case ends in state 5 and carries either an error code or a message, not both. For example,
// -313137 gives KZ_E_FW_FORMAT with an empty text, while -313128 gives code 0 with the checksum
// message.
TEST_F(CmcFirmware, FailedSectionSetsTheStateByTheCmcsCode) {
    struct tCase {
        int32_t cmcCode;
        tReport expected;
    };
    const std::vector<tCase> l_cases = {
        {-313137, {5, static_cast<int32_t>(KZ_E_FW_FORMAT), u""}},
        {-313136, {5, 0, sys::kUpdateInProgressMessage}},
        {-313128, {5, 0, sys::kChecksumMessage}},
        {-313119, {5, static_cast<int32_t>(KZ_E_UPDATE_REFUSED), u""}},
        {-313117, {5, 0, sys::kInvalidFileMessage}},
        {-313135, {5, 0, sys::kUpdateFailedMessage}}};
    for (const tCase& l_case : l_cases) {
        start();
        qztest::tChassisPtr l_pChassis = initialized();
        const tQzSimFault l_fault{qztest::kCmcLibrary,
                                  "QzCmcApi_FirmwareUpdate",
                                  l_case.cmcCode,
                                  kQzSimFaultEvery,
                                  0,
                                  0,
                                  0,
                                  0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        // The start still succeeds, since the injected failure only appears in the report. Two
        // sections are needed for the single call counted below to prove an early stop.
        EXPECT_EQ(update(l_pChassis, image("1.3.0f0", 2)), 0);
        EXPECT_EQ(report(l_pChassis), l_case.expected) << l_case.cmcCode;
        // The walk stopped at the failed section.
        EXPECT_EQ(calls("QzCmcApi_FirmwareUpdate"), 1u);
        expectNoSessionLeft();
        // The chassis was built on the fixture's cache, so it must go before TearDown. Calling
        // TearDown and SetUp by hand gives each case a fresh machine; the last SetUp is matched by
        // the framework's own TearDown, which then runs without a start() before it.
        l_pChassis.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(CmcFirmware, PendingActionsDecideTheFinalState) {
    struct tCase {
        std::map<uint32_t, uint32_t> actions; // per image taken
        tReport expected;
    };
    // How the actions are spread over the images matters, not just their sum: 32 from the first
    // image and 16 from the second end in state 4, while 48 from the first alone ends in state 3
    // with the pending message.
    const std::vector<tCase> l_cases = {{{{1, 32}, {2, 16}}, {4, 0, kPowerCycle}},
                                        {{{1, 16}}, {3, 0, u""}},
                                        {{{1, 48}}, {3, 0, u"\n" + kPending}},
                                        {{{2, 64}}, {4, 0, kPowerCycle + u"\n\n" + kPending}},
                                        {{}, {2, 0, u""}}};
    for (const tCase& l_case : l_cases) {
        // Must be set before start(), which builds the simulated machine from m_chassis.
        m_chassis.updateActions = l_case.actions;
        start();
        qztest::tChassisPtr l_pChassis = initialized();
        EXPECT_EQ(update(l_pChassis, image("1.3.0f0", 2)), 0);
        EXPECT_EQ(report(l_pChassis), l_case.expected);
        EXPECT_EQ(calls("QzCmcApi_FirmwareUpdate"), 2u);
        // Three writes in this order, whatever the pending actions. There are two sections but
        // only one set of writes, so they belong to the update as a whole; the middle one carries
        // the package's version.
        EXPECT_EQ(writeLog(), "0x10100602:0=\n0x10000708:0=1.3.0f0\n0x10100603:0=\n");
        // Nothing pending: the chassis shows the new version at once.
        EXPECT_EQ(qztest::textOf(l_pChassis->getPropertyBag(), sys::kTagFirmwareVersion),
                  l_case.actions.empty() ? "1.3.0f0" : "1.2.0f3");
        expectNoSessionLeft();
        l_pChassis.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(CmcFirmware, VersionRules) {
    struct tCase {
        std::optional<std::string> installed;
        std::string package; // empty: a format-1 image, which has none
        bool force;
        int32_t code;
        uint32_t state = 2; // after the start, and the update when it ran
    };
    // Without force, an equal version returns 1 and an older one is an error; force lifts both.
    // 1.1.0f9 counts as older than 1.2.0f3 despite its larger last number. A version that cannot
    // be read, on either side, fails even with force. A missing installed version behaves like
    // 1.0.0f0: that package returns 1, and 1.0.0f1 starts.
    const std::vector<tCase> l_cases = {
        {"1.2.0f3", "1.2.0f3", false, 1},
        {"1.2.0f3", "1.2.0f3", true, 0},
        {"1.2.0f3", "1.1.0f9", false, static_cast<int32_t>(KZ_E_FW_VERSION_ORDER)},
        {"1.2.0f3", "1.1.0f9", true, 0},
        {"1.2.0f3", "1.2.0f4", false, 0},
        {std::nullopt, "1.0.0f0", false, 1},
        // A CMC without the version attribute cannot take the new version's text either.
        {std::nullopt, "1.0.0f1", false, 0, 5},
        {"1.2.0f3", "1.x", false, static_cast<int32_t>(KZ_E_FW_VERSION_TEXT)},
        {"garbage", "1.2.0f3", true, static_cast<int32_t>(KZ_E_FW_VERSION_TEXT)},
        {"1.2.0f3", "", true, static_cast<int32_t>(KZ_E_FW_VERSION_TEXT)}};
    for (const tCase& l_case : l_cases) {
        m_chassis.firmwareVersion = l_case.installed;
        start();
        qztest::tChassisPtr l_pChassis = initialized();
        // image() always sets a package version, so the format-1 image without one is built
        // directly.
        const std::string l_image = l_case.package.empty()
                                        ? qztest::FirmwareImageBuilder()
                                              .format(1)
                                              .models("QZ PXIe-1092")
                                              .section("PXIeChassisMicro", "payload")
                                              .build()
                                        : image(l_case.package);
        EXPECT_EQ(update(l_pChassis, l_image, l_case.force), l_case.code)
            << l_case.installed.value_or("-") << " " << l_case.package << " " << l_case.force;
        // Only code 0 means the update ran. Code 1 is not a negative error, yet nothing is sent to
        // the CMC.
        const bool l_ran = l_case.code == 0;
        EXPECT_EQ(calls("QzCmcApi_FirmwareUpdate"), l_ran ? 1u : 0u);
        // A refused start still reports state 2. The case expecting 5 did start and passed its one
        // section to the CMC before failing.
        EXPECT_EQ(report(l_pChassis).state, l_case.state) << l_case.package << " " << l_case.force;
        expectNoSessionLeft();
        l_pChassis.reset();
        TearDown();
        SetUp();
    }
}

class CmcSelfTest : public qztest::CmcChassisFixture {
protected:
    struct tResult {
        int32_t code;
        std::u16string message;
        bool operator==(const tResult&) const = default;
    };
    // Returns code and message together, so a test can tell a failure with a text from one
    // without.
    static tResult selfTest(const qztest::tChassisPtr& a_pChassis, uint32_t a_type = 0) {
        tResult l_result{0, u""};
        tStatus l_status;
        a_pChassis->selfTest(a_type, l_result.message, &l_status);
        l_result.code = l_status.code;
        return l_result;
    }
};

TEST_F(CmcSelfTest, GoodEepromAndReachableCmcPass) {
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    EXPECT_EQ(selfTest(l_pChassis), (tResult{0, u""}));
    // The maker's module hands its EEPROM out whole.
    EXPECT_EQ(qzsim_journalCalls("qzpxiesysmod.dll", "PXISA_SystemModule_GetChassisEEPROM"), 1u);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSelfTest, OtherVendorsModuleIsReadByteByByte) {
    // Set before start(), because the descriptions, the registry and the machine all take their
    // values from m_chassis.
    m_chassis.vendor = "Acme";
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    // Drops the calls made while initialising, so the counts below belong to the self-test alone.
    qzsim_journalClear();
    EXPECT_EQ(selfTest(l_pChassis), (tResult{0, u""}));
    EXPECT_EQ(qzsim_journalCalls("qzpxiesysmod.dll", "PXISA_SystemModule_GetChassisEEPROM"), 0u);
    // A lower bound, so additional bus operations do not break the test.
    EXPECT_GE(qzsim_journalCalls("qzpxiesysmod.dll", "PXISA_SystemModule_SMBusOperation"), 256u);
}

TEST_F(CmcSelfTest, FailuresGiveTheOneMessage) {
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    const uint8_t l_changed = 0x00;
    // Altered after initialisation, so the failure shows that the self-test reads the EEPROM anew.
    ASSERT_EQ(qzsim_smbusWriteEeprom(m_chassis.smbusName().c_str(), 0, &l_changed, 1), kQzSimOk);
    EXPECT_EQ(selfTest(l_pChassis), (tResult{kFail, kCommunication}));
    // Type 1 is not a test of this chassis.
    EXPECT_EQ(selfTest(l_pChassis, 1), (tResult{kFail, u""}));
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSelfTest, UnreachableCmcFails) {
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    // Here the EEPROM is left intact and only the CMC disappears, after a successful
    // initialisation. The result is the same as for a changed EEPROM, so callers cannot tell the
    // two apart.
    ASSERT_EQ(qzsim_removeItem(qztest::kCmcLibrary, m_chassis.descriptor().c_str()), kQzSimOk);
    EXPECT_EQ(selfTest(l_pChassis), (tResult{kFail, kCommunication}));
}

TEST_F(CmcSelfTest, ResetIsNotImplemented) {
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    // Both outputs start with values that would reveal a change: the flag is cleared even though
    // the call fails, while the message is left untouched.
    bool l_flag = true;
    std::u16string l_message = u"kept";
    tStatus l_status;
    l_pChassis->reset(0, l_flag, l_message, &l_status);
    EXPECT_FALSE(l_flag);
    EXPECT_EQ(l_message, u"kept");
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_NOTIMPL));
}

} // namespace
