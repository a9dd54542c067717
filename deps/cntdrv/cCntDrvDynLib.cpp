/*
 * Loads a library in the constructor and forwards each method to one resolved function, returning
 * its result code unchanged. Only construction reports through a status; the methods neither check
 * their pointer nor remember a session, so the caller keeps the handle and passes it each time.
 * The owner must therefore see a status without error after construction before calling a method.
 */
#include "deps/cntdrv/cCntDrvDynLib.h"

#include "deps/wrapper/entryTable.h"

namespace nQzCntDrvWrapper {

namespace {

// The line number is a fixed constant, not __LINE__, so the reported location stays the same when
// code here moves.
constexpr tQzStatusLocation kEntryPointMissing =
    qzwrapper::site("ccntdrvdynlib", 199, "kQzCntDrvErrMissingEntryPoint");

} // namespace

// Loading, checking and clearing each build this table anew yet work on the same members, so a
// function added here is covered by all three.
auto cCntDrvDynLib::entries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{entry("QZCNTDRV_openController", m_pfOpenController),
                                  entry("QZCNTDRV_closeController", m_pfCloseController),
                                  entry("QZCNTDRV_getAttributeUTF8", m_pfGetAttributeUTF8),
                                  entry("QZCNTDRV_getAttributeU32", m_pfGetAttributeU32),
                                  entry("QZCNTDRV_getAttributeI32", m_pfGetAttributeI32),
                                  entry("QZCNTDRV_getAttributeDBL", m_pfGetAttributeDBL),
                                  entry("QZCNTDRV_setAttributeUTF8", m_pfSetAttributeUTF8),
                                  entry("QZCNTDRV_setAttributeU32", m_pfSetAttributeU32),
                                  entry("QZCNTDRV_updateFirmware2", m_pfUpdateFirmware2),
                                  entry("QZCNTDRV_performSelfTest", m_pfPerformSelfTest)};
}

cCntDrvDynLib::cCntDrvDynLib(tQzJsonStatus* a_pStatus) {
    qzwrapper::loadLibrary(m_Module, "qzcntdrv.dll", entries(), a_pStatus);
    // Has to follow the load, which is what fills the pointers.
    qzwrapper::checkResolved(entries(), kMissingEntryPoint, kEntryPointMissing, a_pStatus);
}

cCntDrvDynLib::~cCntDrvDynLib() {
    // Cleared before the module goes, so no pointer is left aimed at unloaded code.
    entries().clear();
    qzdynlib::Free(m_Module);
}

int32_t cCntDrvDynLib::OpenController(uint64_t* a_pSession) {
    return m_pfOpenController(a_pSession);
}

// The destructor closes no session, so callers must do it here while this object still exists.
int32_t cCntDrvDynLib::CloseController(uint64_t a_Session) {
    return m_pfCloseController(a_Session);
}

// There is no retry with a larger buffer; the caller handles a size that does not fit.
int32_t cCntDrvDynLib::GetAttributeUTF8(uint64_t a_Session, uint32_t a_AttributeId, char* a_pBuffer,
                                        uint64_t* a_pSize) {
    return m_pfGetAttributeUTF8(a_Session, a_AttributeId, a_pBuffer, a_pSize);
}

int32_t cCntDrvDynLib::GetAttributeU32(uint64_t a_Session, uint32_t a_AttributeId,
                                       uint32_t* a_pValue) {
    return m_pfGetAttributeU32(a_Session, a_AttributeId, a_pValue);
}

int32_t cCntDrvDynLib::GetAttributeI32(uint64_t a_Session, uint32_t a_AttributeId,
                                       int32_t* a_pValue) {
    return m_pfGetAttributeI32(a_Session, a_AttributeId, a_pValue);
}

int32_t cCntDrvDynLib::GetAttributeDBL(uint64_t a_Session, uint32_t a_AttributeId,
                                       double* a_pValue) {
    return m_pfGetAttributeDBL(a_Session, a_AttributeId, a_pValue);
}

int32_t cCntDrvDynLib::SetAttributeUTF8(uint64_t a_Session, uint32_t a_AttributeId,
                                        const char* a_pValue) {
    return m_pfSetAttributeUTF8(a_Session, a_AttributeId, a_pValue);
}

int32_t cCntDrvDynLib::SetAttributeU32(uint64_t a_Session, uint32_t a_AttributeId,
                                       uint32_t a_Value) {
    return m_pfSetAttributeU32(a_Session, a_AttributeId, a_Value);
}

int32_t cCntDrvDynLib::UpdateFirmware2(uint64_t a_Session, const void* a_pImage,
                                       uint64_t a_ImageSize, uint32_t a_Flags) {
    return m_pfUpdateFirmware2(a_Session, a_pImage, a_ImageSize, a_Flags);
}

// The result code is the only outcome handed back.
int32_t cCntDrvDynLib::PerformSelfTest(uint64_t a_Session, uint32_t a_SelfTestType) {
    return m_pfPerformSelfTest(a_Session, a_SelfTestType);
}

} // namespace nQzCntDrvWrapper
