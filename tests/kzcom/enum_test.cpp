/*
 * Exercises the string and property tag enumerators over vector, set and list containers. Helpers
 * build an enumerator on a heap container or drain one into a vector, and the tests then compare
 * result codes, fetched counts and the position left behind. Strings come back as BSTR copies that
 * the caller frees, while tags are plain numbers. The factory functions hand out an enumerator
 * that already carries one reference, unlike CreateInstance, which starts at 0 and needs an AddRef
 * first.
 */
#include "kzcom/CkzSysEnum.h"

#include "platform/bstr.h"

#include "tests/support/ScopedTaskMemFailure.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::olm::WideString;

// Maps a null BSTR to a visible marker so that it differs from an empty text, and takes the length
// from the BSTR rather than from a terminator.
std::u16string textOf(BSTR a_text) {
    return a_text == nullptr ? u"<null>" : std::u16string(a_text, qzplat::sysStringLen(a_text));
}

// The vector is allocated here and passed to the enumerator; the tests never delete it themselves.
// The caller owes one Release on the result.
IkzSysEnumStringList* names(std::vector<const char16_t*> a_texts) {
    auto* l_pNames = new std::vector<WideString>(a_texts.begin(), a_texts.end());
    return CkzSysEnumItemNamesSTL::CreateOnVector(l_pNames);
}

// Reads from the current position, one tag at a time, which is the one count that allows a null
// fetched pointer. It stops at the first result other than S_OK, so an error also looks like the
// end; callers that want the whole content Reset first.
std::vector<ULONG> drain(IkzSysEnumPropertyTag* a_pTags) {
    std::vector<ULONG> l_tags;
    ULONG l_tag = 0;
    while (a_pTags->Next(1, &l_tag, nullptr) == S_OK) {
        l_tags.push_back(l_tag);
    }
    return l_tags;
}

TEST(KzEnumerator, NextCountsAndEnds) {
    struct tCase {
        const char* name;
        ULONG skipFirst;
        ULONG count;
        bool withFetched;
        HRESULT expected;
        ULONG fetched;
    };
    // S_OK means the full count was delivered. With two names, asking for 3 gives S_FALSE and 2
    // fetched, while asking for exactly 2 is still S_OK. Without a fetched pointer a short read
    // could not be reported, so a count of 2 is refused with E_POINTER.
    const tCase l_cases[] = {
        {"one without fetched", 0, 1, false, S_OK, 1},
        {"two without fetched", 0, 2, false, E_POINTER, 0},
        {"exactly what is left", 0, 2, true, S_OK, 2},
        {"more than is left", 0, 3, true, S_FALSE, 2},
        {"past the end", 2, 1, true, S_FALSE, 0},
        {"zero", 0, 0, true, S_OK, 0},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        IkzSysEnumStringList* l_pNames = names({u"PXI1Slot2", u"PXI1"});
        ASSERT_EQ(l_pNames->Skip(l_case.skipFirst), S_OK);
        BSTR l_out[3] = {};
        // A value no case expects, so the cases with 0 fetched prove that Next really writes the
        // count.
        ULONG l_fetched = 99;
        EXPECT_EQ(l_pNames->Next(l_case.count, l_out, l_case.withFetched ? &l_fetched : nullptr),
                  l_case.expected);
        if (l_case.withFetched) {
            EXPECT_EQ(l_fetched, l_case.fetched);
        }
        const char16_t* const l_expected[] = {u"PXI1Slot2", u"PXI1"};
        for (ULONG l_i = 0; l_i < 3; ++l_i) {
            if (l_i < l_case.fetched) {
                // Expected texts shift by the skipped elements; cells beyond the fetched count
                // must still be null, so nothing is handed out that the count does not cover.
                EXPECT_EQ(textOf(l_out[l_i]), l_expected[l_case.skipFirst + l_i]);
            } else {
                EXPECT_EQ(l_out[l_i], nullptr);
            }
            qzplat::sysFreeString(l_out[l_i]);
        }
        EXPECT_EQ(l_pNames->Next(1, nullptr, nullptr), E_POINTER);
        EXPECT_EQ(l_pNames->Release(), 0u);
    }
}

TEST(KzEnumerator, SkipAndReset) {
    auto* l_pSet = new std::set<uint32_t>{1, 2, 3};
    IkzSysEnumPropertyTag* l_pTags = CkzSysEnumPropertyTagsSTL<>::CreateOnSet(l_pSet);
    EXPECT_EQ(l_pTags->Skip(0), S_OK);
    EXPECT_EQ(l_pTags->Skip(3), S_OK) << "exactly the remaining number";
    EXPECT_EQ(l_pTags->Reset(), S_OK);
    // Only three elements remain, so skipping 4 reports S_FALSE but still moves to the end, as the
    // empty drain shows.
    EXPECT_EQ(l_pTags->Skip(4), S_FALSE) << "one more than remains";
    EXPECT_TRUE(drain(l_pTags).empty()) << "the position stands at the end";
    EXPECT_EQ(l_pTags->Reset(), S_OK);
    EXPECT_EQ(drain(l_pTags), (std::vector<ULONG>{1, 2, 3}));
    l_pTags->Release();

    // An enumerator that was never given a container.
    using tPlain = CQZComObject<CkzSysEnumPropertyTagsSTL<>>;
    tPlain* l_pEmpty = nullptr;
    ASSERT_EQ(tPlain::CreateInstance(&l_pEmpty), S_OK);
    l_pEmpty->AddRef();
    ULONG l_tag = 0;
    EXPECT_EQ(l_pEmpty->Next(1, &l_tag, nullptr), E_FAIL);
    EXPECT_EQ(l_pEmpty->Skip(1), E_FAIL);
    EXPECT_EQ(l_pEmpty->Reset(), E_FAIL);
    l_pEmpty->Release();
}

TEST(KzEnumerator, SetAscendsListKeepsOrder) {
    auto* l_pSet = new std::set<uint32_t>{0x101F000, 0x1008000, 0xB004000};
    IkzSysEnumPropertyTag* l_pSorted = CkzSysEnumPropertyTagsSTL<>::CreateOnSet(l_pSet);
    // The set orders by numeric value: 0x1008000 is below 0x101F000, and 0xB004000 is the largest.
    // The list below keeps insertion order and its repeated 0x1008000.
    EXPECT_EQ(drain(l_pSorted), (std::vector<ULONG>{0x1008000, 0x101F000, 0xB004000}));
    l_pSorted->Release();

    auto* l_pList = new std::list<uint32_t>{0x101F000, 0x1008000, 0xB004000, 0x1008000};
    IkzSysEnumPropertyTag* l_pListed =
        CkzSysEnumPropertyTagsSTL<std::list<uint32_t>>::CreateOnList(l_pList);
    ULONG l_tags[4] = {};
    ULONG l_fetched = 0;
    EXPECT_EQ(l_pListed->Next(4, l_tags, &l_fetched), S_OK);
    EXPECT_EQ(std::vector<ULONG>(l_tags, l_tags + 4),
              (std::vector<ULONG>{0x101F000, 0x1008000, 0xB004000, 0x1008000}));
    l_pListed->Release();

    // The factory returns the enumerator itself and has no HRESULT to report through, so a null
    // container surfaces as an exception.
    EXPECT_THROW(CkzSysEnumPropertyTagsSTL<>::CreateOnSet(nullptr), CQZComException);
}

TEST(KzEnumerator, ClonesOutliveTheirSource) {
    IkzSysEnumStringList* l_pSource = names({u"a", u"b", u"c"});
    ASSERT_EQ(l_pSource->Skip(1), S_OK);
    EXPECT_EQ(l_pSource->Clone(nullptr), E_POINTER);
    IkzSysEnumStringList* l_pClone = nullptr;
    ASSERT_EQ(l_pSource->Clone(&l_pClone), S_OK);
    IkzSysEnumStringList* l_pCloneOfClone = nullptr;
    ASSERT_EQ(l_pClone->Clone(&l_pCloneOfClone), S_OK);
    EXPECT_GT(l_pSource->Release(), 0u) << "the clones hold the source";

    // Both start where the source stood, and each keeps its own position.
    for (IkzSysEnumStringList* l_pEnum : {l_pClone, l_pCloneOfClone}) {
        BSTR l_out[3] = {};
        ULONG l_fetched = 0;
        // The source stood behind "a", so two of the three requested strings remain: S_FALSE with
        // "b" and "c". If the clones shared a position, the second pass would find nothing left.
        EXPECT_EQ(l_pEnum->Next(3, l_out, &l_fetched), S_FALSE);
        ASSERT_EQ(l_fetched, 2u);
        EXPECT_EQ(textOf(l_out[0]), u"b");
        EXPECT_EQ(textOf(l_out[1]), u"c");
        qzplat::sysFreeString(l_out[0]);
        qzplat::sysFreeString(l_out[1]);
    }
    // Released on another thread than the one that made them.
    std::thread([&] {
        l_pClone->Release();
        // Reaching 0 here shows that the second clone has no holder left once the first clone is
        // gone.
        EXPECT_EQ(l_pCloneOfClone->Release(), 0u);
    }).join();
}

TEST(KzEnumerator, FailedNextLeavesNothingToFree) {
    IkzSysEnumStringList* l_pNames = names({u"first", u"second", u"third"});
    BSTR l_out[3] = {};
    ULONG l_fetched = 99;
    {
        int l_requests = 0;
        // Refuses only the second allocation: "first" is copied, the copy of "second" fails, and
        // Next must free the first copy again. The scope ends before the retry below, so that call
        // can allocate normally.
        qztest::ScopedTaskMemFailure l_failure([&](size_t) { return ++l_requests == 2; });
        EXPECT_EQ(l_pNames->Next(3, l_out, &l_fetched), E_OUTOFMEMORY);
    }
    EXPECT_EQ(l_fetched, 0u);
    EXPECT_EQ(l_out[0], nullptr) << "the freed copy is not left in its cell";
    EXPECT_EQ(l_out[1], nullptr);
    // The position stays behind the one element that was copied.
    ASSERT_EQ(l_pNames->Next(1, l_out, nullptr), S_OK);
    EXPECT_EQ(textOf(l_out[0]), u"second");
    qzplat::sysFreeString(l_out[0]);
    l_pNames->Release();
}

} // namespace
