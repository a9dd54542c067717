// The re-run thread against the simulated host libraries.
#include "source/cRunKzsExpertThread.h"

#include "tests/deps/wrapper/journalFixture.h"
#include "tests/simulators/simTest.h"
#include "tests/source/rerun/hostLibraryFixture.h"
#include "tests/support/FailingNothrowNew.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::awaitCalls;
using qztest::kKzs;

using tCalls = std::vector<std::string>;
// One served request as the host sees it. Loads and unloads are missing because journalSince lists
// them only with kWithLoads.
const tCalls kOneRun = {"kzsInitialize", "kzsGetConfiguration", "QueryInterface", "RunExpert",
                        "kzsFinalize"};

class RerunThread : public qztest::HostLibraryTest {
protected:
    // Each test starts with a registry that names the simulators' folder. A test that needs
    // another one replaces it before start(), because the thread looks for the host only once it
    // serves a request.
    void SetUp() override {
        HostLibraryTest::SetUp();
        useHostFolder();
    }
    void TearDown() override {
        // The thread must be gone before the base class checks that no host library is loaded and
        // no handle is open; a run still under way would make those checks fail.
        m_pThread.reset();
        HostLibraryTest::TearDown();
    }

    // A failed ASSERT leaves only this helper, not the test that called it. m_pThread is already
    // set by then, so the calls that follow still have an object to work on.
    void start() {
        tStatus l_status;
        m_pThread = std::make_unique<cRunKzsExpertThread>(&l_status);
        ASSERT_EQ(l_status.code, 0);
        ASSERT_TRUE(m_pThread->isRunning());
    }

    // Two requests, each served before the next is made; then the thread is destroyed.
    void runTwice() {
        // Waiting for the first kzsFinalize keeps the second request from merging with the first.
        // The journal counts from its last reset, so the second wait asks for 2, not for 1 again.
        start();
        m_pThread->requestRerun();
        ASSERT_TRUE(awaitCalls(kKzs, "kzsFinalize", 1));
        m_pThread->requestRerun();
        ASSERT_TRUE(awaitCalls(kKzs, "kzsFinalize", 2));
        m_pThread.reset();
    }

    uint32_t calls(const char* a_pEntry) const { return qzsim_journalCalls(kKzs, a_pEntry); }

    std::unique_ptr<cRunKzsExpertThread> m_pThread;
};

TEST_F(RerunThread, AsksTheHostToRunTheExpertAgain) {
    start();
    m_pThread->requestRerun();
    ASSERT_TRUE(awaitCalls(kKzs, "kzsFinalize", 1));
    // kzsFinalize is journalled before the two unloads, so waiting for it is not enough for the
    // list below; the thread has to be destroyed first.
    m_pThread.reset();

    EXPECT_EQ(qztest::journalSince(0, "", qztest::kWithLoads),
              (tCalls{"(load)", "(load)", "kzsInitialize", "kzsGetConfiguration", "QueryInterface",
                      "RunExpert", "kzsFinalize", "(unload)", "(unload)"}));
    std::vector<tQzSimJournalEntry> l_calls;
    tQzSimJournalEntry l_entry{};
    for (uint32_t l_i = 0; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
        // Loads and unloads are journal entries too; without this filter the indexes below would
        // not match the order of the calls.
        if (l_entry.kind == kQzSimEventCall) {
            l_calls.push_back(l_entry);
        }
    }
    ASSERT_EQ(l_calls.size(), 5u);
    EXPECT_EQ(l_calls[0].attribute, 0u); // kzsInitialize(0)
    EXPECT_EQ(l_calls[1].attribute, 0x840u);
    EXPECT_STREQ(l_calls[1].detail, "no argument");
    EXPECT_STREQ(l_calls[2].detail, "{7009D105-D533-11D4-AA68-005004D131EE}");
    EXPECT_EQ(l_calls[3].attribute, 1u);
    EXPECT_STREQ(l_calls[3].detail, "{7CA60370-B4BB-11D3-8C4F-00A02416C493}");
    // Equal handles tie RunExpert to the configuration object that kzsGetConfiguration handed out.
    EXPECT_EQ(l_calls[3].handle, l_calls[1].handle);
}

TEST_F(RerunThread, RequestsBeforeTheThreadWakesMakeOneRun) {
    // The hold keeps the thread inside kzsInitialize, so the two later requests are sure to arrive
    // while it is busy. Three requests then make two runs: one for the first and one for the other
    // two together.
    ASSERT_TRUE(qztest::loadMachine(
        m_folder, R"({"sections": {"kzs.dll": {"attributes": {"holdInitialize": 1}}}})"));
    start();
    m_pThread->requestRerun();
    // Without this wait all three requests could come before the thread wakes and make a single
    // run, and the wait for a second kzsFinalize would time out.
    ASSERT_TRUE(qztest::awaitWaitingCalls(kKzs, "kzsInitialize", 1));
    // The thread is inside the host: these two wake it once more.
    m_pThread->requestRerun();
    m_pThread->requestRerun();
    // The hold is lifted before the notification, so that neither the waiting call nor the
    // kzsInitialize of the second run is held again.
    setHostAttribute("holdInitialize", 0);
    ASSERT_EQ(qzsim_notify(kKzs, 0, 0), kQzSimOk);
    ASSERT_TRUE(awaitCalls(kKzs, "kzsFinalize", 2));
    m_pThread.reset();
    EXPECT_EQ(calls("kzsInitialize"), 2u);
    EXPECT_EQ(calls("RunExpert"), 2u);
}

TEST_F(RerunThread, WithoutItsEventTheThreadIsNotStarted) {
    tStatus l_status;
    std::unique_ptr<cRunKzsExpertThread> l_pThread;
    {
        // Only the nothrow form of new fails here. make_unique uses the throwing form, so the
        // object itself is still created and can report the error through its status.
        qztest::ScopedNothrowNewFailure l_failure;
        l_pThread = std::make_unique<cRunKzsExpertThread>(&l_status);
    }
    EXPECT_EQ(l_status.code, -52008);
    EXPECT_FALSE(l_pThread->isRunning());
    // Without a running thread, a request and the destruction must both return and leave the
    // journal empty.
    l_pThread->requestRerun();
    l_pThread.reset();
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(RerunThread, DestroyedWhileWaitingAsksNothing) {
    for (int l_i = 0; l_i < 20; ++l_i) {
        start();
        m_pThread.reset();
    }
    // The count includes loads, so zero also shows that the library is not loaded before a request
    // is made.
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(RerunThread, DestroyedRightAfterARequestRunsItWholeOrNotAtAll) {
    for (int l_i = 0; l_i < 10; ++l_i) {
        // The journal is not reset between rounds, so each round compares only the entries added
        // after this point.
        const uint32_t l_from = qzsim_journalCount();
        start();
        m_pThread->requestRerun();
        m_pThread.reset();
        const tCalls l_calls = qztest::journalSince(l_from, "");
        EXPECT_TRUE(l_calls.empty() || l_calls == kOneRun) << l_calls.size();
    }
}

TEST_F(RerunThread, WithoutTheHostLibraryRequestsAreSkipped) {
    useRegistry("");
    start();
    m_pThread->requestRerun();
    m_pThread->requestRerun();
    m_pThread.reset();
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(RerunThread, AFailedHostInitialisationEndsTheThread) {
    // The fault hits every call, so a single kzsInitialize in the journal means that the second
    // request did not lead to another attempt.
    inject("kzsInitialize", E_FAIL);
    start();
    m_pThread->requestRerun();
    ASSERT_TRUE(awaitCalls(kKzs, "kzsInitialize", 1));
    m_pThread->requestRerun();
    m_pThread.reset();
    EXPECT_EQ(qztest::journalSince(0, ""), tCalls{"kzsInitialize"});
    // The thread left its initialisation behind; undo it for the checks of the fixture.
    EXPECT_EQ(finalizeHostLibrary(), E_UNEXPECTED);
}

// A failing step of one run: the thread serves the next request all the same.
struct tFaultCase {
    const char* name;
    const char* entry;
    int32_t code;
    // RunExpert calls over both requests. A fault before RunExpert leaves only the second run's
    // call, so 1; a refused RunExpert is still journalled, so 2.
    uint32_t runsExpected;
};

class RerunThreadFault : public RerunThread, public ::testing::WithParamInterface<tFaultCase> {};

TEST_P(RerunThreadFault, TheNextRequestIsServed) {
    // Only the first call of the entry point fails, so the second request meets a working host.
    // Each run must still reach kzsFinalize, or runTwice would time out.
    inject(GetParam().entry, GetParam().code, kQzSimFaultFirst, 1);
    runTwice();
    EXPECT_EQ(calls("kzsInitialize"), 2u);
    EXPECT_EQ(calls("RunExpert"), GetParam().runsExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Host, RerunThreadFault,
    ::testing::Values(tFaultCase{"ConfigurationRefused", "kzsGetConfiguration", E_ACCESSDENIED, 1},
                      tFaultCase{"NoConfigurationObject", "kzsGetConfiguration", S_OK, 1},
                      tFaultCase{"InterfaceRefused", "QueryInterface", E_NOINTERFACE, 1},
                      tFaultCase{"RunRefused", "RunExpert", E_FAIL, 2}),
    [](const ::testing::TestParamInfo<tFaultCase>& a_info) { return a_info.param.name; });

TEST_F(RerunThread, WithoutTheConfigurationEntryPointRequestsAreServed) {
    useHostFolder(folderWithoutConfiguration());
    runTwice();
    EXPECT_EQ(qztest::journalSince(0, ""),
              (tCalls{"kzsInitialize", "kzsFinalize", "kzsInitialize", "kzsFinalize"}));
}

} // namespace
