// The integrated chassis over the simulated libraries: which class the factories make of an item,
// what the built-in controller adds to the chassis, the link changes the configuration library
// reports, and the firmware update of the controller's section through the SMBus device.
#include "tests/source/object_hierarchy/chassis/vantorChassisFixture.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "source/object_hierarchy/chassis/cPxi1IntegratedChassis.h"
#include "source/object_hierarchy/chassis/cPxieIntegratedChassis.h"

#include "platform/elevation.h"
#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::jsonQuoted;
using qztest::jsonU32;

using tIntegratedVantor = sys::cPxieIntegratedChassis<sys::cPxieVantorChassis>;
using tIntegratedCypress = sys::cPxieIntegratedChassis<sys::cPxieCypressChassis>;

constexpr const char* kBrelLibrary = "qzbrelmgr.dll";
constexpr const char* kSMBusLibrary = "qzsmbus.dll";
// The chassis item gives this name in its attribute "283", and the SMBus device is registered
// under it. The two must agree for the controller's section to find its device.
constexpr const char* kSMBusDevice = "PXI1::SMBUS::6";
// The version installed on the device. Payloads of 0x200 are newer than this and one of 0x100 is
// not.
constexpr uint32_t kSMBusVersion = 0x100;

// A payload whose version (its first four bytes, low byte first) is a_version.
std::string payload(uint32_t a_version) {
    std::string l_bytes(16, 'p');
    for (int l_i = 0; l_i < 4; ++l_i) {
        // Each round stores the next higher byte: 0x200 becomes 00 02 00 00, followed by twelve
        // bytes of 'p'.
        l_bytes[l_i] = static_cast<char>((a_version >> (8 * l_i)) & 0xFF);
    }
    return l_bytes;
}

// For objects that were created but not initialised, which is all that created() returns; there is
// nothing to uninitialise before the delete.
struct tDeleteOnly {
    void operator()(sys::iObject* a_pObject) const { delete a_pObject; }
};

class IntegratedChassis : public qztest::VantorChassisFixture {
protected:
    IntegratedChassis() {
        // The built-in controller is the chassis item itself, at 6:0.0.
        m_chassis.itemFlags = 0x22;
        // This is set up in the constructor, so a test can still change it before starting the
        // machine. The 18 under "271" is the number from which the controller later takes one.
        m_chassis.configAttributes = {{"271", jsonU32(18)},
                                      {"283", jsonQuoted(kSMBusDevice)},
                                      {"bus", jsonU32(6)},
                                      {"device", jsonU32(0)},
                                      {"function", jsonU32(0)}};
    }
    void TearDown() override {
        // The elevation setting is not part of the fixture object, so it is cleared here to keep
        // it from reaching the next test.
        qzplat::clearProcessElevated();
        VantorChassisFixture::TearDown();
    }

    // The chassis, its Brel device with the link name (none: without one), its SMBus device,
    // and an integrated PXI-1 chassis "pxi7" at 7:0.0 with a Brel device of its own.
    void startIntegrated(const std::optional<std::string>& a_linkName = "Cable 6") {
        startVantor([&](qztest::tMachineJson& a_rMachine) {
            qztest::tMachineJson::tAttributes l_device = {{"bus", jsonU32(6)},
                                                          {"device", jsonU32(0)},
                                                          {"function", jsonU32(0)},
                                                          {"0x1006700", jsonU32(20)},
                                                          {"0x2006500", jsonQuoted("Link 6")},
                                                          {"0x1006600", jsonU32(1)},
                                                          {"0x2006700", jsonQuoted("Port 0")}};
            // Without a name the attribute is left out altogether instead of being empty, so the
            // chassis starts with its name tag unset.
            if (a_linkName) {
                l_device["0x2006D00"] = jsonQuoted(*a_linkName);
            }
            a_rMachine.item(kBrelLibrary, "brel6", l_device);
            // This device and "pxi7" share bus 7 just as the other device and the main chassis
            // share bus 6. The different cable names show which device a chassis found.
            a_rMachine.item(kBrelLibrary, "brel7",
                            {{"bus", jsonU32(7)},
                             {"device", jsonU32(0)},
                             {"function", jsonU32(0)},
                             {"0x1006700", jsonU32(20)},
                             {"0x1006600", jsonU32(0)},
                             {"0x2006D00", jsonQuoted("Cable 7")}});
            // The device starts at the installed version, with no firmware image stored on it.
            a_rMachine.item(kSMBusLibrary, kSMBusDevice, {{"303", jsonU32(kSMBusVersion)}});
            a_rMachine.item(qztest::kCfgApiLibrary, "pxi7",
                            {{"256", jsonQuoted("Carvell")},
                             {"257", jsonQuoted("QZ PXI-1071")},
                             {"260", jsonU32(7)},
                             {"265", jsonU32(0)},
                             {"266", jsonU32(0)},
                             {"270", jsonU32(1)},
                             {"271", jsonU32(0)},
                             {"282", jsonQuoted("PXIChassis7")},
                             {"286", jsonQuoted("Bus 1")},
                             {"bus", jsonU32(7)},
                             {"device", jsonU32(0)},
                             {"function", jsonU32(0)}},
                            0x09);
        });
    }

    uint64_t pxi7() const { return qzsim_itemHandle(qztest::kCfgApiLibrary, "pxi7"); }

    // The object the factories make of the item for these flags, with the registry's status.
    std::unique_ptr<sys::iObject, tDeleteOnly> created(uint64_t a_item, uint32_t a_flags,
                                                       int32_t a_expected = 0) {
        // The status is checked here and the object is returned either way, so the caller still
        // has to test the pointer.
        tStatus l_status;
        std::unique_ptr<sys::iObject, tDeleteOnly> l_pObject(
            sys::iObject::createObject(m_pCache.get(), a_item, a_flags, &l_status));
        EXPECT_EQ(l_status.code, a_expected) << l_status.file << ":" << l_status.line;
        return l_pObject;
    }

    // Constructed and initialised on this thread, built for notifications.
    template <class T>
    std::unique_ptr<T, qztest::tUninitializeAndDeleteChassis> make(uint64_t a_item) {
        tStatus l_status;
        std::unique_ptr<T, qztest::tUninitializeAndDeleteChassis> l_pChassis(
            new T(m_pCache.get(), a_item, &l_status));
        // Construction and initialisation share one status. Checking after each step shows which
        // of them went wrong.
        EXPECT_EQ(l_status.code, 0);
        l_pChassis->initialize(&l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        l_pChassis->setBuilt();
        return l_pChassis;
    }

    static int32_t refresh(sys::iObject& a_rObject, uint32_t a_tag) {
        tStatus l_status;
        a_rObject.refreshProperties({a_tag}, &l_status);
        return l_status.code;
    }

    void linkChangeOf(const char* a_pItem) {
        ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, kQzPxiCfgApiLinkChanged,
                               qzsim_itemHandle(qztest::kCfgApiLibrary, a_pItem)),
                  kQzSimOk);
        // The flush lets the handlers finish before the caller looks at the recorded events.
        // Without it a check for "no event" could pass simply by being early.
        flushNotifications();
    }
    static void setLinkName(const char* a_pDevice, const std::string& a_name) {
        ASSERT_EQ(qzsim_setAttribute(kBrelLibrary, a_pDevice, "0x2006D00", kQzSimText,
                                     a_name.data(), static_cast<uint32_t>(a_name.size())),
                  kQzSimOk);
    }
    std::vector<qztest::tRecordingNotifier::tEvent> changes() const {
        std::vector<qztest::tRecordingNotifier::tEvent> l_changes;
        for (const auto& l_event : m_notifier.events()) {
            // Other events are passed over, so the counts in the tests are of this code alone.
            if (l_event.code == 3) {
                l_changes.push_back(l_event);
            }
        }
        return l_changes;
    }
};

// flags x family (and whether the CMC answers) -> the class the registry makes.
TEST_F(IntegratedChassis, FactoriesChooseByFlagsAndFamily) {
    struct tCase {
        uint32_t flags;
        int32_t family;
        bool reachable;
        // A std::type_info cannot be copied, so the table holds references to them.
        const std::type_info& made;
    };
    // Bit 0x20 asks for the integrated class: 0x22 and family 4 give the integrated Vantor
    // chassis, 0x02 and family 4 the plain one. Families 0, 2 and 3 all end at the Cypress class,
    // so an unknown family still gets an integrated chassis. The further bit in 0xA2 changes
    // nothing.
    const tCase l_cases[] = {
        {0x22, 4, true, typeid(tIntegratedVantor)},
        {0xA2, 4, true, typeid(tIntegratedVantor)},
        {0x22, 2, true, typeid(tIntegratedCypress)},
        {0x22, 3, true, typeid(tIntegratedCypress)},
        {0x22, 0, true, typeid(tIntegratedCypress)},
        {0xA2, 2, true, typeid(tIntegratedCypress)},
        {0x02, 4, true, typeid(sys::cPxieVantorChassis)},
        // A controller that cannot be reached: the plain PXI Express chassis takes the item.
        {0x22, 4, false, typeid(sys::cPxieChassis)},
        {0x22, 2, false, typeid(sys::cPxieChassis)},
        {0x02, 4, false, typeid(sys::cPxieChassis)},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(std::to_string(l_case.flags) + " " + std::to_string(l_case.family));
        // The family has to be set before the start, which prepares the machine the factories then
        // look at.
        m_family = l_case.family;
        startIntegrated();
        if (!l_case.reachable) {
            ASSERT_EQ(qzsim_removeItem(qztest::kCmcLibrary, m_chassis.descriptor().c_str()),
                      kQzSimOk);
        }
        const auto l_pObject = created(item(), l_case.flags);
        ASSERT_NE(l_pObject, nullptr);
        // typeid compares the exact class. A dynamic_cast would also accept an integrated Vantor
        // chassis where the plain one is expected, since the one is built on the other.
        EXPECT_EQ(typeid(*l_pObject), l_case.made) << typeid(*l_pObject).name();
        TearDown();
    }
    startIntegrated();
    // The same item gives either class: 0x09 has bit 0x08 on top of 0x01, and that bit selects the
    // integrated one.
    for (const auto& [l_flags, l_made] :
         {std::pair<uint32_t, const std::type_info*>{0x09, &typeid(sys::cPxi1IntegratedChassis)},
          {0x01, &typeid(sys::cPxi1Chassis)}}) {
        const auto l_pObject = created(pxi7(), l_flags);
        ASSERT_NE(l_pObject, nullptr);
        EXPECT_EQ(typeid(*l_pObject), *l_made);
    }
}

// What the built-in controller adds: the kind, the link record and name, and the flags less
// one, whatever the trigger lock says.
TEST_F(IntegratedChassis, TheControllerAddsItsLinkAndCountsOut) {
    startIntegrated();
    const auto l_pVantor = make<tIntegratedVantor>(item());
    IkzSysPropertyBag4* const l_pBag = l_pVantor->getPropertyBag();
    EXPECT_EQ(qztest::longOf(l_pBag, 0x103B000), 2);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D009000), "Cable 6");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D001000), "Link 6");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002000), "Port 0");
    // The configuration library says 18 and the controller takes one, which leaves 17.
    EXPECT_EQ(qztest::longOf(l_pBag, 0x100C000), 17);

    const uint32_t l_locked = 1;
    ASSERT_EQ(qzsim_setAttribute(qztest::kCfgApiLibrary, m_chassis.item.c_str(), "266", kQzSimU32,
                                 &l_locked, sizeof l_locked),
              kQzSimOk);
    EXPECT_EQ(refresh(*l_pVantor, 0x100C000), 0);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x100C000), 17) << "locked or not";
    // Only the whole tag is this class's.
    EXPECT_EQ(refresh(*l_pVantor, 0x100C001), 0);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x100C000), 0) << "the locked chassis base's";

    const auto l_pPxi1 = make<sys::cPxi1IntegratedChassis>(pxi7());
    IkzSysPropertyBag4* const l_pPxi1Bag = l_pPxi1->getPropertyBag();
    EXPECT_EQ(qztest::longOf(l_pPxi1Bag, 0x103B000), 2);
    // The subtraction has no lower limit: 0 less 1 is published as -1.
    EXPECT_EQ(qztest::longOf(l_pPxi1Bag, 0x100C000), -1) << "271 = 0";
    EXPECT_EQ(qztest::textOf(l_pPxi1Bag, 0x1D009000), "Cable 7");
    EXPECT_EQ(qztest::ulongOf(l_pPxi1Bag, 0xB007000), 1u);
}

// Link changes of any item reach every integrated chassis; the host hears of a changed name
// only, a first one included, and nothing once the chassis is uninitialised or gone.
TEST_F(IntegratedChassis, LinkChangesOfAnyItemRefreshTheName) {
    // Starting without a name lets the test see the change from no name to a first one.
    startIntegrated(std::nullopt);
    auto l_pChassis = make<tIntegratedCypress>(item());
    EXPECT_FALSE(qztest::holds(l_pChassis->getPropertyBag(), 0x1D009000));
    const std::u16string l_name = l_pChassis->getName();

    // The change is reported for pxi7, not for the chassis under test. It still looks up its own
    // link, finds no name as before, and tells the host nothing.
    linkChangeOf("pxi7");
    EXPECT_TRUE(changes().empty()) << "still no name";
    setLinkName("brel6", "Cable 6");
    linkChangeOf("pxi7");
    ASSERT_EQ(changes().size(), 1u) << "the first name";
    // The event carries the chassis' own name, not that of the item the change was reported for.
    EXPECT_EQ(changes()[0].name, l_name);
    EXPECT_EQ(qztest::textOf(l_pChassis->getPropertyBag(), 0x1D009000), "Cable 6");
    // This change is for the chassis' own item, but the name read is the stored one, so the number
    // of events stays at 1.
    linkChangeOf(m_chassis.item.c_str());
    EXPECT_EQ(changes().size(), 1u) << "the same name";
    setLinkName("brel6", "Cable 6b");
    linkChangeOf("pxi7");
    EXPECT_EQ(changes().size(), 2u);

    l_pChassis->uninitialize();
    // Emptying the journal lets the check below go further than the absence of events: after
    // uninitialize the chassis does not even ask the library for its controller.
    qzsim_journalClear();
    setLinkName("brel6", "Cable 6c");
    linkChangeOf("pxi7");
    EXPECT_EQ(changes().size(), 2u);
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_GetControllerFromChassis"),
              0u);
    l_pChassis.reset();

    // Deleted by an owner that did not uninitialise it.
    tStatus l_status;
    // A raw pointer is used because the smart pointer from make would uninitialise the chassis
    // before deleting it.
    auto* const l_pLeft = new sys::cPxi1IntegratedChassis(m_pCache.get(), pxi7(), &l_status);
    l_pLeft->initialize(&l_status);
    l_pLeft->setBuilt();
    ASSERT_EQ(l_status.code, 0);
    delete l_pLeft;
    setLinkName("brel7", "Cable 7b");
    // The deleted chassis must have withdrawn from the notifications by itself. This change
    // concerns its own item and its name did change, so a handler left behind would run on freed
    // memory or add a third event.
    linkChangeOf("pxi7");
    EXPECT_EQ(changes().size(), 2u);
}

// The firmware update of an image with a section for the chassis' controller and one for the
// built-in controller: what reaches each, and the state the host then reads.
class IntegratedFirmware : public IntegratedChassis {
protected:
    // The updates in this class run with the process marked as elevated. The base TearDown clears
    // that mark, so a test that tears down in a loop has to call SetUp again.
    void SetUp() override { qzplat::setProcessElevated(true); }

    // The controller's section comes first and the CMC's second. When the first one fails, the
    // number of CMC updates shows whether the walk went on.
    static std::string image(const std::string& a_brelPayload) {
        return qztest::FirmwareImageBuilder()
            .models("QZ PXIe-1095")
            .packageVersion("1.3.0f0")
            .section("BrelEController", a_brelPayload)
            .section("PXIeChassisMicro", "micro")
            .build();
    }
    void setSMBus(const char* a_pKey, int32_t a_value) {
        ASSERT_EQ(qzsim_setAttribute(kSMBusLibrary, kSMBusDevice, a_pKey, kQzSimI32, &a_value,
                                     sizeof a_value),
                  kQzSimOk);
    }

    struct tOutcome {
        int32_t state;
        int32_t code;
        std::u16string message;
        uint32_t cmcUpdates;
        bool written; // the SMBus device took the image
        // The defaulted comparison covers all the members, so one EXPECT_EQ checks a whole
        // outcome.
        bool operator==(const tOutcome&) const = default;
    };

    // Requests, starts and joins the update; the state the host then reads.
    template <class T> tOutcome update(T& a_rChassis, const std::string& a_image, bool a_force) {
        auto* const l_pImage = qztest::MemoryBinaryImage::create(a_image);
        std::u16string l_id;
        tStatus l_request;
        // The request hands back the id that startUpdate needs, so the two calls must come in this
        // order and with the same image.
        a_rChassis.requestUpdate(false, sys::cFirmwareUpdate::kMethodFile, u".bin", 0, l_pImage,
                                 l_id, &l_request);
        EXPECT_EQ(l_request.code, 0);
        tStatus l_start;
        a_rChassis.startUpdate(l_id.c_str(), a_force, nullptr, l_pImage, &l_start);
        EXPECT_EQ(l_start.code, 0);
        // The update runs on after startUpdate returns, and uninitialize waits for it. The state,
        // the counters and the image's reference count below are final only after this.
        a_rChassis.uninitialize();
        // A count of 0 shows that the chassis has let go of the image and that the test held the
        // last reference.
        EXPECT_EQ(l_pImage->Release(), 0u);
        tOutcome l_outcome{};
        uint32_t l_state = 0;
        uint32_t l_progress = 0;
        tStatus l_status;
        a_rChassis.getUpdateStatus(l_state, l_progress, l_outcome.message, &l_status);
        l_outcome.state = static_cast<int32_t>(l_state);
        l_outcome.code = l_status.code;
        l_outcome.cmcUpdates = calls("QzCmcApi_FirmwareUpdate");
        char l_firmware[64];
        uint32_t l_size = sizeof l_firmware;
        // The attribute does not exist until the device has taken an image, so a failed read means
        // nothing was written. l_size goes in as the buffer's size and comes back as the image's.
        l_outcome.written = qzsim_getAttribute(kSMBusLibrary, kSMBusDevice, "firmware", nullptr,
                                               l_firmware, &l_size) == kQzSimOk;
        if (l_outcome.written) {
            EXPECT_EQ(std::string(l_firmware, l_size), payload(0x200)) << "the section's bytes";
        }
        return l_outcome;
    }
};

TEST_F(IntegratedFirmware, TheControllersSectionGoesToTheSMBusDevice) {
    const std::u16string kPowerCycle = sys::kPowerCycleMessage;
    struct tCase {
        const char* name;
        uint32_t version;
        bool force;
        int32_t smbusResult;
        // "updateAction:1" of the CMC: what its update leaves pending.
        uint32_t cmcAction;
        tOutcome expected;
    };
    // State 4 is reached when both sections are dealt with, 5 when the first one fails; the CMC is
    // then not updated at all. The status code stays 0 even for a failure, which shows in the
    // state. Version 0x100 equals the installed one and is skipped without a write, yet the CMC
    // still gets its section. Of the two refusals, -52002 brings a message and -52005 leaves it
    // empty.
    const tCase l_cases[] = {
        {"newer", 0x200, false, 0, 0, {4, 0, kPowerCycle, 1, true}},
        // Already there: done without writing, and the walk goes on.
        {"not newer", 0x100, false, 0, 0, {4, 0, kPowerCycle, 1, false}},
        {"refused though forced", 0x200, true, -52005, 0, {5, 0, u"", 0, false}},
        {"needs a newer suite", 0x200, false, -52002, 0, {5, 0, sys::kNewerSuiteMessage, 0, false}},
        // Whatever the CMC leaves pending, the chassis is to be powered down and up.
        {"pending at the CMC", 0x200, false, 0, 16, {4, 0, kPowerCycle, 1, true}},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // The CMC's pending action has to be in place before the machine starts, while the result
        // of the SMBus write can be set on the running device further down.
        if (l_case.cmcAction != 0) {
            m_chassis.updateActions = {{1, l_case.cmcAction}};
        }
        startIntegrated();
        if (l_case.smbusResult != 0) {
            setSMBus("writeFirmwareResult", l_case.smbusResult);
        }
        auto l_pChassis = make<tIntegratedVantor>(item());
        EXPECT_EQ(update(*l_pChassis, image(payload(l_case.version)), l_case.force),
                  l_case.expected);
        // The chassis goes first, then the machine. After that the pending action is removed so
        // that it does not carry over, and SetUp restores the elevation.
        l_pChassis.reset();
        TearDown();
        m_chassis.updateActions.clear();
        SetUp();
    }
}

TEST_F(IntegratedFirmware, AFailedCompletionStillAsksForAPowerCycle) {
    startIntegrated();
    // Writing the version string to the CMC fails, while the transfer of the sections is left
    // alone.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_SetAttributeString",
                              -313135,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              sys::kCmcFirmwareVersion};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    auto l_pChassis = make<tIntegratedCypress>(item());
    // Both sections have arrived, so the state remains 4 with the power cycle message. Failing to
    // record the version afterwards does not turn the update into a failed one.
    EXPECT_EQ(update(*l_pChassis, image(payload(0x200)), false),
              (tOutcome{4, 0, sys::kPowerCycleMessage, 1, true}));
}

// Only the exact target is the built-in controller's; others are the CMC's.
TEST_F(IntegratedFirmware, OnlyTheExactTargetIsTheControllers) {
    startIntegrated();
    auto l_pChassis = make<tIntegratedCypress>(item());
    const std::string l_payload = payload(0x200);
    // A trailing blank or a different case is enough to miss the built-in controller: all three
    // names add up to 3 CMC updates and no SMBus write.
    for (const char* l_pTarget : {"BrelEController ", "brelecontroller", "PXIeChassisMicro"}) {
        tStatus l_status;
        l_pChassis->updateTarget(reinterpret_cast<const uint8_t*>(l_payload.data()),
                                 static_cast<uint32_t>(l_payload.size()), false, l_pTarget,
                                 "1.3.0f0", &l_status);
        EXPECT_EQ(l_status.code, 0) << l_pTarget;
    }
    EXPECT_EQ(calls("QzCmcApi_FirmwareUpdate"), 3u);
    EXPECT_EQ(qzsim_journalCalls(kSMBusLibrary, "QZSMBusWriteFirmware"), 0u);

    // An SMBus device the chassis does not name fails the section, without a message.
    ASSERT_EQ(qzsim_removeAttribute(qztest::kCfgApiLibrary, m_chassis.item.c_str(), "283"),
              kQzSimOk);
    tStatus l_status;
    l_pChassis->updateTarget(reinterpret_cast<const uint8_t*>(l_payload.data()),
                             static_cast<uint32_t>(l_payload.size()), false, "BrelEController",
                             "1.3.0f0", &l_status);
    EXPECT_EQ(l_status.code, kQzPxiCfgApiErrAttributeNotFound);
    uint32_t l_state = 0;
    uint32_t l_progress = 0;
    // The text set beforehand shows that the empty message is written by getUpdateStatus and not
    // just left over.
    std::u16string l_message = u"unset";
    tStatus l_report;
    l_pChassis->getUpdateStatus(l_state, l_progress, l_message, &l_report);
    // The failed state is recorded by updateTarget itself, as no update was requested or started
    // here.
    EXPECT_EQ(l_state, 5u);
    EXPECT_EQ(l_message, u"");
}

} // namespace
