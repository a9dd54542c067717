// The exported entry points of the simulated "qzbrelmgr.dll".
#include "simulators/qzbrelmgr/cBrelMgrSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cBrelMgrSimulator g_simulator;

} // namespace

extern "C" {

// These wrappers check nothing themselves: arguments, null pointers included, reach g_simulator as
// given, and its code goes back unchanged.
int32_t brelManager_initialize(uint32_t a_flags, uint32_t* a_pSession) {
    return g_simulator.initialize(a_flags, a_pSession);
}

int32_t brelManager_finalize(uint32_t a_session) {
    return g_simulator.finalize(a_session);
}

int32_t brelManager_waitForNotification(uint32_t a_session, uint32_t* a_pType) {
    return g_simulator.waitForNotification(a_session, a_pType);
}

// Bus, device and function share one type, so swapping two of them would still compile; keep their
// order in step with deviceHandle().
int32_t brelManager_getDeviceHandle(uint32_t a_session, uint32_t a_bus, uint32_t a_device,
                                    uint32_t a_function, uint32_t* a_pDeviceHandle) {
    return g_simulator.deviceHandle(a_session, a_bus, a_device, a_function, a_pDeviceHandle);
}

int32_t brelManager_getDeviceAttributeI32(uint32_t a_session, uint32_t a_deviceHandle,
                                          uint32_t a_attributeId, int32_t* a_pValue) {
    return g_simulator.attributeI32(a_session, a_deviceHandle, a_attributeId, a_pValue);
}

// The signature carries no buffer size, so no limit can be passed on and the caller must provide
// enough room for the text.
int32_t brelManager_getDeviceAttributeUTF8(uint32_t a_session, uint32_t a_deviceHandle,
                                           uint32_t a_attributeId, char* a_pBuffer) {
    return g_simulator.attributeText(a_session, a_deviceHandle, a_attributeId, a_pBuffer);
}

} // extern "C"
