// The Vantor chassis' factory, initialisation and refresh, on the simulated CMC and
// configuration library.
#include "tests/source/object_hierarchy/chassis/vantorChassisFixture.h"

#include "source/object_hierarchy/chassis/cPxieChassis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::cmcKey;

// E_INVALIDARG is an HRESULT with its top bit set, so the cast gives the negative int32_t that a
// tStatus code is compared with.
constexpr int32_t kInvalidArgument = static_cast<int32_t>(E_INVALIDARG);
// S_FALSE is 1, a positive code, which keeps a tag that is merely not available apart from a
// failure, whose HRESULT is negative.
constexpr int32_t kNotAvailable = S_FALSE;
// The handle under which addFarChassis enters chassis 3. A port of chassis 1 is linked to that
// chassis when its link attribute holds this same value, so both uses must stay equal.
constexpr uint64_t kFarChassis = 3333;

// The value of a tag as text: "u5", "l-1", "d2.5", "sText", "true", "t<seconds>"; "(none)".
std::string publishedText(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    // Absence is settled before the type is asked for, so "(none)" means that the bag holds
    // nothing under the tag, while an empty string that is present comes out as "s".
    if (a_pBag->HasProperty(a_tag) != S_OK) {
        return "(none)";
    }
    ULONG l_type = 0;
    a_pBag->GetPropertyType(a_tag, &l_type);
    // The letter comes from the type stored in the bag, not from what the test expects. A value
    // published with the wrong type therefore fails its test even when the number is right: "l8"
    // is not "u8".
    switch (l_type) {
    case kKzSysKindBool:
        return qztest::boolOf(a_pBag, a_tag) ? "true" : "false";
    case kKzSysKindLong:
        return "l" + std::to_string(qztest::longOf(a_pBag, a_tag));
    case kKzSysKindULong:
        return "u" + std::to_string(qztest::ulongOf(a_pBag, a_tag));
    case kKzSysKindDouble: {
        double l_value = 0;
        a_pBag->GetDouble(a_tag, &l_value);
        // NaN gets a fixed text because printf spells it differently from one C library to
        // another.
        if (std::isnan(l_value)) {
            return "dNaN";
        }
        char l_text[64];
        // %g drops trailing zeros, so 40.0 gives "d40", and it keeps six significant digits, so
        // values that differ only beyond those compare as equal.
        std::snprintf(l_text, sizeof l_text, "d%g", l_value);
        return l_text;
    }
    case kKzSysKindString:
        return "s" + qztest::textOf(a_pBag, a_tag);
    case kKzSysKindTimestamp: {
        tStatus l_status;
        kzSysAttrTimestampUTC l_stamp{};
        // Both parts of the stamp go into the text, seconds first and then the fraction after a
        // slash, as in "t3792096000/0".
        sys::getHostTimestampProperty(a_pBag, a_tag, l_stamp, &l_status);
        return "t" + std::to_string(l_stamp.seconds) + "/" + std::to_string(l_stamp.fraction);
    }
    default:
        return "?";
    }
}

class VantorChassis : public qztest::VantorChassisFixture {
protected:
    // Refreshes one tag and then releases the CMC session, also when the refresh failed, so that a
    // test can expect no open session afterwards. The release has a status of its own, which keeps
    // its result from replacing the refresh's code that is returned.
    tStatus refresh(const qztest::tVantorPtr& a_pChassis, uint32_t a_tag) {
        tStatus l_status;
        a_pChassis->refreshProperty(a_tag, &l_status);
        tStatus l_release;
        a_pChassis->releaseCmcSession(&l_release);
        return l_status;
    }
    // Chassis 1's item attribute (configuration library) as a 64-bit value.
    void setConfigU64(const char* a_key, uint64_t a_value) {
        // This writes to the running simulation, so startVantor has to come first. The key is the
        // attribute's number as decimal text, for example "289". A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_EQ(qzsim_setAttribute(qztest::kCfgApiLibrary, m_chassis.item.c_str(), a_key,
                                     kQzSimU64, &a_value, sizeof a_value),
                  kQzSimOk);
    }
    // The chassis numbered 3 at the other end of a link.
    static void addFarChassis(qztest::tMachineJson& a_rMachine) {
        // Static, so that its address can be handed to startVantor, which takes it as the hook for
        // adding items to the machine.
        a_rMachine.item(qztest::kCfgApiLibrary, "chassis3", {{"260", "3"}}, 0x02, {}, kFarChassis);
    }
};

// What the factories make of the chassis item.
struct tFactoryCase {
    // Also serves as the suffix of the test's name, so it has to be unique in the table and made
    // of characters GoogleTest accepts in names.
    const char* name;
    uint32_t flags;
    // Copied to the fixture's m_family before the simulation starts.
    int32_t family;
    bool cmcUnreachable;
    // The class that serves the item: 'V' Vantor, 'P' plain PXI Express chassis, 'C' another
    // CMC chassis, '-' none.
    char made;
};

// With flag 0x02 the family decides: 4 gives the Vantor class, 2 another CMC chassis and 0 the
// plain one. Without that flag family 4 gives nothing at all. The last case has the flag and
// family of the first, but its CMC cannot be opened, and the item falls back to the plain chassis
// instead of being lost.
const tFactoryCase kFactoryCases[] = {
    {"PxieFamily4", 0x02, 4, false, 'V'},   {"PxieFamily2", 0x02, 2, false, 'C'},
    {"PxieFamily0", 0x02, 0, false, 'P'},   {"NoPxieFlag", 0x01, 4, false, '-'},
    {"UnreachableCmc", 0x02, 4, true, 'P'},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the bytes of the structure.
void PrintTo(const tFactoryCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

class VantorFactory : public VantorChassis, public testing::WithParamInterface<tFactoryCase> {};

// Calls the general factory entry rather than a constructor, so the test covers the choice between
// the classes as well as the creation.
TEST_P(VantorFactory, TakesPxieItemsOfFamily4WhoseCmcAnswers) {
    const tFactoryCase& l_case = GetParam();
    // Has to precede startVantor, which sets up the simulated machine from the fixture's members.
    m_family = l_case.family;
    startVantor();
    if (l_case.cmcUnreachable) {
        // Injected once the simulation runs and before the factories are asked, so that their
        // attempts to open a session get -313100.
        const tQzSimFault l_fault{
            qztest::kCmcLibrary, "QzCmcApi_OpenSession", -313100, kQzSimFaultEvery, 0, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    tStatus l_status;
    sys::iObject* const l_pObject =
        sys::iObject::createObject(m_pCache.get(), item(), l_case.flags, &l_status);
    char l_made = '-';
    // The narrowest class is tried first, because a wider cast further down could succeed for the
    // same object. A null pointer passes through the casts as null and leaves '-'.
    if (dynamic_cast<sys::cPxieVantorChassis*>(l_pObject) != nullptr) {
        l_made = 'V';
    } else if (dynamic_cast<sys::iCmcApiChassis*>(l_pObject) != nullptr) {
        l_made = 'C';
    } else if (dynamic_cast<sys::cPxieChassis*>(l_pObject) != nullptr) {
        l_made = 'P';
    }
    EXPECT_EQ(l_made, l_case.made);
    // No object must come with kResourceNotFound, and an object with code 0. This holds for the
    // unreachable CMC too: the failed session must leave no error behind once the plain chassis
    // has been made.
    EXPECT_EQ(l_status.code, l_pObject != nullptr ? 0 : tStatus::kResourceNotFound);
    if (l_pObject != nullptr) {
        // The test owns the created object and uninitializes it before deleting it. The session
        // count that follows then also covers sessions opened while the factories were choosing.
        l_pObject->uninitialize();
        delete l_pObject;
    }
    EXPECT_EQ(openSessions(), 0u);
}

// The case's name replaces the default index, so a test is called, for example,
// Items/VantorFactory.TakesPxieItemsOfFamily4WhoseCmcAnswers/PxieFamily4.
INSTANTIATE_TEST_SUITE_P(Items, VantorFactory, testing::ValuesIn(kFactoryCases),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

// Checks what initialize alone puts into the bag; no tag is refreshed until the end of the test.
TEST_F(VantorChassis, InitializePublishesItsTagsAndReleasesTheSession) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    EXPECT_EQ(publishedText(l_pBag, 0x1074000), "s157432A-01L");
    EXPECT_EQ(publishedText(l_pBag, 0xB220000), "l2");
    // The low twelve bits of a tag hold the position in its list: 0xB221001 is position 1 of
    // 0xB221000, hence the second group's name.
    EXPECT_EQ(publishedText(l_pBag, 0xB221001), "sSlot group 2");
    EXPECT_EQ(publishedText(l_pBag, 0x1600B000), "true");
    EXPECT_EQ(publishedText(l_pBag, 0x1020000), "true");
    // The text is empty but present; an absent property would read "(none)".
    EXPECT_EQ(publishedText(l_pBag, 0xB247000), "s");
    EXPECT_EQ(publishedText(l_pBag, sys::kTagResetCapable), "u2");
    // The collected port tags: no link attribute, so the count only.
    EXPECT_EQ(publishedText(l_pBag, 0xBF02000), "l0");
    EXPECT_EQ(l_pChassis->getCoolingCapabilities(), 0x27u);
    EXPECT_EQ(l_pChassis->getOverrideCapabilities(), 0x807u);
    std::set<uint32_t> l_dynamic;
    tStatus l_tags;
    l_pChassis->addDynamicPropertyTags(l_dynamic, &l_tags);
    // The tags are gathered in a set, so these are 79 different tags, and a tag added twice would
    // not raise the number.
    EXPECT_EQ(l_dynamic.size(), 17u + 62u);
    EXPECT_EQ(openSessions(), 0u);

    // Every live tag at once, as the host asks for them.
    const sys::iObject::tTagList l_list(l_dynamic.begin(), l_dynamic.end());
    tStatus l_status;
    // Unlike the refresh helper, nothing here releases the session afterwards, so the call for the
    // whole list has to close what it opened.
    l_pChassis->refreshProperties(l_list, &l_status);
    EXPECT_FALSE(l_status.isError())
        << std::hex << l_status.code << " " << l_status.file << ":" << std::dec << l_status.line;
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorChassis, ChassisWithoutTheExtendedBlock) {
    // The same attribute whose failed read makes supportsExtendedConfiguration answer false in the
    // last test of this file.
    m_cmc[cmcKey(0x20000856)] = "0";
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    // These are left out by initialize itself. With the block present, 0x1020000 is published as
    // true, as the test above shows.
    for (const uint32_t l_tag : {0x1020000u, 0x1014000u, 0x106B000u}) {
        EXPECT_FALSE(qztest::holds(l_pBag, l_tag)) << std::hex << l_tag;
    }
    for (const uint32_t l_tag :
         {0x1015000u, 0x10A0000u, 0xB240000u, 0xB241000u, 0xB242000u, 0xB243000u, 0xB244000u}) {
        // A missing block is answered with S_FALSE and nothing is published, rather than a zero or
        // an empty text that a host could take for a real value. With the block present,
        // 0x1015000, 0x10A0000, 0xB240000 and 0xB243000 answer 0 in kRefreshCases.
        EXPECT_EQ(refresh(l_pChassis, l_tag).code, kNotAvailable) << std::hex << l_tag;
        EXPECT_FALSE(qztest::holds(l_pBag, l_tag)) << std::hex << l_tag;
    }
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorChassis, AbsentCountGroupAttributeCountsNone) {
    // The entries go before the start, and the count attribute is then removed from the running
    // simulation. Both have to happen before initializedVantor, since initialize publishes the
    // count.
    m_chassis.ledReleaseChecks.clear();
    startVantor();
    ASSERT_EQ(qzsim_removeAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(),
                                    cmcKey(0x20000400).c_str()),
              kQzSimOk);
    qztest::tVantorPtr l_pChassis = initializedVantor();
    // The missing attribute becomes a count of zero that is still published, so initialize does
    // not fail over it.
    EXPECT_EQ(publishedText(l_pChassis->getPropertyBag(), 0xB220000), "l0");
    // Every tag of the group is then not available, the settings among them.
    for (const uint32_t l_tag : {0xB222000u, 0xB225000u, 0xB227000u, 0xB22A000u, 0xB230000u}) {
        EXPECT_EQ(refresh(l_pChassis, l_tag).code, kNotAvailable) << std::hex << l_tag;
    }
}

TEST_F(VantorChassis, CountGroupStopsAtTheLastPosition) {
    // Twelve bits give 4096 positions, 0 to 4095, so 5000 entries run past the end of each tag's
    // range.
    m_chassis.ledReleaseChecks.assign(5000, 0);
    m_chassis.ledReleaseChecks[4096] = 9; // would land on 0xB224000
    for (uint32_t l_i = 0; l_i < 5000; ++l_i) {
        // The simulation takes its values as JSON text, so a string needs its quotes, while the
        // numbers elsewhere are given bare.
        m_cmc[cmcKey(0x1010040C, l_i)] = qztest::jsonQuoted("G" + std::to_string(l_i));
    }
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    // The published count is itself cut to 4096. The last name is then at 0xB221000 + 4095 =
    // 0xB221FFF.
    EXPECT_EQ(publishedText(l_pBag, 0xB220000), "l4096");
    EXPECT_EQ(publishedText(l_pBag, 0xB221FFF), "sG4095");
    // 0xB221000 + 4096 is 0xB222000, position 0 of a different tag, which an unchecked loop would
    // overwrite with "G4096".
    EXPECT_FALSE(qztest::holds(l_pBag, 0xB222000)) << "the name of instance 4096";
    EXPECT_EQ(refresh(l_pChassis, 0xB223000).code, 0);
    EXPECT_EQ(publishedText(l_pBag, 0xB223FFF), "u0");
    EXPECT_FALSE(qztest::holds(l_pBag, 0xB224000));
}

TEST_F(VantorChassis, CountGroupEntriesAreCountedIn64Bits) {
    // The two entries add up to 4294967297, which is 2^32 + 1.
    m_cmc[cmcKey(0x20100415, 0)] = "4294967295";
    m_cmc[cmcKey(0x20100415, 1)] = "2";
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    // A 32-bit sum would be 1, and position 5 beyond it.
    const tStatus l_status = refresh(l_pChassis, 0xB230005);
    EXPECT_FALSE(l_status.isError()) << std::hex << l_status.code;
    EXPECT_EQ(publishedText(l_pBag, 0xB230000), "u100");
    EXPECT_EQ(publishedText(l_pBag, 0xB230001), "u101");
    // Still absent after the refresh of 0xB230005, so the values read below come from the tag's
    // own refresh.
    EXPECT_EQ(publishedText(l_pBag, 0xB22F001), "(none)");
    EXPECT_EQ(refresh(l_pChassis, 0xB22F001).code, 0);
    // 4294967295 has all 32 bits set and is published as a signed long, which makes it -1; the 2
    // is unchanged.
    EXPECT_EQ(publishedText(l_pBag, 0xB22F000), "l-1");
    EXPECT_EQ(publishedText(l_pBag, 0xB22F001), "l2");
}

// One refresh: the CMC's values, the configuration items' link attributes, the privilege; the
// tag refreshed and what it answers and publishes.
struct tRefreshCase {
    const char* name;
    // Values are JSON text that replaces the fixture's defaults by key. The text "(absent)" is a
    // marker of this table and takes the attribute away instead.
    std::map<std::string, std::string> cmc;
    uint32_t tag;
    int32_t code;
    // The expected texts in the form publishedText gives. "(none)" demands that the tag stays
    // absent, and an empty list checks the code alone.
    std::vector<std::pair<uint32_t, std::string>> published;
    // The default values here and below let a case stop after its published texts; one that sets
    // links has to spell out the privilege first.
    bool privileged = false;
    // Link attributes of chassis 1: port -> far item (0: unlinked; 1: chassis 1 itself); a
    // port not named has none.
    std::map<int, uint64_t> links = {};
    // A result of the configuration library for reads of port 0's link.
    int32_t linkFault = 0;
};

// A refresh works on the whole list: asking for 0x1066000 publishes 0x1066001 too and nothing at
// 0x1066002. A position past the end gives kInvalidArgument for the CMC's lists, as with
// 0xB101001, but kNotAvailable for ports, as with 0xBF03002. Asking for 0x1066002 leaves even
// position 0 unpublished, while a port without a link attribute stops the list after the ports
// before it. CMC codes are translated for some tags only: 32 becomes 8 at 0xB102000 and stays 32
// at 0xB106000. Fan speeds are rounded to tens, 1235 to 1240.
const tRefreshCase kRefreshCases[] = {
    {"CoolingProfileManual", {}, 0xB100000, 0, {{0xB100000, "u2147483648"}}},
    {"CoolingProfileCode20", {{cmcKey(0x20000220), "32"}}, 0xB100000, 0, {{0xB100000, "u8"}}},
    {"CoolingCapabilitiesInHostCodes",
     {{cmcKey(0x2000021D), "32"}},
     0xB102000,
     0,
     {{0xB102000, "u8"}}},
    {"CoolingModesInCmcCodes", {{cmcKey(0x2000021D), "32"}}, 0xB106000, 0, {{0xB106000, "u32"}}},
    {"CoolingModeRequested", {{cmcKey(0x20000222), "2"}}, 0xB105000, 0, {{0xB105000, "u16"}}},
    {"CoolingModeDemanded", {{cmcKey(0x2000021F), "2"}}, 0xB106000, 0, {{0xB106000, "u8"}}},
    {"CoolingModeAsSet", {}, 0xB105000, 0, {{0xB105000, "u8"}}},
    {"FanSpeedRoundsDown", {}, 0xB101000, 0, {{0xB101000, "u1230"}}},
    {"FanSpeedRoundsUp", {{cmcKey(0x2000021A, 1), "1235"}}, 0xB101000, 0, {{0xB101000, "u1240"}}},
    {"FanSpeedHasOnePosition", {}, 0xB101001, kInvalidArgument, {{0xB101001, "(none)"}}},
    {"FanMinimum", {}, 0xB109000, 0, {{0xB109000, "u1000"}}},
    {"OverrideSettingGranted",
     {{cmcKey(0x20000255), "1"}, {cmcKey(0x20000252), "1"}},
     0xB103000,
     0,
     {{0xB103000, "u1"}}},
    {"OverrideSettingReported", {}, 0xB103000, 0, {{0xB103000, "u2"}}},
    {"OverrideCapabilities", {}, 0xB104000, 0, {{0xB104000, "u7"}}},
    {"OverrideCapabilitiesPrivileged", {}, 0xB104000, 0, {{0xB104000, "u2055"}}, true},
    {"OverrideCapabilitiesRefused",
     {{cmcKey(0x20000252), "2048"}},
     0xB104000,
     0,
     {{0xB104000, "u2048"}}},
    {"OverrideModeOffered", {}, 0xB107000, 0, {{0xB107000, "u16"}}},
    {"OverrideModeEnabled", {{cmcKey(0x20000255), "1"}}, 0xB107000, 0, {{0xB107000, "u4096"}}},
    {"OverrideModeRefused", {{cmcKey(0x20000251), "2048"}}, 0xB107000, 0, {{0xB107000, "u2048"}}},
    {"OverrideModeChassisSource", {{cmcKey(0x20000253), "1"}}, 0xB107000, 0, {{0xB107000, "u8"}}},
    {"OverrideModesOffered", {}, 0xB108000, 0, {{0xB108000, "u4112"}}},
    {"OverrideModesChassisSource", {{cmcKey(0x20000253), "1"}}, 0xB108000, 0, {{0xB108000, "u9"}}},
    {"NoUserOverride",
     {{cmcKey(0x20000250), "1"}},
     0xB108000,
     kNotAvailable,
     {{0xB108000, "(none)"}}},
    {"OverrideStateRequested", {}, 0xB110000, 0, {{0xB110000, "l2"}}},
    {"OverrideStateGranted",
     {{cmcKey(0x20000255), "1"}, {cmcKey(0x20000252), "1"}},
     0xB110000,
     0,
     {{0xB110000, "l3"}}},
    {"OverrideStateChassisSource", {{cmcKey(0x20000253), "1"}}, 0xB110000, 0, {{0xB110000, "l1"}}},
    {"OverrideStateUnreadable",
     {{cmcKey(0x20000255), "(absent)"}},
     0xB110000,
     0,
     {{0xB110000, "l-1"}}},
    {"OverrideEnabled", {}, 0xB10F000, 0, {{0xB10F000, "false"}}},
    {"FanCurveNeedsPrivilege", {}, 0xB10B000, kNotAvailable, {{0xB10B000, "(none)"}}},
    {"FanCurvePrivileged", {}, 0xB10B001, 0, {{0xB10B001, "u20"}}, true},
    {"FanCurveHasTwoPoints", {}, 0xB10D002, kInvalidArgument, {{0xB10D002, "(none)"}}, true},
    {"FanCurveUnsupportedAtFirstPoint",
     {{cmcKey(0x20000263), "(absent)"}},
     0xB10E000,
     0,
     {{0xB10E000, "u0"}},
     true},
    {"ResetEnableNeedsPrivilege", {}, 0xB065000, kNotAvailable, {{0xB065000, "(none)"}}},
    {"ResetEnablePrivileged", {{cmcKey(0x2000050C), "0"}}, 0xB065000, 0, {{0xB065000, "u0"}}, true},
    {"ResetEnableUnreadable",
     {{cmcKey(0x2000050C), "(absent)"}},
     0xB065000,
     0,
     {{0xB065000, "u1"}},
     true},
    {"GroupModeHeld", {{cmcKey(0x2000040F), "2"}}, 0xB229000, 0, {{0xB229000, "u4"}}},
    {"GroupSettingMask", {{cmcKey(0x20000410), "7"}}, 0xB228000, 0, {{0xB228000, "u3"}}},
    {"GroupSettingMaskUnsupported",
     {{cmcKey(0x20000410), "(absent)"}},
     0xB22A000,
     kNotAvailable,
     {{0xB22A000, "(none)"}}},
    {"GroupSpeedsTranslated",
     {{cmcKey(0x20100406, 0), "2"}, {cmcKey(0x20100406, 1), "1"}},
     0xB224001,
     0,
     {{0xB224000, "u1200"}, {0xB224001, "u800"}}},
    {"GroupPositionBeyondTheCount", {}, 0xB223002, kInvalidArgument, {{0xB223002, "(none)"}}},
    {"FirmwareFlagsInHostCodes",
     {{cmcKey(0x20000254), "4"}},
     0xBF00000,
     0,
     {{0xBF00000, "u65536"}}},
    {"FirmwareFlagsUnsupported",
     {{cmcKey(0x20000408), "(absent)"}},
     0xBF01000,
     kNotAvailable,
     {{0xBF01000, "(none)"}}},
    {"ListTagPublishesEveryPresentInstance",
     {},
     0x1066000,
     0,
     {{0x1066000, "d40"}, {0x1066001, "d42"}, {0x1066002, "(none)"}}},
    {"ListPositionAtTheLength", {}, 0x1066002, kInvalidArgument, {{0x1066000, "(none)"}}},
    {"ListSignedCodes",
     {{cmcKey(0x2010010D, 1), "2"}},
     0x1087000,
     0,
     {{0x1087000, "l-1"}, {0x1087001, "l2"}}},
    {"ListThousandsRoundedUp", {}, 0x109B000, 0, {{0x109B000, "l1"}}},
    {"AuxiliaryCountAnyPosition", {}, 0x10A4007, 0, {{0x10A4000, "l1"}}},
    {"AuxiliaryReadingRounded", {}, 0x10A6000, 0, {{0x10A6000, "d3"}}},
    {"AuxiliaryUnreadable",
     {{cmcKey(0x201001A3, 1), "(absent)"}},
     0x10A5000,
     kNotAvailable,
     {{0x10A5000, "(none)"}}},
    {"CalibrationDate", {}, 0x1015000, 0, {{0x1015000, "t3792096000/0"}}},
    {"CalibrationWordSigned",
     {{cmcKey(0x20000A50), "4294967295"}},
     0x1069000,
     0,
     {{0x1069000, "l-1"}}},
    {"ExtendedNumberAsDouble", {}, 0xB243000, 0, {{0xB243000, "d-2"}}},
    {"KeepSessionOpenFlag", {}, 0xB240000, 0, {{0xB240000, "u0"}}},
    {"ConfigurationDigest",
     {},
     0x10A0000,
     0,
     {{0x10A0000, "sO18Sk1bsX5VXZ3pNxcoaIrqp2+1dg1KxKXSzRM4AK/Y"}}},
    {"PortsLinkedToChassis3",
     {},
     0xBF04000,
     0,
     {{0xBF04000, "u1"}, {0xBF04001, "u1"}},
     false,
     {{0, kFarChassis}, {1, kFarChassis}}},
    {"PortNamesOfChassis3",
     {},
     0xBF05001,
     0,
     {{0xBF05000, "sPXIChassis3"}, {0xBF05001, "sPXIChassis3"}},
     false,
     {{0, kFarChassis}, {1, kFarChassis}}},
    {"PortConnectionsNameTheFarPort",
     {},
     0xBF06000,
     0,
     {{0xBF06000, "sConnected to PXIChassis3 Port 1"},
      {0xBF06001, "sConnected to PXIChassis3 Port 0"}},
     false,
     {{0, kFarChassis}, {1, kFarChassis}}},
    {"PortLabels",
     {},
     0xBF03000,
     0,
     {{0xBF03000, "sPort 0"}, {0xBF03001, "sPort 1"}},
     false,
     {{0, 0}, {1, 0}}},
    {"UnlinkedPorts",
     {},
     0xBF06000,
     0,
     {{0xBF06000, "s"}, {0xBF06001, "s"}},
     false,
     {{0, 0}, {1, 0}}},
    {"UnlinkedPortState", {}, 0xBF04000, 0, {{0xBF04000, "u2"}}, false, {{0, 0}, {1, 0}}},
    {"PortLinkedToItself",
     {},
     0xBF04000,
     0,
     {{0xBF04000, "u3"}, {0xBF04001, "u2"}},
     false,
     {{0, 1}, {1, 0}}},
    {"PortWithoutLinkAttribute",
     {},
     0xBF04000,
     kNotAvailable,
     {{0xBF04000, "u2"}, {0xBF04001, "(none)"}},
     false,
     {{0, 0}}},
    {"PortsCounted", {}, 0xBF02000, 0, {{0xBF02000, "l2"}}, false, {{0, 0}, {1, 0}}},
    {"PortsCountedWithoutAttribute", {}, 0xBF02000, 0, {{0xBF02000, "l0"}}, false, {{0, 0}}},
    {"PortCountHasOnePosition", {}, 0xBF02001, kNotAvailable, {}, false, {{0, 0}, {1, 0}}},
    {"PortsHaveTwoPositions",
     {},
     0xBF03002,
     kNotAvailable,
     {{0xBF03000, "(none)"}},
     false,
     {{0, 0}, {1, 0}}},
    {"PortOfAnUnknownLink",
     {},
     0xBF04000,
     0,
     {{0xBF04000, "u0"}},
     false,
     {{0, kFarChassis}, {1, kFarChassis}},
     313031},
    {"PortNameOfAnUnknownLink",
     {},
     0xBF05000,
     0,
     {{0xBF05000, "s"}, {0xBF05001, "sPXIChassis3"}},
     false,
     {{0, kFarChassis}, {1, kFarChassis}},
     313031},
};

void PrintTo(const tRefreshCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

class VantorRefresh : public VantorChassis, public testing::WithParamInterface<tRefreshCase> {};

// The order matters: CMC values are set before the start, while privilege, links and the link
// fault follow initialize, so the refresh has to read the current state and cannot rely on what
// initialize saw.
TEST_P(VantorRefresh, PublishesTheCmcValueAsTheHostSeesIt) {
    const tRefreshCase& l_case = GetParam();
    for (const auto& [l_key, l_value] : l_case.cmc) {
        if (l_value == "(absent)") {
            m_cmc.erase(l_key);
        } else {
            m_cmc[l_key] = l_value;
        }
    }
    startVantor(&VantorChassis::addFarChassis);
    // A second pass over the marked attributes, now in the running simulation. The result is not
    // checked, because the erase above may already have kept the attribute out.
    for (const auto& [l_key, l_value] : l_case.cmc) {
        if (l_value == "(absent)") {
            // Also one the builder gives.
            qzsim_removeAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(),
                                  l_key.c_str());
        }
    }
    qztest::tVantorPtr l_pChassis = initializedVantor();
    if (l_case.privileged) {
        enterPrivilegedMode(*l_pChassis);
    }
    for (const auto& [l_port, l_far] : l_case.links) {
        // Port 0's link is attribute 289 and port 1's is 290. The table is static and cannot know
        // chassis 1's handle, so 1 stands for it and is replaced by item(); 0 and kFarChassis are
        // written as they are.
        setConfigU64(l_port == 0 ? "289" : "290", l_far == 1 ? item() : l_far);
    }
    if (l_case.linkFault != 0) {
        // Matching both attribute and handle confines the fault to port 0 of chassis 1. Port 1
        // stays readable, which is why PortNameOfAnUnknownLink expects an empty name followed by
        // "PXIChassis3".
        const tQzSimFault l_fault{qztest::kCfgApiLibrary,
                                  "QzPxiCfgApi_GetAttribute",
                                  l_case.linkFault,
                                  kQzSimFaultEvery,
                                  0,
                                  kQzSimMatchAttribute | kQzSimMatchHandle,
                                  item(),
                                  289};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    for (const auto& [l_tag, l_text] : l_case.published) {
        // Published by this refresh, not by initialize.
        l_pBag->RemoveProperty(l_tag);
    }
    EXPECT_EQ(refresh(l_pChassis, l_case.tag).code, l_case.code);
    for (const auto& [l_tag, l_text] : l_case.published) {
        EXPECT_EQ(publishedText(l_pBag, l_tag), l_text) << std::hex << l_tag;
    }
    EXPECT_EQ(openSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tags, VantorRefresh, testing::ValuesIn(kRefreshCases),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

TEST_F(VantorChassis, SupportsExtendedConfigurationLeavesNoSessionOpen) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    ASSERT_EQ(openSessions(), 0u);
    // Asked outside a request, the method has to close any session it opens for the answer, since
    // nothing here releases one.
    EXPECT_TRUE(l_pChassis->supportsExtendedConfiguration());
    EXPECT_EQ(openSessions(), 0u);

    // Within a request the session stays the request's.
    tStatus l_status;
    // From here the test holds the session, as a request would. The opens are counted only after
    // this call, so an equal count later shows that the question reused the session.
    l_pChassis->acquireCmcSession(0, &l_status);
    const uint32_t l_opened = calls("QzCmcApi_OpenSession");
    EXPECT_TRUE(l_pChassis->supportsExtendedConfiguration());
    // Still one: the method must not close a session that it did not open itself.
    EXPECT_EQ(openSessions(), 1u);
    l_pChassis->releaseCmcSession(&l_status);
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), l_opened);
    EXPECT_EQ(openSessions(), 0u);

    // Only the read of 0x20000856 fails, not the opening of the session. The answer then has to be
    // false, and the session must be closed on this failing path too.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_GetAttributeU32",
                              -313100,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              0x20000856};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    EXPECT_FALSE(l_pChassis->supportsExtendedConfiguration());
    EXPECT_EQ(openSessions(), 0u);
}

} // namespace
