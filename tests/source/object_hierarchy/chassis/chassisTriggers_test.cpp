// The trigger lines of a chassis against the simulated trigger manager: the session the user
// opens, the state words of the lines, and the writes that reserve, route and release them.
#include "tests/source/object_hierarchy/chassis/chassisFixture.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::boolOf;
using qztest::kOwnClient;
using qztest::kTrigManLibrary;
using qztest::ulongOf;

// The simulated trigger manager keeps a line's state as text: "reserved:<client>", or
// "routed:<source bus>.<source line>:<client>". A line without such an attribute is free. Lines
// held under this client name count as the program's own, and any other name, such as X, as
// another client's.
const std::string kOwn = kOwnClient;
const std::string kReservedOwn = "reserved:" + kOwn;
// The common start of the conflict messages; a case adds the kind, bus, line and client, as in
// "route at Bus:1, Line: 3, by client: X.".
const std::u16string kConflict = u"One or more of the requested trigger routes or reservations is "
                                 u"in conflict with existing ";

using tLines = std::map<std::string, std::string>;

// The trigger manager's line-changing calls since the journal was cleared: the entry point's
// short name and its journal attribute in hexadecimal.
std::vector<std::string> lineCalls() {
    std::vector<std::string> l_calls;
    tQzSimJournalEntry l_entry{};
    for (uint32_t l_index = 0; qzsim_journalEntry(l_index, &l_entry) == kQzSimOk; ++l_index) {
        const std::string l_name = l_entry.entry;
        // Queries of a line's state are skipped, because only calls that change a line are
        // compared with the expected lists.
        if (l_entry.kind != kQzSimEventCall ||
            std::string_view(l_entry.library) != kTrigManLibrary ||
            l_name.find("LineInformation") != std::string::npos) {
            continue;
        }
        std::ostringstream l_text;
        l_text << l_name.substr(l_name.rfind('_') + 1) << " " << std::hex << l_entry.attribute;
        l_calls.push_back(l_text.str());
    }
    return l_calls;
}

class ChassisTriggers : public qztest::ChassisFixture {
protected:
    // c1 in the cache, its session open unless a_open is false.
    void startWith(const qztest::tChassisMachine& a_machine = {}, bool a_open = true) {
        // The order matters: the machine has to run before c1 can be announced, and the
        // announcement puts the object into the cache that the session is then opened on.
        startMachine(a_machine);
        announce("c1");
        m_pCached = cached(u"PXIChassis1");
        ASSERT_NE(m_pCached, nullptr);
        if (a_open) {
            qztest::tBag l_on(qztest::writtenBool(sys::kTagStaticTriggerSettings, true));
            const qztest::tWrite l_write = write(u"PXIChassis1", l_on.get());
            ASSERT_EQ(l_write.validated, 0);
            // An empty optional does not equal 0, so this also fails if validation passed without
            // accepting the tag.
            ASSERT_EQ(l_write.applied, 0);
        }
    }
    // Works on the cache's object, unlike the fixture's refresh(), which needs a chassis made by
    // makeChassis().
    int32_t refreshCached(uint32_t a_tag) {
        tStatus l_status;
        m_pCached->refreshProperty(a_tag, &l_status);
        return l_status.code;
    }
    // Every line free, then the given ones held.
    void setLines(const tLines& a_lines) {
        // Clears three buses of eight lines each. The result of a removal is ignored because a
        // free line has no attribute to remove. Only the trigger manager changes here; the
        // chassis' bag keeps its old state words until a refresh.
        for (uint32_t l_bus = 1; l_bus <= 3; ++l_bus) {
            for (uint32_t l_line = 0; l_line < 8; ++l_line) {
                const std::string l_key =
                    "line" + std::to_string(l_bus) + "." + std::to_string(l_line);
                qzsim_removeAttribute(kTrigManLibrary, "t1", l_key.c_str());
            }
        }
        for (const auto& [l_key, l_text] : a_lines) {
            setLineText(l_key, l_text);
        }
    }

    // Points to the cache's own object, so it is not deleted here; null until startWith() has run.
    sys::cPxieChassis* m_pCached = nullptr;
};

TEST_F(ChassisTriggers, StateWordsOfABusAfterTheSessionIsOpened) {
    startWith({}, false);
    // Without a session the state of a line cannot be read and the refresh fails, while the tag of
    // the settings themselves refreshes and says false.
    EXPECT_EQ(refreshCached(0xB034000), E_FAIL);
    EXPECT_EQ(refreshCached(0xB036000), 0);
    EXPECT_FALSE(boolOf(m_pCached->getPropertyBag(), 0xB036000));

    qztest::tBag l_on(qztest::writtenBool(sys::kTagStaticTriggerSettings, true));
    ASSERT_EQ(write(u"PXIChassis1", l_on.get()).applied, 0);
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 1u);
    setLines({{"line2.1", "routed:3.1:X"},
              {"line2.3", "routed:1.3:X"},
              {"line2.4", "routed:1.4:" + kOwn},
              {"line2.5", "reserved:X"},
              {"line2.6", kReservedOwn},
              {"line2.7", "routed:3.7:" + kOwn}});
    EXPECT_EQ(refreshCached(0xB034005), 0);
    IkzSysPropertyBag4* const l_pBag = m_pCached->getPropertyBag();
    const std::vector<uint32_t> l_expected = {0,       0x30102, 0,     0x10102,
                                              0x10202, 0x101,   0x201, 0x30202};
    for (uint32_t l_line = 0; l_line < 8; ++l_line) {
        EXPECT_EQ(ulongOf(l_pBag, 0xB034000 + l_line), l_expected[l_line]) << l_line;
    }
    EXPECT_EQ(refreshCached(0xB036000), 0);
    EXPECT_TRUE(boolOf(l_pBag, 0xB036000));
    EXPECT_EQ(refreshCached(0xB032000), 0);
    EXPECT_EQ(ulongOf(l_pBag, 0xB032000), 8u);
    // The lines of a bus are numbered 0 to 7, so a tag ending in 8 belongs to no line and gives
    // S_FALSE, not an error.
    EXPECT_EQ(refreshCached(0xB033008), S_FALSE);

    // A line whose answer fits no state word fails the whole bus.
    setLines({{"line1.2", "5:1.2:X"}});
    EXPECT_EQ(refreshCached(0xB033000), E_FAIL);
    setLines({{"line1.2", "routed:2.3:X"}});
    EXPECT_EQ(refreshCached(0xB033000), E_FAIL);
}

TEST_F(ChassisTriggers, AChassisOfTwoBusesHasNoThirdBusTags) {
    qztest::tChassisMachine l_machine;
    // The bus count is given twice, in the chassis' attribute 270 and in the trigger manager's
    // item, and both are lowered so that they agree.
    l_machine.chassis["270"] = "2";
    l_machine.triggerBuses = 2;
    startWith(l_machine);
    // A tag of a bus the chassis does not have gives S_FALSE, while bus 2 still refreshes
    // normally.
    EXPECT_EQ(refreshCached(0xB035000), S_FALSE);
    EXPECT_EQ(refreshCached(0xB034000), 0);
}

TEST_F(ChassisTriggers, WritesOfALineChangeOnlyWhatThisProgramHolds) {
    startWith();
    // Tags 0xB033000, 0xB034000 and 0xB035000 stand for buses 1, 2 and 3, with the line in the low
    // digits. The value uses the layout of the state words, so 0x30202 asks for an own route from
    // bus 3. The last member has a default, so a case may leave it out.
    struct tCase {
        const char* name;
        tLines lines;
        uint32_t tag;
        uint32_t value;
        int32_t code; // the validation's, or the apply's when the tag was accepted
        std::u16string message;
        std::vector<std::string> calls;
        std::string key; // the line afterwards
        std::string after;
        tLines changedAfterRefresh = {};
    };
    // A route needs an own reservation first, so a free line takes SetReservation and then
    // SetRoute. ClearRoute leaves the reservation: going back to reserved takes that one call, a
    // release also needs SetReservation with 0, and a new source needs only SetRoute after it.
    // Refused writes make no call. Values that fit no allowed state give no message, whereas
    // conflicts name the line in the way, which for a route back is the source line and not the
    // one written.
    const std::vector<tCase> l_cases = {
        {"reserve a free line",
         {},
         0xB033000,
         0x201,
         0,
         u"",
         {"SetReservation 10001"},
         "line1.0",
         kReservedOwn},
        {"release the own reservation",
         {{"line1.0", kReservedOwn}},
         0xB033000,
         0,
         0,
         u"",
         {"SetReservation 10000"},
         "line1.0",
         "free"},
        {"route the own reservation from bus 1",
         {{"line2.4", kReservedOwn}},
         0xB034004,
         0x10202,
         0,
         u"",
         {"SetRoute 1040204"},
         "line2.4",
         "routed:1.4:" + kOwn},
        {"route a free line from bus 3",
         {},
         0xB034004,
         0x30202,
         0,
         u"",
         {"SetReservation 20401", "SetRoute 3040204"},
         "line2.4",
         "routed:3.4:" + kOwn},
        {"route into bus 1 from bus 2",
         {},
         0xB033006,
         0x20202,
         0,
         u"",
         {"SetReservation 10601", "SetRoute 2060106"},
         "line1.6",
         "routed:2.6:" + kOwn},
        {"own route to a reservation",
         {{"line2.4", "routed:1.4:" + kOwn}},
         0xB034004,
         0x201,
         0,
         u"",
         {"ClearRoute 204"},
         "line2.4",
         kReservedOwn},
        {"own route released",
         {{"line2.4", "routed:1.4:" + kOwn}},
         0xB034004,
         0,
         0,
         u"",
         {"ClearRoute 204", "SetReservation 20400"},
         "line2.4",
         "free"},
        {"own route to another source",
         {{"line2.4", "routed:1.4:" + kOwn}},
         0xB034004,
         0x30202,
         0,
         u"",
         {"ClearRoute 204", "SetRoute 3040204"},
         "line2.4",
         "routed:3.4:" + kOwn},
        {"the state it has",
         {{"line1.0", kReservedOwn}},
         0xB033000,
         0x201,
         0,
         u"",
         {},
         "line1.0",
         kReservedOwn},
        // Changed by another session of this client after the bag last showed the line free.
        {"a line held since the refresh",
         {},
         0xB033007,
         0,
         0,
         u"",
         {"SetReservation 10700"},
         "line1.7",
         "free",
         {{"line1.7", kReservedOwn}}},
        {"from bus 2 into bus 2",
         {},
         0xB034001,
         0x20202,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line2.1",
         "free"},
        {"from bus 1 into bus 1",
         {},
         0xB033001,
         0x10202,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line1.1",
         "free"},
        {"a state of another client",
         {},
         0xB033001,
         0x101,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line1.1",
         "free"},
        {"a route without a source",
         {},
         0xB034001,
         0x202,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line2.1",
         "free"},
        {"a line beyond the bus",
         {},
         0xB033008,
         0x201,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line1.8",
         "free"},
        {"a line of no state",
         {{"line1.1", "5:1.1:X"}},
         0xB033001,
         0,
         KZ_E_INVALID_VALUE,
         u"",
         {},
         "line1.1",
         "5:1.1:X"},
        {"a source routed back from bus 2",
         {{"line1.3", "routed:2.3:X"}},
         0xB034003,
         0x10202,
         KZ_E_INVALID_VALUE,
         kConflict + u"route at Bus:1, Line: 3, by client: X.\r\n",
         {},
         "line2.3",
         "free"},
        {"a source routed back from bus 1",
         {{"line2.2", "routed:1.2:X"}},
         0xB033002,
         0x20202,
         KZ_E_INVALID_VALUE,
         kConflict + u"route at Bus:2, Line: 2, by client: X.\r\n",
         {},
         "line1.2",
         "free"},
        {"a source routed back from bus 3",
         {{"line2.2", "routed:3.2:X"}},
         0xB035002,
         0x20202,
         KZ_E_INVALID_VALUE,
         kConflict + u"route at Bus:2, Line: 2, by client: X.\r\n",
         {},
         "line3.2",
         "free"},
        {"reserve a line another client reserved",
         {{"line2.5", "reserved:X"}},
         0xB034005,
         0x201,
         KZ_E_INVALID_VALUE,
         kConflict + u"reservation at Bus:2, Line: 5, by client: X.\r\n",
         {},
         "line2.5",
         "reserved:X"},
        {"release a line another client reserved",
         {{"line2.5", "reserved:X"}},
         0xB034005,
         0,
         KZ_E_INVALID_VALUE,
         kConflict + u"reservation at Bus:2, Line: 5, by client: X.\r\n",
         {},
         "line2.5",
         "reserved:X"},
        {"release a line another client routed",
         {{"line3.4", "routed:2.4:Y"}},
         0xB035004,
         0,
         KZ_E_INVALID_VALUE,
         kConflict + u"route at Bus:3, Line: 4, by client: Y.\r\n",
         {},
         "line3.4",
         "routed:2.4:Y"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // Every case starts from its own lines, whatever the one before left behind.
        setLines(l_case.lines);
        tStatus l_refresh;
        // Masking the low 12 bits gives the first tag of the bus, so 0xB034004 becomes 0xB034000.
        // The status is not compared, as one case holds a line that fits no state word.
        m_pCached->refreshProperties({l_case.tag & ~0xFFFu}, &l_refresh);
        for (const auto& [l_key, l_text] : l_case.changedAfterRefresh) {
            setLineText(l_key, l_text);
        }
        qzsim_journalClear();
        qztest::tBag l_written(qztest::writtenULong(l_case.tag, l_case.value));
        const qztest::tWrite l_write = write(u"PXIChassis1", l_written.get());
        // The apply's code counts when the tag was accepted; otherwise validation stopped the
        // write and its code is compared.
        EXPECT_EQ(l_write.applied.has_value() ? *l_write.applied : l_write.validated, l_case.code);
        EXPECT_EQ(l_write.message, l_case.message);
        EXPECT_EQ(lineCalls(), l_case.calls);
        EXPECT_EQ(lineText(l_case.key), l_case.after);
    }
}

TEST_F(ChassisTriggers, ACommitWithoutSessionOrOverAnotherClientsLineChangesNothing) {
    startWith({}, false);
    qztest::tBag l_reserve(qztest::writtenULong(0xB033000, 0x201));
    // Starts as true so that the check below shows commitProperty() itself setting it to false.
    bool l_flag = true;
    tStatus l_closed;
    // Calling the commit directly bypasses validation, which would refuse the tag with
    // KZ_E_INVALID_VALUE while no session is open. The commit must therefore detect the closed
    // session on its own.
    m_pCached->commitProperty(l_reserve.get(), 0xB033000, l_flag, &l_closed);
    EXPECT_EQ(l_closed.code, E_FAIL);
    EXPECT_FALSE(l_flag);
    EXPECT_EQ(write(u"PXIChassis1", l_reserve.get()).validated, KZ_E_INVALID_VALUE);

    qztest::tBag l_on(qztest::writtenBool(sys::kTagStaticTriggerSettings, true));
    ASSERT_EQ(write(u"PXIChassis1", l_on.get()).applied, 0);
    // Taken by another client between the validation and the commit.
    setLines({{"line1.0", "reserved:X"}});
    qzsim_journalClear();
    tStatus l_taken;
    // The commit looks at the line's holder again, because an earlier validation may be out of
    // date. It gives E_UNEXPECTED and must leave the reservation of X alone.
    m_pCached->commitProperty(l_reserve.get(), 0xB033000, l_flag, &l_taken);
    EXPECT_EQ(l_taken.code, E_UNEXPECTED);
    EXPECT_TRUE(lineCalls().empty());
    EXPECT_EQ(lineText("line1.0"), "reserved:X");
}

TEST_F(ChassisTriggers, AFailedOpenLeavesTheSettingsOff) {
    startWith({}, false);
    // Validation does not open the session, so the fault shows only in the apply, which passes the
    // trigger manager's code on unchanged.
    injectFault(kTrigManLibrary, "QZPXI_ChassisTrig_OpenChassis", -420003);
    qztest::tBag l_on(qztest::writtenBool(sys::kTagStaticTriggerSettings, true));
    const qztest::tWrite l_write = write(u"PXIChassis1", l_on.get());
    EXPECT_EQ(l_write.validated, 0);
    EXPECT_EQ(l_write.applied, -420003);
    EXPECT_FALSE(m_pCached->isTriggerSessionOpen());
    EXPECT_EQ(refreshCached(0xB036000), 0);
    EXPECT_FALSE(boolOf(m_pCached->getPropertyBag(), 0xB036000));
    EXPECT_EQ(refreshCached(0xB033000), E_FAIL);
    // A failed open must leave no session handle behind in the trigger manager.
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 0u);
}

TEST_F(ChassisTriggers, TheSessionEndsWhenTurnedOffAndAtUninitialize) {
    startWith();
    // Kept to prove that a second "on" reuses the session; a new one would change this value or
    // raise the count of open handles to 2.
    const uint64_t l_first = m_pCached->getTriggerSession();
    EXPECT_NE(l_first, 0u);
    // Turning it on again keeps the session.
    qztest::tBag l_on(qztest::writtenBool(sys::kTagStaticTriggerSettings, true));
    ASSERT_EQ(write(u"PXIChassis1", l_on.get()).applied, 0);
    EXPECT_EQ(m_pCached->getTriggerSession(), l_first);
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 1u);

    qztest::tBag l_off(qztest::writtenBool(sys::kTagStaticTriggerSettings, false));
    ASSERT_EQ(write(u"PXIChassis1", l_off.get()).applied, 0);
    EXPECT_EQ(m_pCached->getTriggerSession(), 0u);
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 0u);

    // An object the cache does not hold, with its session open, then uninitialised.
    ASSERT_EQ(makeChassis(), 0);
    bool l_flag = false;
    tStatus l_status;
    // Applied directly, because write() finds its object by name in the cache and would reach the
    // cached chassis instead of this one.
    m_pChassis->applyProperties(l_on.get(), {sys::kTagStaticTriggerSettings}, l_flag, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_TRUE(m_pChassis->isTriggerSessionOpen());
    // The cached chassis closed its session above, so the one open handle belongs to this object.
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 1u);
    // The deleter of m_pChassis calls uninitialize() once more at teardown, so a second call on an
    // object whose session has already ended must be harmless.
    m_pChassis->uninitialize();
    EXPECT_FALSE(m_pChassis->isTriggerSessionOpen());
    EXPECT_EQ(m_pChassis->getTriggerSession(), 0u);
    EXPECT_EQ(qzsim_openHandles(kTrigManLibrary, "session"), 0u);
}

} // namespace
