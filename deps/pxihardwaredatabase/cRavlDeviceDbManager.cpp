/*
 * Finds hardware descriptions by vendor and model, loading them from disk kind by kind as lookups
 * need them. The static calls take a reference to the process-wide manager, which CreateInstance
 * must have made, and forward to the member calls. Those go through VisitKinds, which takes the
 * manager's lock, loads each wanted kind and hands its map to a visitor. Loading compares the
 * folder's last-write time with the stored one and only adds to a map, so descriptions and key
 * texts already handed out stay in place while the manager lives. A thread-local scope can spare a
 * thread repeated folder checks.
 */
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/pxidrivertools/filesystem.h"
#include "foundation/pxidrivertools/stringutil.h"

#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPxiDriverTools_1_0::cIniFile;
using nQzPxiDriverTools_1_0::kStatusNoMatchingFile;
using nQZQUOBES100::tStatus;

// The line is a parameter because __LINE__ written in here would name this function instead of the
// place that failed.
void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, __FILE__, a_line);
}

// The highest kind first; a search mask is walked by halving.
constexpr uint32_t kHighestKind = kDeviceKindChassisWithoutStarTiming;

// The lock guards only the pointer beside it; the manager's own data has a lock of its own.
struct tInstance {
    nQZQUOBE000::tFastMutex lock;
    std::shared_ptr<cRavlDeviceDbManager> pManager;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
tInstance& instance() {
    static tInstance s_instance;
    return s_instance;
}

// The current thread's check-once scope: its depth, the manager it has checked kinds of, and
// those kinds.
struct tCheckOnce {
    uint32_t depth = 0;
    // Compared with this to recognise the manager, never dereferenced, so it need not keep the
    // manager alive.
    const void* pManager = nullptr;
    uint32_t checkedKinds = 0;
};
// Each thread has its own copy, so it is read and written without a lock.
thread_local tCheckOnce t_checkOnce;

} // namespace

cRavlDeviceDbManager::tCheckOnceScope::tCheckOnceScope() {
    ++t_checkOnce.depth;
}

cRavlDeviceDbManager::tCheckOnceScope::~tCheckOnceScope() {
    // An inner scope that ends leaves the record to the outer one: depth 2 drops to 1 and nothing
    // is cleared. Only the outermost scope forgets the checked kinds.
    if (--t_checkOnce.depth == 0) {
        t_checkOnce = {};
    }
}

// A constructor that meets an error or fails to allocate still yields an object, but with m_pLock
// null. VisitKinds tests for that and refuses to work.
cRavlDeviceDbManager::cRavlDeviceDbManager(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    try {
        m_pLock = std::make_shared<nQZQUOBE000::tFastMutex>();
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kDeviceDbStatusOutOfMemory, __LINE__);
    } catch (...) {
        record(a_pStatus, kDeviceDbStatusNoManager, __LINE__);
    }
}

cRavlDeviceDbManager::~cRavlDeviceDbManager() = default;

// Both searches run through here, so locking, kind order and error handling are the same for them.
// The visitor runs with the lock held and ends the walk by returning true.
template <class tVisit>
void cRavlDeviceDbManager::VisitKinds(uint32_t a_KindMask, const tVisit& a_visit,
                                      tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (!m_pLock) {
        // A manager whose construction failed has no lock to serialise the loads with.
        record(a_pStatus, kDeviceDbStatusNoManager, __LINE__);
        return;
    }
    // Held across load and visit, so the map a visitor reads cannot change under it; the stored
    // folder times are covered too.
    std::lock_guard l_guard(*m_pLock);
    try {
        // A mask of 768 skips 2048 and 1024, then visits 512 and 256. Bits above kHighestKind are
        // never reached, while a lower bit that is no kind, such as 4, fails in GetKindLocation.
        for (uint32_t l_kind = kHighestKind; l_kind != 0; l_kind >>= 1) {
            if ((a_KindMask & l_kind) == 0) {
                continue;
            }
            LoadKind(l_kind, a_pStatus);
            // The error test must come first: after a successful load the kind has an entry, so
            // at() cannot throw, but after a failed one it may have none.
            if (a_pStatus->isError() || a_visit(m_Descriptions.at(l_kind))) {
                return;
            }
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cRavlDeviceDbManager::FindDevice(uint32_t a_KindMask, const char* a_pVendor,
                                      const char* a_pModel, cIniFile** a_ppDevice,
                                      tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_ppDevice == nullptr) {
        return;
    }
    // The key only views the caller's texts, so both must be non-null and null-terminated.
    const tDeviceKeyView l_key(a_pVendor, a_pModel);
    bool l_found = false;
    VisitKinds(
        a_KindMask,
        [&](const tKindMap& a_map) {
            // The map's transparent comparison takes the view directly and matches both texts
            // exactly, case included.
            const auto l_entry = a_map.find(l_key);
            if (l_entry != a_map.end()) {
                *a_ppDevice = l_entry->second.get();
                l_found = true;
            }
            return l_found;
        },
        a_pStatus);
    // A mask of 0 visits no kind and so ends here as well.
    if (!l_found) {
        record(a_pStatus, kDeviceDbStatusNotFound, __LINE__);
    }
}

void cRavlDeviceDbManager::GetDeviceList(uint32_t a_KindMask, tDeviceList& a_rList,
                                         tStatus* a_pStatus) {
    VisitKinds(
        a_KindMask,
        [&](const tKindMap& a_map) {
            for (const auto& [l_key, l_pDescription] : a_map) {
                // The pointers refer to the map's own keys. Map nodes do not move and entries are
                // not removed, so they hold while the manager lives.
                a_rList.emplace_back(l_key.first.c_str(), l_key.second.c_str());
            }
            // False keeps the walk going through all kinds of the mask.
            return false;
        },
        a_pStatus);
}

// Outside a scope this always runs the folder check. Inside one, a second lookup of kind 512 finds
// its bit in checkedKinds and returns without touching the disk.
void cRavlDeviceDbManager::LoadKind(uint32_t a_Kind, tStatus* a_pStatus) {
    const bool l_inScope = t_checkOnce.depth != 0;
    if (l_inScope) {
        // The recorded bits belong to one manager; when another is used in the same scope they say
        // nothing about its maps and are cleared.
        if (t_checkOnce.pManager != this) {
            t_checkOnce.pManager = this;
            t_checkOnce.checkedKinds = 0;
        }
        if ((t_checkOnce.checkedKinds & a_Kind) != 0 && m_Descriptions.count(a_Kind) != 0) {
            return;
        }
    }
    LoadKindChecked(a_Kind, a_pStatus);
    // The bit is set only after success, so a kind that failed is tried again by the next lookup
    // in the scope.
    if (l_inScope && !a_pStatus->isError()) {
        t_checkOnce.checkedKinds |= a_Kind;
    }
}

// Brings one kind up to date: finds its folder, compares the time and, if the kind is new or the
// folder changed, reads every ini file there. Descriptions already loaded are neither re-read nor
// dropped, even if their files have changed or gone.
void cRavlDeviceDbManager::LoadKindChecked(uint32_t a_Kind, tStatus* a_pStatus) {
    const std::string l_location = GetKindLocation(a_Kind, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Runs for a kind not loaded yet too, because this call also stores the time that later visits
    // compare with.
    const bool l_changed = HasLocationChanged(a_Kind, l_location, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    const auto l_loaded = m_Descriptions.find(a_Kind);
    if (l_loaded != m_Descriptions.end() && !l_changed) {
        return;
    }
    // A kind not loaded yet is entered only once all its files have been read.
    tKindMap l_fresh;
    // A loaded kind is extended in place, a new one is gathered in l_fresh. Either way the loop
    // below writes through one reference.
    tKindMap& l_rMap = l_loaded != m_Descriptions.end() ? l_loaded->second : l_fresh;

    std::vector<std::string> l_paths;
    nQzPxiDriverTools_1_0::findFiles(joinFolderPath(l_location, "*.ini").c_str(), l_paths,
                                     a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    for (const std::string& l_path : l_paths) {
        // A file that does not open, parse or fit the kind is left out without a trace.
        tStatus l_fileStatus;
        const std::shared_ptr<iPxiDeviceIni> l_pDescription =
            CreateDescription(a_Kind, l_path, &l_fileStatus);
        if (l_fileStatus.isError()) {
            continue;
        }
        std::string l_vendor;
        std::string l_model;
        // These reads use the caller's status, so a failure here ends the load of the kind, unlike
        // a failure in CreateDescription, which skips one file.
        l_pDescription->GetVendor(l_vendor, a_pStatus);
        l_pDescription->GetModel(l_model, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        // The first file of a pair stays.
        l_rMap.try_emplace(tDeviceKey(std::move(l_vendor), std::move(l_model)), l_pDescription);
    }
    if (l_loaded == m_Descriptions.end()) {
        m_Descriptions.emplace(a_Kind, std::move(l_fresh));
    }
}

std::string cRavlDeviceDbManager::GetKindLocation(uint32_t a_Kind, tStatus* a_pStatus) {
    // Every kind reads the install path first, the chassis kinds too.
    const char* const l_pInstallPath = cPxiFilePaths::GetPxiInstallPath(true, a_pStatus);
    if (a_pStatus->isError()) {
        return {};
    }
    switch (a_Kind) {
    case kDeviceKindPxi1EmbeddedController:
        return joinFolderPath(l_pInstallPath, "Hardware Descriptions\\Controllers\\");
    case kDeviceKindPxieChassisDriver:
        return joinFolderPath(l_pInstallPath, "PXIe Chassis\\");
    // One folder serves both kinds. A file whose "ModuleStyle" is not "Remote" fails the parse for
    // kind 512 and stays out of that map.
    case kDeviceKindPxieEmbeddedController:
    case kDeviceKindPxieRemoteController:
        return joinFolderPath(l_pInstallPath, "PXIe System Modules\\");
    case kDeviceKindChassisWithStarTiming:
    case kDeviceKindChassisWithoutStarTiming:
        return cPxiFilePaths::GetChassisDescriptionPath(a_pStatus);
    default:
        record(a_pStatus, kDeviceDbStatusNotAKind, __LINE__);
        return {};
    }
}

bool cRavlDeviceDbManager::HasLocationChanged(uint32_t a_Kind, const std::string& a_Location,
                                              tStatus* a_pStatus) {
    tStatus l_timeStatus;
    FILETIME l_time{};
    nQzPxiDriverTools_1_0::getLastWriteTime(a_Location.c_str(), &l_time, &l_timeStatus);
    // An unreadable time is recorded as a warning and counts as unchanged: a loaded kind stays as
    // it is, and one not loaded yet still goes on to list its files.
    if (l_timeStatus.isError()) {
        record(a_pStatus, kStatusNoMatchingFile, __LINE__);
        return false;
    }
    // The two 32-bit halves form one number: high 1 and low 2 give 0x100000002.
    const uint64_t l_value =
        (static_cast<uint64_t>(l_time.dwHighDateTime) << 32) | l_time.dwLowDateTime;
    const auto [l_stored, l_first] = m_LocationTimes.try_emplace(a_Kind, l_value);
    if (l_first) {
        return true;
    }
    // Tested for difference, not for being later, so a folder whose time moves backwards is read
    // again too.
    const bool l_changed = l_stored->second != l_value;
    l_stored->second = l_value;
    return l_changed;
}

// Makes the object for the kind, then opens and parses the file. A non-null result may come with
// an error, so the caller must look at the status first.
std::shared_ptr<iPxiDeviceIni> cRavlDeviceDbManager::CreateDescription(uint32_t a_Kind,
                                                                       const std::string& a_Path,
                                                                       tStatus* a_pStatus) {
    std::shared_ptr<iPxiDeviceIni> l_pDescription;
    try {
        switch (a_Kind) {
        case kDeviceKindPxi1EmbeddedController:
            l_pDescription = std::make_shared<cPxi1EmbeddedControllerIni>();
            break;
        case kDeviceKindPxieChassisDriver:
            l_pDescription = std::make_shared<cPxieChassisDriverDescIni>();
            break;
        case kDeviceKindPxieEmbeddedController:
            l_pDescription = std::make_shared<cPxieEmbeddedControllerIni>();
            break;
        case kDeviceKindPxieRemoteController:
            l_pDescription = std::make_shared<cPxieRemoteControllerIni>();
            break;
        case kDeviceKindChassisWithStarTiming:
        case kDeviceKindChassisWithoutStarTiming:
            l_pDescription = std::make_shared<cChassisDescIni>();
            break;
        default:
            record(a_pStatus, kDeviceDbStatusNotAKind, __LINE__);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kDeviceDbStatusOutOfMemory, __LINE__);
        return nullptr;
    } catch (...) {
        record(a_pStatus, kDeviceDbStatusNoManager, __LINE__);
        return nullptr;
    }

    std::u16string l_widePath;
    nQzPxiDriverTools_1_0::utf8ToWide(a_Path.c_str(), l_widePath,
                                      nQzPxiDriverTools_1_0::kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return l_pDescription;
    }
    // Open also runs the class's Parse, so the status afterwards covers both steps. For all but
    // the chassis kinds that settles whether the file fits.
    l_pDescription->Open(l_widePath.c_str(), 0, a_pStatus);
    if (a_pStatus->isError() || (a_Kind != kDeviceKindChassisWithStarTiming &&
                                 a_Kind != kDeviceKindChassisWithoutStarTiming)) {
        return l_pDescription;
    }
    // The two chassis kinds share one folder and differ only by the timing sets.
    const bool l_wantsStarTiming = a_Kind == kDeviceKindChassisWithStarTiming;
    // A file with the timing list gives true: it passes for kind 1024, which wants true, and is
    // turned away for 2048, which wants false.
    if (l_pDescription->KeyExists("Chassis", "StarSystemTimingSetList", a_pStatus) !=
        l_wantsStarTiming) {
        record(a_pStatus, kDeviceDbStatusNotAKind, __LINE__);
    } else if (!l_pDescription->KeyExists("Chassis", "TriggerBusList", a_pStatus)) {
        record(a_pStatus, kDeviceDbStatusNotAKind, __LINE__);
    }
    return l_pDescription;
}

void cRavlDeviceDbManager::FindDeviceStatic(uint32_t a_KindMask, const char* a_pVendor,
                                            const char* a_pModel, cIniFile** a_ppDevice,
                                            tStatus* a_pStatus) {
    // This local reference keeps the manager alive during the call. The description handed back
    // belongs to the manager and is valid afterwards only while something else still holds it.
    const std::shared_ptr<cRavlDeviceDbManager> l_pManager = GetInstance();
    if (!l_pManager) {
        record(a_pStatus, kDeviceDbStatusNoManager, kDeviceDbNoManagerLine);
        return;
    }
    l_pManager->FindDevice(a_KindMask, a_pVendor, a_pModel, a_ppDevice, a_pStatus);
}

void cRavlDeviceDbManager::GetDeviceListStatic(uint32_t a_KindMask, tDeviceList& a_rList,
                                               tStatus* a_pStatus) {
    const std::shared_ptr<cRavlDeviceDbManager> l_pManager = GetInstance();
    if (!l_pManager) {
        record(a_pStatus, kDeviceDbStatusNoManager, kDeviceDbNoManagerLine);
        return;
    }
    l_pManager->GetDeviceList(a_KindMask, a_rList, a_pStatus);
}

void cRavlDeviceDbManager::CreateInstance(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tInstance& l_rInstance = instance();
    // Held through the construction, so two threads calling together end up with one manager.
    std::lock_guard l_guard(l_rInstance.lock);
    if (l_rInstance.pManager) {
        return;
    }
    try {
        l_rInstance.pManager = std::make_shared<cRavlDeviceDbManager>(a_pStatus);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cRavlDeviceDbManager::DestroyInstance() {
    std::shared_ptr<cRavlDeviceDbManager> l_pManager;
    {
        tInstance& l_rInstance = instance();
        std::lock_guard l_guard(l_rInstance.lock);
        // Swapping with an empty pointer clears the slot under the lock; with no instance present
        // nothing happens.
        l_pManager.swap(l_rInstance.pManager);
    }
    // Freed here, outside the instance lock, unless a running call still holds it.
}

std::shared_ptr<cRavlDeviceDbManager> cRavlDeviceDbManager::GetInstance() {
    tInstance& l_rInstance = instance();
    std::lock_guard l_guard(l_rInstance.lock);
    // The copy is made before the guard is released, so DestroyInstance cannot drop the last
    // reference while it is being taken.
    return l_rInstance.pManager;
}

} // namespace nQZPXISYSEXPERT_4_0_1
