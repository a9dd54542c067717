// The configuration API wrapper against the simulated library, which the wrapper loads itself.
#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/quobe/memoryallocation.h"
#include "platform/debugout.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQzPxiCfgWrapper::cCfgApiWrapper;
using nQzPxiCfgWrapper::iNotificationHandler;
using nQzPxiCfgWrapper::tCfgApiNotification;
using nQzPxiCfgWrapper::tCfgApiNotificationFilter;
using nQZQUOBES100::tStatus;

// The simulator finds its section of the machine by this name, so it must stay equal to the
// section key in kMachine.
constexpr const char* kLib = "qzpxicfgapi.dll";
constexpr const char* kFile = "cfgapi\\ccfgapiwrapper";

// Flags decide which items a list query returns: a mask of 3 takes chassis1 (2) and pxi1 (1) but
// not the controller, since 3 & 16 is 0. The order of the items matters as well, because the tests
// expect lists and notifications in it. The value of attribute 289 needs 33 bits, so a read cut to
// 32 bits would give 0x23456789 and be noticed.
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {
  "attributes": {"3": 7},
  "items": [
    {"name": "chassis1", "flags": 2, "attributes": {"260": 1, "282": "PXIChassis1",
      "289": {"u64": "0x123456789"}}},
    {"name": "controller", "flags": 16, "parent": "chassis1", "attributes": {
      "282": "Controller", "bus": 0, "device": 31, "function": 4}},
    {"name": "pxi1", "flags": 1, "attributes": {"282": "PXI1", "256": "Old"}}
  ]}}})";

// Records what reaches it, and on which thread.
struct tRecorder : iNotificationHandler {
    // Callbacks arrive on the library's thread while the test thread may be reading. Tests that
    // read the vectors directly do so after a flush or after calling the trampoline themselves.
    std::mutex lock;
    std::vector<tCfgApiNotification> seen;
    // Kept only to compare identity; the record behind a pointer may be gone once the callback has
    // returned, so use the copy in seen for its contents.
    std::vector<const tCfgApiNotification*> addresses;
    std::vector<std::thread::id> threads;

    void onNotification(const tCfgApiNotification* a_pNotification) override {
        std::lock_guard l_guard(lock);
        seen.push_back(*a_pNotification);
        addresses.push_back(a_pNotification);
        threads.push_back(std::this_thread::get_id());
    }
    // Reduces the records to kind and item in order of arrival, so that a test can compare a whole
    // sequence at once.
    std::vector<std::pair<uint32_t, uint64_t>> events() {
        std::lock_guard l_guard(lock);
        std::vector<std::pair<uint32_t, uint64_t>> l_events;
        for (const tCfgApiNotification& l_record : seen) {
            l_events.emplace_back(l_record.kind, l_record.item);
        }
        return l_events;
    }
};

// The line is the number the wrapper stores in the status, so the expected numbers in this file
// have to follow when those numbers change.
void expectPlace(const tStatus& a_status, int32_t a_code, uint32_t a_line) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.file, kFile);
    EXPECT_EQ(a_status.line, a_line);
    EXPECT_STREQ(a_status.component, "vorbex");
}

// The file text "earlier" occurs in no expected place of the wrapper, so finding it afterwards
// shows that the status was not overwritten.
tStatus errorStatus() {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "earlier", 1);
    return l_status;
}

// Gives each test a freshly loaded machine and a library folder, and leaves the opening of the
// wrapper to the test, which may first inject a fault or choose another folder. Tests work with
// references to the one wrapper held in m_pWrapper, so resetting that pointer is what releases the
// session and the library.
class CfgApiWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine has to be loaded before the handles are looked up. A failure here returns
        // from SetUp, and the test body is then not run.
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        // Set before any wrapper exists, because the wrapper looks for the library when it is
        // constructed.
        usePath(QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI);
        m_chassis = qzsim_itemHandle(kLib, "chassis1");
        m_controller = qzsim_itemHandle(kLib, "controller");
        m_pxi1 = qzsim_itemHandle(kLib, "pxi1");
    }
    void TearDown() override {
        // The wrapper goes first, as the two checks below count what it still holds. The simulator
        // is reset last, since those checks read its state.
        m_pWrapper.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "released wrappers unload the library";
        EXPECT_EQ(qzsim_openHandles(kLib, "session"), 0u);
        // The hook is global and would otherwise go on refusing allocations in the tests that
        // follow.
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(nullptr);
        unsetenv("QZ_LIBRARY_PATH");
        qzsim_reset();
    }

    // The last argument lets a later call replace the folder that SetUp has chosen.
    static void usePath(const char* a_pFolder) { setenv("QZ_LIBRARY_PATH", a_pFolder, 1); }

    // The wrapper as its creator makes it: construction, then the initialise step.
    cCfgApiWrapper& open(tStatus& a_rStatus) {
        // Both steps share one status, so an error from construction survives the initialise step:
        // with no library the caller sees the loader's -52005, not the -313041 that Initialize
        // reports on a fresh status. The returned reference is valid until m_pWrapper is reset or
        // open is called again.
        m_pWrapper = std::make_shared<cCfgApiWrapper>(&a_rStatus);
        m_pWrapper->Initialize(&a_rStatus);
        return *m_pWrapper;
    }
    cCfgApiWrapper& open() {
        tStatus l_status;
        cCfgApiWrapper& l_wrapper = open(l_status);
        // An EXPECT is used because the fatal ASSERT macros need a function that returns void.
        EXPECT_EQ(l_status.code, 0);
        return l_wrapper;
    }

    // The count matters for kQzSimFaultFirst, where it says how many calls are refused; the tests
    // that use kQzSimFaultEvery leave it at 0. A fault stays in force after the test's first call,
    // so loops clear it before injecting the next.
    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode, uint32_t a_count = 0) {
        tQzSimFault l_fault{kLib, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    qztest::TempFolder m_folder;
    std::shared_ptr<cCfgApiWrapper> m_pWrapper;
    uint64_t m_chassis = 0;
    uint64_t m_controller = 0;
    uint64_t m_pxi1 = 0;
};

// Every operation of the wrapper, with its entry point and its two lines.
struct tOperation {
    const char* name;
    // Four rows share QzPxiCfgApi_GetAttribute, so for them only the expected line tells which
    // operation reported the result.
    const char* entry;
    // Expected together with -313041 when the wrapper has no session and the library is not
    // called.
    uint32_t noSessionLine;
    // Expected together with whatever code the library itself returned.
    uint32_t callLine;
    std::function<void(cCfgApiWrapper&, tStatus*)> run;
};

// Builds one row per operation, so that the same checks can run over all of them. The rows keep a
// pointer to the handler, which must therefore outlive the returned vector; the item is captured
// by value.
std::vector<tOperation> operations(uint64_t a_item, tRecorder& a_rHandler) {
    // The output variables are static because the lambdas run after this function has returned.
    // Static variables also need no capture, which lets some lambdas have an empty capture list.
    // What ends up in them is not checked.
    static uint64_t s_handle;
    static uint32_t s_u32;
    static uint64_t s_u64;
    static uint8_t s_byte;
    static std::string s_text;
    static std::vector<uint64_t> s_items;
    static const tCfgApiNotificationFilter s_filter = {0, 0xFFFFFFFF, 0};
    // Capturing the reference with [=] would copy the recorder itself, which its mutex forbids.
    // Capturing this pointer copies only the address.
    iNotificationHandler* const l_pHandler = &a_rHandler;
    return {
        {"ReenumerateSystem", "QzPxiCfgApi_ReenumerateSystem", 120, 127,
         [](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.ReenumerateSystem(a_p); }},
        {"RegisterNotificationHandler", "QzPxiCfgApi_RegisterNotificationHandler", 185, 198,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.RegisterNotificationHandler(3, &s_filter, l_pHandler, a_p);
         }},
        {"UnregisterNotificationHandler", "QzPxiCfgApi_UnregisterNotificationHandler", 257, 270,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.UnregisterNotificationHandler(3, &s_filter, l_pHandler, a_p);
         }},
        {"FlushNotificationQueue", "QzPxiCfgApi_FlushNotificationQueue", 289, 296,
         [](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.FlushNotificationQueue(a_p); }},
        {"GetComponentList", "QzPxiCfgApi_GetComponentList", 349, 394,
         [](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.GetComponentList(3, s_items, a_p); }},
        {"GetControllerFromChassis", "QzPxiCfgApi_GetControllerFromChassis", 574, 585,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.GetControllerFromChassis(a_item, s_handle, a_p);
         }},
        {"GetDeviceBusDevFunc", "QzPxiCfgApi_GetDeviceBusDevFunc", 608, 621,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.GetDeviceBusDevFunc(a_item, s_byte, s_byte, s_byte, a_p);
         }},
        {"GetContainingChassis", "QzPxiCfgApi_GetContainingChassis", 701, 712,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.GetContainingChassis(a_item, s_handle, a_p);
         }},
        {"IdentifyPxi1Chassis", "QzPxiCfgApi_IdentifyPxi1Chassis", 734, 746,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.IdentifyPxi1Chassis(a_item, "", "", a_p); }},
        {"GetAttribute (4 bytes)", "QzPxiCfgApi_GetAttribute", 931, 946,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.GetAttribute(a_item, 260, s_u32, a_p); }},
        {"SetAttribute", "QzPxiCfgApi_SetAttribute", 968, 980,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.SetAttribute(a_item, 260, uint32_t(2), a_p);
         }},
        {"GetSystemAttribute", "QzPxiCfgApi_GetAttribute", 1002, 1017,
         [](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.GetSystemAttribute(3, s_u32, a_p); }},
        {"GetAttributeString", "QzPxiCfgApi_GetAttribute", 1144, 1182,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) {
             a_r.GetAttributeString(a_item, 282, s_text, a_p);
         }},
        {"GetAttribute (8 bytes)", "QzPxiCfgApi_GetAttribute", 1253, 1268,
         [=](cCfgApiWrapper& a_r, tStatus* a_p) { a_r.GetAttribute(a_item, 289, s_u64, a_p); }},
    };
}

TEST_F(CfgApiWrapper, OpensASessionAndFinalizesItOnRelease) {
    open();
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_Initialize"), 1u);
    // Released here and not left to TearDown, so that the journal can still be examined for
    // Finalize and the unload.
    m_pWrapper.reset();
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_Finalize"), 1u);
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 2u) << "nothing else was called";

    // The unload comes after the library's last call.
    tQzSimJournalEntry l_last{};
    // Journal entries count from 0, so the newest is at the count less one.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_last), kQzSimOk);
    EXPECT_EQ(l_last.kind, uint32_t(kQzSimEventUnload));
}

TEST_F(CfgApiWrapper, FailedInitializeIsReportedAtLine91AndLeavesNoSession) {
    inject("QzPxiCfgApi_Initialize", -313038, kQzSimFaultEvery);
    tStatus l_status;
    cCfgApiWrapper& l_wrapper = open(l_status);
    expectPlace(l_status, -313038, 91);

    // A new status is needed: with the error of the failed Initialize still held, the operation
    // would do nothing and report nothing of its own.
    tStatus l_next;
    l_wrapper.ReenumerateSystem(&l_next);
    expectPlace(l_next, -313041, 120);
    m_pWrapper.reset();
    // A session that was never opened must not be finalized, although the library itself was
    // loaded.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_Finalize"), 0u);
}

// An empty folder stands for a machine without the library. The wrapper can still be constructed
// and used, and each operation answers with its own place instead of calling through an entry
// point that was never found.
TEST_F(CfgApiWrapper, MissingLibraryReportsNoSessionAtEachOperationWithoutCalls) {
    qztest::TempFolder l_empty;
    usePath(l_empty.path().c_str());
    tStatus l_status;
    open(l_status);
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_EQ(l_status.line, 49u) << "the loader's place";
    EXPECT_STREQ(l_status.component, "vorbex");

    // With a fresh status Initialize gets past its check for a held error and reports the missing
    // session itself.
    tStatus l_init;
    m_pWrapper->Initialize(&l_init);
    expectPlace(l_init, -313041, 91);

    tRecorder l_handler;
    for (const tOperation& l_op : operations(m_chassis, l_handler)) {
        SCOPED_TRACE(l_op.name);
        tStatus l_fresh;
        l_op.run(*m_pWrapper, &l_fresh);
        expectPlace(l_fresh, -313041, l_op.noSessionLine);
    }
    // This counts the whole journal, not just calls, so a load would show up too.
    EXPECT_EQ(qzsim_journalCount(), 0u) << "no load, no call";
}

// Here the file is found but a symbol is not. The code is the same -52005 as for a missing
// library, so the line, 132 against 49, is what separates the two cases.
TEST_F(CfgApiWrapper, LibraryWithoutItsThirdEntryPointGivesNoSession) {
    usePath(QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE);
    tStatus l_status;
    open(l_status);
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_EQ(l_status.line, 132u) << "the symbol lookup's place";
    // The library stays loaded after the failed lookup and is unloaded with the wrapper, which
    // TearDown checks.
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);

    tStatus l_init;
    m_pWrapper->Initialize(&l_init);
    expectPlace(l_init, -313041, 91);
    tStatus l_list;
    std::vector<uint64_t> l_items;
    m_pWrapper->GetComponentList(3, l_items, &l_list);
    expectPlace(l_list, -313041, 349);
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
}

TEST_F(CfgApiWrapper, EachOperationReportsTheLibraryResultAtItsCallLine) {
    cCfgApiWrapper& l_wrapper = open();
    tRecorder l_handler;
    for (const tOperation& l_op : operations(m_chassis, l_handler)) {
        SCOPED_TRACE(l_op.name);
        // A negative and a positive code are both tried, because the wrapper has to pass on
        // warnings with their place just as it does errors.
        for (const int32_t l_code : {-313099, 313031}) {
            // Clearing both gives every code a clean start: only the new fault is in force and the
            // call count begins at 0.
            qzsim_clearFaults();
            qzsim_journalClear();
            inject(l_op.entry, l_code, kQzSimFaultEvery);
            tStatus l_status;
            l_op.run(l_wrapper, &l_status);
            expectPlace(l_status, l_code, l_op.callLine);
            // One call also for the list and text queries: only the buffer-too-small code makes
            // them ask again, other results end them at once.
            EXPECT_EQ(qzsim_journalCalls(kLib, l_op.entry), 1u);
        }

        // With an error held nothing is called and the status stays.
        qzsim_journalClear();
        // The fault is still in force, so a call that slipped through would show in the journal
        // and might also change the code.
        tStatus l_held = errorStatus();
        l_op.run(l_wrapper, &l_held);
        EXPECT_EQ(l_held.code, -1);
        EXPECT_STREQ(l_held.file, "earlier");
        EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
    }
}

TEST_F(CfgApiWrapper, ReadsAndWritesItems) {
    cCfgApiWrapper& l_wrapper = open();
    tStatus l_status;
    // The 42 is there to show that results are appended and that the caller's entries are kept.
    std::vector<uint64_t> l_chassis = {42};
    l_wrapper.GetComponentList(3, l_chassis, &l_status);
    EXPECT_EQ(l_chassis, (std::vector<uint64_t>{42, m_chassis, m_pxi1})) << "appended in order";

    uint64_t l_handle = 0;
    l_wrapper.GetControllerFromChassis(m_chassis, l_handle, &l_status);
    EXPECT_EQ(l_handle, m_controller);
    l_wrapper.GetContainingChassis(m_controller, l_handle, &l_status);
    EXPECT_EQ(l_handle, m_chassis);
    // Starting from 9, which is none of the expected values, exposes an output that was never
    // written; a start of 0 would hide that for the bus.
    uint8_t l_bus = 9, l_device = 9, l_function = 9;
    l_wrapper.GetDeviceBusDevFunc(m_controller, l_bus, l_device, l_function, &l_status);
    EXPECT_EQ(std::vector<int>({l_bus, l_device, l_function}), std::vector<int>({0, 31, 4}));

    uint32_t l_number = 0;
    l_wrapper.GetAttribute(m_chassis, 260, l_number, &l_status);
    EXPECT_EQ(l_number, 1u);
    uint64_t l_wide = 0;
    l_wrapper.GetAttribute(m_chassis, 289, l_wide, &l_status);
    EXPECT_EQ(l_wide, 0x123456789u);
    l_wrapper.GetSystemAttribute(3, l_number, &l_status);
    EXPECT_EQ(l_number, 7u);
    std::string l_name;
    l_wrapper.GetAttributeString(m_chassis, 282, l_name, &l_status);
    EXPECT_EQ(l_name, "PXIChassis1");

    l_wrapper.SetAttribute(m_chassis, 260, uint32_t(5), &l_status);
    l_wrapper.GetAttribute(m_chassis, 260, l_number, &l_status);
    EXPECT_EQ(l_number, 5u);

    l_wrapper.IdentifyPxi1Chassis(m_pxi1, "Carvell", "PXI-1000", &l_status);
    l_wrapper.GetAttributeString(m_pxi1, 256, l_name, &l_status);
    EXPECT_EQ(l_name, "Carvell");
    tQzSimJournalEntry l_entry{};
    // Reading the text took two calls, one with an empty buffer to learn the size and one that
    // fits, so the identify call is third from the end.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 3, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QzPxiCfgApi_IdentifyPxi1Chassis");
    EXPECT_STREQ(l_entry.detail, "Carvell|PXI-1000");
    // One status went through all the calls above. An error in any of them would have been kept
    // and would have stopped the later ones, so a single check at the end covers the sequence.
    EXPECT_EQ(l_status.code, 0);

    // A failed read leaves the text as it was.
    l_wrapper.GetAttributeString(m_pxi1, 999, l_name, &l_status);
    expectPlace(l_status, kQzPxiCfgApiErrAttributeNotFound, 1182);
    EXPECT_EQ(l_name, "Carvell");
}

TEST_F(CfgApiWrapper, ReenumerationNotifiesThroughTheTrampoline) {
    cCfgApiWrapper& l_wrapper = open();
    tRecorder l_handler;
    // Item 0 with all type bits set restricts nothing, so the one registration hears of all three
    // items.
    const tCfgApiNotificationFilter l_all = {0, 0xFFFFFFFF, 0};
    tStatus l_status;
    l_wrapper.RegisterNotificationHandler(3, &l_all, &l_handler, &l_status);
    l_wrapper.ReenumerateSystem(&l_status);
    // Notifications are delivered on another thread. The flush returns once the queued ones have
    // been handed over, which is why the recorder can be read right after it.
    l_wrapper.FlushNotificationQueue(&l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_handler.events(), (std::vector<std::pair<uint32_t, uint64_t>>{
                                      {3, m_chassis}, {3, m_controller}, {3, m_pxi1}}));
    EXPECT_EQ(l_handler.seen[1].itemTypeFlags, 16u);
    EXPECT_NE(l_handler.threads[0], std::this_thread::get_id()) << "on the library's thread";
    // The handler is a local variable and dies before the wrapper, which lives until TearDown, so
    // it has to be unregistered here.
    l_wrapper.UnregisterNotificationHandler(3, &l_all, &l_handler, &l_status);
    EXPECT_EQ(l_status.code, 0);
}

// Lists and texts: the size query against the library's -313032 protocol.
TEST_F(CfgApiWrapper, SizeQueriesRetryABoundedNumberOfRounds) {
    cCfgApiWrapper& l_wrapper = open();
    const std::vector<uint64_t> kOld = {42};
    // Each row states the expected list and the expected text, so it also proves that a query
    // leaves the other kind of result alone: the list query keeps "old", the text query keeps the
    // 42.
    const struct {
        const char* entry;
        std::function<void(std::vector<uint64_t>&, std::string&, tStatus*)> run;
        uint32_t line;
        std::vector<uint64_t> items; // afterwards, when the query succeeds
        std::string text;
    } l_queries[] = {
        {"QzPxiCfgApi_GetComponentList",
         [&](std::vector<uint64_t>& a_r, std::string&, tStatus* a_p) {
             l_wrapper.GetComponentList(3, a_r, a_p);
         },
         394,
         {42, m_chassis, m_pxi1},
         "old"},
        {"QzPxiCfgApi_GetAttribute",
         [&](std::vector<uint64_t>&, std::string& a_r, tStatus* a_p) {
             l_wrapper.GetAttributeString(m_chassis, 282, a_r, a_p);
         },
         1182, kOld, "PXIChassis1"},
    };
    for (const auto& l_query : l_queries) {
        SCOPED_TRACE(l_query.entry);
        // Two injected refusals, then the library's own answer to the empty buffer: three
        // rounds of buffer-too-small before the call that fits.
        qzsim_clearFaults();
        qzsim_journalClear();
        inject(l_query.entry, kQzPxiCfgApiErrBufferTooSmall, kQzSimFaultFirst, 2);
        std::vector<uint64_t> l_items = kOld;
        std::string l_text = "old";
        tStatus l_status;
        l_query.run(l_items, l_text, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(qzsim_journalCalls(kLib, l_query.entry), 4u);
        EXPECT_EQ(l_items, l_query.items) << "appended once, in the library's order";
        EXPECT_EQ(l_text, l_query.text);

        // A library that never stops asking for more is given up on with its code.
        qzsim_clearFaults();
        qzsim_journalClear();
        inject(l_query.entry, kQzPxiCfgApiErrBufferTooSmall, kQzSimFaultEvery);
        // The successful run above has changed both, so they are set back to make an untouched
        // result recognisable.
        l_items = kOld;
        l_text = "old";
        tStatus l_refused;
        l_query.run(l_items, l_text, &l_refused);
        expectPlace(l_refused, kQzPxiCfgApiErrBufferTooSmall, l_query.line);
        // The first call plus kSizeQueryRounds repeats. This bound is what keeps a library that
        // always refuses from looping forever.
        EXPECT_EQ(qzsim_journalCalls(kLib, l_query.entry), 1 + qzwrapper::kSizeQueryRounds);
        EXPECT_EQ(l_items, kOld);
        EXPECT_EQ(l_text, "old");
    }
}

TEST_F(CfgApiWrapper, EmptyListAppendsNothing) {
    cCfgApiWrapper& l_wrapper = open();
    std::vector<uint64_t> l_items = {42};
    tStatus l_status;
    // No item has the flag 0x40, so nothing matches.
    l_wrapper.GetComponentList(0x40, l_items, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_items, std::vector<uint64_t>{42});
    // An empty result already fits the empty first buffer, so no second call follows.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_GetComponentList"), 1u);
}

TEST_F(CfgApiWrapper, TextsEndAtTheFirstNulAndStayInsideTheBuffer) {
    cCfgApiWrapper& l_wrapper = open();
    // The first text is built with an explicit length of 7, because a plain literal would end at
    // the embedded NUL and store only "abc". The stored sizes are passed to the simulator as they
    // are, so "ABCD" arrives as 4 bytes with nothing after them.
    const struct {
        uint32_t type;
        std::string stored;
        std::string expected;
    } l_cases[] = {
        {kQzSimText, std::string("abc\0xyz", 7), "abc"}, // reported size exceeds the text
        {kQzSimBytes, "ABCD", "ABCD"},                   // no terminator at all
        {kQzSimText, "", ""},
    };
    for (const auto& l_case : l_cases) {
        ASSERT_EQ(qzsim_setAttribute(kLib, "pxi1", "262", l_case.type, l_case.stored.data(),
                                     static_cast<uint32_t>(l_case.stored.size())),
                  kQzSimOk);
        // Overwriting "old" matters for the empty text: the result must become empty, not stay as
        // it was.
        std::string l_text = "old";
        tStatus l_status;
        l_wrapper.GetAttributeString(m_pxi1, 262, l_text, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(l_text, l_case.expected);
    }
}

TEST_F(CfgApiWrapper, ExhaustedMemoryInASizeQuery) {
    cCfgApiWrapper& l_wrapper = open();
    // The empty first buffer is granted, the one of the reported size is not.
    nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::setAllocationFailHook(
        [](size_t a_size) { return a_size != 0; });
    std::vector<uint64_t> l_items = {42};
    tStatus l_status;
    l_wrapper.GetComponentList(3, l_items, &l_status);
    // The status names the allocation as its place and not the wrapper, so expectPlace, which
    // insists on the wrapper's file, cannot be used.
    EXPECT_EQ(l_status.code, -52000);
    EXPECT_STREQ(l_status.file, "memoryallocation");
    EXPECT_EQ(l_status.line, 327u);
    EXPECT_EQ(l_items, std::vector<uint64_t>{42});
    // Only the size query reached the library; without a buffer there is no second call.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_GetComponentList"), 1u);
}

TEST_F(CfgApiWrapper, UnregistersWithAnEqualFilterAtAnotherAddress) {
    cCfgApiWrapper& l_wrapper = open();
    tRecorder l_handler;
    tStatus l_status;
    // Held on the heap so that it can be freed while the registration is still in force.
    // Unregistering then has to match by value, as the first address no longer exists.
    auto l_pFilter = std::make_unique<tCfgApiNotificationFilter>(
        tCfgApiNotificationFilter{m_chassis, 0xFFFFFFFF, 0});
    l_wrapper.RegisterNotificationHandler(5, l_pFilter.get(), &l_handler, &l_status);
    l_pFilter.reset(); // the library keeps its own copy

    // Writing an attribute makes the library send a notification of kind 5 for that item.
    l_wrapper.SetAttribute(m_chassis, 260, uint32_t(3), &l_status);
    l_wrapper.FlushNotificationQueue(&l_status);
    ASSERT_EQ(l_handler.events(), (std::vector<std::pair<uint32_t, uint64_t>>{{5, m_chassis}}));

    // Other values are another registration.
    const tCfgApiNotificationFilter l_other = {m_chassis, 0x14, 0};
    // The refusal goes into its own status; held in l_status it would turn the calls that follow
    // into no-ops.
    tStatus l_notFound;
    l_wrapper.UnregisterNotificationHandler(5, &l_other, &l_handler, &l_notFound);
    expectPlace(l_notFound, kQzPxiCfgApiErrNotFound, 270);

    const tCfgApiNotificationFilter l_equal = {m_chassis, 0xFFFFFFFF, 0};
    l_wrapper.UnregisterNotificationHandler(5, &l_equal, &l_handler, &l_status);
    EXPECT_EQ(l_status.code, 0);
    l_wrapper.SetAttribute(m_chassis, 260, uint32_t(4), &l_status);
    l_wrapper.FlushNotificationQueue(&l_status);
    EXPECT_EQ(l_handler.events().size(), 1u) << "nothing after unregistering";
    // The registration is gone, so a second attempt is refused. This comes last because l_status
    // now holds an error.
    l_wrapper.UnregisterNotificationHandler(5, &l_equal, &l_handler, &l_status);
    expectPlace(l_status, kQzPxiCfgApiErrNotFound, 270);
}

TEST_F(CfgApiWrapper, TrampolineReachesOnlyItsHandler) {
    tRecorder l_first;
    tRecorder l_second;
    // Made by hand, so the trampoline can be called directly, before any wrapper or session
    // exists.
    tCfgApiNotification l_record{kQzPxiCfgApiAttributesChanged, 0, 77, 0x10, 0};
    // The cast passes the address of the interface and not of the recorder; the two need not be
    // equal, which matters when a pointer travels without its type.
    cCfgApiWrapper::notificationTrampoline(&l_record, static_cast<iNotificationHandler*>(&l_first));
    ASSERT_EQ(l_first.addresses.size(), 1u);
    EXPECT_EQ(l_first.addresses[0], &l_record) << "the library's record, not a copy";
    EXPECT_EQ(l_first.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(l_second.seen.empty());
    // Nothing is expected beyond returning normally.
    cCfgApiWrapper::notificationTrampoline(&l_record, nullptr); // nothing to reach

    // Through the library: two registrations of one kind, each reached by its own items.
    cCfgApiWrapper& l_wrapper = open();
    const tCfgApiNotificationFilter l_chassis = {m_chassis, 0xFFFFFFFF, 0};
    const tCfgApiNotificationFilter l_pxi1 = {m_pxi1, 0xFFFFFFFF, 0};
    tStatus l_status;
    l_wrapper.RegisterNotificationHandler(5, &l_chassis, &l_first, &l_status);
    l_wrapper.RegisterNotificationHandler(5, &l_pxi1, &l_second, &l_status);
    ASSERT_EQ(qzsim_notify(kLib, 5, m_pxi1), kQzSimOk);
    l_wrapper.FlushNotificationQueue(&l_status);
    // The one event is still that of the direct call above; the notification for pxi1 did not
    // match the filter on the chassis.
    EXPECT_EQ(l_first.events().size(), 1u);
    EXPECT_EQ(l_second.events(), (std::vector<std::pair<uint32_t, uint64_t>>{{5, m_pxi1}}));
    l_wrapper.UnregisterNotificationHandler(5, &l_chassis, &l_first, &l_status);
    l_wrapper.UnregisterNotificationHandler(5, &l_pxi1, &l_second, &l_status);
    EXPECT_EQ(l_status.code, 0);
}

// Throws what it is given, after noting the call.
struct tThrowingHandler : iNotificationHandler {
    // Must be set before the first notification, as calling an empty std::function throws an
    // exception of its own.
    std::function<void()> raise;
    // Atomic because the library's thread counts while the test thread reads.
    std::atomic<uint32_t> calls{0};

    void onNotification(const tCfgApiNotification*) override {
        ++calls;
        raise();
    }
};

// What the debugger output received while it lives.
class tCapturedTrace {
public:
    tCapturedTrace() {
        // The hook keeps the address of this object, so it must be removed before the object goes.
        qzplat::setDebugOutputHook([this](const char* a_pText) {
            // Trace text can come from the library's thread as well as from the test's.
            std::lock_guard l_guard(m_lock);
            m_text += a_pText;
        });
    }
    ~tCapturedTrace() { qzplat::setDebugOutputHook({}); }
    // A copy would not be known to the hook, yet its destructor would remove the hook that feeds
    // the original.
    tCapturedTrace(const tCapturedTrace&) = delete;
    tCapturedTrace& operator=(const tCapturedTrace&) = delete;

    std::string text() {
        std::lock_guard l_guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

TEST_F(CfgApiWrapper, TrampolineKeepsEveryExceptionOfTheHandlerFromTheLibrary) {
    tCapturedTrace l_trace;
    tThrowingHandler l_handler;
    tCfgApiNotification l_record{kQzPxiCfgApiAttributesChanged, 0, 77, 0x10, 0};
    // The three cases cover a standard exception with a message, a thrown value that is no
    // exception class and so has no message, and an exception whose text comes from the standard
    // library.
    const std::pair<std::function<void()>, const char*> l_cases[] = {
        {[] { throw std::runtime_error("boom"); }, "its handler threw boom\n"},
        {[] { throw 7; }, "its handler threw an unknown exception\n"},
        {[] { throw std::bad_alloc(); }, "its handler threw std::bad_alloc\n"},
    };
    for (const auto& [l_raise, l_pSaid] : l_cases) {
        SCOPED_TRACE(l_pSaid);
        l_handler.raise = l_raise;
        EXPECT_NO_THROW(cCfgApiWrapper::notificationTrampoline(
            &l_record, static_cast<iNotificationHandler*>(&l_handler)));
        // The captured text grows from case to case, but the messages differ, so finding one
        // proves that this case wrote it.
        EXPECT_NE(l_trace.text().find("notification of kind 5 dropped: " + std::string(l_pSaid)),
                  std::string::npos)
            << l_trace.text();
    }

    // Through the library's own thread, which goes on delivering.
    cCfgApiWrapper& l_wrapper = open();
    tRecorder l_after;
    // Changed while the handler is not registered, so no callback can be reading it at the same
    // time.
    l_handler.raise = [] { throw std::logic_error("from the library's thread"); };
    tStatus l_status;
    // Without a filter the registration hears of this kind for both chassis1 and pxi1.
    l_wrapper.RegisterNotificationHandler(5, nullptr, &l_handler, &l_status);
    ASSERT_EQ(qzsim_notify(kLib, 5, m_chassis), kQzSimOk);
    l_wrapper.FlushNotificationQueue(&l_status);
    l_wrapper.UnregisterNotificationHandler(5, nullptr, &l_handler, &l_status);
    l_wrapper.RegisterNotificationHandler(5, nullptr, &l_after, &l_status);
    ASSERT_EQ(qzsim_notify(kLib, 5, m_pxi1), kQzSimOk);
    l_wrapper.FlushNotificationQueue(&l_status);
    l_wrapper.UnregisterNotificationHandler(5, nullptr, &l_after, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // Three direct calls of the trampoline and one through the library.
    EXPECT_EQ(l_handler.calls.load(), 4u);
    // Only pxi1 appears, as the chassis was announced before this handler was registered. That it
    // arrives at all shows the library's thread outlived the exception.
    EXPECT_EQ(l_after.events(), (std::vector<std::pair<uint32_t, uint64_t>>{{5, m_pxi1}}));
    EXPECT_NE(l_trace.text().find("its handler threw from the library's thread\n"),
              std::string::npos)
        << l_trace.text();
}

// A handler that notes any callback that starts after its unregistration returned. Its plain
// counter is written by the callbacks and read by the test thread without a lock: a callback
// running after Unregister returns is a data race that ThreadSanitizer reports, and one after the
// handler is deleted a use after free.
struct tGuardedHandler : iNotificationHandler {
    std::atomic<bool> unregistered{false};
    std::atomic<uint32_t> late{0};
    std::atomic<uint32_t> started{0};
    uint32_t plain = 0;

    void onNotification(const tCfgApiNotification*) override {
        if (unregistered.load()) {
            ++late;
        }
        ++started;
        ++plain;
        // Giving up the processor inside the callback makes it likelier that an unregistration
        // overlaps with a running one.
        std::this_thread::yield();
    }
};

TEST_F(CfgApiWrapper, NoCallbackAfterUnregisterReturns) {
    cCfgApiWrapper& l_wrapper = open();
    // Whether a callback is running at the moment of unregistering depends on timing, so the
    // attempt is repeated, each time with a new handler.
    for (int l_round = 0; l_round < 20; ++l_round) {
        auto l_pHandler = std::make_unique<tGuardedHandler>();
        tStatus l_status;
        l_wrapper.RegisterNotificationHandler(5, nullptr, l_pHandler.get(), &l_status);
        ASSERT_EQ(l_status.code, 0);
        // Queued before the second thread starts, so the flush below has at least one notification
        // to deliver, however late that thread gets going.
        ASSERT_EQ(qzsim_notify(kLib, 5, m_chassis), kQzSimOk);
        std::atomic<bool> l_stop{false};
        // Keeps notifications coming during the unregistration and the deletion; its results are
        // ignored, as only the pressure matters.
        std::thread l_notifier([&] {
            while (!l_stop.load()) {
                qzsim_notify(kLib, 5, m_chassis);
                std::this_thread::yield();
            }
        });
        l_wrapper.FlushNotificationQueue(&l_status);
        ASSERT_GT(l_pHandler->started.load(), 0u);

        // This has to wait for a callback already in progress. If it returned earlier, the flag
        // set next, the unlocked read of plain and the later deletion would all race with that
        // callback.
        l_wrapper.UnregisterNotificationHandler(5, nullptr, l_pHandler.get(), &l_status);
        l_pHandler->unregistered = true;
        EXPECT_GT(l_pHandler->plain, 0u);
        // Deliveries go on while the handler is released.
        ASSERT_EQ(qzsim_notify(kLib, 5, m_chassis), kQzSimOk);
        // Gives a callback that was wrongly still possible the time to arrive before late is read.
        l_wrapper.FlushNotificationQueue(&l_status);
        EXPECT_EQ(l_pHandler->late.load(), 0u);
        l_pHandler.reset();
        // One more delivery after the deletion: a registration that had survived would now reach
        // freed memory.
        ASSERT_EQ(qzsim_notify(kLib, 5, m_chassis), kQzSimOk);
        l_wrapper.FlushNotificationQueue(&l_status);
        l_stop = true;
        // The thread refers to l_stop, which belongs to this round, so it must have ended before
        // the round does.
        l_notifier.join();
        EXPECT_EQ(l_status.code, 0);
    }
}

} // namespace
