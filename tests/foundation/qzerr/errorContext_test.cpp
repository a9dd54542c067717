/*
 * Checks the details added to a status after its error is set: a translator name with a
 * translator_info object, an ordered_data list inside it, and an internal_error object for a
 * system error code. AddOrderedData finds or creates the list and returns a cursor into it,
 * through which AddComment and AddUsageValue append. Expected texts are compared whole, so the
 * order of the members counts as much as their values. Where the entries have no place to go, the
 * cursor is null and the text stays as it was.
 */
#include "foundation/qzerr/errorContext.h"
#include "tests/foundation/jsonStatusFixture.h"

#include "platform/lasterror.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using qztest::tOwnedJsonStatus;

const tQzStatusLocation kLocation = {"jsonfile", 113, "vorbex",
                                     "nQZQUOBES100::tStatus::kResourceNotFound"};
// The closing brace is missing here: the expected texts append their further members and close the
// object themselves.
const std::string kLocationText =
    "{\"error_constant\":\"nQZQUOBES100::tStatus::kResourceNotFound\","
    "\"file\":\"jsonfile\",\"line\":113,\"component\":\"vorbex\"";

TEST(ErrorContext, LockableFileErrorText) {
    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzerr::SetError(&l_status.status, -52006, &kLocation));
    qzjson::Writer l_cursor = qzerr::AddOrderedData(&l_status.status);
    l_cursor = qzerr::AddComment(l_cursor, "Failed to open file");
    qzerr::AddUsageValue(l_cursor, {"kUsageTypeFilePath", "C:\\data\\simChassis.config"});
    qzplat::setLastError(qzplat::kErrorFileNotFound);
    const qzerr::Win32ErrorText l_error;
    EXPECT_NE(qzerr::AddWin32Error(qzerr::GetJsonCursor(&l_status.status), l_error).position,
              nullptr);
    // internal_error lands after translator_info because GetJsonCursor leads to the end of the
    // outer object, not into the list. The path's single backslashes come out doubled, and the
    // message's line break as the escapes \r and \n.
    EXPECT_EQ(l_status.text(),
              kLocationText +
                  ",\"translator\":\"kzlator_vorbex\",\"translator_info\":{\"is_debug\":\"0\","
                  "\"version\":1,\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"Failed to "
                  "open file\"},{\"type\":\"usage\",\"usage\":\"kUsageTypeFilePath\",\"value\":"
                  "\"C:\\\\data\\\\simChassis.config\",\"value_type\":\"string\"}]},"
                  "\"internal_error\":{\"api\":\"win32\",\"code\":2,\"string\":\"The system "
                  "cannot find the file specified.\\r\\n\"}}");
}

TEST(ErrorContext, EntriesAddedLaterJoinTheSameList) {
    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzerr::SetError(&l_status.status, -1, &kLocation));
    qzerr::AddComment(qzerr::AddOrderedData(&l_status.status), "one");
    // The second AddOrderedData call finds the list made by the first and returns a place at its
    // end, so "two" follows "one" and the translator members are not written twice.
    qzerr::AddComment(qzerr::AddOrderedData(&l_status.status), "two");
    EXPECT_EQ(l_status.text(), kLocationText +
                                   ",\"translator\":\"kzlator_vorbex\",\"translator_info\":{"
                                   "\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[{\"type\":"
                                   "\"comment\",\"comment\":\"one\"},{\"type\":\"comment\","
                                   "\"comment\":\"two\"}]}}");
}

TEST(ErrorContext, ExistingTranslatorInfoGetsItsMembersFirst) {
    tOwnedJsonStatus l_status;
    ASSERT_NE(
        qzStatusJsonReset(&l_status.status,
                          "{\"translator\":\"kzlator_vorbex\",\"translator_info\":{\"x\":1}}"),
        nullptr);
    // The object already holds x, so is_debug, version and ordered_data are put before it and a
    // comma joins them to the old member.
    qzerr::AddComment(qzerr::AddOrderedData(&l_status.status), "c");
    EXPECT_EQ(l_status.text(), "{\"translator\":\"kzlator_vorbex\",\"translator_info\":{"
                               "\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[{\"type\":"
                               "\"comment\",\"comment\":\"c\"}],\"x\":1}}");

    ASSERT_NE(qzStatusJsonReset(&l_status.status, "{\"translator\":\"kzlator_vorbex\"}"), nullptr);
    // With the translator named but no translator_info, the call itself creates the empty object
    // and points at its closing brace.
    EXPECT_EQ(*qzerr::GetTranslatorInfo(&l_status.status).position, '}');
    EXPECT_EQ(l_status.text(), "{\"translator\":\"kzlator_vorbex\",\"translator_info\":{}}");
}

TEST(ErrorContext, ForeignTranslatorGetsNothing) {
    // In turn: another translator's name, a name one letter short, a name that is a number, and a
    // translator_info that is an array instead of an object.
    for (const char* l_text : {"{\"translator\":\"kzlator_other\",\"translator_info\":{}}",
                               "{\"translator\":\"kzlator_vorbe\"}", "{\"translator\":1}",
                               "{\"translator\":\"kzlator_vorbex\",\"translator_info\":[]}"}) {
        tOwnedJsonStatus l_status;
        ASSERT_NE(qzStatusJsonReset(&l_status.status, l_text), nullptr);
        EXPECT_EQ(qzerr::GetTranslatorInfo(&l_status.status).position, nullptr) << l_text;
        EXPECT_EQ(qzerr::AddComment(qzerr::AddOrderedData(&l_status.status), "x").position,
                  nullptr);
        EXPECT_EQ(l_status.text(), l_text);
    }
    // A text that is not an object gets nothing either.
    tOwnedJsonStatus l_broken;
    ASSERT_NE(qzStatusJsonReset(&l_broken.status, "{\"a\":"), nullptr);
    EXPECT_EQ(qzerr::GetTranslatorInfo(&l_broken.status).position, nullptr);
    EXPECT_EQ(l_broken.text(), "{\"a\":");
}

TEST(ErrorContext, UnknownErrorHasNoString) {
    tOwnedJsonStatus l_status;
    qzplat::setLastError(424242);
    const qzerr::Win32ErrorText l_error;
    EXPECT_EQ(l_error.code(), 424242u);
    // A code without a system message gives a null message, and the string member is then left out
    // rather than written empty.
    EXPECT_EQ(l_error.message(), nullptr);
    qzerr::AddWin32Error(qzerr::GetJsonCursor(&l_status.status), l_error);
    EXPECT_EQ(l_status.text(), "{\"internal_error\":{\"api\":\"win32\",\"code\":424242}}");
}

TEST(ErrorContext, ManyEntriesGrowTheTextAndKeepItWellFormed) {
    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzerr::SetError(&l_status.status, -1, &kLocation));
    const std::string l_path(200, 'p');
    for (int l_i = 0; l_i < 25; ++l_i) {
        ASSERT_NE(qzerr::AddUsageValue(qzerr::AddOrderedData(&l_status.status),
                                       {"kUsageTypeFilePath", l_path.c_str()})
                      .position,
                  nullptr);
    }
    // An entry here is 278 characters long, so 25 of them take 6950 plus 24 commas. That is beyond
    // 4096 and within 8192, the next power of two.
    EXPECT_EQ(l_status->capacity, 8192u);
    const char* l_info = qzJsonFindMember(l_status->text, "translator_info");
    const char* l_list = qzJsonFindMember(l_info, "ordered_data");
    ASSERT_NE(l_list, nullptr);
    EXPECT_NE(qzJsonFindEnd(l_status->text), nullptr);
    size_t l_entries = 0;
    for (const char* l_p = l_list; (l_p = std::strstr(l_p, "\"type\":\"usage\"")) != nullptr;
         ++l_p) {
        ++l_entries;
    }
    EXPECT_EQ(l_entries, 25u);
}

} // namespace
