// Lookups in a firmware image: "Key::value" header lines ended by CR LF, an empty line, then
// sections of "HardwareTarget::", further lines, "ByteCount::n", an empty line and n bytes.
//
// The image is binary and not terminated: every search stays inside [data, data + size). A
// text counts as found at p only when p + its length < size, so a marker is always followed
// by at least one byte. Offsets are relative to the data pointer given; readers of a later
// section pass the pointer advanced to it and the size reduced by as much. Each operation does
// nothing when the status holds an error; those that return an offset then return the size.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils {

inline constexpr char kFileCrcKey[] = "FileCRC::";
inline constexpr char kFileFormatKey[] = "FileFormat::";
inline constexpr char kSupportedModelListKey[] = "SupportedModelList::";
inline constexpr char kPackageVersionKey[] = "PackageVersion::";
inline constexpr char kHardwareTargetKey[] = "HardwareTarget::";
inline constexpr char kByteCountKey[] = "ByteCount::";
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr char kEmptyLine[] = "\r\n\r\n";

// The hardware targets an image may name.
inline constexpr char kTargetBrelEController[] = "BrelEController";
inline constexpr char kTargetPxieChassisMicro[] = "PXIeChassisMicro";
inline constexpr char kTargetPciType1Endpoint[] = "PCIType1Endpoint"; // a switch-EEPROM section
inline constexpr char kTargetBrelEPeripheral[] = "BrelEPeripheral";

bool isKnownHardwareTarget(std::string_view a_name);

// The value behind the first occurrence of the key, up to the CR before the next LF (empty when
// the LF follows the key). Null data or key: -52005; key or LF not found: -52012; out of memory:
// -52000. The value is left as it was on failure.
void getHeaderValue(const uint8_t* a_pData, uint32_t a_Size, const char* a_pKey,
                    std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus);

// The offset of the first occurrence of the text at or after a_Start. Null data or text:
// -52005; not found: -52012; both return the size.
uint32_t findText(const uint8_t* a_pData, uint32_t a_Size, uint32_t a_Start, const char* a_pText,
                  nQZQUOBES100::tStatus* a_pStatus);

// The offset of the first section's data. Null data: -52005; a marker or the empty line
// missing, or data that does not end before the end of the image: -52012; "ByteCount::"
// without a number: 0x8004037F. The offset is left as it was on failure.
void getSectionDataOffset(const uint8_t* a_pData, uint32_t a_Size, uint32_t& a_rDataOffset,
                          nQZQUOBES100::tStatus* a_pStatus);

// The offset just behind the first section's data; the failures of getSectionDataOffset, then
// the size.
uint32_t getSectionEnd(const uint8_t* a_pData, uint32_t a_Size, nQZQUOBES100::tStatus* a_pStatus);

// The image CRC: polynomial 0x1EDC6F41 most significant bit first, initial value and final
// XOR 0xFFFFFFFF. "123456789" gives 0x05440F15, an empty range 0.
uint32_t imageCrc(const uint8_t* a_pData, uint32_t a_Size);

} // namespace nQZPXISYSEXPERT_4_0_1::firmwareImageUtils
