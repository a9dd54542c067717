/*
 * Reads a section made of "key::value" lines, an empty line and a Base64 body, and turns the body
 * into the bytes of the EEPROM. Each key is searched from the start of the payload, so the order
 * of the lines does not matter. Numbers are built on the text lookup, and the body is decoded
 * after the header version has been accepted. No state is kept between calls; errors travel in the
 * caller's status, which also makes later calls skip their work.
 */
#include "source/features/firmware/tSwitchEepromImageParser.h"

#include "platform/crt.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <new>
#include <string_view>

extern "C" {
#include <b64/cdecode.h>
}

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";
// The block decoder counts in int; longer bodies go through it in pieces.
constexpr uint32_t kDecodeChunk = 1u << 30;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

// A null pointer becomes an empty view whatever the size says, so a lookup in it fails as a
// missing key instead of reading through null.
std::string_view viewOf(const uint8_t* a_pData, uint32_t a_Size) {
    return a_pData == nullptr ? std::string_view()
                              : std::string_view(reinterpret_cast<const char*>(a_pData), a_Size);
}

// A number as "%u" (base 10) or "%x" (base 16) reads it: blanks, a sign, for base 16 an
// optional "0x", digits; the 32-bit runtime's clamping.
bool readNumber(std::string_view a_text, int a_base, uint32_t& a_rValue) {
    const qzplat::tNumberScan l_scan =
        qzplat::scanNumber(a_text.data(), a_text.data() + a_text.size(), a_base);
    // It is enough that a number was found; text behind the digits is ignored, unlike in an
    // anchor.
    if (!l_scan.found) {
        return false;
    }
    a_rValue = qzplat::unsignedOf(l_scan);
    return true;
}

} // namespace

void tSwitchEepromImageParser::getString(const uint8_t* a_pData, uint32_t a_Size,
                                         const char* a_pKey, std::string& a_rValue,
                                         tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    const std::string_view l_payload = viewOf(a_pData, a_Size);
    const std::string_view l_key = a_pKey != nullptr ? a_pKey : "";
    // Searching for an empty key would succeed at position 0, so it is treated as absent.
    const size_t l_at = l_key.empty() ? std::string_view::npos : l_payload.find(l_key);
    if (l_at == std::string_view::npos) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    const size_t l_start = l_at + l_key.size();
    // For "VID::1234" and CR LF at the start of the payload, l_start is 5 and l_end is 9, which
    // gives "1234".
    const size_t l_end = l_payload.find(kLineEnd, l_start);
    if (l_end == std::string_view::npos || l_end == l_start) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    try {
        a_rValue.assign(l_payload.substr(l_start, l_end - l_start));
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void tSwitchEepromImageParser::getU32(const uint8_t* a_pData, uint32_t a_Size, const char* a_pKey,
                                      uint32_t& a_rValue, tStatus* a_pStatus) {
    std::string l_text;
    getString(a_pData, a_Size, a_pKey, l_text, a_pStatus);
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    const std::string_view l_view = l_text;
    const bool l_hex = l_view.substr(0, 2) == "0x";
    uint32_t l_value = 0;
    // "0x20" is read from "20" in base 16 and gives 32; "32" is read in base 10 and gives the
    // same.
    if (!readNumber(l_hex ? l_view.substr(2) : l_view, l_hex ? 16 : 10, l_value)) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    a_rValue = l_value;
}

void tSwitchEepromImageParser::parseBody(const uint8_t* a_pData, uint32_t a_Size,
                                         std::unique_ptr<uint8_t[]>& a_rEeprom,
                                         uint32_t& a_rEepromLength, tStatus* a_pStatus) {
    uint32_t l_headerVersion = 0;
    uint32_t l_eepromSize = 0;
    // Both reads accept a null status, so one test after them is sufficient.
    getU32(a_pData, a_Size, kHeaderVersionKey, l_headerVersion, a_pStatus);
    getU32(a_pData, a_Size, kEepromSizeKey, l_eepromSize, a_pStatus);
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    if (l_headerVersion != kHeaderVersion) {
        record(a_pStatus, KZ_E_FW_FORMAT, __LINE__);
        return;
    }
    const std::string_view l_payload = viewOf(a_pData, a_Size);
    // The first empty line ends the header. Found at position 90, it puts the start of the body at
    // 94.
    const size_t l_blank = l_payload.find(kEmptyLine);
    if (l_blank == std::string_view::npos) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    const std::string_view l_body = l_payload.substr(l_blank + kEmptyLine.size());
    // Base64 never decodes to more bytes than it has characters.
    std::unique_ptr<uint8_t[]> l_pBuffer(new (std::nothrow) uint8_t[l_body.size()]);
    if (l_pBuffer == nullptr) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    // The state carries an unfinished group of four characters from one piece to the next, so a
    // piece may end anywhere in the text.
    base64_decodestate l_state;
    base64_init_decodestate(&l_state);
    size_t l_decoded = 0;
    for (size_t l_pos = 0; l_pos < l_body.size(); l_pos += kDecodeChunk) {
        const size_t l_count = std::min<size_t>(kDecodeChunk, l_body.size() - l_pos);
        // The decoder returns the bytes it wrote for this piece, and their running sum is where
        // the next piece continues in the buffer.
        l_decoded += static_cast<size_t>(
            base64_decode_block(l_body.data() + l_pos, static_cast<int>(l_count),
                                reinterpret_cast<char*>(l_pBuffer.get()) + l_decoded, &l_state));
    }
    // The body "QUJD" decodes to 3 bytes, so the size line must say 3. An empty body skips the
    // loop and passes only with a size of 0.
    if (l_decoded != l_eepromSize) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    // Past the last check, so a caller's earlier buffer is replaced only by a complete image,
    // which the caller then owns.
    a_rEeprom = std::move(l_pBuffer);
    a_rEepromLength = static_cast<uint32_t>(l_decoded);
}

bool tSwitchEepromImageParser::readHex16(const std::string& a_Text, uint16_t& a_rValue) {
    uint32_t l_value = 0;
    if (!readNumber(a_Text, 16, l_value)) {
        return false;
    }
    // Keeps the low 16 bits: "12345" gives 0x2345.
    a_rValue = static_cast<uint16_t>(l_value);
    return true;
}

} // namespace nQZPXISYSEXPERT_4_0_1
