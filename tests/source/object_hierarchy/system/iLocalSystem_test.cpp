/*
 * Drives the local-system objects through refresh, tag collection and host writes over simulated
 * drivers, then compares the property bag, the configuration file and the journal of driver calls
 * with expected values. Most tests are tables in which a row is a small test of its own: the
 * configuration and registry are laid down first, the cache is started over a machine description,
 * and only then is the object made, because it takes the cache as its parent. Host writes go in
 * two steps, where the validating call fills the list of accepted tags that the applying call
 * works from. The last test runs such writes beside refreshes on a second thread.
 */
#include "tests/source/object_hierarchy/system/localSystemFixture.h"
#include "tests/support/ComRef.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
namespace nQZPXITOOLS000 = sys::nQZPXITOOLS000;
using qztest::textOf;
using qztest::ulongOf;

class LocalSystem : public qztest::LocalSystemFixture {};

// Only the two list tags are refreshed here, yet the methods and names are checked as well, so
// those values have to be in the bag by the time the list refresh returns.
TEST_F(LocalSystem, SelectionFromFileAndRegisteredManagers) {
    struct tCase {
        const char* what;
        std::optional<std::string> ini;
        std::vector<std::string> rms;
        std::vector<std::string> tms;
        uint32_t rmMethod;
        std::string rm;
        std::string rmList;
        // 1 stands for automatic and 2 for the user's choice. "User" in the file is not enough to
        // get 2: vendor "Y" with no trigger manager registered reads back as method 1, although
        // the name "Y" is still shown. An empty resource manager name, by contrast, keeps method 2
        // and shows as kNone.
        uint32_t tmMethod;
        std::string tm;
        std::string tmList;
    };
    const std::string kNone = "(None Selected)";
    // The two lists are built differently. The resource manager list starts with kNone and then
    // has the registered names in order, so B and A give "(None Selected),A,B". The trigger
    // manager list has kNone only when nothing is registered, so Y and X give plain "X,Y".
    const std::vector<tCase> l_cases = {
        {"no file, no keys", std::nullopt, {}, {}, 1, kNone, kNone, 1, kNone, kNone},
        {"empty file", "", {"B", "A"}, {"Y", "X"}, 1, kNone, kNone + ",A,B", 1, kNone, "X,Y"},
        {"user, None",
         "[ResourceManager]\nName = \"None\"\nMethod = \"User\"\n"
         "[TriggerManager]\nVendor = \"X\"\nMethod = \"User\"\n",
         {},
         {"X"},
         2,
         kNone,
         kNone,
         2,
         "X",
         "X"},
        {"by the resource manager; user trigger manager without one registered",
         "[ResourceManager]\nName = \"A\"\nMethod = \"Resource Manager\"\n"
         "[TriggerManager]\nVendor = \"Y\"\nMethod = \"User\"\n",
         {"A"},
         {},
         1,
         "A",
         kNone + ",A",
         1,
         "Y",
         kNone},
        {"empty names",
         "[ResourceManager]\nName = \"\"\nMethod = \"User\"\n",
         {"A"},
         {"X"},
         2,
         kNone,
         kNone + ",A",
         1,
         kNone,
         "X"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.what);
        configure(l_case.ini, l_case.rms, l_case.tms);
        start(qztest::localSystemMachine());
        makeSystemController();
        EXPECT_EQ(refresh({sys::kTagResourceManagerList, sys::kTagTriggerManagerList}), 0);
        EXPECT_EQ(ulongOf(bag(), sys::kTagResourceManagerMethod), l_case.rmMethod);
        EXPECT_EQ(textOf(bag(), sys::kTagResourceManager), l_case.rm);
        EXPECT_EQ(textOf(bag(), sys::kTagResourceManagerList), l_case.rmList);
        EXPECT_EQ(ulongOf(bag(), sys::kTagTriggerManagerMethod), l_case.tmMethod);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerManager), l_case.tm);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerManagerList), l_case.tmList);
        // Called by hand so that the next row starts without this row's object, environment
        // variable and registry. The test framework calls it once more after the last row, so it
        // has to stay harmless when run twice.
        TearDown();
    }
}

// An embedded controller in its local-system form: the local system over its own item.
TEST_F(LocalSystem, ControllerTriggerTags) {
    struct tCase {
        const char* what;
        int chassisNumber;                   // -1: no attribute 260
        std::optional<std::string> identity; // held in the bag before the refresh
        std::optional<std::string> slot2;
        // A missing attribute 260 and a chassis number of 0 both end up as 0, and both leave the
        // trigger properties empty.
        uint32_t number;
        std::string expectedIdentity;
        std::string slot2Name;
        std::string slot1Name;
        uint32_t driverReads; // size query and read
        uint32_t chassisOpens;
    };
    // In the first row the item's attribute 260 is 3, so the identity is read from the controller
    // driver, slot 2's name comes from chassis 3, and slot 1's name carries the number:
    // "PXI3Slot1". Without a chassis nothing is read, and values held from before are emptied, as
    // "OLD" and "OLD SLOT" are. With a chassis, held values are kept and spare both the driver
    // reads and the chassis open.
    const std::vector<tCase> l_cases = {
        {"chassis known", 3, std::nullopt, std::nullopt, 3, "CTRL-7", "Slot two", "PXI3Slot1", 2,
         1},
        {"chassis 0", 0, std::nullopt, std::nullopt, 0, "", "", "", 0, 0},
        {"no chassis number", -1, "OLD", "OLD SLOT", 0, "", "", "", 0, 0},
        {"identity and slot name already read", 3, "ID-9", "Kept", 3, "ID-9", "Kept", "PXI3Slot1",
         0, 0},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.what);
        configure("", {}, {});
        start(qztest::localSystemMachine(l_case.chassisNumber));
        tStatus l_status;
        // The same steps as makeSystemController, but for an object with an item: 8192 is the
        // handle of "ctrl" in the machine description. One status runs through construction and
        // initialisation, so the single check below covers both.
        m_pObject.reset(new sys::iLocalSystem(m_pCache.get(), 8192, &l_status));
        m_pObject->initialize(&l_status);
        m_pObject->setBuilt();
        ASSERT_EQ(l_status.code, 0);
        // Planted after initialisation and before the refresh, so that the refresh finds these
        // values as if an earlier one had read them.
        if (l_case.identity.has_value()) {
            sys::setHostStringProperty(bag(), sys::kTagControllerIdentity, l_case.identity->c_str(),
                                       &l_status);
        }
        if (l_case.slot2.has_value()) {
            sys::setHostStringProperty(bag(), sys::kTagSlot2Name, l_case.slot2->c_str(), &l_status);
        }
        // Starting the cache and building the object may already have called the drivers; clearing
        // here makes the counts below those of this refresh alone.
        qzsim_journalClear();
        sys::iObject::tTagList l_tags;
        m_pObject->collectPropertyTags(l_tags, nullptr, &l_status);
        m_pObject->refreshProperties(l_tags, &l_status);
        // 1: the base's subclass tag is nobody's here.
        EXPECT_EQ(l_status.code, 1);
        // A row that expects an identity also expects the library, the known flag and the trigger
        // kind; a row without one expects all three empty or 0.
        const bool l_known = !l_case.expectedIdentity.empty();
        EXPECT_EQ(ulongOf(bag(), sys::kTagChassisNumber), l_case.number);
        EXPECT_EQ(textOf(bag(), sys::kTagControllerIdentity), l_case.expectedIdentity);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerLibrary), l_known ? "qzcntdrv.dll" : "");
        EXPECT_EQ(ulongOf(bag(), sys::kTagIdentityKnown), l_known ? 1u : 0u);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerKind), l_known ? "PXI_Trig" : "");
        EXPECT_EQ(textOf(bag(), sys::kTagSlot2Name), l_case.slot2Name);
        EXPECT_EQ(textOf(bag(), sys::kTagSlot1Name), l_case.slot1Name);
        EXPECT_EQ(qzsim_journalCalls("qzcntdrv.dll", "QZCNTDRV_getAttributeUTF8"),
                  l_case.driverReads);
        EXPECT_EQ(qzsim_journalCalls("qzyandle.dll", "qzyandle_openChassisByNumber"),
                  l_case.chassisOpens);
        TearDown();
    }
}

// The lists are compared element by element, so the order in which tags are collected counts as
// much as which tags they are.
TEST_F(LocalSystem, TagsCollectedPerNotificationKind) {
    const std::vector<uint32_t> kSelection = {0xB00B000, 0xB00D000, 0xB00F000, 0xB011000};
    const std::vector<uint32_t> kTrigger = {0x16003000, 0x16002000, 0x16004000,
                                            0x16006000, 0x16005000, 0x1600A000};
    std::vector<uint32_t> l_initial = kSelection;
    l_initial.insert(l_initial.end(), kTrigger.begin(), kTrigger.end());
    struct tCase {
        std::optional<uint32_t> kind; // none: initialisation
        std::vector<uint32_t> tags;
    };
    // Kinds 3, 4 and 5 ask for the trigger tags, kind 8 for the selection tags, and kinds 6 and 7
    // for none of the class's own. Initialisation takes both groups, selection first.
    const std::vector<tCase> l_cases = {
        {std::nullopt, l_initial}, {3, kTrigger}, {4, kTrigger}, {5, kTrigger},
        {8, kSelection},           {6, {}},       {7, {}}};
    configure("", {}, {});
    start(qztest::localSystemMachine());
    makeSystemController();
    tStatus l_status;
    // Serves only to collect tags, so it is neither initialised nor marked as built. Unlike the
    // system controller it has an item, which is what brings in the base's tags.
    sys::iLocalSystem l_withItem(m_pCache.get(), 8192, &l_status);
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.kind.value_or(0));
        const nQzPxiCfgWrapper::tCfgApiNotification l_record{l_case.kind.value_or(0), 0, 8192, 16,
                                                             0};
        // A null record is how collectPropertyTags is told that this is initialisation, so the 0
        // that fills the record's kind in that row is never passed on.
        const auto* const l_pRecord = l_case.kind.has_value() ? &l_record : nullptr;
        sys::iObject::tTagList l_tags;
        m_pObject->collectPropertyTags(l_tags, l_pRecord, &l_status);
        EXPECT_EQ(l_tags, l_case.tags);
        // The base's tags come first for an object with an item.
        sys::iObject::tTagList l_withBase;
        l_withItem.collectPropertyTags(l_withBase, l_pRecord, &l_status);
        std::vector<uint32_t> l_expected = {0xB004000, 0x1008000, 0x101F000};
        l_expected.insert(l_expected.end(), l_case.tags.begin(), l_case.tags.end());
        EXPECT_EQ(l_withBase, l_expected);
    }
    EXPECT_EQ(l_status.code, 0);
}

// The host's write: a copy of the object's bag with the given values changed, validated and,
// when accepted, applied.
TEST_F(LocalSystem, SelectionWrites) {
    using tValue = std::variant<uint32_t, std::string>;
    struct tCase {
        const char* what;
        std::optional<std::string> ini;
        std::vector<std::string> rms;
        std::vector<std::string> tms;
        std::vector<std::pair<uint32_t, tValue>> written;
        // The code of the step that ended the write: validation when that fails, otherwise the
        // applying call.
        int32_t status;
        std::u16string message;
        std::string file;
        // The rows that expect 1 are those whose file text changes; a refused, failed or unchanged
        // write expects 0.
        uint32_t reenumerations;
        // 0xB00B000, 0xB00D000, 0xB00F000, 0xB011000 of the host's bag afterwards.
        uint32_t rmMethod;
        // A refused write leaves the host's own values in its bag, so the unregistered "B" is
        // still there. An accepted one is brought in line with the outcome: method 1 written
        // together with name "B" comes back with kNone, and a trigger manager method of 2 comes
        // back as 1 when none is registered.
        std::string rm;
        uint32_t tmMethod;
        std::string tm;
        // When false, the folder that would hold the file is missing, so the commit cannot create
        // it and ends in E_FAIL.
        bool pxisaFolder = true;
    };
    const std::string kNone = "(None Selected)";
    // These inputs end their lines with a bare newline while stored text uses carriage return and
    // newline. A row that expects kUserA or kAutoA back therefore shows that the file was left
    // alone, not written again with the same content.
    const std::string kUserA = "[ResourceManager]\nName = \"A\"\nMethod = \"User\"\n";
    const std::string kAutoA = "[ResourceManager]\nName = \"A\"\nMethod = \"Resource Manager\"\n";
    // As the storage writes a user's choice.
    const auto l_stored = [](const char* a_pSection, const char* a_pKey, const char* a_pName) {
        return std::string("[") + a_pSection + "]\r\n" + a_pKey + " = \"" + a_pName +
               "\"\r\nMethod = \"User\"\r\n";
    };
    // A name written while the method stays 1 gives 0x80040380 and a message; with method 2 in the
    // same write it is accepted. Values that are not on offer give 0x8004037F without a message:
    // method 3, the unregistered "B", or kNone as trigger manager while "X" is registered. A file
    // that says "Resource Manager" counts as automatic even though it holds a name.
    const std::vector<tCase> l_cases = {
        {"name alone while automatic",
         std::nullopt,
         {"A"},
         {},
         {{0xB00D000, "A"}},
         static_cast<int32_t>(0x80040380),
         u"The Active Resource Manager cannot be set while the selection method is set to "
         u"Automatic.",
         "<none>",
         0,
         1,
         "A",
         1,
         kNone},
        {"trigger manager alone while automatic",
         "",
         {},
         {"X"},
         {{0xB011000, "X"}},
         static_cast<int32_t>(0x80040380),
         u"The Default Trigger Manager cannot be set while the selection method is set to "
         u"Automatic.",
         "",
         0,
         1,
         kNone,
         1,
         "X"},
        {"name with the user method",
         std::nullopt,
         {"A"},
         {},
         {{0xB00B000, 2u}, {0xB00D000, "A"}},
         0,
         u"",
         l_stored("ResourceManager", "Name", "A"),
         1,
         2,
         "A",
         1,
         kNone},
        {"automatic again removes the section",
         kUserA,
         {"A"},
         {},
         {{0xB00B000, 1u}},
         0,
         u"",
         "",
         1,
         1,
         kNone,
         1,
         kNone},
        {"user without a section stores None",
         "",
         {"A"},
         {},
         {{0xB00B000, 2u}},
         0,
         u"",
         l_stored("ResourceManager", "Name", "None"),
         1,
         2,
         kNone,
         1,
         kNone},
        {"method 3",
         "",
         {"A"},
         {},
         {{0xB00B000, 3u}},
         static_cast<int32_t>(0x8004037F),
         u"",
         "",
         0,
         3,
         kNone,
         1,
         kNone},
        {"unregistered name",
         kUserA,
         {"A"},
         {},
         {{0xB00D000, "B"}},
         static_cast<int32_t>(0x8004037F),
         u"",
         kUserA,
         0,
         2,
         "B",
         1,
         kNone},
        {"no trigger manager chosen while none is registered",
         "",
         {},
         {},
         {{0xB00F000, 2u}, {0xB011000, kNone}},
         0,
         u"",
         l_stored("TriggerManager", "Vendor", "None"),
         1,
         1,
         kNone,
         1,
         kNone},
        {"no trigger manager chosen while one is registered",
         "",
         {},
         {"X"},
         {{0xB00F000, 2u}, {0xB011000, kNone}},
         static_cast<int32_t>(0x8004037F),
         u"",
         "",
         0,
         1,
         kNone,
         2,
         kNone},
        {"the same value writes nothing",
         kUserA,
         {"A"},
         {},
         {{0xB00D000, "A"}},
         0,
         u"",
         kUserA,
         0,
         2,
         "A",
         1,
         kNone},
        {"chosen by the resource manager, name alone",
         kAutoA,
         {"A", "B"},
         {},
         {{0xB00D000, "B"}},
         static_cast<int32_t>(0x80040380),
         u"The Active Resource Manager cannot be set while the selection method is set to "
         u"Automatic.",
         kAutoA,
         0,
         1,
         "B",
         1,
         kNone},
        {"chosen by the resource manager, with the user method",
         kAutoA,
         {"A", "B"},
         {},
         {{0xB00B000, 2u}, {0xB00D000, "B"}},
         0,
         u"",
         l_stored("ResourceManager", "Name", "B"),
         1,
         2,
         "B",
         1,
         kNone},
        {"automatic method with a name",
         kUserA,
         {"A", "B"},
         {},
         {{0xB00B000, 1u}, {0xB00D000, "B"}},
         0,
         u"",
         "",
         1,
         1,
         kNone,
         1,
         kNone},
        {"failed commit: the configuration cannot be created",
         std::nullopt,
         {"A"},
         {},
         {{0xB00B000, 2u}, {0xB00D000, "A"}},
         E_FAIL,
         u"",
         "<none>",
         0,
         2,
         "A",
         1,
         kNone,
         false},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.what);
        configure(l_case.ini, l_case.rms, l_case.tms, l_case.pxisaFolder);
        start(qztest::localSystemMachine());
        makeSystemController();
        IkzSysPropertyBag4* l_pClone = nullptr;
        ASSERT_EQ(bag()->Clone(&l_pClone), S_OK);
        const qztest::ComRef<IkzSysPropertyBag4> l_pWritten(l_pClone);
        // Leaves only the tags set below marked as modified, so that the write looks like a host's
        // that touched just those.
        ASSERT_TRUE(SUCCEEDED(l_pWritten->ClearModifiedTags()));
        tStatus l_status;
        for (const auto& [l_tag, l_value] : l_case.written) {
            if (const auto* const l_pNumber = std::get_if<uint32_t>(&l_value)) {
                sys::setHostULongProperty(l_pWritten.get(), l_tag, *l_pNumber, &l_status);
            } else {
                sys::setHostStringProperty(l_pWritten.get(), l_tag,
                                           std::get<std::string>(l_value).c_str(), &l_status);
            }
        }
        // The same status goes on into setProperties, so a failure while preparing the bag has to
        // stop the test here and not pass for a refusal.
        ASSERT_EQ(l_status.code, 0);
        qzsim_journalClear();
        sys::iObject::tTagList l_accepted;
        std::u16string l_message;
        m_pObject->setProperties(l_pWritten.get(), l_accepted, l_message, &l_status);
        bool l_changed = false;
        // Nothing may be applied after a failed validation; the row then checks the validation's
        // code and message.
        if (!l_status.isError()) {
            m_pObject->applyProperties(l_pWritten.get(), l_accepted, l_changed, &l_status);
        }
        EXPECT_EQ(l_status.code, l_case.status);
        EXPECT_EQ(l_message, l_case.message);
        EXPECT_EQ(configText(), l_case.file);
        EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_ReenumerateSystem"),
                  l_case.reenumerations);
        // Stays false in the accepted rows too, even where the file was rewritten.
        EXPECT_FALSE(l_changed);
        EXPECT_EQ(ulongOf(l_pWritten.get(), 0xB00B000), l_case.rmMethod);
        EXPECT_EQ(textOf(l_pWritten.get(), 0xB00D000), l_case.rm);
        EXPECT_EQ(ulongOf(l_pWritten.get(), 0xB00F000), l_case.tmMethod);
        EXPECT_EQ(textOf(l_pWritten.get(), 0xB011000), l_case.tm);
        TearDown();
    }
}

// Only a missing file reads as empty: a configuration that cannot be read keeps the values.
TEST_F(LocalSystem, LockedConfigurationFailsTheRefresh) {
    configure("[ResourceManager]\nName = \"A\"\nMethod = \"User\"\n", {"A"}, {});
    start(qztest::localSystemMachine());
    makeSystemController();
    // Makes the wait for a held lock return at once, so the refresh gives up without a real delay.
    // The setter is static and would reach later tests, hence the reset to null further down.
    nQZPXITOOLS000::tConfigurationStorage::setLockWait([](uint32_t) {});
    {
        tQzJsonStatus l_json;
        // Holds the configuration open for the whole inner scope; the refresh inside it meets the
        // lock, and leaving the scope lets it go.
        nQZPXITOOLS000::tConfigurationStorage l_writer(true, &l_json);
        l_writer.Open(&l_json);
        ASSERT_EQ(l_json.code, 0);
        // The chassis number comes after the failing tag, and the code must still be E_FAIL at the
        // end.
        EXPECT_EQ(refresh({sys::kTagResourceManager, sys::kTagChassisNumber}), E_FAIL);
        EXPECT_EQ(textOf(bag(), sys::kTagResourceManager), "A");
        if (l_json.text != nullptr) {
            l_json.resize(&l_json, 0);
        }
    }
    nQZPXITOOLS000::tConfigurationStorage::setLockWait(nullptr);
    // The same refresh succeeds once the writer is gone, so the failure leaves nothing behind in
    // the object.
    EXPECT_EQ(refresh({sys::kTagResourceManager}), 0);
}

TEST_F(LocalSystem, WritesWithoutABagAreRefused) {
    configure("", {"A"}, {});
    start(qztest::localSystemMachine());
    makeSystemController();
    tStatus l_set;
    sys::iObject::tTagList l_accepted;
    std::u16string l_message;
    m_pObject->setProperties(nullptr, l_accepted, l_message, &l_set);
    EXPECT_EQ(l_set.code, E_POINTER);
    // A fresh status, so that this E_POINTER comes from applyProperties itself and is not left
    // over from the call before. The accepted list holds a tag for the same reason: the call has
    // something to apply.
    tStatus l_apply;
    bool l_changed = false;
    m_pObject->applyProperties(nullptr, {sys::kTagResourceManagerMethod}, l_changed, &l_apply);
    EXPECT_EQ(l_apply.code, E_POINTER);
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_ReenumerateSystem"), 0u);
    EXPECT_EQ(configText(), "");
}

// Host writes (validated, then applied, under the map lock as the cache runs them, the apply with
// the written bag locked as the expert holds it) beside the refreshes that a change of the
// configuration made elsewhere starts: every path takes the written bag's lock, the property
// lock and the re-enumeration lock in that one order, which the thread sanitizer checks.
TEST_F(LocalSystem, WritesAndRefreshesOnTwoThreads) {
    configure("", {"A", "B"}, {});
    start(qztest::localSystemMachine());
    makeSystemController();
    constexpr int kRounds = 20;
    // Touched by the writer thread alone until the join, so it needs no lock.
    std::vector<int32_t> l_writeCodes;
    std::thread l_writer([&] {
        for (int l_round = 0; l_round < kRounds; ++l_round) {
            IkzSysPropertyBag4* l_pClone = nullptr;
            if (bag()->Clone(&l_pClone) != S_OK) {
                // Recorded instead of asserted, because an assertion would leave only the thread's
                // function. The code then fails the comparison with kRounds zeros.
                l_writeCodes.push_back(E_FAIL);
                continue;
            }
            const qztest::ComRef<IkzSysPropertyBag4> l_pWritten(l_pClone);
            tStatus l_status;
            l_pWritten->ClearModifiedTags();
            sys::setHostULongProperty(l_pWritten.get(), sys::kTagResourceManagerMethod,
                                      sys::kSelectionUser, &l_status);
            // Rounds run from 0 to 19, so the last one is odd and writes "B", the name expected in
            // the file and the bag at the end.
            sys::setHostStringProperty(l_pWritten.get(), sys::kTagResourceManager,
                                       l_round % 2 == 0 ? "A" : "B", &l_status);
            sys::iObject::tTagList l_accepted;
            std::u16string l_message;
            {
                // The map lock is given up between validating and applying, which lets other work
                // on the cache come in between.
                std::lock_guard l_map(m_pCache->getMapLock());
                m_pObject->setProperties(l_pWritten.get(), l_accepted, l_message, &l_status);
            }
            {
                std::lock_guard l_map(m_pCache->getMapLock());
                // Declared after the map lock, so it is taken second and released first.
                const sys::tHostBagLock l_bagLock(l_pWritten.get());
                bool l_changed = false;
                m_pObject->applyProperties(l_pWritten.get(), l_accepted, l_changed, &l_status);
            }
            l_writeCodes.push_back(l_status.code);
        }
    });
    std::thread l_refresher([&] {
        // Kind 8 is the one that collects the selection tags, the same properties the writer is
        // changing.
        const nQzPxiCfgWrapper::tCfgApiNotification l_changed{8, 0, 0, 0, 0};
        for (int l_round = 0; l_round < kRounds; ++l_round) {
            m_pObject->onNotification(&l_changed);
        }
    });
    l_writer.join();
    l_refresher.join();
    EXPECT_EQ(l_writeCodes, std::vector<int32_t>(kRounds, 0));
    EXPECT_EQ(configText(), "[ResourceManager]\r\nName = \"B\"\r\nMethod = \"User\"\r\n");
    // Both threads are done, so this refresh reads the final file whatever order their last rounds
    // ran in.
    EXPECT_EQ(refresh({sys::kTagResourceManager}), 0);
    EXPECT_EQ(textOf(bag(), sys::kTagResourceManager), "B");
}

} // namespace
