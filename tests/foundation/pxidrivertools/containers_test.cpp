/*
 * Pins down the growth, copying and failure behaviour of the string and vector containers. Both
 * report exhausted memory through a status, and the operations tested under failure leave the old
 * content in place. Allocation failures are injected for the length of a scope, at a chosen
 * allocation, so that the copy of a value and the growth of an array can be made to fail
 * separately. The standard string and vector serve as the reference for the expected content.
 */
#include "foundation/pxidrivertools/BasicString.h"
#include "foundation/pxidrivertools/cVector_sct.h"
#include "tests/foundation/pxidrivertools/toolsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using qztest::hasStatus;
using tools::tString;

constexpr char kAllocatorFile[] = "pxidrivertools/containers/cAllocator";

TEST(ToolsString, NeverAllocatedReadsAsEmpty) {
    tString l_string;
    EXPECT_EQ(l_string.capacity(), 0u);
    // c_str() has to give a readable empty text even though no buffer exists.
    EXPECT_STREQ(l_string.c_str(), "");
    EXPECT_TRUE(l_string.empty());
    EXPECT_EQ(l_string.find(','), tString::npos);
}

// The first allocation holds 127 characters; each growth then adds half, rounded down: 127 + 63 =
// 190 and 190 + 95 = 285.
TEST(ToolsString, GrowsToAtLeast127ThenByHalf) {
    tStatus l_status;
    tString l_string;
    std::string l_expected;
    const size_t kCapacities[] = {127, 190, 285};
    for (size_t l_capacity : kCapacities) {
        while (l_string.length() < l_capacity) {
            // Running through the alphabet makes a shifted or lost piece visible after a growth,
            // which equal characters would hide.
            const char l_char = static_cast<char>('a' + l_string.length() % 26);
            ASSERT_TRUE(l_string.append(l_char, &l_status));
            l_expected += l_char;
            // Checked after every append, so the capacity may change at the 1st, 128th and 191st
            // character and nowhere else.
            ASSERT_EQ(l_string.capacity(), l_capacity);
        }
    }
    EXPECT_EQ(l_string.view(), l_expected);
    EXPECT_EQ(l_string.c_str()[l_string.length()], '\0');
    // Half as much again would be 427, so the larger request sets the capacity, and exactly.
    ASSERT_TRUE(l_string.reserve(1000, &l_status));
    EXPECT_EQ(l_string.capacity(), 1000u);
    EXPECT_EQ(l_string.view(), l_expected);
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsString, AppendsItsOwnTextAcrossAGrowth) {
    tStatus l_status;
    tString l_string;
    ASSERT_TRUE(l_string.assign(std::string(127, 'x') + "END", &l_status));
    const size_t l_capacity = l_string.capacity();
    // The source is the buffer that the growth replaces.
    ASSERT_TRUE(l_string.append(l_string.c_str() + 100, 30, &l_status));
    // Proves that the buffer was really replaced; without a growth the test would not cover the
    // overlap.
    EXPECT_GT(l_string.capacity(), l_capacity);
    // The 30 characters from offset 100 are the last 27 x's and "END".
    EXPECT_EQ(l_string.view(), std::string(127, 'x') + "END" + std::string(27, 'x') + "END");
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsString, SubstringFindCopyAndAssignFromItself) {
    tStatus l_status;
    tString l_string;
    ASSERT_TRUE(l_string.assign("d0f0,f1,-", &l_status));
    // The text has 9 characters, with commas at 4 and 7; the second search starts at 5 to get past
    // the first comma.
    EXPECT_EQ(l_string.find(','), 4u);
    EXPECT_EQ(l_string.find(',', 5), 7u);
    tString l_token;
    ASSERT_TRUE(l_string.substr(5, 2, l_token, &l_status));
    EXPECT_EQ(l_token.view(), "f1");
    ASSERT_TRUE(l_string.substr(8, tString::npos, l_token, &l_status));
    EXPECT_EQ(l_token.view(), "-");
    // A start past the end gives an empty result and success, where std::string would throw.
    ASSERT_TRUE(l_string.substr(99, 1, l_token, &l_status));
    EXPECT_EQ(l_token.view(), "");
    char l_buffer[4] = {};
    // The count comes first, then the position: 3 characters from 5 are "f1,".
    EXPECT_EQ(l_string.copy(l_buffer, 3, 5), 3u);
    EXPECT_EQ(std::string(l_buffer, 3), "f1,");
    // Source and destination are the same string, so the piece must survive the overwriting of its
    // own buffer.
    ASSERT_TRUE(l_string.substr(5, 2, l_string, &l_status));
    EXPECT_EQ(l_string.view(), "f1");
    l_string.pop_back();
    EXPECT_EQ(l_string.view(), "f");
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsString, ExhaustionKeepsTheStringAndReports) {
    tStatus l_status;
    tString l_string;
    // Exactly 127 characters fill the first capacity, so the next append has to allocate.
    ASSERT_TRUE(l_string.assign(std::string(127, 'a'), &l_status));
    {
        qztest::ScopedAllocationFailure l_failure;
        EXPECT_FALSE(l_string.append('b', &l_status));
        // One refused request: the append does not try again with another size.
        EXPECT_EQ(l_failure.refused(), 1);
    }
    EXPECT_EQ(l_string.view(), std::string(127, 'a'));
    EXPECT_TRUE(hasStatus(l_status, -52000, kAllocatorFile, 44));
    // A held error stops every operation.
    EXPECT_FALSE(l_string.assign("x", &l_status));
    EXPECT_EQ(l_string.length(), 127u);
}

TEST(ToolsString, OverflowingRequestsAreExhaustion) {
    tStatus l_reserve;
    tString l_string;
    EXPECT_FALSE(l_string.reserve(tString::npos, &l_reserve));
    EXPECT_TRUE(hasStatus(l_reserve, -52000, kAllocatorFile, 44));
    tStatus l_append;
    ASSERT_TRUE(l_string.assign("ab", &l_append));
    // 2 + (npos - 1) is more than npos. The sum must be refused before the source is read, since
    // it holds just two characters.
    EXPECT_FALSE(l_string.append(l_string.c_str(), tString::npos - 1, &l_append));
    EXPECT_TRUE(hasStatus(l_append, -52000, kAllocatorFile, 44));
    EXPECT_EQ(l_string.view(), "ab");
}

std::vector<std::string> texts(const tools::cVector_sct<tString>& a_vector) {
    std::vector<std::string> l_texts;
    for (const tString& l_string : a_vector) {
        l_texts.emplace_back(l_string.view());
    }
    return l_texts;
}

TEST(ToolsVector, InsertsAtEveryPlaceAndGrowsByHalf) {
    tStatus l_status;
    tools::cVector_sct<tString> l_vector;
    tString l_value;
    std::vector<std::string> l_expected;
    std::vector<size_t> l_capacities;
    for (int l_i = 0; l_i < 20; ++l_i) {
        // A std::vector gets the same inserts as a reference. The first three give 0, then 0 1,
        // then 0 2 1, because 2 goes to position 2 / 2 = 1.
        ASSERT_TRUE(l_value.assign(std::to_string(l_i), &l_status));
        // Front, back and middle in turn.
        const size_t l_position = l_i % 3 == 0   ? 0
                                  : l_i % 3 == 1 ? l_vector.size()
                                                 : l_vector.size() / 2;
        ASSERT_TRUE(l_vector.insert(l_position, l_value, &l_status));
        l_expected.insert(l_expected.begin() + static_cast<std::ptrdiff_t>(l_position),
                          std::to_string(l_i));
        // Notes a capacity when it differs from the last one: 8, 12, 18 and 27, enough for the 20
        // elements.
        if (l_capacities.empty() || l_capacities.back() != l_vector.capacity()) {
            l_capacities.push_back(l_vector.capacity());
        }
    }
    EXPECT_EQ(texts(l_vector), l_expected);
    EXPECT_EQ(l_capacities, (std::vector<size_t>{8, 12, 18, 27}));
    l_vector.erase(0);
    l_vector.erase(5);
    // An index past the end is ignored, so the reference has no matching erase.
    l_vector.erase(99);
    l_expected.erase(l_expected.begin());
    l_expected.erase(l_expected.begin() + 5);
    EXPECT_EQ(texts(l_vector), l_expected);
    EXPECT_EQ(l_status.code, 0);
}

TEST(ToolsVector, FailedCopyOrGrowthLeavesTheArray) {
    tStatus l_status;
    tools::cVector_sct<tString> l_vector;
    tString l_value;
    ASSERT_TRUE(l_value.assign("item", &l_status));
    // Eight elements fill the first capacity, so the next insert needs a larger array.
    for (int l_i = 0; l_i < 8; ++l_i) {
        ASSERT_TRUE(l_vector.pushBack(l_value, &l_status));
    }
    // The copy of the value succeeds, the larger array does not.
    {
        // The 1 lets one allocation through before the refusals begin.
        qztest::ScopedAllocationFailure l_failure(1);
        EXPECT_FALSE(l_vector.insert(3, l_value, &l_status));
    }
    EXPECT_TRUE(hasStatus(l_status, -52000, kAllocatorFile, 44));
    EXPECT_EQ(l_vector.size(), 8u);
    EXPECT_EQ(l_vector.capacity(), 8u);
    EXPECT_EQ(texts(l_vector), std::vector<std::string>(8, "item"));

    tStatus l_copyStatus;
    // Makes room in the array, so that the copy of the string is the one allocation left that can
    // fail.
    l_vector.erase(0);
    {
        qztest::ScopedAllocationFailure l_failure;
        EXPECT_FALSE(l_vector.pushBack(l_value, &l_copyStatus));
    }
    EXPECT_TRUE(hasStatus(l_copyStatus, -52000, kAllocatorFile, 44));
    EXPECT_EQ(l_vector.size(), 7u);
}

TEST(ToolsVector, PlainElementsAreCopied) {
    tStatus l_status;
    tools::cVector_sct<uint8_t> l_vector;
    for (uint8_t l_value : {3, 1, 2}) {
        ASSERT_TRUE(l_vector.insert(0, l_value, &l_status));
    }
    EXPECT_EQ(l_vector.size(), 3u);
    // Inserting at the front turns 3, 1, 2 into 2, 1, 3.
    EXPECT_EQ(l_vector[0], 2);
    EXPECT_EQ(l_vector[2], 3);
}

} // namespace
