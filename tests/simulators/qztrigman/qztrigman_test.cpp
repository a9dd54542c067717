// The simulated trigger-manager library, linked into this test (never loaded by the test itself).
#include "deps/include/qztrigman.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Also the section name in kMachine and the file name looked for in the build folders at the end,
// so the three have to agree.
constexpr const char* kLib = "qztrigman.dll";
// The "resource" attribute of item "chassis1". Sessions open by this text, while the control API
// addresses the same chassis by its item name.
constexpr const char* kResource = "PXI1::TRIG";
// Ownership of lines goes by this text and not by the session, so two sessions opened with it act
// as one client.
constexpr const char* kClient = "QZ Static Trigger Settings";

// Another client X holds two lines of the first chassis; a third line carries a kind that fits
// no line state, a fourth a text that cannot be read.
const char* const kMachine = R"({"sections": {"qztrigman.dll": {"items": [
  {"name": "chassis1", "attributes": {"resource": "PXI1::TRIG", "line2.5": "reserved:X",
    "line1.3": "routed:2.3:X", "line3.4": "7:1.4:Y", "line3.6": "garbage"}},
  {"name": "PXI2", "attributes": {"buses": 2, "lines": 4}}
]}}})";

// One line as the library reports it. The numbers start at 99, a value no line in these tests has,
// so an output that was not written stands out.
struct tLineInfo {
    uint32_t kind = 99;
    uint32_t sourceBus = 99;
    uint32_t sourceLine = 99;
    std::string client;
    // Compares all four members, so a check against an expected value covers kind, source and
    // owner together.
    bool operator==(const tLineInfo&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints a failed comparison as text,
// for example "2 2.0 X", instead of raw bytes.
std::ostream& operator<<(std::ostream& a_rOut, const tLineInfo& a_info) {
    return a_rOut << a_info.kind << " " << a_info.sourceBus << "." << a_info.sourceLine << " "
                  << a_info.client;
}

// Loads two chassis and opens one session on the first as kClient. Tests change lines through
// sessions and look at them with info(), which works for any session, not just the owner's.
class QzTrigManSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // This is the first library call after the machine is loaded, and the journal test relies
        // on finding it as entry 0.
        ASSERT_EQ(QZPXI_ChassisTrig_OpenChassis(kResource, kClient, &m_session, 1),
                  kQzTrigManSuccess);
    }
    void TearDown() override {
        // A test that closes this session itself must set the member to 0, or the close here would
        // be refused.
        if (m_session != 0) {
            EXPECT_EQ(PXISA_ChassisTrig_CloseChassis(m_session), kQzTrigManSuccess);
        }
        // Has to come before the reset and after the close: a session left open by a test is
        // reported here.
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // The line's information through the size query of the client name.
    tLineInfo info(uint64_t a_session, uint32_t a_bus, uint32_t a_line) {
        tLineInfo l_info;
        uint32_t l_size = 0;
        // A null name with size 0 makes the library answer with the size it needs, terminator
        // included. That is 2 for client "X" and 1 for a free line, whose name is empty.
        EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(a_session, a_bus, a_line, &l_info.kind,
                                                       &l_info.sourceBus, &l_info.sourceLine,
                                                       nullptr, &l_size),
                  kQzTrigManErrBufferTooSmall);
        EXPECT_EQ(l_info.kind, 99u) << "nothing but the size is written";
        // Filled with 'x' so that the terminator checked below must have been written by the call.
        std::string l_name(l_size, 'x');
        EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(a_session, a_bus, a_line, &l_info.kind,
                                                       &l_info.sourceBus, &l_info.sourceLine,
                                                       l_name.data(), &l_size),
                  kQzTrigManSuccess);
        EXPECT_EQ(l_name.back(), '\0');
        // Assigning from the C string drops the terminator that l_name counts as a character;
        // otherwise no comparison with a plain name would hold.
        l_info.client = l_name.c_str();
        return l_info;
    }

    // The caller owns the session and must close it, or the handle count in TearDown fails the
    // test. On failure it returns 0 unless the library wrote something else.
    uint64_t open(const char* a_client, const char* a_resource = kResource) {
        uint64_t l_session = 0;
        EXPECT_EQ(PXISA_ChassisTrig_OpenChassis(a_resource, a_client, &l_session),
                  kQzTrigManSuccess);
        return l_session;
    }

    qztest::TempFolder m_folder;
    uint64_t m_session = 0;
};

TEST_F(QzTrigManSim, OpensByResourceAndRefusesUnknownAndClosedSessions) {
    uint64_t l_session = 0;
    // 256 characters are the longest accepted client name, and 257 are refused. Both strings must
    // outlive the table, which keeps pointers into them.
    const std::string l_longest(256, 'c');
    const std::string l_tooLong(257, 'c');
    // "PXI2" has no "resource" attribute and opens by its item name. "chassis1" has one, so its
    // item name is not found. The version accepted here is 1.
    const struct {
        const char* resource;
        const char* client;
        uint32_t version;
        int32_t result;
    } l_opens[] = {
        {"PXI2", l_longest.c_str(), 1, kQzTrigManSuccess},
        {"PXI9", kClient, 1, kQzTrigManErrChassisNotFound},
        {"chassis1", kClient, 1, kQzTrigManErrChassisNotFound},
        {kResource, l_tooLong.c_str(), 1, kQzTrigManErrInvalidArgument},
        {kResource, "", 1, kQzTrigManErrInvalidArgument},
        {kResource, nullptr, 1, kQzTrigManErrInvalidArgument},
        {kResource, kClient, 2, kQzTrigManErrInvalidArgument},
    };
    for (const auto& l_case : l_opens) {
        // Cleared for each row, so a refused open does not lead to closing the session of an
        // earlier row again.
        l_session = 0;
        EXPECT_EQ(QZPXI_ChassisTrig_OpenChassis(l_case.resource, l_case.client, &l_session,
                                                l_case.version),
                  l_case.result)
            << l_case.resource;
        if (l_session != 0) {
            EXPECT_EQ(PXISA_ChassisTrig_CloseChassis(l_session), kQzTrigManSuccess);
        }
    }
    EXPECT_EQ(PXISA_ChassisTrig_OpenChassis(kResource, kClient, nullptr),
              kQzTrigManErrInvalidArgument);

    const uint64_t l_closed = open(kClient);
    EXPECT_NE(l_closed, m_session);
    ASSERT_EQ(PXISA_ChassisTrig_CloseChassis(l_closed), kQzTrigManSuccess);
    uint32_t l_n = 0;
    // A closed session, zero and a number that was never handed out.
    for (const uint64_t l_bad : {l_closed, uint64_t(0), uint64_t(4242)}) {
        // The bus and line numbers are valid for the first chassis, so the session is the reason
        // for the refusal.
        const int32_t l_results[] = {
            PXISA_ChassisTrig_CloseChassis(l_bad),
            PXISA_ChassisTrig_SetReservation(l_bad, 1, 0, 1),
            PXISA_ChassisTrig_SetReservationMultiple(l_bad, 1, 1, 1),
            PXISA_ChassisTrig_SetRoute(l_bad, 2, 0, 1, 0),
            PXISA_ChassisTrig_ClearRoute(l_bad, 1, 0),
            PXISA_ChassisTrig_GetLineInformation(l_bad, 1, 0, &l_n, &l_n, &l_n, nullptr, nullptr),
            PXISA_ChassisTrig_ClearAllRoutesAndReservations(l_bad),
            QZPXI_ChassisTrig_SetRoute(l_bad, 2, 0, 1, 0),
            QZPXI_ChassisTrig_ClearRoute(l_bad, 1, 0),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            EXPECT_EQ(l_results[l_i], kQzTrigManErrInvalidSession) << "entry " << l_i;
        }
    }
}

TEST_F(QzTrigManSim, ReservesAndRoutesLinesAgainstOtherClients) {
    // A second client on the same chassis. It tries to change the line and also serves as the
    // observer, since line information is open to those who do not own the line.
    const uint64_t l_other = open("Other");
    const tLineInfo l_free{0, 0, 0, ""};
    const tLineInfo l_mine{1, 0, 0, kClient};
    const tLineInfo l_routed{2, 2, 0, kClient};
    EXPECT_EQ(info(l_other, 1, 0), l_free);

    // Each step: session, call, result, then the line bus 1 line 0 as the other client sees it.
    const struct {
        uint64_t session;
        // Lambdas without captures convert to this plain function pointer, so the session has to
        // be handed in as an argument.
        int32_t (*step)(uint64_t);
        int32_t result;
        tLineInfo after;
    } l_steps[] = {
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 1); },
         kQzTrigManSuccess, l_mine},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 1); },
         kQzTrigManSuccess, l_mine},
        {l_other, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 1); },
         kQzTrigManErrLineInUse, l_mine},
        {l_other, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 0); },
         kQzTrigManErrLineInUse, l_mine},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 2, 0, 1, 0); },
         kQzTrigManSuccess, l_routed},
        {l_other, [](uint64_t a_s) { return PXISA_ChassisTrig_ClearRoute(a_s, 1, 0); },
         kQzTrigManErrLineInUse, l_routed},
        {m_session, [](uint64_t a_s) { return QZPXI_ChassisTrig_ClearRoute(a_s, 1, 0); },
         kQzTrigManSuccess, l_mine},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_ClearRoute(a_s, 1, 0); },
         kQzTrigManErrNotRouted, l_mine},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 0); },
         kQzTrigManSuccess, l_free},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 0); },
         kQzTrigManSuccess, l_free},
        {m_session, [](uint64_t a_s) { return QZPXI_ChassisTrig_SetRoute(a_s, 2, 0, 1, 0); },
         kQzTrigManSuccess, l_routed},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 0); },
         kQzTrigManSuccess, l_free},
        {m_session, [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 0, 2); },
         kQzTrigManErrInvalidArgument, l_free},
    };
    // The rows build on each other and cannot be reordered. A repeated reservation or release by
    // the owner succeeds. Clearing a route made on a reserved line leaves the reservation, so a
    // second clear finds no route. Releasing a routed line frees it in one step, without clearing
    // the route first.
    for (size_t l_i = 0; l_i < std::size(l_steps); ++l_i) {
        EXPECT_EQ(l_steps[l_i].step(l_steps[l_i].session), l_steps[l_i].result) << "step " << l_i;
        // Checked after refused steps too, which must leave the line as it was.
        EXPECT_EQ(info(l_other, 1, 0), l_steps[l_i].after) << "step " << l_i;
    }

    // The lines given in the machine, and what they refuse.
    EXPECT_EQ(info(m_session, 2, 5), (tLineInfo{1, 0, 0, "X"}));
    EXPECT_EQ(info(m_session, 1, 3), (tLineInfo{2, 2, 3, "X"}));
    // The number 7 is passed on as it stands, although it is neither free, reserved nor routed.
    EXPECT_EQ(info(m_session, 3, 4), (tLineInfo{7, 1, 4, "Y"}));
    const struct {
        // The routing rows give source bus and line, then destination bus and line. 1.5 to 2.5
        // fails because X holds the destination. 1.3 to 2.3 would run against X's existing route
        // from 2.3 to 1.3.
        int32_t result;
        int32_t (*call)(uint64_t);
    } l_refused[] = {
        {kQzTrigManErrLineInUse,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 2, 5, 1); }},
        {kQzTrigManErrLineInUse,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 1, 5, 2, 5); }},
        {kQzTrigManErrInvalidRoute,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 1, 3, 2, 3); }},
        {kQzTrigManErrInvalidRoute,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 1, 0, 3, 0); }},
        {kQzTrigManErrInvalidRoute,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 1, 0, 2, 1); }},
        {kQzTrigManErrInvalidRoute,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 2, 0, 2, 0); }},
        {kQzTrigManErrInvalidLine,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 0, 0, 1); }},
        {kQzTrigManErrInvalidLine,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 4, 0, 1); }},
        {kQzTrigManErrInvalidLine,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 1, 8, 1); }},
        {kQzTrigManErrInvalidLine,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetRoute(a_s, 4, 0, 3, 0); }},
        {kQzTrigManErrInvalidArgument,
         [](uint64_t a_s) { return PXISA_ChassisTrig_SetReservation(a_s, 3, 6, 1); }},
    };
    for (size_t l_i = 0; l_i < std::size(l_refused); ++l_i) {
        EXPECT_EQ(l_refused[l_i].call(m_session), l_refused[l_i].result) << "case " << l_i;
    }
    // The refused calls must not have taken over or changed the lines of X.
    EXPECT_EQ(info(m_session, 2, 5), (tLineInfo{1, 0, 0, "X"}));
    EXPECT_EQ(info(m_session, 1, 3), (tLineInfo{2, 2, 3, "X"}));
    EXPECT_EQ(PXISA_ChassisTrig_CloseChassis(l_other), kQzTrigManSuccess);
}

TEST_F(QzTrigManSim, LinesBelongToTheClientNameAndOutlastItsSessions) {
    ASSERT_EQ(PXISA_ChassisTrig_SetReservation(m_session, 2, 1, 1), kQzTrigManSuccess);
    ASSERT_EQ(PXISA_ChassisTrig_SetRoute(m_session, 2, 2, 3, 2), kQzTrigManSuccess);
    // Opened before the first session is closed, under the same client name. The reservation made
    // by the first must still be there for it.
    const uint64_t l_second = open(kClient);
    ASSERT_EQ(PXISA_ChassisTrig_CloseChassis(m_session), kQzTrigManSuccess);
    // Tells TearDown that there is nothing left to close.
    m_session = 0;
    EXPECT_EQ(info(l_second, 2, 1), (tLineInfo{1, 0, 0, kClient}));

    char l_text[64] = {};
    uint32_t l_size = sizeof l_text;
    ASSERT_EQ(qzsim_getAttribute(kLib, "chassis1", "line3.2", nullptr, l_text, &l_size), kQzSimOk);
    // A route is stored on its destination line, 3.2, and names its source, 2.2. The text is the
    // same form kMachine uses, and its size does not count a terminator.
    EXPECT_EQ(std::string(l_text, l_size), "routed:2.2:QZ Static Trigger Settings");

    // The other session of the client changes them; clearing all leaves other clients' lines.
    ASSERT_EQ(PXISA_ChassisTrig_SetReservation(l_second, 2, 1, 0), kQzTrigManSuccess);
    ASSERT_EQ(PXISA_ChassisTrig_SetReservationMultiple(l_second, 1, 0x3, 1), kQzTrigManSuccess);
    ASSERT_EQ(PXISA_ChassisTrig_ClearAllRoutesAndReservations(l_second), kQzTrigManSuccess);
    // The two lines reserved through the mask and the destination of the route, which the first
    // session had made.
    for (const auto& [l_bus, l_line] : {std::pair{1u, 0u}, std::pair{1u, 1u}, std::pair{3u, 2u}}) {
        EXPECT_EQ(info(l_second, l_bus, l_line), (tLineInfo{0, 0, 0, ""}));
    }
    EXPECT_EQ(info(l_second, 2, 5), (tLineInfo{1, 0, 0, "X"}));

    // Sessions on another chassis are independent of this one.
    const uint64_t l_pxi2 = open(kClient, "PXI2");
    ASSERT_EQ(PXISA_ChassisTrig_SetReservation(l_pxi2, 2, 3, 1), kQzTrigManSuccess);
    // The same client reserved 2.3 on the other chassis, so a mix-up of the two would show a
    // reservation here.
    EXPECT_EQ(info(l_second, 2, 3), (tLineInfo{0, 0, 0, ""}));
    EXPECT_EQ(PXISA_ChassisTrig_SetReservation(l_pxi2, 3, 0, 1), kQzTrigManErrInvalidLine);
    EXPECT_EQ(PXISA_ChassisTrig_SetReservation(l_pxi2, 1, 4, 1), kQzTrigManErrInvalidLine);
    ASSERT_EQ(PXISA_ChassisTrig_CloseChassis(l_pxi2), kQzTrigManSuccess);
    ASSERT_EQ(PXISA_ChassisTrig_CloseChassis(l_second), kQzTrigManSuccess);
}

TEST_F(QzTrigManSim, ReservesSeveralLinesAllOrNone) {
    // The 10 is the length of the text without its terminator. The line is given to X behind the
    // session's back, as another process might do.
    ASSERT_EQ(qzsim_setAttribute(kLib, "chassis1", "line2.3", kQzSimText, "reserved:X", 10),
              kQzSimOk);
    EXPECT_EQ(PXISA_ChassisTrig_SetReservationMultiple(m_session, 2, 0x0F, 1),
              kQzTrigManErrLineInUse);
    EXPECT_EQ(info(m_session, 2, 0).kind, 0u) << "nothing reserved";
    EXPECT_EQ(PXISA_ChassisTrig_SetReservationMultiple(m_session, 2, 0x101, 1),
              kQzTrigManErrInvalidLine);
    ASSERT_EQ(PXISA_ChassisTrig_SetReservationMultiple(m_session, 2, 0x07, 1), kQzTrigManSuccess);
    for (uint32_t l_line = 0; l_line < 3; ++l_line) {
        EXPECT_EQ(info(m_session, 2, l_line), (tLineInfo{1, 0, 0, kClient}));
    }
    ASSERT_EQ(PXISA_ChassisTrig_SetReservationMultiple(m_session, 2, 0x06, 0), kQzTrigManSuccess);
    EXPECT_EQ(info(m_session, 2, 1).kind, 0u);
    EXPECT_EQ(info(m_session, 2, 0).kind, 1u);
}

TEST_F(QzTrigManSim, AnswersLineInformationWithTheSizeProtocol) {
    uint32_t l_kind = 99, l_bus = 99, l_line = 99;
    // Room for three characters and the terminator. The name "X" needs 2, which is the size
    // reported after the call.
    char l_name[4] = "abc";
    uint32_t l_size = sizeof l_name;
    EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(m_session, 2, 5, &l_kind, &l_bus, &l_line,
                                                   l_name, &l_size),
              kQzTrigManSuccess);
    EXPECT_STREQ(l_name, "X");
    EXPECT_EQ(l_size, 2u);
    // One byte is too few for "X" and its terminator. The call puts the needed 2 into the size and
    // leaves the other outputs alone.
    l_size = 1;
    EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(m_session, 1, 3, &l_kind, &l_bus, &l_line,
                                                   l_name, &l_size),
              kQzTrigManErrBufferTooSmall);
    EXPECT_EQ(l_size, 2u);
    EXPECT_EQ(l_kind, 1u) << "left from the call before";
    EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(m_session, 1, 3, &l_kind, &l_bus, &l_line,
                                                   nullptr, nullptr),
              kQzTrigManSuccess)
        << "no size asks for no name";
    EXPECT_EQ(std::vector<uint32_t>({l_kind, l_bus, l_line}), std::vector<uint32_t>({2, 2, 3}));
    // The name is optional, but the kind is not.
    EXPECT_EQ(PXISA_ChassisTrig_GetLineInformation(m_session, 1, 3, nullptr, &l_bus, &l_line,
                                                   nullptr, nullptr),
              kQzTrigManErrInvalidArgument);
    // A line the machine does not mention is free.
    EXPECT_EQ(info(m_session, 1, 7), (tLineInfo{0, 0, 0, ""}));
}

TEST_F(QzTrigManSim, ClientsRacingForTheSameLinesGetEachLineOnce) {
    constexpr int kClients = 4;
    uint64_t l_sessions[kClients] = {};
    int l_won[kClients] = {};
    for (int l_c = 0; l_c < kClients; ++l_c) {
        // Every session needs its own client name: a line belongs to a name, and repeating a
        // reservation under the same name succeeds, which would count a line several times.
        l_sessions[l_c] = open(("client" + std::to_string(l_c)).c_str(), "PXI2");
    }
    std::vector<std::thread> l_threads;
    for (int l_c = 0; l_c < kClients; ++l_c) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The arrays are captured by reference and stay alive until the threads are joined.
        l_threads.emplace_back([&, l_c] {
            for (uint32_t l_n = 0; l_n < 4; ++l_n) {
                // Each client walks the lines in another order.
                const uint32_t l_line = (l_n + static_cast<uint32_t>(l_c)) % 4;
                // The comparison adds 1 for a success and 0 otherwise. Each thread writes to its
                // own element, so the counters need no lock.
                l_won[l_c] += PXISA_ChassisTrig_SetReservation(l_sessions[l_c], 1, l_line, 1) ==
                              kQzTrigManSuccess;
                // Competes for the line of bus 2, the route's destination. Winning it does not
                // depend on having won the reservation on bus 1, so the two successes are counted
                // separately.
                l_won[l_c] += PXISA_ChassisTrig_SetRoute(l_sessions[l_c], 1, l_line, 2, l_line) ==
                              kQzTrigManSuccess;
            }
        });
    }
    // The counters may be read only after every thread has finished.
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    int l_total = 0;
    for (int l_c = 0; l_c < kClients; ++l_c) {
        l_total += l_won[l_c];
        EXPECT_EQ(PXISA_ChassisTrig_CloseChassis(l_sessions[l_c]), kQzTrigManSuccess);
    }
    // Each of the four lines of each bus went to one client only.
    EXPECT_EQ(l_total, 4 + 4);
}

TEST_F(QzTrigManSim, RunsTheServiceInOrder) {
    // The service functions take no session, so the state they check is shared by the whole
    // library.
    const struct {
        int32_t (*call)();
        int32_t result;
    } l_steps[] = {
        {QZPXI_ChassisTrig_StartService, kQzTrigManErrServiceState},
        {QZPXI_ChassisTrig_InitializeService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_InitializeService, kQzTrigManErrServiceState},
        {QZPXI_ChassisTrig_StopService, kQzTrigManErrServiceState},
        {QZPXI_ChassisTrig_StartService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_FinalizeService, kQzTrigManErrServiceState},
        {QZPXI_ChassisTrig_StopService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_StartService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_StopService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_FinalizeService, kQzTrigManSuccess},
        {QZPXI_ChassisTrig_FinalizeService, kQzTrigManErrServiceState},
    };
    // The rows depend on their order. Start needs an initialised or stopped service, stop a
    // running one, and finalize one that is not running. The last row is refused because the
    // service has already been finalised, so the test ends outside the initialised state, as it
    // began.
    for (size_t l_i = 0; l_i < std::size(l_steps); ++l_i) {
        EXPECT_EQ(l_steps[l_i].call(), l_steps[l_i].result) << "step " << l_i;
    }
}

TEST_F(QzTrigManSim, FaultsAndJournal) {
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    // The fields are set by position. The fault names one entry point and matches calls by their
    // handle, here the fixture's session.
    tQzSimFault l_fault{kLib,      "PXISA_ChassisTrig_SetRoute",
                        -420100,   kQzSimFaultEvery,
                        0,         kQzSimMatchHandle,
                        m_session, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    EXPECT_EQ(PXISA_ChassisTrig_SetRoute(m_session, 2, 0, 1, 0), -420100);
    EXPECT_EQ(info(m_session, 1, 0).kind, 0u) << "a faulted call does nothing";
    // The same route through the other entry point succeeds, as the fault carries the name of the
    // first one.
    ASSERT_EQ(QZPXI_ChassisTrig_SetRoute(m_session, 2, 0, 1, 0), kQzTrigManSuccess);

    tQzSimJournalEntry l_entry{};
    // Entry 0 is the open made by SetUp, recorded with the resource and the client joined by a
    // bar.
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QZPXI_ChassisTrig_OpenChassis");
    EXPECT_EQ(l_entry.handle, m_session);
    EXPECT_STREQ(l_entry.detail, "PXI1::TRIG|QZ Static Trigger Settings");
    // The control calls made since the open leave no entries, so the faulted route follows
    // directly. It is recorded although it did nothing.
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_EQ(l_entry.attribute, 0x02000100u);
    EXPECT_EQ(l_entry.faulted, 1u);
}

// Runs without the fixture because it looks at files alone and needs neither a machine nor a
// session.
TEST(QzTrigManSimFolders, EachBuildLandsUnderTheLoadedFileNameInItsOwnFolder) {
    // The folder names are macros that must be defined when this test is compiled.
    const std::filesystem::path l_folders[] = {
        QZSIM_FOLDER_SIMULATORS_QZTRIGMAN, QZSIM_FOLDER_SIMULATORS_QZTRIGMAN_NO_EXTENSION,
        QZSIM_FOLDER_SIMULATORS_QZTRIGMAN_NO_SET_RESERVATION};
    EXPECT_NE(l_folders[0], l_folders[1]);
    EXPECT_NE(l_folders[1], l_folders[2]);
    for (const std::filesystem::path& l_folder : l_folders) {
        // The builds share one file name, so they can exist side by side only in separate folders.
        EXPECT_TRUE(std::filesystem::is_regular_file(l_folder / kLib)) << l_folder;
    }
}

} // namespace
