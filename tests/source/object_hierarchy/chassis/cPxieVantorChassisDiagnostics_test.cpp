// The Vantor chassis' self-test and reset on sessions of their own, and its configuration digest.
#include "tests/source/object_hierarchy/chassis/vantorChassisFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::cmcKey;

// The cast turns the HRESULT into the negative int32_t that the cases compare with l_status.code.
constexpr int32_t kFail = static_cast<int32_t>(E_FAIL);
constexpr int32_t kTypeNotSupported = static_cast<int32_t>(KZ_E_NOT_SUPPORTED);
// The same number stands as the text "-313100" in the case tables below. Both spellings must
// change together, because the failing reset expects this code back unchanged.
constexpr int32_t kCmcFailure = -313100;

const char16_t kCommunication[] =
    u"Unable to communicate with the hardware. Restart the system and try again. If you "
    u"continue to experience this problem, contact QZ.";
const char16_t kPll[] = u"PLL lock failure. Check any clock inputs to the PXI chassis. If you "
                        u"continue to experience this problem, contact QZ.";
const char16_t kReboot[] = u"To complete the device reset, reboot the system.";
const char16_t kResetType[] = u"The device does not support this type of reset.";

// Helpers shared by the self-test, reset and digest suites. The fixture brings the simulated CMC,
// its attribute map m_cmc and the call counters.
class VantorDiagnostics : public qztest::VantorChassisFixture {
protected:
    // The attribute of the n-th last call of the entry point, as the journal keeps it.
    static uint32_t lastAttribute(const char* a_pEntry) {
        // Runs from the newest entry to the oldest, so the first match is the latest call. l_i
        // stays one above the index, which lets the unsigned counter stop at 0 without wrapping: a
        // count of 3 reads entries 2, 1 and 0.
        for (uint32_t l_i = qzsim_journalCount(); l_i > 0; --l_i) {
            tQzSimJournalEntry l_entry{};
            if (qzsim_journalEntry(l_i - 1, &l_entry) == kQzSimOk &&
                std::string(l_entry.entry) == a_pEntry) {
                return l_entry.attribute;
            }
        }
        // Returned when the entry point was not called. It differs from the argument 1 the
        // self-test expects, so a missing call fails that check too.
        return 0xFFFFFFFF;
    }
};

// One self-test: what the CMC's test answers (a code and a result) or why it is not reached.
struct tSelfTestCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    uint32_t type;
    // Values laid over the fixture's m_cmc before the simulator starts; an empty map keeps the
    // fixture's answers.
    std::map<std::string, std::string> cmc;
    // True makes every QzCmcApi_OpenSession fail once the chassis is initialized.
    bool unreachable;
    int32_t code;
    // The text after the call. The test puts u"kept" in beforehand, so a case expecting u"kept"
    // asserts that the message was left alone.
    const char16_t* message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const tSelfTestCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

// A failing test is reported as kFail, not as the CMC's own -313100. The result only picks the
// text: 3 gives the PLL message, while 0, 6 and an unreachable CMC share the communication
// message.
const tSelfTestCase kSelfTestCases[] = {
    {"Passes", 0, {}, false, 0, u"kept"},
    {"PllFailure", 0, {{"selfTest", "-313100"}, {"selfTestResult", "3"}}, false, kFail, kPll},
    {"ResultZero",
     0,
     {{"selfTest", "-313100"}, {"selfTestResult", "0"}},
     false,
     kFail,
     kCommunication},
    {"UnknownResult",
     0,
     {{"selfTest", "-313100"}, {"selfTestResult", "6"}},
     false,
     kFail,
     kCommunication},
    {"UnreachableCmc", 0, {}, true, kFail, kCommunication},
};

class VantorSelfTest : public VantorDiagnostics,
                       public testing::WithParamInterface<tSelfTestCase> {};

TEST_P(VantorSelfTest, RunsTheCmcTestOnASessionOfItsOwn) {
    const tSelfTestCase& l_case = GetParam();
    // The map has to be filled before startVantor(), which brings up the simulated chassis.
    for (const auto& [l_key, l_value] : l_case.cmc) {
        m_cmc[l_key] = l_value;
    }
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    if (l_case.unreachable) {
        // Injected after initializedVantor(), so initialization can still open its sessions and
        // just the self-test meets the fault.
        const tQzSimFault l_fault{
            qztest::kCmcLibrary, "QzCmcApi_OpenSession", kCmcFailure, kQzSimFaultEvery, 0, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    std::u16string l_message = u"kept";
    tStatus l_status;
    l_pChassis->selfTest(l_case.type, l_message, &l_status);
    EXPECT_EQ(l_status.code, l_case.code);
    EXPECT_EQ(l_message, l_case.message);
    // Without a session the self-test entry point is not reached, so there is no journal entry to
    // look at.
    if (!l_case.unreachable) {
        EXPECT_EQ(lastAttribute("QzCmcApi_PerformSelfTest"), 1u) << "the test's argument";
    }
    // Holds for the failing cases as well: the session opened for the test must be closed on each
    // path out of selfTest().
    EXPECT_EQ(openSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Results, VantorSelfTest, testing::ValuesIn(kSelfTestCases),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

// Type 1 is refused before a session is opened. The status is the same kFail as for a failed test,
// so the untouched message and the call counts are what tell the two apart.
TEST_F(VantorDiagnostics, SelfTestOfAnotherTypeTouchesNoCmc) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    // Initialization may open sessions of its own, so the count is taken here and compared
    // afterwards instead of being expected to be 0.
    const uint32_t l_opened = calls("QzCmcApi_OpenSession");
    std::u16string l_message = u"kept";
    tStatus l_status;
    l_pChassis->selfTest(1, l_message, &l_status);
    EXPECT_EQ(l_status.code, kFail);
    EXPECT_EQ(l_message, u"kept");
    EXPECT_EQ(calls("QzCmcApi_OpenSession"), l_opened);
    EXPECT_EQ(calls("QzCmcApi_PerformSelfTest"), 0u);
}

// One reset: its type and what the CMC's reset answers.
struct tResetCase {
    const char* name;
    uint32_t type;
    std::map<std::string, std::string> cmc;
    int32_t code;
    const char16_t* message;
    // Counts calls, not successes: TypeOneFailing expects 1 because the CMC was asked and answered
    // with an error.
    uint32_t resets;
};

void PrintTo(const tResetCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

// Types 0 and 2 are refused with a message and no call. A failing type 1 passes the CMC's code
// through, unlike the self-test, and leaves the message as it was.
const tResetCase kResetCases[] = {
    {"TypeZero", 0, {}, kTypeNotSupported, kResetType, 0},
    {"TypeTwo", 2, {}, kTypeNotSupported, kResetType, 0},
    {"TypeOne", 1, {}, 0, kReboot, 1},
    {"TypeOneFailing", 1, {{"reset", "-313100"}}, kCmcFailure, u"kept", 1},
};

class VantorReset : public VantorDiagnostics, public testing::WithParamInterface<tResetCase> {};

TEST_P(VantorReset, OnlyTypeOneResetsTheCmc) {
    const tResetCase& l_case = GetParam();
    for (const auto& [l_key, l_value] : l_case.cmc) {
        m_cmc[l_key] = l_value;
    }
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    // Starts as true so that the check for false below proves reset() wrote it, for refused types
    // and failures too.
    bool l_flag = true;
    std::u16string l_message = u"kept";
    tStatus l_status;
    l_pChassis->reset(l_case.type, l_flag, l_message, &l_status);
    EXPECT_EQ(l_status.code, l_case.code);
    EXPECT_EQ(l_message, l_case.message);
    EXPECT_FALSE(l_flag);
    EXPECT_EQ(calls("QzCmcApi_PerformDeviceReset"), l_case.resets);
    EXPECT_EQ(openSessions(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, VantorReset, testing::ValuesIn(kResetCases),
                         [](const auto& a_info) { return std::string(a_info.param.name); });

// Both expected digests are fixed texts. A change in the order, width or byte order of what is
// digested breaks them, and with them the comparison with digests computed earlier.
class VantorDigest : public VantorDiagnostics {
protected:
    std::string digest(const qztest::tVantorPtr& a_pChassis, tStatus* a_pStatus) {
        // A marker that survives only if computeConfigurationDigest() leaves the output alone.
        std::string l_digest = "kept";
        a_pChassis->computeConfigurationDigest(l_digest, a_pStatus);
        // The release gets a status of its own, so its outcome cannot mix with the digest's status
        // that the tests check.
        tStatus l_release;
        a_pChassis->releaseCmcSession(&l_release);
        return l_digest;
    }
};

TEST_F(VantorDigest, OfABlockOfZeros) {
    for (const uint32_t l_attribute : {0x20000987u, 0x20000988u, 0x2000098Au, 0x20000A50u}) {
        m_cmc[cmcKey(l_attribute)] = "0";
    }
    // The 64-bit attributes name their type in a small JSON object, whereas the 32-bit ones above
    // take the bare number.
    m_cmc[cmcKey(0x60000989)] = R"({"i64": "0"})";
    m_cmc[cmcKey(0x40000A53)] = qztest::jsonDouble(0.0);
    m_cmc[cmcKey(0x50000A55)] = R"({"u64": "0"})";
    m_cmc[cmcKey(0x50000A56)] = R"({"u64": "0"})";
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    tStatus l_status;
    EXPECT_EQ(digest(l_pChassis, &l_status), "F7B2H4ewgdXPEHV8zInxK+NVxw4uKd8oi2WzBxDcvNE");
    EXPECT_EQ(l_status.code, 0);
}

// Sets nothing in m_cmc and so rests on the fixture's start values. They differ from one another,
// so exchanging two attributes or reversing their bytes shows up in the digest.
TEST_F(VantorDigest, OfTheAttributesInOrderMostSignificantByteFirst) {
    // 0x01020304, 0x05060708, -2, 0x090A0B0C, 7, 1.5, 2024-03-01 and 2025-03-01.
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    tStatus l_status;
    EXPECT_EQ(digest(l_pChassis, &l_status), "O18Sk1bsX5VXZ3pNxcoaIrqp2+1dg1KxKXSzRM4AK/Y");
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(openSessions(), 0u);
}

TEST_F(VantorDigest, AFailedReadKeepsTheOutputAndItsError) {
    startVantor();
    qztest::tVantorPtr l_pChassis = initializedVantor();
    // Matches one attribute, so the other 32-bit reads through the same entry point still succeed
    // and the digest fails partway.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_GetAttributeU32",
                              kCmcFailure,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              0x20000A50};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    // Taken after initialization, which may read doubles itself; an unchanged count shows that the
    // digest stopped at the failed read.
    const uint32_t l_doubles = calls("QzCmcApi_GetAttributeD64");
    tStatus l_status;
    EXPECT_EQ(digest(l_pChassis, &l_status), "kept");
    EXPECT_EQ(l_status.code, kCmcFailure);
    EXPECT_EQ(calls("QzCmcApi_GetAttributeD64"), l_doubles) << "no read after the failed one";
}

} // namespace
