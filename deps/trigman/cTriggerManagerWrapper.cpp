/*
 * Opens trigger sessions on a chassis through a library named in the registry, and runs
 * reservation, route and line calls on them by handle. An open reads the path, loads a new record
 * with its entry points, opens the library's session and only then files the record in the map
 * under a new handle. The later calls turn the handle back into that record through find, call one
 * entry point and merge the returned code into the caller's status. The map and the handle counter
 * are the shared state and are touched under the lock, while loading, opening and those later
 * calls run outside it.
 */
#include "deps/trigman/cTriggerManagerWrapper.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/entryTable.h"
#include "foundation/pxidrivertools/registry/cRegistryHelper.h"
#include "foundation/status/statusBridge.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

using nQZQUOBES100::tStatus;
using qzwrapper::site;

constexpr const char* kFile = "ctriggermanagerwrapper";

// Joined with kMakerKey in getLibraryPath, so both parts end in a backslash and the key becomes
// SOFTWARE\PXISA\Services\Trigger Managers\Carvell\.
constexpr char kTriggerManagersKey[] = "SOFTWARE\\PXISA\\Services\\Trigger Managers\\";
constexpr char kMakerKey[] = "Carvell\\";
constexpr char kLibraryValue[] = "Library";

// Places built from kFile and a number stay the same when this file is edited; those built from
// __FILE__ and __LINE__ move with the code. Each failure has a place of its own, so a report tells
// which step failed.
constexpr tQzStatusLocation kJoinOutOfMemory = site(kFile, 990);
constexpr tQzStatusLocation kCopyOutOfMemory = site(kFile, 1009);
constexpr tQzStatusLocation kRecordOutOfMemory = site(__FILE__, __LINE__);
// The library lacks the extension's open, the only open this wrapper makes.
constexpr tQzStatusLocation kNoExtensionOpen = site(__FILE__, __LINE__);
constexpr tQzStatusLocation kOpenCall = site(kFile, 566);
constexpr tQzStatusLocation kInsertOutOfMemory = site(kFile, 578);
constexpr tQzStatusLocation kReservationUnknown = site(kFile, 244);
constexpr tQzStatusLocation kReservationCall = site(kFile, 252);
constexpr tQzStatusLocation kRouteUnknown = site(kFile, 356);
constexpr tQzStatusLocation kRouteCall = site(kFile, 364);
constexpr tQzStatusLocation kClearRouteUnknown = site(kFile, 410);
constexpr tQzStatusLocation kClearRouteCall = site(kFile, 418);
constexpr tQzStatusLocation kLineInformationUnknown = site(__FILE__, __LINE__);
constexpr tQzStatusLocation kLineInformationCall = site(__FILE__, __LINE__);
constexpr tQzStatusLocation kClientOutOfMemory = site(__FILE__, __LINE__);

constexpr int32_t kEntryPointMissing = -52003;

} // namespace

// The return type is deduced, so this body has to stand before loadTrigManLib, which uses it. Each
// row ties an exported name to the field that receives its address, and the name must match the
// export exactly.
auto cTriggerManagerWrapper::tTrigManLib::requiredEntries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("PXISA_ChassisTrig_OpenChassis", m_pfOpenChassis),
        entry("PXISA_ChassisTrig_CloseChassis", m_pfCloseChassis),
        entry("PXISA_ChassisTrig_SetReservation", m_pfSetReservation),
        entry("PXISA_ChassisTrig_SetReservationMultiple", m_pfSetReservationMultiple),
        entry("PXISA_ChassisTrig_SetRoute", m_pfSetRoute),
        entry("PXISA_ChassisTrig_ClearRoute", m_pfClearRoute),
        entry("PXISA_ChassisTrig_GetLineInformation", m_pfGetLineInformation),
        entry("PXISA_ChassisTrig_ClearAllRoutesAndReservations",
              m_pfClearAllRoutesAndReservations)};
}

// A name missing here does not fail the load and leaves its field null. Such a field must be
// tested before it is called, as OpenChassis does with m_pfQzOpenChassis.
auto cTriggerManagerWrapper::tTrigManLib::optionalEntries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("QZPXI_ChassisTrig_OpenChassis", m_pfQzOpenChassis),
        entry("QZPXI_ChassisTrig_SetRoute", m_pfQzSetRoute),
        entry("QZPXI_ChassisTrig_ClearRoute", m_pfQzClearRoute),
        entry("QZPXI_ChassisTrig_InitializeService", m_pfQzInitializeService),
        entry("QZPXI_ChassisTrig_StartService", m_pfQzStartService),
        entry("QZPXI_ChassisTrig_StopService", m_pfQzStopService),
        entry("QZPXI_ChassisTrig_FinalizeService", m_pfQzFinalizeService)};
}

cTriggerManagerWrapper::tTrigManLib::~tTrigManLib() {
    // Runs when the last reference goes, which can be the copy an operation still holds after
    // CloseChassis has erased the map entry. The entry points are invalid from here on.
    qzdynlib::Free(m_Module);
}

cTriggerManagerWrapper::cTriggerManagerWrapper(tStatus* a_pStatus) {
    static_cast<void>(a_pStatus);
}

cTriggerManagerWrapper::~cTriggerManagerWrapper() {
    // CloseChassis locks m_Lock again on this same thread, so the mutex has to allow nested
    // locking by its owner.
    std::lock_guard l_guard(m_Lock);
    // The first entry is looked up anew each round because CloseChassis erases it, which
    // invalidates its iterator and also brings the loop to its end.
    while (!m_Sessions.empty()) {
        CloseChassis(m_Sessions.begin()->first);
    }
}

std::string cTriggerManagerWrapper::getLibraryPath(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return {};
    }
    std::string l_key;
    try {
        l_key.append(kTriggerManagersKey).append(kMakerKey);
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, kJoinOutOfMemory);
        return {};
    }
    DWORD l_type = 0;
    uint64_t l_size = 0;
    // The value comes back in a heap buffer that this function owns and must release with
    // std::free on every path below.
    char* const l_pValue = static_cast<char*>(nQzPxiDriverTools_1_0::cRegistryHelper::queryValueA(
        l_key, kLibraryValue, false, &l_type, &l_size, a_pStatus));
    if (l_pValue == nullptr) {
        return {};
    }
    std::string l_path;
    try {
        // A registry string need not end in a NUL, so the search for one stops at the reported
        // size. A value of 10 bytes without a NUL gives 10 characters; one with a NUL at index 7
        // gives 7.
        l_path.assign(l_pValue, strnlen(l_pValue, static_cast<size_t>(l_size)));
    } catch (const std::bad_alloc&) {
        // No return here: the buffer below must still be freed, and l_path is still empty.
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, kCopyOutOfMemory);
    }
    std::free(l_pValue);
    return l_path;
}

void cTriggerManagerWrapper::loadTrigManLib(const std::string& a_Path, tTrigManLib& a_rLib,
                                            tStatus* a_pStatus) {
    // The load reports into a status of its own, so the choice below depends on this load alone
    // and not on what the caller's status already holds.
    tQzJsonStatus l_required;
    qzwrapper::loadLibrary(a_rLib.m_Module, a_Path.c_str(), a_rLib.requiredEntries(), &l_required);
    if (l_required.code == 0) {
        a_rLib.optionalEntries().resolveOptional(a_rLib.m_Module);
    } else {
        // The conversion needs the text of l_required, so it comes before releaseText, which runs
        // for both outcomes.
        jsonStatusToTStatus(l_required, *a_pStatus);
    }
    qzwrapper::releaseText(l_required);
}

void cTriggerManagerWrapper::OpenChassis(const std::string& a_ResourceName,
                                         const std::string& a_ClientName, tHandle& a_rHandle,
                                         tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const std::string l_path = getLibraryPath(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The record owns the library from the start: each early return below drops the last
    // reference, and its destructor unloads the library.
    std::shared_ptr<tTrigManLib> l_pLib;
    try {
        l_pLib = std::make_shared<tTrigManLib>();
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, kRecordOutOfMemory);
        return;
    }
    loadTrigManLib(l_path, *l_pLib, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_pLib->m_pfQzOpenChassis == nullptr) {
        qzwrapper::report(a_pStatus, kEntryPointMissing, kNoExtensionOpen);
        return;
    }
    // The library writes its session id straight into the record, where CloseChassis and the
    // operations find it later.
    qzwrapper::report(a_pStatus,
                      l_pLib->m_pfQzOpenChassis(a_ResourceName.c_str(), a_ClientName.c_str(),
                                                &l_pLib->m_Session, kQzTrigManExtensionVersion),
                      kOpenCall);
    if (a_pStatus->isError()) {
        return;
    }
    // Taken only now, so a slow load or open does not hold up calls on other sessions.
    std::lock_guard l_guard(m_Lock);
    try {
        // The pointer is copied, not moved, so l_pLib is still valid in the handler below, which
        // needs it to close the session.
        m_Sessions.emplace(m_NextHandle, l_pLib);
    } catch (const std::bad_alloc&) {
        // Not kept: the library's session must not outlive its record.
        l_pLib->m_pfCloseChassis(l_pLib->m_Session);
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, kInsertOutOfMemory);
        return;
    }
    // The counter advances only after a successful insertion and under the lock, so two threads
    // cannot get the same number. The first open yields 1 and the second 2; kNoSession (0) is not
    // handed out.
    a_rHandle = m_NextHandle++;
}

void cTriggerManagerWrapper::CloseChassis(tHandle a_Handle) {
    std::lock_guard l_guard(m_Lock);
    const auto l_it = m_Sessions.find(a_Handle);
    if (l_it == m_Sessions.end()) {
        return;
    }
    // The library's close comes before the erase, since erasing may drop the last reference and
    // unload the code being called.
    l_it->second->m_pfCloseChassis(l_it->second->m_Session);
    m_Sessions.erase(l_it);
}

std::shared_ptr<cTriggerManagerWrapper::tTrigManLib>
cTriggerManagerWrapper::find(tHandle a_Handle, const tQzStatusLocation& a_rUnknown,
                             tStatus* a_pStatus) {
    // An earlier error gives null without a lookup, so callers need only test the pointer to skip
    // the library call.
    if (a_pStatus->isError()) {
        return nullptr;
    }
    std::lock_guard l_guard(m_Lock);
    const auto l_it = m_Sessions.find(a_Handle);
    if (l_it == m_Sessions.end()) {
        qzwrapper::report(a_pStatus, kUnknownSession, a_rUnknown);
        return nullptr;
    }
    // The copy is made while the lock is held; a reference into the map could be left dangling by
    // a CloseChassis on another thread.
    return l_it->second;
}

void cTriggerManagerWrapper::SetReservation(tHandle a_Handle, uint32_t a_Bus, uint32_t a_Line,
                                            uint32_t a_Reserve, tStatus* a_pStatus) {
    // The pointer lives until the end of the if, beyond the library call. find has already
    // released the lock, so calls from several threads can be inside the library at once. After
    // CloseChassis(1), a call with handle 1 reports kUnknownSession and does not reach the
    // library.
    if (const auto l_pLib = find(a_Handle, kReservationUnknown, a_pStatus)) {
        qzwrapper::report(a_pStatus,
                          l_pLib->m_pfSetReservation(l_pLib->m_Session, a_Bus, a_Line, a_Reserve),
                          kReservationCall);
    }
}

void cTriggerManagerWrapper::SetRoute(tHandle a_Handle, uint32_t a_SourceBus, uint32_t a_SourceLine,
                                      uint32_t a_DestinationBus, uint32_t a_DestinationLine,
                                      tStatus* a_pStatus) {
    if (const auto l_pLib = find(a_Handle, kRouteUnknown, a_pStatus)) {
        qzwrapper::report(a_pStatus,
                          l_pLib->m_pfSetRoute(l_pLib->m_Session, a_SourceBus, a_SourceLine,
                                               a_DestinationBus, a_DestinationLine),
                          kRouteCall);
    }
}

void cTriggerManagerWrapper::ClearRoute(tHandle a_Handle, uint32_t a_DestinationBus,
                                        uint32_t a_DestinationLine, tStatus* a_pStatus) {
    if (const auto l_pLib = find(a_Handle, kClearRouteUnknown, a_pStatus)) {
        qzwrapper::report(
            a_pStatus,
            l_pLib->m_pfClearRoute(l_pLib->m_Session, a_DestinationBus, a_DestinationLine),
            kClearRouteCall);
    }
}

void cTriggerManagerWrapper::GetLineInformation(tHandle a_Handle, uint32_t a_Bus, uint32_t a_Line,
                                                uint32_t& a_rKind, uint32_t& a_rSourceBus,
                                                uint32_t& a_rSourceLine, std::string& a_rClientName,
                                                tStatus* a_pStatus) {
    const auto l_pLib = find(a_Handle, kLineInformationUnknown, a_pStatus);
    if (!l_pLib) {
        return;
    }
    // The library fills locals, so a failed call leaves the caller's variables as they were.
    uint32_t l_kind = 0;
    uint32_t l_sourceBus = 0;
    uint32_t l_sourceLine = 0;
    char l_client[kQzTrigManMaxClientName + 1] = {};
    // Tells the library the room available, terminator included: 257 bytes for a name of 256
    // characters.
    uint32_t l_size = sizeof l_client;
    qzwrapper::report(a_pStatus,
                      l_pLib->m_pfGetLineInformation(l_pLib->m_Session, a_Bus, a_Line, &l_kind,
                                                     &l_sourceBus, &l_sourceLine, l_client,
                                                     &l_size),
                      kLineInformationCall);
    if (a_pStatus->isError()) {
        return;
    }
    // The name ends inside the buffer, whatever size the library reported.
    l_client[sizeof l_client - 1] = '\0';
    // The string is assigned first because it is the one output that can throw. If it does, it
    // keeps its old text and the three numbers are not yet written, so the caller gets all four
    // outputs or none.
    try {
        a_rClientName.assign(l_client, std::strlen(l_client));
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, kClientOutOfMemory);
        return;
    }
    a_rKind = l_kind;
    a_rSourceBus = l_sourceBus;
    a_rSourceLine = l_sourceLine;
}

} // namespace nQZPXISYSEXPERT_4_0_1
