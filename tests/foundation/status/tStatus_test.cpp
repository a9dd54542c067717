/*
 * Pins down how a tStatus record takes, keeps and drops codes together with their component, file,
 * line and extension list. setCode and merge share one precedence: a warning or error replaces
 * success, an error replaces a warning, and everything else is refused with false. The size field
 * decides how much of a record may be touched, so short records of 8 bytes are tested beside full
 * ones. The remaining tests cover how texts are cut to fit, what clear resets and the setter with
 * a fixed component.
 */
#include "foundation/status/tStatus.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using nQZQUOBES100::tStatus;

// recorded is both the expected return value and the choice between the incoming and the held
// place.
struct tPrecedenceCase {
    int32_t held;
    int32_t incoming;
    bool recorded;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter,
// so it must stay in the same namespace as the type.
void PrintTo(const tPrecedenceCase& a_case, std::ostream* a_os) {
    *a_os << a_case.held << " then " << a_case.incoming;
}

class Precedence : public testing::TestWithParam<tPrecedenceCase> {};

// The same table governs setCode and merge.
TEST_P(Precedence, SetCodeAndMergeFollowTheTable) {
    const tPrecedenceCase& l_case = GetParam();
    tStatus l_set;
    l_set.setCode(l_case.held, "first", "first.cpp", 10);
    // Copied before the second code arrives, so that setCode and merge start from the same state.
    tStatus l_merged = l_set;

    EXPECT_EQ(l_set.setCode(l_case.incoming, "second", "second.cpp", 20), l_case.recorded);
    tStatus l_source;
    l_source.code = l_case.incoming;
    std::strcpy(l_source.component, "second");
    std::strcpy(l_source.file, "second.cpp");
    l_source.line = 20;
    EXPECT_EQ(l_merged.merge(l_source), l_case.recorded);

    for (const tStatus* l_status : {&l_set, &l_merged}) {
        EXPECT_EQ(l_status->code, l_case.recorded ? l_case.incoming : l_case.held);
        EXPECT_STREQ(l_status->component,
                     l_case.recorded ? "second" : (l_case.held ? "first" : ""));
        EXPECT_EQ(l_status->line, l_case.recorded ? 20u : (l_case.held ? 10u : 0u));
    }
}

// Three rows record: 0 to 1, 0 to -52000 and 1 to -52000. A second warning (1, then 2) and a
// second error (-52000, then -1) both leave the first in place.
INSTANTIATE_TEST_SUITE_P(
    Table, Precedence,
    testing::Values(tPrecedenceCase{0, 0, false}, tPrecedenceCase{0, 1, true},
                    tPrecedenceCase{0, -52000, true}, tPrecedenceCase{1, -52000, true},
                    tPrecedenceCase{1, 0, false}, tPrecedenceCase{1, 2, false},
                    tPrecedenceCase{-52000, 0, false}, tPrecedenceCase{-52000, 1, false},
                    tPrecedenceCase{-52000, -1, false}, tPrecedenceCase{-52000, -52000, false}));

TEST(StatusRecord, WarningThenErrorsKeepsTheFirstErrorsPlace) {
    tStatus l_status;
    EXPECT_TRUE(l_status.setCode(1, "vorbex", "a.cpp", 1));
    EXPECT_TRUE(l_status.isWarning());
    EXPECT_TRUE(l_status.setCode(-52000, "vorbex", "b.cpp", 2));
    EXPECT_FALSE(l_status.setCode(-52005, "other", "c.cpp", 3));
    EXPECT_TRUE(l_status.isError());
    EXPECT_EQ(l_status.code, -52000);
    EXPECT_STREQ(l_status.component, "vorbex");
    EXPECT_STREQ(l_status.file, "b.cpp");
    EXPECT_EQ(l_status.line, 2u);
}

struct tFoldCase {
    size_t length;
    bool folded;
};

void PrintTo(const tFoldCase& a_case, std::ostream* a_os) {
    *a_os << a_case.length;
}

class FileFolding : public testing::TestWithParam<tFoldCase> {};

TEST_P(FileFolding, KeepsBothEndsOfLongPaths) {
    std::string l_path;
    for (size_t l_i = 0; l_i < GetParam().length; ++l_i) {
        // The repeating alphabet makes a shifted cut visible. With length 101, the tail starts at
        // index 52, so characters 49 to 51 give way to the two dots.
        l_path.push_back(static_cast<char>('a' + l_i % 26));
    }
    tStatus l_status;
    // The filler exposes bytes that setCode leaves unwritten after the text.
    std::memset(l_status.file, 'X', sizeof l_status.file);
    ASSERT_TRUE(l_status.setCode(-1, "vorbex", l_path.c_str(), 7));
    // A folded path is 49 + 2 + 49 = 100 characters, the same length as the longest path stored
    // whole.
    const std::string l_expected =
        GetParam().folded ? l_path.substr(0, 49) + ".." + l_path.substr(l_path.size() - 49)
                          : l_path;
    EXPECT_EQ(std::string(l_status.file), l_expected);
    for (size_t l_i = l_expected.size(); l_i < sizeof l_status.file; ++l_i) {
        ASSERT_EQ(l_status.file[l_i], '\0') << "the rest of the field is zero-filled";
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FileFolding,
                         testing::Values(tFoldCase{0, false}, tFoldCase{99, false},
                                         tFoldCase{100, false}, tFoldCase{101, true},
                                         tFoldCase{102, true}, tFoldCase{300, true}));

// Unlike a path, a long component loses its end: "twelve_chars" becomes "twelve_ch". The tenth
// byte is reserved for the terminator.
TEST(StatusRecord, ComponentKeepsNineCharactersAndNullTextsAreEmpty) {
    struct {
        const char* component;
        const char* stored;
    } const l_cases[] = {{"vorbex", "vorbex"},
                         {"ninechars", "ninechars"},
                         {"tencharsXY", "tencharsX"},
                         {"twelve_chars", "twelve_ch"},
                         {nullptr, ""}};
    for (const auto& l_case : l_cases) {
        // A fresh record for each case, since a held error would refuse the next setCode.
        tStatus l_status;
        ASSERT_TRUE(l_status.setCode(-1, l_case.component, nullptr, 3));
        EXPECT_STREQ(l_status.component, l_case.stored);
        EXPECT_EQ(l_status.component[9], '\0');
        EXPECT_STREQ(l_status.file, "");
    }
}

// A short record is laid over a full-size buffer so that writes past its code would show.
struct tShortFixture {
    // The alignment is needed because status() treats these bytes as a tStatus.
    alignas(tStatus) unsigned char bytes[sizeof(tStatus)];
    // Lays out size 8 at offset 0 and code 0 at offset 4; the bytes after them keep the 0xAB
    // pattern that tailUntouched looks for.
    tShortFixture() {
        std::memset(bytes, 0xAB, sizeof bytes);
        const uint32_t l_size = 8;
        const int32_t l_code = 0;
        std::memcpy(bytes, &l_size, 4);
        std::memcpy(bytes + 4, &l_code, 4);
    }
    tStatus& status() { return *reinterpret_cast<tStatus*>(bytes); }
    bool tailUntouched() const {
        for (size_t l_i = 8; l_i < sizeof bytes; ++l_i) {
            if (bytes[l_i] != 0xAB) {
                return false;
            }
        }
        return true;
    }
};

TEST(ShortRecord, OperationsTouchOnlySizeAndCode) {
    tShortFixture l_short;
    EXPECT_TRUE(l_short.status().setCode(-52006, "vorbex", "x.cpp", 5));
    EXPECT_EQ(l_short.status().code, -52006);
    EXPECT_TRUE(l_short.tailUntouched());

    l_short.status().clear();
    EXPECT_EQ(l_short.status().code, 0);
    EXPECT_TRUE(l_short.tailUntouched());

    tStatus l_full;
    l_full.setCode(-5, "vorbex", "full.cpp", 9);
    l_full.extension[0] = 0;
    // The clear above put the code back to 0; otherwise the held -52006 would refuse this -5. Just
    // the code crosses, although the source has a full place.
    EXPECT_TRUE(l_short.status().merge(l_full));
    EXPECT_EQ(l_short.status().code, -5);
    EXPECT_TRUE(l_short.tailUntouched());
}

// The old warning's place must not remain beside the new code. Nor may the source's bytes after
// the first 8 be read, since their 0xAB pattern would turn up in the fields.
TEST(ShortRecord, MergedIntoAFullRecordGivesEmptyPlace) {
    tShortFixture l_short;
    l_short.status().code = -52006;
    tStatus l_destination;
    l_destination.setCode(1, "vorbex", "warn.cpp", 4);
    EXPECT_TRUE(l_destination.merge(l_short.status()));
    EXPECT_EQ(l_destination.code, -52006);
    EXPECT_STREQ(l_destination.component, "");
    EXPECT_STREQ(l_destination.file, "");
    EXPECT_EQ(l_destination.line, 0u);
}

// The list ends at its first zero word, which is copied too. From 11, 12, 0, 99 the destination
// gets three words and keeps its own 7 in the fourth.
TEST(StatusRecord, MergeCopiesTheExtensionListUpToItsEnd) {
    tStatus l_source;
    l_source.setCode(-2, "vorbex", "s.cpp", 1);
    l_source.extension[0] = 11;
    l_source.extension[1] = 12;
    l_source.extension[2] = 0;
    l_source.extension[3] = 99;

    tStatus l_destination;
    std::fill(std::begin(l_destination.extension), std::end(l_destination.extension), 7);
    ASSERT_TRUE(l_destination.merge(l_source));
    EXPECT_EQ(l_destination.extension[0], 11u);
    EXPECT_EQ(l_destination.extension[1], 12u);
    EXPECT_EQ(l_destination.extension[2], 0u);
    EXPECT_EQ(l_destination.extension[3], 7u) << "nothing is copied after the end word";

    // A list of ten words has no terminator and is copied whole.
    tStatus l_ten;
    l_ten.setCode(-3, "vorbex", "t.cpp", 1);
    for (size_t l_i = 0; l_i < tStatus::kExtensionWords; ++l_i) {
        // The values run from 1 upwards because a zero would end the list early.
        l_ten.extension[l_i] = l_i + 1;
    }
    tStatus l_copy;
    ASSERT_TRUE(l_copy.merge(l_ten));
    for (size_t l_i = 0; l_i < tStatus::kExtensionWords; ++l_i) {
        EXPECT_EQ(l_copy.extension[l_i], l_i + 1);
    }

    // An error into an error copies nothing, not even the list.
    l_ten.code = -9;
    EXPECT_FALSE(l_destination.merge(l_ten));
    EXPECT_EQ(l_destination.code, -2);
    EXPECT_EQ(l_destination.extension[0], 11u);
}

TEST(StatusRecord, ClearEmptiesAFullRecord) {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "f.cpp", 8);
    l_status.extension[0] = 5;
    l_status.clear();
    EXPECT_EQ(l_status.code, 0);
    EXPECT_STREQ(l_status.component, "");
    EXPECT_STREQ(l_status.file, "");
    EXPECT_EQ(l_status.line, 0u);
    EXPECT_EQ(l_status.extension[0], 0u);
    // The size survives clear, because later operations use it to tell which fields exist.
    EXPECT_EQ(l_status.size, tStatus::kFullSize);
}

// The component argument is accepted but has no effect on the record. A null status is answered
// with false.
TEST(StatusRecord, SetterWithComponentAlwaysRecordsVorbex) {
    tStatus l_status;
    EXPECT_TRUE(nQZQUOBES100::setStatusWithComponent(&l_status, -52000, "ignored",
                                                     "source\\cPxiSysExpert", 538));
    EXPECT_STREQ(l_status.component, "vorbex");
    EXPECT_STREQ(l_status.file, "source\\cPxiSysExpert");
    EXPECT_EQ(l_status.line, 538u);
    EXPECT_FALSE(nQZQUOBES100::setStatusWithComponent(nullptr, -1, nullptr, "x", 1));
}

} // namespace
