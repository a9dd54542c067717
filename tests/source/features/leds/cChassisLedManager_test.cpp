// The chassis LED manager against the simulated CMC library, which its wrappers load, and a
// description database of the test's own; the thread runs at 10 ms.
#include "source/features/leds/cChassisLedManager.h"

#include "source/accessors/hostPropertyAccessors.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzDynamicPropertyBag.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/support/CmcChassisMachine.h"
#include "tests/support/ComRef.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cChassisLedManager;

constexpr const char* kLib = "qzcmcapi.dll";
constexpr uint32_t kPeriodMs = 10;
// Vendor and Model must equal the strings that prepare puts into the bag, since the chassis is
// looked up by them: the case with model "QZ PXIe-1092" finds no entry and gets -313331. The label
// id 7 is the number the setup test expects back under kTagLedLabelId.
constexpr char kDescription[] =
    "[Chassis]\nVendor = Carvell\nModel = QZ PXIe-1095\nChassisLedLabelId = 7\n";
// Differs from kDescription only by the missing label id, so the chassis is found but setup still
// fails, with -313322.
constexpr char kDescriptionWithoutLabel[] = "[Chassis]\nVendor = Carvell\nModel = QZ PXIe-1095\n";

// One write of an LED state as the simulator logs it.
std::string ledWrite(uint32_t a_index, uint32_t a_state) {
    // ledWrite(2, 2) gives "0x20000805:2=2" and a line end. The line end is part of the entry, so
    // a search for state 2 cannot match a longer number that begins with 2.
    return "0x20000805:" + std::to_string(a_index) + "=" + std::to_string(a_state) + "\n";
}

// One pass over the LEDs with these states.
std::string pass(const std::vector<std::pair<uint32_t, uint32_t>>& a_states) {
    std::string l_pass;
    for (const auto& [l_index, l_state] : a_states) {
        l_pass += ledWrite(l_index, l_state);
    }
    return l_pass;
}

// True once the condition holds; false when it does not within ten seconds, so that a fault
// fails the test instead of hanging it.
template <class tCondition> bool eventually(tCondition a_condition) {
    // The steady clock is not moved by changes of the system time, so the limit stays ten seconds
    // of real waiting.
    const auto l_limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!a_condition()) {
        // The limit is looked at only after a failed try, so a condition that already holds
        // returns true without any sleep.
        if (std::chrono::steady_clock::now() > l_limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts matches that do not overlap, as the search goes on behind each match: "aa" is found twice
// in "aaaa". The part must not be empty, because the search advances by its size.
size_t occurrences(const std::string& a_text, const std::string& a_part) {
    size_t l_count = 0;
    for (size_t l_at = a_text.find(a_part); l_at != std::string::npos;
         l_at = a_text.find(a_part, l_at + a_part.size())) {
        ++l_count;
    }
    return l_count;
}

// The simulator's reads of the attribute since the journal was cleared.
uint32_t reads(uint32_t a_attribute) {
    uint32_t l_reads = 0;
    tQzSimJournalEntry l_entry{};
    // The journal has no count here; the first index without an entry ends the walk.
    for (uint32_t l_i = 0; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
        // The comparison adds 0 or 1. The entry name is compared too, so that a write of the same
        // attribute does not count as a read.
        l_reads += l_entry.kind == kQzSimEventCall && l_entry.attribute == a_attribute &&
                   std::strcmp(l_entry.entry, "QzCmcApi_GetAttributeU32") == 0;
    }
    return l_reads;
}

// The install folder of the whole program: the system looks its path up once per process.
const qztest::TempFolder& installFolder() {
    // A function static keeps one path for all tests of the process. Each prepare with a
    // description overwrites the same 1095.ini in it, so no test may rely on what an earlier one
    // wrote there.
    static const qztest::TempFolder s_folder;
    return s_folder;
}

// Holds two users of the same controller: the chassis' own CMC session and the manager under test.
// A test calls prepare first, then initialize, which fills the manager's LED list, and then
// startLit, which needs that list. TearDown checks that both users have given back their sessions
// and the library.
class ChassisLedManager : public ::testing::Test {
protected:
    // The wrappers find the simulated library through this variable, so it has to be set before
    // prepare makes the first of them.
    void SetUp() override { setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZCMCAPI, 1); }
    void TearDown() override {
        // Manager and chassis session must both be gone before the two counts below, as each holds
        // a session and the library. The counts in turn come before qzsim_reset, which would wipe
        // what they examine.
        m_pManager.reset();
        m_pChassisCmc.reset();
        EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "every wrapper unloads the library";
        m_pBag.reset();
        // The database is one instance for the whole process and would otherwise still be there
        // for the next test.
        sys::cRavlDeviceDbManager::DestroyInstance();
        qztest::clearRegistry();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // The machine of the chassis, the chassis' own CMC session, its bag with vendor and model,
    // the database with the description (none: no database) and a new manager.
    void prepare(const qztest::tCmcChassis& a_chassis, const char* a_pDescription = kDescription) {
        // prepare may run several times in one test. What the previous call made goes before the
        // new machine is loaded, and the database goes even if no new one follows, so that the
        // case without a database really has none.
        m_pManager.reset();
        m_pChassisCmc.reset();
        sys::cRavlDeviceDbManager::DestroyInstance();
        m_chassis = a_chassis;
        ASSERT_TRUE(qztest::loadMachine(m_folder, qztest::cmcChassisMachine(m_chassis)));
        if (a_pDescription != nullptr) {
            // File and install path come before CreateInstance, so that the new database has a
            // description to find.
            installFolder().write("install/PXIe Chassis/1095.ini", a_pDescription);
            qztest::useInstallPath(m_folder, installFolder() / "install");
            tStatus l_created;
            sys::cRavlDeviceDbManager::CreateInstance(&l_created);
            ASSERT_EQ(l_created.code, 0);
        }
        tStatus l_status;
        // A new bag for each call also drops the tags published earlier. Otherwise a case that
        // expects no tags could see those of the case before.
        m_pBag.emplace(sys::createPropertyBag(&l_status));
        sys::setHostStringProperty(bag(), 0x1004000, a_chassis.vendor.c_str(), &l_status);
        sys::setHostStringProperty(bag(), 0x1006000, a_chassis.model.c_str(), &l_status);
        m_pChassisCmc =
            std::make_unique<nQzCmcApi::cCmcApiWrapper>(a_chassis.descriptor().c_str(), &l_status);
        m_pManager =
            std::make_unique<cChassisLedManager>(a_chassis.descriptor(), &l_status, kPeriodMs);
        // One status runs through all steps from the bag to the manager; file and line in the
        // message tell which one failed.
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    }

    IkzSysPropertyBag4* bag() { return m_pBag->get(); }
    cChassisLedManager& manager() { return *m_pManager; }

    int32_t initialize() {
        tStatus l_status;
        m_pManager->initializeLeds(bag(), *m_pChassisCmc, &l_status);
        return l_status.code;
    }
    // An empty result means that the tag was not published, which a plain number could not tell
    // apart from a published 0.
    std::optional<uint32_t> published(uint32_t a_tag) {
        ULONG l_value = 0;
        if (bag()->GetULong(a_tag, &l_value) != S_OK) {
            return std::nullopt;
        }
        return l_value;
    }
    // Keeps the order of the manager's list, so that comparisons check the order as well as the
    // selection.
    std::vector<uint32_t> driven() {
        std::vector<uint32_t> l_indices;
        for (const sys::tChassisLed& l_led : m_pManager->leds()) {
            l_indices.push_back(l_led.m_Index);
        }
        return l_indices;
    }

    // Values of the chassis' controller.
    std::string cmcDevice() const { return m_chassis.descriptor(); }
    // The key is made of attribute and instance, where the instance is the position of the LED or
    // check. The 4 is the size of the value in bytes.
    void setCmc(uint32_t a_id, uint32_t a_instance, uint32_t a_value) {
        ASSERT_EQ(qzsim_setAttribute(kLib, cmcDevice().c_str(),
                                     qztest::cmcKey(a_id, a_instance).c_str(), kQzSimU32, &a_value,
                                     4),
                  kQzSimOk);
    }
    void removeCmc(const std::string& a_key) {
        ASSERT_EQ(qzsim_removeAttribute(kLib, cmcDevice().c_str(), a_key.c_str()), kQzSimOk);
    }
    std::string writeLog() {
        std::string l_log(1 << 16, '\0');
        // Goes in as the capacity of the buffer and comes back as the length of the log, to which
        // the string is then cut.
        uint32_t l_size = static_cast<uint32_t>(l_log.size());
        if (qzsim_getAttribute(kLib, cmcDevice().c_str(), "writeLog", nullptr, l_log.data(),
                               &l_size) != kQzSimOk) {
            // With no log to read, as after clearWriteLog, the result is an empty string, so tests
            // can wait for the first write by asking for a log that is not empty.
            return "";
        }
        l_log.resize(l_size);
        return l_log;
    }
    // The result is not checked, since tests also call this before anything was written.
    void clearWriteLog() { qzsim_removeAttribute(kLib, cmcDevice().c_str(), "writeLog"); }

    // The manager's session, the LEDs lit as given, and its thread started.
    void startLit(const std::vector<bool>& a_lit) {
        tStatus l_status;
        // The session is opened and the flags are set before the thread starts. Thus the first
        // pass already shows the wanted states, and the test does not change the list while the
        // thread uses it. a_lit must not be longer than the manager's list, which is indexed
        // without a check.
        m_pManager->openSession(&l_status);
        for (size_t l_i = 0; l_i < a_lit.size(); ++l_i) {
            m_pManager->leds()[l_i].m_Lit = a_lit[l_i];
        }
        m_pManager->startThread(&l_status);
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    }
    // Waits without time limit for a thread that ends by itself.
    ::testing::AssertionResult threadEnded() {
        // Does not call stop, so a signal here proves that the thread ended by itself. The wait is
        // bounded, and a thread that goes on gives a failed assertion.
        if (m_pManager->handle().wait(10000) != qzplat::tWaitResult::kSignaled) {
            return ::testing::AssertionFailure() << "the thread did not end";
        }
        return ::testing::AssertionSuccess();
    }

    static qztest::tCmcChassis threeLeds() {
        qztest::tCmcChassis l_chassis;
        // Owner 0 marks an LED that the manager drives, so all three are its own. The release
        // checks 0 and 1 both stay below 2, the value from which the LEDs are given up.
        l_chassis.leds = {0, 0, 0};
        l_chassis.ledReleaseChecks = {0, 1};
        return l_chassis;
    }

    qztest::TempFolder m_folder;
    // A copy of what prepare was given; its descriptor names the device in the simulator calls
    // above.
    qztest::tCmcChassis m_chassis;
    std::optional<qztest::ComRef<IkzSysPropertyBag4>> m_pBag;
    // A second session beside the manager's. It is why an open session count of 1 means that the
    // manager holds none.
    std::unique_ptr<nQzCmcApi::cCmcApiWrapper> m_pChassisCmc;
    std::unique_ptr<cChassisLedManager> m_pManager;
};

TEST_F(ChassisLedManager, SetupFindsTheDrivenLedsAndPublishesTheirTags) {
    const struct {
        const char* name;
        // One owner per LED, with the position as its index. Only owner 0 is driven: {1, 3, 0, 2}
        // leaves just index 2.
        std::vector<uint32_t> owners;
        const char* description;
        const char* removedKey;
        const char* model;
        // The count of driven LEDs decides: three or one succeed, two are refused with -52003, and
        // none reported is a success that publishes nothing.
        int32_t code;
        uint32_t mask; // 0: nothing published
        // Also filled when setup fails, with the LEDs found up to then: if the owner of the second
        // cannot be read, the list is {0}.
        std::vector<uint32_t> driven;
        // State 2 is lit and 0 is dark. Driven LEDs 0 and 2 with the first lit give a write of 2
        // to index 0 and of 0 to index 2; LEDs of other owners get no write.
        std::string litFirst; // the writes with the first driven LED lit
    } l_cases[] = {
        {"three",
         {0, 0, 0},
         kDescription,
         nullptr,
         nullptr,
         0,
         0x1FD,
         {0, 1, 2},
         pass({{0, 2}, {1, 0}, {2, 0}})},
        {"one of four", {1, 3, 0, 2}, kDescription, nullptr, nullptr, 0, 0x3, {2}, pass({{2, 2}})},
        {"two",
         {0, 1, 0},
         kDescription,
         nullptr,
         nullptr,
         -52003,
         0,
         {0, 2},
         pass({{0, 2}, {2, 0}})},
        {"none reported", {}, kDescription, nullptr, nullptr, 0, 0, {}, ""},
        {"no LED count",
         {0},
         kDescription,
         "0x20000800",
         nullptr,
         kQzCmcApiErrNotSupported,
         0,
         {},
         ""},
        {"no owner of the second",
         {0, 0, 0},
         kDescription,
         "0x20100803:1",
         nullptr,
         kQzCmcApiErrNotSupported,
         0,
         {0},
         pass({{0, 2}})},
        {"no label id",
         {0},
         kDescriptionWithoutLabel,
         nullptr,
         nullptr,
         -313322,
         0,
         {0},
         pass({{0, 2}})},
        {"unknown chassis",
         {0},
         kDescription,
         nullptr,
         "QZ PXIe-1092",
         -313331,
         0,
         {0},
         pass({{0, 2}})},
        {"no database", {0}, nullptr, nullptr, nullptr, -313328, 0, {0}, pass({{0, 2}})},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qztest::tCmcChassis l_chassis;
        l_chassis.leds = l_case.owners;
        if (l_case.model != nullptr) {
            l_chassis.model = l_case.model;
        }
        ASSERT_NO_FATAL_FAILURE(prepare(l_chassis, l_case.description));
        if (l_case.removedKey != nullptr) {
            // Removed only now, because prepare loads the machine with all its attributes.
            removeCmc(l_case.removedKey);
        }
        manager().setMode(0x10);

        EXPECT_EQ(initialize(), l_case.code);
        EXPECT_EQ(driven(), l_case.driven);
        if (l_case.mask != 0) {
            EXPECT_EQ(published(cChassisLedManager::kTagLedModeMask), l_case.mask);
            EXPECT_EQ(published(cChassisLedManager::kTagLedMode), 1u) << "whatever the mode";
            EXPECT_EQ(published(cChassisLedManager::kTagLedLabelId), 7u);
        } else {
            // A failed setup may not leave some of the tags behind, so each of the three is looked
            // for, whichever step failed.
            for (const uint32_t l_tag :
                 {cChassisLedManager::kTagLedLabelId, cChassisLedManager::kTagLedMode,
                  cChassisLedManager::kTagLedModeMask}) {
                EXPECT_EQ(published(l_tag), std::nullopt) << std::hex << l_tag;
            }
        }

        if (!manager().leds().empty()) {
            manager().leds()[0].m_Lit = true;
        }
        // A fresh status, so that the error of a failed setup does not carry over. writeLeds is
        // called without the thread and so makes exactly one pass. As the whole log is compared,
        // this also shows that setup itself writes to no LED.
        tStatus l_status;
        manager().openSession(&l_status);
        manager().writeLeds(&l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(writeLog(), l_case.litFirst);
    }
}

TEST_F(ChassisLedManager, ASetupAfterAFailureStartsAfresh) {
    qztest::tCmcChassis l_chassis;
    l_chassis.leds = {0, 1, 0};
    ASSERT_NO_FATAL_FAILURE(prepare(l_chassis));
    EXPECT_EQ(initialize(), -52003);
    EXPECT_EQ(driven(), (std::vector<uint32_t>{0, 2}));

    // Hands the second LED to the manager, which makes three driven LEDs out of the refused two.
    setCmc(0x20100803, 1, 0);
    EXPECT_EQ(initialize(), 0);
    // The list is rebuilt, not extended: new entries behind the old ones would give {0, 2, 0, 1,
    // 2}.
    EXPECT_EQ(driven(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(published(cChassisLedManager::kTagLedModeMask), 0x1FDu);

    // A setup under a running thread stops it first, and the LEDs go dark.
    ASSERT_NO_FATAL_FAILURE(startLit({true, true, true}));
    // Waits until the last LED was written as lit, which proves the thread is at work when the
    // next setup interrupts it.
    ASSERT_TRUE(eventually([&] { return occurrences(writeLog(), ledWrite(2, 2)) >= 1; }));
    EXPECT_EQ(initialize(), 0);
    EXPECT_FALSE(manager().isActive());
    EXPECT_FALSE(manager().isRunning());
    EXPECT_EQ(driven(), (std::vector<uint32_t>{0, 1, 2}));
    const std::string l_log = writeLog();
    // How many lit passes came before depends on timing, so only the end of the log is compared.
    EXPECT_EQ(l_log.substr(l_log.size() - pass({{0, 0}, {1, 0}, {2, 0}}).size()),
              pass({{0, 0}, {1, 0}, {2, 0}}));
}

TEST_F(ChassisLedManager, TheThreadWritesEveryLedEachPassAndEndsWithThemOff) {
    ASSERT_NO_FATAL_FAILURE(prepare(threeLeds()));
    ASSERT_EQ(initialize(), 0);
    const std::string l_lit = pass({{0, 2}, {1, 0}, {2, 2}});
    const std::string l_off = pass({{0, 0}, {1, 0}, {2, 0}});

    // The second round shows that a stopped manager can be started again. startLit has to open the
    // session and light the LEDs anew, as stop closes the one and clears the others.
    for (int l_round = 0; l_round < 2; ++l_round) {
        SCOPED_TRACE(l_round);
        clearWriteLog();
        ASSERT_NO_FATAL_FAILURE(startLit({true, false, true}));
        ASSERT_TRUE(eventually([&] { return occurrences(writeLog(), l_lit) >= 3; }));
        EXPECT_TRUE(manager().isActive());
        manager().stop();

        // Read after stop has joined the thread, so the log no longer grows.
        const std::string l_log = writeLog();
        const size_t l_passes = occurrences(l_log, l_lit);
        std::string l_expected;
        // Rebuilds the log from the number of whole passes found: with four, it must be four lit
        // passes and one dark one. A pass cut short by the stop would make the two differ.
        for (size_t l_i = 0; l_i < l_passes; ++l_i) {
            l_expected += l_lit;
        }
        EXPECT_EQ(l_log, l_expected + l_off) << "whole passes, then the LEDs off once";
        for (const sys::tChassisLed& l_led : manager().leds()) {
            EXPECT_FALSE(l_led.m_Lit);
        }
        EXPECT_FALSE(manager().isActive());
        EXPECT_FALSE(manager().isRunning());
        EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u) << "only the chassis' session";
    }
}

TEST_F(ChassisLedManager, TheLedsAreGivenUpWhenTheControllerAsksOrCannotBeRead) {
    const struct {
        const char* name;
        // One value per check. A single value of 2 or more is enough to give the LEDs up, wherever
        // it stands, and so is a count or value that cannot be read; no checks at all keep them.
        std::vector<uint32_t> checks;
        const char* removedKey;
        bool faultyRead;
        bool release;
    } l_cases[] = {
        {"values below 2", {0, 1}, nullptr, false, false},
        {"no checks", {}, nullptr, false, false},
        {"a value of 2", {0, 2}, nullptr, false, true},
        {"a larger value first", {7, 0}, nullptr, false, true},
        {"no check count", {0}, "0x20000400", false, true},
        {"an instance missing", {0, 0}, "0x20100405:1", false, true},
        {"a failing read", {0, 0}, nullptr, true, true},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qztest::tCmcChassis l_chassis = threeLeds();
        l_chassis.ledReleaseChecks = l_case.checks;
        ASSERT_NO_FATAL_FAILURE(prepare(l_chassis));
        ASSERT_EQ(initialize(), 0);
        if (l_case.removedKey != nullptr) {
            removeCmc(l_case.removedKey);
        }
        if (l_case.faultyRead) {
            // Matches by attribute, so only reads of the release checks fail, while their count
            // and the LED writes still work.
            tQzSimFault l_fault{kLib,
                                "QzCmcApi_GetAttributeU32",
                                kQzCmcApiErrDeviceFault,
                                kQzSimFaultEvery,
                                0,
                                kQzSimMatchAttribute,
                                0,
                                cChassisLedManager::kAttributeRelease};
            ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        }
        tStatus l_status;
        manager().openSession(&l_status);
        EXPECT_EQ(manager().mustReleaseLeds(), l_case.release);
        // Where nothing asks for the release, the thread would not end by itself, so the rest is
        // only for the other cases.
        if (!l_case.release) {
            continue;
        }

        clearWriteLog();
        ASSERT_NO_FATAL_FAILURE(startLit({true, true, true}));
        ASSERT_TRUE(threadEnded());
        // All three LEDs were set to lit, yet the only pass is dark: the thread asks for the
        // release before its first write.
        EXPECT_EQ(writeLog(), pass({{0, 0}, {1, 0}, {2, 0}}));
        EXPECT_TRUE(manager().isRunning()) << "counted started until the next stop";
        EXPECT_TRUE(manager().isActive());
        tStatus l_again;
        manager().startThread(&l_again);
        // The ended thread still counts as started, so a new start is refused until stop has been
        // called.
        EXPECT_EQ(l_again.code, -52016);
        manager().stop();
        EXPECT_FALSE(manager().isRunning());
        EXPECT_FALSE(manager().isActive());
        qzsim_clearFaults();
    }
}

TEST_F(ChassisLedManager, ControllerCountsAreFollowedToAPositionAndToTheFirstFailure) {
    constexpr uint32_t kEndless = 0xFFFFFFFF;
    const std::string kEndlessValue = std::to_string(kEndless);
    const std::string kLedCount = qztest::cmcKey(cChassisLedManager::kAttributeLedCount);
    const std::string kReleaseCount = qztest::cmcKey(cChassisLedManager::kAttributeReleaseCount);

    // Every position answers (a succeeding read that leaves the preset 0): 4096 reads each.
    qztest::tCmcChassis l_answering;
    // The controller claims 4294967295 LEDs and as many checks. The walks must end by their own
    // limit and not by this count.
    l_answering.cmcAttributes[kLedCount] = kEndlessValue;
    l_answering.cmcAttributes[kReleaseCount] = kEndlessValue;
    ASSERT_NO_FATAL_FAILURE(prepare(l_answering));
    for (const uint32_t l_attribute :
         {cChassisLedManager::kAttributeLedOwner, cChassisLedManager::kAttributeRelease}) {
        // A fault with code 0 makes the read succeed without a stored value, for any instance.
        tQzSimFault l_answer{kLib, "QzCmcApi_GetAttributeU32", 0, kQzSimFaultEvery,
                             0,    kQzSimMatchAttribute,       0, l_attribute};
        ASSERT_EQ(qzsim_injectFault(&l_answer, nullptr), kQzSimOk);
    }
    qzsim_journalClear();
    // Each preset 0 reads as owner 0, so 4096 LEDs are driven, a number that setup refuses just
    // like two.
    EXPECT_EQ(initialize(), -52003);
    EXPECT_EQ(reads(cChassisLedManager::kAttributeLedOwner), 4096u);
    EXPECT_EQ(manager().leds().size(), 4096u);
    // The reported count is kept as it came; only the walk is limited.
    EXPECT_EQ(manager().ledCount(), kEndless);
    tStatus l_status;
    manager().openSession(&l_status);
    qzsim_journalClear();
    // All 4096 checks read 0, which is below 2, so reaching the limit is no reason to give the
    // LEDs up.
    EXPECT_FALSE(manager().mustReleaseLeds());
    EXPECT_EQ(reads(cChassisLedManager::kAttributeRelease), 4096u);

    // Nothing answers: the first failed read ends each walk.
    qztest::tCmcChassis l_silent;
    l_silent.cmcAttributes[kLedCount] = kEndlessValue;
    l_silent.cmcAttributes[kReleaseCount] = kEndlessValue;
    ASSERT_NO_FATAL_FAILURE(prepare(l_silent));
    qzsim_journalClear();
    // The count can be read but the owner of LED 0 cannot, and the error of that read becomes the
    // result of setup.
    EXPECT_EQ(initialize(), kQzCmcApiErrNotSupported);
    EXPECT_EQ(reads(cChassisLedManager::kAttributeLedOwner), 1u);
    manager().openSession(&l_status);
    qzsim_journalClear();
    EXPECT_TRUE(manager().mustReleaseLeds());
    EXPECT_EQ(reads(cChassisLedManager::kAttributeRelease), 1u);
}

TEST_F(ChassisLedManager, AStopRightAfterTheStartJoinsTheThread) {
    ASSERT_NO_FATAL_FAILURE(prepare(threeLeds()));
    ASSERT_EQ(initialize(), 0);
    const std::string l_off = pass({{0, 0}, {1, 0}, {2, 0}});
    // Repeated because the stop may meet the thread at a different point each time, even before
    // its first pass.
    for (int l_i = 0; l_i < 20; ++l_i) {
        clearWriteLog();
        ASSERT_NO_FATAL_FAILURE(startLit({true, true, true}));
        manager().stop();
        EXPECT_FALSE(manager().isRunning());
        const std::string l_log = writeLog();
        // Needed for the next line, where a shorter log would make the unsigned difference wrap
        // around.
        ASSERT_GE(l_log.size(), l_off.size());
        EXPECT_EQ(l_log.substr(l_log.size() - l_off.size()), l_off) << l_i;
    }

    // Destroyed right after the start: the destructor joins it.
    for (int l_i = 0; l_i < 20; ++l_i) {
        tStatus l_status;
        // Never set up, so it has no LEDs; what counts is that its thread and session end with it.
        // The fixture's manager was stopped above, which leaves only the chassis' session in the
        // count below.
        auto l_pManager =
            std::make_unique<cChassisLedManager>(m_chassis.descriptor(), &l_status, kPeriodMs);
        l_pManager->openSession(&l_status);
        l_pManager->startThread(&l_status);
        ASSERT_EQ(l_status.code, 0);
    }
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
}

TEST_F(ChassisLedManager, AStopEndsTheWaitAtOnce) {
    qztest::tCmcChassis l_chassis = threeLeds();
    ASSERT_NO_FATAL_FAILURE(prepare(l_chassis));
    tStatus l_status;
    // A pause of an hour: the test ends only if the stop wakes the thread.
    m_pManager = std::make_unique<cChassisLedManager>(m_chassis.descriptor(), &l_status, 3600000);
    ASSERT_EQ(initialize(), 0);
    clearWriteLog();
    ASSERT_NO_FATAL_FAILURE(startLit({false, true, false}));
    ASSERT_TRUE(eventually([&] { return !writeLog().empty(); }));
    manager().stop();
    // Exactly one lit pass fits before the pause of an hour. The stop wakes the thread from it,
    // and the dark pass follows without another lit one.
    EXPECT_EQ(writeLog(), pass({{0, 0}, {1, 2}, {2, 0}}) + pass({{0, 0}, {1, 0}, {2, 0}}));
}

TEST_F(ChassisLedManager, AManagerWithoutAThreadIsDestroyedWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(prepare(threeLeds()));
    tStatus l_status;
    manager().openSession(&l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    // Without a thread, stop does not close the session; that is left to the destructor.
    manager().stop();
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u) << "no thread, no stop sequence";
    m_pManager.reset();
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u) << "the wrapper closes its session";

    // Built with an error: no library, the name kept.
    tStatus l_failed;
    // An error already held when the constructor runs keeps it from loading the library, so the
    // entry points stay null and the error is unchanged.
    l_failed.setCode(-1, "vorbex", "earlier", 1);
    cChassisLedManager l_idle("resource", &l_failed);
    EXPECT_EQ(l_failed.code, -1);
    EXPECT_EQ(l_idle.resourceName(), "resource");
    EXPECT_EQ(l_idle.cmcApi().EntryPoints().m_pfOpenSession, nullptr);
    EXPECT_EQ(l_idle.mode(), cChassisLedManager::kModeOff);
    EXPECT_TRUE(l_idle.mustReleaseLeds()) << "nothing can be read";
}

} // namespace
