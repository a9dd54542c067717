// The host tags and CMC attributes of the Vantor chassis, shared by its three source files.
// A tag's low 12 bits are a position; the CMC attribute's bits 28-31 its value type.
#pragma once

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::vantor {

// Splits a host tag in two: for 0xB221003, the mask gives position 3 and its complement gives
// 0xB221000, the constant to compare with. The tag constants in this header all end in three zero
// hex digits, so a position up to 4095 can be ORed in. A position of 4096 would spill into the
// next tag: 0xB221000 + 0x1000 is kTagGroupFirst.
inline constexpr uint32_t kPositionMask = 0xFFF;

// Initialisation.
inline constexpr uint32_t kTagAssemblyText = 0x1074000;
inline constexpr uint32_t kTagFirmwareVersionCount = 0x104C000;
inline constexpr uint32_t kTagFirmwareVersions = 0x104D000;
inline constexpr uint32_t kTagExtendedText = 0xB247000;
// The value type is the top hex digit: 0x1000050A >> 28 is 1 and 0x2000021D >> 28 is 2. In this
// header 1 goes with the names, texts and notes, and 5 with the two calibration dates.
inline constexpr uint32_t kCmcAssemblyText = 0x1000050A;
inline constexpr uint32_t kCmcCoolingCapabilities = 0x2000021D;
inline constexpr uint32_t kCmcOverrideCapabilities = 0x20000250;

// The count group: its size (from 0x20000400 at initialize) and its tags.
inline constexpr uint32_t kTagGroupCount = 0xB220000;
// The group's tags have gaps (0xB223000, 0xB224000 and 0xB226000 are not named here), so a tag
// can't be computed from its place in this list.
inline constexpr uint32_t kTagGroupName = 0xB221000;
inline constexpr uint32_t kTagGroupFirst = 0xB222000;
inline constexpr uint32_t kTagGroupSummary = 0xB225000;
inline constexpr uint32_t kTagGroupSetting = 0xB227000;
inline constexpr uint32_t kTagGroupSettingMask = 0xB228000;
inline constexpr uint32_t kTagGroupMode = 0xB229000;
inline constexpr uint32_t kTagGroupModeMask = 0xB22A000;
inline constexpr uint32_t kTagGroupEntries = 0xB230000;
inline constexpr uint32_t kCmcGroupCount = 0x20000400;
inline constexpr uint32_t kCmcGroupName = 0x1010040C;
inline constexpr uint32_t kCmcGroupSummary = 0x2000040B;
inline constexpr uint32_t kCmcGroupSetting = 0x2000040A;
// Differs from kCmcGroupSetting only in the last digit, 9 against A. Both are plain uint32_t, so
// the compiler doesn't notice when they are swapped.
inline constexpr uint32_t kCmcGroupSettingWrite = 0x20000409;
inline constexpr uint32_t kCmcGroupHold = 0x2000040F;
inline constexpr uint32_t kCmcGroupSettings = 0x20000410;
inline constexpr uint32_t kCmcGroupShare = 0x20100415;
inline constexpr uint32_t kCmcGroupEntry = 0x20100416;

// Instance lists: the auxiliary group of this class beside the base's three families.
inline constexpr uint32_t kTagAuxiliaryCount = 0x10A4000;
inline constexpr uint32_t kTagAuxiliaryName = 0x10A5000;
inline constexpr uint32_t kTagAuxiliaryReading = 0x10A6000;
inline constexpr uint32_t kCmcAuxiliaryCount = 0x200001A0;
inline constexpr uint32_t kCmcAuxiliaryPresence = 0x201001A3;
// Writable per-instance values of the temperature and voltage families.
inline constexpr uint32_t kTagTemperatureSetting1 = 0x1091000;
inline constexpr uint32_t kTagTemperatureSetting2 = 0x1092000;
inline constexpr uint32_t kTagTemperatureReset = 0x1093000;
inline constexpr uint32_t kTagVoltageSetting1 = 0x1098000;
inline constexpr uint32_t kTagVoltageSetting2 = 0x1099000;
inline constexpr uint32_t kTagVoltageReset = 0x109A000;
// The CMC numbers run against the host tags: setting 1 is 0x0E and setting 2 is 0x0D, while tag
// 0x1091000 comes before 0x1092000. Pair them by name, never by a common offset. The voltage
// family below is reversed in the same way.
inline constexpr uint32_t kCmcTemperatureSetting1 = 0x4010000E;
inline constexpr uint32_t kCmcTemperatureSetting2 = 0x4010000D;
// The reset has value type 2 while the two settings have type 4, so it can't share their read or
// write path unchanged.
inline constexpr uint32_t kCmcTemperatureReset = 0x20100012;
inline constexpr uint32_t kCmcVoltageSetting1 = 0x4010010B;
inline constexpr uint32_t kCmcVoltageSetting2 = 0x4010010A;
inline constexpr uint32_t kCmcVoltageReset = 0x2010010F;

// Cooling, fans and user overrides.
inline constexpr uint32_t kTagCoolingProfile = 0xB100000;
inline constexpr uint32_t kTagFanSpeed = 0xB101000;
inline constexpr uint32_t kTagCoolingCapabilities = 0xB102000;
inline constexpr uint32_t kTagOverrideSetting = 0xB103000;
inline constexpr uint32_t kTagOverrideCapabilities = 0xB104000;
inline constexpr uint32_t kTagCoolingMode = 0xB105000;
inline constexpr uint32_t kTagCoolingModes = 0xB106000;
inline constexpr uint32_t kTagOverrideMode = 0xB107000;
inline constexpr uint32_t kTagOverrideModes = 0xB108000;
inline constexpr uint32_t kTagFanMinimum = 0xB109000;
inline constexpr uint32_t kTagFanMaximum = 0xB10A000;
inline constexpr uint32_t kTagFanCurve1 = 0xB10B000;
inline constexpr uint32_t kTagFanCurve2 = 0xB10C000;
inline constexpr uint32_t kTagFanCurve3 = 0xB10D000;
inline constexpr uint32_t kTagFanCurve4 = 0xB10E000;
inline constexpr uint32_t kTagOverrideEnabled = 0xB10F000;
inline constexpr uint32_t kTagOverrideState = 0xB110000;
// Not adjacent to the tags above: 0xB111000 to 0xB114000 are not named here, so a range that ends
// at kTagOverrideState leaves this tag out.
inline constexpr uint32_t kTagFanLimit = 0xB115000;
inline constexpr uint32_t kCmcFanSpeed = 0x2000021A;
inline constexpr uint32_t kCmcFanMinimum = 0x2000021B;
inline constexpr uint32_t kCmcFanMaximum = 0x2000021C;
// The number just before this one, 0x2000021D, is kCmcCoolingCapabilities and stands in the
// initialisation group above.
inline constexpr uint32_t kCmcCoolingWrite = 0x2000021E;
inline constexpr uint32_t kCmcCoolingDemand = 0x2000021F;
inline constexpr uint32_t kCmcCoolingProfile = 0x20000220;
inline constexpr uint32_t kCmcCoolingRequest = 0x20000222;
inline constexpr uint32_t kCmcFanLimit = 0x20000223;
inline constexpr uint32_t kCmcOverrideReported = 0x20000251;
inline constexpr uint32_t kCmcOverrideSetting = 0x20000252;
inline constexpr uint32_t kCmcOverrideSource = 0x20000253;
inline constexpr uint32_t kCmcOverrideEnabled = 0x20000255;
inline constexpr uint32_t kCmcOverrideHighPower = 0x20000257;
// The host has four curve tags, 0xB10B000 to 0xB10E000, but this is the only CMC curve attribute
// named here.
inline constexpr uint32_t kCmcFanCurve1 = 0x20000260;
// The CMC's cooling-profile bits the chassis may offer.
inline constexpr uint32_t kCmcCoolingProfileBits = 0x1 | 0x2 | 0x4 | 0x20;
// The override capability word of a chassis without user overrides.
inline constexpr uint32_t kNoUserOverride = 1;
// The host's and the CMC's code of the profile that needs no capability.
inline constexpr uint32_t kHostCoolingManual = 0x80000000;
// Bit 0x8 lies outside kCmcCoolingProfileBits, which is 0x27, so masking a capability word with
// those bits can't report this profile. The host's code is bit 31, so the two codes need an
// explicit translation, not a shift or a cast.
inline constexpr uint32_t kCmcCoolingManual = 8;

// Further CMC words.
inline constexpr uint32_t kTagPowerLimit1 = 0xB245000;
inline constexpr uint32_t kTagPowerLimit2 = 0xB246000;
inline constexpr uint32_t kTagFirmwareFlagsA = 0xBF00000;
inline constexpr uint32_t kTagFirmwareFlagsB = 0xBF01000;
inline constexpr uint32_t kTagResetEnable = 0xB065000;
inline constexpr uint32_t kTagPowerMode = 0xB016000;
inline constexpr uint32_t kCmcPowerLimit1 = 0x20000D00;
inline constexpr uint32_t kCmcPowerLimit2 = 0x20000D01;
// This number falls inside the override attributes, between 0x20000253 and 0x20000255, so a range
// test over those would catch it too.
inline constexpr uint32_t kCmcFirmwareFlagsA = 0x20000254;
inline constexpr uint32_t kCmcFirmwareFlagsB = 0x20000408;
inline constexpr uint32_t kCmcResetEnable = 0x2000050C;
inline constexpr uint32_t kCmcPowerModeCapabilities = 0x20000852;
inline constexpr uint32_t kCmcPowerModeWrite = 0x20000853;

// The extended configuration block.
inline constexpr uint32_t kTagCalibrationDate = 0x1015000;
inline constexpr uint32_t kTagCalibrationTemperature = 0x1016000;
inline constexpr uint32_t kTagCalibrationDue = 0x1017000;
inline constexpr uint32_t kTagCalibrationWord = 0x1069000;
inline constexpr uint32_t kTagCalibrationText = 0x106D000;
inline constexpr uint32_t kTagCalibrationNote = 0x106E000;
inline constexpr uint32_t kTagConfigurationDigest = 0x10A0000;
inline constexpr uint32_t kTagKeepSessionOpen = 0xB240000;
inline constexpr uint32_t kTagExtendedWord1 = 0xB241000;
inline constexpr uint32_t kTagExtendedWord2 = 0xB242000;
inline constexpr uint32_t kTagExtendedNumber = 0xB243000;
inline constexpr uint32_t kTagExtendedWord4 = 0xB244000;
inline constexpr uint32_t kCmcExtendedConfiguration = 0x20000856;
inline constexpr uint32_t kCmcExtendedWord1 = 0x20000987;
inline constexpr uint32_t kCmcExtendedWord2 = 0x20000988;
// The low digits continue from 0x988 to 0x98A, but the value type here is 6. Adding 1 to
// kCmcExtendedWord2 gives 0x20000989, which is not this attribute.
inline constexpr uint32_t kCmcExtendedNumber = 0x60000989;
inline constexpr uint32_t kCmcExtendedWord4 = 0x2000098A;
inline constexpr uint32_t kCmcExtendedText = 0x10000995;
inline constexpr uint32_t kCmcCalibrationWord = 0x20000A50;
inline constexpr uint32_t kCmcCalibrationText = 0x10000A51;
inline constexpr uint32_t kCmcCalibrationNote = 0x10000A52;
// The calibration attributes 0xA50 to 0xA56 mix four value types (1, 2, 4 and 5), so each needs
// the access that fits its own type, and a loop over consecutive numbers would build wrong
// attributes.
inline constexpr uint32_t kCmcCalibrationTemperature = 0x40000A53;
inline constexpr uint32_t kCmcKeepSessionOpen = 0x20000A54;
inline constexpr uint32_t kCmcCalibrationDate = 0x50000A55;
inline constexpr uint32_t kCmcCalibrationDue = 0x50000A56;

// The chassis-link ports (configuration attributes 289 and 290 of the chassis item).
inline constexpr uint32_t kTagPortLinkCount = 0xBF02000;
// The port tags run without a gap from 0xBF02000 to 0xBF06000, directly after the two firmware
// flag tags, so a range test for ports must start at 0xBF02000 and not at 0xBF00000.
inline constexpr uint32_t kTagPortName = 0xBF03000;
inline constexpr uint32_t kTagPortState = 0xBF04000;
inline constexpr uint32_t kTagPortChassis = 0xBF05000;
inline constexpr uint32_t kTagPortConnection = 0xBF06000;

} // namespace nQZPXISYSEXPERT_4_0_1::vantor
