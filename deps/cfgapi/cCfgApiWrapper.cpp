/*
 * Manages the life of the configuration library and its session, and receives the notifications it
 * sends. The constructor resolves the entry points, Initialize opens the session into m_Session,
 * and the destructor closes it before unloading. A zero m_Session is what the forwarding
 * operations take as no session. Notifications come in through the static trampoline, which passes
 * them to the registered handler and turns an exception into a trace line.
 */
#include "deps/cfgapi/cCfgApiWrapper.h"

#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/quobe/tTrace.h"

#include <cstdio>
#include <exception>

namespace nQzPxiCfgWrapper {
namespace {

// A trace line: the notification's handler threw, so the notification was dropped.
void traceDroppedNotification(uint32_t a_Kind, const char* a_pWhat, uint32_t a_Line) noexcept {
    namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
    char l_text[512];
    const tQzStatusLocation l_location{__FILE__, a_Line, QZ_STATUS_COMPONENT, "exception"};
    char* const l_pEnd = quobe::formatTracePrefix(l_text, sizeof l_text, l_location);
    // The text goes in right behind the prefix and may use only what is left: a 60-character
    // prefix leaves 452 bytes. A longer message is cut, its newline included, but still
    // terminated.
    std::snprintf(l_pEnd, sizeof l_text - static_cast<size_t>(l_pEnd - l_text),
                  "notification of kind %u dropped: its handler threw %s\n",
                  static_cast<unsigned>(a_Kind), a_pWhat);
    quobe::theTrace().destination()->write(l_text);
}

} // namespace

auto cCfgApiWrapper::entries() {
    using qzwrapper::entry;
    // Initialize demands the whole table, so an export missing from the library blocks the session
    // even when no operation of this class calls it, as with QzPxiCfgApi_GetComponentCount.
    return qzwrapper::tEntryTable{
        entry("QzPxiCfgApi_Initialize", m_pfInitialize),
        entry("QzPxiCfgApi_Finalize", m_pfFinalize),
        entry("QzPxiCfgApi_ReenumerateSystem", m_pfReenumerateSystem),
        entry("QzPxiCfgApi_RegisterNotificationHandler", m_pfRegisterNotificationHandler),
        entry("QzPxiCfgApi_UnregisterNotificationHandler", m_pfUnregisterNotificationHandler),
        entry("QzPxiCfgApi_FlushNotificationQueue", m_pfFlushNotificationQueue),
        entry("QzPxiCfgApi_GetComponentCount", m_pfGetComponentCount),
        entry("QzPxiCfgApi_GetComponentList", m_pfGetComponentList),
        entry("QzPxiCfgApi_GetChassisOrControllerRoot", m_pfGetChassisOrControllerRoot),
        entry("QzPxiCfgApi_GetController", m_pfGetController),
        entry("QzPxiCfgApi_GetControllerFromChassis", m_pfGetControllerFromChassis),
        entry("QzPxiCfgApi_GetDeviceBusDevFunc", m_pfGetDeviceBusDevFunc),
        entry("QzPxiCfgApi_GetChassis", m_pfGetChassis),
        entry("QzPxiCfgApi_GetContainingChassis", m_pfGetContainingChassis),
        entry("QzPxiCfgApi_IdentifyPxi1Chassis", m_pfIdentifyPxi1Chassis),
        entry("QzPxiCfgApi_GetContainedPeripherals", m_pfGetContainedPeripherals),
        entry("QzPxiCfgApi_GetChassisBusList", m_pfGetChassisBusList),
        entry("QzPxiCfgApi_GetAttribute", m_pfGetAttribute),
        entry("QzPxiCfgApi_SetAttribute", m_pfSetAttribute),
        entry("QzPxiCfgApi_GetLastStatus", m_pfGetLastStatus),
        entry("QzPxiCfgApi_ClearStatus", m_pfClearStatus)};
}

cCfgApiWrapper::cCfgApiWrapper(nQZQUOBES100::tStatus* a_pStatus) {
    qzwrapper::tStatusExchange l_json(a_pStatus);
    qzwrapper::loadLibrary(m_Module, "qzpxicfgapi.dll", entries(), l_json.get());
}

cCfgApiWrapper::~cCfgApiWrapper() {
    // An open session implies that m_pfFinalize was resolved, since Initialize opens one only with
    // a complete table.
    if (m_Session != 0) {
        m_pfFinalize(m_Session);
        m_Session = 0;
    }
    qzdynlib::Free(m_Module);
}

void cCfgApiWrapper::Initialize(nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // A session is only ever opened on a library whose every entry point is there.
    if (!entries().allResolved()) {
        qzwrapper::report(a_pStatus, kNoSession, at(kInitializeLine));
        return;
    }
    const int32_t l_result = m_pfInitialize(&m_Session);
    // The library writes straight into m_Session, so a failure must clear whatever it left there.
    // Zero and positive results keep the session.
    if (l_result < 0) {
        m_Session = 0;
    }
    qzwrapper::report(a_pStatus, l_result, at(kInitializeLine));
}

void cCfgApiWrapper::notificationTrampoline(tCfgApiNotification* a_pNotification,
                                            void* a_pContext) noexcept {
    if (a_pNotification == nullptr || a_pContext == nullptr) {
        return;
    }
    // The library's thread is C: an exception must end here.
    try {
        // The context was registered as an iNotificationHandler pointer and must be cast back to
        // exactly that type; a derived class's address could differ.
        static_cast<iNotificationHandler*>(a_pContext)->onNotification(a_pNotification);
    } catch (const std::exception& l_exception) {
        traceDroppedNotification(a_pNotification->kind, l_exception.what(), __LINE__);
    } catch (...) {
        // Without this branch, an exception of another type would leave a noexcept function and
        // end the process.
        traceDroppedNotification(a_pNotification->kind, "an unknown exception", __LINE__);
    }
}

} // namespace nQzPxiCfgWrapper
