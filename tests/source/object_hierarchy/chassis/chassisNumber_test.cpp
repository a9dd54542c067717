// Writing a chassis number through the cache: the checks of the active resource manager, the
// range and the numbers in use, then the commit, the re-run request and the renaming that the
// configuration library's change notification brings.
#include "tests/source/object_hierarchy/chassis/chassisFixture.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::kCfgApiLibrary;
using qztest::textOf;
using qztest::ulongOf;

// Validation messages are compared in full, so the trailing "\r\n" counts. This text is expected
// for a manager of another name, for a name that cannot be read and when there is no local system.
const std::u16string kNotActive =
    u"Operation not supported while Carvell is not the Active Resource Manager. Use the PXI "
    u"System Settings section to change the Active Resource Manager to Carvell and try again.\r\n";
const std::u16string kOutOfRange =
    u"The provided chassis number is outside of the supported range. Select a number between 1 "
    u"and 255 and try again.\r\n";
const std::u16string kInUse =
    u"The provided chassis number is in use. Try again with a different number.\r\n";

// c1 and c2 are in the cache; c3 is numbered but has no object; c4 has no number.
qztest::tChassisMachine numberedMachine() {
    qztest::tChassisMachine l_machine;
    // Only key 260 is removed; the alias "PXIChassis4" and the resource "PXI4::TRIG" stay. Because
    // number 5 is accepted with c4 present, an item without a number must not make the search for
    // numbers in use fail.
    qztest::tAttributes l_unnumbered = qztest::chassisAttributes(4);
    l_unnumbered.erase("260");
    l_machine.otherItems = {qztest::itemJson("c2", 2, qztest::chassisAttributes(2)),
                            qztest::itemJson("c3", 1, qztest::chassisAttributes(3)),
                            qztest::itemJson("c4", 2, l_unnumbered)};
    return l_machine;
}

class ChassisNumber : public qztest::ChassisFixture {
protected:
    // Must run before validate() or write(), which look the chassis up in the cache by name. That
    // name is the alias under key 282, so c1 is found as "PXIChassis1".
    void startNumbered(bool a_localSystem = true) {
        startMachine(numberedMachine(), a_localSystem);
        announce("c1");
        announce("c2");
        ASSERT_NE(cached(u"PXIChassis1"), nullptr);
        ASSERT_NE(cached(u"PXIChassis2"), nullptr);
    }
    // The validation step alone; its code and message.
    std::pair<int32_t, std::u16string> validate(uint32_t a_number) {
        qztest::tBag l_written(qztest::writtenULong(sys::kTagChassisNumber, a_number));
        std::u16string l_message;
        tStatus l_status;
        // The qualification is needed because this class's own validate() hides the fixture's
        // overload of the same name.
        const std::vector<uint32_t> l_accepted =
            ChassisFixture::validate(u"PXIChassis1", l_written.get(), l_message, &l_status);
        // An accepted write must list exactly the number's tag, since write() applies nothing when
        // the list is empty.
        if (l_status.code == 0) {
            EXPECT_EQ(l_accepted, std::vector<uint32_t>{sys::kTagChassisNumber});
        }
        return {l_status.code, l_message};
    }
};

TEST_F(ChassisNumber, ValidationChecksTheManagerTheRangeAndTheNumbersInUse) {
    startNumbered();
    struct tCase {
        std::optional<std::u16string> manager; // none: the local system has no such tag
        uint32_t number;
        bool failingRead; // c3's number cannot be read
        int32_t code;
        std::u16string message;
    };
    // The rows also fix the order of the checks. The manager's name comes first and must match
    // exactly, so a trailing space or a small "c" refuses 5. The range follows: 0 with a failing
    // read still gives the range message, so no item's number is needed by then. The numbers in
    // use come last, and there the read error -313040 is returned without a message.
    const std::vector<tCase> l_cases = {
        {u"Carvell", 5, false, 0, u""},
        {u"Carvell", 255, false, 0, u""},
        {u"Carvell", 0, false, KZ_E_INVALID_VALUE, kOutOfRange},
        {u"Carvell", 256, false, KZ_E_INVALID_VALUE, kOutOfRange},
        // The own alias, another chassis' alias, an item's number without an object.
        {u"Carvell", 1, false, KZ_E_INVALID_VALUE, kInUse},
        {u"Carvell", 2, false, KZ_E_INVALID_VALUE, kInUse},
        {u"Carvell", 3, false, KZ_E_INVALID_VALUE, kInUse},
        {u"", 5, false, KZ_E_NOT_ALLOWED, kNotActive},
        {u"Carvell ", 5, false, KZ_E_NOT_ALLOWED, kNotActive},
        {u"carvell", 5, false, KZ_E_NOT_ALLOWED, kNotActive},
        // A name that cannot be read counts as another one; its read error is reported.
        {std::nullopt, 5, false, KZ_E_NO_SUCH_PROPERTY, kNotActive},
        {u"Carvell", 0, true, KZ_E_INVALID_VALUE, kOutOfRange},
        {u"Carvell", 5, true, -313040, u""},
    };
    // The fault is tied to this handle and to attribute 260, so the numbers of c1 and c2 stay
    // readable.
    const uint64_t l_c3 = qzsim_itemHandle(kCfgApiLibrary, "c3");
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(::testing::Message() << "number " << l_case.number << ", manager "
                                          << (l_case.manager ? "given" : "none")
                                          << (l_case.failingRead ? ", failing read" : ""));
        // Set anew for each case because the value stays in the local system's bag; an empty
        // optional removes the tag left by the case before.
        setActiveResourceManager(l_case.manager);
        if (l_case.failingRead) {
            injectFault(kCfgApiLibrary, "QzPxiCfgApi_GetAttribute", -313040, l_c3, 260,
                        kQzSimMatchHandle | kQzSimMatchAttribute);
        }
        // Nothing is applied here, so c1 keeps number 1 and the cases do not affect one another.
        const auto [l_code, l_message] = validate(l_case.number);
        EXPECT_EQ(l_code, l_case.code);
        EXPECT_EQ(l_message, l_case.message);
        // The injected fault hits every matching call, so it would spill into later cases if it
        // stayed.
        qzsim_clearFaults();
    }
}

TEST_F(ChassisNumber, WithoutALocalSystemANumberIsRefused) {
    startNumbered(false);
    // With no local system to ask, the code is KZ_E_NOT_ALLOWED, not the read error that a local
    // system without the tag gives.
    const auto [l_code, l_message] = validate(5);
    EXPECT_EQ(l_code, KZ_E_NOT_ALLOWED);
    EXPECT_EQ(l_message, kNotActive);
}

TEST_F(ChassisNumber, CommitWritesTheNumberAndAsksForARerunEvenWhenTheWriteFails) {
    startNumbered();
    setActiveResourceManager(u"Carvell");
    const uint64_t l_c1 = qzsim_itemHandle(kCfgApiLibrary, "c1");
    // Cleared after the setup, so that the sets counted below come from the write alone.
    qzsim_journalClear();
    const size_t l_firstEvent = m_notifier.events().size();
    qztest::tBag l_seven(qztest::writtenULong(sys::kTagChassisNumber, 7));
    const qztest::tWrite l_write = write(u"PXIChassis1", l_seven.get());
    EXPECT_EQ(l_write.validated, 0);
    EXPECT_EQ(l_write.applied, 0);
    std::vector<std::pair<uint64_t, uint32_t>> l_sets;
    tQzSimJournalEntry l_entry{};
    // The loop ends at the first index without an entry. Exactly one set is expected, on c1's
    // attribute 260.
    for (uint32_t l_index = 0; qzsim_journalEntry(l_index, &l_entry) == kQzSimOk; ++l_index) {
        if (std::string_view(l_entry.entry) == "QzPxiCfgApi_SetAttribute") {
            l_sets.emplace_back(l_entry.handle, l_entry.attribute);
        }
    }
    EXPECT_EQ(l_sets, (std::vector<std::pair<uint64_t, uint32_t>>{{l_c1, 260}}));
    EXPECT_EQ(m_notifier.rerunRequests(), 1);

    // The library tells the chassis that its item changed: the names follow the number.
    flushNotifications();
    // The object is still found under its old name, although its bag already shows number 7 and
    // the names made with it.
    sys::cPxieChassis* const l_pChassis = cached(u"PXIChassis1");
    ASSERT_NE(l_pChassis, nullptr);
    EXPECT_EQ(ulongOf(l_pChassis->getPropertyBag(), sys::kTagChassisNumber), 7u);
    EXPECT_EQ(textOf(l_pChassis->getPropertyBag(), 0x101F000), "PXIChassis7");
    EXPECT_EQ(textOf(l_pChassis->getPropertyBag(), 0x1027000), "PXI7");
    const auto l_events = m_notifier.events();
    // The search starts behind the events of the setup, and the event it looks for carries the old
    // name too. The local copy keeps both iterators in one container.
    EXPECT_NE(std::find(l_events.begin() + static_cast<std::ptrdiff_t>(l_firstEvent),
                        l_events.end(),
                        qztest::tRecordingNotifier::tEvent{3, u"PXIChassis1", true}),
              l_events.end());

    // Without a handle or attribute to match, the fault hits every set. Validation of 9 still
    // passes, and the error shows only in the apply.
    injectFault(kCfgApiLibrary, "QzPxiCfgApi_SetAttribute", -313040);
    qztest::tBag l_nine(qztest::writtenULong(sys::kTagChassisNumber, 9));
    const qztest::tWrite l_failed = write(u"PXIChassis1", l_nine.get());
    EXPECT_EQ(l_failed.validated, 0);
    EXPECT_EQ(l_failed.applied, -313040);
    // The count runs on from the first write, so 2 means that the failed write asked for a re-run
    // as well, while the bag keeps 7.
    EXPECT_EQ(m_notifier.rerunRequests(), 2);
    EXPECT_EQ(ulongOf(l_pChassis->getPropertyBag(), sys::kTagChassisNumber), 7u);
}

} // namespace
