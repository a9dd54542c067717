// Fuzzes the typed hardware-description ini classes and the typed readers of the ini file class
// over a description file in the target's private folder.
//
// Each class opens the file read-only and parses it or refuses it with one of its codes; what
// a parse fills in is what the file's keys say (vendor, model, ports and their traversal maps,
// labels, link width, slot paths), and every setter is refused. The typed readers, over every
// key of the file: a decimal reading is the whole trimmed text as a number in range, a list's
// pieces joined with commas give the text back, and a failure leaves the output as it was. A
// writable copy takes a value of each kind, saves it, and reads it back after reopening, with
// the file's other keys unchanged.
#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"
#include "foundation/pxidrivertools/inifile/cIniFile.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzFolder.h"
#include "fuzz/fuzzIni.h"
#include "fuzz/fuzzSeeds.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using qzfuzz::check;

namespace sys = nQZPXISYSEXPERT_4_0_1;
namespace tools = nQzPxiDriverTools_1_0;
using nQZQUOBES100::tStatus;
using namespace std::string_view_literals;

// The sv suffix gives each seed its full length, so the last one keeps its embedded NUL bytes;
// taken as a plain C string it would end at the first of them.
const std::string_view kSeeds[] = {
    "[Chassis]\r\nVendor = \"Carvell\"\r\nModel = \"QZ PXIe-1092\"\r\nSlotList = \"1,2,3,4\"\r\n"
    "TriggerBusList = \"1-2,3-4\"\r\nStarSystemTimingSetList = \"2\"\r\nChassisLedLabelId = 7\r\n"sv,
    "[ModuleParams]\nModuleStyle = Remote\nIntegrated = Yes\nDownstreamPorts = A,B,\n"
    "Labels = \"x,,y\"\nLinkWidthPerLabel = 8\n[ModuleId]\nVendor = V\nModel = M\n"
    "AssemblyPartNumber = 123-456\n[UpstreamPort]\nTraversalMap = f0\n[DownstreamPortA]\n"
    "TraversalMap = d1f0\n[DownstreamPortB]\nTraversalMap = \"d2f0,-\"\n"sv,
    "[ModuleParams]\nModuleStyle = Remote\nIntegrated = Maybe\n[ModuleId]\nVendor = V\nModel = M\n"sv,
    "[ModuleParams]\nModuleStyle = Remote\n[ModuleId]\nVendor=V\nModel=M\n[UpstreamPort]\n"
    "TraversalMap=f0\nDownstreamPorts=\n[ModuleParams]\nDownstreamPorts=Q\nLabels=l\n"
    "LinkWidthPerLabel= +4 \n[DownstreamPortQ]\nTraversalMap=1\n"sv,
    "[Controller]\nType = Embedded\nVendor = V\nModel = M\nSMBIOSProduct = P\n"
    "IsUnknownController = Yes\nGPIBPortSlotPath = MR00:1C,00\n[Embedded]\nPCISlotPath = 3:1C,08\n"sv,
    "[ModuleParams]\nModuleStyle = Embedded\n[ModuleId]\nVendor = V\nModel = M\n"
    "GPIBPortSlotPath = x\n[Numbers]\nA = -2147483648\nB = 4294967295\nC = 0x1F\nD = 1,-2, 3\n"
    "E = 2147483648\nF = \" 7 \"\nG = 99999999999\nH = -0\n"sv,
    "\xFF\xFE[\0C\0]\0"sv,
};

// The ini file class with its document in view.
class tIni : public tools::cIniFile {
public:
    using cIniFile::document;
};

// Copies the section and key names in document order, so the list stays usable when the document
// is changed later. A key that occurs twice is listed twice, and an ini without a document gives
// an empty list rather than a failure.
std::vector<std::pair<std::string, std::string>> keysOf(tIni& a_rIni) {
    std::vector<std::pair<std::string, std::string>> l_keys;
    tStatus l_status;
    tQzIniDocument* const l_pDocument = a_rIni.document(&l_status, 0);
    if (l_pDocument == nullptr) {
        return l_keys;
    }
    for (const tQzIniSection* const l_pSection : l_pDocument->sections) {
        for (const tQzIniTag* const l_pTag : l_pSection->tags) {
            l_keys.emplace_back(l_pSection->name, l_pTag->name);
            // The cap bounds the work per input, since the callers read each listed key again by
            // name. A larger file is checked on its first 256 keys only.
            if (l_keys.size() == 256) {
                return l_keys;
            }
        }
    }
    return l_keys;
}

// The check holds for an absent key too: callers such as the UpstreamPort comparison ask without
// calling has first, so GetString must not report an error there. Where absent and empty have to
// be told apart, has must be asked as well.
std::string text(tools::cIniFile& a_rIni, const std::string& a_section, const std::string& a_key) {
    std::string l_value;
    tStatus l_status;
    a_rIni.GetString(a_section.c_str(), a_key.c_str(), l_value, &l_status);
    check(!l_status.isError());
    return l_value;
}

// Only the returned answer counts; the status of the lookup is dropped.
bool has(tools::cIniFile& a_rIni, const char* a_pSection, const char* a_pKey) {
    tStatus l_status;
    return a_rIni.KeyExists(a_pSection, a_pKey, &l_status);
}

// Whole trimmed text: optional sign, decimal digits, in the range of the type; no minus sign for
// an unsigned type, not even before 0.
template <class tNumber> bool referenceDecimal(std::string_view a_text, tNumber& a_rValue) {
    // The cast matters because isspace is undefined for a negative char, and bytes from 0x80 up
    // may be negative here.
    while (!a_text.empty() && std::isspace(static_cast<unsigned char>(a_text.front()))) {
        a_text.remove_prefix(1);
    }
    while (!a_text.empty() && std::isspace(static_cast<unsigned char>(a_text.back()))) {
        a_text.remove_suffix(1);
    }
    bool l_negative = false;
    // One sign at most is taken off. In "+-5" the minus sign is left for the digit loop, which
    // refuses it.
    if (!a_text.empty() && (a_text[0] == '+' || a_text[0] == '-')) {
        l_negative = a_text[0] == '-';
        a_text.remove_prefix(1);
    }
    // Catches an empty or blank text as well as a sign with no digits after it.
    if (a_text.empty()) {
        return false;
    }
    int64_t l_magnitude = 0;
    for (const char l_char : a_text) {
        if (l_char < '0' || l_char > '9') {
            return false;
        }
        l_magnitude = l_magnitude * 10 + (l_char - '0');
        // The limit of 2^33 = 8589934592 lies beyond the range of both 32-bit types, so stopping
        // there loses no valid number and keeps the next multiplication by 10 far from overflowing
        // 64 bits. "99999999999" stops at its tenth digit, while leading zeros may go on for any
        // length.
        if (l_magnitude > int64_t{1} << 33) {
            return false;
        }
    }
    const int64_t l_value = l_negative ? -l_magnitude : l_magnitude;
    // The range is tested in 64 bits, before the narrowing cast: "-2147483648" fits int32_t, and
    // "2147483648" fails there but passes for uint32_t. "-0" has the value 0 and would pass both
    // ranges, so the last condition is what refuses it for an unsigned type.
    if (l_value < static_cast<int64_t>(std::numeric_limits<tNumber>::min()) ||
        l_value > static_cast<int64_t>(std::numeric_limits<tNumber>::max()) ||
        (l_negative && std::is_unsigned_v<tNumber>)) {
        return false;
    }
    a_rValue = static_cast<tNumber>(l_value);
    return true;
}

std::string joined(const std::list<std::string>& a_pieces) {
    std::string l_text;
    for (const std::string& l_piece : a_pieces) {
        // The first piece is recognised by its address, not its text, so a later piece with the
        // same text still gets its comma: {"x", "x"} becomes "x,x". An empty list gives an empty
        // text.
        l_text += (&l_piece == &a_pieces.front() ? "" : ",") + l_piece;
    }
    return l_text;
}

// Compares the typed readers with the plain text of one key. Outputs start at 12345 so that a
// reader which fails but still writes is noticed. The one status is cleared between the calls, or
// an expected failure of one reader would be taken for a failure of the next.
void checkTypedReaders(tIni& a_rIni, const std::string& a_section, const std::string& a_key) {
    const char* const l_pSection = a_section.c_str();
    const char* const l_pKey = a_key.c_str();
    const std::string l_text = text(a_rIni, a_section, a_key);

    tStatus l_status;
    int32_t l_int = 12345;
    a_rIni.GetInt(l_pSection, l_pKey, l_int, &l_status);
    int32_t l_expectedInt = 0;
    if (referenceDecimal(l_text, l_expectedInt)) {
        check(!l_status.isError() && l_int == l_expectedInt);
    } else {
        check((l_status.code == tools::kIniStatusNotANumber ||
               l_status.code == tools::kIniStatusKeyMissing) &&
              l_int == 12345);
    }
    l_status.clear();
    // The same text can be right for one reader and wrong for the other: "4294967295" must fail in
    // GetInt and leave 12345, yet be read here, while "-1" goes the other way round.
    uint32_t l_unsigned = 12345;
    a_rIni.GetUInt(l_pSection, l_pKey, l_unsigned, &l_status);
    uint32_t l_expectedUnsigned = 0;
    if (referenceDecimal(l_text, l_expectedUnsigned)) {
        check(!l_status.isError() && l_unsigned == l_expectedUnsigned);
    } else {
        check((l_status.code == tools::kIniStatusNotANumber ||
               l_status.code == tools::kIniStatusKeyMissing) &&
              l_unsigned == 12345);
    }
    l_status.clear();
    uint32_t l_hex = 12345;
    a_rIni.GetHex(l_pSection, l_pKey, l_hex, &l_status);
    // There is no reference for hexadecimal here, so a successful reading is accepted whatever its
    // value; checkWrites compares the value by writing a known number and reading it back.
    check(!l_status.isError() || (l_status.code == tools::kIniStatusNotHex && l_hex == 12345));
    l_status.clear();

    std::list<std::string> l_pieces;
    a_rIni.GetStringList(l_pSection, l_pKey, l_pieces, &l_status);
    // A comma at the end of the text adds no piece: "A,B," must give A and B, whose join lacks the
    // last comma, so it is put back before comparing. An empty piece in the middle does count, as
    // in "x,,y" with its three pieces.
    check(!l_status.isError() && joined(l_pieces) + (l_text.back() == ',' ? "," : "") == l_text);
    std::list<int32_t> l_numbers;
    a_rIni.GetIntList(l_pSection, l_pKey, l_numbers, &l_status);
    // Success is judged by the count alone, one number for each text piece. The values themselves
    // are compared in checkWrites.
    check(l_status.isError() ? l_status.code == tools::kIniStatusNotHex
                             : l_numbers.size() == l_pieces.size());
}

// Every setter of a description refuses, and the file stays as it is.
void checkReadOnly(sys::iPxiDeviceIni& a_rDescription) {
    // The callers run this even after a failed Open, so the refusal must not depend on a loaded
    // file. Clearing the status between the calls makes each code the answer of its own setter.
    tStatus l_status;
    a_rDescription.SetString("Chassis", "Vendor", "x", &l_status);
    check(l_status.code == tools::kIniStatusReadOnly);
    l_status.clear();
    a_rDescription.SetInt("S", "k", 1, &l_status);
    check(l_status.code == tools::kIniStatusReadOnly);
    l_status.clear();
    a_rDescription.RemoveSection("Chassis", &l_status);
    check(l_status.code == tools::kIniStatusReadOnly);
}

// Success and a failed open are allowed for each class; a_codes names what that class may answer
// besides. With an empty list, a missing key reported by Open already trips the check.
bool acceptable(int32_t a_code, std::initializer_list<int32_t> a_codes) {
    if (a_code == 0 || a_code == tools::kIniStatusOpenFailed) {
        return true;
    }
    for (const int32_t l_code : a_codes) {
        if (a_code == l_code) {
            return true;
        }
    }
    return false;
}

// The section and key passed in must be those that this class's getter reads, such as Chassis for
// the chassis classes and ModuleId for the remote controller; a_vendor only picks the getter. The
// start value "before" shows whether a failed getter left its output alone.
void checkField(sys::iPxiDeviceIni& a_rDescription, const char* a_pSection, const char* a_pKey,
                bool a_vendor) {
    std::string l_value = "before";
    tStatus l_status;
    if (a_vendor) {
        a_rDescription.GetVendor(l_value, &l_status);
    } else {
        a_rDescription.GetModel(l_value, &l_status);
    }
    if (has(a_rDescription, a_pSection, a_pKey)) {
        check(!l_status.isError() && l_value == text(a_rDescription, a_pSection, a_pKey));
    } else {
        check(l_status.code == tools::kIniStatusKeyMissing && l_value == "before");
    }
}

// Puts the same file through five classes, though it seldom suits more than a few of them, so
// refusals are ordinary results. Each block has its own scope, which destroys one object before
// the next opens the path. The contents are compared only after a successful Open, the setters in
// either case.
void checkDescriptions(const std::string& a_path) {
    {
        sys::cChassisDescIni l_chassis;
        tStatus l_status;
        l_chassis.Open(a_path.c_str(), 0, &l_status);
        check(acceptable(l_status.code, {}));
        if (!l_status.isError()) {
            // The presence of the key decides, not its value: an empty StarSystemTimingSetList
            // still counts as having sets.
            check(l_chassis.HasStarSystemTimingSets() ==
                  has(l_chassis, "Chassis", "StarSystemTimingSetList"));
            checkField(l_chassis, "Chassis", "Vendor", true);
            checkField(l_chassis, "Chassis", "Model", false);
        }
        checkReadOnly(l_chassis);
    }
    {
        sys::cPxieChassisDriverDescIni l_driver;
        tStatus l_status;
        l_driver.Open(a_path.c_str(), 0, &l_status);
        // Unlike the class above, this one may refuse a file on opening because a key is missing.
        check(acceptable(l_status.code, {tools::kIniStatusKeyMissing}));
        if (!l_status.isError()) {
            checkField(l_driver, "Chassis", "Vendor", true);
            checkField(l_driver, "Chassis", "Model", false);
        }
        checkReadOnly(l_driver);
    }
    {
        sys::cPxieRemoteControllerIni l_remote;
        tStatus l_status;
        l_remote.Open(a_path.c_str(), 0, &l_status);
        check(acceptable(l_status.code, {tools::kIniStatusKeyMissing, sys::kDeviceIniNotRemote,
                                         sys::kDeviceIniBadValue, sys::kDeviceIniNotEmbedded}));
        if (!l_status.isError()) {
            check(text(l_remote, "ModuleParams", "ModuleStyle") == "Remote");
            checkField(l_remote, "ModuleId", "Vendor", true);
            checkField(l_remote, "ModuleId", "Model", false);
            // Only the exact text "Yes" means integrated; an absent key must read as false.
            check(l_remote.IsIntegrated() ==
                  (has(l_remote, "ModuleParams", "Integrated") &&
                   text(l_remote, "ModuleParams", "Integrated") == "Yes"));
            check(l_remote.GetUpstreamTraversalMap() ==
                  text(l_remote, "UpstreamPort", "TraversalMap"));
            std::string l_part = "before";
            tStatus l_partStatus;
            l_remote.GetAssemblyPartNumber(l_part, &l_partStatus);
            // The && belongs to the last arm: with the key absent, both the code and the untouched
            // output are required. With the key present, only the text is compared.
            check(has(l_remote, "ModuleId", "AssemblyPartNumber")
                      ? l_part == text(l_remote, "ModuleId", "AssemblyPartNumber")
                      : l_partStatus.code == tools::kIniStatusKeyMissing && l_part == "before");
            const uint32_t l_width = l_remote.GetLinkWidthPerLabel();
            // 0 means that no width is set, which the next check requires of a file without
            // DownstreamPorts.
            check(l_width == 0 || l_width == 1 || l_width == 4 || l_width == 8 || l_width == 16);
            // The DownstreamPorts key governs the whole group: without it the maps, labels and
            // width must stay empty or 0, even if ModuleParams has Labels or LinkWidthPerLabel.
            if (!has(l_remote, "ModuleParams", "DownstreamPorts")) {
                check(l_remote.GetDownstreamTraversalMaps().empty() &&
                      l_remote.GetLabels().empty() && l_width == 0);
            } else {
                std::list<std::string> l_ports;
                l_remote.GetStringList("ModuleParams", "DownstreamPorts", l_ports, &l_status);
                // The equal sizes must be established first, because the loop below advances l_map
                // once per port without testing for its end.
                check(!l_status.isError() &&
                      l_ports.size() == l_remote.GetDownstreamTraversalMaps().size());
                auto l_map = l_remote.GetDownstreamTraversalMaps().begin();
                for (const std::string& l_port : l_ports) {
                    // Maps follow the order of the port list, and each is the whole text of its
                    // port's section. With the ports "A,B," the second map is "d2f0,-" from
                    // DownstreamPortB, not split at its comma.
                    check(*l_map++ == text(l_remote, "DownstreamPort" + l_port, "TraversalMap"));
                }
                std::list<std::string> l_labels;
                l_remote.GetStringList("ModuleParams", "Labels", l_labels, &l_status);
                // Labels are compared with their order and empty entries. Their number is not tied
                // to the number of ports: one seed has two ports and the three labels of "x,,y".
                check(!l_status.isError() && l_labels == l_remote.GetLabels());
            }
        }
        checkReadOnly(l_remote);
    }
    {
        sys::cPxi1EmbeddedControllerIni l_pxi1;
        tStatus l_status;
        l_pxi1.Open(a_path.c_str(), 0, &l_status);
        // This is the one class here that may refuse a file for its slot path.
        check(acceptable(l_status.code, {tools::kIniStatusKeyMissing, sys::kDeviceIniNotEmbedded,
                                         tools::kStatusBadSlotPath, tools::kStatusEmptySlotPath}));
        if (!l_status.isError()) {
            check(text(l_pxi1, "Controller", "Type") == "Embedded");
            checkField(l_pxi1, "Controller", "Vendor", true);
            checkField(l_pxi1, "Controller", "Model", false);
            check(l_pxi1.IsUnknownController() ==
                  (has(l_pxi1, "Controller", "IsUnknownController") &&
                   text(l_pxi1, "Controller", "IsUnknownController") == "Yes"));
            std::string l_gpib = "before";
            l_pxi1.GetSlotPath(l_gpib, &l_status);
            // An absent key must empty the output here, so "before" may not survive, unlike in
            // checkField. A present one comes back as its raw text.
            check(l_gpib == (has(l_pxi1, "Controller", "GPIBPortSlotPath")
                                 ? text(l_pxi1, "Controller", "GPIBPortSlotPath")
                                 : std::string()));
            // The PCI slot path prints to a text that parses back to it.
            tools::tString l_printed;
            l_pxi1.GetPciSlotPath().toString(l_printed, &l_status);
            tools::cSlotPath l_again;
            // The copy into a std::string supplies the terminating NUL that c_str needs, and the
            // temporary lives until parse returns. Comparing two printed forms leaves the file
            // free to spell the path in another way.
            l_again.parse(std::string(l_printed.view()).c_str(), &l_status);
            tools::tString l_reprinted;
            l_again.toString(l_reprinted, &l_status);
            check(!l_status.isError() && l_reprinted.view() == l_printed.view());
        }
        checkReadOnly(l_pxi1);
    }
    {
        sys::cPxieEmbeddedControllerIni l_pxie;
        tStatus l_status;
        l_pxie.Open(a_path.c_str(), 0, &l_status);
        // No slot path code is allowed for this class, so a GPIBPortSlotPath such as "x" may not
        // make Open fail with one.
        check(acceptable(l_status.code, {tools::kIniStatusKeyMissing, sys::kDeviceIniNotEmbedded}));
        if (!l_status.isError()) {
            check(text(l_pxie, "ModuleParams", "ModuleStyle") == "Embedded");
            checkField(l_pxie, "ModuleId", "Vendor", true);
            checkField(l_pxie, "ModuleId", "Model", false);
            std::string l_gpib = "before";
            l_pxie.GetSlotPath(l_gpib, &l_status);
            check(l_gpib == (has(l_pxie, "ModuleId", "GPIBPortSlotPath")
                                 ? text(l_pxie, "ModuleId", "GPIBPortSlotPath")
                                 : std::string()));
        }
        checkReadOnly(l_pxie);
    }
}

// A value of each kind stored in a writable copy, saved, and read back after reopening; the keys
// the file had keep their texts.
void checkWrites(const std::string& a_path, std::string_view a_input) {
    // This changes the file at a_path, so it has to run after the checks that expect the input's
    // own text there.
    tIni l_ini;
    tStatus l_status;
    l_ini.Open(a_path.c_str(), 0, &l_status);
    if (l_status.isError()) {
        return;
    }
    // Where the file's text reads back as its document, its keys keep their texts.
    std::vector<std::pair<std::string, std::string>> l_kept;
    for (const auto& [l_section, l_key] :
         qzfuzz::readsBackAsIs(l_ini.document(&l_status, 0))
             ? keysOf(l_ini)
             : std::vector<std::pair<std::string, std::string>>()) {
        // The writes below may replace keys of this section, so their old texts prove nothing. The
        // other texts have to be read now, before the first setter runs.
        if (l_section != "Written") {
            // Section and key are packed into one string with a line feed between them and split
            // again at the first one, so a section name must not contain a line feed.
            l_kept.emplace_back(l_section + '\n' + l_key, text(l_ini, l_section, l_key));
        }
    }
    // The new values come from the input: a text of its printable bytes, numbers from its head.
    std::string l_value;
    for (const char l_char : a_input.substr(0, 64)) {
        // A comma is left out because the value also becomes a list piece, where it would read
        // back as two pieces.
        if (std::isprint(static_cast<unsigned char>(l_char)) && l_char != ',') {
            l_value += l_char;
        }
    }
    // Values are stored trimmed, quoted or not.
    l_value = std::string(qzini::trim(l_value));
    uint32_t l_number = 0;
    for (const char l_char : a_input.substr(0, 4)) {
        // The first byte ends up highest: an input starting with "[Cha" gives 0x5B436861, and a
        // shorter input just uses fewer bytes. Without the cast, a negative char would be
        // sign-extended and set the bits above it. The head FF FE 5B 00 gives 4294859520 as
        // unsigned and -107776 as a signed number.
        l_number = l_number << 8 | static_cast<unsigned char>(l_char);
    }
    // The empty piece in the middle tests that two commas in a row survive. The added "x" keeps
    // the last piece from being empty, since a comma at the end would be read back without a piece
    // after it.
    const std::list<std::string> l_list = {l_value, "", l_value + "x"};
    // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit int32_t, so a reader
    // that negates after narrowing would get it wrong.
    const std::list<int32_t> l_numbers = {static_cast<int32_t>(l_number), 0, INT32_MIN};
    l_ini.SetString("Written", "Text", l_value.c_str(), &l_status);
    l_ini.SetInt("Written", "Int", static_cast<int32_t>(l_number), &l_status);
    l_ini.SetUInt("Written", "UInt", l_number, &l_status);
    l_ini.SetHex("Written", "Hex", l_number, &l_status);
    l_ini.SetStringList("Written", "List", l_list, &l_status);
    l_ini.SetIntList("Written", "Numbers", l_numbers, &l_status);
    l_ini.Save(&l_status);
    check(!l_status.isError());

    // A second object makes the values come from the saved file, not from what l_ini still holds
    // in memory.
    tIni l_again;
    l_again.Open(a_path.c_str(), tools::kIniOpenReadOnly, &l_status);
    check(!l_status.isError());
    std::string l_text;
    l_again.GetString("Written", "Text", l_text, &l_status);
    // The reader does not undo the escapes; printable text other than '"' and '\' has none.
    if (l_value.find_first_of("\"\\") == std::string::npos) {
        check(l_text == l_value);
    }
    int32_t l_int = 0;
    uint32_t l_unsigned = 0;
    uint32_t l_hex = 0;
    std::list<std::string> l_readList;
    std::list<int32_t> l_readNumbers;
    l_again.GetInt("Written", "Int", l_int, &l_status);
    l_again.GetUInt("Written", "UInt", l_unsigned, &l_status);
    l_again.GetHex("Written", "Hex", l_hex, &l_status);
    l_again.GetStringList("Written", "List", l_readList, &l_status);
    l_again.GetIntList("Written", "Numbers", l_readNumbers, &l_status);
    check(!l_status.isError() && l_int == static_cast<int32_t>(l_number) &&
          l_unsigned == l_number && l_hex == l_number && l_readNumbers == l_numbers);
    // The list holds the same text, so the exception for quotes and backslashes applies here as
    // well; the numbers above are compared regardless.
    if (l_value.find_first_of("\"\\") == std::string::npos) {
        check(l_readList == l_list);
    }
    for (const auto& [l_where, l_before] : l_kept) {
        const size_t l_split = l_where.find('\n');
        const std::string l_section = l_where.substr(0, l_split);
        const std::string l_key = l_where.substr(l_split + 1);
        // Shows that saving the new section did not disturb the others. The list is empty when the
        // document did not read back as it is, and then nothing is compared.
        check(text(l_again, l_section, l_key) == l_before);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    // Inputs above 16384 bytes are skipped to keep a single run short, as the file is opened and
    // parsed many times over.
    if (a_size > 1 << 14) {
        return 0;
    }
    const std::string_view l_input(reinterpret_cast<const char*>(a_data), a_size);
    const std::string l_path = qzfuzz::writeFile("description.ini", l_input);
    checkDescriptions(l_path);
    {
        tIni l_ini;
        tStatus l_status;
        // The status needs no test: if there is no document after a failed open, keysOf returns an
        // empty list and the loop does nothing.
        l_ini.Open(l_path.c_str(), tools::kIniOpenReadOnly, &l_status);
        for (const auto& [l_section, l_key] : keysOf(l_ini)) {
            checkTypedReaders(l_ini, l_section, l_key);
        }
    }
    // Comes last because it saves over the file that the checks above read; the next input writes
    // the file anew.
    checkWrites(l_path, l_input);
    return 0;
}
