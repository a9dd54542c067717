// The simulated configuration library, linked into this test (never loaded by the test itself).
#include "deps/include/qzpxicfgapi.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the simulated configuration library's entry points against a small machine with two
// chassis. The fixture loads the machine and opens a session, and its helpers read lists and
// attributes in two steps, first the size and then the data. Notifications take a longer path: a
// change or qzsim_notify queues them, a library thread runs the registered callbacks, and a flush
// waits for them, so tests flush before they look at what a callback recorded. The later tests
// cover threads: callbacks that call back into the library, unregistering while one runs, and
// closing a session with work queued.
constexpr const char* kLib = "qzpxicfgapi.dll";

// Attribute names are ids in decimal, and the section's own attributes answer for item 0. The
// items form a tree by parent: chassis1 holds controller and slot2, slot2 holds dmm, and pxi1
// stands alone. Their order here is the order lists and notifications use. The flags are bits, and
// slot2 has none on purpose, so no mask can find it. The five bytes of dmm's 262 are the text AB
// with three zero bytes.
const char* const kMachine = R"({"sections": {"qzpxicfgapi.dll": {
  "attributes": {"3": 7},
  "items": [
    {"name": "chassis1", "flags": 2, "attributes": {"260": 1, "282": "PXIChassis1",
      "257": "QZ PXIe-1092", "289": {"u64": "0x123456789"}, "buses": {"bytes": "0a0b"}}},
    {"name": "controller", "flags": 16, "parent": "chassis1", "attributes": {
      "282": "Controller", "bus": 0, "device": 31, "function": 4}},
    {"name": "slot2", "flags": 0, "parent": "chassis1"},
    {"name": "dmm", "flags": 512, "parent": "slot2", "attributes": {
      "282": "PXI1Slot2", "262": {"bytes": "4142000000"}}},
    {"name": "pxi1", "flags": 1, "attributes": {"277": 2}}
  ]}}})";

// The machine gives its items no handles, so tests look them up by name.
class QzPxiCfgApiSim : public ::testing::Test {
protected:
    // Loads the machine first, as the session is to work on it. If either step fails, the test's
    // body does not run.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        ASSERT_EQ(QzPxiCfgApi_Initialize(&m_session), kQzPxiCfgApiSuccess);
    }
    // The session is closed before the reset, while the simulator still has the state the test
    // left. A session of 0 means that SetUp did not get that far.
    void TearDown() override {
        if (m_session != 0) {
            EXPECT_EQ(QzPxiCfgApi_Finalize(m_session), kQzPxiCfgApiSuccess);
        }
        qzsim_reset();
    }

    uint64_t item(const char* a_name) { return qzsim_itemHandle(kLib, a_name); }

    // Asks for the count first and then for the items, in the machine's order. A mask that matches
    // nothing succeeds on the first call, and the second then runs with an empty buffer.
    std::vector<uint64_t> list(uint32_t a_flags) {
        uint32_t l_count = 0;
        const int32_t l_query = QzPxiCfgApi_GetComponentList(m_session, a_flags, nullptr, &l_count);
        EXPECT_EQ(l_query, l_count == 0 ? kQzPxiCfgApiSuccess : kQzPxiCfgApiErrBufferTooSmall);
        std::vector<uint64_t> l_items(l_count);
        EXPECT_EQ(QzPxiCfgApi_GetComponentList(m_session, a_flags, l_items.data(), &l_count),
                  kQzPxiCfgApiSuccess);
        EXPECT_EQ(l_count, l_items.size());
        return l_items;
    }

    // Returns the reported bytes including the terminator, so PXIChassis1 comes back as 12
    // characters and not 11. The first call must answer too small, so an attribute that is missing
    // fails here and is not taken for an empty text.
    std::string text(uint64_t a_item, uint32_t a_id) {
        uint32_t l_size = 0;
        EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, a_item, a_id, nullptr, &l_size),
                  kQzPxiCfgApiErrBufferTooSmall);
        std::string l_buffer(l_size, 'x');
        EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, a_item, a_id, l_buffer.data(), &l_size),
                  kQzPxiCfgApiSuccess);
        return l_buffer;
    }

    // Starts at 7, which is neither of the two answers, so an output that was not written cannot
    // pass for one.
    uint32_t locked(uint64_t a_item) {
        uint32_t l_value = 7;
        uint32_t l_size = sizeof l_value;
        EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, a_item, 266, &l_value, &l_size),
                  kQzPxiCfgApiSuccess);
        return l_value;
    }

    qztest::TempFolder m_folder;
    // 0 stands for no session, and the library refuses it as one.
    uint64_t m_session = 0;
};

// Records the notifications of one or more registrations.
struct tRecorder {
    // Guards both vectors, as the callbacks fill them on a library thread while the test's thread
    // reads them.
    std::mutex lock;
    std::vector<tQzPxiCfgApiNotification> seen;
    std::vector<std::thread::id> threads;

    // The context passed at registration must be the recorder's address. Being static, it has the
    // plain function type that the library takes, and one recorder can serve several
    // registrations.
    static void callback(tQzPxiCfgApiNotification* a_pRecord, void* a_pContext) {
        tRecorder& l_self = *static_cast<tRecorder*>(a_pContext);
        std::lock_guard l_guard(l_self.lock);
        l_self.seen.push_back(*a_pRecord);
        l_self.threads.push_back(std::this_thread::get_id());
        a_pRecord->kind = 0; // the next registrant gets its own copy
    }
    // Gives the kinds and items seen since the last call and forgets them, so a test can check one
    // step at a time. The thread ids are kept. Flush first, or notifications still in the queue
    // are missed.
    std::vector<std::pair<uint32_t, uint64_t>> events() {
        std::lock_guard l_guard(lock);
        std::vector<std::pair<uint32_t, uint64_t>> l_events;
        for (const tQzPxiCfgApiNotification& l_record : seen) {
            l_events.emplace_back(l_record.kind, l_record.item);
        }
        seen.clear();
        return l_events;
    }
};

// Every call in the table must look at the session before its other arguments, some of which are
// null or do not fit the item.
TEST_F(QzPxiCfgApiSim, RefusesUnknownAndClosedSessions) {
    uint64_t l_other = 0;
    ASSERT_EQ(QzPxiCfgApi_Initialize(&l_other), kQzPxiCfgApiSuccess);
    EXPECT_NE(l_other, m_session);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    ASSERT_EQ(QzPxiCfgApi_Finalize(l_other), kQzPxiCfgApiSuccess);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
    EXPECT_EQ(QzPxiCfgApi_Initialize(nullptr), kQzPxiCfgApiErrInvalidArgument);

    // The calls share these outputs, since the result codes are what is checked.
    uint64_t l_handle = 0;
    uint32_t l_count = 0;
    uint8_t l_byte = 0;
    int32_t l_status = 0;
    const uint64_t l_chassis = item("chassis1");
    // A session that has been closed, zero and a number that was not handed out must be refused
    // alike.
    for (const uint64_t l_session : {l_other, uint64_t(0), uint64_t(12345)}) {
        const int32_t l_results[] = {
            QzPxiCfgApi_Finalize(l_session),
            QzPxiCfgApi_ReenumerateSystem(l_session),
            QzPxiCfgApi_RegisterNotificationHandler(l_session, 3, nullptr, tRecorder::callback,
                                                    nullptr),
            QzPxiCfgApi_UnregisterNotificationHandler(l_session, 3, nullptr, tRecorder::callback,
                                                      nullptr),
            QzPxiCfgApi_FlushNotificationQueue(l_session),
            QzPxiCfgApi_GetComponentCount(l_session, 3, &l_count),
            QzPxiCfgApi_GetComponentList(l_session, 3, nullptr, &l_count),
            QzPxiCfgApi_GetChassisOrControllerRoot(l_session, l_chassis, &l_handle),
            QzPxiCfgApi_GetController(l_session, &l_handle),
            QzPxiCfgApi_GetControllerFromChassis(l_session, l_chassis, &l_handle),
            QzPxiCfgApi_GetDeviceBusDevFunc(l_session, l_chassis, &l_byte, &l_byte, &l_byte),
            QzPxiCfgApi_GetChassis(l_session, 1, &l_handle),
            QzPxiCfgApi_GetContainingChassis(l_session, l_chassis, &l_handle),
            QzPxiCfgApi_IdentifyPxi1Chassis(l_session, l_chassis, "", ""),
            QzPxiCfgApi_GetContainedPeripherals(l_session, l_chassis, nullptr, &l_count),
            QzPxiCfgApi_GetChassisBusList(l_session, l_chassis, nullptr, &l_count),
            QzPxiCfgApi_GetAttribute(l_session, l_chassis, 260, &l_count, &l_count),
            QzPxiCfgApi_SetAttribute(l_session, l_chassis, 260, &l_count),
            QzPxiCfgApi_GetLastStatus(l_session, &l_status),
            QzPxiCfgApi_ClearStatus(l_session),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            // The index follows the table's order from 0, so "entry 0" is Finalize.
            EXPECT_EQ(l_results[l_i], kQzPxiCfgApiErrNoSession) << "entry " << l_i;
        }
    }
}

TEST_F(QzPxiCfgApiSim, ListsItemsByFlagMaskWithTheSizeProtocol) {
    const uint64_t l_chassis1 = item("chassis1");
    const uint64_t l_pxi1 = item("pxi1");
    // Mask 3 matches two items, chassis1 with flag 2 and pxi1 with flag 1, and there is room for
    // one.
    uint32_t l_count = 1;
    uint64_t l_one = 0;
    EXPECT_EQ(QzPxiCfgApi_GetComponentList(m_session, 3, &l_one, &l_count),
              kQzPxiCfgApiErrBufferTooSmall);
    EXPECT_EQ(l_count, 2u);
    EXPECT_EQ(l_one, 0u) << "nothing written into a buffer that is too small";

    // An item matches if it shares at least one bit with the mask. 0x14 is 16 and 4, so it finds
    // the controller with its 16. Even the mask with all bits set leaves out slot2, whose flags
    // are 0.
    const struct {
        uint32_t mask;
        std::vector<uint64_t> expected;
    } l_cases[] = {
        {3, {l_chassis1, l_pxi1}},
        {0x14, {item("controller")}},
        {512, {item("dmm")}},
        {0xFFFFFFFF, {l_chassis1, item("controller"), item("dmm"), l_pxi1}},
        {0x40, {}},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(list(l_case.mask), l_case.expected) << l_case.mask;
        // The separate count has to agree with the list for the same mask.
        ASSERT_EQ(QzPxiCfgApi_GetComponentCount(m_session, l_case.mask, &l_count),
                  kQzPxiCfgApiSuccess);
        EXPECT_EQ(l_count, l_case.expected.size());
    }
    l_count = 0;
    EXPECT_EQ(QzPxiCfgApi_GetComponentList(m_session, 0x40, nullptr, &l_count), kQzPxiCfgApiSuccess)
        << "an empty list needs no buffer";
    EXPECT_EQ(QzPxiCfgApi_GetComponentList(m_session, 3, nullptr, nullptr),
              kQzPxiCfgApiErrInvalidArgument);
}

TEST_F(QzPxiCfgApiSim, ReadsAttributesWithTheSizeProtocol) {
    const uint64_t l_chassis = item("chassis1");
    EXPECT_EQ(text(l_chassis, 282), std::string("PXIChassis1\0", 12));

    // Four bytes where twelve are needed: the size is corrected to 12 and the old text must
    // survive.
    char l_small[4] = "abc";
    uint32_t l_size = sizeof l_small;
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 282, l_small, &l_size),
              kQzPxiCfgApiErrBufferTooSmall);
    EXPECT_EQ(l_size, 12u);
    EXPECT_STREQ(l_small, "abc");

    // A value whose reported size exceeds its text.
    EXPECT_EQ(text(item("dmm"), 262), std::string("AB\0\0\0", 5));

    // A plain number in the machine text is stored as 4 bytes, and the u64 form as 8. The reported
    // size tells the reader which it is.
    uint32_t l_number = 0;
    l_size = sizeof l_number;
    ASSERT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 260, &l_number, &l_size),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_number, 1u);
    EXPECT_EQ(l_size, 4u);
    uint64_t l_wide = 0;
    l_size = sizeof l_wide;
    ASSERT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 289, &l_wide, &l_size),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_wide, 0x123456789u);
    // A wide value is not cut down to fit 4 bytes; the call fails and reports 8.
    l_size = 4;
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 289, &l_number, &l_size),
              kQzPxiCfgApiErrBufferTooSmall);
    EXPECT_EQ(l_size, 8u);
    l_size = sizeof l_wide;
    // The machine text has no 290, yet an item answers that the value is absent, while for 999
    // further down it answers that there is no such attribute. Callers can tell a known attribute
    // without a value from an unknown one.
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 290, &l_wide, &l_size),
              kQzPxiCfgApiErrValueAbsent)
        << "a port without a link";
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, 0, 290, &l_wide, &l_size),
              kQzPxiCfgApiErrAttributeNotFound)
        << "the system has no ports";

    l_size = sizeof l_number;
    ASSERT_EQ(QzPxiCfgApi_GetAttribute(m_session, 0, 3, &l_number, &l_size), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_number, 7u) << "item 0 holds the system attributes";
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 999, &l_number, &l_size),
              kQzPxiCfgApiErrAttributeNotFound);
    // Item 0 is special, but another unknown handle is an error of its own.
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, 777, 260, &l_number, &l_size),
              kQzPxiCfgApiErrNotFound);
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 260, &l_number, nullptr),
              kQzPxiCfgApiErrInvalidArgument);
}

TEST_F(QzPxiCfgApiSim, KindFlagsAreTheItemsFlagsUnlessTheItemGivesThem) {
    // Sets the output to a pattern that no item has as flags, so a value that was not written
    // cannot pass. The size must read 4 after a failure too.
    const auto l_kindFlags = [&](uint64_t a_item, uint32_t& a_rFlags) {
        a_rFlags = 0xDEADBEEF;
        uint32_t l_size = sizeof a_rFlags;
        const int32_t l_result =
            QzPxiCfgApi_GetAttribute(m_session, a_item, 258, &a_rFlags, &l_size);
        EXPECT_EQ(l_size, 4u);
        return l_result;
    };
    // Slot2 matters most here: flags of 0 are a proper answer and not a missing attribute.
    const struct {
        const char* item;
        uint32_t flags;
    } l_cases[] = {{"chassis1", 2}, {"controller", 16}, {"slot2", 0}, {"dmm", 512}, {"pxi1", 1}};
    for (const auto& l_case : l_cases) {
        uint32_t l_flags = 0;
        ASSERT_EQ(l_kindFlags(item(l_case.item), l_flags), kQzPxiCfgApiSuccess) << l_case.item;
        EXPECT_EQ(l_flags, l_case.flags) << l_case.item;
    }

    // An item that gives the attribute answers its own value; its flags stay what lists use.
    const uint32_t l_given = 0x22;
    // 0x22 differs from the item's flags of 1, so the two sources can be told apart.
    ASSERT_EQ(qzsim_setAttribute(kLib, "pxi1", "258", kQzSimU32, &l_given, 4), kQzSimOk);
    uint32_t l_flags = 0;
    ASSERT_EQ(l_kindFlags(item("pxi1"), l_flags), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_flags, 0x22u);
    // The new value has the bit 0x20, so a list that went by the attribute would find pxi1. Its
    // flags are still 1, and the list is empty.
    EXPECT_EQ(list(0x20), std::vector<uint64_t>());

    // The value derived from the flags follows the size protocol like a stored one.
    uint32_t l_size = 2;
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, item("chassis1"), 258, &l_flags, &l_size),
              kQzPxiCfgApiErrBufferTooSmall);
    EXPECT_EQ(l_size, 4u);
    EXPECT_EQ(l_kindFlags(0, l_flags), kQzPxiCfgApiErrAttributeNotFound) << "the system has none";
    EXPECT_EQ(l_kindFlags(777, l_flags), kQzPxiCfgApiErrNotFound);
}

TEST_F(QzPxiCfgApiSim, AnswersContainmentQueries) {
    const uint64_t l_chassis = item("chassis1");
    const uint64_t l_controller = item("controller");
    const uint64_t l_dmm = item("dmm");
    uint64_t l_out = 0;
    // A chassis counts as its own container and its own root. Dmm gets there in two steps, through
    // slot2, so the whole chain of parents is followed.
    for (const uint64_t l_inside : {l_chassis, l_controller, l_dmm}) {
        ASSERT_EQ(QzPxiCfgApi_GetContainingChassis(m_session, l_inside, &l_out),
                  kQzPxiCfgApiSuccess);
        EXPECT_EQ(l_out, l_chassis);
        ASSERT_EQ(QzPxiCfgApi_GetChassisOrControllerRoot(m_session, l_inside, &l_out),
                  kQzPxiCfgApiSuccess);
        EXPECT_EQ(l_out, l_chassis);
    }
    ASSERT_EQ(QzPxiCfgApi_GetControllerFromChassis(m_session, l_chassis, &l_out),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_out, l_controller);
    // Two kinds of failure: pxi1 is a chassis without a controller, so nothing is found, while dmm
    // is not a chassis and is a wrong argument.
    EXPECT_EQ(QzPxiCfgApi_GetControllerFromChassis(m_session, item("pxi1"), &l_out),
              kQzPxiCfgApiErrNotFound);
    EXPECT_EQ(QzPxiCfgApi_GetControllerFromChassis(m_session, l_dmm, &l_out),
              kQzPxiCfgApiErrInvalidArgument);
    ASSERT_EQ(QzPxiCfgApi_GetController(m_session, &l_out), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_out, l_controller);
    ASSERT_EQ(QzPxiCfgApi_GetChassis(m_session, 1, &l_out), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_out, l_chassis);
    // Pxi1 is a second chassis, yet 2 finds nothing, so the number is not a position in the list
    // of chassis.
    EXPECT_EQ(QzPxiCfgApi_GetChassis(m_session, 2, &l_out), kQzPxiCfgApiErrNotFound);

    // 9 is none of the expected 0, 31 and 4, so an output left unwritten would show.
    uint8_t l_bus = 9, l_device = 9, l_function = 9;
    ASSERT_EQ(
        QzPxiCfgApi_GetDeviceBusDevFunc(m_session, l_controller, &l_bus, &l_device, &l_function),
        kQzPxiCfgApiSuccess);
    EXPECT_EQ(std::vector<int>({l_bus, l_device, l_function}), std::vector<int>({0, 31, 4}));
    // The machine gives dmm no bus, device or function.
    EXPECT_EQ(QzPxiCfgApi_GetDeviceBusDevFunc(m_session, l_dmm, &l_bus, &l_device, &l_function),
              kQzPxiCfgApiErrAttributeNotFound);

    uint32_t l_count = 0;
    // Dmm is found although it sits below slot2 and not directly in the chassis. The slot and the
    // controller are not counted as peripherals.
    ASSERT_EQ(QzPxiCfgApi_GetContainedPeripherals(m_session, l_chassis, nullptr, &l_count),
              kQzPxiCfgApiErrBufferTooSmall);
    std::vector<uint64_t> l_peripherals(l_count);
    ASSERT_EQ(
        QzPxiCfgApi_GetContainedPeripherals(m_session, l_chassis, l_peripherals.data(), &l_count),
        kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_peripherals, std::vector<uint64_t>({l_dmm}));

    // The machine's bytes 0a and 0b, one bus number each.
    uint8_t l_buses[2] = {};
    l_count = 2;
    ASSERT_EQ(QzPxiCfgApi_GetChassisBusList(m_session, l_chassis, l_buses, &l_count),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(std::vector<int>({l_buses[0], l_buses[1]}), std::vector<int>({10, 11}));
    // Pxi1 has no bus list, and that reads as an empty one, not as a missing attribute.
    l_count = 0;
    EXPECT_EQ(QzPxiCfgApi_GetChassisBusList(m_session, item("pxi1"), nullptr, &l_count),
              kQzPxiCfgApiSuccess);
}

TEST_F(QzPxiCfgApiSim, ReenumerationAnnouncesAddedRemovedAndChangedItems) {
    tRecorder l_recorder;
    // Kind 3 announces an added item, 4 a removed one and 6 a changed one.
    for (const uint32_t l_kind : {3u, 4u, 6u}) {
        ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, l_kind, nullptr,
                                                          tRecorder::callback, &l_recorder),
                  kQzPxiCfgApiSuccess);
    }
    // A session's first enumeration has nothing to compare with, so it announces all five items as
    // added, in the machine's order. The flush makes sure the callbacks are done before the events
    // are read.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    using tEvents = std::vector<std::pair<uint32_t, uint64_t>>;
    const uint64_t l_chassis = item("chassis1");
    const uint64_t l_dmm = item("dmm");
    EXPECT_EQ(l_recorder.events(), (tEvents{{3, l_chassis},
                                            {3, item("controller")},
                                            {3, item("slot2")},
                                            {3, l_dmm},
                                            {3, item("pxi1")}}));
    for (const std::thread::id& l_thread : l_recorder.threads) {
        // Callbacks run on a thread of the library and not inside the call that caused them, so
        // whatever they touch needs a lock or an atomic.
        EXPECT_NE(l_thread, std::this_thread::get_id());
    }

    // Compares with what the last enumeration saw, so an unchanged machine announces nothing.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_TRUE(l_recorder.events().empty()) << "nothing changed";

    // The handle was looked up before the removal and still names the item in its notification.
    // The three changes are collected and announced by the next enumeration.
    ASSERT_EQ(qzsim_removeItem(kLib, "dmm"), kQzSimOk);
    uint64_t l_new = 0;
    ASSERT_EQ(qzsim_addItem(kLib, R"({"name": "scope", "flags": 1024, "parent": "slot2"})", &l_new),
              kQzSimOk);
    const uint32_t l_number = 5;
    ASSERT_EQ(qzsim_setAttribute(kLib, "chassis1", "260", kQzSimU32, &l_number, 4), kQzSimOk);
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    // The removal comes first, then the changed chassis and then the new item, although the new
    // item was added before the chassis changed.
    EXPECT_EQ(l_recorder.events(), (tEvents{{4, l_dmm}, {6, l_chassis}, {3, l_new}}));
}

TEST_F(QzPxiCfgApiSim, FiltersMatchItemAndFlagMask) {
    const uint64_t l_controller = item("controller");
    // A notification must pass both parts of a filter: an item of 0 lets every item through, and
    // the mask needs a bit in common with the item's flags. Chassis1 with mask 0x14 gets nothing,
    // as its flags are 2. The mask with all bits set is not the same as no filter: without one
    // slot2 is announced too, whose flags are 0.
    const struct {
        bool hasFilter;
        tQzPxiCfgApiNotificationFilter filter;
        std::vector<uint64_t> expected;
    } l_cases[] = {
        {false, {}, {item("chassis1"), l_controller, item("slot2"), item("dmm"), item("pxi1")}},
        {true, {0, 0xFFFFFFFF, 0}, {item("chassis1"), l_controller, item("dmm"), item("pxi1")}},
        {true, {l_controller, 0xFFFFFFFF, 0}, {l_controller}},
        {true, {0, 0x14, 0}, {l_controller}},
        {true, {item("chassis1"), 0x14, 0}, {}},
    };
    // A new session for each case makes its first enumeration announce the whole machine again; in
    // a shared session the later cases would see no changes.
    for (const auto& l_case : l_cases) {
        uint64_t l_session = 0;
        ASSERT_EQ(QzPxiCfgApi_Initialize(&l_session), kQzPxiCfgApiSuccess);
        tRecorder l_recorder;
        ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(
                      l_session, 3, l_case.hasFilter ? &l_case.filter : nullptr,
                      tRecorder::callback, &l_recorder),
                  kQzPxiCfgApiSuccess);
        ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(l_session), kQzPxiCfgApiSuccess);
        ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(l_session), kQzPxiCfgApiSuccess);
        std::vector<uint64_t> l_items;
        for (const auto& [l_kind, l_item] : l_recorder.events()) {
            l_items.push_back(l_item);
        }
        EXPECT_EQ(l_items, l_case.expected)
            << l_case.filter.item << " " << l_case.filter.itemTypeMask;
        // The registration points to this round's recorder, so the session has to be closed before
        // the recorder goes out of scope.
        ASSERT_EQ(QzPxiCfgApi_Finalize(l_session), kQzPxiCfgApiSuccess);
    }
}

TEST_F(QzPxiCfgApiSim, SetAttributeStoresAndNotifiesOnce) {
    const uint64_t l_chassis = item("chassis1");
    tRecorder l_recorder;
    // Runs before the handlers are registered, so the session knows the machine and the later
    // enumeration has something to compare with.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    // Limits both registrations to the chassis, so what is recorded concerns that item alone.
    const tQzPxiCfgApiNotificationFilter l_filter{l_chassis, 0xFFFFFFFF, 0};
    // Kind 5 announces an attribute set through the library, 6 a change found by an enumeration.
    // Listening for both shows whether one change is reported twice.
    for (const uint32_t l_kind : {5u, 6u}) {
        ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, l_kind, &l_filter,
                                                          tRecorder::callback, &l_recorder),
                  kQzPxiCfgApiSuccess);
    }
    const uint32_t l_number = 3;
    // SetAttribute takes no size: the value is read according to what the attribute already is.
    // 260 is a number, 282 a text that may change its length, and 4000 does not exist yet and is
    // created.
    ASSERT_EQ(QzPxiCfgApi_SetAttribute(m_session, l_chassis, 260, &l_number), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_SetAttribute(m_session, l_chassis, 282, "Renamed"), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_SetAttribute(m_session, l_chassis, 4000, &l_number), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    using tEvents = std::vector<std::pair<uint32_t, uint64_t>>;
    // One notification for each of the three calls, and none of kind 6.
    EXPECT_EQ(l_recorder.events(), (tEvents{{5, l_chassis}, {5, l_chassis}, {5, l_chassis}}));

    uint32_t l_value = 0;
    uint32_t l_size = sizeof l_value;
    ASSERT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 260, &l_value, &l_size),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_value, 3u);
    EXPECT_EQ(text(l_chassis, 282), std::string("Renamed\0", 8));
    l_size = sizeof l_value;
    ASSERT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 4000, &l_value, &l_size),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_size, 4u) << "a new attribute is a u32";

    // The library announced its own changes: a re-enumeration finds nothing.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_TRUE(l_recorder.events().empty());
    // An unknown item and a null value are refused with different errors.
    EXPECT_EQ(QzPxiCfgApi_SetAttribute(m_session, 777, 260, &l_number), kQzPxiCfgApiErrNotFound);
    EXPECT_EQ(QzPxiCfgApi_SetAttribute(m_session, l_chassis, 260, nullptr),
              kQzPxiCfgApiErrInvalidArgument);
}

TEST_F(QzPxiCfgApiSim, IdentifiesOnlyPxi1Chassis) {
    const uint64_t l_pxi1 = item("pxi1");
    tRecorder l_recorder;
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, nullptr, tRecorder::callback,
                                                      &l_recorder),
              kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_IdentifyPxi1Chassis(m_session, l_pxi1, "Carvell", "QZ PXI-1042"),
              kQzPxiCfgApiSuccess);
    // The first text ends up in attribute 256 and the second in 257, both stored with their
    // terminators.
    EXPECT_EQ(text(l_pxi1, 256), std::string("Carvell\0", 8));
    EXPECT_EQ(text(l_pxi1, 257), std::string("QZ PXI-1042\0", 12));
    EXPECT_EQ(locked(l_pxi1), 0u);
    ASSERT_EQ(QzPxiCfgApi_IdentifyPxi1Chassis(m_session, l_pxi1, "", ""), kQzPxiCfgApiSuccess);
    uint32_t l_size = 0;
    // After the second call the attribute is gone altogether; it does not stay behind as a text of
    // length 0.
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_pxi1, 257, nullptr, &l_size),
              kQzPxiCfgApiErrAttributeNotFound);
    EXPECT_EQ(locked(l_pxi1), 1u) << "an unidentified chassis reads as locked";
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    // Each of the two calls concerns two attributes but sends one notification.
    EXPECT_EQ(l_recorder.events().size(), 2u);

    // Chassis1 is a chassis too, but its flags are 2 and not 1, so it cannot be identified this
    // way.
    EXPECT_EQ(QzPxiCfgApi_IdentifyPxi1Chassis(m_session, item("chassis1"), "a", "b"),
              kQzPxiCfgApiErrInvalidArgument);
    EXPECT_EQ(QzPxiCfgApi_IdentifyPxi1Chassis(m_session, l_pxi1, nullptr, "b"),
              kQzPxiCfgApiErrInvalidArgument);
    tQzSimJournalEntry l_entry{};
    // Stops at the first such call, since later ones have other texts. If there were none, l_entry
    // would hold the journal's last entry and the checks below would fail.
    for (uint32_t l_i = 0; l_i < qzsim_journalCount(); ++l_i) {
        ASSERT_EQ(qzsim_journalEntry(l_i, &l_entry), kQzSimOk);
        if (std::strcmp(l_entry.entry, "QzPxiCfgApi_IdentifyPxi1Chassis") == 0) {
            break;
        }
    }
    // The journal joins the two texts with a bar.
    EXPECT_STREQ(l_entry.detail, "Carvell|QZ PXI-1042");
    EXPECT_EQ(l_entry.handle, l_pxi1);
}

TEST_F(QzPxiCfgApiSim, InjectedNotificationsCarryTheItemsFlags) {
    tRecorder l_recorder;
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 7, nullptr, tRecorder::callback,
                                                      &l_recorder),
              kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 8, nullptr, tRecorder::callback,
                                                      &l_recorder),
              kQzPxiCfgApiSuccess);
    // Reads the steady clock as a bare count, the form in which qzsim_lastCallbackTime answers.
    const auto l_now = [] { return std::chrono::steady_clock::now().time_since_epoch().count(); };
    const int64_t l_before = l_now();
    // Queues a notification without changing the machine. The 16 expected in its flags comes from
    // the item, as the call passes none.
    ASSERT_EQ(qzsim_notify(kLib, 7, item("controller")), kQzSimOk);
    // Item 0 means that the notification concerns no particular item.
    ASSERT_EQ(qzsim_notify(kLib, 8, 0), kQzSimOk);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    // The time of the last callback, on the clock the benchmarks measure with.
    EXPECT_GE(qzsim_lastCallbackTime(kLib), l_before);
    // The callbacks ran between l_before and this reading, because the flush waited for them.
    EXPECT_LE(qzsim_lastCallbackTime(kLib), l_now());
    // A library that has run no callback answers 0.
    EXPECT_EQ(qzsim_lastCallbackTime("qzother.dll"), 0);
    // The records are read directly here, since events() leaves out the flags, so the lock has to
    // be taken by hand.
    std::lock_guard l_guard(l_recorder.lock);
    ASSERT_EQ(l_recorder.seen.size(), 2u);
    EXPECT_EQ(l_recorder.seen[0].kind, 7u);
    EXPECT_EQ(l_recorder.seen[0].item, item("controller"));
    EXPECT_EQ(l_recorder.seen[0].itemTypeFlags, 16u);
    EXPECT_EQ(l_recorder.seen[1].kind, 8u);
    EXPECT_EQ(l_recorder.seen[1].item, 0u);
}

TEST_F(QzPxiCfgApiSim, UnregisterIdentifiesARegistrationByItsValues) {
    tRecorder l_recorder;
    {
        // This filter object is gone when the block ends. The registration must go on working
        // without it, and it is found again later through another object with equal values.
        const tQzPxiCfgApiNotificationFilter l_filter{item("chassis1"), 0xFFFFFFFF, 0};
        ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, &l_filter,
                                                          tRecorder::callback, &l_recorder),
                  kQzPxiCfgApiSuccess);
    }
    const tQzPxiCfgApiNotificationFilter l_other{item("chassis1"), 0xFFFFFFFF, 0};
    // Would let through nearly the same items as no filter, which makes it the closest wrong match
    // for the second registration.
    const tQzPxiCfgApiNotificationFilter l_all{0, 0xFFFFFFFF, 0};
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, nullptr, tRecorder::callback,
                                                      &l_recorder),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, &l_all, tRecorder::callback,
                                                        &l_recorder),
              kQzPxiCfgApiErrNotFound)
        << "no filter is not the filter {0, -1}";
    // Kind, filter, callback and context must all agree. This call has the wrong kind and the next
    // the wrong context; the third fits and succeeds, and its repetition finds nothing left.
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 6, &l_other, tRecorder::callback,
                                                        &l_recorder),
              kQzPxiCfgApiErrNotFound);
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, &l_other, tRecorder::callback,
                                                        nullptr),
              kQzPxiCfgApiErrNotFound);
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, &l_other, tRecorder::callback,
                                                        &l_recorder),
              kQzPxiCfgApiSuccess);
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, &l_other, tRecorder::callback,
                                                        &l_recorder),
              kQzPxiCfgApiErrNotFound);
    // Chassis1 passes both the removed filter and the missing one, so a registration that was
    // still there would give two events.
    ASSERT_EQ(qzsim_notify(kLib, 5, item("chassis1")), kQzSimOk);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_recorder.events().size(), 1u) << "only the registration without a filter is left";
    EXPECT_EQ(QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, nullptr, tRecorder::callback,
                                                        &l_recorder),
              kQzPxiCfgApiSuccess);
    // A registration without a callback is refused at once.
    EXPECT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, nullptr, nullptr, nullptr),
              kQzPxiCfgApiErrInvalidArgument);
}

TEST_F(QzPxiCfgApiSim, CallbacksMayCallTheLibraryAndUnregisterThemselves) {
    struct tState {
        uint64_t session = 0;
        // Atomic because the callback counts on the library's thread while the test reads it on
        // its own. The results are read after a flush.
        std::atomic<int> calls{0};
        int32_t results[3] = {};
    } l_state;
    l_state.session = m_session;
    // The callback needs its own pointer to unregister: keep it in a static.
    static tQzPxiCfgApiCallback s_self = nullptr;
    // A lambda without captures converts to the library's function type. It can use s_self because
    // that is static, and it reaches the state through the context.
    s_self = [](tQzPxiCfgApiNotification* a_pRecord, void* a_p) {
        tState& l_s = *static_cast<tState*>(a_p);
        uint32_t l_size = 0;
        l_s.results[0] =
            QzPxiCfgApi_GetAttribute(l_s.session, a_pRecord->item, 282, nullptr, &l_size);
        // A flush waits for callbacks, so one made inside a callback must return and not wait for
        // the callback it is in.
        l_s.results[1] = QzPxiCfgApi_FlushNotificationQueue(l_s.session);
        // Likewise this must not wait for the callback that is running, although a call from
        // another thread does.
        l_s.results[2] =
            QzPxiCfgApi_UnregisterNotificationHandler(l_s.session, 3, nullptr, s_self, a_p);
        ++l_s.calls;
    };
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 3, nullptr, s_self, &l_state),
              kQzPxiCfgApiSuccess);
    // Queues five additions. The first callback unregisters itself, so the other four must be
    // dropped even though they are already waiting.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_state.calls.load(), 1) << "no callback after it unregistered itself";
    // The first item announced is chassis1, which has a text at 282, so a size query answers too
    // small.
    EXPECT_EQ(l_state.results[0], kQzPxiCfgApiErrBufferTooSmall);
    EXPECT_EQ(l_state.results[1], kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_state.results[2], kQzPxiCfgApiSuccess);
}

TEST_F(QzPxiCfgApiSim, UnregisterWaitsForTheRunningCallback) {
    // Holds the callback open for as long as the test needs. Entered and release are guarded by
    // the lock; finished is atomic, as it is read without it.
    struct tGate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool release = false;
        std::atomic<bool> finished{false};
    } l_gate;
    // Reports that it has started and then waits for the test to release it. The wait gives the
    // lock up, so the test can take it to set release.
    const tQzPxiCfgApiCallback l_blocking = [](tQzPxiCfgApiNotification*, void* a_p) {
        tGate& l_g = *static_cast<tGate*>(a_p);
        std::unique_lock l_lock(l_g.lock);
        l_g.entered = true;
        l_g.changed.notify_all();
        l_g.changed.wait(l_lock, [&] { return l_g.release; });
        l_g.finished = true;
    };
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, nullptr, l_blocking, &l_gate),
              kQzPxiCfgApiSuccess);
    ASSERT_EQ(qzsim_notify(kLib, 5, item("chassis1")), kQzSimOk);
    {
        std::unique_lock l_lock(l_gate.lock);
        // Without this wait, Unregister could run before the callback had started and would have
        // nothing to wait for.
        l_gate.changed.wait(l_lock, [&] { return l_gate.entered; });
    }
    std::atomic<bool> l_returned{false};
    // Needs a thread of its own, as Unregister blocks until the callback ends and the main thread
    // has to stay free to release it.
    std::thread l_unregister([&] {
        EXPECT_EQ(
            QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, nullptr, l_blocking, &l_gate),
            kQzPxiCfgApiSuccess);
        EXPECT_TRUE(l_gate.finished.load()) << "returned while its callback ran";
        l_returned = true;
    });
    // Give a wrong Unregister the chance to return early; the check above does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The gate is still closed, so a correct Unregister cannot have returned, however slow the
    // machine is.
    EXPECT_FALSE(l_returned.load());
    {
        // Changed under the lock, so the callback cannot check the flag and then miss the wake-up.
        std::lock_guard l_guard(l_gate.lock);
        l_gate.release = true;
    }
    l_gate.changed.notify_all();
    l_unregister.join();
    EXPECT_TRUE(l_returned.load());
}

TEST_F(QzPxiCfgApiSim, NoCallbackStartsAfterUnregisterReturns) {
    struct tWatch {
        // True from just before Register until just after Unregister has returned, so a callback
        // that sees false has run too late.
        std::atomic<bool> registered{false};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
    } l_watch;
    const tQzPxiCfgApiCallback l_callback = [](tQzPxiCfgApiNotification*, void* a_p) {
        tWatch& l_w = *static_cast<tWatch*>(a_p);
        // Counts and does not assert, since this runs on the library's thread; the test checks the
        // sum at the end.
        l_w.late += l_w.registered ? 0 : 1;
        ++l_w.calls;
    };
    std::atomic<bool> l_stop{false};
    const uint64_t l_chassis = item("chassis1");
    // Keeps notifications coming from a second thread, so that some are in flight whenever the
    // main thread unregisters. The flush in each turn keeps the queue from piling up.
    std::thread l_pump([&] {
        while (!l_stop) {
            qzsim_notify(kLib, 5, l_chassis);
            QzPxiCfgApi_FlushNotificationQueue(m_session);
        }
    });
    // The timing is up to the scheduler, so a single round proves little; many rounds give a late
    // callback many chances to show.
    for (int l_round = 0; l_round < 300; ++l_round) {
        // Set before registering, because a callback may run before Register has returned.
        l_watch.registered = true;
        ASSERT_EQ(
            QzPxiCfgApi_RegisterNotificationHandler(m_session, 5, nullptr, l_callback, &l_watch),
            kQzPxiCfgApiSuccess);
        // One round in three gives way to other threads while registered, so both long and very
        // short registrations are tried.
        if (l_round % 3 == 0) {
            std::this_thread::yield();
        }
        ASSERT_EQ(
            QzPxiCfgApi_UnregisterNotificationHandler(m_session, 5, nullptr, l_callback, &l_watch),
            kQzPxiCfgApiSuccess);
        // Cleared after the return and not before, or a callback that Unregister is rightly
        // waiting for would count as late.
        l_watch.registered = false;
    }
    l_stop = true;
    // The pump has to end before the last flush, so that no further notifications arrive and what
    // is queued can still be counted.
    l_pump.join();
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_watch.late.load(), 0);
}

TEST_F(QzPxiCfgApiSim, FinalizeDropsTheQueueAndClosesTheSession) {
    uint64_t l_session = 0;
    ASSERT_EQ(QzPxiCfgApi_Initialize(&l_session), kQzPxiCfgApiSuccess);
    std::atomic<int> l_calls{0};
    const tQzPxiCfgApiCallback l_counting = [](tQzPxiCfgApiNotification*, void* a_p) {
        ++*static_cast<std::atomic<int>*>(a_p);
    };
    ASSERT_EQ(QzPxiCfgApi_RegisterNotificationHandler(l_session, 3, nullptr, l_counting, &l_calls),
              kQzPxiCfgApiSuccess);
    // Queues five additions without a flush, so Finalize meets a queue that may still be full.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(l_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_Finalize(l_session), kQzPxiCfgApiSuccess);
    // Some callbacks may have run before the session closed, so the number is not fixed. What
    // matters is that it does not grow after this point.
    const int l_atFinalize = l_calls.load();
    // The other session announces the same items. A registration that had outlived its session
    // would be called now and raise the count.
    ASSERT_EQ(QzPxiCfgApi_ReenumerateSystem(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_FlushNotificationQueue(m_session), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_calls.load(), l_atFinalize);
    // The fixture's own session is the one left.
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 1u);
}

TEST_F(QzPxiCfgApiSim, FaultsJournalAndLastStatus) {
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    const uint64_t l_chassis = item("chassis1");
    tQzSimFault l_absent{kLib,
                         "QzPxiCfgApi_GetAttribute",
                         kQzPxiCfgApiErrValueAbsent,
                         kQzSimFaultEvery,
                         0,
                         kQzSimMatchAttribute,
                         0,
                         289};
    // Matched by attribute and not by handle, so it hits a read of 289 on whichever item is asked.
    ASSERT_EQ(qzsim_injectFault(&l_absent, nullptr), kQzSimOk);
    uint64_t l_value = 0;
    uint32_t l_size = sizeof l_value;
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 289, &l_value, &l_size),
              kQzPxiCfgApiErrValueAbsent);
    l_size = sizeof l_value;
    // Another attribute is not touched by the fault.
    EXPECT_EQ(QzPxiCfgApi_GetAttribute(m_session, l_chassis, 260, &l_value, &l_size),
              kQzPxiCfgApiSuccess);
    int32_t l_status = 0;
    ASSERT_EQ(QzPxiCfgApi_GetLastStatus(m_session, &l_status), kQzPxiCfgApiSuccess);
    // The successful read in between did not wipe the failure: the status keeps the last error
    // until it is cleared.
    EXPECT_EQ(l_status, kQzPxiCfgApiErrValueAbsent);
    ASSERT_EQ(QzPxiCfgApi_ClearStatus(m_session), kQzPxiCfgApiSuccess);
    ASSERT_EQ(QzPxiCfgApi_GetLastStatus(m_session, &l_status), kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_status, 0);

    // Two injected rounds of buffer-too-small leave the count alone; the third is the real one.
    tQzSimFault l_small{kLib,
                        "QzPxiCfgApi_GetComponentList",
                        kQzPxiCfgApiErrBufferTooSmall,
                        kQzSimFaultFirst,
                        2,
                        0,
                        0,
                        0};
    // With no match flags set, the first two calls are hit whatever their arguments.
    ASSERT_EQ(qzsim_injectFault(&l_small, nullptr), kQzSimOk);
    std::vector<uint64_t> l_buffer;
    uint32_t l_count = 0;
    int l_rounds = 0;
    int32_t l_result = 0;
    // The two faulted calls leave the count at 0, so the buffer stays empty. The third is too
    // small for real and reports 2, and the fourth fills the buffer: three rounds, four calls.
    while ((l_result = QzPxiCfgApi_GetComponentList(m_session, 3, l_buffer.data(), &l_count)) ==
           kQzPxiCfgApiErrBufferTooSmall) {
        ++l_rounds;
        l_buffer.assign(l_count, 0);
    }
    EXPECT_EQ(l_result, kQzPxiCfgApiSuccess);
    EXPECT_EQ(l_rounds, 3);
    EXPECT_EQ(l_buffer, (std::vector<uint64_t>{l_chassis, item("pxi1")}));

    tQzSimJournalEntry l_entry{};
    // Looking up the item by name leaves no entry, so the first read comes directly after the
    // session's start.
    ASSERT_EQ(qzsim_journalEntry(1, &l_entry), kQzSimOk) << "after Initialize";
    EXPECT_STREQ(l_entry.entry, "QzPxiCfgApi_GetAttribute");
    // The handle kept is the item's, not the session's.
    EXPECT_EQ(l_entry.handle, l_chassis);
    EXPECT_EQ(l_entry.attribute, 289u);
    EXPECT_EQ(l_entry.faulted, 1u);
    // Faulted calls are counted along with those that reached the library's own code.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPxiCfgApi_GetComponentList"), 4u);
}

// Works without the fixture, as it looks at built files and not at a machine. Both builds have the
// name the library is loaded by, so they need separate folders or one would replace the other.
TEST(QzPxiCfgApiSimFolders, EachBuildLandsUnderTheLoadedFileNameInItsOwnFolder) {
    const std::filesystem::path l_base = QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI;
    const std::filesystem::path l_variant = QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI_NO_REENUMERATE;
    EXPECT_NE(l_base, l_variant);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_base / kLib));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_variant / kLib));
}

} // namespace
