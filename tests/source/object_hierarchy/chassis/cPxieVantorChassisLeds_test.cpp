// The Vantor chassis' identification LEDs: the modes it takes and the LED thread a mode starts,
// on the simulated CMC with a pass every 10 ms.
#include "tests/source/object_hierarchy/chassis/vantorChassisFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

// Short enough for the tests to see several passes quickly; initializedVantor() hands it to the
// chassis.
constexpr uint32_t kPeriodMs = 10;
constexpr int32_t kRefused = static_cast<int32_t>(KZ_E_INVALID_VALUE);

// One pass of the thread over three LEDs, as the write log shows it.
std::string pass(int a_first, int a_second, int a_third) {
    return "0x20000805:0=" + std::to_string(a_first) +
           "\n0x20000805:1=" + std::to_string(a_second) +
           "\n0x20000805:2=" + std::to_string(a_third) + "\n";
}

// Counts copies that do not overlap, since each search resumes behind the last match. a_part must
// not be empty, or the position would never advance.
size_t occurrences(const std::string& a_text, const std::string& a_part) {
    size_t l_count = 0;
    for (size_t l_at = a_text.find(a_part); l_at != std::string::npos;
         l_at = a_text.find(a_part, l_at + a_part.size())) {
        ++l_count;
    }
    return l_count;
}

class VantorLeds : public qztest::VantorChassisFixture {
protected:
    // Sends the mode through the same validate and apply steps as a host write. The result keeps
    // both codes, so a test can tell a refused mode from one that failed while being applied.
    static qztest::tWrite writeMode(sys::iObject& a_rObject, uint32_t a_mode) {
        return write(a_rObject, [a_mode](IkzSysPropertyBag4* a_pBag) {
            a_pBag->SetULong(sys::cChassisLedManager::kTagLedMode, a_mode);
        });
    }
    // The write log once it holds a_passes copies of a_pass, or as it is after a minute.
    std::string waitForPasses(const std::string& a_pass, size_t a_passes) {
        // The steady clock keeps the deadline independent of changes to the system time.
        const auto l_deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string l_log = writeLog();
        // Running out of time is not reported here, so callers count the passes again in the
        // returned log.
        while (occurrences(l_log, a_pass) < a_passes &&
               std::chrono::steady_clock::now() < l_deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            l_log = writeLog();
        }
        return l_log;
    }
};

TEST_F(VantorLeds, ModeLightsItsLedsEveryPassUntilIdentificationEnds) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor(kPeriodMs);
    // Drops what initialization wrote, so the passes counted below belong to this mode.
    clearWriteLog();
    const qztest::tWrite l_on = writeMode(*l_pChassis, 0x10);
    ASSERT_EQ(l_on.validated, 0);
    ASSERT_EQ(l_on.applied, 0);
    // The label id of the description, the mask of three LEDs.
    IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB019000), 7u);
    // 0x1FD has bit 0 and bits 2 to 8 set. Bit 1 is missing, which is why mode 2 is refused with
    // three LEDs.
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB01B000), 0x1FDu);
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB01A000), 0x10u);
    EXPECT_GE(occurrences(waitForPasses(pass(2, 0, 2), 3), pass(2, 0, 2)), 3u);
    EXPECT_EQ(openSessions(), 1u) << "the LED manager's";

    // Mode 1 ends identification. The checks that follow need no waiting, because the thread has
    // finished by the time the write returns.
    const qztest::tWrite l_off = writeMode(*l_pChassis, 1);
    EXPECT_EQ(l_off.applied, 0);
    // Joined: the last write turned every LED off, and nothing follows it.
    sys::cChassisLedManager* const l_pManager = l_pChassis->getLedManager();
    EXPECT_FALSE(l_pManager->isActive());
    EXPECT_FALSE(l_pManager->isRunning());
    const std::string l_log = writeLog();
    ASSERT_GE(l_log.size(), pass(0, 0, 0).size());
    // Compares just the tail, since the number of passes before it depends on timing.
    EXPECT_EQ(l_log.substr(l_log.size() - pass(0, 0, 0).size()), pass(0, 0, 0));
    EXPECT_EQ(openSessions(), 0u);
    EXPECT_EQ(l_pManager->mode(), 1u);
}

TEST_F(VantorLeds, ModesOfThePublishedMaskOnly) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor(kPeriodMs);
    // 0 has no bit, 2 and 0x200 lie outside the mask 0x1FD, and 3 and 0x180 have two bits. 0x180
    // shows that two bits are refused even when both are in the mask.
    for (const uint32_t l_mode : {0u, 2u, 3u, 0x200u, 0x180u}) {
        EXPECT_EQ(writeMode(*l_pChassis, l_mode).validated, kRefused) << l_mode;
    }
    // Mode 1 is accepted with no identification running as well as after one.
    EXPECT_EQ(writeMode(*l_pChassis, 1).applied, 0);
    EXPECT_EQ(writeMode(*l_pChassis, 0x100).applied, 0);
    EXPECT_EQ(writeMode(*l_pChassis, 1).applied, 0);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorLeds, OneLedTakesModeTwo) {
    // This description leaves one driven LED, and the published mask shrinks to 0x3: modes 1 and 2
    // pass, while 4 is refused.
    m_chassis.leds = {0, 1, 1};
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor(kPeriodMs);
    EXPECT_EQ(writeMode(*l_pChassis, 4).validated, kRefused);
    clearWriteLog();
    EXPECT_EQ(writeMode(*l_pChassis, 2).applied, 0);
    EXPECT_EQ(qztest::ulongOf(l_pChassis->getPropertyBag(), 0xB01B000), 0x3u);
    EXPECT_GE(occurrences(waitForPasses("0x20000805:0=2\n", 2), "0x20000805:0=2\n"), 2u);
    EXPECT_EQ(writeMode(*l_pChassis, 1).applied, 0);
    // Read after mode 1 was applied, so the writes that end identification are covered as well.
    EXPECT_EQ(writeLog().find("0x20000805:1="), std::string::npos) << "only the driven LED";
}

TEST_F(VantorLeds, RefusedLedWriteIsAnIdentificationFailure) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor(kPeriodMs);
    // Strikes only writes of the LED attribute. Validation writes nothing and still succeeds;
    // applying reports KZ_E_LED_FAILURE in place of the CMC's -313119.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_SetAttributeU32",
                              -313119,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              0x20000805};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    const qztest::tWrite l_write = writeMode(*l_pChassis, 0x4);
    EXPECT_EQ(l_write.validated, 0);
    EXPECT_EQ(l_write.applied, static_cast<int32_t>(KZ_E_LED_FAILURE));
    EXPECT_FALSE(l_pChassis->getLedManager()->isRunning());
    // The session opened for the LEDs must not outlive a start that failed.
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorLeds, ChassisThatTakesItsLedsBackStartsNoThread) {
    m_chassis.ledReleaseChecks = {0, 2};
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor(kPeriodMs);
    clearWriteLog();
    // Taking the LEDs back counts as success: the mode is applied without error, yet no thread
    // runs, no LED is written and no session stays open.
    EXPECT_EQ(writeMode(*l_pChassis, 0x4).applied, 0);
    EXPECT_FALSE(l_pChassis->getLedManager()->isRunning());
    EXPECT_EQ(writeLog(), "");
    EXPECT_EQ(openSessions(), 0u);
}

} // namespace
