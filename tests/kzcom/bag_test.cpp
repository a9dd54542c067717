/*
 * Exercises the property bag made by createPropertyBag: typed values under numeric tags, marks on
 * changed tags, a lock that nests, clones, and copies taken from bags of other classes. A table of
 * value kinds, each with a setter, a getter and the text of its sample, drives many of the tests,
 * and fillAllKinds and expectAllKinds store and check that same set. The fixture makes one bag for
 * each test and at the end expects its own reference to be the last, so a test must release
 * whatever it obtained. Several tests share the bag between threads to check its lock and the
 * sharing of values between clones.
 */
#include "kzcom/CkzDynamicPropertyBag.h"

#include "foundation/qz/olm/AbsTime.h"
#include "foundation/qz/olm/Guid.h"

#include "platform/bstr.h"
#include "platform/utf.h"

#include "tests/support/ForeignPropertyBag.h"
#include "tests/support/RecordingPropertyBag.h"
#include "tests/support/ScopedTaskMemFailure.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::createPropertyBag;

// kTag is the smaller of the two, which the expected lists rely on because tags are listed in
// ascending order. Both lie above the tags that fillAllKinds uses, 0x1000000 to 0x1006000, so
// setting one of them there adds a tag.
constexpr ULONG kTag = 0x101D000;
constexpr ULONG kOtherTag = 0x1027000;

// Seconds since 1904 of a UTC date.
int64_t seconds1904(int64_t a_year, unsigned a_month, unsigned a_day, int a_hour, int a_minute,
                    int a_second) {
    // The date is counted from 1970 first and then moved to the earlier epoch, so midnight of 1
    // January 1970 gives exactly kSeconds1904To1970.
    return qztest::unixSeconds(a_year, a_month, a_day, a_hour, a_minute, a_second) +
           qz::olm::kSeconds1904To1970;
}

const GUID kSampleGuid = {
    0x189A09B2, 0xE07E, 0x42CD, {0x95, 0x51, 0x7C, 0x57, 0x7B, 0xCA, 0x8B, 0xC9}};
// The fraction counts in units of 2 to the power of -64 seconds. 3 shifted left by 62 sets the two
// highest bits, which is 0.75 of a second, so rounding to whole seconds must go up.
const kzSysAttrTimestampUTC kSampleStamp = {uint64_t{3} << 62, seconds1904(2024, 3, 5, 6, 7, 8)};

// A null text and an empty one give different results. The length comes from the BSTR and not from
// a terminator, so a NUL kept inside the text would show up in a comparison.
std::string textOf(BSTR a_text) {
    return a_text == nullptr
               ? "null"
               : qzplat::toUtf8(std::u16string_view(a_text, qzplat::sysStringLen(a_text)));
}

// What a getter left in its out argument: the value's text, or "-" when untouched.
struct tRead {
    HRESULT result;
    std::string out;
};

// One value kind: a setter that stores its sample value, and a getter.
struct tKind {
    // The functions take the interface and not the class, so the same table also fills and checks
    // clones and the bags of the test support.
    ULONG kind;
    const char* name;
    std::function<HRESULT(IkzSysPropertyBag4*, ULONG)> set;
    std::function<tRead(IkzSysPropertyBag4*, ULONG)> get;
    std::string sample; // the text of the sample value when read back
};

const char16_t kUntouchedText[] = u"untouched";

const std::vector<tKind>& kinds() {
    // The order of the entries is part of the tests. Entry n goes to tag 0x1000000 + n * 0x1000 in
    // fillAllKinds, so the ulong is at 0x1002000, the string at 0x1005000 and the timestamp at
    // 0x1006000. ExhaustionChangesNothing also picks the string as entry 5.
    static const std::vector<tKind> s_kinds = {
        {kKzSysKindBool, "bool", [](auto* a_p, ULONG a_tag) { return a_p->SetBool(a_tag, 5); },
         [](auto* a_p, ULONG a_tag) {
             // The setter was given 5 and the expected text is "1": any nonzero value reads back
             // as TRUE. The start value 77 is neither 0 nor 1, so it shows whether the getter
             // wrote at all.
             BOOL l_out = 77;
             const HRESULT l_result = a_p->GetBool(a_tag, &l_out);
             return tRead{l_result, l_out == 77 ? "-" : std::to_string(l_out)};
         },
         "1"},
        {kKzSysKindLong, "long", [](auto* a_p, ULONG a_tag) { return a_p->SetLong(a_tag, -5); },
         [](auto* a_p, ULONG a_tag) {
             LONG l_out = -77;
             const HRESULT l_result = a_p->GetLong(a_tag, &l_out);
             return tRead{l_result, l_out == -77 ? "-" : std::to_string(l_out)};
         },
         "-5"},
        {kKzSysKindULong, "ulong",
         [](auto* a_p, ULONG a_tag) { return a_p->SetULong(a_tag, 0xFFFFFFF0u); },
         [](auto* a_p, ULONG a_tag) {
             // The sample 0xFFFFFFF0 lies above the range of LONG. Read as a signed number it
             // would appear as -16 and not as 4294967280.
             ULONG l_out = 77;
             const HRESULT l_result = a_p->GetULong(a_tag, &l_out);
             return tRead{l_result, l_out == 77 ? "-" : std::to_string(l_out)};
         },
         "4294967280"},
        {kKzSysKindDouble, "double",
         [](auto* a_p, ULONG a_tag) { return a_p->SetDouble(a_tag, 2.5); },
         [](auto* a_p, ULONG a_tag) {
             // 2.5 and 7.75 have exact binary forms, so comparing them with == is reliable.
             double l_out = 7.75;
             const HRESULT l_result = a_p->GetDouble(a_tag, &l_out);
             return tRead{l_result, l_out == 7.75 ? "-" : std::to_string(l_out)};
         },
         std::to_string(2.5)},
        {kKzSysKindGuid, "guid",
         [](auto* a_p, ULONG a_tag) { return a_p->SetGuid(a_tag, &kSampleGuid); },
         [](auto* a_p, ULONG a_tag) {
             GUID l_out{};
             const HRESULT l_result = a_p->GetGuid(a_tag, &l_out);
             return tRead{l_result, l_out == GUID{}
                                        ? "-"
                                        : qzplat::toUtf8(qz::olm::GuidToString(l_out).view())};
         },
         "{189A09B2-E07E-42CD-9551-7C577BCA8BC9}"},
        {kKzSysKindString, "string",
         [](auto* a_p, ULONG a_tag) { return a_p->SetString(a_tag, u"PXI1"); },
         [](auto* a_p, ULONG a_tag) {
             // The marker is recognised by its address. It is an ordinary constant array and no
             // BSTR, so the function must return before sysFreeString when the getter has left it
             // in place.
             BSTR l_out = const_cast<BSTR>(kUntouchedText);
             const HRESULT l_result = a_p->GetString(a_tag, &l_out);
             if (l_out == kUntouchedText) {
                 return tRead{l_result, "-"};
             }
             const std::string l_text = textOf(l_out);
             // The getter hands its caller a text of its own, which the caller must free.
             qzplat::sysFreeString(l_out);
             return tRead{l_result, l_text};
         },
         "PXI1"},
        {kKzSysKindTimestamp, "timestamp",
         [](auto* a_p, ULONG a_tag) { return a_p->SetTimestamp(a_tag, &kSampleStamp); },
         [](auto* a_p, ULONG a_tag) {
             // The seconds alone decide whether the value was touched. That works because the
             // sample's seconds are far from 7.
             kzSysAttrTimestampUTC l_out = {7, 7};
             const HRESULT l_result = a_p->GetTimestamp(a_tag, &l_out);
             return tRead{l_result, l_out.seconds == 7 ? "-"
                                                       : std::to_string(l_out.seconds) + "." +
                                                             std::to_string(l_out.fraction)};
         },
         std::to_string(kSampleStamp.seconds) + "." + std::to_string(kSampleStamp.fraction)},
    };
    return s_kinds;
}

// What a getter that failed leaves in its out argument.
std::string outOnFailure(const tKind& a_kind) {
    // A failed getter clears a BOOL to FALSE and a text to null, and leaves the out arguments of
    // the other kinds as they were.
    return a_kind.kind == kKzSysKindBool ? "0" : a_kind.kind == kKzSysKindString ? "null" : "-";
}

// Takes over the caller's reference and releases it, so the enumerator must not be used
// afterwards. A null stands for an empty list.
std::vector<ULONG> drain(IkzSysEnumPropertyTag* a_pTags) {
    std::vector<ULONG> l_tags;
    ULONG l_tag = 0;
    // With one tag asked for at a time, S_OK alone says that it was delivered, so the count of
    // fetched tags is not needed.
    while (a_pTags != nullptr && a_pTags->Next(1, &l_tag, nullptr) == S_OK) {
        l_tags.push_back(l_tag);
    }
    if (a_pTags != nullptr) {
        a_pTags->Release();
    }
    return l_tags;
}

std::vector<ULONG> tagsOf(IkzSysPropertyBag4* a_pBag) {
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    const HRESULT l_result = a_pBag->GetPropertyTags(&l_pTags);
    // An empty list is answered with S_FALSE and a null enumerator, anything else with S_OK and an
    // enumerator. modifiedOf checks the same rule for the marked tags.
    EXPECT_EQ(l_result, l_pTags == nullptr ? S_FALSE : S_OK);
    return drain(l_pTags);
}

std::vector<ULONG> modifiedOf(IkzSysPropertyBag4* a_pBag) {
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    const HRESULT l_result = a_pBag->GetModifiedTags(&l_pTags);
    EXPECT_EQ(l_result, l_pTags == nullptr ? S_FALSE : S_OK);
    return drain(l_pTags);
}

class BagTest : public testing::Test {
protected:
    void SetUp() override {
        m_pBag = createPropertyBag(&m_status);
        ASSERT_NE(m_pBag, nullptr);
    }
    // Release returns the number of references left. Anything but 0 means that a test, or an
    // object it used, still holds the bag.
    void TearDown() override { EXPECT_EQ(m_pBag->Release(), 0u); }

    nQZQUOBES100::tStatus m_status;
    IkzSysPropertyBag4* m_pBag = nullptr;
};

TEST_F(BagTest, AnswersItsFourIdentifiers) {
    // Each identifier must lead to the same pointer. A successful QueryInterface adds a reference,
    // which the Release in the loop gives back.
    for (const IID& l_iid : {IID_IUnknown, IID_IkzSysPropertyBag, IID_IkzSysPropertyBag2,
                             IID_IkzSysPropertyBag3, IID_IkzSysPropertyBag4}) {
        void* l_pOut = nullptr;
        ASSERT_EQ(m_pBag->QueryInterface(l_iid, &l_pOut), S_OK);
        EXPECT_EQ(l_pOut, m_pBag);
        m_pBag->Release();
    }
    // The pointer starts out as something other than null, its own address, so the null found
    // afterwards must have been written by the refused call.
    void* l_pOut = &l_pOut;
    EXPECT_EQ(m_pBag->QueryInterface(IID_IkzSysEnumPropertyTag, &l_pOut), E_NOINTERFACE);
    EXPECT_EQ(l_pOut, nullptr);
    EXPECT_EQ(m_pBag->Reserved14(), E_NOTIMPL);
}

TEST_F(BagTest, EachKindAnswersOnlyItsOwnOperations) {
    for (const tKind& l_stored : kinds()) {
        SCOPED_TRACE(l_stored.name);
        ASSERT_EQ(l_stored.set(m_pBag, kTag), S_OK);
        ULONG l_kind = 0;
        EXPECT_EQ(m_pBag->GetPropertyType(kTag, &l_kind), S_OK);
        EXPECT_EQ(l_kind, l_stored.kind);
        // Storing the sample has marked the tag. With that mark cleared, any mark found after the
        // inner loop must come from a setter that was refused.
        m_pBag->ClearModifiedTags();
        for (const tKind& l_other : kinds()) {
            SCOPED_TRACE(l_other.name);
            const tRead l_read = l_other.get(m_pBag, kTag);
            if (l_other.kind == l_stored.kind) {
                EXPECT_EQ(l_read.result, S_OK);
                EXPECT_EQ(l_read.out, l_stored.sample);
                continue;
            }
            // There is no conversion between kinds, not even between long and ulong: both reading
            // and writing are refused.
            EXPECT_EQ(l_read.result, KZ_E_WRONG_KIND);
            EXPECT_EQ(l_read.out, outOnFailure(l_other));
            EXPECT_EQ(l_other.set(m_pBag, kTag), KZ_E_WRONG_KIND);
        }
        EXPECT_EQ(l_stored.get(m_pBag, kTag).out, l_stored.sample) << "the value stays";
        EXPECT_TRUE(modifiedOf(m_pBag).empty()) << "a refused setter marks nothing";
        // A tag keeps its kind for as long as it exists. Without this removal the setter of the
        // next kind would be refused.
        ASSERT_EQ(m_pBag->RemoveProperty(kTag), S_OK);
    }
}

TEST_F(BagTest, AbsentTagsAnswerNoSuchProperty) {
    // The bag is not empty, and this tag is marked, which is why ClearModified reports 1 for the
    // remaining marks at the end.
    ASSERT_EQ(m_pBag->SetULong(kOtherTag, 1), S_OK);
    for (const tKind& l_kind : kinds()) {
        const tRead l_read = l_kind.get(m_pBag, kTag);
        EXPECT_EQ(l_read.result, KZ_E_NO_SUCH_PROPERTY) << l_kind.name;
        EXPECT_EQ(l_read.out, outOnFailure(l_kind)) << l_kind.name;
    }
    ULONG l_kind = 77;
    EXPECT_EQ(m_pBag->GetPropertyType(kTag, &l_kind), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_kind, 77u);
    EXPECT_EQ(m_pBag->HasProperty(kTag), S_FALSE);
    EXPECT_EQ(m_pBag->HasProperty(kOtherTag), S_OK);
    EXPECT_EQ(m_pBag->RemoveProperty(kTag), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(m_pBag->MarkModified(kTag), KZ_E_NO_SUCH_PROPERTY);
    ULONG l_anyLeft = 77;
    EXPECT_EQ(m_pBag->ClearModified(kTag, &l_anyLeft), KZ_E_NO_SUCH_PROPERTY);
    EXPECT_EQ(l_anyLeft, 1u) << "still tells whether tags are marked";
}

TEST_F(BagTest, StringsEndAtTheFirstNul) {
    // The BSTR is five characters long with a NUL as its third, so the bag could have kept all
    // five. Reading back "ab" shows that it stopped at the NUL.
    BSTR l_withNul = qzplat::sysAllocStringLen(u"ab\0cd", 5);
    ASSERT_EQ(m_pBag->SetString(kTag, l_withNul), S_OK);
    qzplat::sysFreeString(l_withNul);
    BSTR l_out = nullptr;
    ASSERT_EQ(m_pBag->GetString(kTag, &l_out), S_OK);
    EXPECT_EQ(textOf(l_out), "ab");
    qzplat::sysFreeString(l_out);

    ASSERT_EQ(m_pBag->SetString(kTag, nullptr), S_OK);
    l_out = qzplat::sysAllocString(u"x");
    // GetString overwrites its out argument without freeing what was there, so the old text has to
    // be remembered and freed by the test.
    BSTR l_previous = l_out;
    EXPECT_EQ(m_pBag->GetString(kTag, &l_out), S_OK);
    EXPECT_EQ(l_out, nullptr) << "a null text stays null";
    qzplat::sysFreeString(l_previous);
}

TEST_F(BagTest, ExhaustionChangesNothing) {
    ASSERT_EQ(m_pBag->SetString(kTag, u"old"), S_OK);
    m_pBag->ClearModifiedTags();
    {
        // Allocations of task memory fail for as long as this object lives. The inner scope ends
        // it before the checks below, because reading a text back needs memory for the caller's
        // copy.
        qztest::ScopedTaskMemFailure l_failure(qztest::ScopedTaskMemFailure::all);
        // One call would replace a text and the next would add a tag. Both must fail without a
        // partial effect, so the old text, the missing tag and the empty set of marks are all
        // checked afterwards.
        EXPECT_EQ(m_pBag->SetString(kTag, u"new"), E_OUTOFMEMORY);
        EXPECT_EQ(m_pBag->SetString(kOtherTag, u"new"), E_OUTOFMEMORY);
        BSTR l_out = qzplat::sysAllocStringLen(nullptr, 0);
        BSTR l_previous = l_out;
        EXPECT_EQ(m_pBag->GetString(kTag, &l_out), E_OUTOFMEMORY);
        EXPECT_EQ(l_out, nullptr);
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        EXPECT_EQ(m_pBag->GetPropertyTags(&l_pTags), S_OK) << "tags need no task memory";
        drain(l_pTags);
        qzplat::sysFreeString(l_previous);
    }
    EXPECT_EQ(kinds()[5].get(m_pBag, kTag).out, "old");
    EXPECT_EQ(m_pBag->HasProperty(kOtherTag), S_FALSE);
    EXPECT_TRUE(modifiedOf(m_pBag).empty());
}

TEST_F(BagTest, TagListsAscendAndArePrivateCopies) {
    EXPECT_EQ(m_pBag->GetPropertyTags(nullptr), E_POINTER);
    EXPECT_EQ(m_pBag->GetModifiedTags(nullptr), E_POINTER);
    EXPECT_TRUE(tagsOf(m_pBag).empty());
    EXPECT_EQ(m_pBag->RemoveAllProperties(), S_OK) << "also when empty";

    // The tags go in unsorted, so the ascending list expected below cannot come from the order of
    // insertion.
    for (const ULONG l_tag : {0x1027000u, 0x101D000u, 0xB004000u}) {
        ASSERT_EQ(m_pBag->SetULong(l_tag, l_tag), S_OK);
    }
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    ASSERT_EQ(m_pBag->GetPropertyTags(&l_pTags), S_OK);
    // The enumerator was obtained before this removal and still delivers the three tags, so it
    // works on a list of its own.
    ASSERT_EQ(m_pBag->RemoveAllProperties(), S_OK);
    EXPECT_EQ(drain(l_pTags), (std::vector<ULONG>{0x101D000, 0x1027000, 0xB004000}));
    EXPECT_TRUE(modifiedOf(m_pBag).empty()) << "removing unmarks";
}

TEST_F(BagTest, ModifiedTags) {
    ASSERT_EQ(m_pBag->SetULong(kTag, 1), S_OK);
    ASSERT_EQ(m_pBag->SetULong(kOtherTag, 2), S_OK);
    EXPECT_EQ(modifiedOf(m_pBag), (std::vector<ULONG>{kTag, kOtherTag}));
    EXPECT_EQ(m_pBag->ClearModifiedTags(), S_OK);
    // The second call finds nothing left to clear and says so with S_FALSE, which is still a
    // success code.
    EXPECT_EQ(m_pBag->ClearModifiedTags(), S_FALSE);

    ASSERT_EQ(m_pBag->SetULong(kTag, 1), S_OK);
    EXPECT_EQ(modifiedOf(m_pBag), (std::vector<ULONG>{kTag})) << "the same value marks again";
    ASSERT_EQ(m_pBag->MarkModified(kOtherTag), S_OK);

    // The three answers, each with whether tags are still marked afterwards.
    ULONG l_anyLeft = 77;
    // Both tags are marked at this point. Clearing kTag leaves kOtherTag, hence 1; clearing kTag
    // again finds it unmarked, hence S_FALSE and still 1. Once kOtherTag is cleared too, with no
    // out argument given, the same question answers 0.
    EXPECT_EQ(m_pBag->ClearModified(kTag, &l_anyLeft), S_OK);
    EXPECT_EQ(l_anyLeft, 1u);
    EXPECT_EQ(m_pBag->ClearModified(kTag, &l_anyLeft), S_FALSE);
    EXPECT_EQ(l_anyLeft, 1u);
    EXPECT_EQ(m_pBag->ClearModified(kOtherTag, nullptr), S_OK);
    EXPECT_EQ(m_pBag->ClearModified(kTag, &l_anyLeft), S_FALSE);
    EXPECT_EQ(l_anyLeft, 0u);

    ASSERT_EQ(m_pBag->MarkModified(kTag), S_OK);
    // Removing a property takes its mark along, so the list of marked tags names no tag that is
    // gone.
    ASSERT_EQ(m_pBag->RemoveProperty(kTag), S_OK);
    EXPECT_TRUE(modifiedOf(m_pBag).empty());
}

TEST_F(BagTest, TimestampAsLocalTime) {
    // The expected times hold only in this zone, which is one hour ahead of UTC in winter and two
    // in summer. The object must live until the last case has been checked.
    const qztest::ScopedTimeZone l_zone(qztest::kZoneCentralEurope);
    struct tCase {
        const char* name;
        std::function<HRESULT(IkzSysPropertyBag4*)> store;
        HRESULT expected;
        kzSysAttrLocalTime time;
    };
    const kzSysAttrLocalTime l_none = {-1, -1, -1, -1, -1, -1};
    const auto l_stamp = [](uint64_t a_fraction, int64_t a_seconds) {
        // The inner function copies the two numbers, since it runs long after the call that
        // received them has returned.
        return [=](IkzSysPropertyBag4* a_pBag) {
            const kzSysAttrTimestampUTC l_value = {a_fraction, a_seconds};
            return a_pBag->SetTimestamp(kTag, &l_value);
        };
    };
    // In the summer case 22:59:59.75 UTC rounds up to 23:00:00, and two more hours make it
    // 01:00:00 on 2 July. In winter 10:20:30 becomes 11:20:30. A zero stamp and a year beyond 9999
    // are no errors: the answer is S_OK with -1 in each field.
    const tCase l_cases[] = {
        {"absent", [](auto*) { return S_OK; }, KZ_E_NO_SUCH_PROPERTY, l_none},
        {"another kind", [](auto* a_p) { return a_p->SetULong(kTag, 3); }, KZ_E_WRONG_KIND, l_none},
        {"no time", l_stamp(0, 0), S_OK, l_none},
        {"summer, rounded up",
         l_stamp(uint64_t{3} << 62, seconds1904(2024, 7, 1, 22, 59, 59)),
         S_OK,
         {2024, 7, 2, 1, 0, 0}},
        {"winter",
         l_stamp(0, seconds1904(2024, 1, 15, 10, 20, 30)),
         S_OK,
         {2024, 1, 15, 11, 20, 30}},
        {"beyond 9999", l_stamp(0, seconds1904(10000, 6, 1, 0, 0, 0)), S_OK, l_none},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // The cases store different kinds under the same tag, which the bag would refuse while the
        // earlier property still existed.
        m_pBag->RemoveAllProperties();
        ASSERT_EQ(l_case.store(m_pBag), S_OK);
        // The sevens prove that the fields are written in each case, also when the call fails.
        kzSysAttrLocalTime l_time = {7, 7, 7, 7, 7, 7};
        EXPECT_EQ(m_pBag->GetTimestampAsTime(kTag, &l_time), l_case.expected);
        EXPECT_EQ(std::memcmp(&l_time, &l_case.time, sizeof(l_time)), 0)
            << l_time.year << "-" << l_time.month << "-" << l_time.day << " " << l_time.hour << ":"
            << l_time.minute << ":" << l_time.second;
    }
}

TEST_F(BagTest, LockNestsAndUnlockWithoutLockFails) {
    // Each Lock needs an Unlock of its own. After two of each the bag is free again, so a third
    // Unlock fails just as one before any Lock does.
    EXPECT_EQ(m_pBag->Unlock(), E_FAIL);
    EXPECT_EQ(m_pBag->Lock(), S_OK);
    EXPECT_EQ(m_pBag->Lock(), S_OK);
    EXPECT_EQ(m_pBag->SetULong(kTag, 1), S_OK) << "the holder may call every operation";
    EXPECT_EQ(m_pBag->Unlock(), S_OK);
    EXPECT_EQ(m_pBag->Unlock(), S_OK);
    EXPECT_EQ(m_pBag->Unlock(), E_FAIL);
}

TEST_F(BagTest, LockedBagMakesOtherThreadsWait) {
    ASSERT_EQ(m_pBag->Lock(), S_OK);
    std::atomic<bool> l_written{false};
    std::atomic<HRESULT> l_foreignUnlock{S_OK};
    std::thread l_writer([&] {
        m_pBag->SetULong(kTag, 2);
        l_written = true;
    });
    std::thread l_unlocker([&] { l_foreignUnlock = m_pBag->Unlock(); });
    // The pause gives both threads time to reach the bag. A writer that starts late cannot make
    // the test fail, since it has then written nothing either.
    qzplat::sleepMs(50);
    EXPECT_FALSE(l_written) << "the writer waits for the holder";
    EXPECT_EQ(m_pBag->SetULong(kTag, 1), S_OK);
    // The writer can go on only after this Unlock, so it must come before the joins or the test
    // would wait forever.
    EXPECT_EQ(m_pBag->Unlock(), S_OK);
    l_writer.join();
    l_unlocker.join();
    EXPECT_TRUE(l_written);
    EXPECT_EQ(l_foreignUnlock, E_FAIL) << "another thread's Unlock undoes nothing";
    EXPECT_EQ(m_pBag->Unlock(), E_FAIL);
}

void fillAllKinds(IkzSysPropertyBag4* a_pBag) {
    // Tags are handed out in the order of the table, and expectAllKinds counts through them with
    // the same start and step. A change to either must be made in both.
    ULONG l_tag = 0x1000000;
    for (const tKind& l_kind : kinds()) {
        ASSERT_EQ(l_kind.set(a_pBag, l_tag), S_OK);
        l_tag += 0x1000;
    }
}

// The values of fillAllKinds, and a_extra tags besides.
void expectAllKinds(IkzSysPropertyBag4* a_pBag, bool a_exactStamp = true, size_t a_extra = 0) {
    ULONG l_tag = 0x1000000;
    for (const tKind& l_kind : kinds()) {
        ULONG l_stored = 0;
        EXPECT_EQ(a_pBag->GetPropertyType(l_tag, &l_stored), S_OK);
        EXPECT_EQ(l_stored, l_kind.kind);
        // A timestamp that was copied by way of calendar fields has lost its fraction, so callers
        // can leave out the comparison of its value. Its kind is still checked.
        if (a_exactStamp || l_kind.kind != kKzSysKindTimestamp) {
            EXPECT_EQ(l_kind.get(a_pBag, l_tag).out, l_kind.sample) << l_kind.name;
        }
        l_tag += 0x1000;
    }
    // The loop sees only the tags it expects. The count also catches tags that should not be
    // there.
    EXPECT_EQ(tagsOf(a_pBag).size(), kinds().size() + a_extra);
}

TEST_F(BagTest, CloneCopiesValuesWithoutMarks) {
    fillAllKinds(m_pBag);
    EXPECT_EQ(m_pBag->Clone(nullptr), E_POINTER);
    IkzSysPropertyBag4* l_pClone = nullptr;
    ASSERT_EQ(m_pBag->Clone(&l_pClone), S_OK);
    expectAllKinds(l_pClone);
    EXPECT_TRUE(modifiedOf(l_pClone).empty());
    EXPECT_EQ(modifiedOf(m_pBag).size(), kinds().size()) << "the source keeps its marks";

    // The clone is a bag of its own.
    ASSERT_EQ(m_pBag->RemoveAllProperties(), S_OK);
    EXPECT_EQ(tagsOf(l_pClone).size(), kinds().size());
    // The count drops to 0 because neither the clone nor its source keeps a reference to the
    // other.
    EXPECT_EQ(l_pClone->Release(), 0u);
}

// A clone and its source share their values until one of them writes; every write of either,
// of any kind, leaves the other as it was, also for a clone of a clone.
TEST_F(BagTest, CloneAndSourceChangeApart) {
    // This is the string's tag in fillAllKinds, and 0x1002000 below is the ulong's. Writing the
    // same kind again replaces the value in place and leaves the set of tags alone.
    const ULONG kStringTag = 0x1005000;
    struct tWrite {
        const char* name;
        std::function<HRESULT(IkzSysPropertyBag4*)> write;
    };
    const tWrite l_writes[] = {
        {"set a value in place", [](auto* a_p) { return a_p->SetULong(0x1002000, 9); }},
        {"set a text in place", [&](auto* a_p) { return a_p->SetString(kStringTag, u"other"); }},
        {"add a tag", [](auto* a_p) { return a_p->SetBool(kTag, TRUE); }},
        {"remove a tag", [&](auto* a_p) { return a_p->RemoveProperty(kStringTag); }},
        {"remove all", [](auto* a_p) { return a_p->RemoveAllProperties(); }},
    };
    for (const tWrite& l_write : l_writes) {
        // Each write is tried on both sides of the pair. The second clone, made from the first, is
        // not written in either round and must hold the full set both times.
        for (const bool l_writeSource : {true, false}) {
            SCOPED_TRACE(std::string(l_write.name) + (l_writeSource ? " (source)" : " (clone)"));
            ASSERT_EQ(m_pBag->RemoveAllProperties(), S_OK);
            fillAllKinds(m_pBag);
            IkzSysPropertyBag4* l_pClone = nullptr;
            ASSERT_EQ(m_pBag->Clone(&l_pClone), S_OK);
            IkzSysPropertyBag4* l_pSecond = nullptr;
            ASSERT_EQ(l_pClone->Clone(&l_pSecond), S_OK);
            EXPECT_EQ(l_write.write(l_writeSource ? m_pBag : l_pClone), S_OK);
            expectAllKinds(l_writeSource ? l_pClone : m_pBag);
            expectAllKinds(l_pSecond);
            EXPECT_EQ(l_pSecond->Release(), 0u);
            EXPECT_EQ(l_pClone->Release(), 0u);
        }
    }
    // A text written in place after the clones went is the bag's own again.
    ASSERT_EQ(m_pBag->SetString(kStringTag, u"last"), S_OK);
    BSTR l_text = nullptr;
    ASSERT_EQ(m_pBag->GetString(kStringTag, &l_text), S_OK);
    EXPECT_EQ(textOf(l_text), "last");
    qzplat::sysFreeString(l_text);
}

// Clones read and released on other threads while the source keeps writing: a write in place
// must come after the reads of every clone that shared the values.
TEST_F(BagTest, ClonesReadOnOtherThreadsWhileTheSourceWrites) {
    constexpr int kRounds = 400;
    ASSERT_EQ(m_pBag->SetString(kTag, u"PXI0"), S_OK);
    ASSERT_EQ(m_pBag->SetULong(kOtherTag, 0), S_OK);
    std::atomic<bool> l_done{false};
    std::atomic<int> l_wrong{0};
    std::vector<std::thread> l_readers;
    for (int l_r = 0; l_r < 2; ++l_r) {
        l_readers.emplace_back([&] {
            // The readers keep taking clones for as long as the source writes, so clones can begin
            // and end at any point of a write.
            while (!l_done) {
                IkzSysPropertyBag4* l_pClone = nullptr;
                if (m_pBag->Clone(&l_pClone) != S_OK) {
                    ++l_wrong;
                    continue;
                }
                // The clone is read on yet another thread, as a host does with the bags it got.
                std::thread([&] {
                    ULONG l_round = 0;
                    BSTR l_text = nullptr;
                    // The text and the number must belong to the same round: with 17 under
                    // kOtherTag the text has to be "PXI17". The pair stored before the threads
                    // start, "PXI0" and 0, obeys the same rule.
                    if (l_pClone->GetULong(kOtherTag, &l_round) != S_OK ||
                        l_pClone->GetString(kTag, &l_text) != S_OK ||
                        textOf(l_text) != "PXI" + std::to_string(l_round)) {
                        ++l_wrong;
                    }
                    qzplat::sysFreeString(l_text);
                    l_pClone->Release();
                }).join();
            }
        });
    }
    for (int l_i = 1; l_i <= kRounds; ++l_i) {
        const std::u16string l_text = u"PXI" + qzplat::toUtf16(std::to_string(l_i));
        // The lock makes the two writes one step for the readers. Without it a clone could be
        // taken in between and hold "PXI5" together with 4.
        m_pBag->Lock();
        EXPECT_EQ(m_pBag->SetString(kTag, l_text.c_str()), S_OK);
        EXPECT_EQ(m_pBag->SetULong(kOtherTag, static_cast<ULONG>(l_i)), S_OK);
        m_pBag->Unlock();
    }
    l_done = true;
    for (std::thread& l_reader : l_readers) {
        // The readers use the bag and the counter, so they must have ended before the counter is
        // checked and the fixture releases the bag.
        l_reader.join();
    }
    EXPECT_EQ(l_wrong, 0);
}

// A clone handed to the host comes back as the written bag of a property write, which reads the
// object's bag while holding the clone's lock. Making the clone must not take the two locks the
// other way round: the thread sanitizer would report the pair as a possible deadlock.
TEST_F(BagTest, CloneTakesNoLockOfTheNewBagUnderTheSource) {
    ASSERT_EQ(m_pBag->SetULong(kTag, 1), S_OK);
    IkzSysPropertyBag4* l_pClone = nullptr;
    std::thread([&] { EXPECT_EQ(m_pBag->Clone(&l_pClone), S_OK); }).join();
    ASSERT_NE(l_pClone, nullptr);
    // This thread takes the clone's lock first and then reads the source. The threads run one
    // after the other and cannot block each other; what matters is the order of locking that each
    // of them shows to the sanitizer.
    std::thread([&] {
        ASSERT_EQ(l_pClone->Lock(), S_OK);
        ULONG l_value = 0;
        EXPECT_EQ(m_pBag->GetULong(kTag, &l_value), S_OK);
        EXPECT_EQ(l_pClone->SetULong(kTag, l_value + 1), S_OK);
        EXPECT_EQ(l_pClone->Unlock(), S_OK);
    }).join();
    ULONG l_value = 0;
    EXPECT_EQ(l_pClone->GetULong(kTag, &l_value), S_OK);
    EXPECT_EQ(l_value, 2u);
    EXPECT_EQ(l_pClone->Release(), 0u);
}

class ForeignCopyTest : public BagTest {
protected:
    void SetUp() override {
        BagTest::SetUp();
        m_pForeign = qztest::ForeignPropertyBag::create();
        fillAllKinds(m_pForeign);
        // One of the seven marks is taken away, so a copy that marked everything it wrote would
        // differ from one that took over the marks of its source.
        ASSERT_EQ(m_pForeign->ClearModified(0x1000000, nullptr), S_OK);
        ASSERT_EQ(m_pBag->SetULong(0xB004000, 1), S_OK) << "replaced by the copy";
    }
    void TearDown() override {
        // The count of 0 shows that CopyFrom kept no reference to its source.
        EXPECT_EQ(m_pForeign->Release(), 0u);
        BagTest::TearDown();
    }
    // CopyFrom is called on the class itself, so the tests that use it need this cast from the
    // interface pointer.
    CkzDynamicPropertyBag* ours() { return dynamic_cast<CkzDynamicPropertyBag*>(m_pBag); }

    qztest::ForeignPropertyBag* m_pForeign = nullptr;
};

TEST_F(ForeignCopyTest, TakesValuesAndModifiedTags) {
    // The source must really be of another class, or the test would not show a copy from a foreign
    // bag.
    ASSERT_EQ(dynamic_cast<CkzDynamicPropertyBag*>(static_cast<IkzSysPropertyBag4*>(m_pForeign)),
              nullptr);
    ASSERT_EQ(ours()->CopyFrom(m_pForeign), S_OK);
    expectAllKinds(m_pBag);
    EXPECT_EQ(m_pBag->HasProperty(0xB004000), S_FALSE);
    const std::vector<ULONG> l_marked = modifiedOf(m_pBag);
    // Seven kinds less the one whose mark was cleared leaves six. The first of them is the second
    // kind in the table, at 0x1001000.
    ASSERT_EQ(l_marked.size(), kinds().size() - 1);
    EXPECT_EQ(l_marked.front(), 0x1001000u);
    EXPECT_EQ(ours()->CopyFrom(nullptr), E_POINTER);
}

TEST_F(ForeignCopyTest, OlderBagGivesTimesByCalendar) {
    const qztest::ScopedTimeZone l_zone(qztest::kZoneCentralEurope);
    // From here on the foreign bag denies the second interface version. The copy then gets no
    // modified tags and has to take its timestamps from calendar fields, with whole seconds at
    // best.
    m_pForeign->answer(IID_IkzSysPropertyBag2, false);
    const kzSysAttrTimestampUTC l_old = {0, seconds1904(1950, 1, 1, 0, 0, 0)};
    ASSERT_EQ(m_pForeign->inner()->SetTimestamp(0x2000000, &l_old), S_OK);

    ASSERT_EQ(ours()->CopyFrom(m_pForeign), S_OK);
    // The exact stamp is not compared, because its fraction is lost on this path, and the one
    // extra tag is the date of 1950 stored above.
    expectAllKinds(m_pBag, false, 1);
    EXPECT_TRUE(modifiedOf(m_pBag).empty()) << "no modified tags to be had";
    kzSysAttrTimestampUTC l_stamp{};
    ASSERT_EQ(m_pBag->GetTimestamp(0x1006000, &l_stamp), S_OK);
    // The sample ends in 8.75 seconds and arrives as 9, with nothing left in the fraction.
    EXPECT_EQ(l_stamp.seconds, kSampleStamp.seconds + 1)
        << "the fraction rounds to the nearest second";
    EXPECT_EQ(l_stamp.fraction, 0u);
    ASSERT_EQ(m_pBag->GetTimestamp(0x2000000, &l_stamp), S_OK);
    EXPECT_EQ(l_stamp.seconds, 0) << "a time the local calendar cannot take back is no time";
}

TEST_F(ForeignCopyTest, FirstFailureEndsTheCopy) {
    struct tCase {
        const char* method;
        HRESULT scripted;
        HRESULT expected;
    };
    // A failure code from the source is passed on as it is. The last case is different: the
    // scripted call succeeds without giving a kind, and the copy itself must answer E_FAIL.
    const tCase l_cases[] = {
        {"GetModifiedTags", E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"GetPropertyTags", E_UNEXPECTED, E_UNEXPECTED},
        {"GetString", KZ_E_NO_SUCH_PROPERTY, KZ_E_NO_SUCH_PROPERTY},
        // The kind is left unset: a kind outside 1 to 7.
        {"GetPropertyType", S_OK, E_FAIL},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.method);
        // Each case has a new source, so neither the scripted answer nor the call counts of one
        // case reach the next.
        qztest::RecordingPropertyBag* l_pSource = qztest::RecordingPropertyBag::create();
        fillAllKinds(l_pSource);
        l_pSource->script(l_case.method, {l_case.scripted});
        EXPECT_EQ(ours()->CopyFrom(l_pSource), l_case.expected);
        // One call shows that the copy stopped at the failure. The source holds seven tags, so a
        // copy that went on would ask for a property type again.
        EXPECT_EQ(l_pSource->count(l_case.method), 1u);
        EXPECT_EQ(l_pSource->Release(), 0u);
    }
}

TEST(PropertyBagCreation, FollowsTheStatus) {
    // A status that already holds an error prevents the creation and is left as it was. A positive
    // code is only a warning and survives a successful creation unchanged.
    nQZQUOBES100::tStatus l_status;
    l_status.setCode(-52000, "vorbex", "here", 1);
    EXPECT_EQ(createPropertyBag(&l_status), nullptr);
    EXPECT_EQ(l_status.code, -52000);

    l_status.clear();
    l_status.setCode(1, "vorbex", "here", 2);
    IkzSysPropertyBag4* l_pBag = createPropertyBag(&l_status);
    ASSERT_NE(l_pBag, nullptr) << "a warning is no error";
    EXPECT_EQ(l_status.code, 1);
    EXPECT_EQ(l_pBag->Release(), 0u) << "one reference for the caller";
}

TEST_F(BagTest, ConcurrentSettersAndCloners) {
    // Writers keep two tags equal under the bag's lock; every clone must see them equal.
    constexpr int kRounds = 300;
    std::vector<std::thread> l_threads;
    for (int l_w = 0; l_w < 2; ++l_w) {
        l_threads.emplace_back([this, l_w] {
            for (int l_i = 0; l_i < kRounds; ++l_i) {
                // One writer uses even numbers and the other odd ones, in round 10 for instance 20
                // and 21. The values of the two writers are therefore never equal, and a mixture
                // of them is noticed.
                const auto l_value = static_cast<ULONG>(l_i * 2 + l_w);
                m_pBag->Lock();
                m_pBag->SetULong(kTag, l_value);
                // Between the two equal writes a tag may be added, and further down one three
                // places ahead in the cycle is removed: round 5 sets 0x2000005 and removes
                // 0x2000001. The set of tags keeps changing while clones are taken.
                m_pBag->SetString(0x2000000 + static_cast<ULONG>(l_i % 7), u"PXI1Slot2");
                m_pBag->SetULong(kOtherTag, l_value);
                m_pBag->Unlock();
                m_pBag->ClearModified(kTag, nullptr);
                // The result is ignored here because the tag may not have been added yet, or the
                // other writer may have removed it already.
                m_pBag->RemoveProperty(0x2000000 + static_cast<ULONG>((l_i + 3) % 7));
            }
        });
    }
    std::atomic<int> l_mismatches{0};
    for (int l_c = 0; l_c < 2; ++l_c) {
        l_threads.emplace_back([this, &l_mismatches] {
            for (int l_i = 0; l_i < kRounds; ++l_i) {
                IkzSysPropertyBag4* l_pClone = nullptr;
                if (m_pBag->Clone(&l_pClone) != S_OK) {
                    ++l_mismatches;
                    continue;
                }
                // The start values differ on purpose. A clone taken before the first write has
                // neither tag, so both calls fail alike and the numbers are not compared.
                ULONG l_first = 1;
                ULONG l_second = 2;
                const HRESULT l_a = l_pClone->GetULong(kTag, &l_first);
                const HRESULT l_b = l_pClone->GetULong(kOtherTag, &l_second);
                if (l_a != l_b || (l_a == S_OK && l_first != l_second)) {
                    ++l_mismatches;
                }
                IkzSysEnumPropertyTag* l_pTags = nullptr;
                // This reads the marks of the shared bag, not of the clone, while the writers set
                // and clear them. An empty answer leaves the pointer null, which drain accepts.
                m_pBag->GetModifiedTags(&l_pTags);
                drain(l_pTags);
                l_pClone->Release();
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_mismatches, 0);
    ULONG l_first = 0;
    EXPECT_EQ(m_pBag->GetULong(kTag, &l_first), S_OK);
    EXPECT_EQ(m_pBag->Unlock(), E_FAIL) << "every Lock was undone";
}

TEST_F(BagTest, ReadModifyWriteUnderLockLosesNoUpdate) {
    // Each thread adds one under Lock/Unlock, nested once, while the others contend: a lock
    // that let two threads in, or lost a sleeper's wake-up, ends short or hangs.
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    ASSERT_EQ(m_pBag->SetULong(kTag, 0), S_OK);
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < kThreads; ++l_t) {
        l_threads.emplace_back([this] {
            for (int l_i = 0; l_i < kRounds; ++l_i) {
                m_pBag->Lock();
                m_pBag->Lock();
                ULONG l_value = 0;
                // The read and the write belong under one lock. Otherwise two threads could both
                // read 41 and both store 42, and one of the additions would be lost.
                m_pBag->GetULong(kTag, &l_value);
                m_pBag->SetULong(kTag, l_value + 1);
                m_pBag->Unlock();
                m_pBag->Unlock();
                // This call is made after the lock has been given up, so the refusal of the wrong
                // kind is also tested while other threads are writing the tag.
                LONG l_wrong = 0;
                if (m_pBag->GetLong(kTag, &l_wrong) != KZ_E_WRONG_KIND) {
                    ADD_FAILURE() << "a value answered another kind's Get";
                }
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    ULONG l_value = 0;
    EXPECT_EQ(m_pBag->GetULong(kTag, &l_value), S_OK);
    // Four threads with 2000 additions each must end at exactly 8000. A smaller number means that
    // an update was overwritten.
    EXPECT_EQ(l_value, static_cast<ULONG>(kThreads * kRounds));
    EXPECT_EQ(m_pBag->Unlock(), E_FAIL);
}

} // namespace
