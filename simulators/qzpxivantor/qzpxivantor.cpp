// The exported entry points of the simulated "qzpxivantor.dll".
#include "simulators/qzpxivantor/cVantorSimulator.h"

using qzsim::cVantorSimulator;
using qzsim::tType;
using qzsim::tValue;

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
cVantorSimulator g_simulator;

} // namespace

extern "C" {

// The three open entry points share one method that cannot tell its callers apart, so each passes
// its own name as text, which must stay equal to the function's name. The kind limits the search:
// a resource name that belongs to a REM device does not open here.
int32_t QZPXIVANTOR_openChassis(const char* a_resourceName, uint64_t* a_pSession) {
    return g_simulator.open("QZPXIVANTOR_openChassis", cVantorSimulator::kChassis, a_resourceName,
                            a_pSession);
}

// Opening the same resource twice gives two sessions, so every handle obtained here needs a close
// of its own.
int32_t QZPXIVANTOR_openRem(const char* a_resourceName, uint64_t* a_pSession) {
    return g_simulator.open("QZPXIVANTOR_openRem", cVantorSimulator::kRem, a_resourceName,
                            a_pSession);
}

// A plug-and-play session sits on the driver itself and not on an item, so there is no resource
// name to pass and nullptr stands in its place.
int32_t QZPXIVANTOR_openPnp(uint64_t* a_pSession) {
    return g_simulator.open("QZPXIVANTOR_openPnp", cVantorSimulator::kPnp, nullptr, a_pSession);
}

// May be called while another thread is blocked in waitForNotification on the same session; that
// is how such a wait is ended early.
int32_t QZPXIVANTOR_close(uint64_t a_session) {
    return g_simulator.close(a_session);
}

// One entry point reads text and one writes it, so getText and setText take no entry name, unlike
// getNumber and setNumber, which serve several.
int32_t QZPXIVANTOR_getAttributeUTF8(uint64_t a_session, uint32_t a_attributeId, char* a_buffer,
                                     uint32_t* a_pSize) {
    return g_simulator.getText(a_session, a_attributeId, a_buffer, a_pSize);
}

int32_t QZPXIVANTOR_getAttributeU32(uint64_t a_session, uint32_t a_attributeId,
                                    uint32_t* a_pValue) {
    // getNumber receives the target as void*, so the tType is its only knowledge of the width. It
    // must match the pointer's type: kU64 here would put eight bytes into a four-byte variable.
    return g_simulator.getNumber("QZPXIVANTOR_getAttributeU32", a_session, a_attributeId,
                                 tType::kU32, a_pValue);
}

int32_t QZPXIVANTOR_setAttributeU32(uint64_t a_session, uint32_t a_attributeId, uint32_t a_value) {
    // The tValue carries the type along with the number, so an attribute held as i32 refuses this
    // call even when the number would fit both types.
    return g_simulator.setNumber("QZPXIVANTOR_setAttributeU32", a_session, a_attributeId,
                                 tValue::u32(a_value));
}

// A bare 5 in the machine file is stored as u32 and is refused here; an attribute meant for this
// getter needs {"i32": 5}, or a negative bare number.
int32_t QZPXIVANTOR_getAttributeI32(uint64_t a_session, uint32_t a_attributeId, int32_t* a_pValue) {
    return g_simulator.getNumber("QZPXIVANTOR_getAttributeI32", a_session, a_attributeId,
                                 tType::kI32, a_pValue);
}

int32_t QZPXIVANTOR_getAttributeI64(uint64_t a_session, uint32_t a_attributeId, int64_t* a_pValue) {
    return g_simulator.getNumber("QZPXIVANTOR_getAttributeI64", a_session, a_attributeId,
                                 tType::kI64, a_pValue);
}

// Bare numbers in the machine file become u32 or i32, so an attribute for the 64-bit getters has
// to be typed there, as in {"u64": "0x100000000"}.
int32_t QZPXIVANTOR_getAttributeU64(uint64_t a_session, uint32_t a_attributeId,
                                    uint64_t* a_pValue) {
    return g_simulator.getNumber("QZPXIVANTOR_getAttributeU64", a_session, a_attributeId,
                                 tType::kU64, a_pValue);
}

int32_t QZPXIVANTOR_setAttributeUTF8(uint64_t a_session, uint32_t a_attributeId, const char* a_text,
                                     uint32_t a_sizeWithNul) {
    return g_simulator.setText(a_session, a_attributeId, a_text, a_sizeWithNul);
}

int32_t QZPXIVANTOR_setAttributeI64(uint64_t a_session, uint32_t a_attributeId, int64_t a_value) {
    return g_simulator.setNumber("QZPXIVANTOR_setAttributeI64", a_session, a_attributeId,
                                 tValue::i64(a_value));
}

int32_t QZPXIVANTOR_setAttributeU64(uint64_t a_session, uint32_t a_attributeId, uint64_t a_value) {
    return g_simulator.setNumber("QZPXIVANTOR_setAttributeU64", a_session, a_attributeId,
                                 tValue::u64(a_value));
}

// Works on attributes written as {"double": 1.5} in the machine file; a bare 1.5 does not load at
// all.
int32_t QZPXIVANTOR_getAttributeDBL(uint64_t a_session, uint32_t a_attributeId, double* a_pValue) {
    return g_simulator.getNumber("QZPXIVANTOR_getAttributeDBL", a_session, a_attributeId,
                                 tType::kDouble, a_pValue);
}

int32_t QZPXIVANTOR_setAttributeDBL(uint64_t a_session, uint32_t a_attributeId, double a_value) {
    return g_simulator.setNumber("QZPXIVANTOR_setAttributeDBL", a_session, a_attributeId,
                                 tValue::real(a_value));
}

int32_t QZPXIVANTOR_updateFirmware(uint64_t a_session, uint32_t a_subsystem,
                                   const uint8_t* a_pImage, uint32_t a_size) {
    return g_simulator.updateFirmware(a_session, a_subsystem, a_pImage, a_size);
}

int32_t QZPXIVANTOR_performSelfTest(uint64_t a_session, uint32_t a_testType,
                                    tQzPxiVantorSelfTestResults* a_pResults) {
    return g_simulator.selfTest(a_session, a_testType, a_pResults);
}

int32_t QZPXIVANTOR_performDeviceReset(uint64_t a_session) {
    return g_simulator.reset(a_session);
}

// The leading underscore is part of the exported name, here and on the next two entry points.
int32_t _QZPXIVANTOR_readGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_pinBank,
                              uint8_t a_pin, bool* a_pPinState) {
    return g_simulator.readGpio(a_session, a_subsystem, a_pinBank, a_pin, a_pPinState);
}

// The state goes on as the full u32 while readGpio reports a bool; nothing is reduced to 0 or 1 at
// this level.
int32_t _QZPXIVANTOR_writeGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_pinBank,
                               uint8_t a_pin, uint32_t a_pinState) {
    return g_simulator.writeGpio(a_session, a_subsystem, a_pinBank, a_pin, a_pinState);
}

// Both counts are uint8_t, so one call moves at most 255 bytes in each direction.
int32_t _QZPXIVANTOR_rawI2CWriteRead(uint64_t a_session, uint32_t a_subsystem,
                                     uint32_t a_rawI2CPort, uint16_t a_i2c7BitAddress,
                                     uint8_t a_writeCount, const uint8_t* a_pWrite,
                                     uint8_t a_readCount, uint8_t* a_pRead) {
    return g_simulator.rawI2C(a_session, a_subsystem, a_rawI2CPort, a_i2c7BitAddress, a_writeCount,
                              a_pWrite, a_readCount, a_pRead);
}

// The order on one session is this call, then updateFirmware with the images, then
// completeUpdateFirmware. Until the last one, or a close, other sessions of the device are kept
// out.
int32_t QZPXIVANTOR_startUpdateFirmware(uint64_t a_session) {
    return g_simulator.startUpdate(a_session);
}

int32_t QZPXIVANTOR_completeUpdateFirmware(uint64_t a_session) {
    return g_simulator.completeUpdate(a_session);
}

// a_pNotifyType works both ways: it holds the mask of wanted types on entry and the type received
// on return. A loop must therefore set the mask again before each call.
int32_t QZPXIVANTOR_waitForNotification(uint64_t a_session, uint32_t a_timeoutMs,
                                        uint32_t* a_pNotifyType) {
    return g_simulator.waitForNotification(a_session, a_timeoutMs, a_pNotifyType);
}

// Needs no session. The text "chassisList" is the key of the section attribute that replaces the
// computed list, so it must match the spelling used in machine files.
int32_t QZPXIVANTOR_getChassisList(char* a_buffer, uint32_t* a_pSize) {
    return g_simulator.list("QZPXIVANTOR_getChassisList", cVantorSimulator::kChassis, "chassisList",
                            a_buffer, a_pSize);
}

int32_t QZPXIVANTOR_getRemList(char* a_buffer, uint32_t* a_pSize) {
    return g_simulator.list("QZPXIVANTOR_getRemList", cVantorSimulator::kRem, "remList", a_buffer,
                            a_pSize);
}

// No entry point opens a session of kind kHdCable, so these names serve for listing only.
int32_t QZPXIVANTOR_getHDCableList(char* a_buffer, uint32_t* a_pSize) {
    return g_simulator.list("QZPXIVANTOR_getHDCableList", cVantorSimulator::kHdCable, "hdCableList",
                            a_buffer, a_pSize);
}

} // extern "C"
