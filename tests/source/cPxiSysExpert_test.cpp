// The expert object in the process: a second Initialize while the cache's objects post events
// from other threads, and the handler those posts reach.
#include "source/cPxiSysExpert.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "tests/support/ComRef.h"
#include "tests/support/RecordingNotificationSink.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using qztest::ComRef;

const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {"items": []},
  "qzbrelmgr.dll": {}, "qzpcibrd.dll": {}, "qzyandle.dll": {}}})";

class Expert : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        ASSERT_EQ(CQZComObject<sys::cPxiSysExpert>::CreateInstance(&m_pExpert), S_OK);
        m_pExpert->AddRef();
    }
    void TearDown() override {
        m_pExpert->Uninitialize();
        m_pExpert->Release();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    qztest::TempFolder m_folder;
    CQZComObject<sys::cPxiSysExpert>* m_pExpert = nullptr;
};

TEST_F(Expert, ASecondInitializeKeepsTheCacheWhilePostsGoOn) {
    ASSERT_EQ(m_pExpert->Initialize(), S_OK);
    nQZQUOBES100::tStatus l_status;
    sys::cPxiSystemCache* const l_pCache = sys::cPxiSystemCache::getInstance(&l_status);
    ASSERT_NE(l_pCache, nullptr);
    ComRef<qztest::RecordingNotificationSink> l_first(qztest::RecordingNotificationSink::create());
    ASSERT_EQ(m_pExpert->SetNotificationSink(l_first.get()), S_OK);

    // The cache's objects reach the expert through the notifier it was given.
    sys::cKorbelNotifier* const l_pNotifier = l_pCache->getExpert();
    std::atomic<bool> l_stop{false};
    std::vector<std::thread> l_posters;
    for (int l_thread = 0; l_thread < 4; ++l_thread) {
        l_posters.emplace_back([&] {
            while (!l_stop) {
                nQZQUOBES100::tStatus l_post;
                l_pNotifier->notifyItemChanged(qz::olm::WideString(u"Item"), &l_post);
                // Enough to overlap the replacement without flooding the queue.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ASSERT_TRUE(l_first->waitForEvents(1));
    EXPECT_EQ(m_pExpert->Initialize(), S_OK);
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), l_pCache);
    // The new handler has no sink yet; a new one receives what is posted from now on.
    ComRef<qztest::RecordingNotificationSink> l_second(qztest::RecordingNotificationSink::create());
    ASSERT_EQ(m_pExpert->SetNotificationSink(l_second.get()), S_OK);
    EXPECT_TRUE(l_second->waitForEvents(1));
    l_stop = true;
    for (std::thread& l_poster : l_posters) {
        l_poster.join();
    }
    EXPECT_EQ(m_pExpert->Uninitialize(), S_OK);
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), nullptr);
    // Both handlers let their sinks go.
    EXPECT_EQ(l_first->references(), 1u);
    EXPECT_EQ(l_second->references(), 1u);
    EXPECT_EQ(m_pExpert->SetNotificationSink(l_first.get()), E_FAIL);
}

} // namespace
