// The system-module wrapper against the simulated module library, found through the registry.
#include "deps/sysmod/cPxieSysModWrapper.h"
#include "platform/registry.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "tests/support/SimMachine.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cPxieSysModWrapper;
using nQZQUOBES100::tStatus;

// Checks the system-module wrapper, whose constructor splits a descriptor, finds the module
// library's path in the registry, loads it and asks it for the module count. SetUp therefore
// prepares the machine, the registry and the EEPROM before any wrapper exists. The tests then
// compare returned values with the SMBus operations in the journal and with the simulated bus
// lock, which the wrapper takes at its first transfer and keeps. The fixture owns the one wrapper
// under test, and TearDown destroys it before checking that the library is unloaded.
constexpr const char* kLib = "qzpxiesysmod.dll";
constexpr const char* kFile = "pxiewrapper\\cpxiesysmodwrapper";
// A descriptor is vendor, module and two arguments joined by "##"; this one splits into Carvell,
// QZ-PXIe-SM, PXI1 and 0.
constexpr const char* kMaker = "Carvell##QZ-PXIe-SM##PXI1##0";
// Uses the same library under another vendor, for which the chassis EEPROM is read byte by byte.
constexpr const char* kOther = "Acme##Bridge##a##b";

// The names and arguments here must match the descriptors used in the tests, since the count query
// looks for them. The third module has an empty vendor and a separator inside its second argument,
// both of which the descriptor test relies on.
const char* const kMachine = R"({"sections": {
  "qzpxiesysmod.dll": {"items": [
    {"name": "m1", "attributes": {"vendor": "Carvell", "module": "QZ-PXIe-SM",
      "moduleArg1": "PXI1", "moduleArg2": "0", "bus": "chassis1",
      "100": 2, "101": 5, "102": 9, "200": "QZ PXIe-1092"}},
    {"name": "acme", "attributes": {"vendor": "Acme", "module": "Bridge",
      "moduleArg1": "a", "moduleArg2": "b", "bus": "chassis1"}},
    {"name": "anonymous", "attributes": {"vendor": "", "module": "QZ-X",
      "moduleArg1": "c", "moduleArg2": "d##e", "bus": "chassis1"}}
  ]},
  "smbus": {"items": [{"name": "chassis1", "attributes": {"0x50:0x10": {"bytes": "3412"}}}]}
}})";

// The journal's attribute of an SMBus operation.
uint32_t smbusCall(uint32_t a_operation, uint8_t a_command, uint8_t a_address) {
    // The operation sits above bit 16, the command in bits 8 to 15 and the address in bits 0 to 7:
    // smbusCall(4, 0x69, 0xA4) is 0x0469A4. The tests use 0 for quick commands, 3 and 4 for
    // writing and reading a byte, 6 for reading a word and 10 for acquiring the bus.
    return a_operation << 16 | uint32_t(a_command) << 8 | a_address;
}

// The SMBus operations journalled since a_from, as their attributes.
std::vector<uint32_t> smbusCalls(uint32_t a_from) {
    std::vector<uint32_t> l_calls;
    // a_from is the journal count taken before the calls of interest, which makes it the index of
    // the first new entry. Clearing the journal in between would invalidate it.
    for (uint32_t l_index = a_from; l_index < qzsim_journalCount(); ++l_index) {
        tQzSimJournalEntry l_entry{};
        if (qzsim_journalEntry(l_index, &l_entry) == kQzSimOk &&
            std::string(l_entry.entry) == "PXISA_SystemModule_SMBusOperation") {
            l_calls.push_back(l_entry.attribute);
        }
    }
    return l_calls;
}

std::string fields(cPxieSysModWrapper& a_rModule) {
    // A status of its own lets the getters answer even after a failed construction, which is how
    // the descriptor test sees what was kept.
    tStatus l_status;
    // A "?" left in the result would mean that a getter did not set its pointer.
    const char* l_pFields[4] = {"?", "?", "?", "?"};
    a_rModule.GetVendor(l_pFields[0], &l_status);
    a_rModule.GetModule(l_pFields[1], &l_status);
    a_rModule.GetModuleArg1(l_pFields[2], &l_status);
    a_rModule.GetModuleArg2(l_pFields[3], &l_status);
    std::string l_joined;
    for (const char* l_pField : l_pFields) {
        // A null pointer must not reach std::string, so it is written as "(null)". That also keeps
        // it apart from an empty field, which gives just the bar.
        l_joined += std::string(l_pField != nullptr ? l_pField : "(null)") + "|";
    }
    return l_joined;
}

class SysModWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
        const std::string l_library =
            std::string(QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD) + "/" + kLib;
        // Both libraries have the same file name in different folders, so the simulator's counts
        // for kLib apply to whichever one is loaded.
        const std::string l_noCount =
            std::string(QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD_NO_COUNT) + "/" + kLib;
        // The raw strings keep the doubled backslashes that JSON needs; its parser turns each pair
        // into one.
        const std::string l_keys =
            R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules)";
        auto l_key = [&](const std::string& a_sub, const std::string& a_value) {
            return l_keys + a_sub + R"(": [{"name": "Library", )" + a_value + "}]";
        };
        auto l_text = [](const std::string& a_path) {
            return R"("type": "REG_SZ", "data": ")" + a_path + "\"";
        };
        // The keys follow vendor and module, and an empty vendor leaves its level out, as in the
        // key that is just QZ-X. Empty names a working library for a module the machine lacks, and
        // Number holds a number where a path is expected.
        const std::string l_registry =
            "{\"keys\": {" + l_key(R"(\\Carvell\\QZ-PXIe-SM)", l_text(l_library)) + ", " +
            l_key(R"(\\Acme\\Bridge)", l_text(l_library)) + ", " +
            l_key(R"(\\QZ-X)", l_text(l_library)) + ", " +
            l_key(R"(\\Carvell\\Empty)", l_text(l_library)) + ", " +
            l_key(R"(\\Carvell\\QZ-NoCount)", l_text(l_noCount)) + ", " +
            l_key(R"(\\Carvell\\Number)", R"("type": "REG_DWORD", "data": 4259905)") + "}}";
        setenv("QZ_REGISTRY", m_folder.write("registry.json", l_registry).c_str(), 1);
        // The reload makes the registry take up the file that the variable now names, so it must
        // follow setenv.
        ASSERT_EQ(qzplat::regReload(), 0u);
        uint8_t l_image[256];
        for (int l_i = 0; l_i < 256; ++l_i) {
            l_image[l_i] = static_cast<uint8_t>(l_i ^ 0x5A);
        }
        // The pattern would put 0x33 here (0x69 ^ 0x5A). A 0 shows whether the identity byte is
        // kept when it is also the character that ends a C string.
        l_image[0x69] = 0; // the identity byte
        ASSERT_EQ(qzsim_smbusWriteEeprom("chassis1", 0, l_image, 256), kQzSimOk);
    }
    void TearDown() override {
        // The wrapper has to go first, since its destructor still uses the bus and the library
        // that are checked and reset below.
        m_pModule.reset();
        EXPECT_EQ(qzsim_libraryLoaded(kLib), 0u) << "the wrapper unloads the library";
        unsetenv("QZ_REGISTRY");
        qzplat::regReload();
        qzsim_reset();
    }

    cPxieSysModWrapper& make(const char* a_pDescriptor, tStatus& a_rStatus) {
        // The new wrapper is built before the assignment destroys the old one, so for a moment
        // both exist. Tests that count loaded libraries reset m_pModule first.
        m_pModule = std::make_shared<cPxieSysModWrapper>(a_pDescriptor, &a_rStatus);
        return *m_pModule;
    }
    cPxieSysModWrapper& open(const char* a_pDescriptor = kMaker) {
        tStatus l_status;
        make(a_pDescriptor, l_status);
        // A fatal assertion needs a function returning void, so a failure is only recorded here
        // and the test goes on with the wrapper.
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return *m_pModule;
    }
    static void inject(int32_t a_code, uint32_t a_mode, uint32_t a_count = 0,
                       uint32_t a_attribute = 0) {
        // With a_attribute 0 the fault applies to every SMBus operation; any other value limits it
        // to the journal attribute built by smbusCall.
        tQzSimFault l_fault{kLib,    "PXISA_SystemModule_SMBusOperation",
                            a_code,  a_mode,
                            a_count, a_attribute != 0 ? uint32_t(kQzSimMatchAttribute) : 0u,
                            0,       a_attribute};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }
    static bool busHeld() {
        // Starts at a value that means neither state, so true comes only from an answer of 1.
        uint32_t l_held = 9;
        EXPECT_EQ(qzsim_smbusIsHeld("chassis1", &l_held), kQzSimOk);
        return l_held == 1;
    }

    qztest::TempFolder m_folder;
    std::shared_ptr<cPxieSysModWrapper> m_pModule;
};

TEST_F(SysModWrapper, Descriptors) {
    // A field may have 255 characters. The module name of 256 is refused while the descriptor is
    // split, and the one shortened by a character gets as far as the registry, where its key is
    // missing.
    const std::string l_long(256, 'M');
    const std::string l_tooLong = "Carvell##" + l_long + "##PXI1##0";
    const std::string l_longest = "Carvell##" + l_long.substr(1) + "##PXI1##0";
    // The first three fields each end at a "##" and the fourth takes the rest, so PXI1##0##x##y
    // gives PXI1 and 0##x##y. A piece with no separator after it is dropped: Carvell##QZ-PXIe-SM
    // keeps only the vendor and leaves the others empty. With no "##" at all, every field stays
    // null.
    const struct {
        const char* descriptor;
        int32_t code;
        uint32_t loaded;
        std::string fields; // after construction
    } l_cases[] = {
        {kMaker, 0, 1, "Carvell|QZ-PXIe-SM|PXI1|0|"},
        {"Carvell##QZ-PXIe-SM##PXI1##0##x##y", 0, 1, "Carvell|QZ-PXIe-SM|PXI1|0##x##y|"},
        {"##QZ-X##c##d##e", 0, 1, "|QZ-X|c|d##e|"},
        {"Carvell##QZ-PXIe-SM##PXI1", -52005, 0, "Carvell|QZ-PXIe-SM|||"},
        {"Carvell##QZ-PXIe-SM", -52005, 0, "Carvell||||"},
        {"Carvell#QZ", -52005, 0, "(null)|(null)|(null)|(null)|"},
        {"#", -52005, 0, "(null)|(null)|(null)|(null)|"},
        {"", -52005, 0, "(null)|(null)|(null)|(null)|"},
        {nullptr, -52005, 0, "(null)|(null)|(null)|(null)|"},
        {l_tooLong.c_str(), -52005, 0, "Carvell||||"},
        {l_longest.c_str(), -52006, 0, "Carvell|" + l_long.substr(1) + "|PXI1|0|"},
        {"Unknown##QZ-PXIe-SM##PXI1##0", -52006, 0, "Unknown|QZ-PXIe-SM|PXI1|0|"},
        {"Carvell##Empty##x##y", -52006, 1, "Carvell|Empty|x|y|"},
        {"Carvell##Number##x##y", -52005, 0, "Carvell|Number|x|y|"},
    };
    for (const auto& l_case : l_cases) {
        SCOPED_TRACE(l_case.descriptor != nullptr ? l_case.descriptor : "(null)");
        qzsim_journalClear();
        tStatus l_status;
        cPxieSysModWrapper& l_module = make(l_case.descriptor, l_status);
        EXPECT_EQ(l_status.code, l_case.code);
        EXPECT_EQ(qzsim_libraryLoaded(kLib), l_case.loaded);
        // The count query runs once in each case where the library gets loaded, so one column
        // serves both checks.
        EXPECT_EQ(qzsim_journalCalls(kLib, "PXISA_SystemModule_GetCount"), l_case.loaded);
        EXPECT_EQ(fields(l_module), l_case.fields);
        // Destroying the wrapper here unloads its library before the next case counts loaded
        // libraries.
        m_pModule.reset();
    }
    tStatus l_unknown;
    make("Unknown##QZ-PXIe-SM##PXI1##0", l_unknown);
    EXPECT_STREQ(l_unknown.file, "pxidrivertools\\registry\\user\\cregistryhelper")
        << "the registry helper's code for a missing key";
    open("##QZ-X##c##d##e");
    tQzSimJournalEntry l_count{};
    // The count query is the constructor's last library call, so it is the newest entry; its
    // detail is vendor and module joined by a bar.
    ASSERT_EQ(qzsim_journalEntry(qzsim_journalCount() - 1, &l_count), kQzSimOk);
    EXPECT_STREQ(l_count.detail, "|QZ-X") << "the empty vendor goes to the count query";
}

TEST_F(SysModWrapper, LibraryWithoutTheCountQueryIsNotCalled) {
    tStatus l_status;
    cPxieSysModWrapper& l_module = make("Carvell##QZ-NoCount##PXI1##0", l_status);
    EXPECT_EQ(l_status.code, -52005) << "the symbol lookup's code";
    // The library stays loaded after the failed lookup, until the wrapper is destroyed.
    EXPECT_EQ(qzsim_libraryLoaded(kLib), 1u);

    // Used with a fresh status the wrapper still calls nothing.
    tStatus l_fresh;
    uint8_t l_byte = 0;
    uint32_t l_value = 0;
    l_module.ReadByte(0x50, 0x10, 0, l_byte, &l_fresh);
    EXPECT_EQ(l_fresh.code, -52003);
    // A second fresh status is needed because the first now holds -52003, which alone would stop
    // this call.
    tStatus l_information;
    l_module.GetInformationU32(100, &l_value, &l_information);
    EXPECT_EQ(l_information.code, -52003);
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), 0u);
}

TEST_F(SysModWrapper, IdentityByteAcquiresTheBusOnce) {
    cPxieSysModWrapper& l_module = open();
    const uint32_t l_from = qzsim_journalCount();
    std::string l_identity = "old";
    tStatus l_status;
    l_module.ReadIdentityByte(l_identity, &l_status);
    l_module.ReadIdentityByte(l_identity, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // The length is given explicitly because a literal "\0" would compare as an empty text.
    EXPECT_EQ(l_identity, std::string(1, '\0')) << "one byte, even a 0";
    // The first read acquires the bus and keeps it, so the second adds only its own byte read.
    EXPECT_EQ(smbusCalls(l_from),
              (std::vector<uint32_t>{smbusCall(10, 0, 0), smbusCall(4, 0x69, 0xA4),
                                     smbusCall(4, 0x69, 0xA4)}));
    EXPECT_TRUE(busHeld());

    tStatus l_held;
    l_held.setCode(-1, "vorbex", "earlier", 1);
    std::string l_unchanged = "old";
    l_module.ReadIdentityByte(l_unchanged, &l_held);
    EXPECT_EQ(l_unchanged, "old");

    l_module.ReleaseBus(&l_status);
    EXPECT_FALSE(busHeld());
    l_module.AcquireBus(&l_status);
    EXPECT_TRUE(busHeld());
    m_pModule.reset();
    EXPECT_FALSE(busHeld()) << "the destructor releases the bus";
}

TEST_F(SysModWrapper, ModuleThatCannotLockItsBus) {
    // The lock has to fail before the first transfer, because that is when the wrapper tries to
    // acquire the bus.
    ASSERT_EQ(qzsim_smbusSetLockFails("chassis1", 1), kQzSimOk);
    cPxieSysModWrapper& l_module = open();
    const uint32_t l_from = qzsim_journalCount();
    tStatus l_status;
    uint16_t l_word = 0;
    l_module.ReadWord(0x50, 0x10, 0, l_word, &l_status);
    EXPECT_EQ(l_status.code, 0) << "the acquire failure is cleared";
    EXPECT_STREQ(l_status.file, "");
    EXPECT_EQ(l_word, 0x1234);
    uint8_t l_byte = 0;
    l_module.WriteByte(0x50, 0x11, 0x7A, 0, &l_status);
    l_module.ReadByte(0x50, 0x11, 0, l_byte, &l_status);
    // After the failed attempt the wrapper no longer locks, so both calls succeed without reaching
    // the module. The journal below shows the single operation 10 from the first transfer.
    l_module.AcquireBus(&l_status);
    l_module.ReleaseBus(&l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_byte, 0x7A);
    EXPECT_EQ(smbusCalls(l_from),
              (std::vector<uint32_t>{smbusCall(10, 0, 0), smbusCall(6, 0x10, 0x50),
                                     smbusCall(3, 0x11, 0x50), smbusCall(4, 0x11, 0x50)}))
        << "one acquire, no release";
    m_pModule.reset();
    EXPECT_EQ(smbusCalls(l_from).size(), 4u) << "nor at destruction";
}

TEST_F(SysModWrapper, FailedReleaseTurnsLockingOff) {
    cPxieSysModWrapper& l_module = open();
    tStatus l_status;
    l_module.QuickWrite(0x51, &l_status);
    ASSERT_TRUE(busHeld());
    // Set only once the bus is held, so it is the release that fails and not the acquire.
    ASSERT_EQ(qzsim_smbusSetLockFails("chassis1", 1), kQzSimOk);
    l_module.ReleaseBus(&l_status);
    EXPECT_EQ(l_status.code, 0);
    // Locking works again from here, so the silence that follows comes from the wrapper's own
    // state and not from the simulated bus.
    ASSERT_EQ(qzsim_smbusSetLockFails("chassis1", 0), kQzSimOk);
    const uint32_t l_from = qzsim_journalCount();
    l_module.ReleaseBus(&l_status);
    l_module.AcquireBus(&l_status);
    m_pModule.reset();
    EXPECT_TRUE(smbusCalls(l_from).empty());
    EXPECT_TRUE(busHeld()) << "nothing releases it any more";
}

TEST_F(SysModWrapper, ChassisEeprom) {
    uint8_t l_expected[256];
    ASSERT_EQ(qzsim_smbusReadEeprom("chassis1", 0, l_expected, 256), kQzSimOk);
    {
        cPxieSysModWrapper& l_maker = open();
        const uint32_t l_from = qzsim_journalCount();
        uint8_t l_buffer[256] = {};
        tStatus l_status;
        l_maker.ReadChassisEeprom(l_buffer, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(std::vector<uint8_t>(l_buffer, l_buffer + 256),
                  std::vector<uint8_t>(l_expected, l_expected + 256));
        // For this vendor the module library delivers all 256 bytes in one call, without any SMBus
        // operation or bus lock.
        EXPECT_EQ(qzsim_journalCalls(kLib, "PXISA_SystemModule_GetChassisEEPROM"), 1u);
        EXPECT_TRUE(smbusCalls(l_from).empty());
    }

    cPxieSysModWrapper& l_other = open(kOther);
    uint32_t l_from = qzsim_journalCount();
    uint8_t l_buffer[256] = {};
    tStatus l_status;
    l_other.ReadChassisEeprom(l_buffer, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(std::vector<uint8_t>(l_buffer, l_buffer + 256),
              std::vector<uint8_t>(l_expected, l_expected + 256));
    std::vector<uint32_t> l_calls = {smbusCall(10, 0, 0)};
    // The counter is wider than the command it supplies: a uint8_t would wrap from 255 to 0 and
    // the loop would never end.
    for (uint32_t l_command = 0; l_command < 256; ++l_command) {
        l_calls.push_back(smbusCall(4, static_cast<uint8_t>(l_command), 0xA4));
    }
    EXPECT_EQ(smbusCalls(l_from), l_calls) << "one acquire, then 256 byte reads";

    // The first failure ends the reading; the bytes before it are read.
    inject(-410099, kQzSimFaultEvery, 0, smbusCall(4, 10, 0xA4));
    l_from = qzsim_journalCount();
    uint8_t l_partial[256] = {};
    tStatus l_failed;
    l_other.ReadChassisEeprom(l_partial, &l_failed);
    EXPECT_EQ(l_failed.code, -410099);
    EXPECT_STREQ(l_failed.file, kFile);
    // Commands 0 to 10 make 11 operations, the failing one included. There is no acquire among
    // them because the bus is still held from the full read.
    EXPECT_EQ(smbusCalls(l_from).size(), 11u);
    EXPECT_EQ(l_partial[9], l_expected[9]);
    // The stored byte is 0x50 (10 ^ 0x5A), so a 0 shows that the failed read left the buffer
    // alone.
    EXPECT_EQ(l_partial[10], 0);
}

TEST_F(SysModWrapper, InformationValues) {
    cPxieSysModWrapper& l_module = open();
    tStatus l_status;
    uint32_t l_links = 0;
    uint32_t l_bus = 0;
    std::string l_model;
    l_module.GetInformationU32(100, &l_links, &l_status);
    l_module.GetInformationU32(102, &l_bus, &l_status);
    l_module.GetInformationString(200, l_model, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(l_links, 2u);
    EXPECT_EQ(l_bus, 9u);
    EXPECT_EQ(l_model, "QZ PXIe-1092");

    const uint32_t l_calls = qzsim_journalCalls(kLib, "PXISA_SystemModule_GetInformation");
    tStatus l_text;
    // Value 100 is a number, so asking for it as text is refused by the wrapper before the library
    // is called. Asking for 201 as a number is refused the same way.
    l_module.GetInformationString(100, l_model, &l_text);
    EXPECT_EQ(l_text.code, -52003);
    EXPECT_STREQ(l_text.file, kFile);
    tStatus l_number;
    l_module.GetInformationU32(201, &l_links, &l_number);
    EXPECT_EQ(l_number.code, -52003);
    EXPECT_EQ(qzsim_journalCalls(kLib, "PXISA_SystemModule_GetInformation"), l_calls)
        << "the wrong kind calls nothing";
    EXPECT_EQ(l_model, "QZ PXIe-1092");

    tStatus l_missing;
    // 202 is accepted as a text, but the machine's module has no such attribute, so this error
    // comes from the library. The old text must survive it.
    l_module.GetInformationString(202, l_model, &l_missing);
    EXPECT_EQ(l_missing.code, kQzSysModErrNoInformation);
    EXPECT_EQ(l_model, "QZ PXIe-1092");
}

TEST_F(SysModWrapper, Transfers) {
    cPxieSysModWrapper& l_module = open();
    tStatus l_status;
    // A flag that is not 0 is passed as 1 (the module refuses any other value).
    l_module.WriteWord(0x50, 0x20, 0xBEEF, 7, &l_status);
    uint16_t l_word = 0;
    l_module.ProcessCall(0x50, 0x20, 0x0102, 0, l_word, &l_status);
    EXPECT_EQ(l_word, 0xBEEF);
    l_module.ReadWord(0x50, 0x20, 0, l_word, &l_status);
    EXPECT_EQ(l_word, 0x0102);
    l_module.SendByte(0x50, 0x10, 0, &l_status);
    uint8_t l_byte = 0;
    l_module.ReceiveByte(0x50, 0, l_byte, &l_status);
    // SendByte selected command 0x10, whose stored bytes are 34 12, and a single byte read takes
    // the first.
    EXPECT_EQ(l_byte, 0x34);
    const uint8_t l_block[] = {'Q', 'Z', '-', '7'};
    l_module.WriteBlock(0x50, 0x30, sizeof l_block, l_block, 0, &l_status);
    uint32_t l_count = 0;
    uint8_t l_read[32] = {};
    l_module.ReadBlock(0x50, 0x30, 0, &l_count, l_read, &l_status);
    EXPECT_EQ(std::string(l_read, l_read + l_count), "QZ-7");
    std::string l_text = "old";
    l_module.ReadBlockString(0x50, 0x30, 0, l_text, &l_status);
    EXPECT_EQ(l_text, "QZ-7");
    l_module.QuickRead(0x50, &l_status);
    EXPECT_EQ(l_status.code, 0);
    uint8_t l_bytes[8] = {};
    // Goes in as the room in the buffer and comes back as the number of bytes stored, here 2.
    uint32_t l_size = sizeof l_bytes;
    ASSERT_EQ(qzsim_smbusGetRegister("chassis1", 0x50, 0x20, l_bytes, &l_size), kQzSimOk);
    EXPECT_EQ(std::vector<uint8_t>(l_bytes, l_bytes + l_size), (std::vector<uint8_t>{2, 1}))
        << "words low byte first";

    // Quick commands carry the direction in bit 0 of the address.
    const uint32_t l_from = qzsim_journalCount();
    // The addresses are given with the opposite bit 0 on purpose: the write must clear it (0x51
    // becomes 0x50) and the read must set it (0x50 becomes 0x51).
    l_module.QuickWrite(0x51, &l_status);
    l_module.QuickRead(0x50, &l_status);
    EXPECT_EQ(smbusCalls(l_from),
              (std::vector<uint32_t>{smbusCall(0, 0, 0x50), smbusCall(0, 0, 0x51)}));

    // A failure is the module's code at the wrapper's place, and nothing is copied out.
    tStatus l_failed;
    // A value the device could not have supplied here, so any copy made after the failure would
    // show.
    l_byte = 0xEE;
    l_module.ReadByte(0x60, 0, 0, l_byte, &l_failed);
    EXPECT_EQ(l_failed.code, kQzSysModErrNoDevice);
    EXPECT_STREQ(l_failed.file, kFile);
    EXPECT_STREQ(l_failed.component, "vorbex");
    EXPECT_EQ(l_byte, 0xEE);
    l_text = "old";
    l_module.ReadBlockString(0x60, 0, 0, l_text, &l_failed);
    EXPECT_EQ(l_text, "old");
}

TEST_F(SysModWrapper, BlockStringEndsAtItsNulOrAfter32Bytes) {
    cPxieSysModWrapper& l_module = open();
    // The first text needs its length of 5, or it would already end at the NUL when it is built.
    // The second fills the whole block and has no NUL, so only the byte count can end it.
    const struct {
        std::string stored;
        std::string expected;
    } l_cases[] = {
        {std::string("ab\0cd", 5), "ab"},
        {std::string(32, 'z'), std::string(32, 'z')},
    };
    for (const auto& l_case : l_cases) {
        ASSERT_EQ(qzsim_smbusSetRegister("chassis1", 0x50, 0x40, l_case.stored.data(),
                                         static_cast<uint32_t>(l_case.stored.size())),
                  kQzSimOk);
        std::string l_text;
        tStatus l_status;
        l_module.ReadBlockString(0x50, 0x40, 0, l_text, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(l_text, l_case.expected);
    }
}

TEST_F(SysModWrapper, HeldErrorCallsNothingAndChangesNothing) {
    cPxieSysModWrapper& l_module = open();
    uint8_t l_byte = 0xEE;
    uint16_t l_word = 0xEEEE;
    uint32_t l_value = 0xEEEEEEEE;
    uint32_t l_count = 0;
    uint8_t l_buffer[256] = {};
    std::string l_text = "old";
    const char* l_pText = "old";
    // Getters, information queries, bus locking and transfers are all covered, because each has to
    // check the held status for itself.
    const std::function<void(tStatus*)> l_operations[] = {
        [&](tStatus* a_p) { l_module.GetVendor(l_pText, a_p); },
        [&](tStatus* a_p) { l_module.GetModuleArg2(l_pText, a_p); },
        [&](tStatus* a_p) { l_module.ReadIdentityByte(l_text, a_p); },
        [&](tStatus* a_p) { l_module.GetInformationString(200, l_text, a_p); },
        [&](tStatus* a_p) { l_module.GetInformationU32(100, &l_value, a_p); },
        [&](tStatus* a_p) { l_module.ReadChassisEeprom(l_buffer, a_p); },
        [&](tStatus* a_p) { l_module.AcquireBus(a_p); },
        [&](tStatus* a_p) { l_module.QuickWrite(0x50, a_p); },
        [&](tStatus* a_p) { l_module.SendByte(0x50, 1, 0, a_p); },
        [&](tStatus* a_p) { l_module.ReceiveByte(0x50, 0, l_byte, a_p); },
        [&](tStatus* a_p) { l_module.ReadWord(0x50, 0x10, 0, l_word, a_p); },
        [&](tStatus* a_p) { l_module.ProcessCall(0x50, 0x10, 1, 0, l_word, a_p); },
        [&](tStatus* a_p) { l_module.WriteBlock(0x50, 0x10, 1, l_buffer, 0, a_p); },
        [&](tStatus* a_p) { l_module.ReadBlock(0x50, 0x10, 0, &l_count, l_buffer, a_p); },
        [&](tStatus* a_p) { l_module.ReadBlockString(0x50, 0x10, 0, l_text, a_p); },
    };
    // Constructing the wrapper already called the library, so the count is compared with this
    // value and not with 0.
    const uint32_t l_calls = qzsim_journalCalls(kLib, nullptr);
    for (const auto& l_operation : l_operations) {
        // Every operation gets its own held error, so one that overwrites the status cannot affect
        // the next.
        tStatus l_held;
        l_held.setCode(-1, "vorbex", "earlier", 1);
        l_operation(&l_held);
        EXPECT_EQ(l_held.code, -1);
        EXPECT_STREQ(l_held.file, "earlier");
    }
    EXPECT_EQ(qzsim_journalCalls(kLib, nullptr), l_calls);
    EXPECT_STREQ(l_pText, "old");
    EXPECT_EQ(l_text, "old");
    EXPECT_EQ(l_byte, 0xEE);
    EXPECT_EQ(l_word, 0xEEEE);
    // A transfer normally acquires the bus first, so a free bus shows that the held error is
    // checked before that step.
    EXPECT_FALSE(busHeld());
}

} // namespace
