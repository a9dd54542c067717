// The simulated finder library, linked into this test (never loaded by the test itself). Built
// twice, against "qzcmmu.dll" and against "qzbrelif.dll": QZPXIFINDER_TEST_LIBRARY names the one
// and QZPXIFINDER_TEST_SUITE the suite, so that the two runs keep apart.
#include "deps/include/qzpxifinder.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same string keys the section in the machine text, selects the library in each control call
// and is compared with the journal, so the tests hold for both builds without naming a file
// themselves.
constexpr const char* kLib = QZPXIFINDER_TEST_LIBRARY;

// The raw string is split so that the library name lands inside the quotes of the section key.
// Plain numbers are read back as 32-bit values and the double is wrapped in an object that names
// its type. The order of the items matters: the list test expects handles in this order, and the
// thread test takes index 0 to be the item with the double.
std::string machine() {
    return std::string(R"({"sections": {")") + kLib + R"(": {
  "items": [
    {"name": "monitor", "attributes": {"0": 61440, "0xF000F010": 3, "0xF000F810": "SN-1",
      "0xF000F0C0": 16909060, "0xF000044C": {"double": 12.25}, "0xF0000064": 2}},
    {"name": "other", "attributes": {"0": 7}},
    {"name": "brel", "attributes": {"0": 61440, "0xF000F810": "SN-2", "0xF000F0D0": 48910}}
  ]}}})";
}

// Each test starts from a freshly loaded machine and must close what it opens, since TearDown
// counts the handles that are left.
class QZPXIFINDER_TEST_SUITE : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed load is fatal here, so googletest skips the test body; TearDown still runs.
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        m_monitor = qzsim_itemHandle(kLib, "monitor");
    }
    void TearDown() override {
        // The null kind counts lists and devices together. The count has to come before the reset,
        // while the state the test left behind is still there.
        EXPECT_EQ(qzsim_openHandles(kLib, nullptr), 0u) << "every list and device closed";
        qzsim_reset();
    }

    // Reads the first a_count handles of a list in index order. It uses EXPECT because ASSERT
    // needs a function that returns void.
    std::vector<uint64_t> listed(uint64_t a_list, uint32_t a_count) {
        std::vector<uint64_t> l_items;
        for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
            // Starting from 0 for each index keeps the handle of the previous index from passing
            // as the answer of a failed call.
            uint64_t l_item = 0;
            EXPECT_EQ(nQZPXIFINDER100_getNthItem(a_list, l_i, &l_item), kQzPxiFinderSuccess);
            l_items.push_back(l_item);
        }
        return l_items;
    }

    qztest::TempFolder m_folder;
    uint64_t m_monitor = 0;
};

// Opens one list, removes an item, opens a second list and compares the two, then runs the refused
// calls once both lists are closed.
TEST_F(QZPXIFINDER_TEST_SUITE, ListsAreSnapshotsOfTheItems) {
    uint32_t l_count = 0;
    uint64_t l_list = 0;
    ASSERT_EQ(nQZPXIFINDER100_openList(&l_count, &l_list), kQzPxiFinderSuccess);
    ASSERT_EQ(l_count, 3u);
    const std::vector<uint64_t> l_all = {m_monitor, qzsim_itemHandle(kLib, "other"),
                                         qzsim_itemHandle(kLib, "brel")};
    EXPECT_EQ(listed(l_list, l_count), l_all);
    uint64_t l_item = 0;
    // The valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(nQZPXIFINDER100_getNthItem(l_list, 3, &l_item), kQzPxiFinderErrIndexOutOfRange);
    EXPECT_EQ(nQZPXIFINDER100_getNthItem(l_list, 0, nullptr), kQzPxiFinderErrInvalidArgument);

    // A second list sees the machine as it is now; the first keeps its snapshot.
    ASSERT_EQ(qzsim_removeItem(kLib, "other"), kQzSimOk);
    uint32_t l_count2 = 0;
    uint64_t l_list2 = 0;
    ASSERT_EQ(nQZPXIFINDER100_openList(&l_count2, &l_list2), kQzPxiFinderSuccess);
    EXPECT_NE(l_list2, l_list);
    EXPECT_EQ(l_count2, 2u);
    EXPECT_EQ(qzsim_openHandles(kLib, "list"), 2u);
    // The old list still hands out three handles, the one of the removed item among them.
    EXPECT_EQ(listed(l_list, l_count), l_all);
    uint32_t l_kind = 0;
    // A snapshot keeps handles, not items: l_all[1] can still be listed, but reading through it
    // fails.
    EXPECT_EQ(nQZPXIFINDER100_getU32Attribute(l_all[1], 0, &l_kind), kQzPxiFinderErrItemNotFound)
        << "the item itself is gone";

    ASSERT_EQ(nQZPXIFINDER100_closeList(l_list), kQzPxiFinderSuccess);
    ASSERT_EQ(nQZPXIFINDER100_closeList(l_list2), kQzPxiFinderSuccess);
    // A closed handle is refused like one that never existed, for a second close as well as for a
    // read.
    EXPECT_EQ(nQZPXIFINDER100_closeList(l_list), kQzPxiFinderErrInvalidList);
    EXPECT_EQ(nQZPXIFINDER100_closeList(0), kQzPxiFinderErrInvalidList);
    EXPECT_EQ(nQZPXIFINDER100_getNthItem(l_list, 0, &l_item), kQzPxiFinderErrInvalidList);
    // The refused open must leave l_list alone, because the journal check at the end still
    // compares with the first handle.
    EXPECT_EQ(nQZPXIFINDER100_openList(nullptr, &l_list), kQzPxiFinderErrInvalidArgument);
    EXPECT_EQ(nQZPXIFINDER100_openList(&l_count, nullptr), kQzPxiFinderErrInvalidArgument);

    tQzSimJournalEntry l_entry{};
    // Entry 0 is the first openList: the control calls made before it, in SetUp and here, take no
    // place in the journal.
    ASSERT_EQ(qzsim_journalEntry(0, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.library, kLib) << "each build journals under its own file name";
    EXPECT_STREQ(l_entry.entry, "nQZPXIFINDER100_openList");
    EXPECT_EQ(l_entry.handle, l_list);
}

// Reads values through the getter of their own type first, then changes a text while an older
// pointer to it is held, and ends with the refused reads.
TEST_F(QZPXIFINDER_TEST_SUITE, ListAttributesAreTypedAndTextsStayValid) {
    uint32_t l_value = 0;
    ASSERT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, kQzPxiFinderAttrKind, &l_value),
              kQzPxiFinderSuccess);
    EXPECT_EQ(l_value, uint32_t(kQzPxiFinderKindDevice));
    ASSERT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, 0xF000F0C0, &l_value),
              kQzPxiFinderSuccess);
    // The machine text gives 16909060, which is 1 * 16777216 + 2 * 65536 + 3 * 256 + 4, so swapped
    // bytes would show.
    EXPECT_EQ(l_value, 0x01020304u);
    const char* l_pText = nullptr;
    ASSERT_EQ(nQZPXIFINDER100_getStringAttribute(m_monitor, 0xF000F810, &l_pText),
              kQzPxiFinderSuccess);
    EXPECT_STREQ(l_pText, "SN-1");

    // A text handed out outlives a change of the value.
    ASSERT_EQ(qzsim_setAttribute(kLib, "monitor", "0xF000F810", kQzSimText, "SN-9", 4), kQzSimOk);
    const char* l_pNew = nullptr;
    ASSERT_EQ(nQZPXIFINDER100_getStringAttribute(m_monitor, 0xF000F810, &l_pNew),
              kQzPxiFinderSuccess);
    EXPECT_STREQ(l_pNew, "SN-9");
    // The first pointer is read again after the change and after the second read, so neither may
    // reuse or free the storage behind it.
    EXPECT_STREQ(l_pText, "SN-1");

    // Types are not converted in either direction: a text is no number, and a number is no text. A
    // key the item lacks gives a different error from a key of the wrong type.
    EXPECT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, 0xF000F810, &l_value),
              kQzPxiFinderErrWrongType);
    EXPECT_EQ(nQZPXIFINDER100_getStringAttribute(m_monitor, 0xF000F010, &l_pText),
              kQzPxiFinderErrWrongType);
    EXPECT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, 0xF000F020, &l_value),
              kQzPxiFinderErrAttributeNotFound);
    EXPECT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, 0, nullptr),
              kQzPxiFinderErrInvalidArgument);
    EXPECT_EQ(nQZPXIFINDER100_getStringAttribute(m_monitor, 0xF000F810, nullptr),
              kQzPxiFinderErrInvalidArgument);
    EXPECT_EQ(nQZPXIFINDER100_getU32Attribute(0, 0, &l_value), kQzPxiFinderErrItemNotFound);
}

// Runs the same calls before the open, while open and after the last close, so that the open state
// is what changes the answer.
TEST_F(QZPXIFINDER_TEST_SUITE, DeviceCallsNeedAnOpenDevice) {
    double l_double = 0;
    EXPECT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000044C, &l_double),
              kQzPxiFinderErrDeviceNotOpen);
    EXPECT_EQ(nQZRAVLFINDER100_setU32Attribute(m_monitor, 0xF000F010, 1),
              kQzPxiFinderErrDeviceNotOpen);
    EXPECT_EQ(nQZRAVLFINDER100_closeDevice(m_monitor), kQzPxiFinderErrDeviceNotOpen);
    // Opening looks the item up first, so an unknown handle is reported as a missing item and not
    // as a closed device.
    EXPECT_EQ(nQZRAVLFINDER100_openDevice(12345), kQzPxiFinderErrItemNotFound);

    ASSERT_EQ(nQZRAVLFINDER100_openDevice(m_monitor), kQzPxiFinderSuccess);
    ASSERT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000044C, &l_double),
              kQzPxiFinderSuccess);
    EXPECT_EQ(l_double, 12.25);
    ASSERT_EQ(nQZRAVLFINDER100_setU32Attribute(m_monitor, 0xF000F010, 9), kQzPxiFinderSuccess);
    ASSERT_EQ(nQZRAVLFINDER100_setStringAttribute(m_monitor, 0xF000F810, "SN-3"),
              kQzPxiFinderSuccess);
    ASSERT_EQ(nQZRAVLFINDER100_setDoubleAttribute(m_monitor, 0xF000044C, -1.5),
              kQzPxiFinderSuccess);
    uint32_t l_value = 0;
    const char* l_pText = nullptr;
    // The list getters see what the device setters wrote: both families of calls work on the same
    // attributes of the item.
    ASSERT_EQ(nQZPXIFINDER100_getU32Attribute(m_monitor, 0xF000F010, &l_value),
              kQzPxiFinderSuccess);
    ASSERT_EQ(nQZPXIFINDER100_getStringAttribute(m_monitor, 0xF000F810, &l_pText),
              kQzPxiFinderSuccess);
    ASSERT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000044C, &l_double),
              kQzPxiFinderSuccess);
    EXPECT_EQ(l_value, 9u);
    EXPECT_STREQ(l_pText, "SN-3");
    EXPECT_EQ(l_double, -1.5);

    // The key holds a 32-bit value and a setter does not change the type, although 1 would fit
    // either one.
    EXPECT_EQ(nQZRAVLFINDER100_setDoubleAttribute(m_monitor, 0xF000F010, 1),
              kQzPxiFinderErrWrongType);
    EXPECT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000F010, &l_double),
              kQzPxiFinderErrWrongType);
    EXPECT_EQ(nQZRAVLFINDER100_setU32Attribute(m_monitor, 0xF000F020, 1),
              kQzPxiFinderErrAttributeNotFound)
        << "a setter creates nothing";
    EXPECT_EQ(nQZRAVLFINDER100_setStringAttribute(m_monitor, 0xF000F810, nullptr),
              kQzPxiFinderErrInvalidArgument);

    // Opens nest: the device stays open until its last close.
    ASSERT_EQ(nQZRAVLFINDER100_openDevice(m_monitor), kQzPxiFinderSuccess);
    EXPECT_EQ(qzsim_openHandles(kLib, "device"), 2u);
    // The count goes from 2 to 1 here, which still allows the read below; the next close takes it
    // to 0 and the same read is refused.
    ASSERT_EQ(nQZRAVLFINDER100_closeDevice(m_monitor), kQzPxiFinderSuccess);
    EXPECT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000044C, &l_double),
              kQzPxiFinderSuccess);
    ASSERT_EQ(nQZRAVLFINDER100_closeDevice(m_monitor), kQzPxiFinderSuccess);
    EXPECT_EQ(nQZRAVLFINDER100_getDoubleAttribute(m_monitor, 0xF000044C, &l_double),
              kQzPxiFinderErrDeviceNotOpen);
}

// Walks through the refusals, stores one image, then scripts a failure through an attribute of the
// item and checks that the stored image survives it.
TEST_F(QZPXIFINDER_TEST_SUITE, FirmwareGoesToAnOpenDeviceWithAScriptedResult) {
    const uint8_t l_image[] = {0xDE, 0xAD};
    const uint64_t l_brel = qzsim_itemHandle(kLib, "brel");
    EXPECT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, l_image, 2, 0), kQzPxiFinderErrDeviceNotOpen);
    ASSERT_EQ(nQZRAVLFINDER100_openDevice(l_brel), kQzPxiFinderSuccess);
    EXPECT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, nullptr, 2, 0),
              kQzPxiFinderErrInvalidArgument);
    EXPECT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, l_image, 0, 0),
              kQzPxiFinderErrInvalidArgument);
    // The last argument takes 0 or 1, both used in this test; 2 is refused before anything is
    // stored.
    EXPECT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, l_image, 2, 2),
              kQzPxiFinderErrInvalidArgument);
    ASSERT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, l_image, 2, 1), kQzPxiFinderSuccess);
    char l_stored[8] = {};
    // The size goes in as the capacity, 8, and comes back as the number of bytes stored, 2.
    uint32_t l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "brel", "firmwareImage", nullptr, l_stored, &l_size),
              kQzSimOk);
    EXPECT_EQ(std::string(l_stored, l_size), "\xDE\xAD");

    // The value of this attribute becomes the result of the next update, passed through unchanged.
    const int32_t l_failure = -52002;
    ASSERT_EQ(qzsim_setAttribute(kLib, "brel", "firmwareUpdate", kQzSimI32, &l_failure, 4),
              kQzSimOk);
    const uint8_t l_next[] = {1};
    EXPECT_EQ(nQZRAVLFINDER100_updateFirmware(l_brel, l_next, 1, 0), l_failure);
    // The previous read left 2 in the size, so the full capacity has to be set again.
    l_size = sizeof l_stored;
    ASSERT_EQ(qzsim_getAttribute(kLib, "brel", "firmwareImage", nullptr, l_stored, &l_size),
              kQzSimOk);
    // The refused image has one byte, so a size of 2 shows that the earlier one is still there.
    EXPECT_EQ(l_size, 2u) << "a refused image is not taken";
    ASSERT_EQ(nQZRAVLFINDER100_closeDevice(l_brel), kQzPxiFinderSuccess);

    tQzSimJournalEntry l_entry{};
    // The refused updates are journaled too, so the search also looks at the result. It stops at
    // the first update that succeeded, the one called with the flag 1.
    for (uint32_t l_i = 0; l_i < qzsim_journalCount(); ++l_i) {
        ASSERT_EQ(qzsim_journalEntry(l_i, &l_entry), kQzSimOk);
        if (l_entry.result == kQzPxiFinderSuccess &&
            std::string(l_entry.entry) == "nQZRAVLFINDER100_updateFirmware") {
            break;
        }
    }
    EXPECT_EQ(l_entry.handle, l_brel);
    EXPECT_STREQ(l_entry.detail, "1") << "the force flag";
}

// Asks for the map before it exists, sets it, queries its size with a null buffer and reads it
// with the size that the query gave.
TEST_F(QZPXIFINDER_TEST_SUITE, TheIdselMapFollowsTheSizeProtocol) {
    uint32_t l_size = 0;
    EXPECT_EQ(nQZPXIFINDER100_getControllerIDSELMap(nullptr, &l_size),
              kQzPxiFinderErrAttributeNotFound);
    // With a null item the attribute belongs to the library itself and not to one of its items.
    ASSERT_EQ(qzsim_setAttribute(kLib, nullptr, "idselMap", kQzSimBytes, "\x01\x02\x03", 3),
              kQzSimOk);
    EXPECT_EQ(nQZPXIFINDER100_getControllerIDSELMap(nullptr, &l_size),
              kQzPxiFinderErrBufferTooSmall);
    EXPECT_EQ(l_size, 3u);
    uint8_t l_map[3] = {};
    ASSERT_EQ(nQZPXIFINDER100_getControllerIDSELMap(l_map, &l_size), kQzPxiFinderSuccess);
    EXPECT_EQ(std::vector<int>(l_map, l_map + 3), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(nQZPXIFINDER100_getControllerIDSELMap(l_map, nullptr),
              kQzPxiFinderErrInvalidArgument);
}

// Eight threads run 50 rounds each on the same first item. Because opens nest, a close on one
// thread must not shut the device for another that is between its own open and close.
TEST_F(QZPXIFINDER_TEST_SUITE, OwnersOnSeveralThreadsKeepTheirListsAndDevicesApart) {
    std::vector<std::thread> l_threads;
    // The vector gets its final size before the threads start, and each thread writes its own
    // element, so no lock is needed; the joins come before the elements are read.
    std::vector<int> l_failures(8, 0);
    for (size_t l_t = 0; l_t < l_failures.size(); ++l_t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        l_threads.emplace_back([&, l_t] {
            for (int l_round = 0; l_round < 50; ++l_round) {
                uint32_t l_count = 0;
                uint64_t l_list = 0;
                uint64_t l_item = 0;
                uint32_t l_kind = 0;
                double l_value = 0;
                // The chain stops at the first step that fails. What that round had opened then
                // stays open, and TearDown reports it as well.
                const bool l_ok =
                    nQZPXIFINDER100_openList(&l_count, &l_list) == 0 && l_count == 3 &&
                    nQZPXIFINDER100_getNthItem(l_list, 0, &l_item) == 0 &&
                    nQZRAVLFINDER100_openDevice(l_item) == 0 &&
                    nQZPXIFINDER100_getU32Attribute(l_item, 0, &l_kind) == 0 &&
                    nQZRAVLFINDER100_getDoubleAttribute(l_item, 0xF000044C, &l_value) == 0 &&
                    nQZRAVLFINDER100_closeDevice(l_item) == 0 &&
                    nQZPXIFINDER100_closeList(l_list) == 0;
                l_failures[l_t] += l_ok ? 0 : 1;
            }
        });
    }
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(l_failures, std::vector<int>(l_failures.size(), 0));
}

#ifdef QZSIM_FOLDER_SIMULATORS_QZBRELIF
// Looks at the files on disk. Each library must be missing from the other one's folder, so that a
// search in the wrong folder cannot find it by accident.
TEST(QzPxiFinderSimFolders, TheBrelLibraryIsOnlyInTheInstallPathsDriversFolder) {
    const std::filesystem::path l_libraries = QZSIM_FOLDER_SIMULATORS_QZCMMU;
    EXPECT_TRUE(std::filesystem::is_regular_file(l_libraries / "qzcmmu.dll"));
    EXPECT_FALSE(std::filesystem::exists(l_libraries / "qzbrelif.dll"));
    const std::filesystem::path l_install = QZSIM_ROOT_SIMULATORS_QZBRELIF;
    EXPECT_EQ(std::filesystem::path(QZSIM_FOLDER_SIMULATORS_QZBRELIF), l_install / "Drivers");
    EXPECT_TRUE(std::filesystem::is_regular_file(l_install / "Drivers" / "qzbrelif.dll"));
    EXPECT_FALSE(std::filesystem::exists(l_install / "Drivers" / "qzcmmu.dll"));
    const std::filesystem::path l_listOnly = QZSIM_FOLDER_SIMULATORS_QZCMMU_LIST_ONLY;
    // Both variants carry the same file name, so they can exist side by side only in separate
    // folders.
    EXPECT_NE(l_listOnly, l_libraries);
    EXPECT_TRUE(std::filesystem::is_regular_file(l_listOnly / "qzcmmu.dll"));
}
#endif

} // namespace
