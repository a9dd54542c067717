// The Vantor chassis' settings: what a host write is refused with, and what reaches the CMC
// when it is accepted.
#include "tests/source/object_hierarchy/chassis/vantorChassisFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::cmcKey;

// The code for a value, position or combination that validation turns down; kNotImplemented below
// answers a privileged tag written without the privilege.
constexpr int32_t kRefused = static_cast<int32_t>(KZ_E_INVALID_VALUE);
constexpr int32_t kNotImplemented = static_cast<int32_t>(E_NOTIMPL);
// S_FALSE is a COM success code, so the test also looks at the list of accepted tags before it
// applies anything.
constexpr int32_t kNothingAccepted = S_FALSE;

// Messages are compared whole, so the closing line break belongs to the expected text.
const char16_t kProfile[] = u"The chassis does not support the specified cooling profile.\r\n";
const char16_t kNoOverride[] =
    u"Either the PXI chassis or a PXI module in the chassis does not allow user override.\r\n";
const char16_t kHighPower[] =
    u"One or more modules in the PXI chassis cannot support user override to 38W.\r\n";
const char16_t kHigherProfile[] = u"A module is requesting a higher cooling profile.\r\n";
const char16_t kCalibrationDate[] = u"Invalid calibration date.\r\n";

// Sums the journal's calls of the five typed setters. Comparing the sum before and after
// setProperties() shows that validation wrote nothing, whatever the type of the attribute.
uint32_t setCalls() {
    uint32_t l_calls = 0;
    for (const char* l_pEntry :
         {"QzCmcApi_SetAttributeU32", "QzCmcApi_SetAttributeString", "QzCmcApi_SetAttributeD64",
          "QzCmcApi_SetAttributeI64", "QzCmcApi_SetAttributeU64"}) {
        l_calls += qzsim_journalCalls(qztest::kCmcLibrary, l_pEntry);
    }
    return l_calls;
}

// One host write: the CMC's state, the privilege and the written values; what validation and
// apply answer, the message, the output flag and what reached the CMC.
struct tWriteCase {
    const char* name;
    // Start values laid over the fixture's. The text "(absent)" is a marker of this table and
    // removes the attribute instead of setting it.
    std::map<std::string, std::string> cmc;
    // A plain function pointer, so the lambdas in the table must not capture anything; a capturing
    // lambda would not convert.
    void (*fill)(IkzSysPropertyBag4*);
    // The code of setProperties(). Any case that reaches applyProperties() expects 0 from it, so
    // there is no field for that code.
    int32_t validated;
    const char16_t* message;
    // The exact write log, one attribute:instance=value line per write in the order of writing.
    // The instance need not equal the position in the tag: 0x1091001 is position 1, but is written
    // to instance 2, the second one present. Refused cases expect an empty log, so a refusal must
    // also hold back the valid tags of the same bag.
    const char* log;
    // What applyProperties() leaves in its output flag. The cases that expect true are overrides
    // that end with both 0x20000252 and 0x20000255 at 1.
    bool flag = false;
    // Enters privileged mode before the write. That opens the privileged tags but does not lift
    // their checks: 0xB065000 still refuses 2, and 0xB10B002 still fails for its position.
    bool privileged = false;
};

void stamp(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, int64_t a_seconds) {
    // The seconds are the second member; the first stays 0, so the cases use whole seconds.
    const kzSysAttrTimestampUTC l_stamp{0, a_seconds};
    tStatus l_status;
    sys::setHostTimestampProperty(a_pBag, a_tag, &l_stamp, &l_status);
}

// The low digits of a tag are its position, so 0xB100001 is position 1 of 0xB100000 and is refused
// where there is just one. Host values may be translated on the way: power mode 1 reaches the CMC
// as 2, and 0 as 65536. 0xB243000 is a double that must hold a whole int64: 2.5, NaN and infinity
// are refused, 9.3e18 lies above the maximum of 9223372036854775807, and -9223372036854775808 just
// fits.
const tWriteCase kWriteCases[] = {
    // Cooling profiles: host codes, one bit, a capability of the chassis.
    {"ManualProfileNeedsNoCapability",
     {{cmcKey(0x2000021D), "1"}},
     [](auto* a_p) { a_p->SetULong(0xB100000, 0x80000000); },
     0,
     u"",
     "0x2000021E:0=8\n"},
    {"ProfileZeroIsRefused", {}, [](auto* a_p) { a_p->SetULong(0xB100000, 0); }, kRefused, u"", ""},
    {"ProfileOfTwoBitsIsRefused",
     {},
     [](auto* a_p) { a_p->SetULong(0xB100000, 3); },
     kRefused,
     u"",
     ""},
    {"ProfileInHostCodes",
     {},
     [](auto* a_p) { a_p->SetULong(0xB100000, 8); },
     0,
     u"",
     "0x2000021E:0=32\n"},
    {"ProfileWithoutCapability",
     {{cmcKey(0x2000021D), "1"}},
     [](auto* a_p) { a_p->SetULong(0xB100000, 4); },
     kRefused,
     u"",
     ""},
    {"ProfileHasOnePosition",
     {},
     [](auto* a_p) { a_p->SetULong(0xB100001, 1); },
     kRefused,
     u"",
     ""},
    {"ModeInCmcCodes",
     {},
     [](auto* a_p) { a_p->SetULong(0xB105000, 0x20); },
     0,
     u"",
     "0x2000021E:0=32\n"},
    // Fan speed: checked against the limits only with the manual profile.
    {"SpeedWithAnotherProfileIsNotChecked",
     {},
     [](auto* a_p) {
         // Profile 1 is not the manual one, so the speed in the same bag skips the limits.
         a_p->SetULong(0xB100000, 1);
         // Below the minimum of 1000, yet accepted and rounded to 1000. Speeds go to the nearest
         // ten, so 1234 becomes 1230; 4294967295 becomes 4294967290, because 4294967300 would not
         // fit in 32 bits.
         a_p->SetULong(0xB101000, 999);
     },
     0,
     u"",
     "0x2000021E:0=1\n0x2000021A:1=1000\n"},
    {"SpeedBelowTheMinimumWithTheManualProfile",
     {},
     [](auto* a_p) {
         // The manual profile in host codes; the CMC knows it as 8, as the first case shows. The
         // profile in the bag decides whether the speed beside it is checked.
         a_p->SetULong(0xB100000, 0x80000000);
         // The limit applies to the speed as written, before rounding: 999 would round to 1000 and
         // pass.
         a_p->SetULong(0xB101000, 999);
     },
     kRefused,
     u"The desired speed must be greater than or equal to the minimum speed of 1000.\r\n",
     ""},
    {"SpeedBelowTheMinimumAlone",
     {},
     [](auto* a_p) { a_p->SetULong(0xB101000, 999); },
     kRefused,
     u"The desired speed must be greater than or equal to the minimum speed of 1000.\r\n",
     ""},
    {"SpeedAboveTheMaximum",
     {},
     [](auto* a_p) { a_p->SetULong(0xB101000, 5001); },
     kRefused,
     u"The desired speed must be less than or equal to the maximum speed of 5000.\r\n",
     ""},
    {"SpeedToTheNearestTen",
     {},
     [](auto* a_p) { a_p->SetULong(0xB101000, 1234); },
     0,
     u"",
     "0x2000021A:1=1230\n"},
    {"SpeedRoundingSaturates",
     {{cmcKey(0x2000021C, 1), "4294967295"}},
     [](auto* a_p) { a_p->SetULong(0xB101000, 0xFFFFFFFF); },
     0,
     u"",
     "0x2000021A:1=4294967290\n"},
    {"SpeedWithUnreadableLimitsIsRefused",
     {{cmcKey(0x2000021B, 1), "(absent)"}},
     [](auto* a_p) { a_p->SetULong(0xB101000, 1234); },
     kRefused,
     u"",
     ""},
    // The fan limit with profile 8.
    {"LimitOneWithProfile8",
     {},
     [](auto* a_p) {
         // Host code 8 is 32 in the CMC's codes, so the log shows 32 for the profile.
         a_p->SetULong(0xB100000, 8);
         // The lowest limit that profile 8 accepts; the range is 1 to 1000, both ends included.
         a_p->SetULong(0xB115000, 1);
     },
     0,
     u"",
     "0x2000021E:0=32\n0x20000223:1=1\n"},
    {"LimitThousandWithProfile8",
     {},
     [](auto* a_p) {
         // The profile and the limit are judged together, and the profile is written first.
         a_p->SetULong(0xB100000, 8);
         // The upper end of the range, passed on without change.
         a_p->SetULong(0xB115000, 1000);
     },
     0,
     u"",
     "0x2000021E:0=32\n0x20000223:1=1000\n"},
    {"LimitZeroWithProfile8",
     {},
     [](auto* a_p) {
         a_p->SetULong(0xB100000, 8);
         // 0 is refused with this profile, and the empty log shows that the valid profile beside
         // it is held back too.
         a_p->SetULong(0xB115000, 0);
     },
     kRefused,
     u"",
     ""},
    {"LimitAboveThousandWithProfile8",
     {},
     [](auto* a_p) {
         a_p->SetULong(0xB100000, 8);
         // One above the upper end of the range.
         a_p->SetULong(0xB115000, 1001);
     },
     kRefused,
     u"",
     ""},
    {"LimitWithAnotherProfile",
     {},
     [](auto* a_p) {
         // With profile 1 the range from 1 to 1000 does not apply.
         a_p->SetULong(0xB100000, 1);
         // The same 0 that profile 8 refuses is accepted here and reaches the CMC.
         a_p->SetULong(0xB115000, 0);
     },
     0,
     u"",
     "0x2000021E:0=1\n0x20000223:1=0\n"},
    // User overrides.
    {"OverrideTheChassisCannotGive",
     {},
     [](auto* a_p) { a_p->SetULong(0xB103000, 0x10); },
     kRefused,
     kProfile,
     ""},
    {"OverrideRefusedByTheChassis",
     {{cmcKey(0x20000252), "2048"}},
     [](auto* a_p) { a_p->SetULong(0xB103000, 1); },
     kRefused,
     kNoOverride,
     "",
     false,
     true},
    {"OverrideTo38WNotSupported",
     {{cmcKey(0x20000257), "0"}},
     [](auto* a_p) { a_p->SetULong(0xB107000, 0x1000); },
     kRefused,
     kHighPower,
     ""},
    {"OverrideWhileAModuleAsksForMore",
     {},
     [](auto* a_p) { a_p->SetULong(0xB103000, 1); },
     kRefused,
     kHigherProfile,
     ""},
    {"OverrideGrantedChangesTheSetting",
     {{cmcKey(0x20000255), "1"}},
     [](auto* a_p) { a_p->SetULong(0xB103000, 1); },
     0,
     u"",
     "0x20000252:0=1\n",
     true},
    {"OverrideOfTheChassisSource",
     {{cmcKey(0x20000253), "1"}},
     [](auto* a_p) { a_p->SetULong(0xB107000, 8); },
     0,
     u"",
     "0x20000255:0=0\n0x20000252:0=2\n"},
    {"OverrideModeEnables",
     {},
     [](auto* a_p) { a_p->SetULong(0xB107000, 0x1000); },
     0,
     u"",
     "0x20000252:0=1\n0x20000255:0=1\n",
     true},
    {"OverrideModeRefusedByTheChassis",
     {{cmcKey(0x20000252), "2048"}},
     [](auto* a_p) { a_p->SetULong(0xB107000, 0x800); },
     kRefused,
     u"",
     ""},
    {"OverrideEnableRefused",
     {{cmcKey(0x20000252), "1"}, {cmcKey(0x20000257), "0"}},
     [](auto* a_p) { a_p->SetBool(0xB10F000, TRUE); },
     kRefused,
     kNoOverride,
     ""},
    {"OverrideEnableWithTheSettingGranted",
     {{cmcKey(0x20000252), "1"}},
     [](auto* a_p) { a_p->SetBool(0xB10F000, TRUE); },
     0,
     u"",
     "0x20000255:0=1\n",
     true},
    {"OverrideEnableUnchanged",
     {},
     [](auto* a_p) { a_p->SetBool(0xB10F000, FALSE); },
     0,
     u"",
     "0x20000255:0=0\n"},
    // Privileged tags.
    {"FanCurveNeedsPrivilege",
     {},
     [](auto* a_p) { a_p->SetULong(0xB10B000, 5); },
     kNotImplemented,
     u"",
     ""},
    {"FanCurveSecondPoint",
     {},
     [](auto* a_p) { a_p->SetULong(0xB10C001, 55); },
     0,
     u"",
     "0x20000261:1=55\n",
     false,
     true},
    {"FanCurveHasTwoPoints",
     {},
     [](auto* a_p) { a_p->SetULong(0xB10B002, 55); },
     kRefused,
     u"",
     "",
     false,
     true},
    {"ResetEnableNeedsPrivilege",
     {},
     [](auto* a_p) { a_p->SetULong(0xB065000, 1); },
     kNotImplemented,
     u"",
     ""},
    {"ResetEnableOfTwoIsRefused",
     {},
     [](auto* a_p) { a_p->SetULong(0xB065000, 2); },
     kRefused,
     u"",
     "",
     false,
     true},
    {"ResetEnable",
     {{cmcKey(0x2000050C), "0"}},
     [](auto* a_p) { a_p->SetULong(0xB065000, 1); },
     0,
     u"",
     "0x2000050C:0=1\n",
     false,
     true},
    // Plain words.
    {"PowerModeOne", {}, [](auto* a_p) { a_p->SetLong(0xB016000, 1); }, 0, u"", "0x20000853:0=2\n"},
    {"PowerModeZero",
     {},
     [](auto* a_p) { a_p->SetLong(0xB016000, 0); },
     0,
     u"",
     "0x20000853:0=65536\n"},
    {"PowerModeTwoIsRefused", {}, [](auto* a_p) { a_p->SetLong(0xB016000, 2); }, kRefused, u"", ""},
    {"PowerModeTheChassisLacks",
     {{cmcKey(0x20000852), "2"}},
     [](auto* a_p) { a_p->SetLong(0xB016000, 0); },
     kRefused,
     u"",
     ""},
    {"GroupSettingInTheMask",
     {},
     [](auto* a_p) { a_p->SetULong(0xB227000, 2); },
     0,
     u"",
     "0x20000409:0=2\n"},
    {"GroupSettingOutsideTheMask",
     {},
     [](auto* a_p) { a_p->SetULong(0xB227000, 4); },
     kRefused,
     u"",
     ""},
    {"GroupModeWhileHeld",
     {{cmcKey(0x2000040F), "2"}},
     [](auto* a_p) { a_p->SetULong(0xB229000, 4); },
     0,
     u"",
     "0x20000409:0=4\n"},
    {"PowerLimitOfTwoIsRefused",
     {},
     [](auto* a_p) { a_p->SetULong(0xB245000, 2); },
     kRefused,
     u"",
     ""},
    {"PowerLimit", {}, [](auto* a_p) { a_p->SetULong(0xB246000, 1); }, 0, u"", "0x20000D01:0=1\n"},
    {"EmptyTextIsRefused",
     {},
     [](auto* a_p) { a_p->SetString(0xB247000, u""); },
     kRefused,
     u"",
     ""},
    {"Text",
     {},
     [](auto* a_p) { a_p->SetString(0xB247000, u"Rack 4"); },
     0,
     u"",
     "0x10000995:0=Rack 4\n"},
    // Per-instance values at the instance of the position.
    {"TemperatureSettingAtTheSecondPresentInstance",
     {},
     [](auto* a_p) { a_p->SetDouble(0x1091001, 65.5); },
     0,
     u"",
     "0x4010000E:2=65.5\n"},
    {"TemperatureSettingBeyondTheList",
     {},
     [](auto* a_p) { a_p->SetDouble(0x1092002, 65.5); },
     kRefused,
     u"",
     ""},
    {"TemperatureReset",
     {},
     [](auto* a_p) { a_p->SetLong(0x1093001, 0); },
     0,
     u"",
     "0x20100012:2=0\n"},
    {"TemperatureResetTakesOnlyZero",
     {},
     [](auto* a_p) { a_p->SetLong(0x1093000, 1); },
     kRefused,
     u"",
     ""},
    {"VoltageSetting",
     {},
     [](auto* a_p) { a_p->SetDouble(0x1099001, 3.25); },
     0,
     u"",
     "0x4010010A:1=3.25\n"},
    {"VoltageReset", {}, [](auto* a_p) { a_p->SetLong(0x109A001, 0); }, 0, u"", "0x2010010F:1=0\n"},
    // The extended configuration block.
    {"BlockOfAChassisWithoutIt",
     {{cmcKey(0x20000856), "0"}},
     [](auto* a_p) { a_p->SetLong(0x1069000, 5); },
     kNothingAccepted,
     u"",
     ""},
    {"ZeroCalibrationDateWritesNothing",
     {},
     [](auto* a_p) {
         // A date of 0 seconds is refused with a message of its own.
         stamp(a_p, 0x1015000, 0);
         // Valid by itself, but it must not reach the CMC when the date beside it is refused.
         a_p->SetString(0x106D000, u"J. Doe");
     },
     kRefused,
     kCalibrationDate,
     ""},
    {"CalibrationTextGoesFirst",
     {},
     [](auto* a_p) {
         // Put into the bag before the text, yet written after it: the order of the writes does
         // not follow the order of the bag.
         stamp(a_p, 0x1015000, 3800000000);
         a_p->SetString(0x106D000, u"J. Doe");
     },
     0,
     u"",
     "0x10000A51:0=J. Doe\n0x50000A55:0=3800000000\n"},
    {"CalibrationBlockWithoutText",
     {},
     [](auto* a_p) {
         // The bag has no 0x106D000. The text attribute 0x10000A51 is written all the same, empty
         // and ahead of the dates, so a new date does not keep an earlier text.
         stamp(a_p, 0x1015000, 3800000000);
         stamp(a_p, 0x1017000, 3900000000);
         // Goes last, after both dates, to 0x10000A52.
         a_p->SetString(0x106E000, u"Lab 2");
     },
     0,
     u"",
     "0x10000A51:0=\n0x50000A55:0=3800000000\n0x50000A56:0=3900000000\n0x10000A52:0=Lab 2\n"},
    {"CalibrationDateHasOnePosition",
     {},
     [](auto* a_p) { stamp(a_p, 0x1015001, 3800000000); },
     kRefused,
     u"",
     ""},
    {"CalibrationWordSigned",
     {},
     [](auto* a_p) { a_p->SetLong(0x1069000, -1); },
     0,
     u"",
     "0x20000A50:0=4294967295\n"},
    {"WholeNumber",
     {},
     [](auto* a_p) { a_p->SetDouble(0xB243000, -3.0); },
     0,
     u"",
     "0x60000989:0=-3\n"},
    {"FractionIsRefused", {}, [](auto* a_p) { a_p->SetDouble(0xB243000, 2.5); }, kRefused, u"", ""},
    {"NaNIsRefused",
     {},
     [](auto* a_p) { a_p->SetDouble(0xB243000, std::numeric_limits<double>::quiet_NaN()); },
     kRefused,
     u"",
     ""},
    {"InfinityIsRefused",
     {},
     [](auto* a_p) { a_p->SetDouble(0xB243000, std::numeric_limits<double>::infinity()); },
     kRefused,
     u"",
     ""},
    {"BeyondInt64IsRefused",
     {},
     [](auto* a_p) { a_p->SetDouble(0xB243000, 9.3e18); },
     kRefused,
     u"",
     ""},
    {"LowestInt64",
     {},
     [](auto* a_p) { a_p->SetDouble(0xB243000, -9223372036854775808.0); },
     0,
     u"",
     "0x60000989:0=-9223372036854775808\n"},
    {"ExtendedWords",
     {},
     [](auto* a_p) {
         // Two separate words of the block in one bag; each is written to its own attribute.
         a_p->SetULong(0xB241000, 1);
         a_p->SetULong(0xB244000, 4);
     },
     0,
     u"",
     "0x20000987:0=1\n0x2000098A:0=4\n"},
};

void PrintTo(const tWriteCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

class VantorSettings : public qztest::VantorChassisFixture,
                       public testing::WithParamInterface<tWriteCase> {};

// Takes each case through the two steps of a host write: setProperties() checks the bag and lists
// the accepted tags, then applyProperties() writes those tags to the CMC.
TEST_P(VantorSettings, ValidateThenCommit) {
    const tWriteCase& l_case = GetParam();
    for (const auto& [l_key, l_value] : l_case.cmc) {
        if (l_value == "(absent)") {
            // Erased here so that the simulator does not start with a value from the fixture.
            m_cmc.erase(l_key);
        } else {
            m_cmc[l_key] = l_value;
        }
    }
    startVantor();
    for (const auto& [l_key, l_value] : l_case.cmc) {
        // Removed from the running simulator too, before the chassis is initialized, so that the
        // chassis object never sees a value for it.
        if (l_value == "(absent)") {
            qzsim_removeAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(),
                                  l_key.c_str());
        }
    }
    qztest::tVantorPtr l_pChassis = initializedVantor();
    if (l_case.privileged) {
        enterPrivilegedMode(*l_pChassis);
    }
    // Comes after initialization and privileged mode, so the log holds nothing but the writes of
    // this case.
    clearWriteLog();

    // One bag serves both steps, since applyProperties() takes its values from the bag that was
    // validated.
    qztest::ComRef<IkzSysPropertyBag4> l_bag(newWrittenBag(l_case.fill));
    sys::iObject::tTagList l_accepted;
    std::u16string l_message;
    tStatus l_validated;
    const uint32_t l_setsBefore = setCalls();
    l_pChassis->setProperties(l_bag.get(), l_accepted, l_message, &l_validated);
    EXPECT_EQ(setCalls(), l_setsBefore) << "validation writes nothing";
    // On a failure the output names the file and line kept in the status, which leads to the check
    // that answered.
    EXPECT_EQ(l_validated.code, l_case.validated)
        << std::hex << l_validated.code << " " << l_validated.file << ":" << std::dec
        << l_validated.line;
    EXPECT_EQ(l_message, l_case.message);
    bool l_flag = false;
    // A refused write ends here, and so does S_FALSE with an empty list. l_flag then stays false,
    // which is what those cases expect.
    if (!l_validated.isError() && !l_accepted.empty()) {
        tStatus l_applied;
        l_pChassis->applyProperties(l_bag.get(), l_accepted, l_flag, &l_applied);
        EXPECT_EQ(l_applied.code, 0) << std::hex << l_applied.code << " " << l_applied.file << ":"
                                     << std::dec << l_applied.line;
    }
    EXPECT_EQ(writeLog(), l_case.log);
    EXPECT_EQ(l_flag, l_case.flag);
    // Checked for refused writes as well, so neither step may leave its session open.
    EXPECT_EQ(openSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writes, VantorSettings, testing::ValuesIn(kWriteCases),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

class VantorSession : public qztest::VantorChassisFixture {};

TEST_F(VantorSession, HeldOpenOnTheHostsRequestUntilReleased) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    // The inner lambda copies a_value, because it is called after the outer one has returned.
    const auto l_keepOpen = [](uint32_t a_value) {
        return [a_value](IkzSysPropertyBag4* a_pBag) { a_pBag->SetULong(0xB240000, a_value); };
    };
    qztest::tWrite l_write = write(*l_pChassis, l_keepOpen(1));
    EXPECT_EQ(l_write.applied, 0);
    EXPECT_TRUE(l_pChassis->isKeepSessionOpen());
    EXPECT_EQ(openSessions(), 1u) << "held open after the request";
    // The request is also written to the CMC, so 0x20000A54 shows the value last accepted: 1 here
    // and 2 after the release.
    EXPECT_EQ(cmcValue(0x20000A54), 1u);

    // Already held: a second 1 is refused, 2 lets it go.
    l_write = write(*l_pChassis, l_keepOpen(1));
    EXPECT_EQ(l_write.validated, kRefused);
    // 3 combines the bits of holding and releasing and is refused; the session stays held until
    // the 2 below.
    l_write = write(*l_pChassis, l_keepOpen(0x3));
    EXPECT_EQ(l_write.validated, kRefused);
    l_write = write(*l_pChassis, l_keepOpen(2));
    EXPECT_EQ(l_write.applied, 0);
    EXPECT_FALSE(l_pChassis->isKeepSessionOpen());
    EXPECT_EQ(openSessions(), 0u);
    EXPECT_EQ(cmcValue(0x20000A54), 2u);

    // A failed write still lets the session go for 0.
    l_write = write(*l_pChassis, l_keepOpen(1));
    // Injected after the session is held again, and only for 0x20000A54, so it is the releasing
    // write that fails.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_SetAttributeU32",
                              -313100,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              0x20000A54};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    l_write = write(*l_pChassis, l_keepOpen(0));
    // The caller gets the CMC's own code, but the session is closed all the same; otherwise a
    // failing CMC would keep it open.
    EXPECT_EQ(l_write.applied, -313100);
    EXPECT_FALSE(l_pChassis->isKeepSessionOpen());
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorSession, RefusedWriteLeavesTheCalibrationAsItWas) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    const qztest::tWrite l_write = write(*l_pChassis, [](IkzSysPropertyBag4* a_pBag) {
        // The zero date makes validation refuse the whole bag, including the two texts beside it.
        stamp(a_pBag, 0x1015000, 0);
        a_pBag->SetString(0x106D000, u"J. Doe");
        a_pBag->SetString(0x106E000, u"Lab 2");
    });
    EXPECT_EQ(l_write.validated, kRefused);
    EXPECT_EQ(l_write.message, kCalibrationDate);
    char l_text[64] = {};
    // Goes in as the size of the buffer and comes back as the length of the stored text, so 0
    // below means the text is still empty.
    uint32_t l_size = sizeof l_text;
    // Asks the simulator directly instead of the chassis object, so a value the object might keep
    // cannot hide a write.
    ASSERT_EQ(qzsim_getAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(),
                                 cmcKey(0x10000A51).c_str(), nullptr, l_text, &l_size),
              kQzSimOk);
    EXPECT_EQ(l_size, 0u) << "the CMC's calibration text is untouched";
}

} // namespace
