// The payload of a "PCIType1Endpoint" image section: the configuration EEPROM of a PCI Express
// switch behind one of the system module's links.
//
//     VID::<hex>\r\n  PID::<hex>\r\n  Anchor::Link<n>ParentBridge\r\n  TraversalMap::<steps>\r\n
//     UpdateMethod::<1 or 2>\r\n  HeaderVersion::1\r\n  EepromSize::<bytes>\r\n  \r\n
//     <Base64 text that decodes to exactly EepromSize bytes>
//
// The payload is binary and not terminated: every search stays inside [data, data + size).
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <memory>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class tSwitchEepromImageParser {
public:
    static constexpr char kVendorIdKey[] = "VID::";
    static constexpr char kDeviceIdKey[] = "PID::";
    static constexpr char kAnchorKey[] = "Anchor::";
    static constexpr char kTraversalMapKey[] = "TraversalMap::";
    static constexpr char kUpdateMethodKey[] = "UpdateMethod::";
    static constexpr char kHeaderVersionKey[] = "HeaderVersion::";
    static constexpr char kEepromSizeKey[] = "EepromSize::";
    static constexpr uint32_t kHeaderVersion = 1;

    // Each operation does nothing when the status holds an error.

    // The text between the first occurrence of the key and the next CR LF. The key absent, no
    // CR LF behind it, or an empty value: 0x80040387. a_rValue changes only on success.
    static void getString(const uint8_t* a_pData, uint32_t a_Size, const char* a_pKey,
                          std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus);

    // getString, then the value read as "0x%x" when it begins with "0x", else as "%u"; no
    // number: 0x8004037F. A number beyond 32 bits reads as 0xFFFFFFFF.
    static void getU32(const uint8_t* a_pData, uint32_t a_Size, const char* a_pKey,
                       uint32_t& a_rValue, nQZQUOBES100::tStatus* a_pStatus);

    // The decoded EEPROM image. "HeaderVersion::" other than 1: 0x80040392 (nothing decoded);
    // no empty line before the body: 0x80040387; no memory for the buffer: -52000; a decoded
    // length other than "EepromSize::": 0x80040387. The outputs change only on success.
    static void parseBody(const uint8_t* a_pData, uint32_t a_Size,
                          std::unique_ptr<uint8_t[]>& a_rEeprom, uint32_t& a_rEepromLength,
                          nQZQUOBES100::tStatus* a_pStatus);

    // A hexadecimal number as "%hX" reads it (leading blanks, a sign, an optional "0x"); false
    // when there is none.
    static bool readHex16(const std::string& a_Text, uint16_t& a_rValue);
};

} // namespace nQZPXISYSEXPERT_4_0_1
