// The host's bag as the expert reads it: kinds, refusals, modified tags, the nested lock and
// clones; its tag enumerator.
#include "host/cHostPropertyBag.h"
#include "host/tBstr.h"
#include "host/tComRef.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using qzhost::cHostPropertyBag;
using qzhost::cHostTagEnum;
using qzhost::tComRef;
using qzhost::tPropertyValue;

// With nothing modified, GetModifiedTags gives S_FALSE and no enumerator. drainTags then receives
// null and has to return an empty list, which the tests below rely on.
std::vector<ULONG> modifiedTags(IkzSysPropertyBag4* a_pBag) {
    tComRef<IkzSysEnumPropertyTag> l_tags;
    a_pBag->GetModifiedTags(l_tags.out());
    return qzhost::drainTags(l_tags.get());
}

TEST(HostBag, EachKindReadsBackAsWrittenThroughTheInterface) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    const GUID l_guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Results are compared by position, so the cases must stand in the order in which the bag
    // lists its properties. Tag 0x6001 holds a null string, a case of its own beside real text.
    const std::vector<std::pair<ULONG, tPropertyValue>> l_cases = {
        {0x1000, true},
        {0x2000, LONG(-7)},
        {0x3000, ULONG(0xFFFFFFFF)},
        {0x4000, 2.5},
        {0x5000, l_guid},
        {0x6000, std::optional<std::u16string>(u"text")},
        {0x6001, std::optional<std::u16string>()},
        {0x7000, kzSysAttrTimestampUTC{5, 3786825600}},
    };
    for (const auto& [l_tag, l_value] : l_cases) {
        ASSERT_EQ(qzhost::writeProperty(l_bag.get(), l_tag, l_value), S_OK);
    }
    // Starts as a failure so that S_OK must come from readProperties.
    HRESULT l_result = E_FAIL;
    const auto l_properties = qzhost::readProperties(l_bag.get(), l_result);
    ASSERT_EQ(l_result, S_OK);
    ASSERT_EQ(l_properties.size(), l_cases.size());
    for (size_t l_i = 0; l_i < l_cases.size(); ++l_i) {
        SCOPED_TRACE(l_cases[l_i].first);
        EXPECT_EQ(l_properties[l_i].tag, l_cases[l_i].first);
        // The kind is checked apart from the value because the final comparison sees just text, in
        // which values of different kinds could look alike.
        EXPECT_EQ(l_properties[l_i].kind, qzhost::kindOf(l_cases[l_i].second));
        ASSERT_TRUE(l_properties[l_i].value.has_value());
        EXPECT_EQ(qzhost::valueText(*l_properties[l_i].value),
                  qzhost::valueText(l_cases[l_i].second));
    }
}

// A tag keeps the kind of its first write, so a LONG cannot replace the string. The getters differ
// on refusal: GetLong leaves the caller's 42 as it was, GetBool writes FALSE and GetString yields
// null.
TEST(HostBag, AbsentAndWrongKindAreRefusedWithoutMarking) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    ASSERT_EQ(l_bag->SetString(0x1027000, u"PXI1"), S_OK);
    // SetString marked the tag; without this reset the refused SetLong could not be shown to leave
    // no mark.
    l_bag->ClearModifiedTags();
    EXPECT_EQ(l_bag->SetLong(0x1027000, 5), KZ_E_WRONG_KIND);
    EXPECT_TRUE(modifiedTags(l_bag.get()).empty());

    LONG l_long = 42;
    EXPECT_EQ(l_bag->GetLong(0x1027000, &l_long), KZ_E_WRONG_KIND);
    EXPECT_EQ(l_bag->GetLong(0x9000, &l_long), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_long, 42);
    BOOL l_bool = TRUE;
    EXPECT_EQ(l_bag->GetBool(0x9000, &l_bool), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_bool, FALSE);
    qzhost::tBstr l_text;
    EXPECT_EQ(l_bag->GetString(0x9000, l_text.out()), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_TRUE(l_text.isNull());
    ULONG l_kind = 0;
    EXPECT_EQ(l_bag->GetPropertyType(0x9000, &l_kind), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_bag->Reserved14(), E_NOTIMPL);
}

// SetString gets a pointer without a length, so of "ab\0cd" just the first two characters are
// stored.
TEST(HostBag, TextEndsAtItsFirstNul) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    const char16_t l_text[] = u"ab\0cd";
    ASSERT_EQ(l_bag->SetString(0x6000, l_text), S_OK);
    qzhost::tBstr l_read;
    ASSERT_EQ(l_bag->GetString(0x6000, l_read.out()), S_OK);
    EXPECT_EQ(l_read.text(), u"ab");
}

TEST(HostBag, ModifiedTagsFollowWritesAndClears) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    tComRef<IkzSysEnumPropertyTag> l_none;
    EXPECT_EQ(l_bag->GetModifiedTags(l_none.out()), S_FALSE);
    EXPECT_FALSE(l_none);
    l_bag->SetULong(0xB004000, 1);
    l_bag->SetULong(0x101D000, 2);
    // Tags come in ascending order and not in order of writing: 0xB004000 was written first but is
    // listed last.
    EXPECT_EQ(modifiedTags(l_bag.get()), (std::vector<ULONG>{0x101D000, 0xB004000}));

    ULONG l_anyLeft = 7;
    EXPECT_EQ(l_bag->ClearModified(0x101D000, &l_anyLeft), S_OK);
    // The other tag is still marked, so the out value is 1. Repeating the call gives S_FALSE
    // because this tag's mark is already gone, while an absent tag is an error.
    EXPECT_EQ(l_anyLeft, 1u);
    EXPECT_EQ(l_bag->ClearModified(0x101D000, &l_anyLeft), S_FALSE);
    EXPECT_EQ(l_bag->ClearModified(0x5555, nullptr), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_bag->MarkModified(0x5555), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_bag->MarkModified(0x101D000), S_OK);
    EXPECT_EQ(l_bag->RemoveProperty(0xB004000), S_OK);
    // Removing a property takes its mark along, which leaves the tag that was marked again.
    EXPECT_EQ(modifiedTags(l_bag.get()), (std::vector<ULONG>{0x101D000}));
    EXPECT_EQ(l_bag->ClearModifiedTags(), S_OK);
    EXPECT_EQ(l_bag->ClearModifiedTags(), S_FALSE);
}

TEST(HostBag, CloneHasTheValuesAndNoModifiedTags) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    l_bag->SetBool(0x1009000, TRUE);
    l_bag->SetString(0x1006000, u"QZ PXIe-1092");
    tComRef<IkzSysPropertyBag4> l_clone;
    ASSERT_EQ(l_bag->Clone(l_clone.out()), S_OK);
    // Changing the original after cloning shows that the clone has its own values: it must still
    // read TRUE.
    l_bag->SetBool(0x1009000, FALSE);
    BOOL l_value = FALSE;
    EXPECT_EQ(l_clone->GetBool(0x1009000, &l_value), S_OK);
    EXPECT_EQ(l_value, TRUE);
    EXPECT_EQ(l_clone->HasProperty(0x1006000), S_OK);
    EXPECT_TRUE(modifiedTags(l_clone.get()).empty());
}

// The lock counts its calls per holder, so two Lock calls need two Unlock calls before another
// thread can write. A third Unlock finds nothing held and fails.
TEST(HostBag, LockIsNestedAndHoldsOtherThreadsOff) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    tComRef<IkzSysPropertyBag3> l_locking;
    ASSERT_EQ(
        l_bag->QueryInterface(IID_IkzSysPropertyBag3, reinterpret_cast<void**>(l_locking.out())),
        S_OK);
    ASSERT_EQ(l_locking->Lock(), S_OK);
    ASSERT_EQ(l_locking->Lock(), S_OK);
    std::atomic<bool> l_written{false};
    std::thread l_writer([&] {
        l_bag->SetLong(0x2000, 1);
        l_written = true;
    });
    // Gives the writer time to reach the lock. A slow start cannot fail the test, since the flag
    // is then false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // From the start of the thread to its join the checks are EXPECT and not ASSERT: returning
    // early would destroy a joinable thread and end the process.
    EXPECT_FALSE(l_written);
    EXPECT_EQ(l_locking->Unlock(), S_OK);
    EXPECT_EQ(l_locking->Unlock(), S_OK);
    // Must follow both Unlock calls, or it would wait forever for a writer that is still blocked.
    l_writer.join();
    EXPECT_TRUE(l_written);
    EXPECT_EQ(l_locking->Unlock(), E_FAIL);
}

TEST(HostBag, AnswersTheFourBagIdentifiersOnly) {
    tComRef<cHostPropertyBag> l_bag(cHostPropertyBag::create());
    for (const IID* l_pIid : {&IID_IUnknown, &IID_IkzSysPropertyBag, &IID_IkzSysPropertyBag2,
                              &IID_IkzSysPropertyBag3, &IID_IkzSysPropertyBag4}) {
        void* l_p = nullptr;
        EXPECT_EQ(l_bag->QueryInterface(*l_pIid, &l_p), S_OK);
        // All five identifiers must lead to the same interface pointer.
        EXPECT_EQ(l_p, static_cast<IkzSysPropertyBag4*>(l_bag.get()));
        // Balances the reference that a successful QueryInterface added.
        static_cast<IUnknown*>(l_p)->Release();
    }
    // A non-null start value shows that a refusal clears the out pointer.
    void* l_p = reinterpret_cast<void*>(1);
    EXPECT_EQ(l_bag->QueryInterface(IID_IkzSysEnumPropertyTag, &l_p), E_NOINTERFACE);
    EXPECT_EQ(l_p, nullptr);
}

TEST(HostTagEnum, NextSkipResetAndClone) {
    tComRef<cHostTagEnum> l_tags(cHostTagEnum::create({1, 2, 3}));
    ULONG l_out[4] = {};
    ULONG l_fetched = 0;
    EXPECT_EQ(l_tags->Next(2, l_out, &l_fetched), S_OK);
    EXPECT_EQ(l_fetched, 2u);
    tComRef<IkzSysEnumPropertyTag> l_clone;
    // The clone takes over the position after 1 and 2, and then moves independently: draining it
    // later gives 3 although the original has reached its end.
    ASSERT_EQ(l_tags->Clone(l_clone.out()), S_OK);
    EXPECT_EQ(l_tags->Next(4, l_out, &l_fetched), S_FALSE);
    EXPECT_EQ(l_fetched, 1u);
    EXPECT_EQ(l_out[0], 3u);
    // A null fetched pointer is refused for counts above 1, where the caller could not tell how
    // many tags arrived. For a count of 1 it is accepted, as the last check shows.
    EXPECT_EQ(l_tags->Next(2, l_out, nullptr), E_POINTER);
    EXPECT_EQ(qzhost::drainTags(l_clone.get()), (std::vector<ULONG>{3}));
    EXPECT_EQ(l_tags->Reset(), S_OK);
    // Skipping 5 of 3 tags stops at the end and reports S_FALSE, so the next read finds nothing.
    EXPECT_EQ(l_tags->Skip(5), S_FALSE);
    EXPECT_EQ(l_tags->Next(1, l_out, nullptr), S_FALSE);
}

} // namespace
