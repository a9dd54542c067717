// The PXI Express remote controller over the simulated configuration library, SMBus library and
// system module: what the maker's controllers read over the SMBus, the assembly part number from
// the description database, the version check and the firmware update on the update thread, and
// the self-test.
#include "source/object_hierarchy/controllers/cPxieRemoteController.h"

#include "tests/source/object_hierarchy/controllers/controllerFixture.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "platform/elevation.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cFirmwareUpdate;
using sys::cPxieRemoteController;

// The first two are the COM codes E_FAIL and E_NOTIMPL. The third is the version check's answer to
// an image older than the firmware on the device.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kOlderImage = static_cast<int32_t>(0x80040389u);

// Flags 32 is 0x20, the PXI Express remote kind. The part number test replaces the first "8301" in
// a copy of this text to get another model, so the model has to stay the first place where those
// digits occur.
const std::string kMaker = R"("flags": 32, "attributes": {"256": "Carvell",
    "257": "QZ PXIe-8301", "259": 1, "265": 0, "260": 3, "282": "Remote", "bus": 10,
    "device": 0, "function": 0})";

// A remote-controller description of the model with the part number line given.
std::string description(const char* a_pModel, const std::string& a_partNumberLine) {
    // a_partNumberLine must bring its own line break, because the next section header follows it
    // directly. An empty argument leaves the key out, which is not the same as a key with an empty
    // value.
    return std::string("[ModuleParams]\nModuleStyle = Remote\n[ModuleId]\nVendor = Carvell\n"
                       "Model = ") +
           a_pModel + "\n" + a_partNumberLine + "[UpstreamPort]\nTraversalMap = d0f0\n";
}

// The controller is a member, so that report and update can reach it. Tests with several machines
// release it and tear down between passes, as a new machine must not start under an old
// controller.
class PxieRemoteController : public qztest::ControllerFixture {
protected:
    void SetUp() override { qzplat::setProcessElevated(true); }
    // The controller goes first, since it was built on what the base class then takes down. The
    // simulated elevation is dropped here too, so a loop that needs it in its next pass has to
    // call the base class's TearDown instead.
    void TearDown() override {
        m_pController.reset();
        qzplat::clearProcessElevated();
        ControllerFixture::TearDown();
    }
    // An empty a_chassis keeps the machine's own chassis text, while a text given replaces it as a
    // whole. The default 303 value of 2 is the firmware version on the device, which the version
    // check and the updates are measured against.
    void startWith(const std::string& a_controller = kMaker,
                   const std::string& a_smbusDevice = R"("302": "SERIAL-8301", "303": 2)",
                   const std::string& a_chassis = "", const std::string& a_description = "") {
        qztest::tControllerMachine l_machine;
        l_machine.controller = a_controller;
        l_machine.smbusDevice = a_smbusDevice;
        if (!a_chassis.empty()) {
            l_machine.chassis = a_chassis;
        }
        start(l_machine, a_description);
    }
    IkzSysPropertyBag4* bag() const { return m_pController->getPropertyBag(); }

    // The state the host polls.
    struct tReport {
        uint32_t state;
        std::u16string message;
    };
    tReport report() {
        // The message starts as "unset", so a getUpdateStatus that left it alone would not pass
        // for one that set it to empty, which several cases expect.
        tReport l_report{0, u"unset"};
        uint32_t l_progress = 0;
        tStatus l_status;
        m_pController->getUpdateStatus(l_report.state, l_progress, l_report.message, &l_status);
        EXPECT_EQ(l_status.code, 0);
        return l_report;
    }
    // Requests and starts an update of one controller section, then waits for the thread.
    int32_t update(const std::string& a_payload, bool a_force) {
        const std::string l_bytes = qztest::FirmwareImageBuilder()
                                        .models("QZ PXIe-8301")
                                        .packageVersion("3.0.0f1")
                                        .section("BrelEController", a_payload)
                                        .build();
        // The image is counted by reference and this function holds one reference of its own until
        // the Release below.
        auto* const l_pImage = qztest::MemoryBinaryImage::create(l_bytes);
        std::u16string l_id;
        tStatus l_status;
        m_pController->requestUpdate(false, cFirmwareUpdate::kMethodFile, u".bin", 0, l_pImage,
                                     l_id, &l_status);
        m_pController->startUpdate(l_id.c_str(), a_force, nullptr, l_pImage, &l_status);
        // Polls for up to 20000 rounds of at least 1 ms, so about 20 seconds at the least before
        // giving up. An update still busy by then shows as a wrong state in the caller's checks
        // and not as a hang.
        for (int l_i = 0;
             l_i < 20000 && cFirmwareUpdate::isBusyState(static_cast<int32_t>(report().state));
             ++l_i) {
            qzplat::sleepMs(1);
        }
        // The thread is joined here and releases its reference.
        m_pController->uninitialize();
        // A count of 0 shows that neither the controller nor its thread still holds the image. It
        // can be checked just after uninitialize, because the running thread has a reference.
        EXPECT_EQ(l_pImage->Release(), 0u);
        return l_status.code;
    }

    qztest::tOwned<cPxieRemoteController> m_pController;
};

TEST_F(PxieRemoteController, AForeignControllerReachesNoSMBus) {
    // The vendor is either another maker or missing altogether, and both are treated as foreign.
    // The fragment carries its own comma so that the empty one leaves valid JSON.
    for (const char* l_pVendor : {R"("256": "Acme", )", ""}) {
        SCOPED_TRACE(l_pVendor);
        startWith(std::string(R"("flags": 32, "attributes": {)") + l_pVendor +
                  R"("257": "R", "259": 1, "265": 0, "260": 3, "282": "Remote"})");
        m_pController = initialized<cPxieRemoteController>();
        // Some properties are stored with a plain value, such as false, 0 or an empty text, and
        // others are absent. Readers of the bag can rely on the first group but must ask whether
        // the version and the self-test entry exist.
        EXPECT_FALSE(qztest::boolOf(bag(), sys::kTagFirmwareUpdatable));
        EXPECT_FALSE(qztest::holds(bag(), sys::kTagFirmwareVersion));
        EXPECT_FALSE(qztest::holds(bag(), sys::kTagSelfTestable));
        EXPECT_EQ(qztest::textOf(bag(), sys::kTagSerialText), "");
        EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagCategory), sys::kCategoryPxieRemoteController);
        EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagResettable), 0u);
        // The journal is empty, so the vendor is checked before the SMBus library is called, not
        // after a failed attempt.
        EXPECT_EQ(qzsim_journalCalls(qztest::kSMBusLibrary, nullptr), 0u);
        EXPECT_EQ(m_pController->getSMBusDevicePath(), "");
        m_pController.reset();
        TearDown();
    }
}

TEST_F(PxieRemoteController, TheMakersControllerShowsItsSMBusValues) {
    // 16909060 is 0x01020304. Its bytes, highest first, give the version text "01.02.03f04", with
    // two digits for each part.
    startWith(kMaker, R"("302": "SERIAL-8301", "303": 16909060)");
    m_pController = initialized<cPxieRemoteController>();
    EXPECT_EQ(m_pController->getSMBusDevicePath(), qztest::kSMBusDevicePath);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagSerialText), "SERIAL-8301");
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagFirmwareVersion), "01.02.03f04");
    EXPECT_TRUE(qztest::boolOf(bag(), sys::kTagFirmwareUpdatable));
    EXPECT_EQ(qztest::textOf(bag(), 0x104B000), "*.bin");
    EXPECT_EQ(qztest::longOf(bag(), 0x104C000), 0);
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagSelfTestable), 1u);
    EXPECT_EQ(qztest::longOf(bag(), 0x1079000), -1);
    // The SMBus is held just for the readings: once initialization is over no handle is open and
    // the library is unloaded.
    EXPECT_EQ(qzsim_openHandles(qztest::kSMBusLibrary, nullptr), 0u);
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kSMBusLibrary), 0u);
}

// Without attribute 302 the serial text is stored as empty and initialization goes on. A missing
// firmware version, 303, is an error instead, as the next test shows. The value 2 is 0x00000002
// and so reads "00.00.00f02".
TEST_F(PxieRemoteController, AnUnreadableSerialTextIsEmpty) {
    startWith(kMaker, R"("303": 2)");
    m_pController = initialized<cPxieRemoteController>();
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagSerialText), "");
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagFirmwareVersion), "00.00.00f02");
}

// Each case breaks one step: the chassis names no SMBus, names one that does not exist, or the
// device has no version. The first case keeps the module descriptor so that the SMBus path is the
// part that is lacking. The three end alike in E_FAIL, with no version stored and no handle left.
TEST_F(PxieRemoteController, AMakersControllerOutOfReachOfItsSMBusFails) {
    struct tCase {
        const char* name;
        std::string smbusDevice;
        std::string chassis;
    };
    const tCase l_cases[] = {
        {"no SMBus path", R"("303": 2)",
         std::string(R"("260": 3, "276": ")") + qztest::kModuleDescriptor + "\""},
        {"an SMBus that cannot be opened", R"("303": 2)", R"("260": 3, "283": "elsewhere")"},
        {"no firmware version", R"("302": "S")", ""},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        startWith(kMaker, l_case.smbusDevice, l_case.chassis);
        tStatus l_status;
        m_pController = initialized<cPxieRemoteController>(&l_status);
        EXPECT_EQ(l_status.code, kFail);
        EXPECT_FALSE(qztest::holds(bag(), sys::kTagFirmwareVersion));
        EXPECT_EQ(qzsim_openHandles(qztest::kSMBusLibrary, nullptr), 0u);
        m_pController.reset();
        TearDown();
    }
}

TEST_F(PxieRemoteController, ThePartNumberIsLookedUpWhileTheBagLacksIt) {
    startWith();
    m_pController = initialized<cPxieRemoteController>();
    // No description yet: nothing stored, nothing reported.
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagAssemblyPartNumber).code, 0);
    EXPECT_FALSE(qztest::holds(bag(), sys::kTagAssemblyPartNumber));

    // Two descriptions that differ in model and part number, so the value found below proves that
    // the lookup goes by model.
    qztest::installFolder().write("PXIe System Modules/controller.ini",
                                  description("QZ PXIe-8301", "AssemblyPartNumber = 154220A-01\n"));
    qztest::installFolder().write("PXIe System Modules/other.ini",
                                  description("QZ PXIe-8302", "AssemblyPartNumber = 999999A-01\n"));
    // The database is destroyed and created anew so that it takes in the files just written; the
    // controller stays the same and finds the number at its next refresh.
    sys::cRavlDeviceDbManager::DestroyInstance();
    tStatus l_created;
    sys::cRavlDeviceDbManager::CreateInstance(&l_created);
    ASSERT_EQ(l_created.code, 0);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagAssemblyPartNumber).code, 0);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagAssemblyPartNumber), "154220A-01");

    // Once stored it stays, whatever the model now says.
    ASSERT_EQ(bag()->SetString(sys::kTagModel, u"QZ PXIe-8302"), S_OK);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagAssemblyPartNumber).code, 0);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagAssemblyPartNumber), "154220A-01");

    // An empty part number is shown as empty.
    m_pController.reset();
    TearDown();
    // replace works on a copy, so kMaker stays as it is for the other tests. The description is
    // handed over at the start this time, and no database has to be recreated.
    startWith(std::string(kMaker).replace(kMaker.find("8301"), 4, "8303"),
              R"("302": "S", "303": 2)", "",
              description("QZ PXIe-8303", "AssemblyPartNumber = \n"));
    m_pController = initialized<cPxieRemoteController>();
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagAssemblyPartNumber).code, 0);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagAssemblyPartNumber), "");
}

// Measured against the device's 2, "1.0.0f0" is older and fails, "2.0.0f0" is the same and gives
// the positive code 1, and "3.0.0f0" passes with 0. With force the three pass. The same device
// value is shown as "00.00.00f02" in the bag, so that text is no guide to the outcome here.
TEST_F(PxieRemoteController, TheVersionCheckComparesWithTheDevice) {
    startWith();
    m_pController = initialized<cPxieRemoteController>();
    struct tCase {
        const char* version;
        bool force;
        int32_t code;
    };
    const tCase l_cases[] = {
        {"1.0.0f0", false, kOlderImage},
        {"2.0.0f0", false, 1},
        {"3.0.0f0", false, 0},
        {"1.0.0f0", true, 0},
        {"2.0.0f0", true, 0},
        {"3.0.0f0", true, 0},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(std::string(l_case.version) + (l_case.force ? " forced" : ""));
        tStatus l_status;
        m_pController->checkVersion(l_case.force, l_case.version, &l_status);
        EXPECT_EQ(l_status.code, l_case.code);
    }
    // Clearing the journal leaves just the call with an empty version to be counted; it succeeds
    // without asking the device.
    qzsim_journalClear();
    tStatus l_status;
    m_pController->checkVersion(false, "", &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qzsim_journalCalls(qztest::kSMBusLibrary, nullptr), 0u) << "no version, no check";
}

TEST_F(PxieRemoteController, UpdatesOnTheThreadEndInTheStateTheHostPolls) {
    // The length of 9, four version bytes and the five letters of "image", has to be given: the
    // constructor without it would stop at the first zero byte and keep one character. The leading
    // bytes are the image's version, 5 or 2, lowest byte first.
    const std::string l_newer("\x05\x00\x00\x00image", 9);
    const std::string l_same("\x02\x00\x00\x00image", 9);
    struct tCase {
        const char* name;
        std::string payload;
        bool force;
        const char* writeFault; // a result of QZSMBusWriteFirmware, or null
        int32_t writeResult;    // the device's configured result
        uint32_t state;
        const char16_t* message;
    };
    // State 4 is the successful end and 5 the failed one. The refusals differ in their message: an
    // image that is not newer and a device that wants newer software are explained, while -52005
    // and -420004 leave the text empty.
    const tCase l_cases[] = {
        {"newer", l_newer, false, nullptr, 0, 4, sys::kControllerPowerCycleMessage},
        {"the same, not forced", l_same, false, nullptr, 0, 5, sys::kImageNotNewerMessage},
        {"refused as the same though forced", l_newer, true, "-52005", 0, 5, u""},
        {"needs newer software", l_newer, false, nullptr, -52002, 5, sys::kNewerSoftwareMessage},
        {"the device does not answer", l_newer, false, "-420004", 0, 5, u""},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // The configured result is added as an extra attribute just when it is not 0. It lets the
        // device itself give the answer, whereas a write fault makes the library call fail.
        const std::string l_result =
            l_case.writeResult != 0
                ? R"(, "writeFirmwareResult": )" + std::to_string(l_case.writeResult)
                : std::string();
        startWith(kMaker, R"("302": "S", "303": 2)" + l_result);
        m_pController = initialized<cPxieRemoteController>();
        // State 2 is where a controller rests before an update; it must not count as busy or the
        // polling would not end early.
        EXPECT_EQ(report().state, 2u);
        // Injected after initialization, so the controller is built normally and the error falls
        // on the write done by the update thread.
        if (l_case.writeFault != nullptr) {
            const tQzSimFault l_fault{qztest::kSMBusLibrary,
                                      "QZSMBusWriteFirmware",
                                      std::stoi(l_case.writeFault),
                                      kQzSimFaultEvery,
                                      0,
                                      0,
                                      0,
                                      0};
            ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        }
        // 0 is expected even where the update fails, since request and start were accepted and the
        // error arises later on the thread. It reaches the host through the state and message
        // alone.
        EXPECT_EQ(update(l_case.payload, l_case.force), 0);
        const tReport l_report = report();
        EXPECT_EQ(l_report.state, l_case.state);
        EXPECT_EQ(l_report.message, l_case.message);
        EXPECT_EQ(qzsim_openHandles(qztest::kSMBusLibrary, nullptr), 0u);
        m_pController.reset();
        // The base class's version is called on purpose: the override would also drop the
        // simulated elevation set in SetUp, and the next pass would update without it.
        ControllerFixture::TearDown();
    }
}

TEST_F(PxieRemoteController, SelfTestTalksToTheSystemModule) {
    struct tCase {
        const char* name;
        std::string chassis;
        bool identityFails;
        int32_t code;
    };
    // A chassis text given here replaces the default, so it has to name the SMBus, smbus3, again;
    // otherwise initialization would fail before the self-test is reached. What varies is the
    // descriptor under 276: missing, or present but not to be opened.
    const tCase l_cases[] = {
        {"passes", "", false, 0},
        {"no system module", R"("260": 3, "283": "smbus3")", false, kFail},
        {"a module that cannot be opened",
         R"("260": 3, "283": "smbus3", "276": "Acme##None##a##b")", false, kFail},
        {"the identity byte fails", "", true, kFail},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        startWith(kMaker, R"("303": 2)", l_case.chassis);
        m_pController = initialized<cPxieRemoteController>();
        if (l_case.identityFails) {
            const tQzSimFault l_fault{qztest::kSysModLibrary,
                                      "PXISA_SystemModule_SMBusOperation",
                                      -410006,
                                      kQzSimFaultEvery,
                                      0,
                                      0,
                                      0,
                                      0};
            ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        }
        std::u16string l_message;
        tStatus l_status;
        m_pController->selfTest(0, l_message, &l_status);
        // Whatever went wrong, the code is E_FAIL. The identity byte's -410006 is not passed on,
        // unlike in the self-test of the embedded controller.
        EXPECT_EQ(l_status.code, l_case.code);
        EXPECT_EQ(l_message, l_case.code != 0 ? sys::kCommunicationMessage : u"");
        // The system module library is unloaded after a failed test as well as after a passed one.
        EXPECT_EQ(qzsim_libraryLoaded(qztest::kSysModLibrary), 0u);
        m_pController.reset();
        TearDown();
    }
}

TEST_F(PxieRemoteController, OtherTestTypesAndResetsAreRefused) {
    startWith();
    m_pController = initialized<cPxieRemoteController>();
    // Drops what initialization recorded, so the empty journal below shows that type 1 is refused
    // before the system module is called.
    qzsim_journalClear();
    std::u16string l_message;
    tStatus l_status;
    m_pController->selfTest(1, l_message, &l_status);
    EXPECT_EQ(l_status.code, kFail);
    EXPECT_EQ(l_message, u"");
    EXPECT_EQ(qzsim_journalCalls(qztest::kSysModLibrary, nullptr), 0u);
    bool l_flag = false;
    tStatus l_reset;
    m_pController->reset(3, l_flag, l_message, &l_reset);
    EXPECT_EQ(l_reset.code, kNotImplemented);
    EXPECT_FALSE(l_flag);
}

} // namespace
