/*
 * Runs the host property accessors against a null bag, scripted recording bags, a foreign bag and
 * the bag from createPropertyBag, checking which bag calls they make, what they return and what
 * they leave in the status. A table describes each accessor as a callable with the lines it
 * records at, and the parameterised fixture applies five status checks to every row. The plain
 * tests after it check stored values, text conversion, the interface timestamps need and the
 * removal of tag ranges. All accessors share one rule that the tests lean on: an error already
 * held in the status stops the call, so several calls can run on one status and be checked once.
 */
#include "source/accessors/hostPropertyAccessors.h"

#include "tests/support/ComRef.h"
#include "tests/support/ForeignPropertyBag.h"
#include "tests/support/RecordingPropertyBag.h"

#include "kzcom/CkzDynamicPropertyBag.h"

#include "platform/bstr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::RecordingPropertyBag;

// The removal test counts upwards from this tag, as far as kTag + 12.
constexpr ULONG kTag = 0x101D000;
// Positive, so it is neither S_OK nor an error: errors are negative.
constexpr HRESULT kWarning = 5;
// Expected for text that cannot be converted, whether from UTF-8 on the way in or to UTF-8 on the
// way out.
constexpr int32_t kInvalidText = -313325;

// The caller takes over the returned reference; the tests wrap it in a ComRef at once. A null bag
// is only reported here, not stopped on, because ASSERT_ macros cannot be used in a function that
// returns a value.
IkzSysPropertyBag4* ourBag() {
    tStatus l_status;
    IkzSysPropertyBag4* l_pBag = sys::createPropertyBag(&l_status);
    EXPECT_NE(l_pBag, nullptr);
    return l_pBag;
}

// Compares the origin as well as the code, so the right code recorded from another place still
// fails. The component and file are compared by content, not by pointer.
void expectRecorded(const tStatus& a_status, int32_t a_code, uint32_t a_line) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.component, "vorbex");
    EXPECT_STREQ(a_status.file, "source\\cPxiSysExpert");
    EXPECT_EQ(a_status.line, a_line);
}

// The origin differs from what expectRecorded looks for, so a test can tell an untouched status
// from one that was written again.
tStatus heldError() {
    tStatus l_status;
    l_status.setCode(-1, "other", "earlier", 7);
    return l_status;
}

// Each row's callable hides the accessor's own argument list behind one (bag, status) signature,
// which lets the same checks run over setters, getters and the range removal.
struct tAccessorCase {
    const char* name;
    // The bag operation whose result the accessor records, and the line it records it at.
    const char* method;
    // The timestamp accessors have two different lines, such as 723 and 711 for the setter: they
    // first ask for a second bag interface, and both a null bag and a missing interface are
    // recorded at that earlier line.
    uint32_t line;
    // Where a null bag is refused.
    uint32_t nullBagLine;
    // Whether a positive result is recorded (the two text getters record only errors).
    bool recordsWarnings;
    // Also called with a null bag, so it must pass the pointer on without using it.
    std::function<void(IkzSysPropertyBag4*, tStatus*)> call;
    // Scripts what the accessor asks before its recorded call.
    std::function<void(RecordingPropertyBag&)> prepare = nullptr;
};

// Targets for the getters in the table. The table's lambdas capture nothing, so they need
// variables of static lifetime to write to. No check reads these values; the value tests further
// down use locals.
std::string g_narrow;
std::u16string g_wide;
uint32_t g_ulong;
int32_t g_long;
double g_double;
bool g_bool;
kzSysAttrTimestampUTC g_stamp;
// The fraction comes first in the braces, then the seconds. The fraction has only its top bit set
// and the seconds lie above 2,147,483,647, so narrowing either to a signed 32-bit value would show
// up in the round trip.
const kzSysAttrTimestampUTC kStamp{0x8000000000000000u, 3'800'000'000};

// The line numbers are literals that must agree with what the accessors record, so a changed
// recording line has to be changed here and in the tests below. Both text setters expect 538,
// meaning that their bag results are recorded at the same place.
const tAccessorCase kAccessors[] = {
    {"setHostProperty", "SetString", 538, 538, true,
     [](auto* a_pBag, auto* a_pStatus) { sys::setHostProperty(a_pBag, kTag, u"PXI1", a_pStatus); }},
    {"setHostStringProperty", "SetString", 538, 538, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::setHostStringProperty(a_pBag, kTag, "PXI1", a_pStatus);
     }},
    {"setHostULongProperty", "SetULong", 567, 567, true,
     [](auto* a_pBag, auto* a_pStatus) { sys::setHostULongProperty(a_pBag, kTag, 7, a_pStatus); }},
    {"setHostLongProperty", "SetLong", 596, 596, true,
     [](auto* a_pBag, auto* a_pStatus) { sys::setHostLongProperty(a_pBag, kTag, -7, a_pStatus); }},
    {"setHostDoubleProperty", "SetDouble", 625, 625, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::setHostDoubleProperty(a_pBag, kTag, 2.5, a_pStatus);
     }},
    {"setHostBoolProperty", "SetBool", 654, 654, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::setHostBoolProperty(a_pBag, kTag, true, a_pStatus);
     }},
    {"setHostTimestampProperty", "SetTimestamp", 723, 711, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::setHostTimestampProperty(a_pBag, kTag, &kStamp, a_pStatus);
     }},
    {"getHostStringProperty", "GetString", 756, 756, false,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostStringProperty(a_pBag, kTag, g_narrow, a_pStatus);
     }},
    {"getHostWideStringProperty", "GetString", 799, 799, false,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostWideStringProperty(a_pBag, kTag, g_wide, a_pStatus);
     }},
    {"getHostULongProperty", "GetULong", 839, 839, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostULongProperty(a_pBag, kTag, g_ulong, a_pStatus);
     }},
    {"getHostLongProperty", "GetLong", 874, 874, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostLongProperty(a_pBag, kTag, g_long, a_pStatus);
     }},
    {"getHostDoubleProperty", "GetDouble", 910, 910, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostDoubleProperty(a_pBag, kTag, g_double, a_pStatus);
     }},
    {"getHostBoolProperty", "GetBool", 942, 942, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostBoolProperty(a_pBag, kTag, g_bool, a_pStatus);
     }},
    {"getHostTimestampProperty", "GetTimestamp", 1013, 1001, true,
     [](auto* a_pBag, auto* a_pStatus) {
         sys::getHostTimestampProperty(a_pBag, kTag, g_stamp, a_pStatus);
     }},
    {"removeHostPropertyRange", "RemoveProperty", 1054, 1054, true,
     [](auto* a_pBag, auto* a_pStatus) {
         // One tag only, so that RemoveProperty is called exactly once, as the shared checks
         // expect. The prepare step answers HasProperty with S_OK; without that the removal would
         // end before its recorded call.
         sys::removeHostPropertyRange(a_pBag, kTag, 1, a_pStatus);
     },
     [](RecordingPropertyBag& a_rBag) { a_rBag.script("HasProperty", {S_OK}); }},
};

class HostAccessors : public testing::TestWithParam<tAccessorCase> {
protected:
    // A recording bag scripted to answer a_result from the accessor's recorded call.
    RecordingPropertyBag* scripted(HRESULT a_result) {
        RecordingPropertyBag* l_pBag = RecordingPropertyBag::create();
        // Empty for most rows, and calling an empty std::function throws.
        if (GetParam().prepare) {
            GetParam().prepare(*l_pBag);
        }
        l_pBag->script(GetParam().method, {a_result});
        return l_pBag;
    }
};

TEST_P(HostAccessors, RecordAnErrorOfTheBagAtTheirLine) {
    qztest::ComRef l_bag(scripted(KZ_E_WRONG_KIND));
    tStatus l_status;
    GetParam().call(l_bag.get(), &l_status);
    EXPECT_EQ(l_bag->count(GetParam().method), 1u);
    // The bag's result is expected as the status code unchanged.
    expectRecorded(l_status, KZ_E_WRONG_KIND, GetParam().line);
}

TEST_P(HostAccessors, RecordAWarningOfTheBagUnlessTheyReadText) {
    qztest::ComRef l_bag(scripted(kWarning));
    tStatus l_status;
    GetParam().call(l_bag.get(), &l_status);
    if (GetParam().recordsWarnings) {
        expectRecorded(l_status, kWarning, GetParam().line);
    } else {
        // The text getters swallow the 5, so their caller cannot learn of the warning from the
        // status.
        EXPECT_EQ(l_status.code, 0);
    }
}

TEST_P(HostAccessors, AHeldWarningStillCallsTheBagAndGivesWayToAnError) {
    qztest::ComRef l_bag(scripted(E_FAIL));
    tStatus l_status;
    // A code of 3 is no error, so the accessor must go on; the E_FAIL that follows then replaces
    // the code, component, file and line together.
    l_status.setCode(3, "other", "warned", 9);
    GetParam().call(l_bag.get(), &l_status);
    EXPECT_EQ(l_bag->count(GetParam().method), 1u);
    expectRecorded(l_status, E_FAIL, GetParam().line);
}

TEST_P(HostAccessors, AHeldErrorCallsNothing) {
    qztest::ComRef l_bag(scripted(E_FAIL));
    tStatus l_status = heldError();
    GetParam().call(l_bag.get(), &l_status);
    // Looks at the whole call log rather than one method, so helper calls such as HasProperty are
    // ruled out too. The status has to be tested before the bag is touched at all.
    EXPECT_TRUE(l_bag->calls().empty());
    EXPECT_EQ(l_status.code, -1);
    EXPECT_STREQ(l_status.file, "earlier");
    EXPECT_EQ(l_status.line, 7u);
}

TEST_P(HostAccessors, ANullBagIsRefused) {
    tStatus l_status;
    GetParam().call(nullptr, &l_status);
    expectRecorded(l_status, E_POINTER, GetParam().nullBagLine);

    // The held error is looked at before the bag pointer: -1 stays and is not replaced by
    // E_POINTER.
    tStatus l_held = heldError();
    GetParam().call(nullptr, &l_held);
    EXPECT_EQ(l_held.code, -1);
}

// The row's name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Every, HostAccessors, testing::ValuesIn(kAccessors),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

TEST(HostAccessorValues, RoundTripThroughOurBag) {
    qztest::ComRef l_bag(ourBag());
    tStatus l_status;
    // Holds a two-byte sequence (U+00E4) and a three-byte one (U+20AC), so both lengths are
    // converted on the way in and out.
    sys::setHostStringProperty(l_bag.get(), 1, "Kan\xC3\xA4le \xE2\x82\xAC", &l_status);
    sys::setHostProperty(l_bag.get(), 2, u"Slot\u00e42", &l_status);
    sys::setHostULongProperty(l_bag.get(), 3, 0xFFFFFFFFu, &l_status);
    sys::setHostLongProperty(l_bag.get(), 4, -42, &l_status);
    sys::setHostDoubleProperty(l_bag.get(), 5, -0.125, &l_status);
    sys::setHostBoolProperty(l_bag.get(), 6, true, &l_status);
    sys::setHostTimestampProperty(l_bag.get(), 7, &kStamp, &l_status);
    // One check covers all seven setters: the first error would have been held and would have
    // stopped the rest.
    ASSERT_EQ(l_status.code, 0);

    std::string l_narrow;
    std::u16string l_wide, l_narrowAsWide;
    uint32_t l_ulong = 0;
    bool l_bool = false;
    kzSysAttrTimestampUTC l_stamp{};
    sys::getHostStringProperty(l_bag.get(), 1, l_narrow, &l_status);
    // Tag 1 was written as UTF-8 and is read as UTF-16 here, which shows that the bag keeps one
    // text that both getters can read.
    sys::getHostWideStringProperty(l_bag.get(), 1, l_narrowAsWide, &l_status);
    sys::getHostWideStringProperty(l_bag.get(), 2, l_wide, &l_status);
    sys::getHostULongProperty(l_bag.get(), 3, l_ulong, &l_status);
    sys::getHostBoolProperty(l_bag.get(), 6, l_bool, &l_status);
    sys::getHostTimestampProperty(l_bag.get(), 7, l_stamp, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_narrow, "Kan\xC3\xA4le \xE2\x82\xAC");
    EXPECT_EQ(l_narrowAsWide, u"Kan\u00e4le \u20ac");
    EXPECT_EQ(l_wide, u"Slot\u00e42");
    EXPECT_EQ(l_ulong, 0xFFFFFFFFu);
    EXPECT_TRUE(l_bool);
    EXPECT_EQ(l_stamp.seconds, kStamp.seconds);
    EXPECT_EQ(l_stamp.fraction, kStamp.fraction);

    int32_t l_long = 0;
    double l_double = 0;
    sys::getHostLongProperty(l_bag.get(), 4, l_long, &l_status);
    sys::getHostDoubleProperty(l_bag.get(), 5, l_double, &l_status);
    ASSERT_EQ(l_status.code, 0);
    EXPECT_EQ(l_long, -42);
    // -0.125 is an exact binary fraction, so plain equality is right here.
    EXPECT_EQ(l_double, -0.125);

    // l_bool is still true from the first read, so a getter that wrote nothing would be noticed.
    sys::setHostBoolProperty(l_bag.get(), 6, false, &l_status);
    sys::getHostBoolProperty(l_bag.get(), 6, l_bool, &l_status);
    EXPECT_FALSE(l_bool);
}

TEST(HostAccessorValues, GettersOfAnAbsentTagLeaveTheirOutAlone) {
    qztest::ComRef l_bag(ourBag());
    struct tGetter {
        const char* name;
        uint32_t line;
        // Reads the absent tag into a preset local and tells whether the preset survived.
        std::function<bool(tStatus*)> readUnchanged;
    };
    const tGetter l_getters[] = {
        {"narrow", 756,
         [&](tStatus* a_pStatus) {
             std::string l_text = "kept";
             sys::getHostStringProperty(l_bag.get(), kTag, l_text, a_pStatus);
             return l_text == "kept";
         }},
        {"wide", 799,
         [&](tStatus* a_pStatus) {
             std::u16string l_text = u"kept";
             sys::getHostWideStringProperty(l_bag.get(), kTag, l_text, a_pStatus);
             return l_text == u"kept";
         }},
        {"ulong", 839,
         [&](tStatus* a_pStatus) {
             uint32_t l_value = 9;
             sys::getHostULongProperty(l_bag.get(), kTag, l_value, a_pStatus);
             return l_value == 9;
         }},
        {"long", 874,
         [&](tStatus* a_pStatus) {
             int32_t l_value = -9;
             sys::getHostLongProperty(l_bag.get(), kTag, l_value, a_pStatus);
             return l_value == -9;
         }},
        {"double", 910,
         [&](tStatus* a_pStatus) {
             double l_value = 9.5;
             sys::getHostDoubleProperty(l_bag.get(), kTag, l_value, a_pStatus);
             return l_value == 9.5;
         }},
        {"bool", 942,
         [&](tStatus* a_pStatus) {
             bool l_value = true;
             sys::getHostBoolProperty(l_bag.get(), kTag, l_value, a_pStatus);
             // The preset is true, so the value itself is the answer.
             return l_value;
         }},
        {"timestamp", 1013,
         [&](tStatus* a_pStatus) {
             kzSysAttrTimestampUTC l_value{1, 2};
             sys::getHostTimestampProperty(l_bag.get(), kTag, l_value, a_pStatus);
             return l_value.fraction == 1 && l_value.seconds == 2;
         }},
    };
    for (const tGetter& l_getter : l_getters) {
        SCOPED_TRACE(l_getter.name);
        // A new status for each getter, since the error held from the previous one would keep the
        // next from asking the bag.
        tStatus l_status;
        EXPECT_TRUE(l_getter.readUnchanged(&l_status));
        expectRecorded(l_status, KZ_E_NO_SUCH_PROPERTY, l_getter.line);
    }
}

TEST(HostAccessorValues, TextsThatCannotBeConverted) {
    // Invalid UTF-8 never reaches the bag.
    qztest::ComRef l_recording(RecordingPropertyBag::create());
    tStatus l_status;
    // \xC3 opens a two-byte sequence, but \x28 is a plain "(" and no continuation byte, so the
    // text is malformed in the middle.
    sys::setHostStringProperty(l_recording.get(), kTag, "bad \xC3\x28 text", &l_status);
    EXPECT_EQ(l_status.code, kInvalidText);
    EXPECT_EQ(l_recording->count("SetString"), 0u);

    // An unpaired surrogate cannot become UTF-8; the out text stays.
    qztest::ComRef l_bag(ourBag());
    // 0xD800 is a high surrogate and needs a low one after it, but 'b' follows. The text is set on
    // the bag directly, which accepts it without checking, so only the getters have to deal with
    // it.
    const char16_t l_lone[] = {u'a', 0xD800, u'b', 0};
    ASSERT_EQ(l_bag->SetString(kTag, l_lone), S_OK);
    tStatus l_readStatus;
    std::string l_text = "kept";
    sys::getHostStringProperty(l_bag.get(), kTag, l_text, &l_readStatus);
    EXPECT_EQ(l_readStatus.code, kInvalidText);
    EXPECT_EQ(l_text, "kept");

    // The wide getter copies it as it is.
    tStatus l_wideStatus;
    std::u16string l_wide;
    sys::getHostWideStringProperty(l_bag.get(), kTag, l_wide, &l_wideStatus);
    EXPECT_EQ(l_wideStatus.code, 0);
    // The expected text is built up to the terminating zero, so three units are compared, the lone
    // surrogate among them.
    EXPECT_EQ(l_wide, std::u16string(l_lone));
}

TEST(HostAccessorValues, TimestampsNeedTheSecondBagInterface) {
    qztest::ComRef l_bag(qztest::ForeignPropertyBag::create());
    // Makes the bag deny the interface that the timestamp accessors query for.
    l_bag->answer(IID_IkzSysPropertyBag2, false);

    tStatus l_setStatus;
    sys::setHostTimestampProperty(l_bag.get(), kTag, &kStamp, &l_setStatus);
    EXPECT_EQ(l_setStatus.code, -52003);
    EXPECT_EQ(l_setStatus.line, 711u);
    // Asks the inner bag, to show that the refused setter stored nothing.
    EXPECT_EQ(l_bag->inner()->HasProperty(kTag), S_FALSE);

    tStatus l_getStatus;
    kzSysAttrTimestampUTC l_stamp{1, 2};
    sys::getHostTimestampProperty(l_bag.get(), kTag, l_stamp, &l_getStatus);
    expectRecorded(l_getStatus, -52003, 1001);
    EXPECT_EQ(l_stamp.seconds, 2);

    // With the interface, the queried reference is given back.
    l_bag->answer(IID_IkzSysPropertyBag2, true);
    tStatus l_status;
    sys::setHostTimestampProperty(l_bag.get(), kTag, &kStamp, &l_status);
    sys::getHostTimestampProperty(l_bag.get(), kTag, l_stamp, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_stamp.seconds, kStamp.seconds);
    // AddRef returns the new count, so 2 means that only the test's own reference was left after
    // the setter and the getter. The Release after it undoes this probe.
    EXPECT_EQ(l_bag->AddRef(), 2u);
    EXPECT_EQ(l_bag->Release(), 1u);
}

TEST(HostAccessorValues, RemovingARangeOfTags) {
    qztest::ComRef l_bag(RecordingPropertyBag::create());
    IkzSysPropertyBag4* const l_pInner = l_bag->inner();
    // Sets four tags although only three are removed first, so the end of the range is tested:
    // kTag to kTag + 2 go and kTag + 3 stays.
    for (ULONG l_tag = 0; l_tag < 4; ++l_tag) {
        ASSERT_EQ(l_pInner->SetULong(kTag + l_tag, l_tag), S_OK);
    }

    // The whole family goes once its first tag is there.
    tStatus l_status;
    sys::removeHostPropertyRange(l_bag.get(), kTag, 3, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_bag->count("RemoveProperty"), 3u);
    EXPECT_EQ(l_pInner->HasProperty(kTag + 2), S_FALSE);
    EXPECT_EQ(l_pInner->HasProperty(kTag + 3), S_OK);

    // An absent first tag: nothing recorded, nothing removed.
    l_bag->clearCalls();
    // This range of four includes kTag + 3, which is still set, but the first tag alone decides
    // whether anything is removed.
    sys::removeHostPropertyRange(l_bag.get(), kTag, 4, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_bag->count("RemoveProperty"), 0u);
    EXPECT_EQ(l_pInner->HasProperty(kTag + 3), S_OK);

    // Count 0 only asks.
    l_bag->clearCalls();
    sys::removeHostPropertyRange(l_bag.get(), kTag + 3, 0, &l_status);
    ASSERT_EQ(l_bag->calls().size(), 1u);
    EXPECT_EQ(l_bag->calls()[0].method, "HasProperty");

    // A gap in the family ends the removal with the bag's answer for the missing tag.
    ASSERT_EQ(l_pInner->SetULong(kTag + 10, 1), S_OK);
    ASSERT_EQ(l_pInner->SetULong(kTag + 12, 1), S_OK);
    l_bag->clearCalls();
    // kTag + 10 is removed, kTag + 11 is missing and ends the loop, and kTag + 12 is never tried.
    // The expected count of 2 therefore includes the refused call, and what was removed before the
    // gap is not put back.
    sys::removeHostPropertyRange(l_bag.get(), kTag + 10, 3, &l_status);
    expectRecorded(l_status, KZ_E_NO_SUCH_PROPERTY, 1054);
    EXPECT_EQ(l_bag->count("RemoveProperty"), 2u);
    EXPECT_EQ(l_pInner->HasProperty(kTag + 12), S_OK);

    // Any answer of HasProperty but S_OK counts as absent.
    tStatus l_scripted;
    l_bag->script("HasProperty", {E_FAIL});
    // Needs its own status, because l_status still holds the error from the gap and would stop the
    // call before HasProperty.
    sys::removeHostPropertyRange(l_bag.get(), kTag + 3, 1, &l_scripted);
    EXPECT_EQ(l_scripted.code, 0);
    EXPECT_EQ(l_pInner->HasProperty(kTag + 3), S_OK);
}

} // namespace
