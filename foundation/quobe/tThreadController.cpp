/*
 * Starts a thread that runs an iThread body and keeps its handle, id and state flags. start stores
 * the target and entry function and passes the controller itself to the new thread, whose
 * procedure reads them back and calls run. The controller and the target must therefore outlive
 * the thread.
 */
#include "foundation/quobe/tThreadController.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {
namespace {

constexpr char kControllerFile[] = "foundation/quobe/tThreadController.cpp";
constexpr char kThreadHeaderFile[] = "foundation/quobe/tThreadController.h";
constexpr uint32_t kAlreadyRunningLine = 56;
constexpr uint32_t kCreateLine = 471;
constexpr uint32_t kPriorityLine = 866;

constexpr char kThreadName[] = "vorbex";

} // namespace

tThreadController::~tThreadController() {
    if (m_HandleValid) {
        closeHandle();
    }
}

// Resets the flag together with the handle, so that the destructor or a later start does not close
// it again.
void tThreadController::closeHandle() {
    m_Handle.close();
    m_ThreadId = 0;
    m_HandleValid = false;
}

void tThreadController::threadProcedure(void* a_pController) {
    // The fields were stored before the thread was created and are not changed while it runs.
    const auto* l_pController = static_cast<const tThreadController*>(a_pController);
    l_pController->m_pfEntry(l_pController->m_pTarget);
}

void tThreadController::runTarget(iThread* a_pTarget) {
    a_pTarget->run();
}

void tThreadController::start(iThread& a_rTarget, nQZQUOBES100::tStatus* a_pStatus) {
    // Stands in for a null status, so the steps below need no null checks; the caller then learns
    // the outcome only from isRunning.
    nQZQUOBES100::tStatus l_ownStatus;
    nQZQUOBES100::tStatus& l_rStatus = a_pStatus != nullptr ? *a_pStatus : l_ownStatus;
    if (m_Running) {
        l_rStatus.setCode(kThreadAlreadyRunning, QZ_STATUS_COMPONENT, kControllerFile,
                          kAlreadyRunningLine);
        return;
    }
    // The handle of an earlier thread is dropped before the status is tested, so it goes even when
    // no new thread is started.
    if (m_HandleValid) {
        closeHandle();
    }
    m_Running = false;
    m_HandleValid = false;
    if (l_rStatus.isError()) {
        return;
    }

    m_pTarget = &a_rTarget;
    m_pfEntry = &tThreadController::runTarget;
    m_Handle = qzplat::startThread(&tThreadController::threadProcedure, this);
    // Both flags are still false here, so a later start is possible.
    if (!m_Handle.isOpen()) {
        l_rStatus.setCode(qzquobeerr_osFault, QZ_STATUS_COMPONENT, kThreadHeaderFile, kCreateLine);
        return;
    }
    m_ThreadId = m_Handle.id();
    m_HandleValid = true;

    // The tests run in order: setPriority is called only for a thread whose priority is not normal
    // yet.
    if (m_Handle.priority() != qzplat::kThreadPriorityNormal && !l_rStatus.isError() &&
        !m_Handle.setPriority(qzplat::kThreadPriorityNormal)) {
        l_rStatus.setCode(qzquobeerr_osFault, QZ_STATUS_COMPONENT, kThreadHeaderFile,
                          kPriorityLine);
    }
    // Only a help for debuggers: a thread that has already ended keeps no name.
    static_cast<void>(m_Handle.setName(kThreadName));

    const bool l_started = !l_rStatus.isError();
    m_Running = l_started;
    m_HandleValid = l_started;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
