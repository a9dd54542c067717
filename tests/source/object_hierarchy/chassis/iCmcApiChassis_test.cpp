// The CMC chassis base: the family lookup, what a chassis whose CMC cannot be reached becomes,
// and the shared session of several threads, watched through the simulator's journal and open
// sessions.
#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"

#include "source/object_hierarchy/chassis/cPxieChassis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::tWorker;

// A writable CMC attribute of the tests' own.
constexpr uint32_t kScratch = 0x20000F01;
// A second attribute lets the batch test tell two workers' writes apart in the log, and gives the
// reader of the last test a value that its writer does not touch.
constexpr uint32_t kScratchB = 0x20000F02;

class CmcSession : public qztest::CmcChassisFixture {
protected:
    void SetUp() override {
        // Both must exist in the machine before a test calls start, or the CMC would lack them
        // when the tests read and write.
        m_chassis.cmcAttributes[qztest::cmcKey(kScratch)] = "0";
        m_chassis.cmcAttributes[qztest::cmcKey(kScratchB)] = "0";
    }
};

TEST_F(CmcSession, FamilyOfTheChassisDescription) {
    struct tCase {
        const char* model;
        std::optional<int32_t> family; // in the description; none: no key
        // False leaves the description unwritten although a family is given. "QZ PXIe-Unknown" has
        // family 2 in this table but must give 0, which shows that the family comes from the
        // description and from nowhere else.
        bool described;
        uint32_t expected;
    };
    const std::vector<tCase> l_cases = {{"QZ PXIe-A2", 2, true, 2},
                                        {"QZ PXIe-A3", 3, true, 3},
                                        {"QZ PXIe-A4", 4, true, 4},
                                        {"QZ PXIe-NoKey", std::nullopt, true, 0},
                                        {"QZ PXIe-Unknown", 2, false, 0}};
    for (const tCase& l_case : l_cases) {
        if (l_case.described) {
            writeDescriptions("Carvell", l_case.model, {l_case.family, false, std::nullopt});
        }
    }
    // One item is added for each case, with the same maker and model strings the descriptions were
    // written for. Without them readChassisFamily would have no item to look up.
    start({}, [&](qztest::tMachineJson& a_machine) {
        for (const tCase& l_case : l_cases) {
            a_machine.item(qztest::kCfgApiLibrary, l_case.model,
                           {{"256", "\"Carvell\""}, {"257", qztest::jsonQuoted(l_case.model)}}, 2);
        }
    });
    for (const tCase& l_case : l_cases) {
        EXPECT_EQ(sys::iCmcApiChassis::readChassisFamily(
                      m_pCache.get(), qzsim_itemHandle(qztest::kCfgApiLibrary, l_case.model)),
                  l_case.expected)
            << l_case.model;
    }
    EXPECT_EQ(sys::iCmcApiChassis::readChassisFamily(m_pCache.get(), item()), 2u);
    // With the device database gone, the item that gave 2 a line earlier gives 0. The lookup falls
    // back to "no family" instead of failing.
    sys::cRavlDeviceDbManager::DestroyInstance();
    EXPECT_EQ(sys::iCmcApiChassis::readChassisFamily(m_pCache.get(), item()), 0u);
}

TEST_F(CmcSession, ChassisWhoseCmcCannotBeReachedIsAPlainPxiExpressChassis) {
    start();
    // The CMC is removed after start, so the chassis item is still there to be created from while
    // its controller no longer answers.
    ASSERT_EQ(qzsim_removeItem(qztest::kCmcLibrary, m_chassis.descriptor().c_str()), kQzSimOk);
    tStatus l_status;
    std::unique_ptr<sys::iObject> l_pObject(
        sys::iObject::createObject(m_pCache.get(), item(), 0x02, &l_status));
    EXPECT_EQ(l_status.code, 0);
    ASSERT_NE(l_pObject, nullptr);
    // The pair of casts settles the class: the object is a cPxieChassis and has no iCmcApiChassis
    // part. Creation reports no error, so a caller learns of the fallback from the type alone.
    EXPECT_NE(dynamic_cast<sys::cPxieChassis*>(l_pObject.get()), nullptr);
    EXPECT_EQ(dynamic_cast<sys::iCmcApiChassis*>(l_pObject.get()), nullptr);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSession, OneThreadClosesAtItsReleaseAndReopensAtTheNextAcquire) {
    start();
    qztest::tChassisPtr l_pChassis = make();
    // The constructor has opened the session, and the constructing thread already takes part in
    // it.
    EXPECT_EQ(openSessions(), 1u);
    tStatus l_status;
    // Repeated acquires of one thread do not add up. After the constructor's and these two, a
    // single release closes the session, so code that acquires twice must not count on a second
    // release to hold it open.
    l_pChassis->acquireCmcSession(0, &l_status);
    l_pChassis->acquireCmcSession(0, &l_status);
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), 1u);
    l_pChassis->releaseCmcSession(&l_status);
    EXPECT_EQ(openSessions(), 0u);
    l_pChassis->acquireCmcSession(0, &l_status);
    EXPECT_EQ(openSessions(), 1u);
    // The acquire after the close opens a new session, the second in all.
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), 2u);
    l_pChassis->releaseCmcSession(&l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSession, SessionStaysOpenWhileAnyThreadTakesPart) {
    start();
    qztest::tChassisPtr l_pChassis = make();
    tStatus l_status;
    l_pChassis->releaseCmcSession(&l_status); // the constructing thread is done with it
    // Taking part is tied to the thread, so an acquire and its release have to run on the same
    // worker. The calls share l_status without a lock and must therefore follow one another.
    tWorker l_a;
    tWorker l_b;
    tWorker l_outsider;
    l_a.run([&] { l_pChassis->acquireCmcSession(0, &l_status); });
    l_b.run([&] { l_pChassis->acquireCmcSession(0, &l_status); });
    // A release of a thread that never acquired changes nothing.
    l_outsider.run([&] { l_pChassis->releaseCmcSession(&l_status); });
    // Two threads take part and the outsider's release has not reduced that. The session must
    // outlast the first of the two real releases and end with the second.
    EXPECT_EQ(openSessions(), 1u);
    l_a.run([&] { l_pChassis->releaseCmcSession(&l_status); });
    EXPECT_EQ(openSessions(), 1u);
    // The 99 makes the result telling: the 0 checked below must have been read through the session
    // that worker a has already left.
    uint32_t l_fans = 99;
    l_b.run([&] { l_pChassis->cmcApi().GetAttributeU32(sys::kCmcFanCount, 0, l_fans, &l_status); });
    EXPECT_EQ(l_fans, 0u);
    l_b.run([&] { l_pChassis->releaseCmcSession(&l_status); });
    EXPECT_EQ(openSessions(), 0u);
    // One open was the constructor's and one that of the first worker to acquire; the second
    // worker joined the open session.
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), 2u);
    EXPECT_EQ(l_status.code, 0);
}

TEST_F(CmcSession, InitializeKeepsTheConstructorsSessionAndReleasesItAtTheEnd) {
    m_chassis.fans = {{"Fan 1", 1200}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    // A single open covers construction and initialize together, and none is left afterwards.
    // Releasing between the two would cost a second open.
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), 1u);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSession, OnlyTheStarterEndsABatchAndCommitsItOnce) {
    start();
    qztest::tChassisPtr l_pChassis = make();
    tStatus l_status;
    l_pChassis->releaseCmcSession(&l_status);
    tWorker l_a;
    tWorker l_b;
    l_a.run([&] {
        l_pChassis->acquireCmcSession(sys::iCmcApiChassis::kStartBatch, &l_status);
        l_pChassis->cmcApi().SetAttributeU32(kScratch, 0, 1, &l_status);
    });
    // This worker asks for a batch too, but one is already running, so it joins that one. Its
    // release neither commits nor closes, and its write waits with the others.
    l_b.run([&] {
        l_pChassis->acquireCmcSession(sys::iCmcApiChassis::kStartBatch, &l_status);
        l_pChassis->cmcApi().SetAttributeU32(kScratchB, 0, 2, &l_status);
        l_pChassis->releaseCmcSession(&l_status);
    });
    EXPECT_EQ(calls("QzCmcApi_CommitBatchUpdate"), 0u);
    // Nothing is logged before the commit, so the empty log shows that both writes are still
    // pending after worker b has left.
    EXPECT_EQ(writeLog(), "");
    l_a.run([&] {
        l_pChassis->cmcApi().SetAttributeU32(kScratch, 0, 3, &l_status);
        l_pChassis->releaseCmcSession(&l_status);
    });
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(calls("QzCmcApi_StartBatchUpdate"), 1u);
    EXPECT_EQ(calls("QzCmcApi_CommitBatchUpdate"), 1u);
    // The commit applies the writes in the order they were made, across threads. Both values for
    // the first attribute are kept, 1 and then 3, with worker b's 2 between them.
    EXPECT_EQ(writeLog(), "0x20000F01:0=1\n0x20000F02:0=2\n0x20000F01:0=3\n");
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSession, FailedRequestRevertsItsBatchAndKeepsItsFirstError) {
    start();
    qztest::tChassisPtr l_pChassis = make();
    tStatus l_status;
    l_pChassis->acquireCmcSession(sys::iCmcApiChassis::kStartBatch, &l_status);
    l_pChassis->cmcApi().SetAttributeU32(kScratch, 0, 5, &l_status);
    // The error is set by hand. The release looks at the status passed to it to choose between
    // commit and revert, so a request must hand over the status it worked with and not a new one.
    l_status.setCode(-7, "test", "request", 1);
    // The revert fails too; its failure is not the request's.
    const tQzSimFault l_fault{
        qztest::kCmcLibrary, "QzCmcApi_RevertBatchUpdate", -313135, kQzSimFaultEvery, 0, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    l_pChassis->releaseCmcSession(&l_status);
    // The revert's -313135 must not replace the -7 that caused it. The revert is tried once, and
    // the session is closed even though it failed.
    EXPECT_EQ(l_status.code, -7);
    EXPECT_STREQ(l_status.component, "test");
    EXPECT_EQ(calls("QzCmcApi_RevertBatchUpdate"), 1u);
    EXPECT_EQ(calls("QzCmcApi_CommitBatchUpdate"), 0u);
    EXPECT_EQ(writeLog(), "");
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(CmcSession, PresentIndicesAreReadOnceUnlessNoneIsPresent) {
    m_chassis.fans = {{"Fan 1", 1200}, {"Fan 2", 1300, 0}, {"Fan 3", 1400}};
    start();
    qztest::tChassisPtr l_pChassis = make();
    tStatus l_status;
    std::vector<uint32_t> l_fans;
    // Fan 2 is marked as not present, so the list holds instances 0 and 2.
    l_pChassis->getPresentIndices(sys::kCmcFanCount, 0x20100218, l_fans, &l_status);
    EXPECT_EQ(l_fans, (std::vector<uint32_t>{0, 2}));
    // With this count as the mark, the second call is shown to make no reads at all; the list
    // comes from what the first one stored.
    const uint32_t l_reads = calls("QzCmcApi_GetAttributeU32");
    l_pChassis->getPresentIndices(sys::kCmcFanCount, 0x20100218, l_fans, &l_status);
    EXPECT_EQ(calls("QzCmcApi_GetAttributeU32"), l_reads);
    // An empty result is not stored. Each of these two calls reads the count again, which is 0 and
    // needs no presence reads, so exactly 2 reads are added.
    std::vector<uint32_t> l_none;
    l_pChassis->getPresentIndices(sys::kCmcVoltageSensorCount, 0x2010010C, l_none, &l_status);
    l_pChassis->getPresentIndices(sys::kCmcVoltageSensorCount, 0x2010010C, l_none, &l_status);
    EXPECT_TRUE(l_none.empty());
    EXPECT_EQ(calls("QzCmcApi_GetAttributeU32"), l_reads + 2);
    EXPECT_EQ(l_status.code, 0);
    l_pChassis->releaseCmcSession(&l_status);
}

TEST_F(CmcSession, CountBeyondAPositionsRangeReadsAtMost4096Instances) {
    m_chassis.cmcAttributes[qztest::cmcKey(sys::kCmcFanCount)] = "4294967295";
    // Instance 4095, the last that may be read, is the single present one. Those from 4096 to 4099
    // exist but are not present, so reading them would not change the list and would show in the
    // number of calls alone.
    for (uint32_t l_instance = 0; l_instance < 4100; ++l_instance) {
        m_chassis.cmcAttributes[qztest::cmcKey(0x20100218, l_instance)] =
            l_instance == 4095 ? "1" : "0";
    }
    start();
    qztest::tChassisPtr l_pChassis = make();
    // Clearing the journal drops what construction read, so the sum below is exact: one read of
    // the count and 4096 of the presence.
    qzsim_journalClear();
    tStatus l_status;
    std::vector<uint32_t> l_fans;
    l_pChassis->getPresentIndices(sys::kCmcFanCount, 0x20100218, l_fans, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_fans, std::vector<uint32_t>{4095});
    EXPECT_EQ(calls("QzCmcApi_GetAttributeU32"), 1u + 4096u);
    l_pChassis->releaseCmcSession(&l_status);
}

TEST_F(CmcSession, FirstFailedPresenceReadEndsTheWalk) {
    m_chassis.fans = {{"Fan 1", 1200}, {"Fan 2", 1300}, {"Fan 3", 1400}};
    start();
    qztest::tChassisPtr l_pChassis = make();
    // The second matching read fails, which is the presence of instance 1; the read of the count
    // is of another attribute and does not match.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_GetAttributeU32",
                              -313135,
                              kQzSimFaultNth,
                              2,
                              kQzSimMatchAttribute,
                              0,
                              0x20100218};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    qzsim_journalClear();
    tStatus l_status;
    std::vector<uint32_t> l_fans;
    l_pChassis->getPresentIndices(sys::kCmcFanCount, 0x20100218, l_fans, &l_status);
    EXPECT_EQ(l_status.code, -313135);
    EXPECT_EQ(l_fans, std::vector<uint32_t>{0});
    // One count and two presence reads were made, so Fan 3 was not asked about after the error.
    // The list keeps what was found before it, and a caller has to check the status before using
    // it.
    EXPECT_EQ(calls("QzCmcApi_GetAttributeU32"), 3u);
    tStatus l_release;
    l_pChassis->releaseCmcSession(&l_release);
}

// Requests of several threads on one chassis: batched writes, reads and refreshes interleave
// on the shared session, which no release closes under another's call.
TEST_F(CmcSession, RequestsOfSeveralThreadsShareTheSession) {
    m_chassis.fans = {{"Fan 1", 1200}, {"Fan 2", 1300}};
    m_chassis.temperatureSensors = {{"Inlet", 30}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    constexpr int kRounds = 40;
    // Three threads add to this, hence the atomic. The check is made once, after all of them have
    // been joined.
    std::atomic<int> l_failures{0};
    const auto l_writer = [&] {
        for (int l_round = 0; l_round < kRounds; ++l_round) {
            tStatus l_status;
            // Each round takes a whole acquire, use and release with a status of its own, so the
            // session and the batch may begin and end between the calls of the other two threads.
            l_pChassis->acquireCmcSession(sys::iCmcApiChassis::kStartBatch, &l_status);
            l_pChassis->cmcApi().SetAttributeU32(kScratch, 0, static_cast<uint32_t>(l_round),
                                                 &l_status);
            l_pChassis->releaseCmcSession(&l_status);
            l_failures += l_status.isError() ? 1 : 0;
        }
    };
    const auto l_reader = [&] {
        for (int l_round = 0; l_round < kRounds; ++l_round) {
            tStatus l_status;
            uint32_t l_value = 0;
            l_pChassis->acquireCmcSession(0, &l_status);
            l_pChassis->cmcApi().GetAttributeU32(kScratchB, 0, l_value, &l_status);
            l_pChassis->releaseCmcSession(&l_status);
            l_failures += l_status.isError() ? 1 : 0;
        }
    };
    const auto l_refresher = [&] {
        std::set<uint32_t> l_dynamic;
        tStatus l_tags;
        l_pChassis->addDynamicPropertyTags(l_dynamic, &l_tags);
        const sys::iObject::tTagList l_list(l_dynamic.begin(), l_dynamic.end());
        for (int l_round = 0; l_round < kRounds; ++l_round) {
            tStatus l_status;
            // There is no acquire around this call: refreshProperties takes and gives back the
            // session itself, as the final count of 0 open sessions confirms.
            l_pChassis->refreshProperties(l_list, &l_status);
            l_failures += l_status.isError() ? 1 : 0;
        }
    };
    std::thread l_first(l_writer);
    std::thread l_second(l_reader);
    std::thread l_third(l_refresher);
    l_first.join();
    l_second.join();
    l_third.join();
    EXPECT_EQ(l_failures.load(), 0);
    EXPECT_EQ(openSessions(), 0u);
}

} // namespace
