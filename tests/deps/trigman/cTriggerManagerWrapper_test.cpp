// The trigger-manager wrapper against the simulated "qztrigman.dll", which the wrapper finds
// through the test's registry and loads itself.
#include "deps/trigman/cTriggerManagerWrapper.h"
#include "platform/registry.h"
#include "tests/deps/wrapper/journalFixture.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cTriggerManagerWrapper;
using nQZQUOBES100::tStatus;
using tHandle = cTriggerManagerWrapper::tHandle;

// The simulator's control functions are given this name in every test, whichever simulator folder
// the loaded copy came from.
constexpr const char* kLib = "qztrigman.dll";
constexpr const char* kFile = "ctriggermanagerwrapper";
constexpr const char* kResource = "PXI1::TRIG";
constexpr const char* kClient = "QZ Static Trigger Settings";

const std::string kLongClient(256, 'c');

// Client X holds a reservation and a route on the chassis; another chassis has two buses.
const char* const kMachine = R"({"sections": {"qztrigman.dll": {"items": [
  {"name": "chassis1", "attributes": {"resource": "PXI1::TRIG", "line2.5": "reserved:X",
    "line1.3": "routed:2.3:X"}},
  {"name": "PXI2", "attributes": {"buses": 2}}
]}}})";

// The empty filter together with kWithLoads keeps loads and unloads in the list, as "(load)" and
// "(unload)" between the entry names, so one comparison checks both the calls and their order.
std::vector<std::string> callsSince(uint32_t a_from) {
    return qztest::journalSince(a_from, "", qztest::kWithLoads);
}

std::string path(const char* a_pFolder) {
    return std::string(a_pFolder) + "/qztrigman.dll";
}

// A status that already holds error -1 from the file "earlier". Passing it to a call shows whether
// the call is skipped: code and file must survive and the journal must stay empty.
tStatus errorStatus() {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "earlier", 1);
    return l_status;
}

// The four outputs of GetLineInformation as one comparable value. The defaults, 99 and "unset",
// differ from the answers expected here, so a result equal to tLine{} means that none of the
// outputs was written.
struct tLine {
    uint32_t kind = 99;
    uint32_t sourceBus = 99;
    uint32_t sourceLine = 99;
    std::string client = "unset";
    bool operator==(const tLine&) const = default;
};

// Lets a failed comparison print the line as kind, source bus.line and client.
std::ostream& operator<<(std::ostream& a_rOut, const tLine& a_line) {
    return a_rOut << a_line.kind << " " << a_line.sourceBus << "." << a_line.sourceLine << " "
                  << a_line.client;
}

// Each test gets a fresh simulated machine, a registry file that points at one simulator library,
// and one wrapper. Tests that need another library call useLibrary again before they open a
// chassis, since the load happens at the open.
class TriggerManagerWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        useLibrary(path(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN));
        m_wrapper.emplace(&m_construction);
    }
    // The wrapper goes first, because the two counts after it check what its destructor left
    // behind. The registry and the simulator are put back last, so that the next test starts
    // without this one's library path and faults.
    void TearDown() override {
        m_wrapper.reset();
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        unsetenv("QZ_REGISTRY");
        qzplat::regReload();
        qzsim_reset();
    }

    // The registry names a_path as the maker's trigger manager; an empty path: no such key.
    void useLibrary(const std::string& a_path) {
        // The doubled backslashes stand in a raw string, so they reach the file as JSON escapes
        // and the key itself has single ones. a_path is inserted as it is and must therefore hold
        // no character that JSON wants escaped.
        const std::string l_keys =
            a_path.empty()
                ? std::string()
                : R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\Trigger Managers\\Carvell": [
                    {"name": "Library", "type": "REG_SZ", "data": ")" +
                      a_path + R"("}])";
        // Changing the variable or the file is not enough by itself; regReload makes the registry
        // take up the new content.
        setenv("QZ_REGISTRY",
               m_folder.write("registry.json", "{\"keys\": {" + l_keys + "}}").c_str(), 1);
        ASSERT_EQ(qzplat::regReload(), 0u);
    }

    // Opens a chassis and expects success. The handle starts at 0, a value that no session has, so
    // a failed open cannot pass for a valid session later in the test.
    tHandle open(const std::string& a_client = kClient, const char* a_pResource = kResource) {
        tHandle l_handle = 0;
        tStatus l_status;
        m_wrapper->OpenChassis(a_pResource, a_client, l_handle, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_handle;
    }

    // Reads one line and expects a_expected as the code. The outputs come back even when the call
    // fails, which lets a test compare them with an untouched tLine.
    tLine line(tHandle a_handle, uint32_t a_bus, uint32_t a_line, int32_t a_expected = 0) {
        tLine l_line;
        tStatus l_status;
        m_wrapper->GetLineInformation(a_handle, a_bus, a_line, l_line.kind, l_line.sourceBus,
                                      l_line.sourceLine, l_line.client, &l_status);
        EXPECT_EQ(l_status.code, a_expected);
        return l_line;
    }

    // The fault answers every call of the entry point with a_code and stays until
    // qzsim_clearFaults. The return type must be void because ASSERT_EQ leaves the function with a
    // plain return.
    void inject(const char* a_pEntry, int32_t a_code) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, kQzSimFaultEvery, 0, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    // Members are destroyed in reverse order, so the wrapper would go before the status and the
    // folder. The optional delays its construction until SetUp has prepared the registry and lets
    // a test destroy it early.
    qztest::TempFolder m_folder;
    tStatus m_construction;
    std::optional<cTriggerManagerWrapper> m_wrapper;
};

// Checks that the status names the wrapper's own file and the given line, not just the right code.
void expectPlace(const tStatus& a_status, int32_t a_code, uint32_t a_line) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.file, kFile);
    EXPECT_EQ(a_status.line, a_line);
    EXPECT_STREQ(a_status.component, "vorbex");
}

// The operations on a session, with the entry point each calls and its two lines (0: a place of
// the wrapper's own, not asserted).
struct tOperation {
    const char* entry;
    uint32_t unknownLine;
    uint32_t callLine;
    std::function<void(cTriggerManagerWrapper&, tHandle, tStatus*)> run;
};

std::vector<tOperation> operations() {
    return {
        {"PXISA_ChassisTrig_SetReservation", 244, 252,
         [](cTriggerManagerWrapper& a_r, tHandle a_h, tStatus* a_p) {
             a_r.SetReservation(a_h, 1, 0, 1, a_p);
         }},
        {"PXISA_ChassisTrig_SetRoute", 356, 364,
         [](cTriggerManagerWrapper& a_r, tHandle a_h, tStatus* a_p) {
             a_r.SetRoute(a_h, 1, 1, 2, 1, a_p);
         }},
        {"PXISA_ChassisTrig_ClearRoute", 410, 418,
         [](cTriggerManagerWrapper& a_r, tHandle a_h, tStatus* a_p) {
             a_r.ClearRoute(a_h, 2, 1, a_p);
         }},
        {"PXISA_ChassisTrig_GetLineInformation", 0, 0,
         [](cTriggerManagerWrapper& a_r, tHandle a_h, tStatus* a_p) {
             // One variable takes all three numbers, since these tests look at the status and not
             // at the values.
             uint32_t l_u32 = 0;
             std::string l_client;
             a_r.GetLineInformation(a_h, 1, 0, l_u32, l_u32, l_u32, l_client, a_p);
         }},
    };
}

TEST_F(TriggerManagerWrapper, HandlesCountFromOneAndAreNeverReused) {
    const tHandle l_first = open();
    const tHandle l_second = open("Other");
    EXPECT_EQ(l_first, 1u);
    EXPECT_EQ(l_second, 2u);
    m_wrapper->CloseChassis(l_first);
    EXPECT_EQ(open(), 3u) << "not the closed one's";
    // Handles 2 and 3 are still open; TearDown's reset closes them.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);

    // Each open loads the library for its session through the extension's open.
    const std::vector<std::string> l_calls = qztest::journalSince(0, "");
    EXPECT_EQ(std::count(l_calls.begin(), l_calls.end(), "QZPXI_ChassisTrig_OpenChassis"), 3);
    EXPECT_EQ(std::count(l_calls.begin(), l_calls.end(), "PXISA_ChassisTrig_OpenChassis"), 0);
    tQzSimJournalEntry l_entry{};
    // Entry 0 is the load, so entry 1 is the first open. Its detail joins the resource and the
    // client with a bar.
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.detail, "PXI1::TRIG|QZ Static Trigger Settings");
}

TEST_F(TriggerManagerWrapper, TwoSessionsStayIndependent) {
    const tHandle l_ours = open();
    const tHandle l_other = open("Other");
    tStatus l_status;
    m_wrapper->SetReservation(l_ours, 1, 0, 1, &l_status);
    EXPECT_EQ(l_status.code, 0);
    tStatus l_refused;
    // The line belongs to the first session's client, so the library refuses. The wrapper reports
    // this at the same line as in operations(), 252.
    m_wrapper->SetReservation(l_other, 1, 0, 1, &l_refused);
    expectPlace(l_refused, kQzTrigManErrLineInUse, 252);
    // The refused session reads the holder's name, not its own.
    EXPECT_EQ(line(l_other, 1, 0), (tLine{kQzTrigManLineReserved, 0, 0, kClient}));

    // Closing one leaves the other usable; the held line outlasts its session.
    m_wrapper->CloseChassis(l_ours);
    m_wrapper->SetReservation(l_other, 1, 1, 1, &l_status);
    m_wrapper->SetRoute(l_other, 1, 1, 2, 1, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(line(l_other, 2, 1), (tLine{kQzTrigManLineRouted, 1, 1, "Other"}));
    m_wrapper->ClearRoute(l_other, 2, 1, &l_status);
    // Clearing the route does not free the destination; it stays reserved for the client that
    // routed it.
    EXPECT_EQ(line(l_other, 2, 1), (tLine{kQzTrigManLineReserved, 0, 0, "Other"}));
    EXPECT_EQ(line(l_other, 1, 0), (tLine{kQzTrigManLineReserved, 0, 0, kClient}));
    EXPECT_EQ(l_status.code, 0);
    // The remaining session keeps the library loaded after the other one was closed.
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
}

TEST_F(TriggerManagerWrapper, LineInformationNamesTheHolder) {
    const tHandle l_handle = open(kLongClient);
    EXPECT_EQ(line(l_handle, 2, 5), (tLine{kQzTrigManLineReserved, 0, 0, "X"}));
    EXPECT_EQ(line(l_handle, 1, 3), (tLine{kQzTrigManLineRouted, 2, 3, "X"}));
    EXPECT_EQ(line(l_handle, 3, 7), (tLine{kQzTrigManLineFree, 0, 0, ""}));
    tStatus l_status;
    m_wrapper->SetReservation(l_handle, 3, 7, 1, &l_status);
    EXPECT_EQ(line(l_handle, 3, 7), (tLine{kQzTrigManLineReserved, 0, 0, kLongClient}))
        << "a name of 256 characters, whole";

    // A failure writes nothing.
    EXPECT_EQ(line(l_handle, 9, 0, kQzTrigManErrInvalidLine), tLine{});
}

// Closing takes no status, so a second close and a close of a handle that was never given out must
// simply pass. The journal mark is taken after them, so that it covers the operations alone.
TEST_F(TriggerManagerWrapper, UnknownSessionAnswersMinus3WithoutACall) {
    const tHandle l_closed = open();
    m_wrapper->CloseChassis(l_closed);
    m_wrapper->CloseChassis(l_closed); // nothing
    m_wrapper->CloseChassis(77);
    const uint32_t l_mark = qzsim_journalCount();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        for (const tHandle l_handle : {l_closed, tHandle{0}, tHandle{77}}) {
            tStatus l_status;
            l_op.run(*m_wrapper, l_handle, &l_status);
            // GetLineInformation has 0 here, so just its code is checked.
            if (l_op.unknownLine != 0) {
                expectPlace(l_status, -3, l_op.unknownLine);
            }
            EXPECT_EQ(l_status.code, -3);
        }
    }
    EXPECT_EQ(qzsim_journalCount(), l_mark) << "no call, no load";
}

TEST_F(TriggerManagerWrapper, LibraryResultsAreReportedAtTheirLines) {
    const tHandle l_handle = open();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        // Takes away the previous operation's fault, so that the code seen can only come from the
        // entry point under test.
        qzsim_clearFaults();
        qzsim_journalClear();
        inject(l_op.entry, -420099);
        tStatus l_status;
        l_op.run(*m_wrapper, l_handle, &l_status);
        if (l_op.callLine != 0) {
            expectPlace(l_status, -420099, l_op.callLine);
        }
        EXPECT_EQ(l_status.code, -420099);
        // A call answered by a fault is still journalled, which shows that the wrapper reached the
        // library once and did not retry.
        EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), 1u);

        // With an error held nothing is called and the status stays.
        qzsim_journalClear();
        tStatus l_held = errorStatus();
        l_op.run(*m_wrapper, l_handle, &l_held);
        EXPECT_EQ(l_held.code, -1);
        EXPECT_STREQ(l_held.file, "earlier");
        EXPECT_EQ(qzsim_journalCount(), 0u);
    }
    qzsim_clearFaults();
    tStatus l_held = errorStatus();
    // 42 is a value that no open in this test returns, so finding it again proves that the output
    // was left alone.
    tHandle l_untouched = 42;
    m_wrapper->OpenChassis(kResource, kClient, l_untouched, &l_held);
    EXPECT_EQ(l_held.code, -1);
    EXPECT_EQ(l_untouched, 42u);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(TriggerManagerWrapper, FailedOpenLeavesNothingBehind) {
    // The cases fail at successively later steps, and the expected journal shows how far each one
    // got: no load without a key or a file, a load and its unload when entry points are missing,
    // and also the open call when the chassis does not exist.
    const struct {
        const char* name;
        std::string library; // empty: no registry key
        const char* resource;
        int32_t code;
        const char* file; // null: a place of the wrapper's own
        uint32_t line;
        std::vector<std::string> calls;
    } l_cases[] = {
        {"no key",
         "",
         kResource,
         -52006,
         "pxidrivertools\\registry\\user\\cregistryhelper",
         1119,
         {}},
        {"no file", m_folder / "missing.dll", kResource, -52005, nullptr, 0, {}},
        {"a required entry point missing",
         path(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN_NO_SET_RESERVATION),
         kResource,
         -52005,
         nullptr,
         0,
         {"(load)", "(unload)"}},
        {"no extension",
         path(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN_NO_EXTENSION),
         kResource,
         -52003,
         nullptr,
         0,
         {"(load)", "(unload)"}},
        {"no such chassis",
         path(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN),
         "PXI9",
         -420003,
         kFile,
         566,
         {"(load)", "QZPXI_ChassisTrig_OpenChassis", "(unload)"}},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // The same wrapper serves all the cases. It can take another library each time because a
        // failed open leaves none loaded.
        useLibrary(l_case.library);
        qzsim_journalClear();
        tStatus l_status;
        tHandle l_handle = 42;
        m_wrapper->OpenChassis(l_case.resource, kClient, l_handle, &l_status);
        EXPECT_EQ(l_status.code, l_case.code);
        if (l_case.file != nullptr) {
            EXPECT_STREQ(l_status.file, l_case.file);
            EXPECT_EQ(l_status.line, l_case.line);
        }
        EXPECT_EQ(l_handle, 42u);
        EXPECT_EQ(callsSince(0), l_case.calls);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
    }

    // The wrapper is still usable, and its next handle is the first.
    useLibrary(path(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN));
    // The five failed opens used up no handle number.
    EXPECT_EQ(open(), 1u);
}

TEST_F(TriggerManagerWrapper, DestructorClosesEveryOpenSessionThenUnloads) {
    open();
    open("Other", "PXI2");
    // Marked after both opens, so that the list holds only what the destructor causes. Two
    // sessions give two closes but a single unload, after the last of them.
    const uint32_t l_mark = qzsim_journalCount();
    m_wrapper.reset();
    EXPECT_EQ(callsSince(l_mark),
              (std::vector<std::string>{"PXISA_ChassisTrig_CloseChassis",
                                        "PXISA_ChassisTrig_CloseChassis", "(unload)"}));
}

// Sessions used on several threads while others are opened and closed: each call finds its
// session or answers -3, and a session closed under a running call stays loaded until it ends.
TEST_F(TriggerManagerWrapper, SessionsServeSeveralThreads) {
    const tHandle l_kept = open();
    std::atomic<bool> l_stop{false};
    std::atomic<tHandle> l_shared{open("Shared")};
    std::vector<std::thread> l_threads;
    std::atomic<uint32_t> l_unexpected{0};
    for (uint32_t l_bus = 1; l_bus <= 2; ++l_bus) {
        l_threads.emplace_back([&, l_bus] {
            for (uint32_t l_round = 0; !l_stop.load() || l_round < 50; ++l_round) {
                tStatus l_status;
                m_wrapper->SetReservation(l_kept, l_bus, l_round % 3, l_round % 2, &l_status);
                tStatus l_other;
                m_wrapper->SetReservation(l_shared.load(), 3, l_bus, l_round % 2, &l_other);
                // The kept session is not closed during the run, so its calls must succeed. The
                // shared one may be closed between reading the handle and using it, and then -3 or
                // the library's invalid-session code is a proper answer.
                const bool l_fine =
                    l_status.code == 0 && (l_other.code == 0 || l_other.code == -3 ||
                                           l_other.code == kQzTrigManErrInvalidSession ||
                                           l_other.code == kQzTrigManErrLineInUse);
                l_unexpected += l_fine ? 0 : 1;
            }
        });
    }
    for (int l_round = 0; l_round < 20; ++l_round) {
        const tHandle l_old = l_shared.load();
        // The new session is published before the old one is closed, so a thread meets a closed
        // handle only if it had read the old value just before.
        l_shared = open("Shared");
        m_wrapper->CloseChassis(l_old);
    }
    l_stop = true;
    // The threads use the wrapper and these locals by reference, so they must end before the test
    // does.
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_unexpected.load(), 0u);
    // 21 shared sessions were opened and 20 closed; the last one and the kept one remain.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
}

} // namespace
