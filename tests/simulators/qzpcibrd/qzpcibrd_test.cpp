// The simulated PCI bridge library, linked into this test (never loaded by the test itself).
#include "deps/include/qzpcibrd.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/simulators/qzpcibrd/pciBridgeMachine.h"
#include "tests/simulators/simTest.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs the simulated PCI bridge library's entry points against a small machine of five bridges.
// The fixture loads the machine and opens a session before a test, then closes it, checks for
// handles left open and resets the simulator. The tests work from two sides: QzPciBrd_ calls go
// through the session as a client's would, while qzsim_ calls change attributes, inject faults and
// read state behind the library's back. The expected handles 100 to 104 and the bus numbers come
// from the machine text, so the two must change together.
constexpr const char* kLib = "qzpcibrd.dll";

// The machine, with the slot paths this test finds the switch by and a text that is no slot path.
const std::string kMachine = qztest::pciBridgeMachine("MR00:00,E0", "MR00:08,00,E0", "broken,path");

// A test that closes m_session itself must set it back to 0, or TearDown closes it again and fails
// with the no-session error.
class QzPciBrdSim : public ::testing::Test {
protected:
    // The machine has to be in place before the session opens. A failed assertion here skips the
    // test's body, so the tests can rely on a valid m_session.
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        ASSERT_EQ(QzPciBrd_OpenSession(0, &m_session), kQzPciBrdSuccess);
    }
    // Runs even when SetUp failed halfway; m_session is then still 0 and there is nothing to
    // close.
    void TearDown() override {
        if (m_session != 0) {
            EXPECT_EQ(QzPciBrd_CloseSession(m_session), kQzPciBrdSuccess);
        }
        // Names no kind of handle, where the tests ask for "session" or "bridge". It has to come
        // before the reset to see what the test left behind.
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u);
        qzsim_reset();
    }

    // A list through its size query: first without a buffer, then with one of the size asked.
    template <typename tElement, typename tQuery> std::vector<tElement> list(tQuery a_query) {
        uint32_t l_count = 0;
        // With no buffer and a count of 0 this asks for the size. An empty list is complete at
        // once and succeeds; otherwise the answer is too small, with the needed count. Bridge 101
        // has two children and gives too small and 2, bridge 102 has none and gives success and 0.
        const int32_t l_first = a_query(nullptr, &l_count);
        EXPECT_EQ(l_first, l_count == 0 ? kQzPciBrdSuccess : kQzPciBrdErrBufferTooSmall);
        std::vector<tElement> l_list(l_count);
        // For an empty list data() may be null, so this call must also accept a null buffer with a
        // count of 0.
        EXPECT_EQ(a_query(l_list.data(), &l_count), kQzPciBrdSuccess);
        EXPECT_EQ(l_count, l_list.size());
        return l_list;
    }

    // Reads the store through the simulator, so it works whether or not a bridge is open. The size
    // goes in as the buffer's room and comes back as the stored length: the machine's "0102" gives
    // {1, 2}. The 16 bytes are ample for the machine's eepromSize of 4.
    std::vector<uint8_t> eeprom(const char* a_item) {
        uint8_t l_buffer[16] = {};
        uint32_t l_size = sizeof l_buffer;
        EXPECT_EQ(qzsim_getAttribute(kLib, a_item, "eeprom", nullptr, l_buffer, &l_size), kQzSimOk);
        return std::vector<uint8_t>(l_buffer, l_buffer + l_size);
    }

    // The machine text has no eepromWrites, so a failed read counts as no writes. A misspelt item
    // name would therefore also give 0.
    uint32_t writes(const char* a_item) {
        uint32_t l_value = 0;
        uint32_t l_size = sizeof l_value;
        return qzsim_getAttribute(kLib, a_item, "eepromWrites", nullptr, &l_value, &l_size) ==
                       kQzSimOk
                   ? l_value
                   : 0;
    }

    qztest::TempFolder m_folder;
    // 0 stands for no session; the library refuses it as a session too.
    uint32_t m_session = 0;
};

// The other arguments name bridges and buses that exist, so the session is what the calls must
// refuse, and they must do so before they look at anything else.
TEST_F(QzPciBrdSim, RefusesUnknownAndClosedSessions) {
    uint32_t l_closed = 0;
    ASSERT_EQ(QzPciBrd_OpenSession(7, &l_closed), kQzPciBrdSuccess);
    EXPECT_NE(l_closed, m_session);
    EXPECT_EQ(qzsim_openHandles(kLib, "session"), 2u);
    ASSERT_EQ(QzPciBrd_CloseSession(l_closed), kQzPciBrdSuccess);
    EXPECT_EQ(QzPciBrd_OpenSession(0, nullptr), kQzPciBrdErrInvalidArgument);

    // The calls share these outputs, since the result codes are what is checked.
    uint32_t l_out = 0;
    uint8_t l_byte = 0;
    uint16_t l_id = 0;
    char l_text[32];
    const uint8_t l_image[2] = {1, 2};
    // A session that was open once, the zero value and a number that was not handed out must be
    // refused alike.
    for (const uint32_t l_session : {l_closed, 0u, 0xFFFFFFFFu}) {
        const int32_t l_results[] = {
            QzPciBrd_CloseSession(l_session),
            QzPciBrd_FindBridgesByPciIds(l_session, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &l_out),
            QzPciBrd_FindBridgeByAddress(l_session, 0, 28, 0, &l_out),
            QzPciBrd_FindBridgeBySlotPath(l_session, "MR00:E0", &l_out),
            QzPciBrd_FindParentBridgeForBus(l_session, 1, &l_out),
            QzPciBrd_GetBridgeParent(l_session, 101, &l_out),
            QzPciBrd_GetBridgeChildren(l_session, 101, nullptr, &l_out),
            QzPciBrd_GetBusChildren(l_session, 2, nullptr, &l_out),
            QzPciBrd_GetRootBuses(l_session, nullptr, &l_out),
            QzPciBrd_GetBridgeAddress(l_session, 100, &l_byte, &l_byte, &l_byte),
            QzPciBrd_GetBridgeSlotPath(l_session, 100, l_text, &l_out),
            QzPciBrd_GetBridgeIds(l_session, 100, &l_id, &l_id, &l_id, &l_id),
            QzPciBrd_SetAttributeU32(l_session, 100, 0x20000300, 1),
            QzPciBrd_GetAttributeU32(l_session, 100, 0x20000300, &l_out),
            QzPciBrd_OpenBridge(l_session, 100),
            QzPciBrd_CloseBridge(l_session, 100),
            QzPciBrd_EepromUpdate(l_session, 101, 4277, 34612, 0, 1, 2, l_image),
        };
        for (size_t l_i = 0; l_i < std::size(l_results); ++l_i) {
            // The index follows the table's order from 0, so "entry 3" is the lookup by slot path.
            EXPECT_EQ(l_results[l_i], kQzPciBrdErrNoSession) << "entry " << l_i;
        }
    }
}

TEST_F(QzPciBrdSim, ListsWithTheSizeProtocol) {
    const uint16_t l_vendor = 4277;
    const uint16_t l_subsystem = 2;
    const uint16_t l_nobody = 9;
    const struct {
        // A null pointer leaves that id out of the match, and the ids given must all match. Vendor
        // 4277 alone finds 101, 102 and 103; adding subsystem id 2 in the last place drops 101,
        // whose subsystem id is 1.
        const uint16_t* ids[4];
        std::vector<uint32_t> expected;
    } l_cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, {100, 101, 102, 103, 104}},
        {{&l_vendor, nullptr, nullptr, nullptr}, {101, 102, 103}},
        {{&l_vendor, nullptr, nullptr, &l_subsystem}, {102, 103}},
        {{&l_nobody, nullptr, nullptr, nullptr}, {}},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(list<uint32_t>([&](uint32_t* a_p, uint32_t* a_pCount) {
                      return QzPciBrd_FindBridgesByPciIds(m_session, l_case.ids[0], l_case.ids[1],
                                                          l_case.ids[2], l_case.ids[3], a_p,
                                                          a_pCount);
                  }),
                  l_case.expected);
    }
    // Bridge 101 leads to bus 2, so its children and the bridges on bus 2, asked for next, are the
    // same list.
    EXPECT_EQ(list<uint32_t>([&](uint32_t* a_p, uint32_t* a_pCount) {
                  return QzPciBrd_GetBridgeChildren(m_session, 101, a_p, a_pCount);
              }),
              (std::vector<uint32_t>{102, 103}));
    EXPECT_EQ(list<uint32_t>([&](uint32_t* a_p, uint32_t* a_pCount) {
                  return QzPciBrd_GetBusChildren(m_session, 2, a_p, a_pCount);
              }),
              (std::vector<uint32_t>{102, 103}));
    // Bridge 102 leads to bus 3, on which the machine has no bridge.
    EXPECT_TRUE(list<uint32_t>([&](uint32_t* a_p, uint32_t* a_pCount) {
                    return QzPciBrd_GetBridgeChildren(m_session, 102, a_p, a_pCount);
                }).empty());
    // Root buses: the buses no bridge leads to, unless the machine names them.
    EXPECT_EQ(list<uint8_t>([&](uint8_t* a_p, uint32_t* a_pCount) {
                  // The bridges sit on buses 0, 1, 2 and 128 and lead to 1, 2, 3, 4 and 129, which
                  // leaves 0 and 128.
                  return QzPciBrd_GetRootBuses(m_session, a_p, a_pCount);
              }),
              (std::vector<uint8_t>{0, 128}));
    const uint8_t l_given[3] = {5, 0, 9};
    // No item is named, so this sets an attribute of the library's section and not of one bridge.
    // The given buses come back in their own order, unsorted, and replace the derived ones.
    ASSERT_EQ(qzsim_setAttribute(kLib, nullptr, "rootBuses", kQzSimBytes, l_given, 3), kQzSimOk);
    EXPECT_EQ(list<uint8_t>([&](uint8_t* a_p, uint32_t* a_pCount) {
                  return QzPciBrd_GetRootBuses(m_session, a_p, a_pCount);
              }),
              (std::vector<uint8_t>{5, 0, 9}));

    // Room for one where two are needed. The count is corrected to 2 and the marker 77 must
    // survive.
    uint32_t l_one[1] = {77};
    uint32_t l_count = 1;
    EXPECT_EQ(QzPciBrd_GetBusChildren(m_session, 2, l_one, &l_count), kQzPciBrdErrBufferTooSmall);
    EXPECT_EQ(l_count, 2u);
    EXPECT_EQ(l_one[0], 77u) << "nothing written into a buffer that is too small";
    EXPECT_EQ(QzPciBrd_GetBusChildren(m_session, 2, l_one, nullptr), kQzPciBrdErrInvalidArgument);
    // An unknown bridge is an error even in a size query; it does not pass for a bridge without
    // children.
    EXPECT_EQ(QzPciBrd_GetBridgeChildren(m_session, 999, nullptr, &l_count), kQzPciBrdErrNotFound);
}

// Parents follow from bus numbers alone: a bridge's parent is the one whose secondaryBus equals
// the bridge's own bus. Bridge 102 on bus 2 leads to 101, that one on bus 1 leads to 100, and 100
// on bus 0 ends the walk.
TEST_F(QzPciBrdSim, WalksTheTreeByBusNumbers) {
    uint32_t l_bridge = 0;
    ASSERT_EQ(QzPciBrd_FindBridgeByAddress(m_session, 2, 2, 0, &l_bridge), kQzPciBrdSuccess);
    EXPECT_EQ(l_bridge, 103u);
    // Bridge 103 is function 0, so the right bus and device are not enough.
    EXPECT_EQ(QzPciBrd_FindBridgeByAddress(m_session, 2, 2, 1, &l_bridge), kQzPciBrdErrNotFound);
    ASSERT_EQ(QzPciBrd_FindParentBridgeForBus(m_session, 3, &l_bridge), kQzPciBrdSuccess);
    EXPECT_EQ(l_bridge, 102u);
    EXPECT_EQ(QzPciBrd_FindParentBridgeForBus(m_session, 0, &l_bridge), kQzPciBrdErrNotFound);
    ASSERT_EQ(QzPciBrd_GetBridgeParent(m_session, 102, &l_bridge), kQzPciBrdSuccess);
    EXPECT_EQ(l_bridge, 101u);
    ASSERT_EQ(QzPciBrd_GetBridgeParent(m_session, 101, &l_bridge), kQzPciBrdSuccess);
    EXPECT_EQ(l_bridge, 100u);
    EXPECT_EQ(QzPciBrd_GetBridgeParent(m_session, 100, &l_bridge), kQzPciBrdErrNotFound)
        << "a bridge on a root bus has no parent";

    // The far bridge has three different numbers, 128, 0 and 1, so outputs written in the wrong
    // order would show.
    uint8_t l_bus = 0, l_device = 0, l_function = 0;
    ASSERT_EQ(QzPciBrd_GetBridgeAddress(m_session, 104, &l_bus, &l_device, &l_function),
              kQzPciBrdSuccess);
    EXPECT_EQ(std::vector<int>({l_bus, l_device, l_function}), std::vector<int>({128, 0, 1}));
    uint16_t l_ids[4] = {};
    ASSERT_EQ(QzPciBrd_GetBridgeIds(m_session, 102, &l_ids[0], &l_ids[1], &l_ids[2], &l_ids[3]),
              kQzPciBrdSuccess);
    EXPECT_EQ(std::vector<uint16_t>(l_ids, l_ids + 4),
              (std::vector<uint16_t>{4277, 34612, 4277, 2}));
    // One null among the four outputs is enough to refuse the call.
    EXPECT_EQ(QzPciBrd_GetBridgeIds(m_session, 102, &l_ids[0], nullptr, &l_ids[2], &l_ids[3]),
              kQzPciBrdErrInvalidArgument);
    // One missing id fails the whole call, though the other three are still in the machine.
    ASSERT_EQ(qzsim_removeAttribute(kLib, "down1", "subsystemId"), kQzSimOk);
    EXPECT_EQ(QzPciBrd_GetBridgeIds(m_session, 102, &l_ids[0], &l_ids[1], &l_ids[2], &l_ids[3]),
              kQzPciBrdErrAttributeNotFound);
}

TEST_F(QzPciBrdSim, SlotPathsCompareByValueAndAnswerWithTheSizeProtocol) {
    uint32_t l_size = 0;
    ASSERT_EQ(QzPciBrd_GetBridgeSlotPath(m_session, 102, nullptr, &l_size),
              kQzPciBrdErrBufferTooSmall);
    // The 13 characters of MR00:08,00,E0 and the terminator.
    EXPECT_EQ(l_size, 14u);
    std::string l_text(l_size, 'x');
    // 5 is less than the 14 needed, so the text must stay as it was. The failed call also puts 14
    // back into l_size, which the next call relies on, as it passes l_size without setting it
    // again.
    l_size = 5;
    EXPECT_EQ(QzPciBrd_GetBridgeSlotPath(m_session, 102, l_text.data(), &l_size),
              kQzPciBrdErrBufferTooSmall);
    EXPECT_EQ(l_text, std::string(14, 'x'));
    ASSERT_EQ(QzPciBrd_GetBridgeSlotPath(m_session, 102, l_text.data(), &l_size), kQzPciBrdSuccess);
    // The explicit length keeps the terminator in the comparison.
    EXPECT_EQ(l_text, std::string("MR00:08,00,E0\0", 14));

    // Paths are parsed and then compared by value. Leading zeros and letter case do not matter,
    // and a path without its MR part is taken as MR00, so "00,e0" finds 101. A well-formed path
    // that fits no bridge, even one ending in a comma, is not found. Letters that are not hex, a
    // number of three digits and an empty place in the middle are bad paths.
    const struct {
        const char* text;
        int32_t result;
        uint32_t bridge;
    } l_cases[] = {
        {"MR00:08,00,E0", kQzPciBrdSuccess, 102},
        {"0:8,0,e0", kQzPciBrdSuccess, 102},
        {"00,e0", kQzPciBrdSuccess, 101},
        {"MR00:E0", kQzPciBrdSuccess, 100},
        {"MR01:E0", kQzPciBrdErrNotFound, 0},
        {"MR00:E0,1C,", kQzPciBrdErrNotFound, 0},
        {"MRZZ:E0", kQzPciBrdErrBadSlotPath, 0},
        {"MR00:100", kQzPciBrdErrBadSlotPath, 0},
        {"MR00:08,,E0", kQzPciBrdErrBadSlotPath, 0},
    };
    for (const auto& l_case : l_cases) {
        uint32_t l_bridge = 0;
        EXPECT_EQ(QzPciBrd_FindBridgeBySlotPath(m_session, l_case.text, &l_bridge), l_case.result)
            << l_case.text;
        // The output starts at 0 in each round and must still be 0 after a failure.
        EXPECT_EQ(l_bridge, l_case.bridge) << l_case.text;
    }
    EXPECT_EQ(QzPciBrd_FindBridgeBySlotPath(m_session, nullptr, &l_size),
              kQzPciBrdErrInvalidArgument);
    // Bridge 103 has no slot path at all, while 104 holds a text that is not one. The two give
    // different errors, so the stored text is checked and not simply handed out.
    l_size = 0;
    EXPECT_EQ(QzPciBrd_GetBridgeSlotPath(m_session, 103, nullptr, &l_size),
              kQzPciBrdErrAttributeNotFound);
    EXPECT_EQ(QzPciBrd_GetBridgeSlotPath(m_session, 104, nullptr, &l_size),
              kQzPciBrdErrBadSlotPath);
}

TEST_F(QzPciBrdSim, ReadsAndWritesOnlyAttributesTheBridgeHas) {
    uint32_t l_value = 0;
    ASSERT_EQ(QzPciBrd_GetAttributeU32(m_session, 100, 0x20000300, &l_value), kQzPciBrdSuccess);
    EXPECT_EQ(l_value, 7u);
    // The highest value has to come back whole, with no bit lost to a signed or narrower type.
    ASSERT_EQ(QzPciBrd_SetAttributeU32(m_session, 100, 0x20000300, 0xFFFFFFFF), kQzPciBrdSuccess);
    ASSERT_EQ(QzPciBrd_GetAttributeU32(m_session, 100, 0x20000300, &l_value), kQzPciBrdSuccess);
    EXPECT_EQ(l_value, 0xFFFFFFFFu);
    EXPECT_EQ(QzPciBrd_GetAttributeU32(m_session, 100, 0x20000900, &l_value),
              kQzPciBrdErrAttributeNotFound);
    // Writing does not create an attribute: the id has to be in the machine text for this bridge
    // already.
    EXPECT_EQ(QzPciBrd_SetAttributeU32(m_session, 100, 0x20000900, 1),
              kQzPciBrdErrAttributeNotFound);
    // An unknown bridge and an unknown attribute have separate errors.
    EXPECT_EQ(QzPciBrd_GetAttributeU32(m_session, 999, 0x20000300, &l_value), kQzPciBrdErrNotFound);
    EXPECT_EQ(QzPciBrd_GetAttributeU32(m_session, 100, 0x20000300, nullptr),
              kQzPciBrdErrInvalidArgument);
}

TEST_F(QzPciBrdSim, EepromUpdateWritesTheStoreOfAnOpenMatchingBridge) {
    const uint8_t l_image[3] = {0xAA, 0xBB, 0xCC};
    // One byte more than the machine's eepromSize of 4.
    const uint8_t l_large[5] = {};
    // An open session is not enough; the bridge itself must be opened in it first.
    EXPECT_EQ(QzPciBrd_EepromUpdate(m_session, 101, 4277, 34612, 0, 1, 3, l_image),
              kQzPciBrdErrBridgeNotOpen);
    ASSERT_EQ(QzPciBrd_OpenBridge(m_session, 101), kQzPciBrdSuccess);
    EXPECT_EQ(qzsim_openHandles(kLib, "bridge"), 1u);
    // Each row spoils one thing. A wrong device, a wrong vendor and an image larger than the store
    // are refused by the bridge; an unknown method, a count of 0 and a null image are argument
    // errors.
    const struct {
        uint16_t vendor;
        uint16_t device;
        uint32_t method;
        uint32_t count;
        const uint8_t* image;
        int32_t result;
    } l_refused[] = {
        {4277, 1, 1, 3, l_image, kQzPciBrdErrEepromRefused},
        {1, 34612, 2, 3, l_image, kQzPciBrdErrEepromRefused},
        {4277, 34612, 1, 5, l_large, kQzPciBrdErrEepromRefused},
        {4277, 34612, 3, 3, l_image, kQzPciBrdErrInvalidArgument},
        {4277, 34612, 1, 0, l_image, kQzPciBrdErrInvalidArgument},
        {4277, 34612, 1, 3, nullptr, kQzPciBrdErrInvalidArgument},
    };
    for (const auto& l_case : l_refused) {
        EXPECT_EQ(QzPciBrd_EepromUpdate(m_session, 101, l_case.vendor, l_case.device, 0,
                                        l_case.method, l_case.count, l_case.image),
                  l_case.result);
    }
    EXPECT_EQ(eeprom("up"), (std::vector<uint8_t>{1, 2})) << "nothing written when refused";

    // The image may be longer than what is stored, here 3 bytes over 2, as long as it fits in
    // eepromSize.
    ASSERT_EQ(QzPciBrd_EepromUpdate(m_session, 101, 4277, 34612, 0, 2, 3, l_image),
              kQzPciBrdSuccess);
    EXPECT_EQ(eeprom("up"), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(writes("up"), 1u);
    // The method differs from the first update's, so what decides about skipping the write is the
    // image.
    ASSERT_EQ(QzPciBrd_EepromUpdate(m_session, 101, 4277, 34612, 0, 1, 3, l_image),
              kQzPciBrdSuccess);
    EXPECT_EQ(writes("up"), 1u) << "the same image is not written again";
    // The 1 after the device id is the always-overwrite flag, which forces the write of an equal
    // image.
    ASSERT_EQ(QzPciBrd_EepromUpdate(m_session, 101, 4277, 34612, 1, 1, 3, l_image),
              kQzPciBrdSuccess);
    EXPECT_EQ(writes("up"), 2u) << "unless always-overwrite is set";

    // Opens nest and close one at a time; the session's close closes the rest.
    uint32_t l_other = 0;
    ASSERT_EQ(QzPciBrd_OpenSession(0, &l_other), kQzPciBrdSuccess);
    EXPECT_EQ(QzPciBrd_EepromUpdate(l_other, 101, 4277, 34612, 1, 1, 3, l_image),
              kQzPciBrdErrBridgeNotOpen)
        << "the bridge is open in the other session";
    ASSERT_EQ(QzPciBrd_OpenBridge(l_other, 101), kQzPciBrdSuccess);
    ASSERT_EQ(QzPciBrd_OpenBridge(l_other, 101), kQzPciBrdSuccess);
    ASSERT_EQ(QzPciBrd_CloseBridge(l_other, 101), kQzPciBrdSuccess);
    // One for each session: the second opened the bridge twice and closed it once.
    EXPECT_EQ(qzsim_openHandles(kLib, "bridge"), 2u);
    // Drops the open that was left in this session and must not touch the first session's.
    ASSERT_EQ(QzPciBrd_CloseSession(l_other), kQzPciBrdSuccess);
    EXPECT_EQ(qzsim_openHandles(kLib, "bridge"), 1u);
    ASSERT_EQ(QzPciBrd_CloseBridge(m_session, 101), kQzPciBrdSuccess);
    EXPECT_EQ(QzPciBrd_CloseBridge(m_session, 101), kQzPciBrdErrBridgeNotOpen);
    EXPECT_EQ(QzPciBrd_OpenBridge(m_session, 999), kQzPciBrdErrNotFound);
    EXPECT_EQ(qzsim_openHandles(kLib, "bridge"), 0u);
}

TEST_F(QzPciBrdSim, FaultsAndJournal) {
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);
    // Two injected rounds of buffer-too-small leave the count alone; the third is the real one.
    tQzSimFault l_small{kLib,
                        "QzPciBrd_GetBusChildren",
                        kQzPciBrdErrBufferTooSmall,
                        kQzSimFaultFirst,
                        2,
                        kQzSimMatchAttribute,
                        0,
                        2};
    // The fault is matched by attribute 2, which for this call is the bus number asked for.
    ASSERT_EQ(qzsim_injectFault(&l_small, nullptr), kQzSimOk);
    std::vector<uint32_t> l_buffer;
    uint32_t l_count = 0;
    int l_rounds = 0;
    int32_t l_result = 0;
    // The first two calls fail by the fault with the count still 0, so the buffer stays empty. The
    // third is too small for real and sets the count to 2, and the fourth succeeds. A caller must
    // therefore keep asking while the answer is too small, even if the count has not moved.
    while ((l_result = QzPciBrd_GetBusChildren(m_session, 2, l_buffer.data(), &l_count)) ==
           kQzPciBrdErrBufferTooSmall) {
        ++l_rounds;
        l_buffer.assign(l_count, 0);
    }
    EXPECT_EQ(l_result, kQzPciBrdSuccess);
    EXPECT_EQ(l_rounds, 3);
    EXPECT_EQ(l_buffer, (std::vector<uint32_t>{102, 103}));

    // Both the handle and the attribute have to match for this fault, and its result code comes
    // back as given.
    tQzSimFault l_refuse{kLib,    "QzPciBrd_GetAttributeU32",
                         -313100, kQzSimFaultEvery,
                         0,       kQzSimMatchHandle | kQzSimMatchAttribute,
                         100,     0x20000300};
    ASSERT_EQ(qzsim_injectFault(&l_refuse, nullptr), kQzSimOk);
    uint32_t l_value = 0;
    EXPECT_EQ(QzPciBrd_GetAttributeU32(m_session, 100, 0x20000300, &l_value), -313100);
    // The attribute holds 7, so a 0 here shows that a faulted call leaves the output alone.
    EXPECT_EQ(l_value, 0u);

    tQzSimJournalEntry l_entry{};
    // The journal starts with the session opened in SetUp, recorded with the handle it gave out.
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "QzPciBrd_OpenSession");
    EXPECT_EQ(l_entry.handle, m_session);
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_entry), kQzSimOk);
    // For a call on a bridge the journal keeps the bridge's handle, not the session's.
    EXPECT_EQ(l_entry.handle, 100u);
    EXPECT_EQ(l_entry.attribute, 0x20000300u);
    EXPECT_EQ(l_entry.faulted, 1u);
    // Faulted calls count as well: two injected, one really too small and one that succeeded.
    EXPECT_EQ(qzsim_journalCalls(kLib, "QzPciBrd_GetBusChildren"), 4u);
}

// Needs no machine or session, so it does without the fixture. Both builds carry the same file
// name, and in one folder they would overwrite each other; the folders come from macros set by the
// build.
TEST(QzPciBrdSimFolders, EachBuildLandsUnderTheLoadedFileNameInItsOwnFolder) {
    const std::filesystem::path l_base = QZSIM_FOLDER_SIMULATORS_QZPCIBRD;
    const std::filesystem::path l_variant = QZSIM_FOLDER_SIMULATORS_QZPCIBRD_NO_FIND_BY_IDS;
    EXPECT_NE(l_base, l_variant);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_base / kLib));
    EXPECT_TRUE(std::filesystem::is_regular_file(l_variant / kLib));
}

} // namespace
