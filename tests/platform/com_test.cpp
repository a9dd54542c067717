/*
 * Checks the task allocator, the length-prefixed strings and GUID creation. Allocator object and
 * free functions work on the same memory, and a scope object makes chosen sizes fail, which also
 * reaches the string functions.
 */
#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/taskmem.h"

#include "tests/support/ScopedTaskMemFailure.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qztest::ScopedTaskMemFailure;

TEST(PlatformTaskMem, AllocatorAndHook) {
    IMalloc* l_pMalloc = nullptr;
    EXPECT_EQ(qzplat::coGetMalloc(2, &l_pMalloc), E_INVALIDARG);
    EXPECT_EQ(l_pMalloc, nullptr);
    ASSERT_EQ(qzplat::coGetMalloc(qzplat::kMemoryContextTask, &l_pMalloc), S_OK);
    void* l_pQueried = nullptr;
    EXPECT_EQ(l_pMalloc->QueryInterface(IID_IMalloc, &l_pQueried), S_OK);
    EXPECT_EQ(l_pQueried, l_pMalloc);
    // Gives back the reference QueryInterface added; the one from coGetMalloc keeps the pointer
    // usable.
    l_pMalloc->Release();

    void* l_p = l_pMalloc->Alloc(10);
    ASSERT_NE(l_p, nullptr);
    EXPECT_GE(l_pMalloc->GetSize(l_p), 10u);
    {
        ScopedTaskMemFailure l_failure([](size_t a_bytes) { return a_bytes == 40; });
        // A refused Realloc leaves the old block alive, so l_p can be resized again on the next
        // line.
        EXPECT_EQ(l_pMalloc->Realloc(l_p, 40), nullptr);
        l_p = l_pMalloc->Realloc(l_p, 41);
        ASSERT_NE(l_p, nullptr);
        EXPECT_EQ(qzplat::taskMemAlloc(40), nullptr);
        // The two refusals are the Realloc and the taskMemAlloc of 40 bytes; 41 passed.
        EXPECT_EQ(l_failure.refused(), 2);
    }
    EXPECT_EQ(qzplat::taskMemRealloc(l_p, 0), nullptr) << "a zero size frees";
    // A zero-size block is still a real one and has to be freed.
    void* l_empty = qzplat::taskMemAlloc(0);
    EXPECT_NE(l_empty, nullptr);
    l_pMalloc->Free(l_empty);
    l_pMalloc->Release();
}

TEST(PlatformBstr, LengthPrefixUnitsAndTerminator) {
    BSTR l_text = qzplat::sysAllocString(u"PXI1");
    ASSERT_NE(l_text, nullptr);
    uint32_t l_prefix;
    // A BSTR points at its first character, and the byte length sits in the four bytes before it:
    // 4 units of 2 bytes give 8.
    std::memcpy(&l_prefix, reinterpret_cast<char*>(l_text) - 4, 4);
    EXPECT_EQ(l_prefix, 8u) << "byte length";
    EXPECT_EQ(qzplat::sysStringLen(l_text), 4u);
    EXPECT_EQ(qzplat::sysStringByteLen(l_text), 8u);
    EXPECT_EQ(l_text[4], 0);
    qzplat::sysFreeString(l_text);

    BSTR l_withNul = qzplat::sysAllocStringLen(u"a\0b", 3);
    EXPECT_EQ(qzplat::sysStringLen(l_withNul), 3u);
    EXPECT_EQ(l_withNul[2], u'b');
    qzplat::sysFreeString(l_withNul);

    // Without a source the string is zero-filled at the asked length.
    BSTR l_blank = qzplat::sysAllocStringLen(nullptr, 2);
    EXPECT_EQ(l_blank[0], 0);
    EXPECT_EQ(qzplat::sysStringLen(l_blank), 2u);
    qzplat::sysFreeString(l_blank);

    EXPECT_EQ(qzplat::sysAllocString(nullptr), nullptr);
    EXPECT_EQ(qzplat::sysStringLen(nullptr), 0u);
    qzplat::sysFreeString(nullptr);
    // The text alone takes 0xFFFFFFFE bytes; the four-byte prefix and the two-byte terminator push
    // the total past 32 bits.
    EXPECT_EQ(qzplat::sysAllocStringLen(nullptr, 0x7FFFFFFF), nullptr) << "beyond 32-bit bytes";

    ScopedTaskMemFailure l_failure(ScopedTaskMemFailure::all);
    EXPECT_EQ(qzplat::sysAllocString(u"x"), nullptr);
}

TEST(PlatformGuid, VersionFourAndVariant) {
    GUID l_first;
    GUID l_second;
    ASSERT_EQ(qzplat::coCreateGuid(&l_first), S_OK);
    ASSERT_EQ(qzplat::coCreateGuid(&l_second), S_OK);
    EXPECT_FALSE(l_first == l_second);
    // The top four bits hold the version, 4, and the top two bits of Data4[0] hold the variant,
    // binary 10.
    EXPECT_EQ(l_first.Data3 & 0xF000, 0x4000);
    EXPECT_EQ(l_first.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(qzplat::coCreateGuid(nullptr), E_INVALIDARG);
}

} // namespace
