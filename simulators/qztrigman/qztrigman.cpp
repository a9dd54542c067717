// The exported entry points of the simulated "qztrigman.dll".
#include "simulators/qztrigman/cTrigManSimulator.h"

namespace {

using qzsim::cTrigManSimulator;

// Made when the library is loaded and destroyed when it is unloaded.
cTrigManSimulator g_simulator;

} // namespace

extern "C" {

// Has no version parameter, so it passes the constant that open() compares with, and the version
// test cannot fail here. ownPath() also uses this function's address to find the library's file.
int32_t PXISA_ChassisTrig_OpenChassis(const char* a_resourceName, const char* a_clientName,
                                      uint64_t* a_pSession) {
    return g_simulator.open("PXISA_ChassisTrig_OpenChassis", a_resourceName, a_clientName,
                            a_pSession, kQzTrigManExtensionVersion);
}

int32_t PXISA_ChassisTrig_CloseChassis(uint64_t a_session) {
    return g_simulator.close(a_session);
}

// a_reserve is handed on as a number, not as a bool, so that setReservation can refuse values
// other than 0 and 1.
int32_t PXISA_ChassisTrig_SetReservation(uint64_t a_session, uint32_t a_bus, uint32_t a_line,
                                         uint32_t a_reserve) {
    return g_simulator.setReservation(a_session, a_bus, a_line, a_reserve);
}

// Bit n of a_lineMask stands for line n of the one bus given; lines on several buses need a call
// for each bus.
int32_t PXISA_ChassisTrig_SetReservationMultiple(uint64_t a_session, uint32_t a_bus,
                                                 uint32_t a_lineMask, uint32_t a_reserve) {
    return g_simulator.setReservations(a_session, a_bus, a_lineMask, a_reserve);
}

// The entry name is the only thing in which this and the QZPXI form differ. It is passed along so
// that the two stay distinct in the journal.
int32_t PXISA_ChassisTrig_SetRoute(uint64_t a_session, uint32_t a_sourceBus, uint32_t a_sourceLine,
                                   uint32_t a_destinationBus, uint32_t a_destinationLine) {
    return g_simulator.setRoute("PXISA_ChassisTrig_SetRoute", a_session, a_sourceBus, a_sourceLine,
                                a_destinationBus, a_destinationLine);
}

// A route is identified by its destination alone, because the source is stored with the
// destination line.
int32_t PXISA_ChassisTrig_ClearRoute(uint64_t a_session, uint32_t a_destinationBus,
                                     uint32_t a_destinationLine) {
    return g_simulator.clearRoute("PXISA_ChassisTrig_ClearRoute", a_session, a_destinationBus,
                                  a_destinationLine);
}

// The three number pointers are required, while a_pClientSize may be null when the name is not
// wanted.
int32_t PXISA_ChassisTrig_GetLineInformation(uint64_t a_session, uint32_t a_bus, uint32_t a_line,
                                             uint32_t* a_pKind, uint32_t* a_pSourceBus,
                                             uint32_t* a_pSourceLine, char* a_pClientName,
                                             uint32_t* a_pClientSize) {
    return g_simulator.lineInformation(a_session, a_bus, a_line, a_pKind, a_pSourceBus,
                                       a_pSourceLine, a_pClientName, a_pClientSize);
}

// Works by client name, so it also frees lines that were taken through other sessions of the same
// name on this chassis.
int32_t PXISA_ChassisTrig_ClearAllRoutesAndReservations(uint64_t a_session) {
    return g_simulator.clearAll(a_session);
}

// Passes the caller's own version on, so a value other than kQzTrigManExtensionVersion is refused
// as an invalid argument. The session it opens works with the PXISA calls too, since both forms
// share one session table.
int32_t QZPXI_ChassisTrig_OpenChassis(const char* a_resourceName, const char* a_clientName,
                                      uint64_t* a_pSession, uint32_t a_version) {
    return g_simulator.open("QZPXI_ChassisTrig_OpenChassis", a_resourceName, a_clientName,
                            a_pSession, a_version);
}

int32_t QZPXI_ChassisTrig_SetRoute(uint64_t a_session, uint32_t a_sourceBus, uint32_t a_sourceLine,
                                   uint32_t a_destinationBus, uint32_t a_destinationLine) {
    return g_simulator.setRoute("QZPXI_ChassisTrig_SetRoute", a_session, a_sourceBus, a_sourceLine,
                                a_destinationBus, a_destinationLine);
}

int32_t QZPXI_ChassisTrig_ClearRoute(uint64_t a_session, uint32_t a_destinationBus,
                                     uint32_t a_destinationLine) {
    return g_simulator.clearRoute("QZPXI_ChassisTrig_ClearRoute", a_session, a_destinationBus,
                                  a_destinationLine);
}

// Allowed only from the initial state, so a second call is refused until the service has been
// finalized. The four service calls take no session and share one state across the library.
int32_t QZPXI_ChassisTrig_InitializeService(void) {
    return g_simulator.service("QZPXI_ChassisTrig_InitializeService",
                               cTrigManSimulator::kServiceNone,
                               cTrigManSimulator::kServiceInitialized);
}

// Accepts two states, which lets a stopped service start again without being initialized anew.
// Starting a running service is refused.
int32_t QZPXI_ChassisTrig_StartService(void) {
    return g_simulator.service("QZPXI_ChassisTrig_StartService",
                               cTrigManSimulator::kServiceInitialized |
                                   cTrigManSimulator::kServiceStopped,
                               cTrigManSimulator::kServiceStarted);
}

// Leads to the stopped state and not back to initialized; both allow starting and finalizing.
int32_t QZPXI_ChassisTrig_StopService(void) {
    return g_simulator.service("QZPXI_ChassisTrig_StopService", cTrigManSimulator::kServiceStarted,
                               cTrigManSimulator::kServiceStopped);
}

// A running service has to be stopped first. Finalizing returns to the initial state, after which
// the cycle can begin again with InitializeService.
int32_t QZPXI_ChassisTrig_FinalizeService(void) {
    return g_simulator.service("QZPXI_ChassisTrig_FinalizeService",
                               cTrigManSimulator::kServiceInitialized |
                                   cTrigManSimulator::kServiceStopped,
                               cTrigManSimulator::kServiceNone);
}

} // extern "C"
