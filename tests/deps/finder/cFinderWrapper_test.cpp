// The finder wrapper against the simulated finder libraries, which the wrapper loads itself.
#include "deps/finder/cFinderWrapper.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cFinderWrapper;
using nQZPXISYSEXPERT_4_0_1::kFinderErrEntryMissing;
using nQZPXISYSEXPERT_4_0_1::kFinderErrGroupAbsent;
using nQZQUOBES100::tStatus;

// Checks the finder wrapper against simulated finder libraries, from loading and scanning to
// access to single devices. Load finds a library, on QZ_LIBRARY_PATH or else through the install
// path from the registry, and scans its list for items of one kind; getItems hands out the result.
// The list stays open until it is closed, refreshed or the wrapper is destroyed. Tests compare
// item handles with those of the simulator and use its journal to see which calls were made. The
// install path is read once per process, so the order of the tests matters.
constexpr const char* kCmmu = "qzcmmu.dll";
constexpr const char* kBrelif = "qzbrelif.dll";
constexpr const char* kFile = "finderwrapper\\cfinderwrapper";
constexpr uint32_t kKind = kQzPxiFinderKindDevice;
constexpr uint32_t kSerial = 0xF000F810;
constexpr uint32_t kVersion = 0xF000F0C0;
constexpr uint32_t kFanSpeed = 0xF000044C;

// Attribute "0" holds the kind: three items have 61440, which is what kKind selects, and "other"
// has 7. Both libraries get the same items, but handles are asked for per library.
std::string section(const char* a_pLibrary) {
    return std::string("\"") + a_pLibrary + R"(": {"items": [
    {"name": "monitor", "attributes": {"0": 61440, "0xF000F810": "SN-1",
      "0xF000F0C0": 16909060, "0xF000044C": {"double": 12.25}, "0xF0000064": 2}},
    {"name": "other", "attributes": {"0": 7}},
    {"name": "third", "attributes": {"0": 61440}},
    {"name": "brel", "attributes": {"0": 61440, "0xF000F810": "SN-2"}}
  ]})";
}

std::string machine() {
    return "{\"sections\": {" + section(kCmmu) + ", " + section(kBrelif) + "}}";
}

tStatus errorStatus() {
    tStatus l_status;
    // The file "earlier" is not the wrapper's own, so an untouched status can be told from a
    // rewritten one.
    l_status.setCode(-1, "vorbex", "earlier", 1);
    return l_status;
}

void expectReported(const tStatus& a_status, int32_t a_code) {
    EXPECT_EQ(a_status.code, a_code);
    EXPECT_STREQ(a_status.file, kFile);
    EXPECT_STREQ(a_status.component, "vorbex");
}

class FinderWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, machine()));
        // This folder has qzcmmu.dll but not qzbrelif.dll, so loading the latter has to go through
        // the install path.
        usePath(QZSIM_FOLDER_SIMULATORS_QZCMMU);
        // The same install path for every test of the process: it is read once.
        qztest::useInstallPath(m_folder, QZSIM_ROOT_SIMULATORS_QZBRELIF);
        for (const char* l_pName : {"monitor", "other", "third", "brel"}) {
            // Handles are in list order, so index 1 is "other", the item of a different kind. The
            // machine must be loaded before they can be asked for.
            m_items.push_back(qzsim_itemHandle(kCmmu, l_pName));
        }
    }
    void TearDown() override {
        // Destroying the wrapper closes its list and unloads the library, so it comes before the
        // checks. A null kind counts open lists and devices alike.
        m_pFinder.reset();
        for (const char* l_pLibrary : {kCmmu, kBrelif}) {
            EXPECT_EQ(qzsim_libraryLoaded(l_pLibrary), 0u) << l_pLibrary;
            EXPECT_EQ(qzsim_openHandles(l_pLibrary, nullptr), 0u) << l_pLibrary;
        }
        unsetenv("QZ_LIBRARY_PATH");
        qztest::clearRegistry();
        qzsim_reset();
    }

    static void usePath(const char* a_pFolder) { setenv("QZ_LIBRARY_PATH", a_pFolder, 1); }

    cFinderWrapper& load(const char* a_pLibrary = kCmmu) {
        m_pFinder = std::make_shared<cFinderWrapper>();
        tStatus l_status;
        // Load also scans the list, so faults meant for the first scan must be injected before
        // this helper is called.
        m_pFinder->Load(a_pLibrary, kKind, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return *m_pFinder;
    }
    std::vector<uint64_t> items(cFinderWrapper& a_rFinder) {
        // The 42 shows that getItems replaces the content: it must be gone even when there are no
        // items.
        std::vector<uint64_t> l_items = {42};
        tStatus l_status;
        a_rFinder.getItems(l_items, &l_status);
        EXPECT_EQ(l_status.code, 0);
        return l_items;
    }
    // Leaves out index 1, whose kind is 7.
    std::vector<uint64_t> devices() const { return {m_items[0], m_items[2], m_items[3]}; }

    void inject(const char* a_pEntry, int32_t a_code, uint32_t a_mode, uint32_t a_count = 0) {
        tQzSimFault l_fault{kCmmu, a_pEntry, a_code, a_mode, a_count, 0, 0, 0};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    qztest::TempFolder m_folder;
    std::shared_ptr<cFinderWrapper> m_pFinder;
    std::vector<uint64_t> m_items;
};

// First in this file: it needs an install path that was never read in this process.
TEST_F(FinderWrapper, WithoutAnInstallPathTheFallbackReportsWhyItFailed) {
    // Undoes the install path that SetUp has just written, before anything reads it.
    qztest::clearRegistry();
    tStatus l_probe;
    // A non-empty answer means the path was read earlier in this process and is kept, so clearing
    // the registry has no effect and the case cannot be produced.
    if (*nQZPXISYSEXPERT_4_0_1::cPxiFilePaths::GetPxiInstallPath(false, &l_probe) != '\0') {
        GTEST_SKIP() << "an earlier test of this process has read the install path";
    }
    cFinderWrapper l_finder;
    tStatus l_status;
    // The search on QZ_LIBRARY_PATH fails first, then the one through the install path. The status
    // carries the reason of the second failure.
    l_finder.Load(kBrelif, kKind, &l_status);
    EXPECT_EQ(l_status.code, -52006) << "the registry's answer";
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(FinderWrapper, ListsTheItemsOfTheKindInListOrder) {
    cFinderWrapper& l_finder = load();
    EXPECT_EQ(items(l_finder), devices());
    EXPECT_EQ(qzsim_openHandles(kCmmu, "list"), 1u) << "the list stays open";
    EXPECT_TRUE(l_finder.hasDeviceAccess());

    const char* l_pSerial = nullptr;
    uint32_t l_version = 0;
    tStatus l_status;
    l_finder.getStringAttribute(m_items[0], kSerial, l_pSerial, &l_status);
    l_finder.getU32Attribute(m_items[0], kVersion, l_version, &l_status);
    EXPECT_STREQ(l_pSerial, "SN-1");
    EXPECT_EQ(l_version, 16909060u);
    // The serial number is a text, so reading it as a number is refused by the library, and the
    // wrapper passes the refusal on.
    l_finder.getU32Attribute(m_items[0], kSerial, l_version, &l_status);
    expectReported(l_status, kQzPxiFinderErrWrongType);

    m_pFinder.reset();
    EXPECT_EQ(qzsim_journalCalls(kCmmu, "nQZPXIFINDER100_closeList"), 1u);
}

TEST_F(FinderWrapper, ItemsThatCannotBeReadAreLeftOutAndTheScanSucceeds) {
    // The second handle comes back 0; the kind of the third cannot be read.
    inject("nQZPXIFINDER100_getNthItem", 0, kQzSimFaultNth, 2);
    // The fault hits the second read of a kind, which belongs to the third item: the first read is
    // for "monitor", and the second item is skipped for its handle of 0. "third" drops out,
    // leaving "monitor" and "brel". Had the kind been asked for handle 0 as well, the fault would
    // have fallen there and "third" would have stayed.
    tQzSimFault l_kindFault{
        kCmmu, "nQZPXIFINDER100_getU32Attribute", -313404, kQzSimFaultNth, 2, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_kindFault, nullptr), kQzSimOk);
    cFinderWrapper& l_finder = load();
    EXPECT_EQ(items(l_finder), (std::vector<uint64_t>{m_items[0], m_items[3]}));

    // A list that cannot be opened is an error.
    inject("nQZPXIFINDER100_openList", kQzPxiFinderErrInvalidArgument, kQzSimFaultEvery);
    tStatus l_status;
    l_finder.refreshList(kKind, &l_status);
    expectReported(l_status, kQzPxiFinderErrInvalidArgument);
    // The items of the earlier scan are not kept when a refresh fails.
    EXPECT_EQ(items(l_finder), std::vector<uint64_t>{});
}

TEST_F(FinderWrapper, RefreshListAsksTheLibraryToCloseEvenWithoutAList) {
    cFinderWrapper& l_finder = load();
    l_finder.closeList();
    EXPECT_EQ(qzsim_openHandles(kCmmu, "list"), 0u);
    qzsim_journalClear();
    l_finder.closeList();
    EXPECT_EQ(qzsim_journalCount(), 0u) << "no list, nothing called";

    tStatus l_status;
    // The refresh asks for a close although no list is open, and the library's refusal of it must
    // not reach l_status. Kind 7 then selects "other" alone, which shows that the list was scanned
    // anew.
    l_finder.refreshList(7, &l_status);
    EXPECT_EQ(l_status.code, 0) << "the library's answer to the close is not the caller's";
    EXPECT_EQ(qzsim_journalCalls(kCmmu, "nQZPXIFINDER100_closeList"), 1u);
    EXPECT_EQ(items(l_finder), std::vector<uint64_t>{m_items[1]});
    EXPECT_EQ(qzsim_openHandles(kCmmu, "list"), 1u);
}

TEST_F(FinderWrapper, DeviceGroupsReachTheLibrary) {
    cFinderWrapper& l_finder = load();
    const uint64_t l_monitor = m_items[0];
    tStatus l_status;
    // Must come before the device calls below; after closeDevice the same read is refused.
    l_finder.openDevice(l_monitor, &l_status);
    EXPECT_EQ(qzsim_openHandles(kCmmu, "device"), 1u);
    double l_speed = 0;
    l_finder.getDoubleAttribute(l_monitor, kFanSpeed, l_speed, &l_status);
    EXPECT_EQ(l_speed, 12.25);
    l_finder.setDoubleAttribute(l_monitor, kFanSpeed, 3.5, &l_status);
    l_finder.setU32Attribute(l_monitor, 0xF0000064, 4, &l_status);
    l_finder.setStringAttribute(l_monitor, kSerial, "SN-9", &l_status);
    const uint8_t l_image[] = {9, 8, 7};
    l_finder.updateFirmware(l_monitor, l_image, sizeof l_image, 1, &l_status);
    tQzSimJournalEntry l_entry{};
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_entry), kQzSimOk);
    EXPECT_STREQ(l_entry.entry, "nQZRAVLFINDER100_updateFirmware");
    // The detail is the last argument of updateFirmware, handed on unchanged.
    EXPECT_STREQ(l_entry.detail, "1");
    EXPECT_EQ(l_status.code, 0);

    // Reads the three values back through the wrapper. They differ from the machine's 12.25, 2 and
    // "SN-1", so a write that was lost would show.
    l_finder.getDoubleAttribute(l_monitor, kFanSpeed, l_speed, &l_status);
    uint32_t l_value = 0;
    l_finder.getU32Attribute(l_monitor, 0xF0000064, l_value, &l_status);
    const char* l_pSerial = nullptr;
    l_finder.getStringAttribute(l_monitor, kSerial, l_pSerial, &l_status);
    EXPECT_EQ(l_speed, 3.5);
    EXPECT_EQ(l_value, 4u);
    EXPECT_STREQ(l_pSerial, "SN-9");

    // The IDSEL map's two arguments pass through.
    const uint8_t l_map[] = {0x01, 0x02};
    ASSERT_EQ(qzsim_setAttribute(kCmmu, nullptr, "idselMap", kQzSimBytes, l_map, sizeof l_map),
              kQzSimOk);
    uint8_t l_read[4] = {};
    // In and out: 4 is the room offered, 2 the number of bytes the map has.
    uint32_t l_size = sizeof l_read;
    l_finder.getControllerIDSELMap(l_read, &l_size, &l_status);
    EXPECT_EQ(l_size, 2u);
    EXPECT_EQ(std::vector<int>(l_read, l_read + 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(l_status.code, 0);

    l_finder.closeDevice(l_monitor);
    EXPECT_EQ(qzsim_openHandles(kCmmu, "device"), 0u);
    l_finder.getDoubleAttribute(l_monitor, kFanSpeed, l_speed, &l_status);
    expectReported(l_status, kQzPxiFinderErrDeviceNotOpen);
}

// A library with the list group only loads; the other groups are refused at the call.
TEST_F(FinderWrapper, ListOnlyLibraryRefusesTheOtherGroupsWithoutCalling) {
    // Takes effect only because it precedes load(), which does the lookup.
    usePath(QZSIM_FOLDER_SIMULATORS_QZCMMU_LIST_ONLY);
    cFinderWrapper& l_finder = load();
    EXPECT_EQ(items(l_finder), devices());
    EXPECT_FALSE(l_finder.hasDeviceAccess());
    // Statics can be used in the lambdas without a capture, and they stay writable there although
    // l_item is captured by value.
    static double s_double;
    static uint8_t s_bytes[4];
    static uint32_t s_size = sizeof s_bytes;
    const uint64_t l_item = m_items[0];
    const struct {
        const char* name;
        std::function<void(cFinderWrapper&, tStatus*)> run;
    } l_operations[] = {
        {"openDevice", [=](auto& a_r, tStatus* a_p) { a_r.openDevice(l_item, a_p); }},
        {"getDoubleAttribute",
         [=](auto& a_r, tStatus* a_p) {
             a_r.getDoubleAttribute(l_item, kFanSpeed, s_double, a_p);
         }},
        {"setU32Attribute",
         [=](auto& a_r, tStatus* a_p) { a_r.setU32Attribute(l_item, 1, 1, a_p); }},
        {"setStringAttribute",
         [=](auto& a_r, tStatus* a_p) { a_r.setStringAttribute(l_item, kSerial, "x", a_p); }},
        {"setDoubleAttribute",
         [=](auto& a_r, tStatus* a_p) { a_r.setDoubleAttribute(l_item, kFanSpeed, 1, a_p); }},
        {"updateFirmware",
         [=](auto& a_r, tStatus* a_p) { a_r.updateFirmware(l_item, s_bytes, 4, 0, a_p); }},
        {"getControllerIDSELMap",
         [](auto& a_r, tStatus* a_p) { a_r.getControllerIDSELMap(s_bytes, &s_size, a_p); }},
    };
    // Discards the load and the scan, so the count of 0 at the end speaks for the refused
    // operations and closeDevice.
    qzsim_journalClear();
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.name);
        tStatus l_status;
        l_op.run(l_finder, &l_status);
        expectReported(l_status, kFinderErrGroupAbsent);
        // A held error takes precedence: the refusal for the absent group must not overwrite it.
        tStatus l_held = errorStatus();
        l_op.run(l_finder, &l_held);
        EXPECT_EQ(l_held.code, -1);
        EXPECT_STREQ(l_held.file, "earlier");
    }
    l_finder.closeDevice(l_item);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(FinderWrapper, LibraryOnlyInTheDriversFolderIsLoadedFromThere) {
    cFinderWrapper& l_finder = load(kBrelif);
    EXPECT_EQ(qzsim_libraryLoaded(kBrelif), 1u);
    tQzSimJournalEntry l_load{};
    // The first entry is the successful load, with the full path of the file. It lies in the
    // install path's folder, which proves that the fallback was used.
    ASSERT_EQ(qzsim_journalEntry(0, &l_load), kQzSimOk);
    EXPECT_EQ(l_load.kind, uint32_t(kQzSimEventLoad));
    EXPECT_EQ(std::string(l_load.detail),
              std::string(QZSIM_FOLDER_SIMULATORS_QZBRELIF) + "/" + kBrelif);
    std::vector<uint64_t> l_devices;
    for (const char* l_pName : {"monitor", "third", "brel"}) {
        // Handles are asked for again, because m_items holds those of the other library.
        l_devices.push_back(qzsim_itemHandle(kBrelif, l_pName));
    }
    EXPECT_EQ(items(l_finder), l_devices);

    // Nowhere at all: the loader's code for the install path's file.
    cFinderWrapper l_missing;
    tStatus l_status;
    l_missing.Load("qznothere.dll", kKind, &l_status);
    EXPECT_EQ(l_status.code, -52005);
    // With the load error held, getItems does not even clear the vector, so 42 remains.
    std::vector<uint64_t> l_none = {42};
    l_missing.getItems(l_none, &l_status);
    EXPECT_EQ(l_none, std::vector<uint64_t>{42});
}

TEST_F(FinderWrapper, UnloadedWrapperCallsNothing) {
    cFinderWrapper l_finder;
    uint32_t l_value = 0;
    const char* l_pText = nullptr;
    // A wrapper that was never loaded answers with two different codes: list functions report a
    // missing entry, while openDevice reports its group as absent, just as it does for a library
    // that has the list group alone.
    const struct {
        const char* name;
        std::function<void(tStatus*)> run;
        int32_t code;
    } l_operations[] = {
        {"refreshList", [&](tStatus* a_p) { l_finder.refreshList(kKind, a_p); },
         kFinderErrEntryMissing},
        {"getU32Attribute", [&](tStatus* a_p) { l_finder.getU32Attribute(1, 0, l_value, a_p); },
         kFinderErrEntryMissing},
        {"getStringAttribute",
         [&](tStatus* a_p) { l_finder.getStringAttribute(1, 0, l_pText, a_p); },
         kFinderErrEntryMissing},
        {"openDevice", [&](tStatus* a_p) { l_finder.openDevice(1, a_p); }, kFinderErrGroupAbsent},
    };
    for (const auto& l_op : l_operations) {
        SCOPED_TRACE(l_op.name);
        tStatus l_status;
        l_op.run(&l_status);
        expectReported(l_status, l_op.code);
    }
    // Neither takes a status, so the empty journal is the check that they call nothing.
    l_finder.closeList();
    l_finder.closeDevice(1);
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

TEST_F(FinderWrapper, LoadWithAnErrorHeldLoadsNothing) {
    cFinderWrapper l_finder;
    tStatus l_held = errorStatus();
    // The library is present and would load with a clean status, so it is the held error that
    // prevents it.
    l_finder.Load(kCmmu, kKind, &l_held);
    EXPECT_EQ(l_held.code, -1);
    EXPECT_STREQ(l_held.file, "earlier");
    EXPECT_EQ(qzsim_journalCount(), 0u);
}

} // namespace
