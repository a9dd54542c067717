/*
 * Checks the helpers that read a firmware image in memory: the CRC, the text search, the header
 * values and the bounds of a section's data. The tables of small images fix the edge rules, above
 * all that a match or a section's data must have at least one byte behind it. Failures show in two
 * ways, as a code in the status and as a result that is either the image size or the caller's
 * unchanged value. A status that already holds an error makes the search, value and section end
 * calls give up at once, so the tests clear it or take a new one between calls.
 */
#include "deps/firmwareimage/firmwareImageUtils.h"

#include "platform/wintypes.h"

#include "tests/support/FirmwareImageBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

namespace fiu = nQZPXISYSEXPERT_4_0_1::firmwareImageUtils;
using nQZQUOBES100::tStatus;

const uint8_t* bytesOf(const std::string& a_text) {
    return reinterpret_cast<const uint8_t*>(a_text.data());
}
uint32_t sizeOf(const std::string& a_text) {
    return static_cast<uint32_t>(a_text.size());
}

// A status that fails before the tested call. The code -7 differs from the codes these tests
// expect of the helpers, so finding it afterwards shows that it was not overwritten.
tStatus heldError() {
    tStatus l_status;
    l_status.setCode(-7, "vorbex", "held", 1);
    return l_status;
}

// The CRC as the format describes it: a table for most-significant-bit-first processing.
uint32_t referenceCrc(const std::string& a_bytes) {
    // Entry i is what the byte i leaves behind after its eight bits have been shifted out at the
    // top.
    uint32_t l_table[256];
    for (uint32_t l_i = 0; l_i < 256; ++l_i) {
        uint32_t l_entry = l_i << 24;
        for (int l_bit = 0; l_bit < 8; ++l_bit) {
            // The bit leaving at the top decides whether the polynomial is applied. For entry 1,
            // seven shifts move 0x01000000 to 0x80000000, and the eighth leaves 0x1EDC6F41.
            l_entry = (l_entry & 0x80000000u) ? (l_entry << 1) ^ 0x1EDC6F41u : l_entry << 1;
        }
        l_table[l_i] = l_entry;
    }
    // Starting from all ones and inverting at the end makes the CRC of no bytes 0, as the test
    // expects of imageCrc(nullptr, 0).
    uint32_t l_crc = 0xFFFFFFFFu;
    for (const char l_char : a_bytes) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed, and the
        // index would run far outside the 256 entries.
        l_crc = (l_crc << 8) ^ l_table[(l_crc >> 24) ^ static_cast<uint8_t>(l_char)];
    }
    return ~l_crc;
}

TEST(ImageCrcTest, CheckValuesAndTheTableAlgorithm) {
    EXPECT_EQ(fiu::imageCrc(bytesOf("123456789"), 9), 0x05440F15u);
    EXPECT_EQ(fiu::imageCrc(nullptr, 0), 0u);
    EXPECT_EQ(fiu::imageCrc(bytesOf("x"), 0), 0u);

    // The fixed seed gives the same bytes on each run, so a mismatch can be repeated.
    std::mt19937 l_random(15);
    for (const uint32_t l_size : {1u, 3u, 64u, 1000u, 4099u}) {
        std::string l_bytes(l_size, '\0');
        for (char& l_byte : l_bytes) {
            l_byte = static_cast<char>(l_random());
        }
        EXPECT_EQ(fiu::imageCrc(bytesOf(l_bytes), l_size), referenceCrc(l_bytes)) << l_size;
    }
}

TEST(FindTextTest, FindsOnlyTextsFollowedByAByte) {
    const std::string l_image = "abcabc";
    struct tCase {
        uint32_t start;
        const char* text;
        uint32_t found; // the size when not found
    };
    // A match at p counts only if p plus the text length is below 6. "c" from 3 is at 5, and 5 + 1
    // = 6 is refused; the empty text at 5 passes, but at 6 it does not. A start behind the end,
    // such as 9, still answers 6.
    const tCase l_cases[] = {
        {0, "abc", 0},     {1, "abc", 6}, // "abc" at 3 ends at the last byte
        {0, "bc", 1},      {2, "bc", 6},  {0, "c", 2}, {3, "c", 6}, {0, "abcabc", 6},
        {0, "abcabcx", 6}, {9, "a", 6},   {0, "", 0},  {5, "", 5},  {6, "", 6},
    };
    for (const tCase& l_case : l_cases) {
        tStatus l_status;
        EXPECT_EQ(
            fiu::findText(bytesOf(l_image), sizeOf(l_image), l_case.start, l_case.text, &l_status),
            l_case.found)
            << l_case.text << " from " << l_case.start;
        // The size can stand for "not found" because a found text has a byte behind it and so
        // begins before 6.
        EXPECT_EQ(l_status.code, l_case.found == 6 ? -52012 : 0) << l_case.text;
    }
}

TEST(FindTextTest, NullArgumentsAndAHeldError) {
    const std::string l_image = "abcdef";
    tStatus l_status;
    EXPECT_EQ(fiu::findText(nullptr, 6, 0, "a", &l_status), 6u);
    EXPECT_EQ(l_status.code, -52005);
    // Both null cases expect the same code, so without this the second check would pass on the
    // error left by the first.
    l_status.clear();
    EXPECT_EQ(fiu::findText(bytesOf(l_image), 6, 0, nullptr, &l_status), 6u);
    EXPECT_EQ(l_status.code, -52005);

    // "a" is the first byte of the image, so the answer 6 shows that no search took place.
    tStatus l_held = heldError();
    EXPECT_EQ(fiu::findText(bytesOf(l_image), 6, 0, "a", &l_held), 6u);
    EXPECT_EQ(l_held.code, -7);
    // Without a status the search still works.
    EXPECT_EQ(fiu::findText(bytesOf(l_image), 6, 0, "cd", nullptr), 2u);
}

TEST(HeaderValueTest, ValuesByFirstOccurrence) {
    struct tCase {
        const char* image;
        const char* key;
        const char* value;
    };
    // The value runs from the key to the next line feed, less the one character before it, which
    // is normally the carriage return. With no character between key and line feed the value is
    // empty.
    const tCase l_cases[] = {
        {"FileCRC::12\r\nFileFormat::2\r\n\r\n", "FileFormat::", "2"},
        {"FileFormat::3\r\nFileFormat::4\r\n", "FileFormat::", "3"},
        // Anywhere in the image, not only in the header.
        {"A::1\r\n\r\nHardwareTarget::x\r\nKey::deep\r\nrest", "Key::", "deep"},
        {"Key::\nx", "Key::", ""},
        {"Key::\r\nx", "Key::", ""},
        // A line ended by a line feed alone loses its last character.
        {"Key::abc\nx", "Key::", "ab"},
        {"Key::a b,c\r\nx", "Key::", "a b,c"},
    };
    for (const tCase& l_case : l_cases) {
        const std::string l_image = l_case.image;
        // A value from before the call, to show that it is replaced, even by an empty one.
        std::string l_value = "old";
        tStatus l_status;
        fiu::getHeaderValue(bytesOf(l_image), sizeOf(l_image), l_case.key, l_value, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_case.image;
        EXPECT_EQ(l_value, l_case.value) << l_case.image;
    }
}

TEST(HeaderValueTest, FailuresLeaveTheValue) {
    struct tCase {
        const char* image;
        const char* key;
        int32_t code;
    };
    // Two rules meet here: the key needs a byte behind it, and so does the line feed that ends the
    // value. "Key::abc\n" has its line feed at the last byte and therefore fails.
    const tCase l_cases[] = {
        {"FileCRC::1\r\n\r\n", "FileFormat::", -52012},
        // No line feed behind the key, or only as the last byte.
        {"Key::abc", "Key::", -52012},
        {"Key::abc\n", "Key::", -52012},
        // The key must be followed by a byte.
        {"xKey::", "Key::", -52012},
        {"Key::1\r\n", nullptr, -52005},
    };
    for (const tCase& l_case : l_cases) {
        const std::string l_image = l_case.image;
        std::string l_value = "old";
        tStatus l_status;
        fiu::getHeaderValue(bytesOf(l_image), sizeOf(l_image), l_case.key, l_value, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.image;
        EXPECT_EQ(l_value, "old") << l_case.image;
    }
    std::string l_value = "old";
    tStatus l_status;
    fiu::getHeaderValue(nullptr, 4, "Key::", l_value, &l_status);
    EXPECT_EQ(l_status.code, -52005);
    tStatus l_held = heldError();
    // The 9 is the exact length of the text. The temporary string lives until the end of the call,
    // so the pointer into it stays valid.
    fiu::getHeaderValue(bytesOf("Key::1\r\nx"), 9, "Key::", l_value, &l_held);
    EXPECT_EQ(l_value, "old");
    EXPECT_EQ(l_held.code, -7);
}

TEST(SectionTest, OffsetsOfEachSectionRelativeToItsPart) {
    const std::string l_image = qztest::FirmwareImageBuilder()
                                    .section("PXIeChassisMicro", "0123456789", {{"Key::", "value"}})
                                    .section("BrelEPeripheral", "ab")
                                    .build();
    const size_t l_first = l_image.find("0123456789");
    const size_t l_second = l_image.find("HardwareTarget::BrelEPeripheral");

    // One status serves all calls of this test; a failure in an early one is still there at the
    // last check.
    tStatus l_status;
    uint32_t l_offset = 0;
    fiu::getSectionDataOffset(bytesOf(l_image), sizeOf(l_image), l_offset, &l_status);
    EXPECT_EQ(l_offset, l_first);
    EXPECT_EQ(fiu::getSectionEnd(bytesOf(l_image), sizeOf(l_image), &l_status), l_first + 10);
    // The next section follows the data without a gap, so the end of one section is where the rest
    // of the image can be cut off and read in the same way.
    EXPECT_EQ(l_second, l_first + 10);

    const std::string l_rest = l_image.substr(l_second);
    // Offsets count from the pointer passed in, here the start of the second section and not of
    // the whole image.
    fiu::getSectionDataOffset(bytesOf(l_rest), sizeOf(l_rest), l_offset, &l_status);
    EXPECT_EQ(l_rest.substr(l_offset, 2), "ab");
    EXPECT_EQ(fiu::getSectionEnd(bytesOf(l_rest), sizeOf(l_rest), &l_status), l_offset + 2);
    EXPECT_EQ(l_status.code, 0);
}

TEST(SectionTest, MalformedSections) {
    struct tCase {
        const char* name;
        std::string image;
        int32_t code;
    };
    // A section needs the target, then the count, then an empty line, then the data with a byte
    // behind it. In "huge count" the data starts at 44, and 44 + 4294967295 in 32 bits would be
    // 43, which looks like a place inside the 46 bytes.
    const tCase l_cases[] = {
        {"no target", "ByteCount::1\r\n\r\nxx", -52012},
        {"no count", "HardwareTarget::t\r\n\r\nxx", -52012},
        {"count before the target", "ByteCount::1\r\n\r\nHardwareTarget::t\r\nxx", -52012},
        {"no number", "HardwareTarget::t\r\nByteCount::\r\n\r\nxx",
         static_cast<int32_t>(KZ_E_INVALID_VALUE)},
        {"sign only", "HardwareTarget::t\r\nByteCount::-\r\n\r\nxx",
         static_cast<int32_t>(KZ_E_INVALID_VALUE)},
        {"no empty line", "HardwareTarget::t\r\nByteCount::1\r\nxx", -52012},
        {"empty line at the end", "HardwareTarget::t\r\nByteCount::0\r\n\r\n", -52012},
        {"data to the last byte", "HardwareTarget::t\r\nByteCount::2\r\n\r\nxx", -52012},
        {"count past the end", "HardwareTarget::t\r\nByteCount::9\r\n\r\nxx", -52012},
        // Offset + count must not wrap around 32 bits.
        {"huge count", "HardwareTarget::t\r\nByteCount::4294967295\r\n\r\nxx", -52012},
        {"clamped count", "HardwareTarget::t\r\nByteCount::99999999999999\r\n\r\nxx", -52012},
    };
    for (const tCase& l_case : l_cases) {
        tStatus l_status;
        // No case has its data at 77, so finding it afterwards proves that a failure leaves the
        // offset alone.
        uint32_t l_offset = 77;
        fiu::getSectionDataOffset(bytesOf(l_case.image), sizeOf(l_case.image), l_offset, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.name;
        EXPECT_EQ(l_offset, 77u) << l_case.name;
        // The error of the first call would otherwise be held, and getSectionEnd would not be
        // tested on its own.
        l_status.clear();
        EXPECT_EQ(fiu::getSectionEnd(bytesOf(l_case.image), sizeOf(l_case.image), &l_status),
                  l_case.image.size())
            << l_case.name;
        EXPECT_EQ(l_status.code, l_case.code) << l_case.name;
    }

    // One byte behind the data is enough; white space before the count is skipped.
    const std::string l_image = "HardwareTarget::t\r\nByteCount:: 2\r\n\r\nxx\r";
    tStatus l_status;
    // The data starts at 36 and has 2 bytes, so it ends at 38, the position of the last carriage
    // return in an image of 39 bytes.
    EXPECT_EQ(fiu::getSectionEnd(bytesOf(l_image), sizeOf(l_image), &l_status), l_image.size() - 1);
    EXPECT_EQ(l_status.code, 0);

    tStatus l_held = heldError();
    // The image is the valid one from above; the size comes back only because of the held error.
    EXPECT_EQ(fiu::getSectionEnd(bytesOf(l_image), sizeOf(l_image), &l_held), l_image.size());
    EXPECT_EQ(fiu::getSectionEnd(nullptr, 5, &l_status), 5u);
    EXPECT_EQ(l_status.code, -52005);
}

} // namespace
