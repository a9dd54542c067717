/*
 * Checks the conversions between tStatus, with its fixed-size fields, and tQzJsonStatus, which
 * holds a code and a growable JSON text. One direction writes file, line and component as JSON
 * members; the other reads them back. Both respect what the destination already holds, so a true
 * result does not mean that the code was taken over. Most tests use tOwnedJsonStatus as the JSON
 * side; those that need a failing resize or an exact buffer build the record by hand.
 */
#include "foundation/status/statusBridge.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using nQZQUOBES100::tStatus;
using qztest::tOwnedJsonStatus;

TEST(StatusToJson, WritesFileLineAndComponent) {
    tStatus l_status;
    l_status.setCode(-52000, "vorbex", "pxidrivertools\\stringutil", 12);
    tOwnedJsonStatus l_json;
    EXPECT_TRUE(tStatusToJsonStatus(l_status, l_json.status));
    EXPECT_EQ(l_json->code, -52000);
    EXPECT_EQ(l_json.text(),
              "{\"file\":\"pxidrivertools\\\\stringutil\",\"line\":12,\"component\":\"vorbex\"}");
    EXPECT_EQ(l_json->capacity, 512u);
}

// One JSON record goes through success, warning, error and second error in turn, so each step
// depends on the state the previous one left. The calls return true throughout, even for -6, which
// is dropped because -5 is already held.
TEST(StatusToJson, FollowsThePrecedence) {
    tStatus l_success;
    tOwnedJsonStatus l_json;
    EXPECT_TRUE(tStatusToJsonStatus(l_success, l_json.status));
    EXPECT_EQ(l_json->code, 0);
    EXPECT_EQ(l_json->text, nullptr) << "a success record does nothing";

    tStatus l_warning;
    l_warning.setCode(1, "vorbex", "w.cpp", 1);
    EXPECT_TRUE(tStatusToJsonStatus(l_warning, l_json.status));
    tStatus l_error;
    l_error.setCode(-5, "", "", 0);
    EXPECT_TRUE(tStatusToJsonStatus(l_error, l_json.status));
    EXPECT_EQ(l_json->code, -5);
    EXPECT_EQ(l_json.text(), "{}") << "the warning's text is reset; empty fields write nothing";

    tStatus l_later;
    l_later.setCode(-6, "vorbex", "x.cpp", 2);
    EXPECT_TRUE(tStatusToJsonStatus(l_later, l_json.status));
    EXPECT_EQ(l_json->code, -5);
    EXPECT_EQ(l_json.text(), "{}");
}

// A size of 8 covers just the size and code fields, 4 bytes each, so the place fields must not be
// read. The text stays null here, unlike the "{}" that a full record with empty fields produces.
TEST(StatusToJson, ShortRecordCarriesOnlyItsCode) {
    tStatus l_short;
    l_short.size = 8;
    l_short.code = -52006;
    tOwnedJsonStatus l_json;
    EXPECT_TRUE(tStatusToJsonStatus(l_short, l_json.status));
    EXPECT_EQ(l_json->code, -52006);
    EXPECT_EQ(l_json->text, nullptr);
}

// Makes every attempt to get room for text fail, while the record's code can still be set.
bool refuseResize(tQzJsonStatus*, uint32_t) {
    return false;
}

TEST(StatusToJson, FalseWhenTheComponentCannotBeWritten) {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "f.cpp", 3);
    // Null text and capacity 0 mean that the first write has to call the resize callback.
    tQzJsonStatus l_json{0, 0, refuseResize, nullptr};
    EXPECT_FALSE(tStatusToJsonStatus(l_status, l_json));
    EXPECT_EQ(l_json.code, -1);

    tStatus l_fileOnly;
    l_fileOnly.setCode(-1, "", "f.cpp", 3);
    tQzJsonStatus l_other{0, 0, refuseResize, nullptr};
    // File and line are set here, yet the result is true: with an empty component, the refused
    // resize is not reported.
    EXPECT_TRUE(tStatusToJsonStatus(l_fileOnly, l_other)) << "no member was attempted";
}

TEST(JsonToStatus, ReadsThePlaceMembers) {
    tOwnedJsonStatus l_json;
    ASSERT_NE(qzStatusJsonReset(&l_json.status,
                                "{\"error_constant\":\"x\",\"file\":\"a\\\\b\\u00e9."
                                "cpp\",\"line\":4.9e1,\"component\":\"vorbex\"}"),
              nullptr);
    // The code is a field of the record and not a member of the text, so it is set separately.
    l_json->code = -52005;
    tStatus l_status;
    EXPECT_TRUE(jsonStatusToTStatus(l_json.status, l_status));
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_STREQ(l_status.file, "a\\b\xc3\xa9.cpp");
    EXPECT_STREQ(l_status.component, "vorbex");
    EXPECT_EQ(l_status.line, 49u);
}

TEST(JsonToStatus, CutsLongTextsAtRawCharacters) {
    // 150 raw characters whose last 100 begin with two backslashes (one escaped backslash).
    const std::string l_head(48, 'h');
    const std::string l_tail(98, 't');
    // The raw text is 48 + 2 + 2 + 98 = 150 characters. The last 100 are two backslashes and 98
    // times 't'; with the backslashes dropped, 98 remain.
    const std::string l_file = l_head + "\\\\" + "\\\\" + l_tail;
    ASSERT_EQ(l_file.size(), 150u);
    const std::string l_text =
        "{\"file\":\"" + l_file + "\",\"component\":\"abcdefgh\\u00e9xyz\",\"line\":-3}";
    tOwnedJsonStatus l_json;
    ASSERT_NE(qzStatusJsonReset(&l_json.status, l_text.c_str()), nullptr);
    l_json->code = 1;
    tStatus l_status;
    EXPECT_TRUE(jsonStatusToTStatus(l_json.status, l_status));
    EXPECT_EQ(l_status.code, 1);
    EXPECT_EQ(std::string(l_status.file), l_tail) << "leading backslashes of the cut are dropped";
    EXPECT_STREQ(l_status.component, "abcdefgh\\") << "9 raw characters, the cut escape as is";
    // A negative line wraps to unsigned: -3 becomes 4294967293.
    EXPECT_EQ(l_status.line, static_cast<uint32_t>(-3));
}

TEST(JsonToStatus, MissingMembersAndErrorsHeld) {
    tOwnedJsonStatus l_json;
    l_json->code = -7;
    tStatus l_status;
    EXPECT_TRUE(jsonStatusToTStatus(l_json.status, l_status));
    EXPECT_EQ(l_status.code, -7);
    EXPECT_STREQ(l_status.file, "");
    EXPECT_EQ(l_status.line, 0u);

    // l_status still holds -7 from above, so this second error must leave it alone while the call
    // succeeds.
    tOwnedJsonStatus l_later;
    ASSERT_TRUE(qzStatusSetError(&l_later.status, -8, nullptr));
    EXPECT_TRUE(jsonStatusToTStatus(l_later.status, l_status));
    EXPECT_EQ(l_status.code, -7);

    tOwnedJsonStatus l_success;
    tStatus l_clean;
    EXPECT_TRUE(jsonStatusToTStatus(l_success.status, l_clean));
    EXPECT_EQ(l_clean.code, 0);
}

TEST(JsonToStatus, TextWithoutTerminatorInTheBufferIsNotRead) {
    char* l_block = new char[16];
    std::memset(l_block, 'x', 16);
    l_block[0] = '{';
    // Capacity equals the allocation, so a search for the terminator must stop after 16 bytes. The
    // code is still carried over although the text is ignored.
    tQzJsonStatus l_json{-2, 16, nullptr, l_block};
    tStatus l_status;
    EXPECT_TRUE(jsonStatusToTStatus(l_json, l_status));
    EXPECT_EQ(l_status.code, -2);
    EXPECT_STREQ(l_status.file, "");
    delete[] l_block;
}

TEST(Bridges, RoundTripKeepsThePlace) {
    tStatus l_status;
    const std::string l_path(60, 'p');
    // The path has 68 characters, short enough that setCode does not fold it and that its escaped
    // form stays within the 100 raw characters read back. The backslash, tab and quote each need
    // escaping.
    l_status.setCode(-52008, "vorbex", ("quobe\\\t\"" + l_path).c_str(), 1298);
    tOwnedJsonStatus l_json;
    ASSERT_TRUE(tStatusToJsonStatus(l_status, l_json.status));
    tStatus l_back;
    ASSERT_TRUE(jsonStatusToTStatus(l_json.status, l_back));
    EXPECT_EQ(l_back.code, l_status.code);
    EXPECT_STREQ(l_back.file, l_status.file);
    EXPECT_STREQ(l_back.component, l_status.component);
    EXPECT_EQ(l_back.line, l_status.line);
}

} // namespace
