// Fuzzes the PXISA "configuration.ini" through the configuration manager, in the target's
// private application-data folder.
//
// Reading: a storage opens the file or fails with the read's code, and the selections it gives
// are the file's [ResourceManager] Name and Method and [TriggerManager] Vendor and Method, valid
// exactly when the method is "User" or "Resource Manager" and the name installed or "None". The
// method rule decides what may replace a selection. A read-only storage never changes the file;
// an installed choice stores "User" with it, and writes nothing when the file holds that choice
// already; a refused one writes nothing. After a write the file reads back with the new
// selection and, where its text can say its document, every other key as it was.
#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/tConfigurationManager.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"
#include "foundation/status/statusCodes.h"
#include "fuzz/fuzzCheck.h"
#include "fuzz/fuzzFolder.h"
#include "fuzz/fuzzIni.h"
#include "fuzz/fuzzSeeds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000;
using namespace std::string_view_literals;
using qzfuzz::check;

// The sv suffix keeps the length of each literal: the last seed holds NUL bytes, at which a plain
// C string would end.
const std::string_view kSeeds[] = {
    "[ResourceManager]\r\nName = \"Carvell RM\"\r\nMethod = \"User\"\r\n\r\n[TriggerManager]\r\n"
    "Vendor = \"None\"\r\nMethod = \"Resource Manager\"\r\n"sv,
    "[TriggerManager]\nVendor=Dunmore\nMethod=Resource Manager\n[Other]\nKeep=this one\n"
    "Quoted=\" spaced \"\n[ResourceManager]\nName=Unknown\nMethod=User\n"sv,
    "[ResourceManager]\nName=\"Other RM\"\nMethod=\"Resource Manager\"\nName=\"Carvell RM\"\n"sv,
    "[resourcemanager]\nname=Carvell RM\nmethod=User\n[ResourceManager]\nMethod=user\n"sv,
    "; only a comment\n"sv,
    ""sv,
    "\xFF\xFE[\0R\0]\0"sv,
};

// Both lists hold exactly two names, because installed() and checkReading() index them with 0 and
// 1 through a bare pointer that carries no length.
const char* const kInstalledResourceManagers[] = {"Carvell RM", "Other RM"};
const char* const kInstalledTriggerManagers[] = {"Carvell", "Dunmore"};

// Owns a JSON status for one scope. Copying is deleted because two owners would both hand back the
// same text.
struct tStatus {
    tQzJsonStatus status;
    tStatus() = default;
    tStatus(const tStatus&) = delete;
    tStatus& operator=(const tStatus&) = delete;
    ~tStatus() {
        // A null text means that nothing was allocated; otherwise the text goes back through the
        // status's own resize function, with size 0.
        if (status.text != nullptr) {
            status.resize(&status, 0);
        }
    }
    tQzJsonStatus* get() { return &status; }
    int32_t code() const { return status.code; }
};

// Lets a unique_ptr dispose of the document, so that the early returns of the checks need no
// cleanup of their own.
struct tDisposer {
    void operator()(tQzIniDocument* a_pDocument) const { qzIniDispose(a_pDocument); }
};
using tDocument = std::unique_ptr<tQzIniDocument, tDisposer>;

// Set once in LLVMFuzzerInitialize, before any input runs. It must name the same file that
// LLVMFuzzerTestOneInput writes under its relative path.
std::string g_path;

// Binary mode keeps every byte as it is, line ends included, since the checks compare this text
// with the raw input.
std::string fileText() {
    std::ifstream l_file(g_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(l_file), {});
}

// The file as the storage reads it (case-sensitive names, no line limit); null when it is
// refused.
tDocument readFile() {
    // These settings must match those of the storage, or the two readings of one file could differ
    // without any error in the storage. With case-sensitive names, "[resourcemanager]" is not the
    // section "ResourceManager".
    tDocument l_document(qzIniNew(0));
    l_document->caseSensitiveNames = TRUE;
    l_document->lineLimit = kQzIniNoLineLimit;
    FILE* const l_pStream = std::fopen(g_path.c_str(), "rb");
    check(l_pStream != nullptr);
    const int32_t l_result = qzIniReadFromStream(l_document.get(), l_pStream);
    std::fclose(l_pStream);
    // The move is needed: inside a conditional expression the local is not moved by itself, and a
    // unique_ptr cannot be copied.
    return l_result == 0 ? std::move(l_document) : nullptr;
}

// A missing section, a missing key and an empty value all give an empty string. The stored length
// is used, so a NUL inside a value does not cut it.
std::string valueOf(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pKey) {
    tQzIniSection* const l_pSection = qzIniFindSection(a_pDocument, a_pSection);
    const tQzIniTag* const l_pTag =
        l_pSection != nullptr ? qzIniFindTag(l_pSection, TRUE, a_pKey) : nullptr;
    return l_pTag != nullptr ? std::string(l_pTag->value, l_pTag->valueLength) : std::string();
}

struct tSelection {
    std::string name;
    std::string method;
    // The text must match exactly: "User" gives kMethodUser, while "user" or an empty text gives
    // kMethodInvalid.
    int32_t code() const {
        return method == kMethodUserText              ? kMethodUser
               : method == kMethodResourceManagerText ? kMethodResourceManager
                                                      : kMethodInvalid;
    }
};

// One row for each kind of manager, so that the same checks run on both. The flag picks the
// manager's methods in get, validate and store; the other fields say where the file keeps the
// selection.
struct tKind {
    bool resourceManager;
    const char* section;
    const char* nameKey;
    const char* const* installed;
};
const tKind kKinds[] = {{true, "ResourceManager", "Name", kInstalledResourceManagers},
                        {false, "TriggerManager", "Vendor", kInstalledTriggerManagers}};

bool installed(const tKind& a_kind, const std::string& a_name) {
    return a_name == kNoneSelected || a_name == a_kind.installed[0] ||
           a_name == a_kind.installed[1];
}

tSelection selectionOf(tQzIniDocument* a_pDocument, const tKind& a_kind) {
    return {valueOf(a_pDocument, a_kind.section, a_kind.nameKey),
            valueOf(a_pDocument, a_kind.section, "Method")};
}

// Enters the installed managers by hand, keyed by the same name that the entry holds. Each new
// manager needs this before its selections are checked, as the expected results count these names
// as installed.
void fill(tConfigurationManager& a_rManager) {
    for (const char* l_pName : kInstalledResourceManagers) {
        a_rManager.resourceManagers()[l_pName].m_Name = l_pName;
    }
    for (const char* l_pVendor : kInstalledTriggerManagers) {
        a_rManager.triggerManagers()[l_pVendor].m_Vendor = l_pVendor;
    }
}

bool get(tConfigurationManager& a_rManager, const tKind& a_kind, std::string& a_rName,
         int32_t& a_rMethod, tQzJsonStatus* a_pStatus) {
    return a_kind.resourceManager ? a_rManager.GetResourceManager(a_rName, a_rMethod, a_pStatus)
                                  : a_rManager.GetTriggerManager(a_rName, a_rMethod, a_pStatus);
}

bool validate(tConfigurationManager& a_rManager, const tKind& a_kind, const std::string& a_name,
              int32_t a_method, tQzJsonStatus* a_pStatus) {
    return a_kind.resourceManager ? a_rManager.ValidateResourceManager(a_name, a_method, a_pStatus)
                                  : a_rManager.ValidateTriggerManager(a_name, a_method, a_pStatus);
}

bool store(tConfigurationManager& a_rManager, const tKind& a_kind, const std::string& a_name,
           tQzJsonStatus* a_pStatus) {
    return a_kind.resourceManager ? a_rManager.SetResourceManager(a_name, a_pStatus)
                                  : a_rManager.SetTriggerManager(a_name, a_pStatus);
}

// The selections read, and the method rule, against the file's own text.
void checkReading(tConfigurationManager& a_rManager, tQzIniDocument* a_pDocument) {
    for (const tKind& l_kind : kKinds) {
        const tSelection l_file = selectionOf(a_pDocument, l_kind);
        // The expected validity comes from the file alone, so the manager's answer is compared
        // with a separate reading.
        const bool l_valid = l_file.code() != kMethodInvalid && installed(l_kind, l_file.name);
        tStatus l_status;
        // Start values that differ from what the file should give show that the call fills both
        // outputs, even when it returns false.
        std::string l_name = "before";
        int32_t l_method = -1;
        // An invalid selection is no error: the call returns false, the code stays 0, and the name
        // and method still come out as read.
        check(get(a_rManager, l_kind, l_name, l_method, l_status.get()) == l_valid &&
              l_status.code() == 0 && l_name == l_file.name && l_method == l_file.code());
        // Four names with three methods make twelve cases for each kind; "Unknown" and the method
        // 7 stand for the refused parameters.
        for (const char* l_pCandidate :
             {l_kind.installed[0], l_kind.installed[1], kNoneSelected, "Unknown"}) {
            for (const int32_t l_candidateMethod :
                 {int32_t{kMethodUser}, int32_t{kMethodResourceManager}, int32_t{7}}) {
                tStatus l_validation;
                const bool l_allowed = validate(a_rManager, l_kind, l_pCandidate, l_candidateMethod,
                                                l_validation.get());
                if (!installed(l_kind, l_pCandidate) || l_candidateMethod == 7) {
                    check(!l_allowed && l_validation.code() == kQUOBEStatusInvalidParameter);
                    continue;
                }
                // With "Carvell RM" and "User" in the file, "Other RM" may come in as kMethodUser
                // but not as kMethodResourceManager, while "Carvell RM" may come in as either. For
                // a trigger manager the same name is not enough. An invalid selection, or one made
                // by the resource manager, gives way to any installed candidate.
                const bool l_expected = !l_valid || l_candidateMethod == kMethodUser ||
                                        l_file.code() == kMethodResourceManager ||
                                        (l_kind.resourceManager && l_file.name == l_pCandidate);
                // A refusal by this rule leaves the code at 0, unlike the invalid parameters
                // above.
                check(l_allowed == l_expected && l_validation.code() == 0);
            }
        }
    }
}

// Every key but the selection's own keeps its text.
void checkKept(tQzIniDocument* a_pBefore, tQzIniDocument* a_pAfter, const tKind& a_kind) {
    for (tQzIniSection* const l_pSection : a_pBefore->sections) {
        for (const tQzIniTag* const l_pTag : l_pSection->tags) {
            // Section and key must both match: a "Method" in another section is not part of the
            // selection and has to keep its value.
            const bool l_selection =
                qzini::nameOf(l_pSection) == a_kind.section &&
                (qzini::nameOf(l_pTag) == a_kind.nameKey || qzini::nameOf(l_pTag) == "Method");
            if (!l_selection) {
                check(valueOf(a_pAfter, l_pSection->name, l_pTag->name) ==
                      std::string(l_pTag->value, l_pTag->valueLength));
            }
        }
    }
}

void checkWrites(const tKind& a_kind, const char* a_pChoice) {
    // Text and document are taken before the storage opens, as the later checks need the state
    // from before the write.
    const std::string l_before = fileText();
    tDocument l_pBefore = readFile();
    bool l_written = false;
    {
        // The block ends the storage and the manager before the file is read back below.
        tStatus l_status;
        tConfigurationStorage l_storage(true, l_status.get());
        l_storage.Open(l_status.get());
        // A file that the storage refuses must be one that readFile refuses too, and it stays as
        // it was.
        if (l_status.code() != 0) {
            check(l_pBefore == nullptr && fileText() == l_before);
            return;
        }
        tConfigurationManager l_manager(&l_storage);
        fill(l_manager);
        const tSelection l_current = selectionOf(l_pBefore.get(), a_kind);
        const bool l_stored = store(l_manager, a_kind, a_pChoice, l_status.get());
        if (!installed(a_kind, a_pChoice)) {
            check(!l_stored && l_status.code() == kQUOBEStatusInvalidParameter &&
                  fileText() == l_before);
            return;
        }
        check(l_stored && l_status.code() == 0);
        // Both parts count: when the file names the choice but with the method "Resource Manager",
        // the method still has to become "User", so a write is expected.
        l_written = !(l_current.name == a_pChoice && l_current.code() == kMethodUser);
        if (!l_written) {
            check(fileText() == l_before);
        }
    }
    if (!l_written) {
        return;
    }
    tDocument l_pAfter = readFile();
    check(l_pAfter != nullptr);
    const tSelection l_stored = selectionOf(l_pAfter.get(), a_kind);
    check(l_stored.name == a_pChoice && l_stored.method == kMethodUserText);
    // The new selection is checked after every write, the other keys only when the old document
    // can survive being written and read again.
    if (qzfuzz::readsBackAsIs(l_pBefore.get())) {
        checkKept(l_pBefore.get(), l_pAfter.get(), a_kind);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".ini");
    // The variable must be set before the first storage opens, so that the configuration is looked
    // for in the private folder and not in the machine's real one.
    const std::filesystem::path l_appData = qzfuzz::privateFolder() / "appdata";
    setenv("QZ_COMMON_APPDATA", l_appData.c_str(), 1);
    g_path = (l_appData / "PXISA" / "configuration.ini").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    // The shift binds before the comparison, so inputs above 16384 bytes are skipped.
    if (a_size > 1 << 14) {
        return 0;
    }
    const std::string_view l_input(reinterpret_cast<const char*>(a_data), a_size);
    // Written anew for each input, so that nothing the previous input's writes left behind can
    // change the result.
    qzfuzz::writeFile("appdata/PXISA/configuration.ini", l_input);
    {
        tStatus l_status;
        tConfigurationStorage l_storage(false, l_status.get());
        l_storage.Open(l_status.get());
        tDocument l_pDocument = readFile();
        if (l_pDocument == nullptr) {
            check(l_status.code() == kConfigErrorUnknown);
        } else {
            check(l_status.code() == 0);
            tConfigurationManager l_manager(&l_storage);
            fill(l_manager);
            checkReading(l_manager, l_pDocument.get());
            tStatus l_write;
            // "None" counts as installed, so the read-only storage is the only reason left for the
            // refusal, and the code must say so.
            check(!l_manager.SetResourceManager(kNoneSelected, l_write.get()) &&
                  l_write.code() == kConfigErrorReadOnly);
        }
        // Checked for a refused file as well as for one that was read.
        check(fileText() == l_input);
    }
    // Each kind in turn, with a choice by the input's first byte, an unknown one among them.
    const uint8_t l_pick = a_size != 0 ? a_data[0] : 0;
    // The order follows the installed names, then "None", then a name that must be refused.
    const char* const l_pResourceManagers[] = {"Carvell RM", "Other RM", "None", "Unknown"};
    const char* const l_pTriggerManagers[] = {"Carvell", "Dunmore", "None", "Unknown"};
    // The lowest two bits of the byte choose the resource manager, the next two the trigger
    // manager. An input that starts with '[' (91) gives 91 % 4 = 3, "Unknown", and 22 % 4 = 2,
    // "None".
    checkWrites(kKinds[0], l_pResourceManagers[l_pick % 4]);
    // Starts from the file that the call before left, so a resource manager stored there is among
    // the keys that must be kept.
    checkWrites(kKinds[1], l_pTriggerManagers[l_pick / 4 % 4]);
    return 0;
}
