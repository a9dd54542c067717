// What the user types and what the host shows: values of each kind, writes, tags, HRESULTs,
// GUIDs, timestamps and the machine's settings file.
#include "host/hostText.h"
#include "host/machineSettings.h"
#include "host/tPropertyValue.h"

#include "platform/kzsys/sinks.h"

#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace qzhost;

// 2024-01-01T00:00:00Z in seconds since 1904.
constexpr int64_t kNewYear2024 = 3786912000;

// Each row goes in through parseValue and, if accepted, comes back through valueText, so one row
// fixes both the syntax taken and the form shown. The two may differ: 0xFFFFFFFF shows as
// 4294967295, and a lower-case GUID comes back in upper case.
TEST(HostValues, ParsedTextShowsAsTyped) {
    struct tCase {
        ULONG kind;
        const char* input;
        const char* shown; // null: refused
    };
    // Several rows sit on a limit: -2147483648 is the smallest LONG and 2147483648 is one past the
    // largest, while 0xFFFFFFFF is the largest ULONG. The refused GUID is one digit short, \xff is
    // not valid UTF-8, and February has no 30th.
    const tCase l_cases[] = {
        {kKzSysKindBool, "true", "true"},
        {kKzSysKindBool, "0", "false"},
        {kKzSysKindBool, "yes", nullptr},
        {kKzSysKindLong, "-2147483648", "-2147483648"},
        {kKzSysKindLong, "2147483648", nullptr},
        {kKzSysKindULong, "0xFFFFFFFF", "4294967295"},
        {kKzSysKindULong, "-1", nullptr},
        {kKzSysKindULong, "12abc", nullptr},
        {kKzSysKindDouble, "2.5", "2.5"},
        {kKzSysKindDouble, "0.1", "0.1"},
        {kKzSysKindDouble, "-1e300", "-1e+300"},
        {kKzSysKindDouble, "", nullptr},
        {kKzSysKindGuid, "{a6121c52-7ccb-432c-a42f-e67276699731}",
         "{A6121C52-7CCB-432C-A42F-E67276699731}"},
        {kKzSysKindGuid, "A6121C52-7CCB-432C-A42F-E6727669973", nullptr},
        {kKzSysKindString, "PXI1 \xc3\xa9", "\"PXI1 \xc3\xa9\""},
        {kKzSysKindString, "\xff", nullptr},
        {kKzSysKindTimestamp, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"},
        {kKzSysKindTimestamp, "2024-02-30T00:00:00Z", nullptr},
        {kKzSysKindTimestamp, "2024-01-01 00:00:00", nullptr},
        {9, "1", nullptr},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.input);
        // Declared inside the loop so that a message left by an earlier row cannot satisfy the
        // check for a refused one.
        std::string l_error;
        const auto l_value = parseValue(l_case.kind, l_case.input, l_error);
        if (l_case.shown == nullptr) {
            EXPECT_FALSE(l_value.has_value());
            EXPECT_FALSE(l_error.empty());
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(l_value.has_value()) << l_error;
        // The text alone would not show a wrong kind, since a LONG and a ULONG can print alike.
        EXPECT_EQ(kindOf(*l_value), l_case.kind);
        EXPECT_EQ(valueText(*l_value), l_case.shown);
    }
}

TEST(HostValues, JsonFormsOfEachKind) {
    // An absent string and a zero timestamp both become JSON null. The last row adds 3661 seconds,
    // which is 1 h 1 min 1 s, so a mix-up of hours, minutes or seconds in the division would show.
    const std::pair<tPropertyValue, const char*> l_cases[] = {
        {true, "true"},
        {LONG(-3), "-3"},
        {ULONG(4000), "4000"},
        {std::optional<std::u16string>(u"a\"b"), "\"a\\\"b\""},
        {std::optional<std::u16string>(), "null"},
        {kzSysAttrTimestampUTC{0, 0}, "null"},
        {kzSysAttrTimestampUTC{0, kNewYear2024 + 3661}, "\"2024-01-01T01:01:01Z\""},
    };
    for (const auto& [l_value, l_json] : l_cases) {
        SCOPED_TRACE(l_json);
        cJSON* l_pJson = valueJson(l_value);
        char* l_pText = cJSON_PrintUnformatted(l_pJson);
        // EXPECT lets a mismatch carry on to the two frees: the printed text and the tree are
        // separate allocations, and both belong to the test.
        EXPECT_STREQ(l_pText, l_json);
        cJSON_free(l_pText);
        cJSON_Delete(l_pJson);
    }
    EXPECT_EQ(valueText(kzSysAttrTimestampUTC{0, 0}), "none");
}

TEST(HostValues, AssignmentsTakeAnOptionalKind) {
    std::string l_error;
    auto l_plain = parseAssignment("0x101F000=PXIChassis2", l_error);
    ASSERT_TRUE(l_plain);
    EXPECT_EQ(l_plain->tag, 0x101F000u);
    // Kind 0 means that the user named none; it is also what kindFromName gives for a name it does
    // not know.
    EXPECT_EQ(l_plain->kind, 0u);
    EXPECT_EQ(l_plain->text, "PXIChassis2");

    auto l_typed = parseAssignment("16=u32:7", l_error);
    ASSERT_TRUE(l_typed);
    EXPECT_EQ(l_typed->tag, 16u);
    EXPECT_EQ(l_typed->kind, kKzSysKindULong);
    EXPECT_EQ(l_typed->text, "7");

    // A colon that does not follow a kind name belongs to the text.
    auto l_colon = parseAssignment("0x10=PXI0::CHASSIS1", l_error);
    ASSERT_TRUE(l_colon);
    EXPECT_EQ(l_colon->kind, 0u);
    EXPECT_EQ(l_colon->text, "PXI0::CHASSIS1");

    // Refused in turn for a missing '=', a tag that is no number, and a tag that needs 33 bits and
    // must not be cut down to 0xFFFFFFFF.
    EXPECT_FALSE(parseAssignment("0x10", l_error));
    EXPECT_FALSE(parseAssignment("zz=1", l_error));
    EXPECT_FALSE(parseAssignment("0x1FFFFFFFF=1", l_error));
}

TEST(HostText, HResultsNameTheirMeaning) {
    EXPECT_EQ(hresultText(KZ_E_NO_SUCH_ITEM), "0x80040375 KZ_E_NO_SUCH_ITEM: no such item");
    EXPECT_EQ(hresultText(S_OK), "0x00000000 S_OK: success");
    EXPECT_EQ(hresultText(QZ_HRESULT(0x80041234u)), "0x80041234: unknown code");
}

TEST(HostText, TagsKindsEventsAndGuids) {
    EXPECT_EQ(tagText(0x101D000), "0x101D000");
    EXPECT_EQ(parseTag("0x1d002000"), 0x1D002000u);
    EXPECT_EQ(parseTag("4096"), 4096u);
    EXPECT_FALSE(parseTag("0x"));
    EXPECT_FALSE(parseTag("-1"));
    // Relies on the kinds being consecutive numbers. A kind added in between needs a name that
    // kindFromName can read back.
    for (ULONG l_kind = kKzSysKindBool; l_kind <= kKzSysKindTimestamp; ++l_kind) {
        EXPECT_EQ(kindFromName(kindName(l_kind)), l_kind);
    }
    EXPECT_EQ(kindName(8), "kind 8");
    EXPECT_EQ(kindFromName("kind 8"), 0u);
    EXPECT_EQ(eventName(kKzSysEventItemRemoved), "item removed");
    EXPECT_EQ(eventName(9), "event 9");
    const auto l_guid = parseGuid("{189A09B2-E07E-42CD-9551-7C577BCA8BC9}");
    ASSERT_TRUE(l_guid);
    EXPECT_EQ(guidText(*l_guid), "{189A09B2-E07E-42CD-9551-7C577BCA8BC9}");
    EXPECT_FALSE(parseGuid("{189A09B2-E07E-42CD-9551-7C577BCA8BCZ}"));
}

TEST(HostSettings, ParsesTheDemoFormAndRefusesTheRest) {
    tSettings l_settings;
    std::string l_error;
    ASSERT_TRUE(parseSettings("# comment\n\nexport A='/x y/z'\nB=\"q\"\r\n  C=plain\nD=\n",
                              l_settings, l_error))
        << l_error;
    EXPECT_EQ(l_settings, (tSettings{{"A", "/x y/z"}, {"B", "q"}, {"C", "plain"}, {"D", ""}}));
    // Every bad line follows a good one, so the expected message also shows that lines are counted
    // from 1. A merge of OK=1 into the earlier settings would make the size 2.
    for (const char* l_bad : {"A='x", "1A=x", "export =x", "A B=x", "just words", "A='x'y'"}) {
        SCOPED_TRACE(l_bad);
        l_settings = {{"kept", "yes"}};
        l_error.clear();
        EXPECT_FALSE(parseSettings(std::string("OK=1\n") + l_bad, l_settings, l_error));
        EXPECT_EQ(l_error, "line 2 is not NAME=value");
        EXPECT_EQ(l_settings.size(), 1u);
    }
}

TEST(HostSettings, AppliedToTheEnvironment) {
    qztest::TempFolder l_folder;
    std::string l_error;
    ASSERT_TRUE(
        applySettingsFile(l_folder.write("m.env", "export QZHOST_TEST_VALUE='a b'\n"), l_error))
        << l_error;
    // The quotes are gone but the space they protected is kept. The variable stays set in the test
    // process afterwards, so its name should not be reused by another test.
    EXPECT_STREQ(std::getenv("QZHOST_TEST_VALUE"), "a b");
    EXPECT_FALSE(applySettingsFile(l_folder / "missing.env", l_error));
    EXPECT_NE(l_error.find("missing.env"), std::string::npos);
}

} // namespace
