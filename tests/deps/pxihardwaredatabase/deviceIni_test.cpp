// The hardware-description ini classes: a table of file texts per class, each validation rule
// with its code, and the fields that a successful parse fills.
#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

namespace hw = nQZPXISYSEXPERT_4_0_1;
namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;

// The same code comes back when a whole section is absent, as the OtherSection row below shows, so
// the tables use this one constant for both.
constexpr int32_t kKeyMissing = tools::kIniStatusKeyMissing;

// One row of a rules table: the text is the complete file and a code of 0 means that the parse
// must succeed. The name becomes the last part of the test's name, so within one table it must be
// unique and hold only letters, digits and underscores.
struct tCase {
    const char* name;
    const char* text;
    int32_t code;
};

// GoogleTest finds this operator by argument-dependent lookup when it prints a parameter. Without
// it the struct would be shown as raw bytes, mostly pointer values that say nothing about the row.
std::ostream& operator<<(std::ostream& a_rOut, const tCase& a_case) {
    return a_rOut << a_case.name;
}

// GoogleTest builds a new fixture for each test and each table row, so no test sees a description
// file that another one wrote.
class DeviceIni : public ::testing::Test {
protected:
    // Opens a_text as a description of class T through the narrow path.
    template <class T> int32_t open(T& a_rIni, const std::string& a_text) {
        // The file name is the same on every call. A test that opens two descriptions therefore
        // finishes with the first object before it opens the second.
        const std::string l_path = m_folder.write("description.ini", a_text);
        tStatus l_status;
        // The status is new on each call because Open does nothing when it is handed one that has
        // already failed. The code returned covers both reading the file and the class's own
        // validation.
        a_rIni.Open(l_path.c_str(), 0, &l_status);
        return l_status.code;
    }
    // The object is gone when this returns, so this form suits checks of the code alone. Tests
    // that read fields afterwards keep their own object and call open().
    template <class T> int32_t openCode(const char* a_pText) {
        T l_ini;
        return open(l_ini, a_pText);
    }

    qztest::TempFolder m_folder;
};

TEST_F(DeviceIni, ChassisDescriptionParsesWithoutVendorAndLooksKeysUpOnEachCall) {
    hw::cChassisDescIni l_ini;
    // Three things are tried at once: CRLF line ends, a quoted value that must come back without
    // its quotes, and a missing Vendor that must not fail the parse.
    ASSERT_EQ(0,
              open(l_ini, "[Chassis]\r\nModel = \"PXI-9\"\r\nStarSystemTimingSetList = 1,2\r\n"));
    EXPECT_TRUE(l_ini.HasStarSystemTimingSets());

    // The starting text is a marker: a getter that fails must leave its output argument as it was,
    // and an empty start could not show that.
    std::string l_vendor = "unchanged";
    tStatus l_status;
    l_ini.GetVendor(l_vendor, &l_status);
    EXPECT_EQ(kKeyMissing, l_status.code);
    EXPECT_EQ("unchanged", l_vendor);

    std::string l_model;
    // A second status is needed, since l_status still holds the missing-key code from GetVendor.
    tStatus l_modelStatus;
    l_ini.GetModel(l_model, &l_modelStatus);
    EXPECT_EQ(0, l_modelStatus.code);
    EXPECT_EQ("PXI-9", l_model);

    hw::cChassisDescIni l_plain;
    // This text has bare LF line ends, unquoted values and no StarSystemTimingSetList, so the flag
    // must come out false while the parse still succeeds.
    ASSERT_EQ(0, open(l_plain, "[Chassis]\nVendor = V\nModel = M\n"));
    EXPECT_FALSE(l_plain.HasStarSystemTimingSets());
}

TEST_F(DeviceIni, DescriptionsOpenReadOnlyAndParseThroughTheWidePathToo) {
    // Vendor is left out on purpose. The driver description requires it and the chassis
    // description does not, so one file gives two different results below.
    const std::string l_path = m_folder.write("driver.ini", "[Chassis]\nModel = M\n");
    std::u16string l_wide;
    tStatus l_status;
    tools::utf8ToWide(l_path.c_str(), l_wide, tools::kEncodingUtf8, &l_status);

    // Flags 0 still open read-only; the wide Open reaches the parsing narrow Open.
    hw::cPxieChassisDriverDescIni l_ini;
    // The missing-key code is the proof that validation ran: opening the file without parsing it
    // would have given 0.
    l_ini.Open(l_wide.c_str(), 0, &l_status);
    EXPECT_EQ(kKeyMissing, l_status.code);

    hw::cChassisDescIni l_chassis;
    // The driver description has just left an error in l_status, and passing that on would keep
    // this Open from doing anything.
    tStatus l_chassisStatus;
    l_chassis.Open(l_wide.c_str(), 0, &l_chassisStatus);
    ASSERT_EQ(0, l_chassisStatus.code);
    // The write must be refused although the caller passed flags of 0 and never asked for
    // read-only access.
    l_chassis.SetString("Chassis", "Vendor", "V", &l_chassisStatus);
    EXPECT_EQ(tools::kIniStatusReadOnly, l_chassisStatus.code);
    EXPECT_TRUE(l_chassis.IsReadOnly());
}

TEST_F(DeviceIni, AFileThatCannotBeReadIsNotParsed) {
    hw::cPxieRemoteControllerIni l_ini;
    tStatus l_status;
    // The remote controller has required keys, so parsing an empty set of keys would end in
    // kKeyMissing. Getting the open error instead shows that the parse was never reached.
    l_ini.Open((m_folder / "missing.ini").c_str(), 0, &l_status);
    EXPECT_EQ(tools::kIniStatusOpenFailed, l_status.code);

    // A status that already failed opens nothing.
    tStatus l_failed;
    l_failed.setCode(-1, "t", "t", 1);
    hw::cChassisDescIni l_chassis;
    // The file exists and would parse, so only the failed status can stop this call. The code must
    // stay -1, and the lookup below must find no Vendor key in the object.
    l_chassis.Open(m_folder.write("c.ini", "[Chassis]\nVendor = V\n").c_str(), 0, &l_failed);
    EXPECT_EQ(-1, l_failed.code);
    // The lookup gets a clean status, so that its answer depends on what was loaded and not on the
    // earlier error.
    tStatus l_fresh;
    EXPECT_FALSE(l_chassis.KeyExists("Chassis", "Vendor", &l_fresh));
}

// A parameterized suite is tied to its fixture class by name. Each description class therefore has
// a fixture of its own, which keeps its table from running against another class.
class DriverDescription : public DeviceIni, public ::testing::WithParamInterface<tCase> {};

TEST_P(DriverDescription, Parse) {
    EXPECT_EQ(GetParam().code, openCode<hw::cPxieChassisDriverDescIni>(GetParam().text));
}

// Both keys are required, and section names are matched by case: with "[chassis]" the keys sit in
// a section that is never asked for, so the result is a missing key. The lambda turns the row's
// name into the test name, for example Rules/DriverDescription.Parse/NoVendor.
INSTANTIATE_TEST_SUITE_P(
    Rules, DriverDescription,
    ::testing::Values(tCase{"VendorAndModel", "[Chassis]\nVendor = V\nModel = M\n", 0},
                      tCase{"NoVendor", "[Chassis]\nModel = M\n", kKeyMissing},
                      tCase{"NoModel", "[Chassis]\nVendor = V\n", kKeyMissing},
                      tCase{"OtherSection", "[chassis]\nVendor = V\nModel = M\n", kKeyMissing}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

// A complete PXI embedded controller; the cases below drop or change one line of it.
constexpr char kPxi1[] = "[Controller]\n"
                         "Type = Embedded\n"
                         "Vendor = Carvell\n"
                         "Model = PXI-8100\n"
                         "SMBIOSProduct = PXI-8100 Board\n"
                         "SMBIOSProductExact = PXI-8100 Board Rev A\n"
                         "IsUnknownController = Yes\n"
                         "GPIBPortSlotPath = MR00:1C,00\n"
                         "[Embedded]\n"
                         "PCISlotPath = MR02:08,01\n";

// Removes the first match and the one character after it, which must be the line feed: "Model =
// PXI-8100" has 16 characters, so 17 go. The match is by substring, so a_line should be the full
// line. If it is not found, the expectation records a failure and erase then throws
// std::out_of_range, so a mistyped row cannot pass unnoticed.
std::string without(std::string a_text, const std::string& a_line) {
    const size_t l_at = a_text.find(a_line);
    EXPECT_NE(std::string::npos, l_at) << a_line;
    return a_text.erase(l_at, a_line.size() + 1);
}

// Only the matched characters are exchanged and the line feed stays, so a_by is given without one.
// A line that is not found fails the same way as in without().
std::string replaced(std::string a_text, const std::string& a_line, const std::string& a_by) {
    const size_t l_at = a_text.find(a_line);
    EXPECT_NE(std::string::npos, l_at) << a_line;
    return a_text.replace(l_at, a_line.size(), a_by);
}

TEST_F(DeviceIni, Pxi1EmbeddedControllerFields) {
    hw::cPxi1EmbeddedControllerIni l_ini;
    ASSERT_EQ(0, open(l_ini, kPxi1));
    tStatus l_status;
    std::string l_vendor, l_model, l_slot;
    l_ini.GetVendor(l_vendor, &l_status);
    l_ini.GetModel(l_model, &l_status);
    // The slot path comes from GPIBPortSlotPath in [Controller]. It is not the PCISlotPath of
    // [Embedded], which has its own getter below.
    l_ini.GetSlotPath(l_slot, &l_status);
    ASSERT_EQ(0, l_status.code);
    EXPECT_EQ("Carvell", l_vendor);
    EXPECT_EQ("PXI-8100", l_model);
    EXPECT_EQ("MR00:1C,00", l_slot);
    EXPECT_EQ("PXI-8100 Board", l_ini.GetSmbiosProduct());
    EXPECT_EQ("PXI-8100 Board Rev A", l_ini.GetSmbiosProductExact());
    EXPECT_TRUE(l_ini.IsUnknownController());
    nQzPxiDriverTools_1_0::tString l_pci;
    // The PCI slot path is held as a parsed object, so the check turns it back into text. This
    // also shows that the hexadecimal fields keep their leading zeros.
    l_ini.GetPciSlotPath().toString(l_pci, &l_status);
    EXPECT_STREQ("MR02:08,01", l_pci.c_str());

    // The optional keys may all be absent.
    hw::cPxi1EmbeddedControllerIni l_bare;
    // The text starts complete and loses one more line on each pass, so l_bare is opened with all
    // four optional keys missing together.
    std::string l_text = kPxi1;
    for (const char* l_line :
         {"SMBIOSProduct = PXI-8100 Board", "SMBIOSProductExact = PXI-8100 Board Rev A",
          "IsUnknownController = Yes", "GPIBPortSlotPath = MR00:1C,00"}) {
        l_text = without(l_text, l_line);
    }
    ASSERT_EQ(0, open(l_bare, l_text));
    // With the marker "x" the test can tell a cleared output from an untouched one. An absent slot
    // path is a success that yields an empty string, unlike a missing Vendor, which is an error
    // and leaves the output alone.
    std::string l_noSlot = "x";
    l_bare.GetSlotPath(l_noSlot, &l_status);
    EXPECT_EQ(0, l_status.code);
    EXPECT_EQ("", l_noSlot);
    EXPECT_FALSE(l_bare.IsUnknownController());
    EXPECT_EQ("", l_bare.GetSmbiosProduct());
}

// One change to a text that otherwise parses with code 0, so that the expected code can be put
// down to that single line.
struct tEdit {
    const char* name;
    const char* line; // in the complete text
    const char* by;   // null: the line is removed
    int32_t code;
};

std::ostream& operator<<(std::ostream& a_rOut, const tEdit& a_edit) {
    return a_rOut << a_edit.name;
}

// A null replacement and an empty one differ: null removes the line with its line feed, while ""
// would leave a blank line behind. The text is copied into a string first, so the shared constant
// stays intact for the next row.
std::string edited(const char* a_pText, const tEdit& a_edit) {
    return a_edit.by == nullptr ? without(a_pText, a_edit.line)
                                : replaced(a_pText, a_edit.line, a_edit.by);
}

class Pxi1EmbeddedController : public DeviceIni, public ::testing::WithParamInterface<tEdit> {};

TEST_P(Pxi1EmbeddedController, Parse) {
    hw::cPxi1EmbeddedControllerIni l_ini;
    EXPECT_EQ(GetParam().code, open(l_ini, edited(kPxi1, GetParam())));
}

// Type must equal "Embedded" exactly. Other case is refused, and so is "Embedded " in quotes,
// because quotes keep the trailing blank. An absent Type is a missing key, not a wrong type.
// PCISlotPath is parsed, so a malformed one gives the slot-path parser's code, whereas
// GPIBPortSlotPath is taken as plain text and accepts anything.
INSTANTIATE_TEST_SUITE_P(
    Rules, Pxi1EmbeddedController,
    ::testing::Values(tEdit{"NoType", "Type = Embedded", nullptr, kKeyMissing},
                      tEdit{"TypeInOtherCase", "Type = Embedded", "Type = embedded",
                            hw::kDeviceIniNotEmbedded},
                      tEdit{"TypeWithQuotedBlank", "Type = Embedded", "Type = \"Embedded \"",
                            hw::kDeviceIniNotEmbedded},
                      tEdit{"NoVendor", "Vendor = Carvell", nullptr, kKeyMissing},
                      tEdit{"NoModel", "Model = PXI-8100", nullptr, kKeyMissing},
                      tEdit{"NoPciSlotPath", "PCISlotPath = MR02:08,01", nullptr, kKeyMissing},
                      tEdit{"BadPciSlotPath", "PCISlotPath = MR02:08,01", "PCISlotPath = MR02:zz",
                            tools::kStatusBadSlotPath},
                      tEdit{"GpibSlotPathIsNotChecked", "GPIBPortSlotPath = MR00:1C,00",
                            "GPIBPortSlotPath = anything", 0}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST_F(DeviceIni, Pxi1UnknownControllerOnlyForYes) {
    hw::cPxi1EmbeddedControllerIni l_ini;
    // A lower-case "yes" opens without error and simply counts as no. The remote controller's
    // Integrated key is stricter and refuses the same spelling with kDeviceIniBadValue.
    ASSERT_EQ(
        0, open(l_ini, replaced(kPxi1, "IsUnknownController = Yes", "IsUnknownController = yes")));
    EXPECT_FALSE(l_ini.IsUnknownController());
}

// The complete PXIe text that the rows below edit. Here the style and the identity are in separate
// sections, and the slot path has no ",00" part, which the field test expects back unchanged.
constexpr char kPxieEmbedded[] = "[ModuleParams]\n"
                                 "ModuleStyle = Embedded\n"
                                 "[ModuleId]\n"
                                 "Vendor = Carvell\n"
                                 "Model = PXIe-8800\n"
                                 "GPIBPortSlotPath = MR00:1C\n";

class PxieEmbeddedController : public DeviceIni, public ::testing::WithParamInterface<tEdit> {};

TEST_P(PxieEmbeddedController, Parse) {
    hw::cPxieEmbeddedControllerIni l_ini;
    EXPECT_EQ(GetParam().code, open(l_ini, edited(kPxieEmbedded, GetParam())));
}

// ModuleStyle follows the same exact comparison as Type above: a different word or different case
// is "not embedded", and only an absent key is "missing". The last row expects 0 because the slot
// path is optional.
INSTANTIATE_TEST_SUITE_P(
    Rules, PxieEmbeddedController,
    ::testing::Values(tEdit{"NoStyle", "ModuleStyle = Embedded", nullptr, kKeyMissing},
                      tEdit{"StyleRemote", "ModuleStyle = Embedded", "ModuleStyle = Remote",
                            hw::kDeviceIniNotEmbedded},
                      tEdit{"StyleInOtherCase", "ModuleStyle = Embedded", "ModuleStyle = EMBEDDED",
                            hw::kDeviceIniNotEmbedded},
                      tEdit{"NoVendor", "Vendor = Carvell", nullptr, kKeyMissing},
                      tEdit{"NoModel", "Model = PXIe-8800", nullptr, kKeyMissing},
                      tEdit{"NoGpibSlotPath", "GPIBPortSlotPath = MR00:1C", nullptr, 0}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST_F(DeviceIni, PxieEmbeddedControllerFields) {
    hw::cPxieEmbeddedControllerIni l_ini;
    ASSERT_EQ(0, open(l_ini, kPxieEmbedded));
    // Callers narrow a description to the embedded-controller interface.
    hw::iPxiEmbeddedControllerIni& l_rController = l_ini;
    tStatus l_status;
    std::string l_vendor, l_model, l_slot;
    l_rController.GetVendor(l_vendor, &l_status);
    l_rController.GetModel(l_model, &l_status);
    l_rController.GetSlotPath(l_slot, &l_status);
    EXPECT_EQ(0, l_status.code);
    EXPECT_EQ("Carvell", l_vendor);
    EXPECT_EQ("PXIe-8800", l_model);
    EXPECT_EQ("MR00:1C", l_slot);

    hw::cPxieEmbeddedControllerIni l_bare;
    ASSERT_EQ(0, open(l_bare, without(kPxieEmbedded, "GPIBPortSlotPath = MR00:1C")));
    // As with the PXI-1 class, the marker must be replaced by an empty string when the key is
    // absent.
    std::string l_noSlot = "x";
    l_bare.GetSlotPath(l_noSlot, &l_status);
    EXPECT_EQ("", l_noSlot);
}

// Each entry of DownstreamPorts is appended to "DownstreamPort" to name a section, so "1,B" leads
// to [DownstreamPort1] and [DownstreamPortB]. Two values test the list handling: Labels ends in a
// comma that must not produce a third label, and the last TraversalMap contains a comma that must
// not split it.
constexpr char kRemote[] = "[ModuleParams]\n"
                           "ModuleStyle = Remote\n"
                           "Integrated = Yes\n"
                           "DownstreamPorts = 1,B\n"
                           "Labels = Port 1,Port B,\n"
                           "LinkWidthPerLabel = 8\n"
                           "[ModuleId]\n"
                           "Vendor = Carvell\n"
                           "Model = PXIe-8301\n"
                           "AssemblyPartNumber = 155555A-01\n"
                           "[UpstreamPort]\n"
                           "TraversalMap = d0f0\n"
                           "[DownstreamPort1]\n"
                           "TraversalMap = d1f0\n"
                           "[DownstreamPortB]\n"
                           "TraversalMap = d2f0,-\n";

// The remote controller with its downstream ports removed.
std::string remoteWithoutPorts() {
    // The two [DownstreamPort...] sections stay in the text. They must have no effect, because
    // ports are found only through the DownstreamPorts list.
    std::string l_text = without(kRemote, "DownstreamPorts = 1,B");
    l_text = without(l_text, "Labels = Port 1,Port B,");
    // A width of 12 is refused when there are ports, as the Width12 row shows. Here it must not
    // matter, so a successful open proves that the width is not even read.
    return replaced(l_text, "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 12");
}

TEST_F(DeviceIni, RemoteControllerFields) {
    hw::cPxieRemoteControllerIni l_ini;
    ASSERT_EQ(0, open(l_ini, kRemote));
    tStatus l_status;
    std::string l_vendor, l_model, l_part;
    l_ini.GetVendor(l_vendor, &l_status);
    l_ini.GetModel(l_model, &l_status);
    l_ini.GetAssemblyPartNumber(l_part, &l_status);
    EXPECT_EQ(0, l_status.code);
    EXPECT_EQ("Carvell", l_vendor);
    EXPECT_EQ("PXIe-8301", l_model);
    EXPECT_EQ("155555A-01", l_part);
    EXPECT_TRUE(l_ini.IsIntegrated());
    EXPECT_EQ("d0f0", l_ini.GetUpstreamTraversalMap());
    // The maps come in the order of the DownstreamPorts entries, and "d2f0,-" stays one item.
    EXPECT_EQ((std::list<std::string>{"d1f0", "d2f0,-"}), l_ini.GetDownstreamTraversalMaps());
    EXPECT_EQ((std::list<std::string>{"Port 1", "Port B"}), l_ini.GetLabels());
    EXPECT_EQ(8u, l_ini.GetLinkWidthPerLabel());
}

TEST_F(DeviceIni, RemoteControllerWithoutDownstreamPortsReadsNoLabelsNorWidth) {
    hw::cPxieRemoteControllerIni l_ini;
    // Integrated and the part number go as well, so this text has none of the optional keys. An
    // absent Integrated must count as false.
    std::string l_text = without(remoteWithoutPorts(), "Integrated = Yes");
    l_text = without(l_text, "AssemblyPartNumber = 155555A-01");
    ASSERT_EQ(0, open(l_ini, l_text));
    EXPECT_FALSE(l_ini.IsIntegrated());
    EXPECT_TRUE(l_ini.GetDownstreamTraversalMaps().empty());
    EXPECT_TRUE(l_ini.GetLabels().empty());
    // The file still says 12, so 0 here is the untouched default.
    EXPECT_EQ(0u, l_ini.GetLinkWidthPerLabel());

    // A missing part number does not fail the open; it is reported when the getter is called, and
    // the caller's string is left alone.
    std::string l_part = "unchanged";
    tStatus l_status;
    l_ini.GetAssemblyPartNumber(l_part, &l_status);
    EXPECT_EQ(kKeyMissing, l_status.code);
    EXPECT_EQ("unchanged", l_part);
}

class RemoteController : public DeviceIni, public ::testing::WithParamInterface<tEdit> {};

TEST_P(RemoteController, Parse) {
    hw::cPxieRemoteControllerIni l_ini;
    EXPECT_EQ(GetParam().code, open(l_ini, edited(kRemote, GetParam())));
}

// The style must match as a whole, so "Remotes" is refused too. Adding C to the port list asks for
// [DownstreamPortC], which does not exist, and gives a missing key. Labels become required once
// ports are listed, but the width stays optional. Of the widths tried, 1, 8 and 16 pass while 2
// and 12 are bad values; text that is no number gives the ini reader's own code instead.
INSTANTIATE_TEST_SUITE_P(
    Rules, RemoteController,
    ::testing::Values(
        tEdit{"NoStyle", "ModuleStyle = Remote", nullptr, kKeyMissing},
        tEdit{"StyleEmbedded", "ModuleStyle = Remote", "ModuleStyle = Embedded",
              hw::kDeviceIniNotRemote},
        tEdit{"StyleLonger", "ModuleStyle = Remote", "ModuleStyle = Remotes",
              hw::kDeviceIniNotRemote},
        tEdit{"NoVendor", "Vendor = Carvell", nullptr, kKeyMissing},
        tEdit{"NoModel", "Model = PXIe-8301", nullptr, kKeyMissing},
        tEdit{"NoPartNumber", "AssemblyPartNumber = 155555A-01", nullptr, 0},
        tEdit{"IntegratedNo", "Integrated = Yes", "Integrated = No", 0},
        tEdit{"IntegratedInLowerCase", "Integrated = Yes", "Integrated = yes",
              hw::kDeviceIniBadValue},
        tEdit{"NoUpstreamMap", "TraversalMap = d0f0", nullptr, kKeyMissing},
        tEdit{"PortWithoutSection", "DownstreamPorts = 1,B", "DownstreamPorts = 1,B,C",
              kKeyMissing},
        tEdit{"PortsWithoutLabels", "Labels = Port 1,Port B,", nullptr, kKeyMissing},
        tEdit{"NoWidth", "LinkWidthPerLabel = 8", nullptr, 0},
        tEdit{"Width1", "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 1", 0},
        tEdit{"Width16", "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 16", 0},
        tEdit{"Width2", "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 2", hw::kDeviceIniBadValue},
        tEdit{"Width12", "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 12", hw::kDeviceIniBadValue},
        tEdit{"WidthNotANumber", "LinkWidthPerLabel = 8", "LinkWidthPerLabel = wide",
              tools::kIniStatusNotANumber}),
    [](const auto& a_info) { return std::string(a_info.param.name); });

TEST_F(DeviceIni, RemoteControllerWidthOfSixteenIsKept) {
    hw::cPxieRemoteControllerIni l_ini;
    // The Width16 row checks only the code. This one reads the value back, and 16 differs from the
    // 8 of the base text, so it must come from the edited line.
    ASSERT_EQ(0, open(l_ini, replaced(kRemote, "LinkWidthPerLabel = 8", "LinkWidthPerLabel = 16")));
    EXPECT_EQ(16u, l_ini.GetLinkWidthPerLabel());
}

} // namespace
