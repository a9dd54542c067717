/*
 * Checks that the status-reporting allocators do nothing under a held error, go ahead under a
 * warning, and record -52000 when memory is refused. The two raw functions run through one table,
 * with a hook that decides whether a request fails and counts it in g_asked. allocateObject is
 * made to fail through nothrow new instead, and must then report just as allocate does.
 */
#include "foundation/quobe/memoryallocation.h"

#include "tests/support/FailingNothrowNew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using nQZQUOBES100::tStatus;

std::atomic<int> g_asked{0};

// A hook that returns true makes the request fail; false lets it go on to the real allocation.
bool refuseAll(size_t) {
    ++g_asked;
    return true;
}

bool countOnly(size_t) {
    ++g_asked;
    return false;
}

// The hook outlives a test unless it is removed, so the destructor does that even when an ASSERT
// leaves the test early. The counter starts again at zero with each hook.
class ScopedAllocationHook {
public:
    explicit ScopedAllocationHook(quobe::tAllocationFailHook a_pfHook) {
        g_asked = 0;
        quobe::setAllocationFailHook(a_pfHook);
    }
    ~ScopedAllocationHook() { quobe::setAllocationFailHook(nullptr); }
};

struct tAllocator {
    const char* name;
    void* (*allocate)(size_t, tStatus*);
    uint32_t failureLine;
};

// Code, component and file are the same for both functions, so the line alone tells which of them
// made the report.
const tAllocator kAllocators[] = {{"allocate", &quobe::allocate, 272},
                                  {"allocateArray", &quobe::allocateArray, 327}};

TEST(MemoryAllocation, AllocatesAndFrees) {
    for (const tAllocator& l_allocator : kAllocators) {
        tStatus l_status;
        l_status.setCode(5, "other", "warned", 9); // a warning does not stop the allocation
        void* l_p = l_allocator.allocate(64, &l_status);
        ASSERT_NE(l_p, nullptr) << l_allocator.name;
        // Writes the full 64 bytes, so that a block that is too short can show up in a memory
        // checker.
        std::memset(l_p, 0xA5, 64);
        void* l_empty = l_allocator.allocate(0, &l_status);
        EXPECT_NE(l_empty, nullptr) << "a zero size still gives a block";
        EXPECT_EQ(l_status.code, 5);
        quobe::deallocate(l_p);
        quobe::deallocate(l_empty);
    }
    quobe::deallocate(nullptr);
}

TEST(MemoryAllocation, HeldErrorAllocatesNothing) {
    ScopedAllocationHook l_hook(&countOnly);
    for (const tAllocator& l_allocator : kAllocators) {
        tStatus l_status;
        l_status.setCode(-1, "other", "earlier", 7);
        EXPECT_EQ(l_allocator.allocate(16, &l_status), nullptr) << l_allocator.name;
        EXPECT_EQ(l_status.code, -1);
        EXPECT_STREQ(l_status.component, "other");
        EXPECT_STREQ(l_status.file, "earlier");
        EXPECT_EQ(l_status.line, 7u);
    }
    EXPECT_EQ(g_asked, 0) << "no allocation was attempted";
}

TEST(MemoryAllocation, FailureRecordsMemoryFull) {
    ScopedAllocationHook l_hook(&refuseAll);
    for (const tAllocator& l_allocator : kAllocators) {
        tStatus l_status;
        EXPECT_EQ(l_allocator.allocate(16, &l_status), nullptr) << l_allocator.name;
        EXPECT_EQ(l_status.code, -52000);
        EXPECT_STREQ(l_status.component, "vorbex");
        EXPECT_STREQ(l_status.file, "memoryallocation");
        EXPECT_EQ(l_status.line, l_allocator.failureLine) << l_allocator.name;

        // A warning held before gives way to the error.
        tStatus l_warned;
        // Only an error blocks the allocation, so this call reaches the refusing hook, and the new
        // error then overwrites both code and line.
        l_warned.setCode(3, "other", "warned", 1);
        EXPECT_EQ(l_allocator.allocate(16, &l_warned), nullptr);
        EXPECT_EQ(l_warned.code, -52000);
        EXPECT_EQ(l_warned.line, l_allocator.failureLine);
    }
    EXPECT_EQ(quobe::allocate(16, nullptr), nullptr) << "a null status only loses the report";
}

struct tCounted {
    // Counts constructor runs, so that a null result can be told from an object that was made and
    // then lost.
    static inline int s_made = 0;
    explicit tCounted(int a_value) : m_value(a_value) { ++s_made; }
    int m_value;
};

TEST(MemoryAllocation, AllocateObjectReportsAsAllocateDoes) {
    tStatus l_status;
    l_status.setCode(2, "other", "warned", 1);
    // The holder ends with a plain delete, so allocateObject must return memory that delete can
    // release.
    std::unique_ptr<tCounted> l_made(quobe::allocateObject<tCounted>(&l_status, 7));
    ASSERT_NE(l_made, nullptr);
    EXPECT_EQ(l_made->m_value, 7);
    EXPECT_EQ(l_status.code, 2);

    // The object made above has already counted one.
    tCounted::s_made = 0;
    tStatus l_failed;
    l_failed.setCode(-1, "other", "earlier", 7);
    EXPECT_EQ(quobe::allocateObject<tCounted>(&l_failed, 1), nullptr);
    EXPECT_EQ(l_failed.code, -1);
    EXPECT_EQ(tCounted::s_made, 0) << "nothing is made under an error";

    // From here on nothrow new itself fails. The constructor must not run on the null result, and
    // the report carries 272, the line of allocate.
    qztest::ScopedNothrowNewFailure l_exhausted;
    tStatus l_exhaustedStatus;
    EXPECT_EQ(quobe::allocateObject<tCounted>(&l_exhaustedStatus, 1), nullptr);
    EXPECT_EQ(l_exhaustedStatus.code, -52000);
    EXPECT_STREQ(l_exhaustedStatus.file, "memoryallocation");
    EXPECT_EQ(l_exhaustedStatus.line, 272u);
    EXPECT_EQ(tCounted::s_made, 0);
}

} // namespace
