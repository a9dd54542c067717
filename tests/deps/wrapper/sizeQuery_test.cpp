/*
 * Checks the two-call pattern by which a library first reports a size and then fills a buffer of
 * that size, for lists and for texts. A scripted library plays the answers and itself checks the
 * buffer and count it is given, while the tests compare the number of calls, the status and the
 * output. Further tests cover the variant that repeats while the list grows, and the buffer's
 * refusal of impossible sizes.
 */
#include "deps/wrapper/sizeQuery.h"
#include "tests/foundation/jsonStatusFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qztest::tOwnedJsonStatus;

// The query is told which result means that the buffer is too small. Such an answer to the first
// call leads to the second one; another non-zero answer is recorded as the outcome.
constexpr int32_t kTooSmall = -313002;
constexpr tQzStatusLocation kFirst = qzwrapper::site(
    "cpcibrdwrapper_sc", 246, "GetBridgeChildren( m_Session, a_Parent, 0, &l_Count )");
constexpr tQzStatusLocation kSecond = qzwrapper::site(
    "cpcibrdwrapper_sc", 263, "GetBridgeChildren( m_Session, a_Parent, &l_Buffer[0], &l_Count )");

// A library's answers to the two calls of a size query.
struct tScript {
    int32_t firstResult;
    uint32_t firstCount;
    int32_t secondResult;
    std::vector<uint32_t> written; // what the second call writes, at most the room given
    // May differ from the number written: 9 with three elements written plays a library that
    // reports more than the room it was given.
    uint32_t secondCount;          // what it reports
};

// Plays the script, checking what the query passes.
struct tLibrary {
    tScript script;
    // The tests read this counter after the query, so the query has to call this very object and
    // not a copy.
    int calls = 0;
    int32_t operator()(uint32_t* a_pBuffer, uint32_t* a_pCount) {
        ++calls;
        if (calls == 1) {
            EXPECT_EQ(a_pBuffer, nullptr);
            EXPECT_EQ(*a_pCount, 0u);
            *a_pCount = script.firstCount;
            return script.firstResult;
        }
        EXPECT_EQ(*a_pCount, script.firstCount) << "the second call gets the reported room";
        // The loop covers the whole room, not just the written part, and checks each element
        // before overwriting it. With room 3 and {1, 2} written, the third element is checked and
        // stays 0.
        for (uint32_t l_i = 0; l_i < *a_pCount; ++l_i) {
            EXPECT_EQ(a_pBuffer[l_i], 0u) << "zero-filled";
            if (l_i < script.written.size()) {
                a_pBuffer[l_i] = script.written[l_i];
            }
        }
        *a_pCount = script.secondCount;
        return script.secondResult;
    }
};

// The members stand in the order in which the status writes them, since the texts are compared as
// a whole.
std::string siteText(const tQzStatusLocation& a_site) {
    return std::string("{\"error_constant\":\"") + a_site.error_constant + "\",\"file\":\"" +
           a_site.file + "\",\"line\":" + std::to_string(a_site.line) +
           ",\"component\":\"vorbex\"}";
}

TEST(SizeQuery, ListCases) {
    // The output starts filled, so that a query which leaves it alone can be told from one that
    // empties it.
    const std::vector<uint32_t> kOld = {7, 7};
    // After the script come the expected number of calls, code, place and output. A failing second
    // call keeps the old output although it wrote an element, while a warning, 5, still copies
    // {4}. For a reported 9 with room 3, three elements are copied. A first call that succeeds had
    // no buffer to fill, so the old output stays.
    const struct {
        const char* name;
        tScript script;
        int calls;
        int32_t code;
        const tQzStatusLocation* site; // null: the text is "{}" or absent
        std::vector<uint32_t> expected;
    } l_cases[] = {
        {"first call fits", {0, 0, 0, {}, 0}, 1, 0, nullptr, kOld},
        {"second call fills", {kTooSmall, 3, 0, {1, 2, 3}, 3}, 2, 0, nullptr, {1, 2, 3}},
        {"the list shrank", {kTooSmall, 3, 0, {1, 2}, 2}, 2, 0, nullptr, {1, 2}},
        {"a count beyond the room is clamped",
         {kTooSmall, 3, 0, {1, 2, 3}, 9},
         2,
         0,
         nullptr,
         {1, 2, 3}},
        {"a warning of the second call copies", {kTooSmall, 1, 5, {4}, 1}, 2, 5, &kSecond, {4}},
        {"second call fails", {kTooSmall, 3, -9, {1}, 3}, 2, -9, &kSecond, kOld},
        {"grown again", {kTooSmall, 1, kTooSmall, {}, 4}, 2, kTooSmall, &kSecond, kOld},
        {"first call fails", {-9, 3, 0, {}, 0}, 1, -9, &kFirst, kOld},
        {"first call warns", {6, 0, 0, {}, 0}, 1, 6, &kFirst, kOld},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        tOwnedJsonStatus l_status;
        tLibrary l_library{l_case.script};
        std::vector<uint32_t> l_out = kOld;
        qzwrapper::sizeQuery(&l_status.status, kTooSmall, kFirst, kSecond, l_library, l_out);
        EXPECT_EQ(l_library.calls, l_case.calls);
        EXPECT_EQ(l_status->code, l_case.code);
        if (l_case.site != nullptr) {
            EXPECT_EQ(l_status.text(), siteText(*l_case.site));
        } else if (l_case.calls == 2) {
            EXPECT_EQ(l_status.text(), "{}") << "set back to success";
        }
        EXPECT_EQ(l_out, l_case.expected);
    }
}

TEST(SizeQuery, DoesNothingWithAnErrorHeld) {
    tOwnedJsonStatus l_status;
    qzStatusSetError(&l_status.status, -1, &kFirst);
    const std::string l_before = l_status.text();
    tLibrary l_library{{kTooSmall, 3, 0, {1, 2, 3}, 3}};
    std::vector<uint32_t> l_out;
    qzwrapper::sizeQuery(&l_status.status, kTooSmall, kFirst, kSecond, l_library, l_out);
    EXPECT_EQ(l_library.calls, 0);
    EXPECT_EQ(l_status.text(), l_before);
}

TEST(SizeQuery, ExhaustedMemoryIsRecordedByTheAllocator) {
    using namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
    // The hook makes each allocation it is asked about fail. It is removed right after the query,
    // before the checks, so that it can't affect anything later.
    setAllocationFailHook([](size_t) { return true; });
    tOwnedJsonStatus l_status;
    tLibrary l_library{{kTooSmall, 3, 0, {1, 2, 3}, 3}};
    std::vector<uint32_t> l_out = {7};
    qzwrapper::sizeQuery(&l_status.status, kTooSmall, kFirst, kSecond, l_library, l_out);
    setAllocationFailHook(nullptr);
    // The first call reported 3, the buffer for it couldn't be had, and so the second call was
    // never made. The status ends with the allocator's -52000 and not with the too small result.
    EXPECT_EQ(l_library.calls, 1);
    EXPECT_EQ(l_status->code, -52000);
    EXPECT_EQ(l_status.text(),
              "{\"file\":\"memoryallocation\",\"line\":327,\"component\":\"vorbex\"}");
    EXPECT_EQ(l_out, std::vector<uint32_t>{7});
}

TEST(SizeQuery, TextsEndAtTheirFirstNulAndNeverPassTheBuffer) {
    const struct {
        // Texts with a NUL inside are built with an explicit length, since construction from the
        // bare literal would stop at the first NUL.
        std::string written; // exactly the reported size, terminator or not
        std::string expected;
    } l_cases[] = {
        {std::string("abc\0", 4), "abc"},
        {"abcd", "abcd"}, // no terminator: bounded by the buffer
        {std::string("ab\0d\0", 5), "ab"},
        {std::string(), std::string()},
    };
    for (const auto& l_case : l_cases) {
        tOwnedJsonStatus l_status;
        std::string l_out = "old";
        // A 64-bit size, as some libraries have.
        qzwrapper::sizeQuery<uint64_t>(
            &l_status.status, kTooSmall, kFirst, kSecond,
            [&](char* a_pBuffer, uint64_t* a_pSize) {
                // The first call is recognised by its null buffer. It reports the size in bytes,
                // including the terminator where the text has one.
                if (a_pBuffer == nullptr) {
                    *a_pSize = l_case.written.size();
                    return kTooSmall;
                }
                EXPECT_EQ(*a_pSize, l_case.written.size());
                // The copy adds no terminator, so for "abcd" the four bytes fill the reported size
                // and the reader has to stop at the buffer's end.
                l_case.written.copy(a_pBuffer, *a_pSize);
                return 0;
            },
            l_out);
        EXPECT_EQ(l_status->code, 0);
        EXPECT_EQ(l_out, l_case.expected);
    }
}

TEST(FetchRepeating, RepeatsWhileTooSmallAndGivesUpAfterItsRounds) {
    // The three values are an ordinary case, the largest growth still followed and the first one
    // that is too much.
    for (const uint32_t l_growths :
         {3u, qzwrapper::kSizeQueryRounds, qzwrapper::kSizeQueryRounds + 1}) {
        SCOPED_TRACE(l_growths);
        nQZQUOBES100::tStatus l_status;
        qzwrapper::tSizedBuffer<uint32_t> l_buffer;
        ASSERT_TRUE(l_buffer.allocate(0, &l_status));
        uint32_t l_calls = 0;
        uint32_t l_count = 0;
        // The list grows by one at each of the first l_growths calls.
        const int32_t l_result = qzwrapper::fetchRepeating(
            [&](uint32_t* a_pBuffer, uint32_t* a_pCount) {
                // With 3 growths the calls need 1, 2, 3 and 3 elements while the room is 0, 1, 2
                // and 3, so the fourth call fits. This counts on the buffer growing to just the
                // reported size.
                const uint32_t l_needed = l_calls < l_growths ? l_calls + 1 : l_growths;
                ++l_calls;
                const bool l_fits = *a_pCount >= l_needed;
                *a_pCount = l_needed;
                if (!l_fits) {
                    return kTooSmall;
                }
                for (uint32_t l_i = 0; l_i < l_needed; ++l_i) {
                    a_pBuffer[l_i] = l_i + 10;
                }
                return 0;
            },
            kTooSmall, l_buffer, l_count, &l_status);
        const bool l_gaveUp = l_growths > qzwrapper::kSizeQueryRounds;
        EXPECT_EQ(l_result, l_gaveUp ? kTooSmall : 0);
        // Both at the limit and beyond it there are kSizeQueryRounds + 1 calls; at the limit the
        // last one fits, beyond it the last one is still too small.
        EXPECT_EQ(l_calls, (l_gaveUp ? qzwrapper::kSizeQueryRounds : l_growths) + 1);
        if (!l_gaveUp) {
            ASSERT_EQ(l_buffer.filled(l_count), l_growths);
            // Element i holds i + 10, so the last one, at l_growths - 1, holds l_growths + 9.
            EXPECT_EQ(l_buffer.data()[l_growths - 1], l_growths + 9);
        }
        // The too small result comes back as the return value alone; even after giving up, the
        // status isn't touched.
        EXPECT_EQ(l_status.code, 0);
    }
}

TEST(SizedBuffer, RefusesACountNoAllocationCanHold) {
    nQZQUOBES100::tStatus l_status;
    qzwrapper::tSizedBuffer<uint64_t> l_buffer;
    // The byte size, UINT64_MAX times 8, overflows 64 bits. The buffer has to refuse it and stay
    // empty instead of allocating a wrapped size.
    EXPECT_FALSE(l_buffer.allocate(UINT64_MAX, &l_status));
    EXPECT_EQ(l_status.code, -52000);
    EXPECT_EQ(l_buffer.data(), nullptr);
    EXPECT_EQ(l_buffer.capacity(), 0u);
}

} // namespace
