// The Vantor chassis' settings: the validation of a written value against the chassis'
// capabilities and the CMC's state, and its commit in the CMC's encoding.
//
// Validation reads the CMC and the written bag but writes nothing, so that a refused write
// leaves the device as it was. The text of 0x106D000 goes to the CMC with the commit, once per
// apply and before the other values of the calibration block.
//
// Both run under the system cache's lock of the host's request, which also keeps the LED
// manager's records and thread to one caller at a time.
#include "source/object_hierarchy/chassis/cPxieVantorChassis.h"

#include "source/object_hierarchy/chassis/vantorChassisTags.h"

#include "source/accessors/hostPropertyAccessors.h"

#include "platform/widefmt.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

using namespace vantor;

namespace {

using nQZQUOBES100::tStatus;

constexpr char16_t kProfileMessage[] =
    u"The chassis does not support the specified cooling profile.";
constexpr char16_t kNoOverrideMessage[] =
    u"Either the PXI chassis or a PXI module in the chassis does not allow user override.";
constexpr char16_t kHighPowerMessage[] =
    u"One or more modules in the PXI chassis cannot support user override to 38W.";
constexpr char16_t kHigherProfileMessage[] = u"A module is requesting a higher cooling profile.";
constexpr char16_t kCalibrationDateMessage[] = u"Invalid calibration date.";

// Where a refused LED write is recorded: the LED manager's place.
constexpr char kLedManagerFile[] = "source/features/leds/cChassisLedManager.cpp";
// The CMC's answer to an LED write it refuses.
constexpr int32_t kCmcLedWriteFailed = -313119;

// The largest fan speed the rounding to tens gives, the last multiple of ten below 2^32.
constexpr uint64_t kFanSpeedCeiling = 4294967290u;
// The bounds of a signed 64-bit value as doubles: -2^63 is one, 2^63 is beyond.
constexpr double kInt64Low = -9223372036854775808.0;
constexpr double kInt64High = 9223372036854775808.0;

// The line comes from the caller, so that the status points to the check that failed and not to
// this helper.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// The plain refusal: the invalid-value code without a text for the user. The caller must still
// return by itself.
void refuse(tStatus* a_pStatus, uint32_t a_Line) {
    record(a_pStatus, KZ_E_INVALID_VALUE, a_Line);
}

// Refuses with the text for the user; a text that cannot be kept records -52000 instead.
void refuse(const char16_t* a_pText, std::u16string& a_rMessage, tStatus* a_pStatus,
            uint32_t a_Line) {
    try {
        a_rMessage = a_pText;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, a_Line);
        return;
    }
    refuse(a_pStatus, a_Line);
}

// Clearing the lowest set bit leaves nothing of a single bit: 0x40 & 0x3F is 0, while 0x6 & 0x5 is
// 4. For 0 the subtraction wraps to 0xFFFFFFFF and the result is again 0, so a caller that must
// not take 0 has to test for it separately.
bool isZeroOrSingleBit(uint32_t a_Value) {
    return (a_Value & (a_Value - 1)) == 0;
}

// The written setting, which must stand at position 0 and be 0 or a single bit; false with the
// refusal or the read's error otherwise.
bool readSingleBitSetting(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                          uint32_t& a_rValue, tStatus* a_pStatus) {
    // The position is checked first because the read below asks for the base tag alone; a value
    // written at another position would otherwise be judged by the one at position 0.
    if (a_Position != 0) {
        refuse(a_pStatus, __LINE__);
        return false;
    }
    getHostULongProperty(a_pWritten, a_Base, a_rValue, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    if (!isZeroOrSingleBit(a_rValue)) {
        refuse(a_pStatus, __LINE__);
        return false;
    }
    return true;
}

// A double that converts to a signed 64-bit integer without loss.
bool isWholeInt64(double a_Value) {
    // The upper bound is exclusive because the largest int64, 2^63 - 1, has no double of its own
    // and rounds up to 2^63, which would overflow the conversion. 2.5 fails the comparison with
    // its floor, and NaN and the infinities fail isfinite. -2^63 itself is accepted.
    return std::isfinite(a_Value) && a_Value == std::floor(a_Value) && a_Value >= kInt64Low &&
           a_Value < kInt64High;
}

// The CMC's code of a host cooling profile.
uint32_t cmcCoolingProfile(uint32_t a_Host) {
    // The host and the CMC number the profiles differently: 2 and 4 change places, and 8 becomes
    // 0x20. A value passed on without this step would select another profile.
    switch (a_Host) {
    case 0x2:
        return 0x4;
    case 0x4:
        return 0x2;
    case kHostCoolingManual:
        return kCmcCoolingManual;
    case 0x8:
        return 0x20;
    default:
        return a_Host; // 1 stays 1, and so does any other value
    }
}

// The fan speed the CMC takes: to the nearest ten, a last digit of 5 rounding up.
uint32_t fanSpeedInTens(uint32_t a_Speed) {
    // 1234 becomes 1230 and 1235 becomes 1240. The sum is formed in 64 bits because adding 5 to a
    // speed near 2^32 would wrap to a small number; 4294967295 rounds to 4294967300, which no
    // longer fits 32 bits and is cut to the ceiling.
    return static_cast<uint32_t>(
        std::min<uint64_t>((uint64_t{a_Speed} + 5) / 10 * 10, kFanSpeedCeiling));
}

// The first, second and third LED of a three-LED chassis in each identification mode.
struct tLedPattern {
    uint32_t mode;
    std::array<bool, 3> lit;
};
// Modes 0x4 to 0x100 cover each combination with at least one lit LED exactly once; 0x1 and 0x2
// both leave all three dark.
constexpr std::array<tLedPattern, 9> kThreeLedPatterns = {{
    {0x1, {false, false, false}},
    {0x2, {false, false, false}},
    {0x4, {true, true, true}},
    {0x8, {true, true, false}},
    {0x10, {true, false, true}},
    {0x20, {true, false, false}},
    {0x40, {false, true, true}},
    {0x80, {false, true, false}},
    {0x100, {false, false, true}},
}};

} // namespace

// The gate of both validateProperty and commitProperty, asked with the position already masked
// off. A setting missing here goes to iChassis even if the switches below have a case for it. A
// setting added here without cases of its own falls through to validateExtendedTag and, on commit,
// to the default of commitPlainSetting, which writes it to kCmcExtendedWord4. So a new tag needs
// all three places.
bool cPxieVantorChassis::isVantorSetting(uint32_t a_Base) {
    switch (a_Base) {
    case kTagCoolingProfile:
    case kTagCoolingMode:
    case kTagFanSpeed:
    case kTagFanLimit:
    case kTagFanCurve1:
    case kTagFanCurve2:
    case kTagFanCurve3:
    case kTagFanCurve4:
    case kTagOverrideSetting:
    case kTagOverrideMode:
    case kTagOverrideEnabled:
    case kTagGroupSetting:
    case kTagGroupMode:
    case kTagPowerLimit1:
    case kTagPowerLimit2:
    case kTagResetEnable:
    case kTagPowerMode:
    case kTagCalibrationWord:
    case kTagKeepSessionOpen:
    case kTagExtendedWord1:
    case kTagExtendedWord2:
    case kTagExtendedNumber:
    case kTagExtendedWord4:
    case kTagCalibrationDate:
    case kTagCalibrationDue:
    case kTagCalibrationText:
    case kTagCalibrationNote:
    case kTagExtendedText:
    case kTagTemperatureSetting1:
    case kTagTemperatureSetting2:
    case kTagTemperatureReset:
    case kTagVoltageSetting1:
    case kTagVoltageSetting2:
    case kTagVoltageReset:
    case cChassisLedManager::kTagLedMode:
        return true;
    default:
        return false;
    }
}

// Splits the tag into its base, which selects the rule, and its position, which selects a list
// entry or fan-curve point. The refusal is left in a_pStatus. Some rules look at other values of
// the same write, such as the cooling profile for the fan settings, so the outcome for a tag can
// depend on what is written together with it.
void cPxieVantorChassis::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                          std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_base = a_Tag & ~kPositionMask;
    const uint32_t l_position = a_Tag & kPositionMask;
    if (!isVantorSetting(l_base)) {
        iChassis::validateProperty(a_pWritten, a_Tag, a_rMessage, a_pStatus);
        return;
    }
    const bool l_privileged = getPrivilegedMode() != 0;
    switch (l_base) {
    case kTagCoolingProfile:
    case kTagCoolingMode:
    case kTagGroupSetting:
    case kTagGroupMode:
        validateCoolingProfile(a_pWritten, l_base, l_position, a_pStatus);
        return;
    case kTagOverrideSetting:
    case kTagOverrideMode:
        validateOverride(a_pWritten, l_base, l_position, a_rMessage, a_pStatus);
        return;
    case kTagOverrideEnabled: {
        if (l_position != 0) {
            refuse(a_pStatus, __LINE__);
            return;
        }
        // The reads use a status of their own, so that a CMC that does not answer gives the user
        // the refusal with its text and not a bare read error. The written value itself plays no
        // part: a setting of 0x800 refuses, and so does a setting of 1 without the high-power
        // attribute, while a setting of 2 passes with or without it.
        tStatus l_own;
        const uint32_t l_highPower = readCmc(kCmcOverrideHighPower, 0, &l_own);
        const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, &l_own);
        if (l_own.isError() || l_setting == 0x800 || (l_setting == 1 && l_highPower == 0)) {
            refuse(kNoOverrideMessage, a_rMessage, a_pStatus, __LINE__);
        }
        return;
    }
    case kTagFanSpeed:
        validateFanSpeed(a_pWritten, l_position, a_rMessage, a_pStatus);
        return;
    case kTagFanLimit: {
        if (l_position != 0) {
            refuse(a_pStatus, __LINE__);
            return;
        }
        tStatus l_own;
        uint32_t l_profile = 0;
        getHostULongProperty(a_pWritten, kTagCoolingProfile, l_profile, &l_own);
        // The range is checked when the profile read from the written bag is 8 or cannot be read.
        // With profile 2 a limit of 5000 passes this check; with profile 8 it is refused, as are 0
        // and 1001, while 1 and 1000 are the outermost values taken.
        if (!l_own.isError() && l_profile != 8) {
            return;
        }
        uint32_t l_limit = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_limit, a_pStatus);
        if (!a_pStatus->isError() && (l_limit < 1 || l_limit > 1000)) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    case kTagFanCurve1:
    case kTagFanCurve2:
    case kTagFanCurve3:
    case kTagFanCurve4:
        // Without privileged mode the curves answer as not implemented, whatever the position or
        // value. In privileged mode positions 0 and 1 are taken, and the values themselves are not
        // checked here.
        if (!l_privileged) {
            record(a_pStatus, E_NOTIMPL, __LINE__);
        } else if (l_position > 1) {
            refuse(a_pStatus, __LINE__); // the fan curves have two points
        }
        return;
    case kTagResetEnable:
    case kTagPowerLimit1:
    case kTagPowerLimit2: {
        // Only the reset enable depends on privileged mode; the two power limits share its range,
        // 0 or 1, but are open to every host.
        if (l_base == kTagResetEnable && !l_privileged) {
            record(a_pStatus, E_NOTIMPL, __LINE__);
            return;
        }
        uint32_t l_value = 0;
        getHostULongProperty(a_pWritten, a_Tag, l_value, a_pStatus);
        if (!a_pStatus->isError() && l_value > 1) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    case kTagPowerMode: {
        int32_t l_value = 0;
        getHostLongProperty(a_pWritten, a_Tag, l_value, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        if (l_value != 0 && l_value != 1) {
            refuse(a_pStatus, __LINE__);
            return;
        }
        const uint32_t l_modes = readCmc(kCmcPowerModeCapabilities, 0, a_pStatus);
        // Each mode needs its own capability bit: 0 needs 0x10000 and 1 needs 0x2. These are the
        // same codes that commitPlainSetting writes for the two modes, so both places must change
        // together.
        if (!a_pStatus->isError() && (l_modes & (l_value == 0 ? 0x10000u : 0x2u)) == 0) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    case cChassisLedManager::kTagLedMode:
        validateLedMode(a_pWritten, a_pStatus);
        return;
    case kTagExtendedText: {
        std::u16string l_text;
        getHostWideStringProperty(a_pWritten, a_Tag, l_text, a_pStatus);
        if (!a_pStatus->isError() && l_text.empty()) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    case kTagTemperatureSetting1:
    case kTagTemperatureSetting2:
    case kTagTemperatureReset:
    case kTagVoltageSetting1:
    case kTagVoltageSetting2:
    case kTagVoltageReset:
        validateListPosition(a_pWritten, l_base, l_position, a_pStatus);
        return;
    // What remains belongs to the extended configuration block, including the calibration values
    // and the keep-session-open switch.
    default:
        validateExtendedTag(a_pWritten, l_base, l_position, a_rMessage, a_pStatus);
        return;
    }
}

void cPxieVantorChassis::validateCoolingProfile(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                                uint32_t a_Position, tStatus* a_pStatus) {
    uint32_t l_value = 0;
    if (!readSingleBitSetting(a_pWritten, a_Base, a_Position, l_value, a_pStatus)) {
        return;
    }
    // Each setting is judged by a capability tag of its own. A further setting sent to this method
    // must be added to this choice, or it is compared with the mask of the group mode.
    const uint32_t l_capabilityTag = a_Base == kTagCoolingProfile ? kTagCoolingCapabilities
                                     : a_Base == kTagCoolingMode  ? kTagCoolingModes
                                     : a_Base == kTagGroupSetting ? kTagGroupSettingMask
                                                                  : kTagGroupModeMask;
    uint32_t l_capabilities = 0;
    refreshCapability(l_capabilityTag, l_capabilities, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The manual profile needs no capability of the chassis; the group's settings do.
    const bool l_manual = (a_Base == kTagCoolingProfile || a_Base == kTagCoolingMode) &&
                          l_value == kHostCoolingManual;
    // The value must share a bit with the capabilities: 0x4 against 0x3 is refused. A written 0
    // gets past the single-bit test but has no bit to share, so it is refused here, unless the
    // manual exception applies.
    if ((l_value & l_capabilities) == 0 && !l_manual) {
        refuse(a_pStatus, __LINE__);
    }
}

void cPxieVantorChassis::refreshCapability(uint32_t a_Tag, uint32_t& a_rValue, tStatus* a_pStatus) {
    // A capability the chassis does not have reads as absent from the bag.
    refreshProperty(a_Tag, a_pStatus);
    // S_FALSE from the refresh is not an error by itself. It is dropped so that the code the
    // caller sees comes from the read of the bag that follows.
    if (a_pStatus->code == S_FALSE) {
        a_pStatus->clear();
    }
    getHostULongProperty(m_pBag, a_Tag, a_rValue, a_pStatus);
}

// Narrows the check step by step: first the form of the value and the capabilities, then, only for
// a value that asks for a user override, the state of the CMC. A setting of 1 passes if the source
// is 1; otherwise the current setting must not be 0x800, and both the high-power and the enabled
// attribute must be non-zero.
void cPxieVantorChassis::validateOverride(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                          uint32_t a_Position, std::u16string& a_rMessage,
                                          tStatus* a_pStatus) {
    uint32_t l_value = 0;
    if (!readSingleBitSetting(a_pWritten, a_Base, a_Position, l_value, a_pStatus)) {
        return;
    }
    uint32_t l_capabilities = 0;
    refreshCapability(a_Base == kTagOverrideSetting ? kTagOverrideCapabilities : kTagOverrideModes,
                      l_capabilities, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // As for the cooling profiles, a written 0 shares no bit with the capabilities and is refused,
    // here with a text.
    if ((l_value & l_capabilities) == 0) {
        refuse(kProfileMessage, a_rMessage, a_pStatus, __LINE__);
        return;
    }
    const bool l_mode = a_Base == kTagOverrideMode;
    if (l_mode && l_value == 0x800) {
        refuse(a_pStatus, __LINE__);
        return;
    }
    // Only 1, and for the mode tag also 0x1000, ask for an override. A setting of 2 that the
    // capabilities allow is accepted here without any look at the CMC's override state.
    if (l_value != 1 && !(l_mode && l_value == 0x1000)) {
        return; // no user override asked for
    }
    const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, a_pStatus);
    const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
    // With source 1 none of the restrictions below apply. commitOverrideMode reads the same
    // attribute and then takes a different way of writing.
    if (a_pStatus->isError() || l_source == 1) {
        return;
    }
    if (l_setting == 0x800) {
        refuse(kNoOverrideMessage, a_rMessage, a_pStatus, __LINE__);
        return;
    }
    // A failed read counts like a missing capability, so that the user gets the text about the
    // modules; hence the separate status.
    tStatus l_own;
    if (readCmc(kCmcOverrideHighPower, 0, &l_own) == 0 || l_own.isError()) {
        refuse(kHighPowerMessage, a_rMessage, a_pStatus, __LINE__);
        return;
    }
    // The mode stops here because its commit writes the enabled attribute itself. The setting does
    // not, so for it the override must already be enabled.
    if (l_mode) {
        return;
    }
    const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, a_pStatus);
    if (!a_pStatus->isError() && l_enabled == 0) {
        refuse(kHigherProfileMessage, a_rMessage, a_pStatus, __LINE__);
    }
}

void cPxieVantorChassis::validateFanSpeed(IkzSysPropertyBag4* a_pWritten, uint32_t a_Position,
                                          std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_Position != 0) {
        refuse(a_pStatus, __LINE__);
        return;
    }
    // Only the manual profile, written now or kept, takes the speed as given.
    tStatus l_own;
    uint32_t l_profile = 0;
    getHostULongProperty(a_pWritten, kTagCoolingProfile, l_profile, &l_own);
    // A written profile other than manual ends the check, so the speed is then accepted without
    // its range. A profile that cannot be read from the written bag does not end it, and the range
    // is checked.
    if (!l_own.isError() && l_profile != kHostCoolingManual) {
        return;
    }
    uint32_t l_speed = 0;
    getHostULongProperty(a_pWritten, kTagFanSpeed, l_speed, a_pStatus);
    std::u16string l_message;
    try {
        const uint32_t l_minimum = readCmc(kCmcFanMinimum, 1, a_pStatus);
        // The minimum is tested first, and the maximum is read only for a speed that passed it.
        // With limits of 1000 and 3000, 900 is refused with the minimum in the text, 3001 with the
        // maximum, and both 1000 and 3000 are accepted.
        if (!a_pStatus->isError() && l_speed < l_minimum) {
            l_message = qzplat::formatWide(
                "The desired speed must be greater than or equal to the minimum speed of %u.",
                l_minimum);
        } else if (!a_pStatus->isError()) {
            const uint32_t l_maximum = readCmc(kCmcFanMaximum, 1, a_pStatus);
            if (!a_pStatus->isError() && l_speed > l_maximum) {
                l_message = qzplat::formatWide(
                    "The desired speed must be less than or equal to the maximum speed of %u.",
                    l_maximum);
            }
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    // No message and no error together mean acceptance. An empty message with an error means that
    // a read failed.
    if (l_message.empty() && !a_pStatus->isError()) {
        return;
    }
    // The refusal replaces whatever the reads reported.
    a_pStatus->clear();
    // After a failed read this hands over an empty text, so an older message of the caller does
    // not remain beside the new refusal.
    a_rMessage.swap(l_message);
    refuse(a_pStatus, __LINE__);
}

void cPxieVantorChassis::validateLedMode(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    // If the chassis has not yet published its LED mode, it is refreshed first. The refresh
    // reports into the caller's status, so its failure ends the validation below.
    if (m_pBag != nullptr && m_pBag->HasProperty(cChassisLedManager::kTagLedMode) != S_OK) {
        refreshProperty(cChassisLedManager::kTagLedMode, a_pStatus);
    }
    uint32_t l_mode = 0;
    getHostULongProperty(a_pWritten, cChassisLedManager::kTagLedMode, l_mode, a_pStatus);
    if (a_pStatus->isError() || l_mode == cChassisLedManager::kModeOff) {
        return;
    }
    // The modes the chassis publishes in 0xB01B000 for its number of LEDs, one at a time.
    const size_t l_leds = m_LedManager != nullptr ? m_LedManager->leds().size() : 0;
    const uint32_t l_modes = l_leds == 1   ? cChassisLedManager::kModeMaskOneLed
                             : l_leds == 3 ? cChassisLedManager::kModeMaskThreeLeds
                                           : cChassisLedManager::kModeOff;
    // The test for 0 is needed because isZeroOrSingleBit accepts it. Two modes in one value, such
    // as 0xC, are refused even if the chassis supports each of them.
    if (l_mode == 0 || !isZeroOrSingleBit(l_mode) || (l_mode & l_modes) == 0) {
        refuse(a_pStatus, __LINE__);
    }
}

// The position counts through the sensors that are present, not through the CMC's instance
// numbers: with two voltage sensors, positions 0 and 1 are valid and 2 is refused. A reset tag
// reads both lists, so a failure to read either one fails it, but only the list of its own kind
// limits the position.
void cPxieVantorChassis::validateListPosition(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                              uint32_t a_Position, tStatus* a_pStatus) {
    const bool l_temperature = a_Base == kTagTemperatureSetting1 ||
                               a_Base == kTagTemperatureSetting2 || a_Base == kTagTemperatureReset;
    const bool l_reset = a_Base == kTagTemperatureReset || a_Base == kTagVoltageReset;
    const tIndexList l_temperatures = l_temperature || l_reset
                                          ? presentInstances(kCmcTemperatureSensorCount, a_pStatus)
                                          : tIndexList();
    const tIndexList l_voltages = !l_temperature || l_reset
                                      ? presentInstances(kCmcVoltageSensorCount, a_pStatus)
                                      : tIndexList();
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Position >= (l_temperature ? l_temperatures : l_voltages).size()) {
        refuse(a_pStatus, __LINE__);
        return;
    }
    // A reset is asked for by writing 0; no other value is taken. The commit then writes its own 0
    // and does not read the value again.
    if (l_reset) {
        int32_t l_value = 0;
        getHostLongProperty(a_pWritten, a_Base + a_Position, l_value, a_pStatus);
        if (!a_pStatus->isError() && l_value != 0) {
            refuse(a_pStatus, __LINE__);
        }
    }
}

void cPxieVantorChassis::validateExtendedTag(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                             uint32_t a_Position, std::u16string& a_rMessage,
                                             tStatus* a_pStatus) {
    if (!supportsExtendedConfiguration()) {
        record(a_pStatus, S_FALSE, __LINE__); // nothing of the block is committed
        return;
    }
    if (a_Position != 0) {
        refuse(a_pStatus, __LINE__);
        return;
    }
    switch (a_Base) {
    case kTagCalibrationDate:
    case kTagCalibrationDue:
    case kTagCalibrationText:
    case kTagCalibrationNote: {
        // The text that the commit sends first must be a text; it may be absent.
        tStatus l_own;
        // Read on a separate status because a missing text is allowed, while any other failure,
        // such as a value that is no text, must refuse the write before anything of the block is
        // sent.
        std::u16string l_text;
        getHostWideStringProperty(a_pWritten, kTagCalibrationText, l_text, &l_own);
        if (l_own.code != KZ_E_NO_SUCH_PROPERTY) {
            a_pStatus->merge(l_own);
        }
        if (a_Base == kTagCalibrationDate && !a_pStatus->isError()) {
            kzSysAttrTimestampUTC l_date{};
            getHostTimestampProperty(a_pWritten, a_Base, l_date, a_pStatus);
            // Only the calibration date is tested for the all-zero timestamp; the due date may be
            // zero.
            if (!a_pStatus->isError() && l_date.fraction == 0 && l_date.seconds == 0) {
                refuse(kCalibrationDateMessage, a_rMessage, a_pStatus, __LINE__);
            }
        }
        return;
    }
    case kTagExtendedNumber: {
        double l_value = 0;
        getHostDoubleProperty(a_pWritten, a_Base, l_value, a_pStatus);
        if (!a_pStatus->isError() && !isWholeInt64(l_value)) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    case kTagKeepSessionOpen: {
        uint32_t l_value = 0;
        getHostULongProperty(a_pWritten, a_Base, l_value, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        // The switch accepts only a change: while the session is kept open, 0 or 2 ends that;
        // otherwise only 1 is valid. Writing 1 a second time is refused.
        const bool l_accepted = isKeepSessionOpen() ? (l_value == 0 || l_value == 2) : l_value == 1;
        if (!l_accepted) {
            refuse(a_pStatus, __LINE__);
        }
        return;
    }
    default: // any value
        return;
    }
}

void cPxieVantorChassis::applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                                         bool& a_rFlag, tStatus* a_pStatus) {
    // The mark must be reset for each apply. Left over from an earlier one, it would let a date be
    // committed without the text that has to go before it.
    m_CalibrationTextSent = false;
    iCmcApiChassis::applyProperties(a_pWritten, a_rTags, a_rFlag, a_pStatus);
}

// Sends each accepted setting to the method that knows its encoding; the value is read from the
// written bag again there. The position is handed on only for list values and plain settings; the
// other methods read the base tag.
void cPxieVantorChassis::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                                        bool& a_rFlag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_base = a_Tag & ~kPositionMask;
    const uint32_t l_position = a_Tag & kPositionMask;
    if (!isVantorSetting(l_base)) {
        iChassis::commitProperty(a_pWritten, a_Tag, a_rFlag, a_pStatus);
        return;
    }
    switch (l_base) {
    case kTagOverrideSetting:
        commitOverrideSetting(a_pWritten, a_rFlag, a_pStatus);
        return;
    case kTagOverrideMode:
        commitOverrideMode(a_pWritten, a_rFlag, a_pStatus);
        return;
    case kTagOverrideEnabled:
        commitOverrideEnable(a_pWritten, a_rFlag, a_pStatus);
        return;
    case kTagKeepSessionOpen:
        commitKeepSessionOpen(a_pWritten, a_pStatus);
        return;
    case cChassisLedManager::kTagLedMode:
        commitLedMode(a_pWritten, a_pStatus);
        return;
    case kTagCalibrationDate:
    case kTagCalibrationDue:
    case kTagCalibrationText:
    case kTagCalibrationNote:
        commitCalibrationBlock(a_pWritten, l_base, a_pStatus);
        return;
    case kTagTemperatureSetting1:
    case kTagTemperatureSetting2:
    case kTagTemperatureReset:
    case kTagVoltageSetting1:
    case kTagVoltageSetting2:
    case kTagVoltageReset:
        commitListValue(a_pWritten, l_base, l_position, a_pStatus);
        return;
    default:
        commitPlainSetting(a_pWritten, l_base, l_position, a_pStatus);
        return;
    }
}

void cPxieVantorChassis::commitPlainSetting(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                            uint32_t a_Position, tStatus* a_pStatus) {
    const uint32_t l_tag = a_Base + a_Position;
    // Checked again on commit, before the session is acquired, so that without privileged mode the
    // CMC is not touched.
    if (a_Base == kTagResetEnable && getPrivilegedMode() == 0) {
        record(a_pStatus, E_NOTIMPL, __LINE__);
        return;
    }
    // One acquisition serves all cases below; it must come before the first cmcApi().
    acquireCmcSession(0, a_pStatus);
    switch (a_Base) {
    case kTagPowerMode: {
        int32_t l_value = 0;
        getHostLongProperty(a_pWritten, l_tag, l_value, a_pStatus);
        // Writes the code whose bit validateProperty found among the power-mode capabilities: 2
        // for mode 1 and 0x10000 for mode 0.
        cmcApi().SetAttributeU32(kCmcPowerModeWrite, 0, l_value == 1 ? 2 : 0x10000, a_pStatus);
        return;
    }
    case kTagCalibrationWord: {
        // Published signed, so read signed.
        int32_t l_value = 0;
        getHostLongProperty(a_pWritten, l_tag, l_value, a_pStatus);
        // The cast keeps the bits: -1 reaches the CMC as 0xFFFFFFFF.
        cmcApi().SetAttributeU32(kCmcCalibrationWord, 0, static_cast<uint32_t>(l_value), a_pStatus);
        return;
    }
    case kTagExtendedNumber: {
        double l_value = 0;
        getHostDoubleProperty(a_pWritten, l_tag, l_value, a_pStatus);
        // Repeated although the validation has checked it, because converting a double outside the
        // range of int64 is undefined behaviour in C++.
        if (!a_pStatus->isError() && !isWholeInt64(l_value)) {
            refuse(a_pStatus, __LINE__);
        }
        if (!a_pStatus->isError()) {
            cmcApi().SetAttributeI64(kCmcExtendedNumber, 0, static_cast<int64_t>(l_value),
                                     a_pStatus);
        }
        return;
    }
    case kTagExtendedText: {
        std::string l_text;
        getHostStringProperty(a_pWritten, l_tag, l_text, a_pStatus);
        cmcApi().SetAttributeString(kCmcExtendedText, 0, l_text, a_pStatus);
        return;
    }
    default:
        break;
    }
    // The remaining settings are all unsigned 32-bit values. The switch only chooses the
    // attribute, the instance (0 unless a case sets it) and any change of the value; the single
    // write at the end serves them all.
    uint32_t l_value = 0;
    getHostULongProperty(a_pWritten, l_tag, l_value, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_attribute = 0;
    uint32_t l_instance = 0;
    switch (a_Base) {
    case kTagCoolingProfile:
        l_attribute = kCmcCoolingWrite;
        l_value = cmcCoolingProfile(l_value);
        break;
    // Goes to the same attribute as the cooling profile but with the host's value unchanged; it
    // must not pass through cmcCoolingProfile, which would exchange 2 and 4.
    case kTagCoolingMode:
        l_attribute = kCmcCoolingWrite;
        break;
    case kTagFanSpeed:
        l_attribute = kCmcFanSpeed;
        // The fan attributes live on instance 1, the one whose minimum and maximum
        // validateFanSpeed reads.
        l_instance = 1;
        l_value = fanSpeedInTens(l_value);
        break;
    case kTagFanLimit:
        l_attribute = kCmcFanLimit;
        l_instance = 1;
        break;
    case kTagFanCurve1:
    case kTagFanCurve2:
    case kTagFanCurve3:
    case kTagFanCurve4:
        if (a_Position > 1) {
            refuse(a_pStatus, __LINE__);
            return;
        }
        // Relies on the four curve tags lying 0x1000 apart and on their attributes being
        // consecutive. The tag 0x2000 above the first gives an offset of 2, the third curve. The
        // position, 0 or 1, becomes the instance and thus selects the point of the curve.
        l_attribute = kCmcFanCurve1 + (a_Base - kTagFanCurve1) / 0x1000;
        l_instance = a_Position;
        break;
    case kTagGroupSetting:
    case kTagGroupMode:
        l_attribute = kCmcGroupSettingWrite;
        break;
    case kTagPowerLimit1:
        l_attribute = kCmcPowerLimit1;
        break;
    case kTagPowerLimit2:
        l_attribute = kCmcPowerLimit2;
        break;
    case kTagResetEnable:
        l_attribute = kCmcResetEnable;
        l_value = (l_value & 0x1) != 0 ? 1 : 0;
        break;
    case kTagExtendedWord1:
        l_attribute = kCmcExtendedWord1;
        break;
    case kTagExtendedWord2:
        l_attribute = kCmcExtendedWord2;
        break;
    default: // kTagExtendedWord4
        l_attribute = kCmcExtendedWord4;
        break;
    }
    cmcApi().SetAttributeU32(l_attribute, l_instance, l_value, a_pStatus);
}

void cPxieVantorChassis::commitOverrideSetting(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag,
                                               tStatus* a_pStatus) {
    uint32_t l_value = 0;
    getHostULongProperty(a_pWritten, kTagOverrideSetting, l_value, a_pStatus);
    // The old state has to be read before the write below replaces it. It is compared only if the
    // source is not 1 and the override is enabled, and only as to whether the setting is 1: going
    // from 2 to 1 is a change, going from 2 to 4 is not.
    const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
    if (!a_pStatus->isError() && l_source != 1 && readCmc(kCmcOverrideEnabled, 0, a_pStatus) != 0) {
        const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, a_pStatus);
        a_rFlag = (l_setting == 1) != (l_value == 1);
    }
    cmcApi().SetAttributeU32(kCmcOverrideSetting, 0, l_value, a_pStatus);
}

void cPxieVantorChassis::commitOverrideMode(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag,
                                            tStatus* a_pStatus) {
    uint32_t l_value = 0;
    getHostULongProperty(a_pWritten, kTagOverrideMode, l_value, a_pStatus);
    const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // With source 1 the mode is written as a setting, where 8 is sent as 2 and other values go
    // unchanged.
    if (l_source == 1) {
        if (l_value == 8) {
            l_value = 2;
        }
        tStatus l_ignored;
        // The override is switched off before the new setting is written. The result goes to a
        // status that is thrown away, so a failure here does not keep the setting from being
        // written.
        cmcApi().SetAttributeU32(kCmcOverrideEnabled, 0, 0, &l_ignored);
        cmcApi().SetAttributeU32(kCmcOverrideSetting, 0, l_value, a_pStatus);
        return;
    }
    const uint32_t l_wanted = l_value == 0x1000 ? 1 : 0;
    // Only a real change of the enabled state raises the flag. When 0x1000 switches the override
    // on, the setting is first brought to 1, and only then does the write below enable it.
    if (readCmc(kCmcOverrideEnabled, 0, a_pStatus) != l_wanted && !a_pStatus->isError()) {
        a_rFlag = true;
        if (l_value == 0x1000) {
            cmcApi().SetAttributeU32(kCmcOverrideSetting, 0, 1, a_pStatus);
        }
    }
    cmcApi().SetAttributeU32(kCmcOverrideEnabled, 0, l_wanted, a_pStatus);
}

void cPxieVantorChassis::commitOverrideEnable(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag,
                                              tStatus* a_pStatus) {
    const uint32_t l_enabled = readCmc(kCmcOverrideEnabled, 0, a_pStatus);
    bool l_value = false;
    getHostBoolProperty(a_pWritten, kTagOverrideEnabled, l_value, a_pStatus);
    // The CMC's number is compared as a truth value, so any non-zero state equals true. The flag
    // is raised only if the state changes while the source is not 1 and the setting is 1. The
    // write below is made even without a change.
    if (!a_pStatus->isError() && (l_enabled != 0) != l_value) {
        const uint32_t l_source = readCmc(kCmcOverrideSource, 0, a_pStatus);
        const uint32_t l_setting = readCmc(kCmcOverrideSetting, 0, a_pStatus);
        if (!a_pStatus->isError() && l_source != 1 && l_setting == 1) {
            a_rFlag = true;
        }
    }
    cmcApi().SetAttributeU32(kCmcOverrideEnabled, 0, l_value ? 1 : 0, a_pStatus);
}

void cPxieVantorChassis::commitKeepSessionOpen(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    uint32_t l_value = 0;
    getHostULongProperty(a_pWritten, kTagKeepSessionOpen, l_value, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    cmcApi().SetAttributeU32(kCmcKeepSessionOpen, 0, l_value, a_pStatus);
    // The two directions differ: the session is marked as kept open only after the CMC took the
    // value, whereas 0 or 2 ends it on this side even if the write failed.
    if (l_value == 1 && !a_pStatus->isError()) {
        setKeepSessionOpen(true);
    } else if (l_value == 0 || l_value == 2) {
        setKeepSessionOpen(false);
    }
}

void cPxieVantorChassis::commitCalibrationBlock(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                                tStatus* a_pStatus) {
    acquireCmcSession(0, a_pStatus);
    // Whichever tag of the block comes first sends the text. If an apply holds the date and the
    // note, the date's commit sends the text and then the date, and the note's commit sends only
    // the note.
    if (!m_CalibrationTextSent || a_Base == kTagCalibrationText) {
        // The written text, or an empty one when this write has none.
        tStatus l_own;
        std::string l_text;
        getHostStringProperty(a_pWritten, kTagCalibrationText, l_text, &l_own);
        if (l_own.code != KZ_E_NO_SUCH_PROPERTY) {
            a_pStatus->merge(l_own);
        }
        cmcApi().SetAttributeString(kCmcCalibrationText, 0, l_text, a_pStatus);
        // Only a write without an error counts as sent.
        m_CalibrationTextSent = !a_pStatus->isError();
        if (a_Base == kTagCalibrationText) {
            return;
        }
    }
    if (a_Base == kTagCalibrationNote) {
        std::string l_text;
        getHostStringProperty(a_pWritten, a_Base, l_text, a_pStatus);
        cmcApi().SetAttributeString(kCmcCalibrationNote, 0, l_text, a_pStatus);
        return;
    }
    kzSysAttrTimestampUTC l_stamp{};
    getHostTimestampProperty(a_pWritten, a_Base, l_stamp, a_pStatus);
    // The CMC takes whole seconds; the fraction of the timestamp is left out.
    cmcApi().SetAttributeU64(a_Base == kTagCalibrationDate ? kCmcCalibrationDate
                                                           : kCmcCalibrationDue,
                             0, static_cast<uint64_t>(l_stamp.seconds), a_pStatus);
}

void cPxieVantorChassis::commitListValue(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                         uint32_t a_Position, tStatus* a_pStatus) {
    const bool l_temperature = a_Base == kTagTemperatureSetting1 ||
                               a_Base == kTagTemperatureSetting2 || a_Base == kTagTemperatureReset;
    // The list is read again on commit, so the position is checked against it again before it is
    // used as an index.
    const tIndexList l_list = presentInstances(
        l_temperature ? kCmcTemperatureSensorCount : kCmcVoltageSensorCount, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Position >= l_list.size()) {
        refuse(a_pStatus, __LINE__);
        return;
    }
    // Translates the host's position into the CMC's instance: with sensors 1, 3 and 4 present,
    // position 1 addresses instance 3.
    const uint32_t l_instance = l_list[a_Position];
    acquireCmcSession(0, a_pStatus);
    if (a_Base == kTagTemperatureReset || a_Base == kTagVoltageReset) {
        cmcApi().SetAttributeU32(a_Base == kTagTemperatureReset ? kCmcTemperatureReset
                                                                : kCmcVoltageReset,
                                 l_instance, 0, a_pStatus);
        return;
    }
    double l_value = 0;
    getHostDoubleProperty(a_pWritten, a_Base + a_Position, l_value, a_pStatus);
    const uint32_t l_attribute = a_Base == kTagTemperatureSetting1   ? kCmcTemperatureSetting1
                                 : a_Base == kTagTemperatureSetting2 ? kCmcTemperatureSetting2
                                 : a_Base == kTagVoltageSetting1     ? kCmcVoltageSetting1
                                                                     : kCmcVoltageSetting2;
    cmcApi().SetAttributeD64(l_attribute, l_instance, l_value, a_pStatus);
}

void cPxieVantorChassis::commitLedMode(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    uint32_t l_mode = 0;
    getHostULongProperty(a_pWritten, cChassisLedManager::kTagLedMode, l_mode, a_pStatus);
    if (a_pStatus->isError() || m_LedManager == nullptr) {
        return;
    }
    cChassisLedManager& l_manager = *m_LedManager;
    // The thread is stopped before the mode and the LED records change, and started again only
    // after the new pattern has been written once. In the off mode the method ends with the thread
    // stopped and the mode stored.
    l_manager.stop();
    l_manager.setMode(l_mode);
    if (l_mode == cChassisLedManager::kModeOff) {
        return;
    }
    l_manager.openSession(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_manager.mustReleaseLeds()) {
        l_manager.cmcApi().Close(); // the CMC keeps the LEDs; no thread needs the session
        return;
    }
    std::vector<tChassisLed>& l_leds = l_manager.leds();
    if (l_leds.size() == 1) {
        // A single LED has just one lit mode, 0x2; in the three-LED table the same mode leaves
        // everything dark.
        l_leds[0].m_Lit = l_mode == 0x2;
    } else if (l_leds.size() == 3) {
        const auto l_it =
            std::find_if(kThreeLedPatterns.begin(), kThreeLedPatterns.end(),
                         [&](const tLedPattern& a_rPattern) { return a_rPattern.mode == l_mode; });
        // A mode outside the table leaves the lit marks as they were. For 0x8 the first and second
        // LED are marked and the third is not.
        if (l_it != kThreeLedPatterns.end()) {
            for (size_t l_i = 0; l_i < 3; ++l_i) {
                l_leds[l_i].m_Lit = l_it->lit[l_i];
            }
        }
    }
    l_manager.writeLeds(a_pStatus);
    // Only this one code is translated for the host; any other error of the write stays as it is.
    if (a_pStatus->code == kCmcLedWriteFailed) {
        a_pStatus->clear();
        nQZQUOBES100::setStatusWithComponent(a_pStatus, KZ_E_LED_FAILURE, nullptr, kLedManagerFile,
                                             __LINE__);
    }
    l_manager.startThread(a_pStatus);
    // An error still in the status here closes the session opened above, so that it does not stay
    // open without a thread to use it.
    if (a_pStatus->isError()) {
        l_manager.cmcApi().Close();
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
