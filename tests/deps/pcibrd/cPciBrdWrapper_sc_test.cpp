// The PCI bridge session against the simulated "qzpcibrd.dll", which the session loads itself.
#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "foundation/quobe/memoryallocation.h"
#include "tests/deps/wrapper/journalFixture.h"
#include "tests/deps/wrapper/siteFixture.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/simulators/qzpcibrd/pciBridgeMachine.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc;
using nQzPciBrdWrapper_15_0::cSlotPath;
using qztest::siteOf;
using qztest::tOwnedJsonStatus;
using qztest::tSite;

// The name under which the simulator counts handles, calls and loads, and takes faults.
constexpr const char* kLib = "qzpcibrd.dll";
// The file name expected in a reported site: lower case and without an extension.
constexpr const char* kFile = "cpcibrdwrapper_sc";

// The machine, with the slot paths this test reads back and a bridge whose slot path cannot be
// read.
const std::string kMachine = qztest::pciBridgeMachine("MR00:E0,00", "MR00:E0,00,08", "MR00:zz");

// The journal from an earlier count on. Entries appear without the "QzPciBrd_" prefix, and loading
// and unloading the library appear as "(load)" and "(unload)", so their order among the calls can
// be checked too.
std::vector<std::string> callsSince(uint32_t a_from) {
    return qztest::journalSince(a_from, "QzPciBrd_", qztest::kWithLoads);
}

std::string text(const cSlotPath& a_path) {
    nQZQUOBES100::tStatus l_status;
    nQzPxiDriverTools_1_0::tString l_text;
    a_path.toString(l_text, &l_status);
    return l_text.c_str();
}

// The parse status goes no further than this function, so pass only texts that are known to parse.
cSlotPath slotPath(const char* a_pText) {
    cSlotPath l_path;
    nQZQUOBES100::tStatus l_status;
    l_path.parse(a_pText, &l_status);
    return l_path;
}

// Gives each test a simulated machine and at most one session of its own. The tests build the
// session through construct() or open(); TearDown destroys it and then checks that no handle and
// no loaded library is left behind.
class PciBrdWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // Must be set before a session is constructed, because the constructor loads the library
        // from this path.
        setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPCIBRD, 1);
        // The starting point for the leak check in TearDown, which compares against this count and
        // not against 0.
        m_keptBySimulator = qzsim_openHandles(kLib, nullptr);
    }
    void TearDown() override {
        // Comes first, since the destructor closes the session and unloads the library; the two
        // checks below would fail while it is alive.
        m_session.reset();
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), m_keptBySimulator);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u);
        // Also covers a test that ended early with the hook still set, which would make
        // allocations fail in the tests after it.
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(nullptr);
        unsetenv("QZ_LIBRARY_PATH");
        // Comes last, because the checks above still need the simulator's counts.
        qzsim_reset();
    }

    // The fixture owns the session, so the reference is good only until m_session is reset or
    // filled again. The constructor's result stays in m_construction for the test to look at.
    cPciBrdWrapper_sc& construct() {
        m_session.emplace(&m_construction.status);
        return *m_session;
    }
    cPciBrdWrapper_sc& open() {
        cPciBrdWrapper_sc& l_session = construct();
        // Uses the constructor's status on purpose: if loading failed, the error is still held,
        // nothing is opened, and the check below prints the original cause.
        l_session.OpenSession(0, &m_construction.status);
        EXPECT_EQ(m_construction->code, 0) << m_construction.text();
        EXPECT_TRUE(l_session.IsOpen());
        return l_session;
    }

    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode, uint32_t a_count = 0) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        // A failed assertion leaves only this function, not the test that called it.
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    qztest::TempFolder m_folder;
    tOwnedJsonStatus m_construction;
    std::optional<cPciBrdWrapper_sc> m_session;
    // Handles open in the simulator at the start, and those a faulted close left open.
    uint32_t m_keptBySimulator = 0;
};

// The operations that report a single call, with their entry points, lines and call texts.
struct tOperation {
    const char* entry;
    // The line the status must name together with kFile. If the wrapper reports another line or
    // call text, this table has to follow.
    uint32_t line;
    // Compared character by character, including the spaces inside the parentheses.
    const char* callText;
    std::function<void(cPciBrdWrapper_sc&, tQzJsonStatus*)> run;
};

std::vector<tOperation> operations() {
    // Static because the lambdas run after this function has returned and capture nothing. The
    // values written here are never checked, so several outputs may share one variable.
    static uint32_t s_u32;
    static uint8_t s_u8;
    static uint16_t s_u16;
    static const uint8_t s_image[] = {1, 2};
    return {
        {"QzPciBrd_OpenSession", 59, "m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) { a_r.OpenSession(0, a_p); }},
        {"QzPciBrd_FindBridgeByAddress", 159,
         "m_PciBrdDynLib.FindBridgeByAddress( m_Session, a_Bus, a_Device, a_Function, "
         "&a_rBridge )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.FindBridgeByAddress(2, 1, 0, s_u32, a_p);
         }},
        {"QzPciBrd_FindBridgeBySlotPath", 180,
         "m_PciBrdDynLib.FindBridgeBySlotPath( m_Session, a_rSlotPath, &a_rBridge )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.FindBridgeBySlotPath(slotPath("MR00:E0"), s_u32, a_p);
         }},
        {"QzPciBrd_FindParentBridgeForBus", 201,
         "m_PciBrdDynLib.FindParentBridgeForBus( m_Session, a_Bus, &a_rBridge )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.FindParentBridgeForBus(3, s_u32, a_p);
         }},
        {"QzPciBrd_GetBridgeParent", 222,
         "m_PciBrdDynLib.GetBridgeParent( m_Session, a_Child, &a_rParent )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) { a_r.GetBridgeParent(102, s_u32, a_p); }},
        {"QzPciBrd_GetBridgeAddress", 385,
         "m_PciBrdDynLib.GetBridgeAddress( m_Session, a_Bridge, &a_rBus, &a_rDevice, "
         "&a_rFunction )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetBridgeAddress(102, s_u8, s_u8, s_u8, a_p);
         }},
        {"QzPciBrd_GetBridgeSlotPath", 406,
         "m_PciBrdDynLib.GetBridgeSlotPath( m_Session, a_Bridge, a_rSlotPath )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             cSlotPath l_path;
             a_r.GetBridgeSlotPath(102, l_path, a_p);
         }},
        {"QzPciBrd_GetBridgeIds", 433,
         "m_PciBrdDynLib.GetBridgeIds( m_Session, a_Bridge, a_pVendorId, a_pDeviceId, "
         "a_pSubsystemVendorId, a_pSubsystemId )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetBridgeIds(102, &s_u16, &s_u16, &s_u16, &s_u16, a_p);
         }},
        {"QzPciBrd_SetAttributeU32", 456,
         "m_PciBrdDynLib.SetAttributeU32( m_Session, a_Bridge, a_AttributeId, a_Value )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.SetAttributeU32(100, 0x20000300, 8, a_p);
         }},
        {"QzPciBrd_GetAttributeU32", 479,
         "m_PciBrdDynLib.GetAttributeU32( m_Session, a_Bridge, a_AttributeId, &a_rValue )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             a_r.GetAttributeU32(100, 0x20000300, s_u32, a_p);
         }},
        {"QzPciBrd_OpenBridge", 498, "m_PciBrdDynLib.OpenBridge( m_Session, a_Bridge )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) { a_r.OpenBridge(101, a_p); }},
        {"QzPciBrd_EepromUpdate", 540,
         "m_PciBrdDynLib.EepromUpdate( m_Session, a_Bridge, a_VendorId, a_DeviceId, "
         "a_AlwaysOverwrite, a_UpdateMethod, a_ByteCount, a_pImage )",
         [](cPciBrdWrapper_sc& a_r, tQzJsonStatus* a_p) {
             // An update needs an opened bridge to succeed. None is needed here, since the tests
             // run this entry only with an injected result or with an error already held.
             a_r.EepromUpdate(101, 4277, 34612, 0, 1, sizeof s_image, s_image, a_p);
         }},
    };
}

// The size queries, with their two lines and what they find in the machine.
struct tList {
    const char* entry;
    // The line of the first call, which asks for the size.
    uint32_t firstLine;
    // The line of the second call, which fetches the entries into the buffer.
    uint32_t secondLine;
    // Takes the list by value and returns what the wrapper made of it, so a test can see a
    // replaced list as well as an untouched one.
    std::function<std::vector<uint32_t>(cPciBrdWrapper_sc&, std::vector<uint32_t>, tQzJsonStatus*)>
        run;
    std::vector<uint32_t> found;
};

std::vector<tList> lists() {
    static const uint16_t s_vendor = 4277;
    static const uint16_t s_subsystem = 2;
    return {
        {"QzPciBrd_FindBridgesByPciIds",
         108,
         128,
         [](cPciBrdWrapper_sc& a_r, std::vector<uint32_t> a_list, tQzJsonStatus* a_p) {
             // The null pointers leave the device and the subsystem vendor open. Bridge 101 has
             // the vendor 4277 as well, but its subsystem is 1, so only 102 and 103 remain.
             a_r.FindBridgesByPciIds(&s_vendor, nullptr, nullptr, &s_subsystem, a_list, a_p);
             return a_list;
         },
         {102, 103}},
        {"QzPciBrd_GetBridgeChildren",
         246,
         263,
         [](cPciBrdWrapper_sc& a_r, std::vector<uint32_t> a_list, tQzJsonStatus* a_p) {
             a_r.GetBridgeChildren(101, a_list, a_p);
             return a_list;
         },
         {102, 103}},
        {"QzPciBrd_GetBusChildren",
         293,
         310,
         [](cPciBrdWrapper_sc& a_r, std::vector<uint32_t> a_list, tQzJsonStatus* a_p) {
             a_r.GetBusChildren(1, a_list, a_p);
             return a_list;
         },
         {101}},
        {"QzPciBrd_GetRootBuses",
         338,
         354,
         [](cPciBrdWrapper_sc& a_r, std::vector<uint32_t> a_list, tQzJsonStatus* a_p) {
             // Bus numbers are bytes, so the list is converted on the way in and out. The values
             // the tests start from, 42 to 44, fit a byte and come back unchanged when the call
             // fails.
             std::vector<uint8_t> l_buses(a_list.begin(), a_list.end());
             a_r.GetRootBuses(l_buses, a_p);
             return std::vector<uint32_t>(l_buses.begin(), l_buses.end());
         },
         {0, 128}},
    };
}

TEST_F(PciBrdWrapper, ReopeningClosesTheOldSessionAndTheDestructorClosesBeforeUnloading) {
    cPciBrdWrapper_sc& l_session = open();
    tOwnedJsonStatus l_status;
    l_session.OpenSession(3, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    // Still one handle after two opens, so the first session was really closed and not just
    // forgotten.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    m_session.reset();
    // The last two entries fix the order in the destructor: the session is closed while the
    // library is still loaded.
    EXPECT_EQ(callsSince(0), (std::vector<std::string>{"(load)", "OpenSession", "CloseSession",
                                                       "OpenSession", "CloseSession", "(unload)"}));
}

TEST_F(PciBrdWrapper, CloseClearsTheSessionWhateverTheLibraryAnswers) {
    cPciBrdWrapper_sc& l_session = open();
    // Only the first close is answered with the error; the one made later by the destructor works
    // normally.
    inject("QzPciBrd_CloseSession", kQzPciBrdErrNoSession, kQzSimFaultFirst, 1);
    l_session.CloseSession();
    // The injected answer took the place of the real close, so the simulator keeps that handle
    // open, and TearDown has to expect one more.
    ++m_keptBySimulator;
    EXPECT_FALSE(l_session.IsOpen());
    tOwnedJsonStatus l_status;
    l_session.OpenSession(0, &l_status.status);
    m_session.reset();
    // Had the wrapper kept the session after the failed close, a further CloseSession would stand
    // before the second OpenSession.
    EXPECT_EQ(callsSince(0), (std::vector<std::string>{"(load)", "OpenSession", "CloseSession",
                                                       "OpenSession", "CloseSession", "(unload)"}))
        << "the second open closes nothing first";
}

TEST_F(PciBrdWrapper, UnresolvedEntryPointsAnswerTheirCodeWithoutACall) {
    // Replaces the path from SetUp with that of a library lacking one entry point; it works
    // because nothing has been loaded yet.
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPCIBRD_NO_FIND_BY_IDS, 1);
    cPciBrdWrapper_sc& l_session = construct();
    EXPECT_EQ(m_construction->code, -52005);
    EXPECT_NE(m_construction.text().find("\"QzPciBrd_FindBridgesByPciIds\""), std::string::npos)
        << m_construction.text();

    // The first two resolved: a session opens, and is closed at the end.
    tOwnedJsonStatus l_open;
    // Needs a new status: m_construction holds the constructor's error, and with it OpenSession
    // would do nothing.
    l_session.OpenSession(0, &l_open.status);
    EXPECT_TRUE(l_session.IsOpen());
    const uint32_t l_mark = qzsim_journalCount();
    std::vector<uint32_t> l_bridges = {1};
    tOwnedJsonStatus l_ids;
    l_session.FindBridgesByPciIds(nullptr, nullptr, nullptr, nullptr, l_bridges, &l_ids.status);
    // An entry point without an address is reported like a failed library call, with -313008 and
    // the line and text of the call that could not be made, here the size query.
    EXPECT_EQ(siteOf(l_ids.status), (tSite{-313008,
                                           "m_PciBrdDynLib.FindBridgesByPciIds( m_Session, "
                                           "a_pVendorId, a_pDeviceId, a_pSubsystemVendorId, "
                                           "a_pSubsystemId, 0, &l_Count )",
                                           kFile, 108}));
    EXPECT_EQ(l_bridges, std::vector<uint32_t>{1});
    tOwnedJsonStatus l_attribute;
    uint32_t l_value = 0;
    // GetAttributeU32 answers -313008 too, so one missing entry point takes others with it and not
    // just FindBridgesByPciIds.
    l_session.GetAttributeU32(100, 0x20000300, l_value, &l_attribute.status);
    EXPECT_EQ(siteOf(l_attribute.status).line, 479);
    EXPECT_EQ(l_attribute->code, -313008);
    l_session.CloseBridge(100); // unresolved: nothing, and no report
    EXPECT_EQ(qzsim_journalCount(), l_mark) << "no call";
    m_session.reset();
    // CloseSession is in the journal, so its entry point was resolved and the session opened above
    // is properly closed.
    EXPECT_EQ(callsSince(l_mark), (std::vector<std::string>{"CloseSession", "(unload)"}));

    // Without the library every entry point is unresolved; the close ones answer 0.
    qztest::TempFolder l_empty;
    // An empty folder, so there is no library to load at all.
    setenv("QZ_LIBRARY_PATH", l_empty.path().c_str(), 1);
    tOwnedJsonStatus l_missing;
    // A local object beside the fixture's session, which has been reset by now. It is destroyed at
    // the end of the test, before TearDown counts handles and loads.
    cPciBrdWrapper_sc l_none(&l_missing.status);
    EXPECT_EQ(l_missing->code, -52005);
    tOwnedJsonStatus l_noneOpen;
    l_none.OpenSession(0, &l_noneOpen.status);
    EXPECT_EQ(siteOf(l_noneOpen.status),
              (tSite{-313008, "m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )", kFile, 59}));
    EXPECT_FALSE(l_none.IsOpen());
    // Nothing is open and no entry point exists; the close has no status to report in and must
    // simply return.
    l_none.CloseSession();
    EXPECT_FALSE(l_none.IsOpen());
}

TEST_F(PciBrdWrapper, EachOperationReportsTheLibraryResultAtItsLine) {
    cPciBrdWrapper_sc& l_session = open();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        // One negative and one positive code: both have to reach the status unchanged, so a
        // positive result is not taken for success.
        for (const int32_t l_code : {-313099, 313031}) {
            // Removes the fault of the previous round, and the next line its calls, so that the
            // count of 1 below belongs to this run alone.
            qzsim_clearFaults();
            qzsim_journalClear();
            inject(l_op.entry, l_code, kQzSimFaultEvery);
            tOwnedJsonStatus l_status;
            // OpenSession is the first in the table, and its injected failure leaves no session
            // open. The operations after it still reach the library, so the wrapper leaves judging
            // the session to the library.
            l_op.run(l_session, &l_status.status);
            EXPECT_EQ(siteOf(l_status.status),
                      (tSite{l_code, l_op.callText, kFile, int32_t(l_op.line)}));
            // One call and no second try. GetBridgeSlotPath, which makes two calls when it
            // succeeds, stops after the first.
            EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), 1u);
        }
    }
    qzsim_clearFaults();
    // The faulted opens left the session closed; open it for the destructor's close.
    tOwnedJsonStatus l_status;
    l_session.OpenSession(0, &l_status.status);
    EXPECT_TRUE(l_session.IsOpen());
}

TEST_F(PciBrdWrapper, HeldErrorCallsNothingButTheCloses) {
    cPciBrdWrapper_sc& l_session = open();
    // Drops the load and the open from the journal, so that the count checked below can be 0.
    qzsim_journalClear();
    for (const tOperation& l_op : operations()) {
        SCOPED_TRACE(l_op.entry);
        tOwnedJsonStatus l_held;
        qztest::holdEarlier(l_held.status, -7);
        // The whole text is compared and not only the code, so that adding to the held error would
        // be noticed as well.
        const std::string l_text = l_held.text();
        l_op.run(l_session, &l_held.status);
        EXPECT_EQ(l_held.text(), l_text);
    }
    for (const tList& l_list : lists()) {
        tOwnedJsonStatus l_held;
        qztest::holdEarlier(l_held.status, -7);
        EXPECT_EQ(l_list.run(l_session, {42}, &l_held.status), std::vector<uint32_t>{42});
    }
    // OpenSession was among the operations and would normally close the old session first; with a
    // held error it must not even do that.
    EXPECT_TRUE(l_session.IsOpen());
    EXPECT_EQ(qzsim_journalCount(), 0u);
    // The closes take no status, so an earlier error cannot keep them from releasing what is open.
    l_session.CloseBridge(101);
    l_session.CloseSession();
    EXPECT_EQ(callsSince(0), (std::vector<std::string>{"CloseBridge", "CloseSession"}));
}

TEST_F(PciBrdWrapper, SizeQueriesAskThenFetchAndLeaveTheListOnFailure) {
    cPciBrdWrapper_sc& l_session = open();
    for (const tList& l_list : lists()) {
        SCOPED_TRACE(l_list.entry);
        qzsim_clearFaults();
        qzsim_journalClear();
        tOwnedJsonStatus l_status;
        // Starts with three values, more than any of the lists holds, so that appending or leaving
        // old values at the end would show.
        EXPECT_EQ(l_list.run(l_session, {42, 43, 44}, &l_status.status), l_list.found)
            << "replaced";
        EXPECT_EQ(l_status->code, 0) << l_status.text();
        EXPECT_EQ(qzsim_journalCalls(kLib, l_list.entry), 2u) << "the size, then the list";

        // A library still answering buffer-too-small to the second call.
        qzsim_journalClear();
        // The first call gets this answer too but is not blamed for it: the wrapper takes it as
        // the normal reply to a size query and goes on. Only the second call turns it into an
        // error.
        inject(l_list.entry, kQzPciBrdErrBufferTooSmall, kQzSimFaultEvery);
        tOwnedJsonStatus l_small;
        EXPECT_EQ(l_list.run(l_session, {42}, &l_small.status), std::vector<uint32_t>{42});
        EXPECT_EQ(siteOf(l_small.status).line, int32_t(l_list.secondLine));
        // The buffer in the call text identifies the fetching call, whereas the size query passes
        // 0.
        EXPECT_NE(siteOf(l_small.status).errorConstant.find("&l_Buffer[0]"), std::string::npos);
        EXPECT_EQ(l_small->code, kQzPciBrdErrBufferTooSmall);
        // The wrapper gives up after the second answer and does not ask for a new size.
        EXPECT_EQ(qzsim_journalCalls(kLib, l_list.entry), 2u);

        // A first call that fails is reported at its own line.
        qzsim_clearFaults();
        inject(l_list.entry, kQzPciBrdErrNotFound, kQzSimFaultEvery);
        tOwnedJsonStatus l_failed;
        EXPECT_EQ(l_list.run(l_session, {42}, &l_failed.status), std::vector<uint32_t>{42});
        EXPECT_EQ(siteOf(l_failed.status).line, int32_t(l_list.firstLine));
        EXPECT_EQ(l_failed->code, kQzPciBrdErrNotFound);
    }

    // An empty list is answered by the first call: the vector stays as it was.
    qzsim_clearFaults();
    qzsim_journalClear();
    std::vector<uint32_t> l_children = {42};
    tOwnedJsonStatus l_status;
    // Bridge 102 has no children. Status 0 with an unchanged vector means that a caller who wants
    // an empty result has to pass an empty vector.
    l_session.GetBridgeChildren(102, l_children, &l_status.status);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_children, std::vector<uint32_t>{42});
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPciBrd_GetBridgeChildren"), 1u);
}

TEST_F(PciBrdWrapper, ReadsTheBridgeTree) {
    cPciBrdWrapper_sc& l_session = open();
    // Shared by all calls below. After a failure the remaining ones would do nothing, and the
    // check at the end prints the first error.
    tOwnedJsonStatus l_status;
    uint32_t l_bridge = 0;
    l_session.FindBridgeByAddress(2, 2, 0, l_bridge, &l_status.status);
    EXPECT_EQ(l_bridge, 103u);
    uint32_t l_parent = 0;
    l_session.GetBridgeParent(l_bridge, l_parent, &l_status.status);
    EXPECT_EQ(l_parent, 101u);
    // Bus 1 lies behind bridge 100, and 101 is the bridge found on that bus. The variable is
    // reused, so 103 from above must be overwritten.
    l_session.FindParentBridgeForBus(1, l_bridge, &l_status.status);
    EXPECT_EQ(l_bridge, 100u);
    uint8_t l_bus = 0, l_device = 0, l_function = 0;
    l_session.GetBridgeAddress(104, l_bus, l_device, l_function, &l_status.status);
    // Bridge 104 sits on bus 128, the second of the root buses that lists() expects.
    EXPECT_EQ(std::vector<int>({l_bus, l_device, l_function}), std::vector<int>({128, 0, 1}));
    uint16_t l_ids[4] = {};
    // The order is vendor, device, subsystem vendor, subsystem; four separate variables would
    // reveal two swapped pointers, except between the equal vendors.
    l_session.GetBridgeIds(101, &l_ids[0], &l_ids[1], &l_ids[2], &l_ids[3], &l_status.status);
    EXPECT_EQ(std::vector<uint16_t>(l_ids, l_ids + 4),
              (std::vector<uint16_t>{4277, 34612, 4277, 1}));
    uint32_t l_value = 0;
    l_session.SetAttributeU32(100, 0x20000300, 9, &l_status.status);
    l_session.GetAttributeU32(100, 0x20000300, l_value, &l_status.status);
    EXPECT_EQ(l_value, 9u);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
}

TEST_F(PciBrdWrapper, SlotPathsTravelAsTheirTextForm) {
    cPciBrdWrapper_sc& l_session = open();
    tOwnedJsonStatus l_status;
    cSlotPath l_path;
    const uint32_t l_mark = qzsim_journalCount();
    l_session.GetBridgeSlotPath(102, l_path, &l_status.status);
    EXPECT_EQ(text(l_path), "MR00:E0,00,08");
    // Two calls for one path: the first asks for the length of the text, the second fetches it.
    EXPECT_EQ(callsSince(l_mark),
              (std::vector<std::string>{"GetBridgeSlotPath", "GetBridgeSlotPath"}));
    uint32_t l_bridge = 0;
    // Written "0:E0,00" here, while the machine was given "MR00:E0,00"; the shorter spelling must
    // lead to the same bridge.
    l_session.FindBridgeBySlotPath(slotPath("0:E0,00"), l_bridge, &l_status.status);
    EXPECT_EQ(l_bridge, 101u);
    EXPECT_EQ(l_status->code, 0) << l_status.text();

    // A slot path that the library cannot give: its answer at the operation's line.
    tOwnedJsonStatus l_bad;
    l_session.GetBridgeSlotPath(104, l_path, &l_bad.status);
    EXPECT_EQ(l_bad->code, kQzPciBrdErrBadSlotPath);
    EXPECT_EQ(siteOf(l_bad.status).line, 406);
    // Still the path read from bridge 102, so the failed call has not touched it.
    EXPECT_EQ(text(l_path), "MR00:E0,00,08");

    // A bridge without a slot path: the first answer, and the path as it was.
    cSlotPath l_kept = slotPath("MR01:08");
    tOwnedJsonStatus l_none;
    l_session.GetBridgeSlotPath(103, l_kept, &l_none.status);
    EXPECT_EQ(l_none->code, kQzPciBrdErrAttributeNotFound);
    EXPECT_EQ(text(l_kept), "MR01:08");

    // A slot path whose text cannot be made is not passed to the library.
    const cSlotPath l_root = slotPath("MR00:E0");
    // From here on, allocations that ask the hook fail, which is why l_root is built before this
    // line.
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook([](size_t) { return true; });
    qzsim_journalClear();
    tOwnedJsonStatus l_conversion;
    l_session.FindBridgeBySlotPath(l_root, l_bridge, &l_conversion.status);
    // Taken away before the checks, so that they and the later cleanup can allocate again.
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(nullptr);
    EXPECT_EQ(l_conversion->code, -52000);
    // The conversion is part of the library call's expression, so its error carries the line of
    // FindBridgeBySlotPath although the library was not reached.
    EXPECT_EQ(siteOf(l_conversion.status).line, 180);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(PciBrdWrapper, EepromUpdateWritesTheImageOfAnOpenBridge) {
    cPciBrdWrapper_sc& l_session = open();
    const uint8_t l_image[] = {0xAA, 0xBB, 0xCC};
    tOwnedJsonStatus l_closed;
    // The bridge has not been opened yet, and the library's refusal must come through.
    l_session.EepromUpdate(101, 4277, 34612, 0, 1, sizeof l_image, l_image, &l_closed.status);
    EXPECT_EQ(l_closed->code, kQzPciBrdErrBridgeNotOpen);

    // A new status, since the error in l_closed would keep the following calls from doing
    // anything.
    tOwnedJsonStatus l_status;
    l_session.OpenBridge(101, &l_status.status);
    l_session.EepromUpdate(101, 4277, 34612, 0, 2, sizeof l_image, l_image, &l_status.status);
    l_session.CloseBridge(101);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    uint8_t l_stored[8] = {};
    uint32_t l_type = 0;
    // On the way in the room in l_stored, on the way out the number of bytes the simulator holds.
    uint32_t l_size = sizeof l_stored;
    // Asks the simulator directly for what bridge 101, called "up" there, has stored, and not the
    // wrapper under test.
    ASSERT_EQ(qzsim_getAttribute(kLib, "up", "eeprom", &l_type, l_stored, &l_size), kQzSimOk);
    // Compares the length as well as the bytes: exactly 3 must be stored, although the buffer has
    // room for 8.
    EXPECT_EQ(std::vector<uint8_t>(l_stored, l_stored + l_size),
              std::vector<uint8_t>(l_image, l_image + sizeof l_image));
}

} // namespace
