// The PXI-1 chassis on a simulated machine: the model the user chooses among the chassis
// descriptions, an unidentified chassis, and the chassis monitor that the chassis finder lists.
#include "tests/source/object_hierarchy/chassis/chassisFixture.h"

#include "source/object_hierarchy/chassis/cPxi1Chassis.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::boolOf;
using qztest::holds;
using qztest::itemJson;
using qztest::kCfgApiLibrary;
using qztest::quoted;
using qztest::tAttributes;
using qztest::textOf;
using qztest::ulongOf;

// The simulator keys the finder's items, journal and open handles by this library name. startPxi1
// spells the same name inside its JSON section, so the two must stay equal.
constexpr const char* kFinder = "qzcmmu.dll";
// Equals attribute 282 of p1 and is the name under which pxi1() and writeModel find the chassis in
// the object cache.
constexpr const char16_t* kName = u"PXIChassis4";
// The literals have the top bit set and don't fit a signed 32-bit value, so each is cast. As
// status codes they are negative, which sets them apart from the plain 1 that a chassis without a
// monitor answers.
constexpr int32_t kInvalidValue = static_cast<int32_t>(0x8004037Fu);
constexpr int32_t kNotAllowed = static_cast<int32_t>(0x80040380u);
constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057u);
// Both messages are kept without a line end. The write reports them with "\r\n" appended, and the
// comparison in WritesTheChosenDescription adds it.
constexpr char16_t kNotChosenMessage[] =
    u"Operation not supported on PXI chassis that automatically identify.";
constexpr char16_t kResourceManagerMessage[] =
    u"Operation not supported while Carvell is not the Active Resource Manager. Use the PXI "
    u"System Settings section to change the Active Resource Manager to Carvell and try again.";

using tDescriptions = std::vector<std::pair<std::string, std::string>>;

// The chassis descriptions of this process: the database finds its folder once per process.
const qztest::TempFolder& descriptionFolder() {
    // Created at the first call and kept until the process ends, so every test sees the same path.
    // Tests replace the content of the folder, not the folder itself.
    static const qztest::TempFolder s_folder;
    return s_folder;
}

// The PXI-1 chassis "p1" (number 4, PCI 5:0.0) with its monitor component at 6:13.0.
tAttributes pxi1Attributes() {
    // Tests change single entries of this map. 265 decides whether the user chooses the model, and
    // 277 supplies the 7 in "PCI Bus 7" once 256 and 257 are erased and 266 is "1". The value "5"
    // under "bus" is a different number, published under 0x1018000.
    return {{"256", quoted("Carvell")},
            {"257", quoted("QZ PXI-1042")},
            {"260", "4"},
            {"265", "1"},
            {"266", "0"},
            {"270", "1"},
            {"271", "3"},
            {"277", "7"},
            {"282", quoted("PXIChassis4")},
            {"285", quoted("PXI1::TRIG")},
            {"286", quoted("Bus one")},
            {"bus", "5"},
            {"device", "0"},
            {"function", "0"}};
}

// A finder item at the PCI address with the monitor's counts; every value attribute of the
// groups answers a value of its own (voltages 1100.5 + n, fans 1300 + n, temperatures 1200.25 + n
// for attribute 0xF0000000 + n).
std::string monitorItem(const std::string& a_name, uint32_t a_bus, uint32_t a_device,
                        uint32_t a_voltages, uint32_t a_fans, uint32_t a_temperatures) {
    // The counts sit at 0xF0000000 + 100 for voltages, + 300 for fans and + 200 for temperatures.
    // The parameters come in the order voltages, fans, temperatures, which is not the order of the
    // attribute numbers.
    tAttributes l_attributes = {{"0", "61440"},
                                {"0xF000F010", std::to_string(a_bus)},
                                {"0xF000F020", std::to_string(a_device)},
                                {"0xF000F030", "0"},
                                {"0xF0000064", std::to_string(a_voltages)},
                                {"0xF000012C", std::to_string(a_fans)},
                                {"0xF00000C8", std::to_string(a_temperatures)}};
    // Wraps the number in an object to mark it as a double for the simulator. Fan speeds are
    // written as bare integers instead, and the tests expect them back as unsigned values.
    const auto l_double = [](double a_value) {
        return R"({"double": )" + std::to_string(a_value) + "}";
    };
    // Covers the voltage groups in steps of ten: 0x105D000 reads from 1100 and 0x105E000 from
    // 1110. Keys are decimal text here, so n = 1100 becomes "4026532940". Values exist beyond the
    // counts too, so a sensor past the count is refused because of the count and not for want of a
    // value.
    for (uint32_t l_n = 1100; l_n < 1140; ++l_n) {
        l_attributes[std::to_string(0xF0000000u + l_n)] = l_double(l_n + 0.5);
    }
    // The temperature groups also lie ten apart: 0x102E001 reads 1201.25 and 0x1066000 starts at
    // 1220.25. The fraction .25 instead of .5 shows up a mix-up of voltages and temperatures.
    for (uint32_t l_n = 1200; l_n < 1230; ++l_n) {
        l_attributes[std::to_string(0xF0000000u + l_n)] = l_double(l_n + 0.25);
    }
    // Fan n answers 1300 + n, so the second fan gives 1301.
    for (uint32_t l_n = 1300; l_n < 1310; ++l_n) {
        l_attributes[std::to_string(0xF0000000u + l_n)] = std::to_string(l_n);
    }
    return itemJson(a_name, 0, l_attributes);
}

// What a test may vary about the machine. The defaults give a user-chosen chassis with a matching
// description and a monitor of 6 voltages, 3 fans and 2 temperatures; a test overrides just the
// fields it is about.
struct tPxi1Machine {
    tAttributes chassis = pxi1Attributes();
    bool monitorComponent = true;
    std::vector<std::string> finderItems = {monitorItem("monitor", 6, 13, 6, 3, 2)};
    tDescriptions descriptions = {{"Carvell", "QZ PXI-1042"}};
};

// A value of a bag as text with its kind: "i:6", "u:1300", "d:1100.5", "s:Fan 3".
std::string shown(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    ULONG l_kind = 0;
    // A tag that isn't in the bag becomes text as well, so a comparison fails with a readable
    // value instead of reading an unset property.
    if (a_pBag->GetPropertyType(a_tag, &l_kind) != S_OK) {
        return "absent";
    }
    // The kind goes into the text so that a right number published with the wrong type still
    // fails: a fan count must be "i:3", not "u:3".
    switch (l_kind) {
    case kKzSysKindLong:
        return "i:" + std::to_string(qztest::longOf(a_pBag, a_tag));
    case kKzSysKindULong:
        return "u:" + std::to_string(ulongOf(a_pBag, a_tag));
    case kKzSysKindDouble: {
        double l_value = 0;
        EXPECT_EQ(a_pBag->GetDouble(a_tag, &l_value), S_OK);
        // A stream prints at most six significant digits and drops trailing zeros, giving
        // "1201.25" where std::to_string would give "1201.250000". range() formats its expected
        // values the same way, so the two must change together.
        std::ostringstream l_text;
        l_text << "d:" << l_value;
        return l_text.str();
    }
    case kKzSysKindString:
        return "s:" + textOf(a_pBag, a_tag);
    default:
        return "kind " + std::to_string(l_kind);
    }
}

// The tags of a family in the bag, with their values.
std::map<uint32_t, std::string> familyIn(IkzSysPropertyBag4* a_pBag, uint32_t a_family) {
    std::map<uint32_t, std::string> l_values;
    // A family spans 0x1000 tags, the base plus positions 0 to 0xFFF. Scanning all of them also
    // finds tags published beyond the expected positions.
    for (uint32_t l_tag = a_family; l_tag < a_family + 0x1000; ++l_tag) {
        if (holds(a_pBag, l_tag)) {
            l_values[l_tag] = shown(a_pBag, l_tag);
        }
    }
    return l_values;
}

// Makes a bag that holds just this one text, as a client would pass it to a write. The bare
// pointer goes to the caller, and writeModel puts it into a tBag at once.
IkzSysPropertyBag4* writtenText(uint32_t a_tag, const std::string& a_text) {
    tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    sys::setHostStringProperty(l_pBag, a_tag, a_text.c_str(), &l_status);
    EXPECT_EQ(l_status.code, 0);
    return l_pBag;
}

// The details ("vendor|model") of the configuration library's identifications so far.
std::vector<std::string> identifications() {
    std::vector<std::string> l_details;
    tQzSimJournalEntry l_entry{};
    // Reads from the first journal entry until the simulator has no more. The result therefore
    // covers the test so far, in call order, unless the journal was cleared in between.
    for (uint32_t l_i = 0; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
        if (std::string(l_entry.entry) == "QzPxiCfgApi_IdentifyPxi1Chassis") {
            l_details.push_back(l_entry.detail);
        }
    }
    return l_details;
}

// Puts a PXI-1 chassis, its monitor and a description database on top of the shared chassis
// fixture. A test calls startPxi1 first; the helpers below it rely on the chassis being in the
// cache.
class Pxi1ChassisTest : public qztest::ChassisFixture {
protected:
    // The selectable models are read once per process, so they must be discarded here or the next
    // test would be offered this test's models. The variable is set by one test only; unsetting it
    // when absent does nothing.
    void TearDown() override {
        ChassisFixture::TearDown();
        sys::cRavlDeviceDbManager::DestroyInstance();
        sys::cPxi1Chassis::discardSelectableModels();
        unsetenv("QZ_LIBRARY_PATH");
    }

    // Writes the descriptions (kind 2048: no star triggers) into the process's folder, makes the
    // database and starts the machine with p1 beside the fixture's PXI Express chassis.
    void startPxi1(const tPxi1Machine& a_machine) {
        // The files must be on disk before CreateInstance below, and before the choices are first
        // read, because later changes to the folder are not seen.
        writeDescriptions(a_machine.descriptions);
        const std::string l_folder = descriptionFolder().path().string();
        // Builds a registry key's value list with one text value. The data is escaped because it
        // is a file path placed inside JSON text.
        const auto l_value = [](const char* a_pName, const std::string& a_data) {
            return R"([{"name": ")" + std::string(a_pName) + R"(", "type": "REG_SZ", "data": ")" +
                   qztest::jsonEscaped(a_data) + R"("}])";
        };
        // A fragment that continues an existing JSON object: it starts with a comma and ends
        // without one. It must be set before startMachine.
        m_moreRegistryKeys = std::string(", \"") + qztest::kInstallKey32 +
                             "\": " + l_value("Path", l_folder + "/install") + ", \"" +
                             qztest::kPxisaKey32 +
                             "\": " + l_value("ChassisDescriptionFilePath", l_folder + "/chassis/");
        tStatus l_status;
        sys::cRavlDeviceDbManager::CreateInstance(&l_status);
        ASSERT_EQ(l_status.code, 0);

        qztest::tChassisMachine l_machine;
        l_machine.otherItems.push_back(itemJson("p1", 1, a_machine.chassis));
        // The monitor is looked up by the address of this child of p1, 6:13.0, not by the chassis'
        // own 5:0.0. Without the child there is no address to match and the chassis has no
        // monitor.
        if (a_machine.monitorComponent) {
            l_machine.otherItems.push_back(
                itemJson("mon", 512, {{"bus", "6"}, {"device", "13"}, {"function", "0"}}, "p1"));
        }
        std::string l_finder = R"("qzcmmu.dll": {"items": [)";
        for (size_t l_i = 0; l_i < a_machine.finderItems.size(); ++l_i) {
            // Puts the separator before each item except the first, which keeps the order of
            // finderItems. That order matters because the last match wins.
            l_finder += (l_i == 0 ? "" : ", ") + a_machine.finderItems[l_i];
        }
        l_machine.otherSections.push_back(l_finder + "]}");
        // Starts the simulation from the collected items and sections. The session library's items
        // below are added to the running machine, with "y4b" as a child of "y4".
        startMachine(l_machine);
        // The session library's chassis 4, with one trigger bridge.
        ASSERT_EQ(
            qzsim_addItem("qzyandle.dll",
                          itemJson("y4", 1, {{"number", "4"}, {"4098", quoted("bridge")}}).c_str(),
                          nullptr),
            kQzSimOk);
        ASSERT_EQ(qzsim_addItem("qzyandle.dll", itemJson("y4b", 4, {}, "y4").c_str(), nullptr),
                  kQzSimOk);
        // Model writes are refused while another manager is active, so this is the default for all
        // tests. A test that needs a foreign manager changes it after startPxi1.
        setActiveResourceManager(u"Carvell");
        // Comes last so that the database, the simulated items and the active manager are in place
        // when the chassis appears.
        announce("p1");
    }

    // Replaces all descriptions with the given ones, one numbered file each. An empty list leaves
    // an empty folder, which is how the cases with an empty database are made.
    static void writeDescriptions(const tDescriptions& a_descriptions) {
        const qztest::TempFolder& l_folder = descriptionFolder();
        // Removes what an earlier test or call wrote; otherwise a shorter list would leave old
        // files behind. A folder that doesn't exist yet is no error.
        std::filesystem::remove_all(l_folder.path() / "chassis");
        std::filesystem::create_directories(l_folder.path() / "chassis");
        std::filesystem::create_directories(l_folder.path() / "install");
        for (size_t l_i = 0; l_i < a_descriptions.size(); ++l_i) {
            // The number in the file name follows the list, not the vendor. In the TwoVendors case
            // Zeta is 0.ini and Acme 1.ini, yet Acme's description is chosen, so the order of the
            // files doesn't decide.
            l_folder.write("chassis/" + std::to_string(l_i) + ".ini",
                           "[Chassis]\nVendor = " + a_descriptions[l_i].first + "\nModel = " +
                               a_descriptions[l_i].second + "\nTriggerBusList = 1\n");
        }
    }

    sys::cPxi1Chassis* pxi1() {
        // The cast gives null both for a missing object and for one of another class. The check is
        // an EXPECT because googletest's ASSERT macros can't be used in a function that returns a
        // value.
        sys::cPxi1Chassis* const l_pChassis =
            dynamic_cast<sys::cPxi1Chassis*>(m_pCache->findObject(kName));
        EXPECT_NE(l_pChassis, nullptr);
        return l_pChassis;
    }
    IkzSysPropertyBag4* pxi1Bag() { return pxi1()->getPropertyBag(); }

    // Each refresh gets a status of its own, so the code returned belongs to this call and not to
    // an earlier failure.
    int32_t refreshPxi1(uint32_t a_tag) {
        tStatus l_status;
        pxi1()->refreshProperty(a_tag, &l_status);
        return l_status.code;
    }

    // Takes the path of a user's change: validation first, then applying. The result's applied
    // part stays empty when validation refuses the value.
    qztest::tWrite writeModel(const std::string& a_model) {
        const qztest::tBag l_written(writtenText(0x1006000, a_model));
        return write(kName, l_written.get());
    }
};

// Everything up to the finder item is read without a refresh, so it must have been published while
// the chassis was built.
TEST_F(Pxi1ChassisTest, PublishesTheItemTheModelsAndTheMonitorAtInitialize) {
    startPxi1({});
    IkzSysPropertyBag4* const l_pBag = pxi1Bag();
    EXPECT_EQ(ulongOf(l_pBag, 0xB007000), 1u);
    EXPECT_EQ(textOf(l_pBag, 0x1004000), "Carvell");
    EXPECT_EQ(textOf(l_pBag, 0x1006000), "QZ PXI-1042");
    EXPECT_EQ(textOf(l_pBag, 0x1007000), "");
    EXPECT_EQ(textOf(l_pBag, 0x1075000), "");
    EXPECT_EQ(textOf(l_pBag, 0x101F000), "PXIChassis4");
    EXPECT_EQ(textOf(l_pBag, 0x1027000), "PXI4");
    EXPECT_TRUE(boolOf(l_pBag, 0xB002000));
    EXPECT_FALSE(boolOf(l_pBag, 0x1001000));
    EXPECT_TRUE(boolOf(l_pBag, 0xB005000));
    EXPECT_TRUE(boolOf(l_pBag, 0xB038000));
    EXPECT_EQ(textOf(l_pBag, 0xB018000), "QZ PXI-1042,Unidentified Chassis");
    EXPECT_EQ(ulongOf(l_pBag, 0x1018000), 5u);
    EXPECT_EQ(ulongOf(l_pBag, 0x1019000), 0u);
    EXPECT_EQ(ulongOf(l_pBag, 0x101A000), 0u);
    EXPECT_EQ(pxi1()->getFinderItem(), qzsim_itemHandle(kFinder, "monitor"));

    // Only the base tag of each sensor family is announced, not the positions within it. The
    // comparison is exact: a missing tag fails as well as an extra one.
    std::set<uint32_t> l_dynamic;
    tStatus l_status;
    pxi1()->addDynamicPropertyTags(l_dynamic, &l_status);
    EXPECT_EQ(l_dynamic, (std::set<uint32_t>{0x105B000, 0x105C000, 0x105D000, 0x105E000, 0x105F000,
                                             0x1060000, 0x1061000, 0x1062000, 0x1063000, 0x1064000,
                                             0x1065000, 0x102E000, 0x1067000, 0x1066000}));
    // The chassis tags need no device of the monitor.
    qzsim_journalClear();
    // The journal was cleared just before, so the zero count of device openings below covers these
    // five refreshes alone.
    for (const uint32_t l_tag : {0x1004000u, 0x1006000u, 0x101F000u, 0xB003000u, 0x100C000u}) {
        EXPECT_EQ(refreshPxi1(l_tag), 0) << std::hex << l_tag;
    }
    EXPECT_EQ(qzsim_journalCalls(kFinder, "nQZRAVLFINDER100_openDevice"), 0u);
}

// What the user may choose, and what choosing it writes to the configuration library.
struct tModelCase {
    const char* name;
    tDescriptions descriptions;
    // The model as the user enters it, with or without its commas.
    std::string written;
    // The code of the validation. Anything but 0 means that nothing is applied, identified or
    // rerun.
    int32_t validated;
    // "vendor|model" identified, none when nothing was.
    std::optional<std::string> identified;
    // 0xB018000, none when it is not published.
    std::optional<std::string> models;
    // 265 of the chassis: the user chooses its model.
    bool userChooses = true;
    // Becomes active after the chassis is built, so it affects the write but not the published
    // list of models.
    const char16_t* manager = u"Carvell";
    std::u16string message = u"";
};

// googletest finds this by the argument's namespace and uses it in failure output; without it the
// struct would be printed as raw bytes.
void PrintTo(const tModelCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

// Adds the parameter through WithParamInterface because the fixture already brings in
// ::testing::Test; TestWithParam would bring in a second copy.
class Pxi1ModelChoice : public Pxi1ChassisTest, public ::testing::WithParamInterface<tModelCase> {};

TEST_P(Pxi1ModelChoice, WritesTheChosenDescription) {
    const tModelCase& l_case = GetParam();
    tPxi1Machine l_machine;
    l_machine.descriptions = l_case.descriptions;
    // With "0" the chassis identifies itself: no list of models is published and every write of
    // the model is refused.
    l_machine.chassis["265"] = l_case.userChooses ? "1" : "0";
    startPxi1(l_machine);
    setActiveResourceManager(l_case.manager);
    IkzSysPropertyBag4* const l_pBag = pxi1Bag();
    if (l_case.models.has_value()) {
        EXPECT_EQ(textOf(l_pBag, 0xB018000), *l_case.models);
    } else {
        EXPECT_FALSE(holds(l_pBag, 0xB018000));
    }

    const qztest::tWrite l_write = writeModel(l_case.written);
    EXPECT_EQ(l_write.validated, l_case.validated);
    EXPECT_EQ(l_write.message, l_case.message.empty() ? u"" : l_case.message + u"\r\n");
    // Validation and effect must agree: the write is applied exactly when an identification is
    // expected.
    EXPECT_EQ(l_write.applied.has_value(), l_case.identified.has_value());
    if (l_write.applied.has_value()) {
        EXPECT_EQ(*l_write.applied, 0);
    }
    const std::vector<std::string> l_identified = identifications();
    // Compares the whole list, so an accepted write identifies the chassis once and a refused one
    // makes no call at all.
    EXPECT_EQ(l_identified, l_case.identified.has_value()
                                ? std::vector<std::string>{*l_case.identified}
                                : std::vector<std::string>{});
    EXPECT_EQ(m_notifier.rerunRequests(), l_case.identified.has_value() ? 1 : 0);
}

// The published list is separated by commas, so a comma inside a model would split it;
// "Rack,9,Slot" is offered as "Rack9Slot". Acme's model heads the list although it is given second
// here.
const tDescriptions kCommaDescriptions = {{"Carvell", "QZ PXI-1042"}, {"Acme", "Rack,9,Slot"}};

// The last argument names each case. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pxi1ModelChoice,
    ::testing::Values(
        // Offered without commas; either form is accepted and the stored one is written.
        tModelCase{"OfferedForm", kCommaDescriptions, "Rack9Slot", 0, "Acme|Rack,9,Slot",
                   "Rack9Slot,QZ PXI-1042,Unidentified Chassis"},
        tModelCase{"StoredForm", kCommaDescriptions, "Rack,9,Slot", 0, "Acme|Rack,9,Slot",
                   "Rack9Slot,QZ PXI-1042,Unidentified Chassis"},
        tModelCase{"OtherModel", kCommaDescriptions, "QZ PXI-9999", kInvalidValue, std::nullopt,
                   "Rack9Slot,QZ PXI-1042,Unidentified Chassis"},
        // Self-identifying chassis are never offered, nor accepted.
        tModelCase{"SelfIdentifying",
                   {{"Carvell", "PXI-2763"}, {"Carvell", "QZ PXI-1042"}},
                   "PXI-2763",
                   kInvalidValue,
                   std::nullopt,
                   "QZ PXI-1042,Unidentified Chassis"},
        // No choice at all: the chassis becomes unidentified.
        tModelCase{"Unidentified", kCommaDescriptions, "Unidentified Chassis", 0, "|",
                   "Rack9Slot,QZ PXI-1042,Unidentified Chassis"},
        tModelCase{"Empty", kCommaDescriptions, "", 0, "|",
                   "Rack9Slot,QZ PXI-1042,Unidentified Chassis"},
        // Without descriptions nothing can be chosen, not even no choice.
        tModelCase{"EmptyDatabaseUnidentified",
                   {},
                   "Unidentified Chassis",
                   kInvalidValue,
                   std::nullopt,
                   "Unidentified Chassis"},
        tModelCase{
            "EmptyDatabaseEmpty", {}, "", kInvalidValue, std::nullopt, "Unidentified Chassis"},
        // One model of two vendors: the first description in the database's order.
        tModelCase{"TwoVendors",
                   {{"Zeta", "Shared"}, {"Acme", "Shared"}},
                   "Shared",
                   0,
                   "Acme|Shared",
                   "Shared,Shared,Unidentified Chassis"},
        tModelCase{"SelfIdentifyingChassis", kCommaDescriptions, "Rack9Slot", kNotAllowed,
                   std::nullopt, std::nullopt, false, u"Carvell", kNotChosenMessage},
        tModelCase{"ForeignResourceManager", kCommaDescriptions, "Rack9Slot", kNotAllowed,
                   std::nullopt, "Rack9Slot,QZ PXI-1042,Unidentified Chassis", true, u"Other",
                   kResourceManagerMessage}),
    [](const ::testing::TestParamInfo<tModelCase>& a_info) { return a_info.param.name; });

// The choices outlive the database they came from, which the expert drops at Uninitialize and
// makes anew at Initialize; they are read once per process.
TEST_F(Pxi1ChassisTest, TheChoicesOutliveTheDatabase) {
    // Building the chassis here reads the choices, which fixes them before the database is
    // replaced.
    startPxi1({});
    sys::cRavlDeviceDbManager::DestroyInstance();
    writeDescriptions({{"Acme", "Other"}});
    tStatus l_status;
    sys::cRavlDeviceDbManager::CreateInstance(&l_status);
    ASSERT_EQ(l_status.code, 0);

    // "Other" is in the new database and on disk but not among the choices already read, so it is
    // refused. The old model, whose file is gone, is still accepted below with its vendor.
    const qztest::tWrite l_refused = writeModel("Other");
    EXPECT_EQ(l_refused.validated, kInvalidValue);
    const qztest::tWrite l_write = writeModel("QZ PXI-1042");
    EXPECT_EQ(l_write.validated, 0);
    EXPECT_EQ(l_write.applied, 0);
    EXPECT_EQ(identifications(), std::vector<std::string>{"Carvell|QZ PXI-1042"});
}

// An unidentified chassis shows its place on the PCI bus instead of a number, and no trigger
// lines: they belong to whatever chassis it turns out to be.
TEST_F(Pxi1ChassisTest, AnUnidentifiedChassisShowsNoLines) {
    // Without vendor and model the chassis counts as unidentified; 266 is set to "1" along with
    // it.
    tPxi1Machine l_machine;
    l_machine.chassis.erase("256");
    l_machine.chassis.erase("257");
    l_machine.chassis["266"] = "1";
    startPxi1(l_machine);
    IkzSysPropertyBag4* const l_pBag = pxi1Bag();
    EXPECT_EQ(textOf(l_pBag, 0x1004000), "");
    EXPECT_EQ(textOf(l_pBag, 0x1006000), "Unidentified Chassis");
    EXPECT_EQ(textOf(l_pBag, 0x101F000), "PCI Bus 7");
    EXPECT_EQ(textOf(l_pBag, 0x1027000), "UNIDENTIFIED_PXI7");
    // The bag shows "Unidentified Chassis" before each round, so the model doesn't change. The
    // lines must go all the same, and again the second time, unlike for an identified chassis
    // whose model stays the same.
    for (int l_round = 0; l_round < 2; ++l_round) {
        for (uint32_t l_line = 0; l_line < 8; ++l_line) {
            // Plants the eight line tags and their count by hand, since there would otherwise be
            // nothing to remove. The checks below look at the first line, the last line and the
            // count.
            ASSERT_EQ(l_pBag->SetULong(0xB033000 + l_line, 0), S_OK);
        }
        ASSERT_EQ(l_pBag->SetULong(0xB032000, 8), S_OK);
        EXPECT_EQ(refreshPxi1(0x1006000), 0);
        EXPECT_FALSE(holds(l_pBag, 0xB033000));
        EXPECT_FALSE(holds(l_pBag, 0xB033007));
        EXPECT_FALSE(holds(l_pBag, 0xB032000));
    }
}

// Another model than the one shown is another chassis: its trigger session and lines go.
TEST_F(Pxi1ChassisTest, AChangedModelDropsTheTriggerSessionAndLines) {
    startPxi1({});
    // Writing this setting opens the trigger session, which the test needs before it can see it
    // dropped.
    const qztest::tBag l_settings(qztest::writtenBool(0xB036000, true));
    ASSERT_EQ(write(kName, l_settings.get()).applied, 0);
    ASSERT_TRUE(pxi1()->isTriggerSessionOpen());
    IkzSysPropertyBag4* const l_pBag = pxi1Bag();
    ASSERT_EQ(refreshPxi1(0xB033000), 0);
    ASSERT_EQ(refreshPxi1(0xB032000), 0);

    EXPECT_EQ(refreshPxi1(0x1006000), 0);
    EXPECT_TRUE(pxi1()->isTriggerSessionOpen()) << "the same model";
    // The comma also tests that the shown model loses it: "QZ,PXI-1044" is published as
    // "QZPXI-1044".
    const std::string l_model = "QZ,PXI-1044";
    ASSERT_EQ(qzsim_setAttribute(kCfgApiLibrary, "p1", "257", kQzSimText, l_model.data(),
                                 static_cast<uint32_t>(l_model.size())),
              kQzSimOk);
    EXPECT_EQ(refreshPxi1(0x1006000), 0);
    EXPECT_EQ(textOf(l_pBag, 0x1006000), "QZPXI-1044");
    EXPECT_FALSE(pxi1()->isTriggerSessionOpen());
    EXPECT_FALSE(holds(l_pBag, 0xB033000));
    EXPECT_FALSE(holds(l_pBag, 0xB032000));

    // A model not shown yet is no change.
    ASSERT_EQ(l_pBag->SetULong(0xB032000, 8), S_OK);
    // With the shown model removed there is nothing to compare the new one with. "X" is then
    // published as a first value and the planted count stays.
    ASSERT_EQ(l_pBag->RemoveProperty(0x1006000), S_OK);
    ASSERT_EQ(qzsim_setAttribute(kCfgApiLibrary, "p1", "257", kQzSimText, "X", 1), kQzSimOk);
    EXPECT_EQ(refreshPxi1(0x1006000), 0);
    EXPECT_EQ(textOf(l_pBag, 0x1006000), "X");
    EXPECT_TRUE(holds(l_pBag, 0xB032000));
}

// A sensor refresh: the monitor's counts (voltages, fans, temperatures), the tag, and the
// family's tags it leaves in the bag or the refusal.
struct tSensorCase {
    const char* name;
    uint32_t voltages;
    uint32_t fans;
    uint32_t temperatures;
    // The low 12 bits are the position and the rest the family. 0x1062002 is position 2 of the fan
    // names, hence "Fan 3"; position 0 asks for the whole group.
    uint32_t tag;
    int32_t code;
    // The complete content of the family afterwards, so it must be empty when the refresh is
    // refused.
    std::map<uint32_t, std::string> published;
};

void PrintTo(const tSensorCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

class Pxi1Sensors : public Pxi1ChassisTest, public ::testing::WithParamInterface<tSensorCase> {};

TEST_P(Pxi1Sensors, PublishesTheGroupOrRefusesThePosition) {
    const tSensorCase& l_case = GetParam();
    tPxi1Machine l_machine;
    l_machine.finderItems = {
        monitorItem("monitor", 6, 13, l_case.voltages, l_case.fans, l_case.temperatures)};
    startPxi1(l_machine);
    EXPECT_EQ(refreshPxi1(l_case.tag), l_case.code);
    // Masks the position off to get the family's base: 0x1064005 gives 0x1064000, where the count
    // is published.
    EXPECT_EQ(familyIn(pxi1Bag(), l_case.tag & ~0xFFFu), l_case.published);
    // The device must be closed again on every path, a refused position included.
    EXPECT_EQ(qzsim_openHandles(kFinder, "device"), 0u);
    // The journal isn't cleared after the start, so this one opening is the refresh's own and
    // building the chassis opens none. Refused positions and empty groups open the device too.
    EXPECT_EQ(qzsim_journalCalls(kFinder, "nQZRAVLFINDER100_openDevice"), 1u);
}

// Expected values for consecutive sensors, with tag and number rising together. range(0x1063000,
// 3, "u:", 1300) gives "u:1300" to "u:1302" at 0x1063000 to 0x1063002.
std::map<uint32_t, std::string> range(uint32_t a_base, uint32_t a_count, const char* a_pPrefix,
                                      double a_first) {
    std::map<uint32_t, std::string> l_values;
    for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
        std::ostringstream l_text;
        l_text << a_pPrefix << a_first + l_i;
        l_values[a_base + l_i] = l_text.str();
    }
    return l_values;
}

// Two limits apply to a position: the monitor's count and, for voltages and temperatures, ten per
// group. With 12 voltages 0x105D000 publishes ten, and 0x105D00A, position 10, is refused although
// the count would allow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Pxi1Sensors,
    ::testing::Values(
        // Counts answer under the family tag, whatever the position.
        tSensorCase{"TemperatureCount", 6, 3, 2, 0x1064005, 0, {{0x1064000, "i:2"}}},
        tSensorCase{"FanCount", 6, 3, 2, 0x1061000, 0, {{0x1061000, "i:3"}}},
        tSensorCase{"VoltageNames",
                    6,
                    3,
                    2,
                    0x105C000,
                    0,
                    {{0x105C000, "s:12V Backplane"},
                     {0x105C001, "s:-12V Backplane"},
                     {0x105C002, "s:5V Backplane"},
                     {0x105C003, "s:3.3V Backplane"},
                     {0x105C004, "s:"},
                     {0x105C005, "s:"}}},
        tSensorCase{"UnnamedVoltage", 6, 3, 2, 0x105C005, 0, {{0x105C005, "s:"}}},
        tSensorCase{"OneFanName", 6, 3, 2, 0x1062002, 0, {{0x1062002, "s:Fan 3"}}},
        tSensorCase{"TemperatureNames",
                    6,
                    3,
                    2,
                    0x1065000,
                    0,
                    {{0x1065000, "s:Temp 1"}, {0x1065001, "s:Temp 2"}}},
        // A position at or past the count names no sensor.
        tSensorCase{"NameAtTheCount", 6, 3, 2, 0x1062003, kInvalidArgument, {}},
        tSensorCase{"NamePastTheCount", 6, 3, 2, 0x1062005, kInvalidArgument, {}},
        tSensorCase{"FanSpeeds", 6, 3, 2, 0x1063000, 0, range(0x1063000, 3, "u:", 1300)},
        tSensorCase{"OneFanSpeed", 6, 3, 2, 0x1063001, 0, {{0x1063001, "u:1301"}}},
        tSensorCase{"SpeedPastTheCount", 6, 3, 2, 0x1063003, kInvalidArgument, {}},
        tSensorCase{"Voltages", 6, 3, 2, 0x105E000, 0, range(0x105E000, 6, "d:", 1110.5)},
        tSensorCase{"Temperatures", 6, 3, 2, 0x1066000, 0, range(0x1066000, 2, "d:", 1220.25)},
        tSensorCase{"OneTemperature", 6, 3, 2, 0x102E001, 0, {{0x102E001, "d:1201.25"}}},
        // A voltage or temperature group has ten sensors: the eleventh would be the next
        // group's first.
        tSensorCase{"TwelveVoltages", 12, 3, 2, 0x105D000, 0, range(0x105D000, 10, "d:", 1100.5)},
        tSensorCase{"EleventhVoltage", 12, 3, 2, 0x105D00A, kInvalidArgument, {}},
        tSensorCase{"EleventhVoltageName", 12, 3, 2, 0x105C00A, kInvalidArgument, {}},
        tSensorCase{"EleventhTemperature", 6, 3, 12, 0x106700A, kInvalidArgument, {}},
        // An empty group publishes nothing.
        tSensorCase{"NoTemperatures", 6, 3, 0, 0x1065000, 0, {}},
        tSensorCase{"NoFanSpeeds", 6, 0, 2, 0x1063000, 0, {}}),
    [](const ::testing::TestParamInfo<tSensorCase>& a_info) { return a_info.param.name; });

// The monitor is the last finder item at the PCI address of the chassis' first component.
TEST_F(Pxi1ChassisTest, TheLastItemAtTheAddressIsTheMonitor) {
    tPxi1Machine l_machine;
    // The first item differs in the device and the last in the bus, so both parts must match. The
    // last entry also shows that being last in the whole list is not enough.
    l_machine.finderItems = {
        monitorItem("elsewhere", 6, 14, 1, 1, 1), monitorItem("first", 6, 13, 1, 1, 1),
        monitorItem("second", 6, 13, 1, 1, 1), monitorItem("after", 7, 13, 1, 1, 1)};
    startPxi1(l_machine);
    EXPECT_EQ(pxi1()->getFinderItem(), qzsim_itemHandle(kFinder, "second"));
}

// Without a monitor the chassis works on, and no sensor tag is its.
class Pxi1WithoutMonitor : public Pxi1ChassisTest {
protected:
    // Takes the chassis as a parameter because one test builds its own instead of using the cached
    // one.
    void expectNoMonitor(sys::cPxi1Chassis* a_pChassis) {
        ASSERT_NE(a_pChassis, nullptr);
        EXPECT_EQ(a_pChassis->getFinderItem(), 0u);
        // Tries a count, a whole group and a single position. The answer is 1, neither success nor
        // the refusal of a bad position, because the tags are not the chassis' at all.
        for (const uint32_t l_tag : {0x1061000u, 0x105D000u, 0x1065001u}) {
            tStatus l_status;
            a_pChassis->refreshProperty(l_tag, &l_status);
            EXPECT_EQ(l_status.code, 1) << std::hex << l_tag;
        }
        EXPECT_EQ(qzsim_openHandles(kFinder, "device"), 0u);
        EXPECT_EQ(textOf(a_pChassis->getPropertyBag(), 0x1006000), "QZ PXI-1042");
    }
};

TEST_F(Pxi1WithoutMonitor, NoComponentInTheChassis) {
    tPxi1Machine l_machine;
    l_machine.monitorComponent = false;
    startPxi1(l_machine);
    expectNoMonitor(pxi1());
}

TEST_F(Pxi1WithoutMonitor, NoFinderItemAtTheComponentsAddress) {
    tPxi1Machine l_machine;
    // Only the device number differs, 14 instead of the component's 13, which is enough to leave
    // the chassis without a monitor.
    l_machine.finderItems = {monitorItem("elsewhere", 6, 14, 1, 1, 1)};
    startPxi1(l_machine);
    expectNoMonitor(pxi1());
}

// A finder that only lists its items cannot read the monitor it lists.
TEST_F(Pxi1WithoutMonitor, AFinderWithoutDevices) {
    startPxi1({});
    // Puts the folder of the list-only finder first and the configuration library's second. It
    // must be set before the second chassis is created below; TearDown removes it.
    setenv("QZ_LIBRARY_PATH",
           (std::string(QZSIM_FOLDER_SIMULATORS_QZCMMU_LIST_ONLY) + ":" +
            QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI)
               .c_str(),
           1);
    tStatus l_status;
    // A second object for the same item p1, beside the one in the cache that was built with the
    // full finder. The test owns it, so it also does the building steps itself.
    const std::unique_ptr<sys::cPxi1Chassis> l_pChassis(
        new sys::cPxi1Chassis(m_pCache.get(), qzsim_itemHandle(kCfgApiLibrary, "p1"), &l_status));
    l_pChassis->initialize(&l_status);
    l_pChassis->setBuilt();
    // A finder that can't open devices must not fail the initialization; the chassis just goes
    // without a monitor.
    EXPECT_EQ(l_status.code, 0);
    expectNoMonitor(l_pChassis.get());
    // Called while the object still exists; the unique_ptr deletes it at the end of the test.
    l_pChassis->uninitialize();
}

} // namespace
