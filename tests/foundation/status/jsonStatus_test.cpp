/*
 * Exercises the building of JSON text inside a status, from setting an error through inserting
 * members to merging two statuses. A status holds a code, a text buffer with its capacity, and a
 * resize hook that allocates, grows and frees the buffer. The plain insert functions work on a
 * bare position and cannot grow anything, while a cursor taken from a status can ask for growth
 * through the hook. expectLayout checks the form a buffer must keep after such work: text, NUL,
 * zero bytes and a final 'J'.
 */
#include "foundation/status/qzJsonWriter.h"
#include "foundation/status/tQzJsonStatus.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qztest::tOwnedJsonStatus;

const tQzStatusLocation kDynload = {"dynload", 49, "vorbex", "qzquobeerr_invalidParameter"};
const tQzStatusLocation kOther = {"other", 7, "vorbex", "qzquobeerr_osFault"};

// The bytes between the text's NUL and the last byte are zero and the last byte is 'J'.
void expectLayout(const tQzJsonStatus& a_status) {
    ASSERT_NE(a_status.text, nullptr);
    const size_t l_length = std::strlen(a_status.text);
    // The text, its NUL and the final 'J' must all fit: with capacity 512 the text can have at
    // most 510 characters.
    ASSERT_LT(l_length + 1, a_status.capacity);
    for (size_t l_i = l_length; l_i + 1 < a_status.capacity; ++l_i) {
        ASSERT_EQ(a_status.text[l_i], '\0') << "at " << l_i;
    }
    EXPECT_EQ(a_status.text[a_status.capacity - 1], 'J');
}

TEST(JsonStatus, SetErrorWritesTheLocationMembersInOrder) {
    tOwnedJsonStatus l_status;
    EXPECT_TRUE(qzStatusSetError(&l_status.status, -52005, &kDynload));
    EXPECT_EQ(l_status->code, -52005);
    EXPECT_EQ(l_status->capacity, 512u);
    EXPECT_EQ(l_status.text(), "{\"error_constant\":\"qzquobeerr_invalidParameter\","
                               "\"file\":\"dynload\",\"line\":49,\"component\":\"vorbex\"}");
    expectLayout(l_status.status);
}

TEST(JsonStatus, SetErrorFollowsThePrecedence) {
    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzStatusSetError(&l_status.status, -52005, &kDynload));
    const std::string l_first = l_status.text();
    // An error is not replaced by a later one: the call returns false and leaves code and text
    // alone, so the first cause is kept.
    EXPECT_FALSE(qzStatusSetError(&l_status.status, -52008, &kOther));
    EXPECT_EQ(l_status->code, -52005);
    EXPECT_EQ(l_status.text(), l_first);

    tOwnedJsonStatus l_warned;
    ASSERT_TRUE(qzStatusSetError(&l_warned.status, 1, &kOther));
    // A warning holds against another warning and against success, but a negative code replaces it
    // together with its text.
    EXPECT_FALSE(qzStatusSetError(&l_warned.status, 2, &kDynload));
    EXPECT_FALSE(qzStatusSetError(&l_warned.status, 0, &kDynload));
    EXPECT_TRUE(qzStatusSetError(&l_warned.status, -52005, &kDynload));
    EXPECT_EQ(l_warned.text(), l_first);
}

TEST(JsonStatus, CodeAndLocationOmitsTheConstantAndNullTextsAreEmpty) {
    tOwnedJsonStatus l_status;
    const tQzStatusLocation l_location = {nullptr, 291, nullptr, nullptr};
    // The null texts are not treated alike: file is written as an empty string, while component is
    // left out. error_constant is absent after this call and appears empty after the
    // qzStatusSetError call below.
    EXPECT_TRUE(qzStatusSetCodeAndLocation(&l_status.status, -313225, &l_location));
    EXPECT_EQ(l_status.text(), "{\"file\":\"\",\"line\":291}");

    tOwnedJsonStatus l_constant;
    EXPECT_TRUE(qzStatusSetError(&l_constant.status, -1, &l_location));
    EXPECT_EQ(l_constant.text(), "{\"error_constant\":\"\",\"file\":\"\",\"line\":291}");
}

TEST(JsonStatus, ReallocRoundsToPowersOfTwoAndKeepsTheText) {
    // Requests are rounded up to a power of two, with 512 as the least: 513 gives 1024 and 4097
    // gives 8192. The two requests of 2^31 bytes or more fail and leave the status without a
    // buffer.
    struct {
        uint32_t requested;
        bool succeeds;
        uint32_t capacity;
    } const l_cases[] = {{1, true, 512},     {512, true, 512},        {513, true, 1024},
                         {4097, true, 8192}, {0x80000000u, false, 0}, {0xffffffffu, false, 0}};
    for (const auto& l_case : l_cases) {
        tOwnedJsonStatus l_status;
        EXPECT_EQ(qzStatusJsonRealloc(&l_status.status, l_case.requested), l_case.succeeds)
            << l_case.requested;
        EXPECT_EQ(l_status->capacity, l_case.capacity) << l_case.requested;
        if (l_case.succeeds) {
            EXPECT_EQ(l_status.text(), "{}");
            expectLayout(l_status.status);
        }
    }

    tOwnedJsonStatus l_status;
    ASSERT_NE(qzStatusJsonReset(&l_status.status, "{\"a\":1}"), nullptr);
    EXPECT_TRUE(qzStatusJsonRealloc(&l_status.status, 100)) << "no shrinking, nothing to do";
    EXPECT_EQ(l_status->capacity, 512u);
    EXPECT_TRUE(qzStatusJsonRealloc(&l_status.status, 600));
    EXPECT_EQ(l_status->capacity, 1024u);
    EXPECT_EQ(l_status.text(), "{\"a\":1}");
    expectLayout(l_status.status);
    // Capacity 0 asks for release: the buffer is given up, and text and capacity are cleared.
    EXPECT_TRUE(qzStatusJsonRealloc(&l_status.status, 0));
    EXPECT_EQ(l_status->text, nullptr);
    EXPECT_EQ(l_status->capacity, 0u);
}

TEST(JsonStatus, ResetReturnsTheLastCharacterOfTheNewText) {
    tOwnedJsonStatus l_status;
    char* l_last = qzStatusJsonReset(&l_status.status, nullptr);
    ASSERT_NE(l_last, nullptr);
    EXPECT_EQ(*l_last, '}');
    // The result points at the closing bracket, index 1 of "{}" and index 4 of "[1,2]", where a
    // further member can be inserted. Null and an empty text both give "{}".
    EXPECT_EQ(l_last, l_status->text + 1);
    l_last = qzStatusJsonReset(&l_status.status, "[1,2]");
    EXPECT_EQ(l_last, l_status->text + 4);
    EXPECT_EQ(l_status.text(), "[1,2]");
    expectLayout(l_status.status);
    EXPECT_EQ(qzStatusJsonReset(&l_status.status, ""), l_status->text + 1);
    EXPECT_EQ(l_status.text(), "{}");

    // A text longer than the buffer grows it through the hook.
    const std::string l_long = "{\"k\":\"" + std::string(700, 'x') + "\"}";
    ASSERT_NE(qzStatusJsonReset(&l_status.status, l_long.c_str()), nullptr);
    EXPECT_EQ(l_status->capacity, 1024u);
    EXPECT_EQ(l_status.text(), l_long);

    // Without a hook a buffer that is too small cannot take the text.
    char l_fixed[8] = {};
    tQzJsonStatus l_fixedStatus{0, sizeof l_fixed, nullptr, l_fixed};
    // {"a":1} has 7 characters and needs 9 bytes with its NUL and the 'J', one more than there
    // are. {"a":} needs exactly 8 and is accepted although it is not valid JSON, since the call
    // checks the size and not the syntax.
    EXPECT_EQ(qzStatusJsonReset(&l_fixedStatus, "{\"a\":1}"), nullptr);
    EXPECT_NE(qzStatusJsonReset(&l_fixedStatus, "{\"a\":}"), nullptr);
    EXPECT_EQ(l_fixed[7], 'J');
}

struct tInsertCase {
    const char* name;
    const char* text;
    size_t offset; // where the position is
    const char* expected;
};

void PrintTo(const tInsertCase& a_case, std::ostream* a_os) {
    *a_os << a_case.name;
}

class InsertMember : public testing::TestWithParam<tInsertCase> {};

TEST_P(InsertMember, PlacesTheCommaWhereTheContainerNeedsIt) {
    tOwnedJsonStatus l_status;
    ASSERT_NE(qzStatusJsonReset(&l_status.status, GetParam().text), nullptr);
    // This call gets a bare position and no status, so it cannot grow the buffer; the 512 bytes
    // set up by the reset have to be enough.
    char* l_end = qzJsonAddIntMember(l_status->text + GetParam().offset, "b", 2);
    ASSERT_NE(l_end, nullptr);
    EXPECT_EQ(l_status.text(), GetParam().expected);
    expectLayout(l_status.status);
}

// On an opening brace the member goes in front of the old ones, on a closing brace behind them. In
// {"a":1} offset 6 is the closing brace and gives a comma before b, while offset 0 gives one after
// it. An empty container gets no comma, even with a space inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertMember,
    testing::Values(tInsertCase{"EmptyOnClose", "{}", 1, "{\"b\":2}"},
                    tInsertCase{"EmptyOnOpen", "{}", 0, "{\"b\":2}"},
                    tInsertCase{"AfterOnClose", "{\"a\":1}", 6, "{\"a\":1,\"b\":2}"},
                    tInsertCase{"BeforeOnOpen", "{\"a\":1}", 0, "{\"b\":2,\"a\":1}"},
                    tInsertCase{"SpacedEmpty", "{ }", 2, "{ \"b\":2}"},
                    tInsertCase{"NestedClose", "{\"a\":{}}", 6, "{\"a\":{\"b\":2}}"}),
    [](const testing::TestParamInfo<tInsertCase>& a_info) { return a_info.param.name; });

TEST(JsonText, WritersReturnTheEndOfTheMemberAndChain) {
    tOwnedJsonStatus l_status;
    char* l_position = qzStatusJsonReset(&l_status.status, nullptr);
    l_position = qzJsonAddIntMember(l_position, "i", -5);
    EXPECT_EQ(*l_position, '}');
    l_position = qzJsonAddUIntMember(l_position, "u", 4294967295u);
    l_position = qzJsonAddLine(l_position, 66);
    EXPECT_EQ(l_status.text(), "{\"i\":-5,\"u\":4294967295,\"line\":66}");

    // Put first, chained writes keep their order before the old members.
    l_position = qzJsonAddIntMember(l_status->text, "x", 1);
    // After an insertion at the front the position is the comma before the old members. The next
    // write goes in there, so y ends up between x and i.
    EXPECT_EQ(*l_position, ',');
    qzJsonAddIntMember(l_position, "y", 2);
    EXPECT_EQ(l_status.text(), "{\"x\":1,\"y\":2,\"i\":-5,\"u\":4294967295,\"line\":66}");

    ASSERT_NE(qzStatusJsonReset(&l_status.status, "[]"), nullptr);
    // A null name writes a bare value, as array elements need.
    l_position = qzJsonAddIntMember(l_status->text + 1, nullptr, 3);
    qzJsonAddIntMember(l_position, nullptr, 4);
    EXPECT_EQ(l_status.text(), "[3,4]");
    EXPECT_EQ(qzJsonAddIntMember(nullptr, "a", 1), nullptr);
}

TEST(JsonText, InsertSpaceRefusesMoreThanTheFreeRoom) {
    // 16 bytes: "{}", NUL, 12 free bytes, 'J'.
    char l_buffer[16] = {};
    std::memcpy(l_buffer, "{}", 3);
    l_buffer[15] = 'J';
    EXPECT_EQ(qzJsonInsertSpace(l_buffer + 1, 13), nullptr);
    EXPECT_STREQ(l_buffer, "{}");
    char* l_room = qzJsonInsertSpace(l_buffer + 1, 12);
    ASSERT_EQ(l_room, l_buffer + 1);
    // The tail moved up by 12: the brace from 1 to 13 and the NUL from 2 to 14, right up against
    // the 'J', which must not be overwritten.
    EXPECT_EQ(l_buffer[13], '}');
    EXPECT_EQ(l_buffer[14], '\0');
    EXPECT_EQ(l_buffer[15], 'J');
}

TEST(JsonText, EscapesControlBytesQuotesAndBackslashes) {
    const char l_source[] = "\"\\\t\x01\x7f\b\f\n\r\xc3\xa9/";
    const std::string l_expected = "\\\"\\\\\\t\\u0001\\u007f\\b\\f\\n\\r\xc3\xa9/";
    // The slash and the UTF-8 bytes pass unchanged, while 0x7f is escaped like a control byte that
    // has no short form. The measured length must equal the number of characters the copy writes.
    EXPECT_EQ(qzJsonEscapedLength(l_source), l_expected.size());
    char l_out[64];
    char* l_end = qzJsonEscapeCopy(l_out, l_source);
    EXPECT_EQ(std::string(l_out, l_end), l_expected);
    EXPECT_EQ(qzJsonEscapedLength(nullptr), 0u);
    EXPECT_EQ(qzJsonEscapeCopy(l_out, nullptr), l_out);
}

// Counts the capacities a status passes through.
struct tGrowthLog {
    // A hook is a plain function pointer with no room for a log of its own, so the log is a static
    // shared by the tests that use this hook. A test that compares it has to clear it first.
    static std::vector<uint32_t>& capacities() {
        static std::vector<uint32_t> s_capacities;
        return s_capacities;
    }
    static bool resize(tQzJsonStatus* a_pStatus, uint32_t a_capacity) {
        const bool l_ok = qzStatusJsonRealloc(a_pStatus, a_capacity);
        if (a_capacity != 0 && l_ok) {
            capacities().push_back(a_pStatus->capacity);
        }
        return l_ok;
    }
};

TEST(JsonStatus, GrowsByDoublingAndKeepsMemberOrder) {
    tGrowthLog::capacities().clear();
    tOwnedJsonStatus l_status;
    l_status->resize = tGrowthLog::resize;
    ASSERT_TRUE(qzStatusSetError(&l_status.status, -52005, &kDynload));
    qzjson::Writer l_cursor = qzerr::GetJsonCursor(&l_status.status);
    std::string l_expected = l_status.text();
    l_expected.pop_back();
    const std::string l_value(90, 'v');
    for (int l_i = 0; l_i < 40; ++l_i) {
        const std::string l_name = "m" + std::to_string(l_i);
        // A member adds 98 characters, or 99 with a two-digit number in its name. The 96 at the
        // start and the 40 members make 4046, which needs the 4096-byte buffer and passes through
        // the smaller powers of two from 512 on.
        l_cursor = l_cursor.AddStringMember({l_name.c_str(), l_value.c_str()});
        ASSERT_NE(l_cursor.position, nullptr) << l_i;
        l_expected += ",\"" + l_name + "\":\"" + l_value + "\"";
    }
    l_expected += "}";
    EXPECT_EQ(l_status.text(), l_expected);
    EXPECT_EQ(tGrowthLog::capacities(), (std::vector<uint32_t>{512, 1024, 2048, 4096}));
    expectLayout(l_status.status);
    EXPECT_EQ(*l_cursor.position, '}');
}

TEST(JsonStatus, SetErrorGrowsForLongLocationTexts) {
    tOwnedJsonStatus l_status;
    const std::string l_file(1500, 'f');
    const tQzStatusLocation l_location = {l_file.c_str(), 3, "vorbex", "kStatusHandlerNotFound"};
    EXPECT_TRUE(qzStatusSetError(&l_status.status, -26657, &l_location));
    // The whole text has 1583 characters, so the buffer has to go past 1024.
    EXPECT_EQ(l_status->capacity, 2048u);
    EXPECT_EQ(l_status.text(), "{\"error_constant\":\"kStatusHandlerNotFound\",\"file\":\"" +
                                   l_file + "\",\"line\":3,\"component\":\"vorbex\"}");
}

// A hook that says yes without growing: the write must give up instead of retrying forever.
bool fakeResize(tQzJsonStatus* a_pStatus, uint32_t a_capacity) {
    // The first allocation and the release are real, so the status starts with 512 bytes and can
    // be cleaned up; only growth is faked.
    if (a_pStatus->text == nullptr || a_capacity == 0) {
        return qzStatusJsonRealloc(a_pStatus, a_capacity);
    }
    return true;
}

bool failingResize(tQzJsonStatus* a_pStatus, uint32_t a_capacity) {
    if (a_capacity == 0 || a_pStatus->text == nullptr) {
        return qzStatusJsonRealloc(a_pStatus, a_capacity);
    }
    return false;
}

TEST(JsonStatus, GivesUpWhenTheBufferCannotGrow) {
    const std::string l_file(600, 'f');
    const tQzStatusLocation l_location = {l_file.c_str(), 3, "vorbex", "qzquobeerr_memoryFull"};
    for (auto l_hook : {fakeResize, failingResize}) {
        tOwnedJsonStatus l_status;
        l_status->resize = l_hook;
        EXPECT_TRUE(qzStatusSetError(&l_status.status, -52000, &l_location))
            << "the code is recorded even when its text cannot be";
        EXPECT_EQ(l_status->code, -52000);
        EXPECT_EQ(l_status->capacity, 512u);
        // The constant fits into 512 bytes, the file name of 600 characters does not. The writing
        // ends there, without line and component, and the text stays valid JSON.
        EXPECT_EQ(l_status.text(), "{\"error_constant\":\"qzquobeerr_memoryFull\"}");
        expectLayout(l_status.status);

        qzjson::Writer l_cursor = qzerr::GetJsonCursor(&l_status.status);
        EXPECT_EQ(l_cursor.AddStringMember({"big", l_file.c_str()}).position, nullptr);
        EXPECT_EQ(qzStatusTextGrow(l_cursor.position, &l_status.status), nullptr);
    }
}

TEST(JsonStatus, GrowthStopsBeforeTheLargestText) {
    // Growth arithmetic is done in 64 bits: a buffer of 2^30 bytes may not double again.
    char l_text[] = "{}\0J";
    tQzJsonStatus l_status{0, 0x40000001u, fakeResize, l_text};
    // The real array has 5 bytes, so the claimed capacity must lead to a refusal before memory is
    // reached through it. In 32 bits, doubling the 0xfffffff0 used next would wrap to 0xffffffe0.
    EXPECT_EQ(qzStatusTextGrow(l_text + 1, &l_status), nullptr);
    l_status.capacity = 0xfffffff0u;
    EXPECT_EQ(qzStatusTextGrow(l_text + 1, &l_status), nullptr);
    // A position outside the buffer is refused.
    l_status.capacity = 4;
    EXPECT_EQ(qzStatusTextGrow(l_text + 4, &l_status), nullptr);
}

TEST(JsonCursor, WritesNestedDetailsAndStepsOut) {
    tOwnedJsonStatus l_status;
    qzjson::Writer l_cursor = qzerr::GetJsonCursor(&l_status.status);
    ASSERT_NE(l_cursor.position, nullptr);
    EXPECT_EQ(l_status->capacity, 512u);
    // A Begin call leaves the cursor inside the new container, so later calls write there until
    // the position is moved out by hand.
    l_cursor = l_cursor.BeginObjectMember("qzdynlib_debug")
                   .AddStringMember({"debug", "failed to get symbol"})
                   .BeginArrayMember("list")
                   .AddIntMember({nullptr, 1})
                   .BeginObject()
                   .AddUIntMember({"u", 7});
    ++l_cursor.position; // out of {"u":7}, back in the array
    l_cursor = l_cursor.AddStringMember({nullptr, "after"});
    // The cursor is on the bracket that closes the list. Two steps lead over it and the brace of
    // qzdynlib_debug to the outer brace, where tail is added.
    l_cursor = qzjson::Cursor::skipTwo(l_cursor).AddIntMember({"tail", -1});
    EXPECT_EQ(l_status.text(), "{\"qzdynlib_debug\":{\"debug\":\"failed to get symbol\","
                               "\"list\":[1,{\"u\":7},\"after\"]},\"tail\":-1}");
    EXPECT_NE(qzJsonFindEnd(l_status->text), nullptr);
}

TEST(JsonCursor, NullCursorIsInert) {
    const qzjson::Writer l_inert;
    EXPECT_EQ(l_inert.AddStringMember({"a", "b"}).position, nullptr);
    EXPECT_EQ(l_inert.BeginObjectMember("a").position, nullptr);
    EXPECT_EQ(qzjson::Cursor::skipTwo(l_inert).position, nullptr);
    EXPECT_EQ(qzerr::GetJsonCursor(nullptr).position, nullptr);

    // Stepping out past the end of the text gives an inert cursor too.
    tOwnedJsonStatus l_status;
    qzjson::Writer l_cursor = qzerr::GetJsonCursor(&l_status.status);
    // In "{}" the cursor is at index 1 and the NUL at 2, so two steps would land at 3, behind the
    // text.
    EXPECT_EQ(qzjson::Cursor::skipTwo(l_cursor).position, nullptr);

    // A writer without a grow function fails when the room runs out.
    char l_buffer[8] = {'{', '}', 0, 0, 0, 0, 0, 'J'};
    const qzjson::Writer l_fixed{l_buffer + 1, nullptr, nullptr};
    EXPECT_EQ(l_fixed.AddStringMember({"long", "value"}).position, nullptr);
    EXPECT_STREQ(l_buffer, "{}");
}

TEST(MergeStatus, TakesOverTheBufferWithTheSameHook) {
    tOwnedJsonStatus l_source;
    ASSERT_TRUE(qzStatusSetError(&l_source.status, -52005, &kDynload));
    char* const l_buffer = l_source->text;
    const std::string l_text = l_source.text();

    tOwnedJsonStatus l_destination;
    ASSERT_TRUE(qzStatusSetError(&l_destination.status, 1, &kOther));
    EXPECT_TRUE(qzerr::MergeStatus(&l_destination.status, &l_source.status));
    EXPECT_EQ(l_destination->code, -52005);
    // With equal hooks the pointer itself changes hands. The source loses text and capacity, so
    // the buffer has one owner and is not freed twice.
    EXPECT_EQ(l_destination->text, l_buffer);
    EXPECT_EQ(l_destination.text(), l_text);
    EXPECT_EQ(l_source->code, -52005) << "the source keeps its code";
    EXPECT_EQ(l_source->text, nullptr);
    EXPECT_EQ(l_source->capacity, 0u);

    EXPECT_FALSE(qzerr::MergeStatus(&l_destination.status, &l_destination.status));
    tOwnedJsonStatus l_later;
    ASSERT_TRUE(qzStatusSetError(&l_later.status, -52008, &kOther));
    EXPECT_FALSE(qzerr::MergeStatus(&l_destination.status, &l_later.status));
    EXPECT_EQ(l_destination.text(), l_text);
    EXPECT_NE(l_later->text, nullptr);
}

TEST(MergeStatus, CopiesTheTextAcrossHooks) {
    tOwnedJsonStatus l_source;
    ASSERT_TRUE(qzStatusSetError(&l_source.status, -52005, &kDynload));
    tOwnedJsonStatus l_destination;
    l_destination->resize = tGrowthLog::resize;
    EXPECT_TRUE(qzerr::MergeStatus(&l_destination.status, &l_source.status));
    EXPECT_EQ(l_destination.text(), l_source.text());
    // A buffer has to go back to the hook it came from, so with different hooks the text is copied
    // and both sides keep a buffer of their own.
    EXPECT_NE(l_destination->text, l_source->text);
    expectLayout(l_destination.status);

    // A source without text leaves "{}".
    tOwnedJsonStatus l_bare;
    l_bare->code = -3;
    tOwnedJsonStatus l_target;
    l_target->resize = tGrowthLog::resize;
    EXPECT_TRUE(qzerr::MergeStatus(&l_target.status, &l_bare.status));
    EXPECT_EQ(l_target->code, -3);
    EXPECT_EQ(l_target.text(), "{}");
}

TEST(JsonStatus, CForwarderSetsTheSameText) {
    tOwnedJsonStatus l_a;
    tOwnedJsonStatus l_b;
    EXPECT_TRUE(qzerr::SetError(&l_a.status, -52005, &kDynload));
    EXPECT_TRUE(qzStatusSetError(&l_b.status, -52005, &kDynload));
    EXPECT_EQ(l_a.text(), l_b.text());
}

} // namespace

// Declared outside the unnamed namespace, whose names have internal linkage, so that it can link
// to a definition in another unit.
extern "C" int qzTestJsonStatusFromC(void);

namespace {

TEST(JsonStatus, HeaderIsUsableFromC) {
    EXPECT_EQ(qzTestJsonStatusFromC(), 1);
}

} // namespace
