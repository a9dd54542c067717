/*
 * Checks the reference counting, interface lookup and exception translation beneath the COM
 * objects. A small object with two interfaces is wrapped by CQZComObject, and a counter bumped in
 * its destructor shows when it dies. Creation leaves the count at 0, so the fixture takes the
 * first reference itself; teardown drops it and expects exactly one destruction. A test body must
 * therefore give back each reference it takes.
 */
#include "kzcom/CQZComObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr IID IID_IFirst = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
// {1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr IID IID_ISecond = {
    0x1F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
// {2F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr IID IID_INone = {
    0x2F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

struct IFirst : IUnknown {
    virtual HRESULT First() = 0;
};
struct ISecond : IUnknown {
    virtual HRESULT Second() = 0;
};

std::atomic<int> g_destroyed{0};

// IFirst and ISecond each bring their own IUnknown base, so a cast to IUnknown has to go through
// one of them; a direct cast would be ambiguous.
class cSample : public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS>,
                public IFirst,
                public ISecond {
public:
    QZ_BEGIN_COM_MAP(cSample)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IFirst, IFirst)
    QZ_COM_INTERFACE_ENTRY_IID(IID_ISecond, ISecond)
    QZ_END_COM_MAP()

    HRESULT First() override { return 11; }
    HRESULT Second() override { return 22; }

    ~cSample() { ++g_destroyed; }
};

using tSample = CQZComObject<cSample>;

class ComObjectTest : public testing::Test {
protected:
    void SetUp() override {
        g_destroyed = 0;
        ASSERT_EQ(tSample::CreateInstance(&m_pObject), S_OK);
        EXPECT_EQ(m_pObject->AddRef(), 1u) << "created with count 0";
    }
    void TearDown() override {
        // Teardown runs even when the assertion in SetUp failed, and the pointer may then still be
        // null.
        if (m_pObject != nullptr) {
            EXPECT_EQ(m_pObject->Release(), 0u);
        }
        EXPECT_EQ(g_destroyed, 1);
    }
    tSample* m_pObject = nullptr;
};

TEST_F(ComObjectTest, QueryInterfaceWalksTheMap) {
    IUnknown* l_pObject = static_cast<IFirst*>(m_pObject);
    EXPECT_EQ(l_pObject->QueryInterface(IID_IFirst, nullptr), E_POINTER);

    // Starts as a non-null value, so the null check below proves that a failed lookup clears the
    // output.
    void* l_pOut = &l_pOut;
    EXPECT_EQ(l_pObject->QueryInterface(IID_INone, &l_pOut), E_NOINTERFACE);
    EXPECT_EQ(l_pOut, nullptr);

    // IUnknown is the first entry; every interface reaches the one count.
    ASSERT_EQ(l_pObject->QueryInterface(IID_IUnknown, &l_pOut), S_OK);
    EXPECT_EQ(l_pOut, static_cast<IFirst*>(m_pObject));
    ISecond* l_pSecond = nullptr;
    ASSERT_EQ(l_pObject->QueryInterface(IID_ISecond, reinterpret_cast<void**>(&l_pSecond)), S_OK);
    EXPECT_EQ(l_pSecond, static_cast<ISecond*>(m_pObject));
    EXPECT_EQ(l_pSecond->Second(), 22);
    // The fixture holds 1, the IUnknown lookup made it 2 and the ISecond lookup 3, so this call
    // gives 4. The three releases below return to the fixture's 1.
    EXPECT_EQ(l_pSecond->AddRef(), 4u);
    EXPECT_EQ(l_pSecond->Release(), 3u);
    EXPECT_EQ(l_pSecond->Release(), 2u);
    EXPECT_EQ(static_cast<IUnknown*>(l_pOut)->Release(), 1u);
}

TEST_F(ComObjectTest, ConcurrentReferencesDestroyOnce) {
    std::vector<std::thread> l_threads;
    for (int l_t = 0; l_t < 4; ++l_t) {
        l_threads.emplace_back([l_pObject = m_pObject] {
            for (int l_i = 0; l_i < 10000; ++l_i) {
                IFirst* l_pFirst = nullptr;
                l_pObject->QueryInterface(IID_IFirst, reinterpret_cast<void**>(&l_pFirst));
                l_pFirst->Release();
            }
        });
        // Taken on the test thread before the releasing thread exists, so the count cannot drop
        // below the fixture's own reference. The lookup loops balance themselves, which leaves 1
        // after the joins.
        m_pObject->AddRef();
        // Each thread drops one of the references the test took for it, at its end.
        l_threads.emplace_back([l_pObject = m_pObject] { l_pObject->Release(); });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(g_destroyed, 0);
}

TEST(ComException, EveryExceptionBecomesAnHResult) {
    struct tCase {
        void (*raise)();
        HRESULT expected;
    };
    const tCase l_cases[] = {
        {[] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
        {[] { throw CQZComException(KZ_E_NO_SUCH_PROPERTY); }, KZ_E_NO_SUCH_PROPERTY},
        {[] { throw std::runtime_error("other"); }, E_FAIL},
        {[] { throw 5; }, E_FAIL},
    };
    for (const tCase& l_case : l_cases) {
        HRESULT l_result = S_OK;
        try {
            l_case.raise();
        } catch (...) {
            // Takes no argument, so it has to be called inside the handler, while the exception is
            // still the current one.
            l_result = QZComResultOfException();
        }
        EXPECT_EQ(l_result, l_case.expected);
    }
}

} // namespace
