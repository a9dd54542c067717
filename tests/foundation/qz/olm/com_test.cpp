/*
 * Checks a COM support layer: task memory that throws when exhausted, atomic counters, an owning
 * BSTR holder, interface lookup through a table, GUID text and creation, and a byte buffer that is
 * shared until written. Exhaustion lasts as long as a ScopedTaskMemFailure lives. For the lookup,
 * offsets measured on kLayout feed both the table and the expected results. The buffer tests
 * compare addresses through const views, because asking a writable holder for its data already
 * gives it a block of its own.
 */
#include "foundation/qz/olm/Atomic.h"
#include "foundation/qz/olm/ByteBuffer.h"
#include "foundation/qz/olm/CqzBStr.h"
#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/Guid.h"
#include "foundation/qz/olm/InterfaceMap.h"
#include "foundation/qz/olm/TaskMem.h"

#include "platform/bstr.h"

#include "tests/support/ScopedTaskMemFailure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qz::olm;
using qztest::ScopedTaskMemFailure;

TEST(OlmTaskMem, ExhaustionIsBadAlloc) {
    void* l_p = TaskMemAlloc(16);
    ASSERT_NE(l_p, nullptr);
    l_p = TaskMemRealloc(l_p, 64);
    {
        ScopedTaskMemFailure l_failure(ScopedTaskMemFailure::all);
        EXPECT_THROW(TaskMemAlloc(8), std::bad_alloc);
        EXPECT_THROW(TaskMemRealloc(l_p, 128), std::bad_alloc);
    }
    // The refused resize above left the old block alive, so l_p is still valid and is released
    // here.
    EXPECT_EQ(TaskMemRealloc(l_p, 0), nullptr) << "a zero size frees";
    TaskMemFree(nullptr);
}

TEST(OlmAtomic, NewValues) {
    uint32_t l_counter = 0;
    EXPECT_EQ(AtomicIncrement(&l_counter), 1u);
    EXPECT_EQ(AtomicIncrement(&l_counter), 2u);
    EXPECT_EQ(AtomicDecrement(&l_counter), 1u);
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 4; ++l_t) {
        // Each increment is paired with a decrement, so the counter must end at the 1 it started
        // from however the threads interleave. A plain read and write could lose an update and end
        // elsewhere.
        l_threads.emplace_back([&] {
            for (int l_i = 0; l_i < 10000; ++l_i) {
                AtomicIncrement(&l_counter);
                AtomicDecrement(&l_counter);
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_counter, 1u);
}

TEST(OlmBStr, HolderOwnsCopiesAndCompares) {
    CqzBStr l_text(u"PXI1");
    ASSERT_NE(l_text.get(), nullptr);
    EXPECT_EQ(qzplat::sysStringLen(l_text.get()), 4u);
    EXPECT_EQ(CqzBStr(static_cast<const char16_t*>(nullptr)).get(), nullptr);

    const CqzBStr l_copy(l_text);
    EXPECT_NE(l_copy.get(), l_text.get());
    EXPECT_FALSE(l_copy != l_text);

    // A copy ends at the first NUL.
    BSTR l_withNul = qzplat::sysAllocStringLen(u"ab\0cd", 5);
    // The second argument decides on ownership. With false the text is copied and l_withNul stays
    // with the test; with true, below, the holder takes over that very string and frees it, so the
    // test must not.
    const CqzBStr l_copied(l_withNul, false);
    EXPECT_EQ(qzplat::sysStringLen(l_copied.get()), 2u);
    CqzBStr l_attached(l_withNul, true);
    EXPECT_EQ(l_attached.get(), l_withNul);
    EXPECT_FALSE(l_attached != l_copied) << "compared up to the first NUL";

    struct tCase {
        const char16_t* left;
        const char16_t* right;
        bool differ;
    };
    // A null holder and an empty one differ here, although BSTR users commonly treat the two
    // alike. Case counts too.
    const tCase l_cases[] = {{nullptr, nullptr, false}, {nullptr, u"", true}, {u"", nullptr, true},
                             {u"", u"", false},         {u"a", u"ab", true},  {u"A", u"a", true}};
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(CqzBStr(l_case.left) != CqzBStr(l_case.right), l_case.differ);
    }

    CqzBStr l_target(u"old");
    l_target = l_text;
    EXPECT_FALSE(l_target != l_text);
    l_target = l_target;
    EXPECT_FALSE(l_target != l_text) << "assigning a holder to itself keeps its text";

    // detach hands the string to the caller, who must free it; the holder is left empty and will
    // not free it again.
    BSTR l_detached = l_target.detach();
    EXPECT_EQ(l_target.get(), nullptr);
    qzplat::sysFreeString(l_detached);
    l_text.clear();
    EXPECT_EQ(l_text.get(), nullptr);
    // Clearing a holder that is already empty must do nothing.
    l_text.clear();

    ScopedTaskMemFailure l_failure(ScopedTaskMemFailure::all);
    EXPECT_THROW(CqzBStr(u"x"), std::bad_alloc);
    // A null text needs no memory, so it succeeds even while allocations fail.
    EXPECT_EQ(CqzBStr(static_cast<const char16_t*>(nullptr)).get(), nullptr);
}

// An interface that counts its references.
struct tCounted : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    ULONG AddRef() override { return ++m_refs; }
    // Nothing is deleted at zero, as these counters are members of a tObject and are read after
    // the lookup.
    ULONG Release() override { return --m_refs; }
    ULONG m_refs = 0;
};

struct tObject {
    tCounted m_first;
    tCounted m_second;
    tCounted m_third;
};

constexpr IID kIidFirst = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr IID kIidSecond = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr IID kIidDeclines = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};
constexpr IID kIidFails = {0x44444444, 0x4444, 0x4444, {4, 4, 4, 4, 4, 4, 4, 4}};
constexpr IID kIidBlind = {0x55555555, 0x5555, 0x5555, {5, 5, 5, 5, 5, 5, 5, 5}};
// Differs from kIidFirst in the last byte alone, so a comparison that stops short would wrongly
// match.
constexpr IID kIidNone = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 2}};

// S_FALSE tells the lookup to go on with the next entry.
HRESULT declines(void*, REFIID, void**, uintptr_t) {
    return S_FALSE;
}
HRESULT fails(void*, REFIID, void**, uintptr_t) {
    return E_UNEXPECTED;
}
// A catch-all entry: answers kIidBlind with the interface at the entry's offset, fails others.
HRESULT blind(void* a_pObject, REFIID a_iid, void** a_ppObject, uintptr_t a_number) {
    if (!(a_iid == kIidBlind)) {
        return E_FAIL;
    }
    auto* l_p = reinterpret_cast<IUnknown*>(static_cast<char*>(a_pObject) + a_number);
    // The function takes the caller's reference itself. The lookup may not add another, since the
    // test expects a count of exactly one.
    l_p->AddRef();
    *a_ppObject = l_p;
    return S_OK;
}

// Offsets of the members inside the object (offsetof does not apply to polymorphic types).
const tObject kLayout{};
// Holds for members of kLayout only, because the distance is measured from its start.
uintptr_t offsetOf(const tCounted& a_member) {
    return static_cast<uintptr_t>(reinterpret_cast<const char*>(&a_member) -
                                  reinterpret_cast<const char*>(&kLayout));
}

// Filled from kLayout's addresses and searched from the top, so order matters. The first entry
// also answers IID_IUnknown. kIidDeclines stands twice to show that the second entry gets its turn
// after S_FALSE. An entry with a null id and a function is asked for ids not settled before it,
// and the entry of nulls ends the table.
const InterfaceMapEntry kMap[] = {
    {&kIidFirst, offsetOf(kLayout.m_first), kInterfaceMapOffset},
    {&kIidSecond, offsetOf(kLayout.m_second), kInterfaceMapOffset},
    {&kIidDeclines, 0, &declines},
    {&kIidDeclines, offsetOf(kLayout.m_third), kInterfaceMapOffset},
    {&kIidFails, 0, &fails},
    {nullptr, offsetOf(kLayout.m_third), &blind},
    {nullptr, 0, nullptr},
};

TEST(OlmInternalQueryInterface, Table) {
    struct tCase {
        const char* name;
        const IID* iid;
        HRESULT result;
        ptrdiff_t member; // -1: no interface handed out
    };
    // A failure counts differently by entry: for kIidFails the entry names the id, so E_UNEXPECTED
    // is the result. For kIidNone the catch-all returns E_FAIL, which is passed over, and the end
    // of the table gives E_NOINTERFACE.
    const tCase l_cases[] = {
        {"IUnknown is the first entry", &IID_IUnknown, S_OK,
         static_cast<ptrdiff_t>(offsetOf(kLayout.m_first))},
        {"first", &kIidFirst, S_OK, static_cast<ptrdiff_t>(offsetOf(kLayout.m_first))},
        {"second", &kIidSecond, S_OK, static_cast<ptrdiff_t>(offsetOf(kLayout.m_second))},
        {"a declining function goes on", &kIidDeclines, S_OK,
         static_cast<ptrdiff_t>(offsetOf(kLayout.m_third))},
        {"a failing function with an id ends", &kIidFails, E_UNEXPECTED, -1},
        {"a catch-all function answers", &kIidBlind, S_OK,
         static_cast<ptrdiff_t>(offsetOf(kLayout.m_third))},
        {"a catch-all failure goes on", &kIidNone, E_NOINTERFACE, -1},
    };
    for (const tCase& l_case : l_cases) {
        tObject l_object;
        // Starts non-null, so that a failed lookup is seen to clear it.
        void* l_pOut = &l_object;
        EXPECT_EQ(InternalQueryInterface(&l_object, kMap, *l_case.iid, &l_pOut), l_case.result)
            << l_case.name;
        // Summed over all three members, so a reference taken on a wrong one is noticed as well.
        const ULONG l_refs =
            l_object.m_first.m_refs + l_object.m_second.m_refs + l_object.m_third.m_refs;
        if (l_case.member < 0) {
            EXPECT_EQ(l_pOut, nullptr) << l_case.name;
            EXPECT_EQ(l_refs, 0u) << l_case.name;
        } else {
            EXPECT_EQ(l_pOut, reinterpret_cast<char*>(&l_object) + l_case.member) << l_case.name;
            EXPECT_EQ(static_cast<tCounted*>(static_cast<IUnknown*>(l_pOut))->m_refs, 1u)
                << l_case.name;
            EXPECT_EQ(l_refs, 1u) << l_case.name;
        }
    }
    tObject l_object;
    EXPECT_EQ(InternalQueryInterface(&l_object, kMap, kIidFirst, nullptr), E_POINTER);
}

TEST(OlmGuid, TextOfBytesInOrder) {
    GUID l_guid;
    uint8_t l_bytes[16];
    for (uint8_t l_i = 0; l_i < 16; ++l_i) {
        l_bytes[l_i] = l_i;
    }
    // The first three fields are integers stored low byte first, so bytes 00 01 02 03 print as
    // 03020100 and 04 05 as 0504. The last eight bytes print in memory order, starting with 08.
    std::memcpy(&l_guid, l_bytes, sizeof(l_guid));
    EXPECT_EQ(std::u16string(GuidToString(l_guid).view()),
              u"{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(
        std::u16string(
            GuidToString(
                GUID{0xA6121C52, 0x7CCB, 0x432C, {0xA4, 0x2F, 0xE6, 0x72, 0x76, 0x69, 0x97, 0x31}})
                .view()),
        u"{A6121C52-7CCB-432C-A42F-E67276699731}");
}

TEST(OlmGuid, CreateGivesDistinctVersionFourValues) {
    std::set<std::u16string> l_seen;
    for (int l_i = 0; l_i < 64; ++l_i) {
        const Guid l_guid = Guid::create();
        // The top four bits of Data3 hold the version, 4 for random values. The top two bits of
        // Data4[0] hold the variant, binary 10, which the mask C0 leaves as 80.
        EXPECT_EQ(l_guid.Data3 >> 12, 4);
        EXPECT_EQ(l_guid.Data4[0] & 0xC0, 0x80);
        l_seen.insert(std::u16string(GuidToString(l_guid).view()));
    }
    EXPECT_EQ(l_seen.size(), 64u);
}

// Takes the buffer as const so that reading does not separate it from holders that share its
// block. An empty buffer has null data and gives an empty vector.
std::vector<uint8_t> bytesOf(const ByteBuffer& a_buffer) {
    const uint8_t* l_p = a_buffer.data();
    return l_p == nullptr ? std::vector<uint8_t>()
                          : std::vector<uint8_t>(l_p, l_p + a_buffer.size());
}

void fill(ByteBuffer& a_buffer, uint8_t a_first) {
    // The non-const data() gives this holder its own block first, so the bytes written below do
    // not reach other holders.
    uint8_t* l_p = a_buffer.data();
    for (uint32_t l_i = 0; l_i < a_buffer.size(); ++l_i) {
        l_p[l_i] = static_cast<uint8_t>(a_first + l_i);
    }
}

TEST(OlmByteBuffer, EmptyGrowAndShrink) {
    ByteBuffer l_buffer;
    EXPECT_EQ(l_buffer.data(), nullptr);
    EXPECT_EQ(l_buffer.size(), 0u);
    // grow and shrink take a difference and not a new size: 4 and 2 more make 6, and 3 less leave
    // 3.
    l_buffer.grow(4);
    fill(l_buffer, 1);
    l_buffer.grow(2);
    EXPECT_EQ(l_buffer.size(), 6u);
    l_buffer.shrink(3);
    EXPECT_EQ(bytesOf(l_buffer), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THROW(l_buffer.shrink(4), exception::OutOfRange);
    // In 32 bits 3 + 0xFFFFFFFF would wrap to 2, so the sum must be checked before it is used. The
    // refused call leaves the size at 3.
    EXPECT_THROW(l_buffer.grow(0xFFFFFFFFu), exception::OutOfRange);
    EXPECT_EQ(l_buffer.size(), 3u);
    {
        ScopedTaskMemFailure l_failure(ScopedTaskMemFailure::all);
        EXPECT_THROW(l_buffer.grow(100), std::bad_alloc);
    }
    // A grow that ran out of memory keeps the old block and its bytes.
    EXPECT_EQ(bytesOf(l_buffer), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(OlmByteBuffer, SharedUntilWritten) {
    ByteBuffer l_first;
    l_first.grow(4);
    fill(l_first, 10);
    ByteBuffer l_second(l_first);
    const ByteBuffer& l_secondView = l_second;
    EXPECT_EQ(l_secondView.data(), static_cast<const ByteBuffer&>(l_first).data()) << "one block";

    // Only the holder that grows moves to a new block; l_first keeps the old one.
    l_second.grow(2);
    EXPECT_NE(l_secondView.data(), static_cast<const ByteBuffer&>(l_first).data());
    EXPECT_EQ(bytesOf(l_first), (std::vector<uint8_t>{10, 11, 12, 13}));
    fill(l_second, 20);
    EXPECT_EQ(bytesOf(l_first), (std::vector<uint8_t>{10, 11, 12, 13}));
    EXPECT_EQ(bytesOf(l_second), (std::vector<uint8_t>{20, 21, 22, 23, 24, 25}));

    // Writing through a shared holder copies too, and so does shrinking.
    ByteBuffer l_third(l_first);
    fill(l_third, 30);
    EXPECT_EQ(bytesOf(l_first), (std::vector<uint8_t>{10, 11, 12, 13}));
    ByteBuffer l_fourth;
    l_fourth = l_first;
    // Even a shrink to nothing must leave the shared block at full length for l_first.
    l_fourth.shrink(4);
    EXPECT_EQ(l_fourth.size(), 0u);
    EXPECT_EQ(l_first.size(), 4u);

    // The other holders have moved to blocks of their own by now, so l_first is the last one on
    // its block. Dropping the old reference before taking the new one would free the bytes.
    l_first = l_first;
    EXPECT_EQ(bytesOf(l_first), (std::vector<uint8_t>{10, 11, 12, 13}));

    // The block lives until its last holder goes; the sanitizer build checks that it is then
    // freed exactly once.
    auto l_owner = std::make_unique<ByteBuffer>(l_first);
    ByteBuffer l_survivor(*l_owner);
    // l_first and l_owner let go in turn, which leaves l_survivor as the only holder of the block.
    l_first = ByteBuffer();
    l_owner.reset();
    EXPECT_EQ(bytesOf(l_survivor), (std::vector<uint8_t>{10, 11, 12, 13}));
}

TEST(OlmByteBuffer, HoldersInManyThreads) {
    ByteBuffer l_buffer;
    l_buffer.grow(64);
    fill(l_buffer, 0);
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 4; ++l_t) {
        // The capture gives each thread its own holder, so the threads share the block and its
        // reference count but no ByteBuffer object.
        l_threads.emplace_back([l_shared = l_buffer, l_t]() mutable {
            for (int l_i = 0; l_i < 200; ++l_i) {
                ByteBuffer l_copy(l_shared);
                ByteBuffer l_other;
                l_other = l_copy;
                if (l_i % 50 == 0) {
                    // Growing separates l_other from the shared block and makes it 65 bytes long,
                    // so index 64 is its new last byte and the write stays private to this thread.
                    l_other.grow(1);
                    l_other.data()[64] = static_cast<uint8_t>(l_t);
                }
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    // The original must be as fill left it: 64 bytes, the last of them 63. The const view reads it
    // without asking for a private block.
    EXPECT_EQ(l_buffer.size(), 64u);
    EXPECT_EQ(static_cast<const ByteBuffer&>(l_buffer).data()[63], 63);
}

} // namespace
