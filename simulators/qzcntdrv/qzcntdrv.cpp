// The exported entry points of the simulated "qzcntdrv.dll".
#include "simulators/qzcntdrv/cCntDrvSimulator.h"

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cCntDrvSimulator g_simulator;

} // namespace

extern "C" {

// All entry points forward to the one g_simulator, so a session opened here is known to the others
// for as long as the library stays loaded.
int32_t QZCNTDRV_openController(uint64_t* a_pSession) {
    return g_simulator.openController(a_pSession);
}

int32_t QZCNTDRV_closeController(uint64_t a_session) {
    return g_simulator.closeController(a_session);
}

// a_pSize works both ways, carrying the buffer's size in and the needed size out, so it must be
// set before the call.
int32_t QZCNTDRV_getAttributeUTF8(uint64_t a_session, uint32_t a_attributeId, char* a_buffer,
                                  uint64_t* a_pSize) {
    return g_simulator.getText(a_session, a_attributeId, a_buffer, a_pSize);
}

// The id selects the attribute and the entry point selects the type: an i32 attribute read here
// gives an error, not a converted number.
int32_t QZCNTDRV_getAttributeU32(uint64_t a_session, uint32_t a_attributeId, uint32_t* a_pValue) {
    return g_simulator.getU32(a_session, a_attributeId, a_pValue);
}

int32_t QZCNTDRV_getAttributeI32(uint64_t a_session, uint32_t a_attributeId, int32_t* a_pValue) {
    return g_simulator.getI32(a_session, a_attributeId, a_pValue);
}

int32_t QZCNTDRV_getAttributeDBL(uint64_t a_session, uint32_t a_attributeId, double* a_pValue) {
    return g_simulator.getDouble(a_session, a_attributeId, a_pValue);
}

int32_t QZCNTDRV_setAttributeUTF8(uint64_t a_session, uint32_t a_attributeId, const char* a_value) {
    return g_simulator.setText(a_session, a_attributeId, a_value);
}

// Changes the value but not the type: an attribute that exists as a text is refused.
int32_t QZCNTDRV_setAttributeU32(uint64_t a_session, uint32_t a_attributeId, uint32_t a_value) {
    return g_simulator.setU32(a_session, a_attributeId, a_value);
}

// The image is a pointer with a length, so it needs no terminator.
int32_t QZCNTDRV_updateFirmware2(uint64_t a_session, const void* a_pImage, uint64_t a_imageSize,
                                 uint32_t a_flags) {
    return g_simulator.updateFirmware(a_session, a_pImage, a_imageSize, a_flags);
}

int32_t QZCNTDRV_performSelfTest(uint64_t a_session, uint32_t a_selfTestType) {
    return g_simulator.selfTest(a_session, a_selfTestType);
}

} // extern "C"
