// The expert object in the process: what its methods hand out for the objects of
// routedObjects.h, and a second Initialize while the cache's objects post events from other
// threads.
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzDynamicPropertyBag.h"
#include "source/cPxiSysExpert.h"
#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/iObject.h"

#include "tests/source/routedObjects.h"
#include "tests/support/ComRef.h"
#include "tests/support/RecordingNotificationSink.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TakeBstr.h"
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
using qztest::take;

using namespace qztest::routed;

// Gives each test its own folder, machine file and expert. SetUp only creates the expert; a test
// calls initialize() itself. The cache behind the expert is reached through a process-wide
// getInstance, so TearDown has to uninitialise before the next test.
class Expert : public ::testing::Test {
protected:
    void SetUp() override {
        resetScripts();
        useAppDataFolder();
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
        ASSERT_EQ(CQZComObject<sys::cPxiSysExpert>::CreateInstance(&m_pExpert), S_OK);
        // The fixture's own reference, balanced by the Release in TearDown.
        m_pExpert->AddRef();
    }
    // Initialised, with the machine's items in the cache.
    void initialize() {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(m_pExpert->Initialize(), S_OK);
        IkzSysEnumStringList* l_pNames = nullptr;
        // Called for its effect on the cache, not for the names: the list is wrapped just so that
        // its reference is given back.
        ASSERT_EQ(m_pExpert->EnumerateItemNames(&l_pNames), S_OK);
        ComRef<IkzSysEnumStringList> l_names(l_pNames);
    }
    void TearDown() override {
        // Also runs after the test that has already uninitialised the expert, so a second
        // Uninitialize must be harmless. It has to come before the Release, which gives up the
        // fixture's reference.
        m_pExpert->Uninitialize();
        m_pExpert->Release();
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    qztest::TempFolder m_folder;
    CQZComObject<sys::cPxiSysExpert>* m_pExpert = nullptr;
};

TEST_F(Expert, DiagnosticsHandOutTheirMessageAndFlag) {
    initialize();
    BSTR l_message = nullptr;
    EXPECT_EQ(m_pExpert->RunSelfTest(u"Diag", 1, &l_message), KZ_S_SELFTEST_SUBSTITUTED);
    EXPECT_EQ(take(l_message), u"tested");
    // The message pointer is optional, and self-test type 0 gives plain S_OK where type 1 gave the
    // substituted success code.
    EXPECT_EQ(m_pExpert->RunSelfTest(u"Diag", 0, nullptr), S_OK);
    ULONG l_flag = 0;
    EXPECT_EQ(m_pExpert->ResetItem(u"Diag", 4, &l_flag, &l_message), S_OK);
    EXPECT_EQ(l_flag, 1u);
    EXPECT_EQ(take(l_message), u"reset");
    EXPECT_EQ(m_pExpert->Reset(u"Diag", 5), S_OK);
    // ResetItem and Reset reach the same object with their type unchanged, recorded in call order.
    EXPECT_EQ(scriptOf(u"Diag").resetTypes, (std::vector<uint32_t>{4, 5}));
}

TEST_F(Expert, RefreshAndWriteOfAnItem) {
    initialize();
    // The first tag brings its whole family: kFamily + 1 and kFamily + 2 come back without being
    // asked for, while the second tag comes back alone.
    const ULONG l_tags[] = {kFamily, 0xB038002};
    IkzSysPropertyBag4* l_pRaw = nullptr;
    ASSERT_EQ(m_pExpert->RefreshItemProperties(u"Plain", 2, l_tags, &l_pRaw), S_OK);
    ComRef<IkzSysPropertyBag4> l_refreshed(l_pRaw);
    EXPECT_EQ(tagsOf(l_refreshed.get()),
              (std::vector<uint32_t>{kFamily, kFamily + 1, kFamily + 2, 0xB038002}));
    EXPECT_EQ(m_pExpert->RefreshItemProperties(u"Plain", 2, nullptr, &l_pRaw), E_POINTER);

    // Leaving privileged mode is accepted and applied.
    nQZQUOBES100::tStatus l_status;
    ComRef<IkzSysPropertyBag4> l_written(sys::createPropertyBag(&l_status));
    l_written->SetString(0xB064000, u"");
    IkzSysEnumPropertyTag* l_pAccepted = nullptr;
    // An invalid non-null pointer, so the null expected below proves that the call clears the out
    // message when it has none to give.
    BSTR l_message = reinterpret_cast<BSTR>(uintptr_t{1});
    ASSERT_EQ(m_pExpert->SetItemProperties(u"Plain", l_written.get(), &l_pAccepted, &l_message),
              S_OK);
    ComRef<IkzSysEnumPropertyTag> l_accepted(l_pAccepted);
    EXPECT_EQ(l_message, nullptr);
    ULONG l_tag = 0;
    // The fetched-count pointer may be null when one element is asked for. The second Next returns
    // S_FALSE, so exactly one tag was accepted.
    EXPECT_EQ(l_accepted->Next(1, &l_tag, nullptr), S_OK);
    EXPECT_EQ(l_tag, 0xB064000u);
    EXPECT_EQ(l_accepted->Next(1, &l_tag, nullptr), S_FALSE);
    // Preset to a value that the call must overwrite with 0.
    ULONG l_flag = 7;
    EXPECT_EQ(m_pExpert->ApplyItemProperties(u"Plain", l_written.get(), &l_flag), S_OK);
    EXPECT_EQ(l_flag, 0u);
}

TEST_F(Expert, FirmwareStatusOfAnUpdate) {
    initialize();
    nQZQUOBES100::tStatus l_status;
    // Takes the object straight from the cache to set its state, which works because the expert
    // looks up the same object by this name.
    auto* const l_pUpdate = dynamic_cast<sys::cFirmwareUpdate*>(
        sys::cPxiSystemCache::getInstance(&l_status)->findObject(u"Update"));
    ASSERT_NE(l_pUpdate, nullptr);
    l_pUpdate->setState(sys::cFirmwareUpdate::kStateWaiting, u"waiting", nullptr);
    // The preset must survive the call below: in this waiting state no progress is handed out.
    ULONG l_progress = 77;
    ULONG l_state = 0;
    BSTR l_message = nullptr;
    EXPECT_EQ(m_pExpert->GetFirmwareUpdateStatus(u"Update", &l_progress, &l_state, &l_message),
              S_OK);
    EXPECT_EQ(l_state, 3u);
    EXPECT_EQ(take(l_message), u"waiting");
    EXPECT_EQ(l_progress, 77u);
    // A failed update: its code, and the state is not handed out.
    l_pUpdate->setFailed(-7001);
    l_state = 9;
    EXPECT_EQ(m_pExpert->GetFirmwareUpdateStatus(u"Update", nullptr, &l_state, nullptr), -7001);
    EXPECT_EQ(l_state, 9u);
    EXPECT_EQ(m_pExpert->GetFirmwareUpdateStatus(u"Nothing", nullptr, &l_state, nullptr),
              KZ_E_NO_SUCH_ITEM);
    // The state pointer is required, while progress and message may be null, as the two calls
    // before show.
    EXPECT_EQ(m_pExpert->GetFirmwareUpdateStatus(u"Update", nullptr, nullptr, nullptr), E_POINTER);
}

TEST_F(Expert, ASecondInitializeKeepsTheCacheWhilePostsGoOn) {
    initialize();
    nQZQUOBES100::tStatus l_status;
    sys::cPxiSystemCache* const l_pCache = sys::cPxiSystemCache::getInstance(&l_status);
    ASSERT_NE(l_pCache, nullptr);
    const auto l_pDatabase = sys::cRavlDeviceDbManager::GetInstance();
    ASSERT_NE(l_pDatabase, nullptr);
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
    // Makes sure the posts are really flowing before the handler is replaced; otherwise Initialize
    // might run before the first of them.
    ASSERT_TRUE(l_first->waitForEvents(1));
    EXPECT_EQ(m_pExpert->Initialize(), S_OK);
    EXPECT_EQ(sys::cPxiSystemCache::getInstance(&l_status), l_pCache);
    EXPECT_EQ(sys::cRavlDeviceDbManager::GetInstance(), l_pDatabase);
    // The new handler has no sink yet; a new one receives what is posted from now on.
    ComRef<qztest::RecordingNotificationSink> l_second(qztest::RecordingNotificationSink::create());
    ASSERT_EQ(m_pExpert->SetNotificationSink(l_second.get()), S_OK);
    // Relies on the posters still running, so l_stop may only be set after this wait.
    EXPECT_TRUE(l_second->waitForEvents(1));
    l_stop = true;
    // The threads use the notifier and locals of this test by reference, so they must end before
    // Uninitialize takes the cache away.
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
