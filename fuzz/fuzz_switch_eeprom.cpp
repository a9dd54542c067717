// Fuzzes the switch-EEPROM section parser over payloads exactly as long as the input, so that
// any read past the end is caught: a field read gives the text between its key and the next
// CR LF or changes nothing, a body that decodes gives exactly "EepromSize::" bytes that encode
// and decode to themselves, and a refusal changes no output. Built sections (mode bit 0) carry
// the rest of the input as their EEPROM image, Base64-encoded by libb64 and with line breaks as
// the mode chooses; their fields and body must read back as written.
//
// Input: one mode byte, then the payload or the EEPROM image.
#include "source/features/firmware/tSwitchEepromImageParser.h"

#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzSeeds.h"

#include "platform/wintypes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
#include <b64/cdecode.h>
#include <b64/cencode.h>
}

namespace {

using qzfuzz::check;

namespace sys = nQZPXISYSEXPERT_4_0_1;
using tParser = sys::tSwitchEepromImageParser;
using nQZQUOBES100::tStatus;
using namespace std::string_view_literals;

// Every key is tried on every payload, raw or built, whether or not the text holds it.
const char* const kKeys[] = {tParser::kVendorIdKey,     tParser::kDeviceIdKey,
                             tParser::kAnchorKey,       tParser::kTraversalMapKey,
                             tParser::kUpdateMethodKey, tParser::kHeaderVersionKey,
                             tParser::kEepromSizeKey};

// The first byte of each seed is the mode: \0 passes the rest on as a raw payload, while \1, \3
// and \5 build a section from it. The sv suffix matters, because a view made from a plain C string
// would end at the leading NUL and leave the raw seeds empty.
const std::string_view kSeeds[] = {
    "\0VID::0x10B5\r\nPID::0x8724\r\nAnchor::Link2ParentBridge\r\nTraversalMap::f0,d1\r\n"
    "UpdateMethod::2\r\nHeaderVersion::1\r\nEepromSize::4\r\n\r\nAAECAw==\r\n"sv,
    "\0HeaderVersion::2\r\nEepromSize::0\r\n\r\n"sv,
    "\0EepromSize::0x10\r\nHeaderVersion:: +1\r\n\r\nAAECAwQFBgcICQoLDA0ODw"sv,
    "\0EepromSize::99999999999\r\nHeaderVersion::1\r\n\r\n===\r\n"sv,
    "\0VID::\r\nPID::0x\r\nUpdateMethod::-1\r\nEepromSize::3\r\nHeaderVersion::1"sv,
    "\1\x10\xB5\x87\x24\x02\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09"sv,
    "\3\xFF\xFF\xFF\xFF\xFF\xFF"sv,
    "\5 some EEPROM image that is longer than one line of Base64 text, "
    "so that the encoder breaks it"sv,
};

std::string encode(std::string_view a_bytes, bool a_crLf) {
    // Base64 writes four characters for three bytes, so twice the size leaves room for the line
    // breaks, and the 16 spare bytes cover the padding and final newline of a very short image.
    std::string l_text(a_bytes.size() * 2 + 16, '\0');
    base64_encodestate l_state;
    base64_init_encodestate(&l_state);
    int l_length = base64_encode_block(a_bytes.data(), static_cast<int>(a_bytes.size()),
                                       l_text.data(), &l_state);
    l_length += base64_encode_blockend(l_text.data() + l_length, &l_state);
    l_text.resize(static_cast<size_t>(l_length));
    if (!a_crLf) {
        return l_text;
    }
    std::string l_crLf;
    // libb64 breaks lines with a lone LF, so a CR goes in before each one.
    for (const char l_char : l_text) {
        if (l_char == '\n') {
            l_crLf += '\r';
        }
        l_crLf += l_char;
    }
    return l_crLf;
}

std::string decode(std::string_view a_text) {
    std::string l_bytes(a_text.size(), '\0');
    base64_decodestate l_state;
    base64_init_decodestate(&l_state);
    // The argument is evaluated first, so the bytes are already in the full-length buffer when
    // resize cuts it to the decoded count. Decoding never yields more bytes than there are
    // characters.
    l_bytes.resize(static_cast<size_t>(base64_decode_block(
        a_text.data(), static_cast<int>(a_text.size()), l_bytes.data(), &l_state)));
    return l_bytes;
}

void checkFields(const uint8_t* a_pData, uint32_t a_Size) {
    const std::string_view l_payload(reinterpret_cast<const char*>(a_pData), a_Size);
    for (const char* l_pKey : kKeys) {
        tStatus l_status;
        // A marker text that a refused read must leave in place.
        std::string l_value = "unchanged";
        tParser::getString(a_pData, a_Size, l_pKey, l_value, &l_status);
        const size_t l_at = l_payload.find(l_pKey);
        if (l_status.isError()) {
            check(l_status.code == KZ_E_FW_CHECKSUM && l_value == "unchanged");
        } else {
            // The value must follow the first occurrence of the key and stop at the first CR LF
            // after it. For "VID::0x10B5" and CR LF at offset 0, with the key "VID::", the eight
            // characters from offset 5 must be "0x10B5" and CR LF. An empty field therefore has to
            // be refused, as does one with no line end. The npos test comes first because adding
            // the key length to npos would wrap around.
            check(l_at != std::string_view::npos && !l_value.empty() &&
                  l_value.find("\r\n") == std::string::npos &&
                  l_payload.substr(l_at + std::strlen(l_pKey), l_value.size() + 2) ==
                      l_value + "\r\n");
        }
        tStatus l_numberStatus;
        uint32_t l_number = 0xDEADBEEF;
        tParser::getU32(a_pData, a_Size, l_pKey, l_number, &l_numberStatus);
        // Unlike the text read, the numeric read may also refuse with KZ_E_INVALID_VALUE. A
        // successful number is not compared with anything here.
        if (l_numberStatus.isError()) {
            check((l_numberStatus.code == KZ_E_FW_CHECKSUM ||
                   l_numberStatus.code == KZ_E_INVALID_VALUE) &&
                  l_number == 0xDEADBEEF);
        }
        // A status that holds an error keeps the outputs.
        if (l_numberStatus.isError()) {
            const std::string l_kept = l_value;
            tParser::getString(a_pData, a_Size, l_pKey, l_value, &l_numberStatus);
            check(l_value == l_kept);
        }
        uint16_t l_hex = 0xBEEF;
        // When the field was not read, l_value is still "unchanged", so the hex reader also meets
        // text that came from no field.
        if (!tParser::readHex16(l_value, l_hex)) {
            check(l_hex == 0xBEEF);
        }
    }
}

// The body's outputs: on success the declared size and bytes that survive another encoding.
// Empty when refused.
std::vector<uint8_t> checkBody(const uint8_t* a_pData, uint32_t a_Size) {
    std::unique_ptr<uint8_t[]> l_pEeprom;
    uint32_t l_length = 0xDEADBEEF;
    tStatus l_status;
    tParser::parseBody(a_pData, a_Size, l_pEeprom, l_length, &l_status);
    if (l_status.isError()) {
        check(l_pEeprom == nullptr && l_length == 0xDEADBEEF &&
              (l_status.code == KZ_E_FW_CHECKSUM || l_status.code == KZ_E_INVALID_VALUE ||
               l_status.code == KZ_E_FW_FORMAT));
        return {};
    }
    tStatus l_sizeStatus;
    uint32_t l_declared = 0;
    tParser::getU32(a_pData, a_Size, tParser::kEepromSizeKey, l_declared, &l_sizeStatus);
    // A declared size of 0 is accepted with or without a buffer; any other size needs one.
    check(!l_sizeStatus.isError() && l_declared == l_length && (l_length == 0 || l_pEeprom));
    const std::string_view l_bytes(reinterpret_cast<const char*>(l_pEeprom.get()), l_length);
    check(decode(encode(l_bytes, false)) == l_bytes);
    // A body of size 0 gives an empty vector too, so an empty result alone does not tell a refusal
    // from a success.
    return std::vector<uint8_t>(l_pEeprom.get(), l_pEeprom.get() + l_length);
}

// A section written from the image: VID and PID from its first bytes, the method from the third.
std::string buildSection(std::string_view a_image, uint8_t a_mode) {
    // Bytes past the end of the image count as 0, so even an empty image fills every field. The 0u
    // makes the result unsigned int, as the %X, %x and %u conversions below expect.
    const auto l_byte = [&](size_t a_at) {
        return a_at < a_image.size() ? static_cast<unsigned char>(a_image[a_at]) : 0u;
    };
    char l_header[256];
    // The image 10 B5 87 24 02 00 01 gives VID 0x10B5, PID 0x8724, Link3 (2 % 4 + 1), d0, method 2
    // and size 7. Mode bit 2 drops the 0x of the PID, which is also written unpadded and in lower
    // case, unlike the VID. With the image below 64 KiB the header stays near 130 characters, well
    // within the buffer.
    std::snprintf(l_header, sizeof l_header,
                  "VID::0x%04X\r\nPID::%s%x\r\nAnchor::Link%uParentBridge\r\nTraversalMap::d%u\r\n"
                  "UpdateMethod::%u\r\nHeaderVersion::1\r\nEepromSize::%u\r\n\r\n",
                  l_byte(0) << 8 | l_byte(1), (a_mode & 4) != 0 ? "" : "0x",
                  l_byte(2) << 8 | l_byte(3), l_byte(4) % 4 + 1, l_byte(5) % 32, l_byte(4),
                  static_cast<unsigned>(a_image.size()));
    return l_header + encode(a_image, (a_mode & 2) != 0);
}

std::unique_ptr<uint8_t[]> exactCopy(std::string_view a_bytes) {
    // An empty view still gets one byte of storage, though the caller passes on a size of 0.
    std::unique_ptr<uint8_t[]> l_pCopy(new uint8_t[a_bytes.empty() ? 1 : a_bytes.size()]);
    std::memcpy(l_pCopy.get(), a_bytes.data(), a_bytes.size());
    return l_pCopy;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".bin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    // An empty input has no mode byte, and the upper limit keeps the lengths within the int that
    // libb64 takes.
    if (a_size == 0 || a_size > 1 << 16) {
        return 0;
    }
    const uint8_t l_mode = a_data[0];
    const std::string_view l_rest(reinterpret_cast<const char*>(a_data) + 1, a_size - 1);
    if ((l_mode & 1) == 0) {
        const std::unique_ptr<uint8_t[]> l_pPayload = exactCopy(l_rest);
        const auto l_size = static_cast<uint32_t>(l_rest.size());
        checkFields(l_pPayload.get(), l_size);
        // A raw payload has no expected image, so the result is dropped and only the checks inside
        // count.
        checkBody(l_pPayload.get(), l_size);
        return 0;
    }
    const std::string l_section = buildSection(l_rest, l_mode);
    const std::unique_ptr<uint8_t[]> l_pPayload = exactCopy(l_section);
    const auto l_size = static_cast<uint32_t>(l_section.size());
    checkFields(l_pPayload.get(), l_size);
    // A built section must give back the whole image, whichever line breaks its Base64 text has.
    check(checkBody(l_pPayload.get(), l_size) ==
          std::vector<uint8_t>(l_rest.begin(), l_rest.end()));
    // The same zero default as in buildSection, so a short image expects what its header says: the
    // single byte 10 gives VID 0x1000 and PID 0.
    const auto l_byte = [&](size_t a_at) {
        return a_at < l_rest.size() ? static_cast<unsigned char>(l_rest[a_at]) : 0u;
    };
    tStatus l_status;
    std::string l_text;
    uint16_t l_id = 0;
    // One status serves all three reads. Each is checked before the next, since a status that
    // holds an error would keep the old outputs.
    tParser::getString(l_pPayload.get(), l_size, tParser::kVendorIdKey, l_text, &l_status);
    check(!l_status.isError() && tParser::readHex16(l_text, l_id) &&
          l_id == (l_byte(0) << 8 | l_byte(1)));
    // The PID must read with or without 0x and with fewer than four digits: bytes 00 0A are
    // written as "a" or "0xa" and must give 10.
    tParser::getString(l_pPayload.get(), l_size, tParser::kDeviceIdKey, l_text, &l_status);
    check(!l_status.isError() && tParser::readHex16(l_text, l_id) &&
          l_id == (l_byte(2) << 8 | l_byte(3)));
    uint32_t l_method = 0;
    tParser::getU32(l_pPayload.get(), l_size, tParser::kUpdateMethodKey, l_method, &l_status);
    check(!l_status.isError() && l_method == l_byte(4));
    return 0;
}
