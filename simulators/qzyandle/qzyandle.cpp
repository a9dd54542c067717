// The exported entry points of the simulated "qzyandle.dll".
#include "simulators/qzyandle/cYandleSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cYandleSimulator g_simulator;

} // namespace

extern "C" {

// Every function in this block hands its arguments unchanged to the single g_simulator, so a value
// obtained from one of them can be given to another and reaches the same object. Nothing is
// checked, locked or caught at this level; that is left to the simulator.
uint64_t qzyandle_openPXISession(uint32_t a_flags, tQzJsonStatus* a_pStatus) {
    return g_simulator.openSession(a_flags, a_pStatus);
}

uint64_t qzyandle_openChassisByNumber(uint64_t a_session, uint32_t a_number,
                                      tQzJsonStatus* a_pStatus) {
    return g_simulator.openChassis(a_session, a_number, a_pStatus);
}

uint64_t qzyandle_openSlotByNumber(uint64_t a_chassis, uint32_t a_number,
                                   tQzJsonStatus* a_pStatus) {
    return g_simulator.openSlot(a_chassis, a_number, a_pStatus);
}

uint64_t qzyandle_openDeviceByAddr(uint64_t a_session, uint64_t a_address,
                                   tQzJsonStatus* a_pStatus) {
    return g_simulator.openDevice(a_session, a_address, a_pStatus);
}

uint64_t qzyandle_openContainingItem(uint64_t a_item, uint32_t a_kind, tQzJsonStatus* a_pStatus) {
    return g_simulator.openContaining(a_item, a_kind, a_pStatus);
}

uint32_t qzyandle_getU32Attribute(uint64_t a_item, uint32_t a_attributeId,
                                  tQzJsonStatus* a_pStatus) {
    return g_simulator.getU32(a_item, a_attributeId, a_pStatus);
}

// The pointer from getText goes to the caller without a copy, so how long the text stays valid
// depends on the simulator alone.
const char* qzyandle_getStringAttribute(uint64_t a_item, uint32_t a_attributeId,
                                        tQzJsonStatus* a_pStatus) {
    return g_simulator.getText(a_item, a_attributeId, a_pStatus);
}

uint64_t qzyandle_getItemContainer(uint64_t a_item, uint32_t a_kind, tQzJsonStatus* a_pStatus) {
    return g_simulator.container(a_item, a_kind, a_pStatus);
}

uint64_t qzyandle_duplicateItemContainer(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return g_simulator.duplicateContainer(a_container, a_pStatus);
}

uint64_t qzyandle_ItemIterator_begin(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return g_simulator.iteratorBegin(a_container, a_pStatus);
}

// The iterator goes by address, unlike the container, so the simulator can change the caller's
// position between calls.
uint64_t qzyandle_ItemIterator_nextItem(uint64_t a_container, uint64_t* a_pIterator,
                                        tQzJsonStatus* a_pStatus) {
    return g_simulator.nextItem(a_container, a_pIterator, a_pStatus);
}

uint64_t qzyandle_ItemIterator_end(uint64_t a_container, tQzJsonStatus* a_pStatus) {
    return g_simulator.iteratorEnd(a_container, a_pStatus);
}

// There is no status argument here, nor in the close and cancel functions below, so a caller
// learns nothing about a failure.
void qzyandle_destroyItemContainer(uint64_t a_container) {
    g_simulator.destroyContainer(a_container);
}

uint64_t qzyandle_duplicate(uint64_t a_item, tQzJsonStatus* a_pStatus) {
    return g_simulator.duplicate(a_item, a_pStatus);
}

void qzyandle_close(uint64_t a_item) {
    g_simulator.close(a_item);
}

// Neither this function nor the cancel function takes a lock, so a cancel from another thread
// reaches the simulator while a wait is still running in it. Adding a common lock here would hold
// the cancel back until the wait had ended.
uint32_t qzyandle_waitForSessionInvalidation(uint64_t a_session, uint32_t a_timeoutMs,
                                             tQzJsonStatus* a_pStatus) {
    return g_simulator.waitForInvalidation(a_session, a_timeoutMs, a_pStatus);
}

void qzyandle_cancelWaitForInvalidation(uint64_t a_session) {
    g_simulator.cancelWait(a_session);
}

} // extern "C"
