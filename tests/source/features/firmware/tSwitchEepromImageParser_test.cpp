/*
 * Exercises the parser that pulls settings and the EEPROM bytes out of a switch payload, a run of
 * "Key::value" lines, an empty line and a base64 body. Text, number and body reading are tested
 * separately with literal payloads passed as pointer and size. Outputs are preset to recognizable
 * values, because a refused call has to leave them untouched as well as report its code. The
 * parsing functions share the status convention that an error already held makes them do nothing.
 */
#include "source/features/firmware/tSwitchEepromImageParser.h"

#include "tests/support/FailingNothrowNew.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nQZPXISYSEXPERT_4_0_1::tSwitchEepromImageParser;
using nQZQUOBES100::tStatus;

constexpr int32_t kChecksum = static_cast<int32_t>(KZ_E_FW_CHECKSUM);
constexpr int32_t kInvalidValue = static_cast<int32_t>(KZ_E_INVALID_VALUE);
constexpr int32_t kFormat = static_cast<int32_t>(KZ_E_FW_FORMAT);

// Points into the caller's text without copying, so the string has to outlive the call that uses
// the pointer.
const uint8_t* bytes(const std::string& a_text) {
    return reinterpret_cast<const uint8_t*>(a_text.data());
}
uint32_t sizeOf(const std::string& a_text) {
    return static_cast<uint32_t>(a_text.size());
}

struct tStringCase {
    const char* name;
    std::string payload;
    const char* key;
    int32_t code;
    const char* value;
};

TEST(SwitchEepromParser, GetString) {
    // A value counts only if it has at least one character and ends in "\r\n"; a line feed alone
    // is not enough. With a repeated key the first line wins. The refusals share one code, and
    // "kept" shows that the output is written on success only.
    const tStringCase l_cases[] = {
        {"value", "VID::1B4B\r\nPID::0001\r\n", "PID::", 0, "0001"},
        {"first occurrence", "A::1\r\nA::2\r\n", "A::", 0, "1"},
        {"absent", "VID::1B4B\r\n", "PID::", kChecksum, "kept"},
        {"key longer than payload", "VID", "VID::", kChecksum, "kept"},
        {"no line end", "VID::1B4B", "VID::", kChecksum, "kept"},
        {"line feed alone", "VID::1B4B\n", "VID::", kChecksum, "kept"},
        {"empty value", "VID::\r\nPID::1\r\n", "VID::", kChecksum, "kept"},
        {"empty payload", "", "VID::", kChecksum, "kept"},
    };
    for (const tStringCase& l_case : l_cases) {
        tStatus l_status;
        std::string l_value = "kept";
        tSwitchEepromImageParser::getString(bytes(l_case.payload), sizeOf(l_case.payload),
                                            l_case.key, l_value, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.name;
        EXPECT_EQ(l_value, l_case.value) << l_case.name;
    }
    // The search stays inside the given size.
    const std::string l_payload = "VID::12\r\n";
    tStatus l_status;
    std::string l_value;
    tSwitchEepromImageParser::getString(bytes(l_payload), 8, "VID::", l_value, &l_status);
    EXPECT_EQ(l_status.code, kChecksum);
}

TEST(SwitchEepromParser, GetU32) {
    // The preset 7 tells a refused text from a number that was read. Decimal reading skips a
    // leading blank and stops at the first other character, so " 17tail" gives 17; too large a
    // number becomes 0xFFFFFFFF without an error. After "0x" at least one hexadecimal digit must
    // follow.
    const struct {
        const char* text;
        int32_t code;
        uint32_t value;
    } l_cases[] = {
        {"2", 0, 2},
        {"0x2", 0, 2},
        {"0x1F", 0, 0x1F},
        {" 17tail", 0, 17},
        {"4294967295", 0, 0xFFFFFFFF},
        {"99999999999", 0, 0xFFFFFFFF},
        {"0x", kInvalidValue, 7},
        {"0xZZ", kInvalidValue, 7},
        {"two", kInvalidValue, 7},
        {"0X2", 0, 0}, // only a lower-case "0x" makes it hexadecimal: "%u" reads the 0
    };
    for (const auto& l_case : l_cases) {
        const std::string l_payload = std::string("UpdateMethod::") + l_case.text + "\r\n";
        tStatus l_status;
        uint32_t l_value = 7;
        tSwitchEepromImageParser::getU32(bytes(l_payload), sizeOf(l_payload),
                                         "UpdateMethod::", l_value, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.text;
        EXPECT_EQ(l_value, l_case.value) << l_case.text;
    }
}

// The prefix "0x" is optional and letter case does not matter. A text that is no number returns
// false and leaves the earlier value, here 0x10B5, in place.
TEST(SwitchEepromParser, ReadHex16) {
    uint16_t l_value = 0;
    EXPECT_TRUE(tSwitchEepromImageParser::readHex16("1b4B", l_value));
    EXPECT_EQ(l_value, 0x1B4B);
    EXPECT_TRUE(tSwitchEepromImageParser::readHex16("0x10B5", l_value));
    EXPECT_EQ(l_value, 0x10B5);
    EXPECT_FALSE(tSwitchEepromImageParser::readHex16("vendor", l_value));
    EXPECT_EQ(l_value, 0x10B5);
}

// Without the blank line the body follows the size line directly, so the parser finds no place
// where the header ends.
std::string payload(const std::string& a_headerVersion, const std::string& a_size,
                    const std::string& a_body, bool a_blankLine = true) {
    return "VID::10B5\r\nHeaderVersion::" + a_headerVersion + "\r\nEepromSize::" + a_size + "\r\n" +
           (a_blankLine ? "\r\n" : "") + a_body;
}

// The code and the decoded bytes of one parse, with "none" standing for no buffer.
struct tBody {
    int32_t code;
    std::string eeprom;
};

tBody parse(const std::string& a_payload) {
    tStatus l_status;
    std::unique_ptr<uint8_t[]> l_pEeprom;
    // A length that no test payload decodes to: if it is still there after a refusal, the parser
    // did not touch it.
    uint32_t l_length = 12345;
    tSwitchEepromImageParser::parseBody(bytes(a_payload), sizeOf(a_payload), l_pEeprom, l_length,
                                        &l_status);
    if (l_pEeprom == nullptr) {
        EXPECT_EQ(l_length, 12345u);
        return {l_status.code, "none"};
    }
    // Built with the length, since the decoded bytes begin with a zero that would end a C string.
    return {l_status.code, std::string(reinterpret_cast<const char*>(l_pEeprom.get()), l_length)};
}

TEST(SwitchEepromParser, ParseBody) {
    // "AAECAwQ=" is the bytes 0 to 4; the decoder skips line breaks.
    const std::string l_five("\0\1\2\3\4", 5);
    EXPECT_EQ(parse(payload("1", "5", "AAECAwQ=")).eeprom, l_five);
    // "AAEC" gives the bytes 0 to 2 and "AwQ=" gives 3 and 4, so the break between them must not
    // count toward the size of 5.
    EXPECT_EQ(parse(payload("1", "5", "AAEC\r\nAwQ=\r\n")).eeprom, l_five);
    // Version and size are read as numbers, not compared as text, so the hexadecimal forms are
    // equally good.
    EXPECT_EQ(parse(payload("0x1", "0x5", "AAECAwQ=")).eeprom, l_five);

    // The decoded size must equal the stated one exactly, in both directions. A missing key or
    // empty line gives kChecksum, while a key that is present but holds no number gives
    // kInvalidValue.
    const struct {
        const char* name;
        std::string payload;
        int32_t code;
    } l_refusals[] = {
        {"one byte more than the size", payload("1", "4", "AAECAwQ="), kChecksum},
        {"one byte less than the size", payload("1", "6", "AAECAwQ="), kChecksum},
        {"header version 2", payload("2", "5", "AAECAwQ="), kFormat},
        // The version is refused before the body is looked at.
        {"header version 2 without a body", payload("2", "5", "", false), kFormat},
        {"no empty line", payload("1", "5", "AAECAwQ=", false), kChecksum},
        {"no size", "HeaderVersion::1\r\n\r\nAAECAwQ=", kChecksum},
        {"no version", "EepromSize::5\r\n\r\nAAECAwQ=", kChecksum},
        {"size not a number", payload("1", "five", "AAECAwQ="), kInvalidValue},
    };
    for (const auto& l_case : l_refusals) {
        const tBody l_body = parse(l_case.payload);
        EXPECT_EQ(l_body.code, l_case.code) << l_case.name;
        EXPECT_EQ(l_body.eeprom, "none") << l_case.name;
    }
}

TEST(SwitchEepromParser, ParseBodyReportsExhaustedMemory) {
    const std::string l_payload = payload("1", "5", "AAECAwQ=");
    tStatus l_status;
    std::unique_ptr<uint8_t[]> l_pEeprom;
    uint32_t l_length = 0;
    {
        // The scope limits the failing allocations to the parse itself; the payload is built
        // before it and the checks run after it. The parser has to turn the failed allocation into
        // a code and leave the pointer null.
        qztest::ScopedNothrowNewFailure l_failure;
        tSwitchEepromImageParser::parseBody(bytes(l_payload), sizeOf(l_payload), l_pEeprom,
                                            l_length, &l_status);
    }
    EXPECT_EQ(l_status.code, -52000);
    EXPECT_EQ(l_pEeprom, nullptr);
}

TEST(SwitchEepromParser, AHeldErrorStopsEverything) {
    // Each of the three calls would succeed on this payload with a fresh status, so the kept
    // outputs are due to the held error alone. The same status passes through all of them, and
    // l_value serves first as the number and then as the length.
    const std::string l_payload = payload("1", "5", "AAECAwQ=");
    tStatus l_status;
    l_status.setCode(-9, "vorbex", "held", 1);
    std::string l_text = "kept";
    uint32_t l_value = 7;
    std::unique_ptr<uint8_t[]> l_pEeprom;
    tSwitchEepromImageParser::getString(bytes(l_payload), sizeOf(l_payload), "VID::", l_text,
                                        &l_status);
    tSwitchEepromImageParser::getU32(bytes(l_payload), sizeOf(l_payload), "EepromSize::", l_value,
                                     &l_status);
    tSwitchEepromImageParser::parseBody(bytes(l_payload), sizeOf(l_payload), l_pEeprom, l_value,
                                        &l_status);
    EXPECT_EQ(l_status.code, -9);
    EXPECT_EQ(l_text, "kept");
    EXPECT_EQ(l_value, 7u);
    EXPECT_EQ(l_pEeprom, nullptr);
}

} // namespace
