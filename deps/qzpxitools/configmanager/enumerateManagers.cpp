/*
 * Lists the installed resource managers and trigger managers from the PXISA registry keys. The two
 * public functions refuse a status that already holds an error and turn std::bad_alloc into a
 * status; the lower-case functions of the same names do the work. Each builds a local map and
 * swaps it into the caller's only at the end, so a failed run leaves the old map whole. Errors
 * that concern one entry go to a local status and drop that entry, while errors of the listing
 * itself go to the caller's status.
 */
#include "deps/qzpxitools/configmanager/enumerateManagers.h"

#include "deps/qzpxitools/configmanager/pxiToolsDebug.h"
#include "foundation/datatree/iDataTreeManager.h"
#include "foundation/qzerr/errorContext.h"
#include "foundation/status/statusCodes.h"
#include "platform/registry.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {
namespace {

using detail::holdsError;

constexpr char kResourceManagersKey[] = "SOFTWARE\\PXISA\\Services\\Resource Managers";
// The data tree takes root and registry view as part of the node name, whereas openKey passes them
// as separate arguments; both read the 32-bit view.
constexpr char kServicesNode[] = "reg32://HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services";
constexpr char kTriggerManagersChild[] = "Trigger Managers";
// A subkey name of up to 260 characters and its terminator.
constexpr uint32_t kSubkeyNameBuffer = 261;

// Lets unique_ptr close the key on every way out, early returns and exceptions included; it is not
// called for a null key.
struct tKeyCloser {
    void operator()(qzplat::tRegKeyData* a_key) const { qzplat::regCloseKey(a_key); }
};
using tKey = std::unique_ptr<qzplat::tRegKeyData, tKeyCloser>;

struct tNodeReleaser {
    void operator()(nQZTRAMEL000::iDataTreeManager* a_pNode) const {
        nQZTRAMEL000::release(a_pNode);
    }
};
using tNode = std::unique_ptr<nQZTRAMEL000::iDataTreeManager, tNodeReleaser>;

// Opens a key of HKEY_LOCAL_MACHINE in the 32-bit view; -52008 with the error when it cannot.
tKey openKey(const std::string& a_rPath, tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kQUOBEStatusOSFault"};
    qzplat::tRegKey l_key = nullptr;
    if (qzplat::regOpenKey(qzplat::tRegRoot::kLocalMachine, std::string_view(a_rPath),
                           qzplat::tRegView::k32, &l_key) != 0) {
        // Built before report runs, so that recording the status cannot come between the failed
        // open and the reading of its error.
        const qzerr::Win32ErrorText l_error;
        // The details are added only when the code was recorded; otherwise they would end up in
        // the text of an earlier status.
        if (detail::report(a_pStatus, kQUOBEStatusOSFault, kLocation)) {
            qzerr::AddWin32Error(qzerr::GetJsonCursor(a_pStatus), l_error);
        }
        return nullptr;
    }
    return tKey(l_key);
}

// A value that fits 4 bytes; -52005 when it is missing or longer.
void readVersion(qzplat::tRegKey a_key, const char* a_pName, uint32_t& a_rVersion,
                 tQzJsonStatus* a_pStatus) {
    static const tQzStatusLocation kLocation = {__FILE__, __LINE__, QZ_STATUS_COMPONENT,
                                                "kQUOBEStatusInvalidParameter"};
    // After one failed read the remaining ones do nothing, so the status names the first missing
    // version.
    if (holdsError(a_pStatus)) {
        return;
    }
    // Zeroed because bytes that the query does not fill still enter the sum below.
    uint8_t l_data[4] = {};
    uint32_t l_size = sizeof l_data;
    if (qzplat::regQueryValue(a_key, std::string_view(a_pName), nullptr, l_data, &l_size) != 0) {
        detail::reportWithDebug(a_pStatus, kQUOBEStatusInvalidParameter, kLocation)
            .AddStringMember({"additionalInfo", "Version Not Found"})
            .AddStringMember({"VersionName", a_pName});
        return;
    }
    // Puts the bytes together with the lowest first: 02 01 00 00 gives 2 + 1 * 256 = 258.
    a_rVersion = static_cast<uint32_t>(l_data[0]) | static_cast<uint32_t>(l_data[1]) << 8 |
                 static_cast<uint32_t>(l_data[2]) << 16 | static_cast<uint32_t>(l_data[3]) << 24;
}

void enumerateResourceManagers(tResourceManagerMap& a_rMap, tQzJsonStatus* a_pStatus) {
    const tKey l_key = openKey(kResourceManagersKey, a_pStatus);
    if (!l_key) {
        return;
    }
    tResourceManagerMap l_map;
    char l_name[kSubkeyNameBuffer];
    for (uint32_t l_index = 0;; ++l_index) {
        // Has to be set anew in each round: it goes in as the buffer size and comes back as the
        // length of the name, which would be too small a buffer for a longer name next time.
        uint32_t l_length = sizeof l_name;
        // The end, or any failure, ends the list.
        if (qzplat::regEnumKey(l_key.get(), l_index, l_name, &l_length) != 0) {
            break;
        }
        tResourceManagerInfo l_info;
        l_info.m_Name.assign(l_name, l_length);
        // The inner brackets make a std::string first; without them two character arrays would be
        // added, which does not compile. A subkey that cannot be opened ends the whole listing
        // with an error, unlike one that merely lacks a version.
        const tKey l_subkey = openKey(kResourceManagersKey + ("\\" + l_info.m_Name), a_pStatus);
        if (!l_subkey) {
            return;
        }
        // A fresh status per subkey, so a missing version skips this manager alone and never
        // reaches the caller.
        detail::tLocalStatus l_status;
        readVersion(l_subkey.get(), "PXI-2Version", l_info.m_Pxi2Version, l_status.get());
        readVersion(l_subkey.get(), "PXI-4Version", l_info.m_Pxi4Version, l_status.get());
        readVersion(l_subkey.get(), "PXI-6Version", l_info.m_Pxi6Version, l_status.get());
        if (!l_status.holdsError()) {
            l_map.emplace(l_info.m_Name, l_info);
        }
    }
    // Swapping cannot throw, so the caller sees either the old map or the complete new one.
    if (!holdsError(a_pStatus)) {
        a_rMap.swap(l_map);
    }
}

void enumerateTriggerManagers(tTriggerManagerMap& a_rMap, tQzJsonStatus* a_pStatus) {
    using nQZTRAMEL000::tAttributeValue;
    // Declared before the nodes below it and therefore released after them, as locals are
    // destroyed in reverse order.
    const tNode l_services(nQZTRAMEL000::iDataTreeManager::open(kServicesNode, a_pStatus));
    if (!l_services || holdsError(a_pStatus)) {
        return;
    }
    tTriggerManagerMap l_map;
    // Kept apart from the caller's status because a missing child is a normal answer here and must
    // not be reported as an error.
    detail::tLocalStatus l_childStatus;
    const tNode l_managers(l_services->getChild(kTriggerManagersChild, l_childStatus.get()));
    // Has to come before the general error test, which would otherwise pass this code on to the
    // caller instead of emptying the map.
    if (l_childStatus.get()->code == kStatusChildNotFound) {
        // No trigger manager is installed.
        a_rMap.swap(l_map);
        return;
    }
    if (l_childStatus.holdsError() || !l_managers) {
        qzerr::MergeStatus(a_pStatus, l_childStatus.get());
        return;
    }
    // A failure to list the names goes to the caller's status and is noticed after the loop, where
    // it prevents the swap.
    for (const std::string& l_vendor : l_managers->getChildNames(a_pStatus)) {
        detail::tLocalStatus l_status;
        const tNode l_manager(l_managers->getChild(l_vendor, l_status.get()));
        if (!l_manager) {
            continue;
        }
        const tAttributeValue l_version = l_manager->getAttribute("Version", l_status.get());
        const tAttributeValue l_library = l_manager->getAttribute("Library", l_status.get());
        // The kinds are tested because an attribute can be read without error and still be of
        // another kind, for instance a "Version" stored as text; such a vendor is left out.
        if (!l_status.holdsError() && l_version.m_Kind == tAttributeValue::kKindInteger &&
            l_library.m_Kind == tAttributeValue::kKindText) {
            l_map.emplace(l_vendor,
                          tTriggerManagerInfo{l_vendor, l_library.m_Text, l_version.m_Value});
        }
    }
    if (!holdsError(a_pStatus)) {
        a_rMap.swap(l_map);
    }
}

} // namespace

void EnumerateResourceManagers(tResourceManagerMap& a_rMap, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return;
    }
    // Memory can run out while names or map entries are built. The local map and the open keys are
    // cleaned up as the exception leaves, and the caller's map is still untouched.
    try {
        enumerateResourceManagers(a_rMap, a_pStatus);
    } catch (const std::bad_alloc&) {
        detail::reportNoMemory(a_pStatus);
    }
}

void EnumerateTriggerManagers(tTriggerManagerMap& a_rMap, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return;
    }
    try {
        enumerateTriggerManagers(a_rMap, a_pStatus);
    } catch (const std::bad_alloc&) {
        detail::reportNoMemory(a_pStatus);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
