/*
 * Binds the entry points of qzbrelmgr.dll to member pointers and forwards each operation to them
 * under one manager session. The constructor loads and resolves, Initialize stores the session
 * handle, and Finalize or the destructor closes it. A handle of 0 means that no session is open,
 * and the query and wait operations test it before they call the library. Outcomes go into the
 * caller's status together with a location constant that tells which call or check failed.
 */
#include "deps/brelmgr/cBrelManagerWrapper_sc.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/entryTable.h"

#include <cstring>
#include <new>

namespace nQzBrelManagerWrapper_15_0 {

namespace {

using qzwrapper::site;

constexpr const char* kFile = "cbrelmanagerwrapper_sc";
constexpr const char* kFault = "kBrelManErrSoftwareFault";

// The line numbers given with kFile are literals, so moving code here does not change the reported
// places. kNotLoaded takes its place from __FILE__ and __LINE__ and does move.
constexpr tQzStatusLocation kEntryPointMissing = site(kFile, 96, kFault);
constexpr tQzStatusLocation kInitializeCall =
    site(kFile, 134, "m_pfInitialize( a_Flags, &m_SessionHandle )");
constexpr tQzStatusLocation kAlreadyInitialized = site(kFile, 147, kFault);
// A library whose load failed has no entry points to open a session with.
constexpr tQzStatusLocation kNotLoaded = site(__FILE__, __LINE__, kFault);
// The no-session places are kept as bare numbers because hasSession builds the location itself
// from the line it is given.
constexpr uint32_t kWaitNoSessionLine = 170;
constexpr tQzStatusLocation kWaitCall =
    site(kFile, 184, "m_pfWaitForNotifications( m_SessionHandle, &a_rType )");
constexpr uint32_t kDeviceHandleNoSessionLine = 200;
constexpr tQzStatusLocation kDeviceHandleCall =
    site(kFile, 217,
         "m_pfGetDeviceHandle( m_SessionHandle, a_Bus, a_Device, a_Function, &a_rDeviceHandle )");
constexpr uint32_t kI32NoSessionLine = 232;
constexpr tQzStatusLocation kI32Call =
    site(kFile, 248,
         "m_pfGetDeviceAttributeI32( m_SessionHandle, a_DeviceHandle, a_AttributeId, &a_rValue )");
constexpr uint32_t kUtf8NoSessionLine = 263;
constexpr tQzStatusLocation kUtf8Call =
    site(kFile, 280,
         "m_pfGetDeviceAttributeUTF8( m_SessionHandle, a_DeviceHandle, a_AttributeId, l_Buffer )");
constexpr tQzStatusLocation kUtf8Copy = site(kFile, 302, kFault);

} // namespace

auto cBrelManagerWrapper_sc::entries() {
    using qzwrapper::entry;
    // Loading and checking both go through this table, so a new entry point needs its line here to
    // be resolved at all. The deduced return type requires this definition to stay above the first
    // use of entries().
    return qzwrapper::tEntryTable{
        entry("brelManager_initialize", m_pfInitialize),
        entry("brelManager_finalize", m_pfFinalize),
        entry("brelManager_waitForNotification", m_pfWaitForNotifications),
        entry("brelManager_getDeviceHandle", m_pfGetDeviceHandle),
        entry("brelManager_getDeviceAttributeI32", m_pfGetDeviceAttributeI32),
        entry("brelManager_getDeviceAttributeUTF8", m_pfGetDeviceAttributeUTF8)};
}

cBrelManagerWrapper_sc::cBrelManagerWrapper_sc(tQzJsonStatus* a_pStatus) {
    // With an error already held nothing is loaded and the pointers stay null; a later Initialize
    // with a clean status then ends at kNotLoaded.
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    qzwrapper::loadLibrary(m_Module, "qzbrelmgr.dll", entries(), a_pStatus);
    qzwrapper::checkResolved(entries(), kSoftwareFault, kEntryPointMissing, a_pStatus);
}

cBrelManagerWrapper_sc::~cBrelManagerWrapper_sc() {
    // The session must be closed first, because m_pfFinalize points into the module that the next
    // line releases.
    Finalize();
    qzdynlib::Free(m_Module);
}

void cBrelManagerWrapper_sc::Initialize(uint32_t a_Flags, tQzJsonStatus* a_pStatus) {
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // A second session would overwrite the only copy of the first handle, which could then no
    // longer be finalized.
    if (m_SessionHandle != 0) {
        qzwrapper::report(a_pStatus, kSoftwareFault, kAlreadyInitialized);
        return;
    }
    if (!entries().allResolved()) {
        qzwrapper::report(a_pStatus, kSoftwareFault, kNotLoaded);
        return;
    }
    // The library writes into a local, so other threads see a handle only once the result has been
    // judged. If the call fails after writing 7, m_SessionHandle still becomes 0.
    uint32_t l_Session = 0;
    qzwrapper::report(a_pStatus, m_pfInitialize(a_Flags, &l_Session), kInitializeCall);
    m_SessionHandle = qzwrapper::holdsError(a_pStatus) ? 0 : l_Session;
}

void cBrelManagerWrapper_sc::InitializeDefault(tQzJsonStatus* a_pStatus) {
    Initialize(0, a_pStatus);
}

void cBrelManagerWrapper_sc::Finalize() {
    const uint32_t l_Session = m_SessionHandle;
    if (l_Session != 0) {
        // The result is dropped, as there is no status to take it. Clearing the handle afterwards
        // makes a repeated call, such as the destructor's after an explicit Finalize, do nothing.
        m_pfFinalize(l_Session);
        m_SessionHandle = 0;
    }
}

bool cBrelManagerWrapper_sc::hasSession(uint32_t a_Line, tQzJsonStatus* a_pStatus) const {
    if (m_SessionHandle == 0) {
        qzwrapper::report(a_pStatus, kSoftwareFault, site(kFile, a_Line, kFault));
        return false;
    }
    return true;
}

void cBrelManagerWrapper_sc::WaitForNotifications(uint32_t& a_rType, tQzJsonStatus* a_pStatus) {
    if (hasSession(kWaitNoSessionLine, a_pStatus)) {
        qzwrapper::call(a_pStatus, kWaitCall,
                        [&] { return m_pfWaitForNotifications(m_SessionHandle, &a_rType); });
    }
}

void cBrelManagerWrapper_sc::GetDeviceHandle(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                                             uint32_t& a_rDeviceHandle, tQzJsonStatus* a_pStatus) {
    if (hasSession(kDeviceHandleNoSessionLine, a_pStatus)) {
        qzwrapper::call(a_pStatus, kDeviceHandleCall, [&] {
            return m_pfGetDeviceHandle(m_SessionHandle, a_Bus, a_Device, a_Function,
                                       &a_rDeviceHandle);
        });
    }
}

void cBrelManagerWrapper_sc::GetDeviceAttributeI32(uint32_t a_DeviceHandle, uint32_t a_AttributeId,
                                                   int32_t& a_rValue, tQzJsonStatus* a_pStatus) {
    if (hasSession(kI32NoSessionLine, a_pStatus)) {
        qzwrapper::call(a_pStatus, kI32Call, [&] {
            return m_pfGetDeviceAttributeI32(m_SessionHandle, a_DeviceHandle, a_AttributeId,
                                             &a_rValue);
        });
    }
}

void cBrelManagerWrapper_sc::GetDeviceAttributeUTF8(uint32_t a_DeviceHandle, uint32_t a_AttributeId,
                                                    std::string& a_rValue,
                                                    tQzJsonStatus* a_pStatus) {
    // The session test comes first so that a missing session is reported even when an error is
    // held. The error test is explicit because the library is called directly below, not through
    // qzwrapper::call.
    if (!hasSession(kUtf8NoSessionLine, a_pStatus) || qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // Zero-filled, so a library that succeeds without writing gives an empty text.
    char l_Buffer[kBrelManTextBufferSize] = {};
    qzwrapper::report(
        a_pStatus,
        m_pfGetDeviceAttributeUTF8(m_SessionHandle, a_DeviceHandle, a_AttributeId, l_Buffer),
        kUtf8Call);
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // The library's text ends inside the buffer, whatever it wrote.
    l_Buffer[sizeof l_Buffer - 1] = '\0';
    // Memory exhaustion becomes a status instead of an exception, and a failed assign leaves
    // a_rValue as it was.
    try {
        a_rValue.assign(l_Buffer, std::strlen(l_Buffer));
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, kSoftwareFault, kUtf8Copy);
    }
}

} // namespace nQzBrelManagerWrapper_15_0
