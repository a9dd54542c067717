// The exported entry points of the simulated "qzcmcapi.dll".
#include "simulators/qzcmcapi/cCmcApiSimulator.h"

using qzsim::tType;
using qzsim::tValue;

namespace {

// Made when the library is loaded and destroyed when it is unloaded.
qzsim::cCmcApiSimulator g_simulator;

} // namespace

extern "C" {

// Arguments are passed on unchecked; null pointers and unknown sessions are judged in g_simulator,
// after its fault check. The simulator also uses this function's address to find its module path.
int32_t QzCmcApi_OpenSession(const char* a_resourceName, uint64_t* a_pSession) {
    return g_simulator.openSession(a_resourceName, a_pSession);
}

int32_t QzCmcApi_CloseSession(uint64_t a_session) {
    return g_simulator.closeSession(a_session);
}

// a_pSize goes in as the buffer's capacity and comes back as the size needed, terminator included.
int32_t QzCmcApi_GetAttributeString(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                    char* a_buffer, uint32_t* a_pSize) {
    return g_simulator.getText(a_session, a_attributeId, a_index, a_buffer, a_pSize);
}

int32_t QzCmcApi_SetAttributeString(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                    const char* a_text) {
    // A null text travels as an empty one with a_valid false, so that set() can still report a bad
    // session or attribute first. An empty string from the caller is a valid value.
    return g_simulator.set("QzCmcApi_SetAttributeString", a_session, a_attributeId, a_index,
                           tValue::text(a_text != nullptr ? a_text : ""), a_text != nullptr);
}

int32_t QzCmcApi_GetAttributeD64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 double* a_pValue) {
    // getNumber() takes a void pointer and copies as many bytes as the type has, so the compiler
    // cannot notice a tType that does not fit a_pValue. The name must match this function too,
    // since it is what call() journals and checks for faults.
    return g_simulator.getNumber("QzCmcApi_GetAttributeD64", a_session, a_attributeId, a_index,
                                 tType::kDouble, a_pValue);
}

int32_t QzCmcApi_SetAttributeD64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 double a_value) {
    // The kind of tValue built here decides which ids are accepted: set() refuses an id whose type
    // bits say something other than double.
    return g_simulator.set("QzCmcApi_SetAttributeD64", a_session, a_attributeId, a_index,
                           tValue::real(a_value));
}

int32_t QzCmcApi_GetAttributeU32(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 uint32_t* a_pValue) {
    // kU32 limits the copy to the 4 bytes that a_pValue points to.
    return g_simulator.getNumber("QzCmcApi_GetAttributeU32", a_session, a_attributeId, a_index,
                                 tType::kU32, a_pValue);
}

int32_t QzCmcApi_SetAttributeU32(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 uint32_t a_value) {
    // No widening happens for setters: a u64 id is refused here even if the number would fit.
    return g_simulator.set("QzCmcApi_SetAttributeU32", a_session, a_attributeId, a_index,
                           tValue::u32(a_value));
}

int32_t QzCmcApi_GetAttributeI64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 int64_t* a_pValue) {
    // Signed and unsigned 64-bit ids are separate types, so an id of the u64 kind is refused here.
    return g_simulator.getNumber("QzCmcApi_GetAttributeI64", a_session, a_attributeId, a_index,
                                 tType::kI64, a_pValue);
}

int32_t QzCmcApi_SetAttributeI64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 int64_t a_value) {
    // Built as i64 so that a negative value is logged with its sign.
    return g_simulator.set("QzCmcApi_SetAttributeI64", a_session, a_attributeId, a_index,
                           tValue::i64(a_value));
}

int32_t QzCmcApi_GetAttributeU64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 uint64_t* a_pValue) {
    return g_simulator.getNumber("QzCmcApi_GetAttributeU64", a_session, a_attributeId, a_index,
                                 tType::kU64, a_pValue);
}

int32_t QzCmcApi_SetAttributeU64(uint64_t a_session, uint32_t a_attributeId, uint32_t a_index,
                                 uint64_t a_value) {
    // Stays unsigned up to the log, so values above the int64_t range print in full.
    return g_simulator.set("QzCmcApi_SetAttributeU64", a_session, a_attributeId, a_index,
                           tValue::u64(a_value));
}

int32_t QzCmcApi_StartBatchUpdate(uint64_t a_session) {
    return g_simulator.startBatch(a_session);
}

int32_t QzCmcApi_RevertBatchUpdate(uint64_t a_session) {
    return g_simulator.revertBatch(a_session);
}

// The staged writes were checked when they were set, so the commit itself makes them without
// checking each one again.
int32_t QzCmcApi_CommitBatchUpdate(uint64_t a_session) {
    return g_simulator.commitBatch(a_session);
}

int32_t QzCmcApi_FirmwareUpdate(uint64_t a_session, const uint8_t* a_pImage, uint32_t a_byteCount,
                                uint32_t a_value, uint32_t a_force) {
    return g_simulator.firmwareUpdate(a_session, a_pImage, a_byteCount, a_value, a_force);
}

int32_t QzCmcApi_PerformSelfTest(uint64_t a_session, uint32_t a_testType, uint32_t* a_pResult) {
    return g_simulator.selfTest(a_session, a_testType, a_pResult);
}

int32_t QzCmcApi_PerformDeviceReset(uint64_t a_session) {
    return g_simulator.reset(a_session);
}

// One buffer serves both directions, so it must hold the larger of a_writeSize and a_readSize.
int32_t QzCmcApi_Raw(uint64_t a_session, uint32_t a_command, uint32_t a_writeSize,
                     uint32_t a_readSize, uint8_t* a_pData) {
    return g_simulator.raw(a_session, a_command, a_writeSize, a_readSize, a_pData);
}

// a_space selects a stored memory block, and a_address is a byte offset from that block's start.
int32_t QzCmcApi_ReadMemory(uint64_t a_session, uint32_t a_space, uint32_t a_address,
                            uint32_t a_count, uint8_t* a_pBuffer) {
    return g_simulator.readMemory(a_session, a_space, a_address, a_count, a_pBuffer);
}

} // extern "C"
