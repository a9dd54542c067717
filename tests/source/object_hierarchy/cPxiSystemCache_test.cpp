// What the object base reaches of the system cache: its libraries' sessions, the process-wide
// pointer and its lock.
#include "tests/source/object_hierarchy/cacheFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

constexpr const char* kMachine = R"({"sections": {"qzpxicfgapi.dll": {}, "qzbrelmgr.dll": {}}})";

class SystemCache : public qztest::CacheFixture {};

TEST_F(SystemCache, GetInstanceWithoutACacheIsAPointerError) {
    tStatus l_status;
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), nullptr);
    EXPECT_EQ(l_status.code, E_POINTER);
    EXPECT_STREQ(l_status.file, "source\\cPxiSystemCache");
    EXPECT_EQ(l_status.line, 391u);

    tStatus l_held;
    l_held.setCode(-1, "vorbex", "earlier", 1);
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_held), nullptr);
    EXPECT_STREQ(l_held.file, "earlier");
}

TEST_F(SystemCache, KeepsBothSessionsOpenUntilItIsDeleted) {
    start(kMachine);
    tStatus l_status;
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), m_pCache.get());
    EXPECT_EQ(l_status.code, 0);
    EXPECT_TRUE(m_pCache->isLocalSystem());
    EXPECT_EQ(m_pCache->getExpert(), &m_notifier);
    ASSERT_NE(m_pCache->getConfigApi(), nullptr);
    ASSERT_NE(m_pCache->getBrelManager(), nullptr);
    EXPECT_EQ(qzsim_openHandles(qztest::kCfgApiLibrary, "session"), 1u);
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelLibrary, "session"), 1u);
    {
        // Asked for while the expert holds the global lock.
        std::lock_guard l_guard(sys::cPxiSystemCache::getGlobalLock());
        tStatus l_underLock;
        EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_underLock), m_pCache.get());
    }

    sys::cPxiSystemCache::setInstance(nullptr);
    m_pCache.reset();
    EXPECT_EQ(qzsim_openHandles(qztest::kCfgApiLibrary, "session"), 0u);
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelLibrary, "session"), 0u);
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kCfgApiLibrary), 0u);
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kBrelLibrary), 0u);
}

// The expert holds the global lock while the cache makes its first objects under the map lock;
// objects ask for the cache under the map lock (and under the construction lock), so getInstance
// must not take the global lock, or the thread sanitizer reports the pair as a possible deadlock.
TEST_F(SystemCache, GetInstanceUnderTheMapLockBesideAnInitialisation) {
    start(kMachine);
    std::thread([this] {
        std::lock_guard l_global(sys::cPxiSystemCache::getGlobalLock());
        std::lock_guard l_map(m_pCache->getMapLock());
    }).join();
    std::thread([this] {
        std::lock_guard l_map(m_pCache->getMapLock());
        std::lock_guard l_construction(m_pCache->getConstructionLock());
        tStatus l_status;
        EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), m_pCache.get());
    }).join();
}

TEST_F(SystemCache, AMissingLibraryFailsTheConstruction) {
    ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
    unsetenv("QZ_LIBRARY_PATH");
    tStatus l_status;
    auto l_pCache = std::make_unique<sys::cPxiSystemCache>(&m_notifier, &l_status);
    EXPECT_TRUE(l_status.isError());
    // The caller deletes the half-built cache.
    l_pCache.reset();
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelLibrary, "session"), 0u);
}

} // namespace
