// The object base through a small subclass, against the simulated configuration library.
#include "tests/source/object_hierarchy/cacheFixture.h"
#include "tests/support/ComRef.h"
#include "tests/support/FailingNothrowNew.h"
#include "tests/support/ForeignPropertyBag.h"
#include "tests/support/RecordingPropertyBag.h"

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/chassis/chassisDatabase.h"

#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzDynamicPropertyBag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;

using nQZQUOBES100::tStatus;
using qztest::tObjectPtr;

// Two tags that the object base does not handle itself. What happens to them is decided by the
// answers and the committed set that a test gives to the object.
constexpr uint32_t kTagA = 0x1111000;
constexpr uint32_t kTagB = 0x2222000;
// The text has 41 characters. The refused cases are built close to it: one character more, the
// first 40 only, and the same text with its first letter in lower case.
const char16_t kAccessCode[] = u"Tq7Lm2Xw9Rb4Kd8Vn3Hs6Jf1Pz5Cg0Yt?Mu!Ew+Ok";

// Attribute 256 is read as the vendor, 257 as the model, 260 as the chassis number and 282 as the
// name. The items differ where the comparisons are strict: "blank" has a trailing blank in the
// vendor, "lower" has it in lower case, and "bare" has neither vendor nor number.
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {"items": [
  {"name": "chassis", "flags": 2, "attributes": {"256": "Carvell", "257": "QZ PXIe-1092", "260": 3,
    "282": "PXIChassis3"}},
  {"name": "blank", "flags": 2, "attributes": {"256": "Carvell ", "260": 0, "282": "Blank"}},
  {"name": "lower", "flags": 2, "attributes": {"256": "carvell", "257": "QZ PXIe-1092", "260": 9,
    "282": "Lower"}},
  {"name": "bare", "flags": 2, "attributes": {"282": "Bare"}}
]}}})";

// The same code can be set at several places, so the code alone would not show which check
// answered. Comparing file and line pins the exact place, and they have to follow when the object
// base reports from elsewhere.
void expectPlace(const tStatus& a_status, int32_t a_code, const char* a_file, uint32_t a_line) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.file, a_file);
    EXPECT_EQ(a_status.line, a_line);
}

// The reference goes to the caller, who puts it straight into a ComRef. The check is an EXPECT
// because the fatal ASSERT macros work only in functions that return void.
IkzSysPropertyBag4* newBag() {
    tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    EXPECT_NE(l_pBag, nullptr);
    return l_pBag;
}

class ObjectBase : public qztest::CacheFixture {
protected:
    void SetUp() override { start(kMachine); }

    uint32_t calls(const char* a_pEntry) {
        return qzsim_journalCalls(qztest::kCfgApiLibrary, a_pEntry);
    }

    // The chassis item's object as the cache has it once built.
    tObjectPtr builtChassis() {
        tObjectPtr l_pObject = make("chassis");
        // The answer has to be in place before initialize, which refreshes the subclass tag along
        // with the base tags.
        l_pObject->refreshAnswers[sys::kTagSubclassRefresh] = 0;
        tStatus l_status;
        l_pObject->initialize(&l_status);
        EXPECT_EQ(l_status.code, 0);
        // A notification waits for the built event. Without this call, a test that calls
        // onNotification on its own thread would block there for good.
        l_pObject->setBuilt();
        return l_pObject;
    }
};

TEST_F(ObjectBase, WithoutAnItemNothingIsRegisteredOrReadAndOnlyTheSubclassTagIsListed) {
    tObjectPtr l_pObject = make(uint64_t{0});
    // Clearing after the object is made leaves only the calls of initialize in the journal. The
    // null entry name further down counts calls to every entry of the library.
    qzsim_journalClear();
    tStatus l_status;
    l_pObject->initialize(&l_status);
    // Nobody answered 0x101F000 and it is not in the bag.
    expectPlace(l_status, KZ_E_NO_SUCH_PROPERTY, sys::iObject::kObjectFile, 456);
    EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, nullptr), 0u);

    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagItemName), "");
    EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagIsMakerVendor));
    EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagChassisNumber));

    sys::iObject::tTagList l_tags;
    tStatus l_collect;
    l_pObject->collectPropertyTags(l_tags, nullptr, &l_collect);
    // With item handle 0 the base adds none of its own tags, so only the one from the subclass
    // remains.
    EXPECT_EQ(l_tags, sys::iObject::tTagList{sys::kTagSubclassRefresh});
}

TEST_F(ObjectBase, WithAnItemInitializeRegistersReadsTheNameAndPublishesTheBaseTags) {
    tObjectPtr l_pObject = make("chassis");
    // Answer 0 means the subclass refreshed its tag. Together with the base tags read from the
    // item this gives a status of 0, where the object without an item ends in an error.
    l_pObject->refreshAnswers[sys::kTagSubclassRefresh] = 0;
    qzsim_journalClear();
    tStatus l_status;
    l_pObject->initialize(&l_status);
    EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    EXPECT_EQ(calls("QzPxiCfgApi_RegisterNotificationHandler"), 1u);
    EXPECT_EQ(l_pObject->getName(), u"PXIChassis3");

    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagItemName), "PXIChassis3");
    EXPECT_EQ(qztest::longOf(l_pBag, 0x101C000), 1);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x102A000), 4000);
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1037000), 0x1A0003u);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x1024000), 1);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagCategory), qztest::kTestCategory);
    EXPECT_TRUE(qztest::boolOf(l_pBag, sys::kTagIsMakerVendor));
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagChassisNumber), 3u);

    l_pObject->uninitialize();
    // The second call must find nothing left to undo: the journal has to show exactly one
    // unregistration for the one registration.
    l_pObject->uninitialize();
    EXPECT_EQ(calls("QzPxiCfgApi_UnregisterNotificationHandler"), 1u);
}

struct tVendorCase {
    const char* item;
    bool maker;
    uint32_t chassisNumber;
};

class ObjectBaseVendor : public ObjectBase, public ::testing::WithParamInterface<tVendorCase> {};

TEST_P(ObjectBaseVendor, MakerIsExactlyTheNameAndAnUnreadableChassisNumberIsZero) {
    tObjectPtr l_pObject = make(GetParam().item);
    tStatus l_status;
    // The two base tags are refreshed directly, without initialize, so the subclass tag has no
    // part in the result. For "bare" both attributes are absent, yet the status stays 0 and the
    // bag gets false and 0.
    l_pObject->refreshProperties({sys::kTagIsMakerVendor, sys::kTagChassisNumber}, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qztest::boolOf(l_pObject->getPropertyBag(), sys::kTagIsMakerVendor),
              GetParam().maker);
    EXPECT_EQ(qztest::ulongOf(l_pObject->getPropertyBag(), sys::kTagChassisNumber),
              GetParam().chassisNumber);
}

INSTANTIATE_TEST_SUITE_P(Items, ObjectBaseVendor,
                         ::testing::Values(tVendorCase{"chassis", true, 3},
                                           tVendorCase{"blank", false, 0},
                                           tVendorCase{"lower", false, 9},
                                           tVendorCase{"bare", false, 0}),
                         [](const auto& a_rInfo) { return std::string(a_rInfo.param.item); });

struct tRefreshCase {
    const char* name;
    // The code that the object reports for each tag: 0 is refreshed, 1 is not handled, a negative
    // value is an error, and another positive value is a warning that still counts as refreshed.
    std::map<uint32_t, int32_t> answers;
    sys::iObject::tTagList tags;
    bool bPresent; // kTagB in the bag beforehand
    int32_t code;
    const char* file;
    uint32_t line;
    bool bRefreshed; // kTagB holds the refreshed value afterwards
};

class ObjectBaseRefresh : public ObjectBase, public ::testing::WithParamInterface<tRefreshCase> {};

TEST_P(ObjectBaseRefresh, ResultOfAList) {
    const tRefreshCase& l_case = GetParam();
    tObjectPtr l_pObject = make(uint64_t{0});
    l_pObject->refreshAnswers = l_case.answers;
    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
    if (l_case.bPresent) {
        // The old value 1 differs from the refreshed value 7, so a property that was merely
        // present is not mistaken for a refreshed one.
        ASSERT_EQ(l_pBag->SetULong(kTagB, 1), S_OK);
    }
    tStatus l_status;
    l_pObject->refreshProperties(l_case.tags, &l_status);
    expectPlace(l_status, l_case.code, l_case.file, l_case.line);
    // HasProperty is asked first, so an absent tag counts as not refreshed and is never read.
    EXPECT_EQ(l_pBag->HasProperty(kTagB) == S_OK && qztest::ulongOf(l_pBag, kTagB) == 7,
              l_case.bRefreshed);
}

// The error for an absent property needs two things: nothing was refreshed and none of the tags is
// in the bag. If A is refreshed and B is not handled, or B was in the bag beforehand, the warning
// 1 stays. With A answering -5 the walk ends before B, though B would have answered 0. With A
// answering 4 and B answering 0 the final status is 0, so the warning 4 does not survive.
const tRefreshCase kRefreshCases[] = {
    {"NoneHandledNonePresent",
     {{kTagA, 1}, {kTagB, 1}},
     {kTagA, kTagB},
     false,
     KZ_E_NO_SUCH_PROPERTY,
     sys::iObject::kObjectFile,
     456,
     false},
    {"NoneHandledOnePresentLeavesTheWarning",
     {{kTagA, 1}, {kTagB, 1}},
     {kTagA, kTagB},
     true,
     1,
     "test",
     1,
     false},
    {"OneRefreshedOneNotHandled",
     {{kTagA, 0}, {kTagB, 1}},
     {kTagA, kTagB},
     false,
     1,
     "test",
     1,
     false},
    {"ErrorEndsTheList", {{kTagA, -5}, {kTagB, 0}}, {kTagA, kTagB}, false, -5, "test", 1, false},
    {"OtherWarningCountsAsRefreshed",
     {{kTagA, 4}, {kTagB, 0}},
     {kTagA, kTagB},
     false,
     0,
     "",
     0,
     true},
    {"EmptyList", {}, {}, false, KZ_E_NO_SUCH_PROPERTY, sys::iObject::kObjectFile, 456, false},
    {"BaseDoesNotHandleOtherTags",
     {},
     {kTagB},
     false,
     KZ_E_NO_SUCH_PROPERTY,
     sys::iObject::kObjectFile,
     456,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectBaseRefresh, ::testing::ValuesIn(kRefreshCases),
                         [](const auto& a_rInfo) { return std::string(a_rInfo.param.name); });

// A host write of the given tags: validation, then the apply of what was accepted.
struct tWriteResult {
    sys::iObject::tTagList accepted;
    std::u16string message;
    // Validation and apply report separately, so a warning from the first step cannot be taken for
    // a result of the second.
    tStatus validated;
    tStatus applied;
    bool flag = false;
};

tWriteResult write(sys::iObject& a_rObject, IkzSysPropertyBag4* a_pWritten) {
    tWriteResult l_result;
    a_rObject.setProperties(a_pWritten, l_result.accepted, l_result.message, &l_result.validated);
    // A warning about skipped tags does not stop the apply: whatever was accepted is still
    // written. With an error or an empty list the apply is left out, and its status and the flag
    // keep their initial values.
    if (!l_result.validated.isError() && !l_result.accepted.empty()) {
        a_rObject.applyProperties(a_pWritten, l_result.accepted, l_result.flag, &l_result.applied);
    }
    return l_result;
}

struct tAccessCase {
    const char* name;
    std::u16string text;
    uint32_t before;
    bool accepted;
    uint32_t after;
};

class ObjectBaseAccessCode : public ObjectBase,
                             public ::testing::WithParamInterface<tAccessCase> {};

TEST_P(ObjectBaseAccessCode, PrivilegedModeFollowsTheWrittenText) {
    const tAccessCase& l_case = GetParam();
    tObjectPtr l_pObject = make(uint64_t{0});
    qztest::ComRef<IkzSysPropertyBag4> l_written(newBag());
    // Privileged mode is reached by a real write of the code, the same way a host would do it.
    // Clearing the modified tags afterwards makes the next SetString alone responsible for what
    // the second write sees.
    if (l_case.before != 0) {
        ASSERT_EQ(l_written->SetString(sys::kTagAccessCode, kAccessCode), S_OK);
        ASSERT_EQ(write(*l_pObject, l_written.get()).applied.code, 0);
        ASSERT_EQ(l_written->ClearModifiedTags(), S_OK);
    }
    ASSERT_EQ(l_pObject->getPrivilegedMode(), l_case.before);

    // In the case CodeAgainStays this stores the text that the bag already holds. It still has to
    // count as modified, or the tag would not be accepted.
    ASSERT_EQ(l_written->SetString(sys::kTagAccessCode, l_case.text.c_str()), S_OK);
    const tWriteResult l_result = write(*l_pObject, l_written.get());
    if (l_case.accepted) {
        EXPECT_EQ(l_result.validated.code, 0);
        EXPECT_EQ(l_result.accepted, sys::iObject::tTagList{sys::kTagAccessCode});
        EXPECT_EQ(l_result.applied.code, 0);
    } else {
        // Skipped, and as the only tag nothing was accepted.
        expectPlace(l_result.validated, 1, sys::iObject::kObjectFile, 659);
        EXPECT_TRUE(l_result.accepted.empty());
    }
    EXPECT_TRUE(l_result.message.empty());
    EXPECT_FALSE(l_result.flag);
    EXPECT_EQ(l_pObject->getPrivilegedMode(), l_case.after);
    // The code is never handed out with the object's properties.
    EXPECT_FALSE(qztest::holds(l_pObject->getPropertyBag(), sys::kTagAccessCode));
}

// Only the exact text enters the mode and only the empty text leaves it. A refused text changes
// nothing in either direction: the other-case text is written while the mode is 1, and it stays 1.
const tAccessCase kAccessCases[] = {
    {"CodeEnters", kAccessCode, 0, true, 1},
    {"EmptyLeaves", u"", 1, true, 0},
    {"CodeAgainStays", kAccessCode, 1, true, 1},
    {"LongerTextIsRefused", std::u16string(kAccessCode) + u"!", 0, false, 0},
    {"PrefixIsRefused", std::u16string(kAccessCode).substr(0, 40), 0, false, 0},
    {"OtherCaseIsRefused", u"tq7Lm2Xw9Rb4Kd8Vn3Hs6Jf1Pz5Cg0Yt?Mu!Ew+Ok", 1, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Texts, ObjectBaseAccessCode, ::testing::ValuesIn(kAccessCases),
                         [](const auto& a_rInfo) { return std::string(a_rInfo.param.name); });

TEST_F(ObjectBase, CommitOfAWrongCodeOrAnotherTagIsNotImplemented) {
    tObjectPtr l_pObject = make(uint64_t{0});
    qztest::ComRef<IkzSysPropertyBag4> l_written(newBag());
    ASSERT_EQ(l_written->SetString(sys::kTagAccessCode, u"guess"), S_OK);
    ASSERT_EQ(l_written->SetLong(kTagA, 1), S_OK);
    for (const uint32_t l_tag : {sys::kTagAccessCode, kTagA}) {
        bool l_flag = false;
        tStatus l_status;
        // The commit is called without the validation that normally comes first, so it has to
        // compare the text again itself. The wrong code ends in the same place as a tag that the
        // base does not know, and the mode stays 0.
        l_pObject->commitProperty(l_written.get(), l_tag, l_flag, &l_status);
        expectPlace(l_status, E_NOTIMPL, sys::iObject::kObjectFile, 808);
    }
    EXPECT_EQ(l_pObject->getPrivilegedMode(), 0u);
}

TEST_F(ObjectBase, ExcludedTagsAreCommittedButNotCopied) {
    tObjectPtr l_pObject = make(uint64_t{0});
    // The tags that the subclass agrees to commit. All three are accepted, so a difference in the
    // bag afterwards can only come from the copy step.
    l_pObject->committed = {0x106D000, 0x106E000, kTagA};
    qztest::ComRef<IkzSysPropertyBag4> l_written(newBag());
    ASSERT_EQ(l_written->SetULong(0x106D000, 1), S_OK);
    ASSERT_EQ(l_written->SetString(0x106E000, u"x"), S_OK);
    ASSERT_EQ(l_written->SetLong(kTagA, -5), S_OK);

    bool l_flag = false;
    tStatus l_status;
    l_pObject->applyProperties(l_written.get(), {0x106D000, 0x106E000, kTagA}, l_flag, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // The flag comes back true from these commits, while a write of the access code leaves it
    // false.
    EXPECT_TRUE(l_flag);
    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
    EXPECT_FALSE(qztest::holds(l_pBag, 0x106D000));
    EXPECT_FALSE(qztest::holds(l_pBag, 0x106E000));
    EXPECT_EQ(qztest::longOf(l_pBag, kTagA), -5);
}

TEST_F(ObjectBase, WrittenBagWithoutModifiedTagsOrWithOnlyForeignTags) {
    tObjectPtr l_pObject = make(uint64_t{0});
    // The recording bag is used because it counts the calls made on it and can deny a single
    // interface, which the ordinary bag from newBag is not asked to do.
    qztest::ComRef<qztest::RecordingPropertyBag> l_written(qztest::RecordingPropertyBag::create());
    ASSERT_EQ(l_written->SetLong(kTagA, 1), S_OK);
    // The property stays in the bag and only its modified mark goes, so the write finds a value
    // but nothing to do.
    ASSERT_EQ(l_written->ClearModifiedTags(), S_OK);
    tWriteResult l_result = write(*l_pObject, l_written.get());
    expectPlace(l_result.validated, 1, sys::iObject::kObjectFile, 601);
    EXPECT_TRUE(l_result.accepted.empty());

    // A bag of an older host without the modified-tags interface, the same way.
    l_written->answer(IID_IkzSysPropertyBag2, false);
    l_result = write(*l_pObject, l_written.get());
    expectPlace(l_result.validated, 1, sys::iObject::kObjectFile, 601);
    // The interface has to be back before the third write. Otherwise that write would again end at
    // the check for modified tags and never reach the one for tags the object does not own.
    l_written->answer(IID_IkzSysPropertyBag2, true);

    // A modified tag the object does not own is skipped.
    ASSERT_EQ(l_written->SetLong(kTagA, 2), S_OK);
    l_result = write(*l_pObject, l_written.get());
    expectPlace(l_result.validated, 1, sys::iObject::kObjectFile, 659);
    EXPECT_TRUE(l_result.accepted.empty());
    // The written bag was held locked across each validation.
    EXPECT_EQ(l_written->count("Lock"), 3u);
    EXPECT_EQ(l_written->count("Unlock"), 3u);
}

TEST_F(ObjectBase, NullWrittenBagIsAPointerError) {
    tObjectPtr l_pObject = make(uint64_t{0});
    sys::iObject::tTagList l_tags;
    std::u16string l_message;
    bool l_flag = false;
    // Each of the four calls gets a status of its own, so every expected place was set by that
    // very call and not left over from the one before.
    tStatus l_set;
    l_pObject->setProperties(nullptr, l_tags, l_message, &l_set);
    expectPlace(l_set, E_POINTER, sys::iObject::kObjectFile, 583);
    tStatus l_validate;
    l_pObject->validateProperty(nullptr, sys::kTagAccessCode, l_message, &l_validate);
    expectPlace(l_validate, E_POINTER, sys::iObject::kObjectFile, 679);
    tStatus l_apply;
    l_pObject->applyProperties(nullptr, {kTagA}, l_flag, &l_apply);
    expectPlace(l_apply, E_POINTER, sys::iObject::kObjectFile, 729);
    tStatus l_commit;
    l_pObject->commitProperty(nullptr, sys::kTagAccessCode, l_flag, &l_commit);
    expectPlace(l_commit, E_POINTER, sys::iObject::kObjectFile, 773);
}

TEST(ObjectBaseCopy, EveryKindTravelsToTheDestination) {
    qztest::ComRef<IkzSysPropertyBag4> l_source(newBag());
    qztest::ComRef<IkzSysPropertyBag4> l_destination(newBag());
    const GUID l_guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Both numbers are chosen to show a change of type: the first has the top bit of 64 set, and
    // 3800000000 is above 2147483647, the largest signed 32-bit value.
    const kzSysAttrTimestampUTC l_time = {0x8000000000000000u, 3'800'000'000};
    IkzSysPropertyBag2* l_pStamps = l_source.get();
    ASSERT_EQ(l_source->SetBool(1, TRUE), S_OK);
    ASSERT_EQ(l_source->SetLong(2, -7), S_OK);
    // Read as a signed number this would be -16, so a copy through the wrong accessor would show.
    ASSERT_EQ(l_source->SetULong(3, 0xFFFFFFF0u), S_OK);
    ASSERT_EQ(l_source->SetDouble(4, 2.5), S_OK);
    ASSERT_EQ(l_source->SetGuid(5, &l_guid), S_OK);
    // The text has letters outside ASCII and one character outside the basic plane, which takes
    // two UTF-16 units. A copy that counted characters instead of units, or went through a narrow
    // code page, would damage it.
    ASSERT_EQ(l_source->SetString(6, u"Gr\u00fc\u00dfe \U0001F600"), S_OK);
    ASSERT_EQ(l_pStamps->SetTimestamp(7, &l_time), S_OK);

    for (uint32_t l_tag = 1; l_tag <= 7; ++l_tag) {
        tStatus l_status;
        sys::iObject::copyBagProperty(l_destination.get(), l_source.get(), l_tag, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_tag;
        ULONG l_kind = 0;
        EXPECT_EQ(l_destination->GetPropertyType(l_tag, &l_kind), S_OK);
        // Each value was stored under a tag equal to the number of its kind, from 1 for the
        // boolean to 7 for the timestamp, so the tag also serves as the expected kind.
        EXPECT_EQ(l_kind, l_tag);
    }
    EXPECT_TRUE(qztest::boolOf(l_destination.get(), 1));
    EXPECT_EQ(qztest::longOf(l_destination.get(), 2), -7);
    EXPECT_EQ(qztest::ulongOf(l_destination.get(), 3), 0xFFFFFFF0u);
    double l_double = 0;
    EXPECT_EQ(l_destination->GetDouble(4, &l_double), S_OK);
    EXPECT_EQ(l_double, 2.5);
    GUID l_copiedGuid{};
    EXPECT_EQ(l_destination->GetGuid(5, &l_copiedGuid), S_OK);
    EXPECT_TRUE(l_copiedGuid == l_guid);
    // The literal is split because a hex escape takes every hex digit that follows. Joined, the
    // letter e would become part of the escape before it.
    EXPECT_EQ(qztest::textOf(l_destination.get(), 6), "Gr\xc3\xbc\xc3\x9f"
                                                      "e \xf0\x9f\x98\x80");
    kzSysAttrTimestampUTC l_copiedTime{};
    EXPECT_EQ(static_cast<IkzSysPropertyBag2*>(l_destination.get())->GetTimestamp(7, &l_copiedTime),
              S_OK);
    EXPECT_EQ(l_copiedTime.seconds, l_time.seconds);
    EXPECT_EQ(l_copiedTime.fraction, l_time.fraction);
}

// A bag that reports a kind the host does not define.
class tStrangeKindBag : public qztest::ForeignPropertyBag {
public:
    static tStrangeKindBag* create() { return new tStrangeKindBag(); }
    // Tag 1 was never set in this bag. The kind 9 alone, outside the 1 to 7 copied above, has to
    // end the copy before any value is read.
    HRESULT GetPropertyType(ULONG, ULONG* a_pKind) override {
        *a_pKind = 9;
        return S_OK;
    }
};

TEST(ObjectBaseCopy, FailedReadsAndUnknownKinds) {
    qztest::ComRef<qztest::RecordingPropertyBag> l_source(qztest::RecordingPropertyBag::create());
    qztest::ComRef<qztest::RecordingPropertyBag> l_destination(
        qztest::RecordingPropertyBag::create());
    const GUID l_guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    ASSERT_EQ(l_source->SetGuid(5, &l_guid), S_OK);

    // The property exists and its kind is readable, and only the read of the value fails. The copy
    // must then stop before the destination is touched, which the count of SetGuid calls shows.
    l_source->script("GetGuid", {E_FAIL});
    tStatus l_guidStatus;
    sys::iObject::copyBagProperty(l_destination.get(), l_source.get(), 5, &l_guidStatus);
    expectPlace(l_guidStatus, E_FAIL, sys::kHostAccessorFile, 973);
    EXPECT_EQ(l_destination->count("SetGuid"), 0u);

    // Tag 6 was never set in the source, so this copy already ends at the question for the kind
    // and reports another place than the failed read.
    tStatus l_absent;
    sys::iObject::copyBagProperty(l_destination.get(), l_source.get(), 6, &l_absent);
    expectPlace(l_absent, KZ_E_NO_SUCH_PROPERTY, sys::iObject::kObjectFile, 478);

    qztest::ComRef<tStrangeKindBag> l_strange(tStrangeKindBag::create());
    tStatus l_unknown;
    sys::iObject::copyBagProperty(l_destination.get(), l_strange.get(), 1, &l_unknown);
    expectPlace(l_unknown, E_FAIL, sys::iObject::kObjectFile, 1151);

    tStatus l_null;
    sys::iObject::copyBagProperty(nullptr, l_source.get(), 5, &l_null);
    EXPECT_EQ(l_null.code, E_POINTER);
}

TEST_F(ObjectBase, ObjectWhoseBagFailedRefusesEveryUseOfIt) {
    tStatus l_construction;
    std::unique_ptr<qztest::tTestObject> l_pObject;
    {
        // The built event is made, the bag is not.
        qztest::ScopedNothrowNewFailure l_failure(1);
        // The constructor reports the failure through the status and still leaves an object
        // behind. The allocation failure ends with this block, so later allocations such as newBag
        // work again.
        l_pObject = std::make_unique<qztest::tTestObject>(m_pCache.get(), 0, &l_construction);
    }
    EXPECT_EQ(l_construction.code, E_OUTOFMEMORY);
    ASSERT_EQ(l_pObject->getPropertyBag(), nullptr);

    tStatus l_initialize;
    l_pObject->initialize(&l_initialize);
    EXPECT_EQ(l_initialize.code, E_POINTER);
    tStatus l_refresh;
    l_pObject->refreshProperties({sys::kTagSubclassRefresh}, &l_refresh);
    EXPECT_EQ(l_refresh.code, E_POINTER);
    qztest::ComRef<IkzSysPropertyBag4> l_written(newBag());
    ASSERT_EQ(l_written->SetLong(kTagA, 1), S_OK);
    tStatus l_apply;
    l_pObject->applyProperty(l_written.get(), kTagA, &l_apply);
    EXPECT_EQ(l_apply.code, E_POINTER);
    // The built event exists even though the bag does not, and it has to be set here, or the two
    // notifications below would wait for it on this thread.
    l_pObject->setBuilt();
    const nQzPxiCfgWrapper::tCfgApiNotification l_link{kQzPxiCfgApiLinkChanged, 0, 0, 0, 0};
    l_pObject->onNotification(&l_link);
    const nQzPxiCfgWrapper::tCfgApiNotification l_changed{kQzPxiCfgApiAttributesChanged, 0, 0, 0,
                                                          0};
    // Notifications and uninitialize have no status to report through. What is tested is that they
    // return although the bag pointer is null.
    l_pObject->onNotification(&l_changed);
    l_pObject->uninitialize();
}

TEST_F(ObjectBase, LinkChangeTellsTheHostOnlyWhenTheNameChanged) {
    tObjectPtr l_pObject = builtChassis();
    // The notification is handed to the object directly on the test's thread, so its effects are
    // complete when onNotification returns and no flush is needed.
    const nQzPxiCfgWrapper::tCfgApiNotification l_link{kQzPxiCfgApiLinkChanged, 0,
                                                       l_pObject->getItemHandle(), 2, 0};

    using tEvents = std::vector<qztest::tRecordingNotifier::tEvent>;
    const qztest::tRecordingNotifier::tEvent l_changed = {3, u"PXIChassis3", true};
    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();

    // No link name in the bag yet: it reads as empty, so the first name is a change.
    ASSERT_FALSE(qztest::holds(l_pBag, sys::kTagBrelLinkName));
    l_pObject->linkName = "Link A";
    l_pObject->onNotification(&l_link);
    EXPECT_EQ(m_notifier.events(), tEvents{l_changed});
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Link A");

    // The same name again: the list of events must still have one entry, because the name read now
    // equals the one in the bag.
    l_pObject->onNotification(&l_link);
    EXPECT_EQ(m_notifier.events(), tEvents{l_changed});

    l_pObject->linkName = "Link B";
    l_pObject->onNotification(&l_link);
    EXPECT_EQ(m_notifier.events(), (tEvents{l_changed, l_changed}));
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Link B");

    // Absent before and empty after: nothing changed.
    ASSERT_EQ(l_pBag->RemoveProperty(sys::kTagBrelLinkName), S_OK);
    l_pObject->linkName.clear();
    l_pObject->onNotification(&l_link);
    EXPECT_EQ(m_notifier.events().size(), 2u);
}

TEST_F(ObjectBase, AttributeChangeFromTheLibraryReachesTheHostEvenWhenTheRefreshFails) {
    tObjectPtr l_pObject = builtChassis();

    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, kQzPxiCfgApiAttributesChanged,
                           l_pObject->getItemHandle()),
              kQzSimOk);
    // The simulated library delivers on its own, so the test waits for delivery before it changes
    // the answer. Otherwise the first notification could already meet the failing refresh.
    flushNotifications();
    // From here the refresh ends with an error. The host must still get its event, so two equal
    // events are expected.
    l_pObject->refreshAnswers[sys::kTagSubclassRefresh] = -9;
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, kQzPxiCfgApiAttributesChanged,
                           l_pObject->getItemHandle()),
              kQzSimOk);
    flushNotifications();
    const std::vector<qztest::tRecordingNotifier::tEvent> l_expected = {{3, u"PXIChassis3", true},
                                                                        {3, u"PXIChassis3", true}};
    EXPECT_EQ(m_notifier.events(), l_expected);

    // After uninitialize nothing reaches the object any more.
    l_pObject->uninitialize();
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, kQzPxiCfgApiAttributesChanged,
                           l_pObject->getItemHandle()),
              kQzSimOk);
    // The flush comes before the count, so an event that was still under way would be seen.
    flushNotifications();
    EXPECT_EQ(m_notifier.events().size(), 2u);
}

TEST_F(ObjectBase, NotificationWaitsForTheBuiltEvent) {
    tObjectPtr l_pObject = make(uint64_t{0});
    std::atomic<bool> l_builtSet{false};
    // The object reads this flag when a notification collects its tags, which records whether the
    // built event had been announced by then.
    l_pObject->pBuiltSet = &l_builtSet;
    const nQzPxiCfgWrapper::tCfgApiNotification l_changed{kQzPxiCfgApiAttributesChanged, 0, 0, 0,
                                                          0};
    std::thread l_library([&] { l_pObject->onNotification(&l_changed); });
    // Room for a notification that did not wait to run ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(l_pObject->notificationsCollected.load(), 0);
    // The flag has to be set before the event. In the other order the released thread could
    // collect its tags first and read false, although it had waited correctly.
    l_builtSet = true;
    l_pObject->setBuilt();
    l_library.join();
    EXPECT_EQ(l_pObject->notificationsCollected.load(), 1);
    EXPECT_TRUE(l_pObject->builtSeenAtCollect.load());
}

// What the test's workers did.
struct tThreadRecord {
    // The members are atomic because the workers and the owner thread write them while the test's
    // thread reads them.
    std::atomic<bool> ownerReturned{false};
    std::atomic<int> ran{0};
    std::atomic<int> ranAfterOwnerReturned{0};
    std::atomic<int> deleted{0};
};

// A worker that runs until its gate (if any) opens.
class tGatedThread : public sys::iObjectThread {
public:
    tGatedThread(qzplat::tEvent* a_pGate, tThreadRecord* a_pRecord)
        : m_pGate(a_pGate), m_pRecord(a_pRecord) {}
    ~tGatedThread() override { ++m_pRecord->deleted; }

    void run() override {
        if (m_pGate != nullptr) {
            // Without a gate the worker runs straight through. With one it stays here until the
            // test sets the event, which keeps it reliably unfinished.
            m_pGate->wait();
        }
        if (m_pRecord->ownerReturned.load()) {
            ++m_pRecord->ranAfterOwnerReturned;
        }
        ++m_pRecord->ran;
        // This comes last, so a test that has seen isFinished also sees the counters of the run,
        // and nothing that reaps finished threads can find this one with work left.
        setFinished();
    }

private:
    // Neither pointer is owned. The tests declare the gate and the record after the object, so
    // these are destroyed first, and the object must have given up its threads before the test
    // ends.
    qzplat::tEvent* m_pGate;
    tThreadRecord* m_pRecord;
};

std::unique_ptr<tGatedThread> started(qzplat::tEvent* a_pGate, tThreadRecord* a_pRecord) {
    auto l_pThread = std::make_unique<tGatedThread>(a_pGate, a_pRecord);
    tStatus l_status;
    // The thread is started on itself: the same object is both the thread and the body that runs
    // on it.
    l_pThread->start(*l_pThread, &l_status);
    EXPECT_EQ(l_status.code, 0);
    return l_pThread;
}

void waitUntilFinished(const sys::iObjectThread& a_rThread) {
    // The bound keeps a worker that never finishes from hanging the run: 20000 rounds of at least
    // 1 ms give it 20 seconds or more. The ASSERT behind the loop leaves this helper only, so the
    // calling test goes on after a failure.
    for (int l_round = 0; l_round < 20000 && !a_rThread.isFinished(); ++l_round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(a_rThread.isFinished());
}

TEST_F(ObjectBase, AddThreadReapsTheFinishedOnes) {
    tObjectPtr l_pObject = make(uint64_t{0});
    tThreadRecord l_record;
    qzplat::tEvent l_gate(qzplat::tEventReset::kManual);
    auto l_pDone = started(nullptr, &l_record);
    waitUntilFinished(*l_pDone);
    tStatus l_status;
    l_pObject->addThread(std::move(l_pDone), &l_status);
    // The finished thread was taken by the first call and stayed there. Adding the second one is
    // what reaps it, so deleted goes from 0 to 1.
    l_pObject->addThread(started(&l_gate, &l_record), &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_record.deleted.load(), 1) << "the finished thread went when the next one came";
    l_pObject->reapFinishedThreads();
    EXPECT_EQ(l_record.deleted.load(), 1) << "a running thread stays";
    l_gate.set();
    // The gate must be open before this call, because uninitialize waits for the running worker on
    // this very thread.
    l_pObject->uninitialize();
    EXPECT_EQ(l_record.deleted.load(), 2);
}

TEST_F(ObjectBase, UninitializeReturnsOnlyAfterTheRunningWorkerEnded) {
    tObjectPtr l_pObject = make(uint64_t{0});
    tThreadRecord l_record;
    qzplat::tEvent l_gate(qzplat::tEventReset::kManual);
    auto l_pDone = started(nullptr, &l_record);
    waitUntilFinished(*l_pDone);
    tStatus l_status;
    l_pObject->addThread(started(&l_gate, &l_record), &l_status);
    // The running worker is added first and the finished one second. The running one cannot be
    // reaped and the newcomer is not, so both are still held when uninitialize starts and deleted
    // is 0.
    l_pObject->addThread(std::move(l_pDone), &l_status);
    ASSERT_EQ(l_status.code, 0);
    ASSERT_EQ(l_record.deleted.load(), 0);

    // uninitialize blocks until the gate opens, so it needs a thread of its own while the test's
    // thread keeps the gate.
    std::thread l_owner([&] {
        l_pObject->uninitialize();
        // This is set only after uninitialize has returned. A worker that gets past its gate later
        // would count itself in ranAfterOwnerReturned, which therefore has to stay 0.
        l_record.ownerReturned = true;
    });
    // Room for the owner to reach the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    l_gate.set();
    l_owner.join();
    EXPECT_EQ(l_record.ran.load(), 2);
    EXPECT_EQ(l_record.ranAfterOwnerReturned.load(), 0);
    EXPECT_EQ(l_record.deleted.load(), 2);
}

TEST_F(ObjectBase, ThreadThatCannotBeTakenIsJoinedAndDeleted) {
    tObjectPtr l_pObject = make(uint64_t{0});
    tThreadRecord l_record;
    tStatus l_status;
    // An error that is already in the status makes addThread refuse the thread. Ownership has
    // passed all the same, so the object has to join and delete it, and the earlier -1 must
    // remain.
    l_status.setCode(-1, "vorbex", "earlier", 1);
    // The worker has no gate, since the join inside addThread would otherwise never end. A count
    // of one run and one deletion shows that it was waited for and not just dropped.
    l_pObject->addThread(started(nullptr, &l_record), &l_status);
    EXPECT_EQ(l_record.ran.load(), 1);
    EXPECT_EQ(l_record.deleted.load(), 1);
    EXPECT_EQ(l_status.code, -1);
}

TEST_F(ObjectBase, DeviceDescriptionOfTheItemFromTheDatabase) {
    tObjectPtr l_pObject = make("chassis");
    const uint64_t l_item = l_pObject->getItemHandle();
    tStatus l_none;
    // No database instance exists yet, and that has a code of its own, different from the one at
    // the end of the test, where the database exists but no description matches.
    EXPECT_EQ(l_pObject->lookupDeviceDescription(l_item, &l_none), nullptr);
    EXPECT_EQ(l_none.code, -313328);
    EXPECT_EQ(l_none.line, 145u);

    // Vendor and Model repeat attributes 256 and 257 of the item "chassis", since the lookup
    // matches on what the item itself reports. File and install path are set up before the
    // instance is created.
    m_folder.write("install/PXIe Chassis/1092.ini",
                   "[Chassis]\nVendor = Carvell\nModel = QZ PXIe-1092\n");
    qztest::useInstallPath(m_folder, (m_folder / "install"));
    const qztest::tDeviceDatabaseScope l_scope;
    tStatus l_created;
    sys::cRavlDeviceDbManager::CreateInstance(&l_created);
    ASSERT_EQ(l_created.code, 0);
    tStatus l_found;
    nQzPxiDriverTools_1_0::cIniFile* const l_pDescription =
        l_pObject->lookupDeviceDescription(l_item, &l_found);
    EXPECT_EQ(l_found.code, 0);
    // The lookup returns the general ini type. The cast confirms that a chassis driver description
    // was found and gives access to GetModel. The test does not delete the pointer, which stays
    // with the database.
    auto* const l_pDriver = dynamic_cast<sys::cPxieChassisDriverDescIni*>(l_pDescription);
    ASSERT_NE(l_pDriver, nullptr);
    std::string l_model;
    l_pDriver->GetModel(l_model, &l_found);
    EXPECT_EQ(l_model, "QZ PXIe-1092");

    // The vendor is not the description's.
    tStatus l_other;
    // The item "lower" has the same model and differs only in the first letter of its vendor, so
    // the vendor comparison has to respect case for this lookup to find nothing.
    EXPECT_EQ(l_pObject->lookupDeviceDescription(qzsim_itemHandle(qztest::kCfgApiLibrary, "lower"),
                                                 &l_other),
              nullptr);
    EXPECT_EQ(l_other.code, -313331);
}

} // namespace
