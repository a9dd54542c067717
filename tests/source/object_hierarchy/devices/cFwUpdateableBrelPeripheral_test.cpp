// The updatable Brel peripheral over the simulated configuration library and Brel interface
// library: finding its device, the image's header blocks, the version check and the update on
// its thread.
#include "source/object_hierarchy/devices/cFwUpdateableBrelPeripheral.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"
#include "tests/support/FirmwareImageBuilder.h"
#include "tests/support/MemoryBinaryImage.h"

#include "platform/elevation.h"
#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cFwUpdateableBrelPeripheral;

// Returned by the device search when no listed device has the right class and serial number. The
// version check passes it on, even for a forced update.
constexpr int32_t kNotListed = -52003;
// Result of reading a header block that was opened but lacks a key. An image without a block gives
// 0 instead.
constexpr int32_t kEndOfData = -52012;
// Result of writing a section when the library has no firmware entry point. The object turns it
// into the message asking for newer software.
constexpr int32_t kTooOld = -52002;
constexpr uint32_t kSst = cFwUpdateableBrelPeripheral::kSstFlashChip;
constexpr uint32_t kIssi = cFwUpdateableBrelPeripheral::kIssiFlashChip;
// The installed version, 01.02.03f04.
constexpr uint32_t kInstalled = 0x01020304;

// Serial number 262 ties this item to a device listed by the interface library, so "5617SN" must
// match the text given to device(). Bus 27 is 0x1B, which the link label shows as "B1b".
const std::string kItems =
    R"({"name": "flash", "flags": 128, "attributes": {"bus": 27, "device": 0, "function": 0,
        "256": "Carvell", "257": "QZ PXIe-5617", "260": 1, "259": 6, "262": "5617SN",
        "282": "flash"}})";

// A listed device of the class with a serial number.
std::string device(const char* a_pName, const char* a_pSerial, uint32_t a_class = 0xF000) {
    // The object reads the class from attribute 0, the serial number from 0xF000F810, the
    // installed version from 0xF000F0C0 and the flash chip from 0xF000F0D0. The chip is the ISSI
    // one unless a test changes it, so by default the ISSI header block counts.
    return std::string(R"({"name": ")") + a_pName + R"(", "attributes": {"0": )" +
           std::to_string(a_class) + R"(, "0xF000F810": ")" + a_pSerial + R"(", "0xF000F0C0": )" +
           std::to_string(kInstalled) + R"(, "0xF000F0D0": )" + std::to_string(kIssi) + "}}";
}

using tLines = std::vector<std::pair<std::string, std::string>>;

// A header block of the update type and version, as three header lines.
tLines block(const std::string& a_type, const std::string& a_version) {
    // "HeaderVersion::" opens a block and has to come first. The two lines after it may come in
    // either order.
    return {{"HeaderVersion::", "1"}, {"UpdateType::", a_type}, {"Version::", a_version}};
}

// The quotes are part of the value in the header line. A type written without them matches no
// chip, and the block is passed over.
const std::string kSstType = "\"SSTFlashFWUpdate\"";
const std::string kIssiType = "\"ISSIFlashFWUpdate\"";

// An image for the 5617 with the header lines and the sections.
std::string image(const tLines& a_headers,
                  const std::vector<std::pair<std::string, std::string>>& a_sections = {
                      {"BrelEPeripheral", std::string(64, 'p')}}) {
    // The package version set here is the one validation reports when the headers hold no block.
    qztest::FirmwareImageBuilder l_builder;
    l_builder.models("QZ PXIe-5617").packageVersion("1.0.0f0");
    for (const auto& [l_key, l_value] : a_headers) {
        l_builder.header(l_key, l_value);
    }
    // Sections go in as a list, not a map, because order and repeated targets matter: an update
    // writes two sections of one target one after the other.
    for (const auto& [l_target, l_payload] : a_sections) {
        l_builder.section(l_target, l_payload);
    }
    return l_builder.build();
}

// Takes the first list by value, so the joined copy leaves the caller's lists unchanged.
tLines operator+(tLines a_first, const tLines& a_second) {
    a_first.insert(a_first.end(), a_second.begin(), a_second.end());
    return a_first;
}

// The image is reference counted, so the pointer gives its reference back through Release instead
// of deleting the object.
struct tReleaseImage {
    void operator()(qztest::MemoryBinaryImage::tObject* a_pImage) const { a_pImage->Release(); }
};
using tImagePtr = std::unique_ptr<qztest::MemoryBinaryImage::tObject, tReleaseImage>;
tImagePtr memoryImage(const std::string& a_bytes) {
    return tImagePtr(qztest::MemoryBinaryImage::create(a_bytes));
}

// Supplies one listed device whose serial number matches the item, and wraps the calls a caller
// makes: reading a header, running an update to its end and polling the result. No object is built
// here, so a test can relink the library, change attributes or set faults before initialize reads
// them. Tests that loop over cases call SetUp and TearDown themselves to start each row afresh, so
// both have to bear being called more than once in a test.
class FwUpdateableBrelPeripheral : public qztest::DeviceFixture {
protected:
    void SetUp() override { startDevices({kItems, "", device("dev", "5617SN"), ""}); }
    // update() leaves the process marked as elevated. The mark is cleared here so that it does not
    // reach the next test.
    void TearDown() override {
        qzplat::clearProcessElevated();
        qztest::DeviceFixture::TearDown();
    }

    // The header's version for a board with the chip; a_pStatus receives the result.
    std::string headerVersion(cFwUpdateableBrelPeripheral& a_rObject, uint32_t a_chip,
                              const std::string& a_image, tStatus* a_pStatus) {
        // The chip is set before each read, and the object looks it up during readImageHeader. One
        // object can therefore stand for boards with different chips.
        setU32(qztest::kBrelifLibrary, "dev", "0xF000F0D0", a_chip);
        // This start value tells "left alone" from "set": if no block applies, the text comes back
        // unchanged.
        std::string l_version = "as validated";
        tImagePtr l_pImage = memoryImage(a_image);
        a_rObject.readImageHeader(l_pImage.get(), l_version, a_pStatus);
        return l_version;
    }

    // Requests and starts an update of the image, then joins its thread.
    void update(cFwUpdateableBrelPeripheral& a_rObject, const std::string& a_image, bool a_force,
                tStatus* a_pStatus) {
        // The elevation mark stays set after this helper returns, until TearDown.
        qzplat::setProcessElevated(true);
        tImagePtr l_pImage = memoryImage(a_image);
        std::u16string l_id;
        // The order is fixed: requestUpdate fills in the id that startUpdate takes. Both report
        // into the same status, which covers the request and the start. What goes wrong later on
        // the thread is seen by polling.
        a_rObject.requestUpdate(false, 1, u".bin", 0, l_pImage.get(), l_id, a_pStatus);
        a_rObject.startUpdate(l_id.c_str(), a_force, nullptr, l_pImage.get(), a_pStatus);
        // Joins the update thread.
        a_rObject.uninitialize();
    }

    // Returns the state and passes on the message, dropping the progress. In these tests 4 is a
    // finished update and 5 a failed one. Called after update(), it sees the final state because
    // the thread has been joined.
    static uint32_t polledState(cFwUpdateableBrelPeripheral& a_rObject, std::u16string& a_rMessage,
                                tStatus* a_pStatus) {
        uint32_t l_state = 0;
        uint32_t l_progress = 0;
        a_rObject.getUpdateStatus(l_state, l_progress, a_rMessage, a_pStatus);
        return l_state;
    }
};

TEST_F(FwUpdateableBrelPeripheral, PublishesTheInstalledVersion) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    IkzSysPropertyBag4* const l_pBag = l_pFlash->getPropertyBag();
    // The bytes of 0x01020304 are printed from the top: 01, 02 and 03 separated by dots, then "f"
    // and 04.
    EXPECT_EQ(qztest::textOf(l_pBag, 0x102F000), "01.02.03f04");
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x104A000));
    EXPECT_EQ(qztest::textOf(l_pBag, 0x104B000), "*.bin");
    EXPECT_EQ(qztest::longOf(l_pBag, 0x104C000), 0);
    // The Brel upstream peripheral underneath.
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x10000u);
    // Bus 27 is 0x1B, written as two lower-case hex digits, and device 0 as "00".
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1D002000), "BRELLINKB1bD00");
    // Nothing of the library is kept.
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kBrelifLibrary), 0u);
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelifLibrary, nullptr), 0u);
}

// Whatever keeps the version from being read, initialize reports E_FAIL and not the library's own
// code. The tags that do not depend on the library are published all the same, and just the
// version tag is absent.
TEST_F(FwUpdateableBrelPeripheral, InitializeFailsWithEFailWithoutItsDevice) {
    struct tCase {
        const char* name;
        bool library;
        const char* serial;
        const char* entry; // faulted
        uint32_t attribute;
    };
    for (const tCase& l_case :
         {tCase{"no library", false, "5617SN", nullptr, 0},
          tCase{"not listed", true, "OTHER", nullptr, 0},
          tCase{"cannot be opened", true, "5617SN", "nQZRAVLFINDER100_openDevice", 0},
          tCase{"version unreadable", true, "5617SN", "nQZPXIFINDER100_getU32Attribute",
                0xF000F0C0}}) {
        SCOPED_TRACE(l_case.name);
        // Starts the devices over, because the row before may have unlinked the library or changed
        // the serial number.
        SetUp();
        if (!l_case.library) {
            qztest::linkDriver(qztest::kBrelifLibrary, nullptr);
        }
        // Has to follow SetUp, which loads the item with its own serial number, and precede build,
        // which searches with this one. "OTHER" matches no listed device.
        setText(qztest::kCfgApiLibrary, "flash", "262", l_case.serial);
        if (l_case.entry != nullptr) {
            // The attribute narrows the fault to the version read in the last row. The serial
            // number and class can still be read there, so the device is found and opened before
            // the failure.
            fault(qztest::kBrelifLibrary, l_case.entry, -313404, l_case.attribute);
        }
        tStatus l_status;
        auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash", &l_status);
        EXPECT_EQ(l_status.code, E_FAIL);
        IkzSysPropertyBag4* const l_pBag = l_pFlash->getPropertyBag();
        // Tags of the class itself and of the upstream peripheral underneath are there despite the
        // failure.
        EXPECT_TRUE(qztest::holds(l_pBag, 0x104C000));
        EXPECT_TRUE(qztest::holds(l_pBag, 0x1D002000));
        EXPECT_FALSE(qztest::holds(l_pBag, 0x102F000));
        // The object has to go before TearDown takes down the libraries it uses. Left to the end
        // of the loop body, it would be destroyed after them.
        l_pFlash.reset();
        // In the last row the device was already open when the read failed, so this shows that the
        // failing path closes it.
        EXPECT_EQ(qzsim_openHandles(qztest::kBrelifLibrary, nullptr), 0u);
        TearDown();
    }
}

// The search goes through the list in order and takes the first device of class 0xF000 whose
// serial number equals the item's, letter case included. A device that cannot be read is skipped
// and does not end the search. An empty serial number matches nothing, not even a device whose own
// is empty.
TEST_F(FwUpdateableBrelPeripheral, FindsTheFirstListedDeviceOfItsSerialNumber) {
    struct tCase {
        const char* name;
        std::string devices;
        const char* serial;
        const char* faulted; // the first read of this entry point fails
        int32_t result;
        const char* found;
    };
    const tCase l_cases[] = {
        {"duplicate serial numbers", device("first", "5617SN") + "," + device("second", "5617SN"),
         "5617SN", nullptr, 0, "first"},
        {"first read faulted", device("first", "5617SN") + "," + device("second", "5617SN"),
         "5617SN", "nQZPXIFINDER100_getStringAttribute", 0, "second"},
        {"another class", device("first", "5617SN", 0xF001) + "," + device("second", "5617SN"),
         "5617SN", nullptr, 0, "second"},
        {"case differs", device("first", "5617sn"), "5617SN", nullptr, kNotListed, nullptr},
        {"empty serial number", device("first", ""), "", nullptr, kNotListed, nullptr},
        {"no devices", "", "5617SN", nullptr, kNotListed, nullptr},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        // Replaces the list SetUp started with the row's own devices.
        startDevices({kItems, "", l_case.devices, ""});
        // Without its device the object fails to initialize, and is searched with all the same.
        tStatus l_initialized;
        auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash", &l_initialized);
        // Set after build, so the search must read the serial number anew. The row with the empty
        // one relies on this, since the item starts out with "5617SN".
        setText(qztest::kCfgApiLibrary, "flash", "262", l_case.serial);
        if (l_case.faulted != nullptr) {
            // Set after build as well. Initialize makes the same reads and would otherwise use up
            // the fault before the search under test.
            fault(qztest::kBrelifLibrary, l_case.faulted, -313405);
        }
        sys::cFinderWrapper l_finder;
        // Starts at 0, the value the rows without a match expect to see afterwards.
        uint64_t l_device = 0;
        tStatus l_status;
        l_pFlash->loadFlashInterfaceLibrary(l_finder, l_device, &l_status);
        EXPECT_EQ(l_status.code, l_case.result);
        // Comparing handles tells apart two devices with the same serial number, which the status
        // alone could not.
        EXPECT_EQ(l_device, l_case.found != nullptr
                                ? qzsim_itemHandle(qztest::kBrelifLibrary, l_case.found)
                                : 0u);
        l_pFlash.reset();
        TearDown();
    }
}

// There are three outcomes. A block whose type fits the chip gives its version text unchanged,
// with status 0. No block, or none for this chip, leaves the version alone, also with status 0. A
// block that ends before its type or version is found gives kEndOfData and leaves the version
// alone.
TEST_F(FwUpdateableBrelPeripheral, TheHeaderBlockOfTheBoardsFlashChipGivesTheVersion) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    // Rows that need an exact end of data or a malformed line build their text by hand from this
    // marker, as the builder would lay the lines out itself.
    const std::string l_marker = "HeaderVersion::";
    struct tCase {
        const char* name;
        uint32_t chip;
        std::string image;
        int32_t result;
        const char* version;
    };
    // A key counts only at the start of a line, so neither "PackageVersion::" nor an
    // "UpdateType::" later in a line is taken for one. A value may end with the image instead of a
    // line break: "Version::0105" as the last bytes gives "0105". An update type cut off right
    // after its key is an empty value, not a missing key, so it matches no chip and the result is
    // 0.
    const tCase l_cases[] = {
        {"ISSI board, SST block first", kIssi,
         image(block(kSstType, "01020500") + block(kIssiType, "01030000")), 0, "01030000"},
        {"SST board, SST block first", kSst,
         image(block(kSstType, "01020500") + block(kIssiType, "01030000")), 0, "01020500"},
        {"ISSI board, ISSI block first", kIssi,
         image(block(kIssiType, "01030000") + block(kSstType, "01020500")), 0, "01030000"},
        {"lines of a block in another order", kIssi,
         image({{"HeaderVersion::", "1"}, {"Version::", "0A"}, {"UpdateType::", kIssiType}}), 0,
         "0A"},
        {"unquoted update type", kIssi, image(block("ISSIFlashFWUpdate", "01030000")), 0,
         "as validated"},
        {"another chip", 0x1234, image(block(kSstType, "1") + block(kIssiType, "2")), 0,
         "as validated"},
        {"no header block", kIssi, image({}), 0, "as validated"},
        {"no update type", kIssi, image({{"HeaderVersion::", "1"}, {"Version::", "01030000"}}),
         kEndOfData, "as validated"},
        // The next block's update type is not this block's.
        {"update type only in the next block", kIssi,
         image(tLines{{"HeaderVersion::", "1"}, {"Version::", "1"}} + block(kIssiType, "2")),
         kEndOfData, "as validated"},
        {"marker at the image's end", kIssi, "FileCRC::0\r\n" + l_marker, kEndOfData,
         "as validated"},
        {"version at the image's end", kIssi,
         l_marker + "1\r\nUpdateType::" + kIssiType + "\r\nVersion::0105", 0, "0105"},
        {"update type at the image's end", kIssi, l_marker + "1\r\nVersion::7\r\nUpdateType::", 0,
         "as validated"},
        {"\"Version::\" only inside \"PackageVersion::\"", kIssi,
         l_marker + "1\r\nUpdateType::" + kIssiType + "\r\nPackageVersion::0200\r\n", kEndOfData,
         "as validated"},
        {"key not at a line start", kIssi,
         l_marker + "1 UpdateType::" + kIssiType + "\r\nVersion::1\r\n", kEndOfData,
         "as validated"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        tStatus l_status;
        // The call fills l_status, so it has to come before the check of the code below.
        EXPECT_EQ(headerVersion(*l_pFlash, l_case.chip, l_case.image, &l_status), l_case.version);
        EXPECT_EQ(l_status.code, l_case.result);
    }
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelifLibrary, nullptr), 0u);
}

// Validation starts from the package version and lets a fitting header block replace it. A broken
// block fails the validation, while a missing one does not.
TEST_F(FwUpdateableBrelPeripheral, ValidationTakesTheBlocksVersion) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    nQzPxiCfgWrapper::cCfgApiWrapper& l_configApi = *m_pCache->getConfigApi();
    struct tCase {
        std::string image;
        int32_t result;
        const char* version;
    };
    // The board has the ISSI chip, so the first row gives "2" and not the SST block's "1". The
    // second falls back on the builder's package version. The third has a block with neither type
    // nor version.
    for (const tCase& l_case : {tCase{image(block(kSstType, "1") + block(kIssiType, "2")), 0, "2"},
                                tCase{image({}), 0, "1.0.0f0"},
                                tCase{image({{"HeaderVersion::", "1"}}), kEndOfData, ""}}) {
        tImagePtr l_pImage = memoryImage(l_case.image);
        std::string l_model;
        std::string l_version;
        tStatus l_status;
        l_pFlash->validateImage(l_pImage.get(), l_configApi, item("flash"), l_model, l_version,
                                &l_status);
        EXPECT_EQ(l_status.code, l_case.result);
        // Checked for the failing row too: the model is filled in even when the header then turns
        // out to be broken.
        EXPECT_EQ(l_model, "QZ PXIe-5617");
        // After a failure the version text means nothing, so it is not compared.
        if (l_case.result == 0) {
            EXPECT_EQ(l_version, l_case.version);
        }
    }
}

// Versions are compared as 32-bit hex numbers. Against 0x01020304, a lower one gives
// KZ_E_FW_VERSION_ORDER, an equal one 1 and a higher one 0. Forcing turns the first two into 0.
TEST_F(FwUpdateableBrelPeripheral, ChecksTheImageVersionAgainstTheInstalledOne) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    struct tCase {
        const char* version;
        bool force;
        int32_t result;
    };
    // A "0x" prefix and leading blanks are accepted, so "0x01020304" and " 1020304" both equal the
    // installed version. Empty text counts as lower. "100000000" is one more than 32 bits hold:
    // cut to 32 bits it would be 0 and be refused, but it becomes 0xFFFFFFFF and passes.
    for (const tCase& l_case :
         {tCase{"01020303", false, KZ_E_FW_VERSION_ORDER}, tCase{"01020303", true, 0},
          tCase{"01020304", false, 1}, tCase{"0x01020304", false, 1}, tCase{" 1020304", false, 1},
          tCase{"01020304", true, 0}, tCase{"01020305", false, 0},
          tCase{"", false, KZ_E_FW_VERSION_ORDER},
          // Saturates rather than wrapping to 0.
          tCase{"100000000", false, 0}, tCase{"FFFFFFFFFF", false, 0}}) {
        tStatus l_status;
        l_pFlash->checkVersion(l_case.force, l_case.version, &l_status);
        EXPECT_EQ(l_status.code, l_case.result) << l_case.version << " " << l_case.force;
    }
    // Parsing stops at the first character that is not a hex digit, so a dotted package version
    // such as "1.0.0f0" yields just its leading 1, which is below the installed 0x01020304.
    EXPECT_EQ(cFwUpdateableBrelPeripheral::parseHexVersion("1.0.0f0"), 1u);
    EXPECT_EQ(cFwUpdateableBrelPeripheral::parseHexVersion("100000000"), 0xFFFFFFFFu);

    // An installed version that cannot be read counts as 0; a device not listed is an error.
    fault(qztest::kBrelifLibrary, "nQZPXIFINDER100_getU32Attribute", -313405, 0xF000F0C0);
    tStatus l_unread;
    // With the installed version taken as 0, version "0" is an equal one, hence 1.
    l_pFlash->checkVersion(false, "0", &l_unread);
    EXPECT_EQ(l_unread.code, 1);
    setText(qztest::kCfgApiLibrary, "flash", "262", "OTHER");
    tStatus l_notListed;
    // Forced and with a higher version, yet still an error: the device is looked up before either
    // can help.
    l_pFlash->checkVersion(true, "01020305", &l_notListed);
    EXPECT_EQ(l_notListed.code, kNotListed);
}

TEST_F(FwUpdateableBrelPeripheral, AnUpdateWritesEverySectionAndAsksForAPowerCycle) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    // The SST block's 0x01020300 is below the installed version and the ISSI block's 0x01030000
    // above it, so the unforced start succeeds only if the block of the board's chip is used. The
    // sections differ in length and content to show which was written last.
    const std::string l_image = image(
        block(kSstType, "01020300") + block(kIssiType, "01030000"),
        {{"BrelEPeripheral", std::string(64, 'a')}, {"BrelEPeripheral", std::string(32, 'b')}});
    tStatus l_status;
    update(*l_pFlash, l_image, false, &l_status);
    EXPECT_EQ(l_status.code, 0);
    std::u16string l_message;
    tStatus l_polled;
    // update() has joined the thread, so this is the final state, not one caught midway.
    EXPECT_EQ(polledState(*l_pFlash, l_message, &l_polled), 4u);
    EXPECT_EQ(l_polled.code, 0);
    EXPECT_EQ(l_message, sys::kPeripheralPowerCycleMessage);
    // One library call per section, also when two sections have the same target.
    EXPECT_EQ(qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_updateFirmware"), 2u);
    // The last section is what the device holds.
    char l_written[64] = {};
    uint32_t l_type = 0;
    // In: the room in the buffer, enough for the longer section. Out: the length of what the
    // device holds, 32 here.
    uint32_t l_size = sizeof l_written;
    ASSERT_EQ(qzsim_getAttribute(qztest::kBrelifLibrary, "dev", "firmwareImage", &l_type, l_written,
                                 &l_size),
              kQzSimOk);
    EXPECT_EQ(std::string(l_written, l_size), std::string(32, 'b'));
    EXPECT_EQ(qzsim_openHandles(qztest::kBrelifLibrary, nullptr), 0u);
}

// The refusal comes from startUpdate as status 1, before anything is written. Forcing the same
// image on the same object then succeeds, so neither a refusal nor uninitialize keeps it from
// taking another update.
TEST_F(FwUpdateableBrelPeripheral, AnEqualVersionIsRefusedUnlessForced) {
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    const std::string l_image = image(block(kIssiType, "01020304"));
    tStatus l_refused;
    update(*l_pFlash, l_image, false, &l_refused);
    EXPECT_EQ(l_refused.code, 1);
    EXPECT_EQ(qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_updateFirmware"), 0u);
    tStatus l_forced;
    update(*l_pFlash, l_image, true, &l_forced);
    EXPECT_EQ(l_forced.code, 0);
    std::u16string l_message;
    tStatus l_polled;
    EXPECT_EQ(polledState(*l_pFlash, l_message, &l_polled), 4u);
}

// Calls updateTarget directly, with no request, thread or elevation, so its own status can be
// seen. Through a whole update just the polled state and message would show.
TEST_F(FwUpdateableBrelPeripheral, ASectionNeedsTheLibrarysFirmwareEntryPoint) {
    qztest::linkDriver(qztest::kBrelifLibrary, QZSIM_FOLDER_SIMULATORS_QZBRELIF_NO_FIRMWARE);
    auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
    const std::string l_payload(16, 'x');
    tStatus l_status;
    l_pFlash->updateTarget(reinterpret_cast<const uint8_t*>(l_payload.data()),
                           static_cast<uint32_t>(l_payload.size()), false, "BrelEPeripheral", "1",
                           &l_status);
    EXPECT_EQ(l_status.code, kTooOld);
    std::u16string l_message;
    tStatus l_polled;
    // The failing section itself sets state 5 and the message, though no update was requested.
    EXPECT_EQ(polledState(*l_pFlash, l_message, &l_polled), 5u);
    EXPECT_EQ(l_message, sys::kNewerSoftwareMessage);
    std::u16string l_described;
    // l_status still carries kTooOld from updateTarget, and this call puts that failure into
    // words.
    EXPECT_TRUE(l_pFlash->describeUpdateFailure(l_described, &l_status));
    EXPECT_EQ(l_described, sys::kNewerSoftwareMessage);
}

// Failures on the update thread. The start succeeds in these rows, and the failure shows up when
// the status is polled.
TEST_F(FwUpdateableBrelPeripheral, FailedSections) {
    struct tCase {
        const char* name;
        const char* target;
        bool variant;     // the library without the firmware entry point
        int32_t scripted; // the library's answer to the update
        uint32_t written; // updateFirmware calls
        int32_t polled;   // the code the polled status carries
        const char16_t* message;
    };
    // Just the foreign target puts a code into the polled status. The library without the entry
    // point is told by its message, and a refused image by state 5 alone, with code 0 and no text.
    const tCase l_cases[] = {
        {"another target", "BrelEController", false, 0, 0, KZ_E_FW_FORMAT, u""},
        {"library without the firmware entry point", "BrelEPeripheral", true, 0, 0, 0,
         sys::kNewerSoftwareMessage},
        {"library refuses the image", "BrelEPeripheral", false, -313401, 1, 0, u""},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        SetUp();
        if (l_case.variant) {
            qztest::linkDriver(qztest::kBrelifLibrary,
                               QZSIM_FOLDER_SIMULATORS_QZBRELIF_NO_FIRMWARE);
        }
        const int32_t l_scripted = l_case.scripted;
        // Scripts what the library answers to the update: 0 in the rows that never get as far as
        // calling it.
        ASSERT_EQ(qzsim_setAttribute(qztest::kBrelifLibrary, "dev", "firmwareUpdate", kQzSimI32,
                                     &l_scripted, sizeof l_scripted),
                  kQzSimOk);
        auto l_pFlash = build<cFwUpdateableBrelPeripheral>("flash");
        // Counted after build, because initialize opens the device too and its opens must not be
        // mixed with those of the update.
        const uint32_t l_opens =
            qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_openDevice");
        tStatus l_status;
        // Version 01030000 is above the installed one, so the start lets the image through and the
        // failure comes from the section.
        update(*l_pFlash,
               image(block(kIssiType, "01030000"), {{l_case.target, std::string(16, 'x')}}), false,
               &l_status);
        EXPECT_EQ(l_status.code, 0);
        std::u16string l_message;
        tStatus l_polled;
        EXPECT_EQ(polledState(*l_pFlash, l_message, &l_polled), 5u);
        EXPECT_EQ(l_polled.code, l_case.polled);
        EXPECT_EQ(l_message, l_case.message);
        EXPECT_EQ(qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_updateFirmware"),
                  l_case.written);
        // Picks the row with the foreign target: nothing written although the entry point is
        // there.
        if (l_case.written == 0 && !l_case.variant) {
            // A foreign section leaves the device alone: the opens are the start's checks only.
            EXPECT_EQ(qzsim_journalCalls(qztest::kBrelifLibrary, "nQZRAVLFINDER100_openDevice"),
                      l_opens + 2);
        }
        EXPECT_EQ(qzsim_openHandles(qztest::kBrelifLibrary, nullptr), 0u);
        // Destroyed before TearDown, while the libraries it uses are still up.
        l_pFlash.reset();
        TearDown();
    }
}

} // namespace
