/*
 * Loads the Vantor driver library from the PXI install folder and offers its exports as methods of
 * one object. The constructor finds the path, loads the library, fills one function pointer per
 * export and checks that they were resolved, reporting problems through its status. After that
 * each method hands its arguments unchanged to its pointer and returns the library's code, or a
 * fixed result when the pointer is null. Session ids come from the open methods and are passed
 * back by the caller; nothing here tracks them, takes a lock or enforces an order of calls.
 */
#include "deps/vantor/cPxiVantorDynLib.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "deps/wrapper/callSite.h"

#include <new>

namespace nQzPxiVantorWrapper {
namespace {

constexpr const char* kLibrarySubPath = "Drivers\\qzpxivantor.dll";

// An entry point that was never resolved is not called.
template <class tFunction, class... tArguments>
int32_t forward(tFunction* a_pfEntry, tArguments... a_Arguments) {
    // The arguments are copied, but pointers still point at the caller's data, so the library
    // writes its outputs there directly. When the entry is null nothing is written, so callers
    // must look at the result before they use an output.
    return a_pfEntry != nullptr ? a_pfEntry(a_Arguments...) : kVantorErrWrapper;
}

} // namespace

// On any failure a_rPath keeps what the caller put in it, and the reason stays in the local
// status. The constructor passes an empty string, so there a failure shows up as a failed load.
void GetVantorLibraryPath(std::string& a_rPath) {
    nQZQUOBES100::tStatus l_status;
    const char* const l_pInstallPath =
        nQZPXISYSEXPERT_4_0_1::cPxiFilePaths::GetPxiInstallPath(false, &l_status);
    // The order matters: the text is looked at only once the status is known to hold no error.
    if (l_status.isError() || *l_pInstallPath == '\0') {
        return;
    }
    try {
        // The join throws, if it does, before the assignment starts, so a_rPath is not left half
        // written.
        a_rPath = nQZPXISYSEXPERT_4_0_1::joinFolderPath(l_pInstallPath, kLibrarySubPath);
    } catch (const std::bad_alloc&) {
        // Nothing reported here: the loader refuses what the caller has.
    }
}

// The return type is deduced, so this must stand before the constructor. The names must match the
// exports exactly, including the leading underscore that the two GPIO calls and the raw I2C call
// carry. A new export needs a row here, or its field is never filled and its method returns
// kVantorErrWrapper.
auto cPxiVantorDynLib::entries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("QZPXIVANTOR_openChassis", m_pfOpenChassis),
        entry("QZPXIVANTOR_openRem", m_pfOpenRem),
        entry("QZPXIVANTOR_openPnp", m_pfOpenPnp),
        entry("QZPXIVANTOR_close", m_pfClose),
        entry("QZPXIVANTOR_getAttributeUTF8", m_pfGetAttributeUTF8),
        entry("QZPXIVANTOR_getAttributeU32", m_pfGetAttributeU32),
        entry("QZPXIVANTOR_setAttributeU32", m_pfSetAttributeU32),
        entry("QZPXIVANTOR_getAttributeI32", m_pfGetAttributeI32),
        entry("QZPXIVANTOR_getAttributeI64", m_pfGetAttributeI64),
        entry("QZPXIVANTOR_getAttributeU64", m_pfGetAttributeU64),
        entry("QZPXIVANTOR_setAttributeUTF8", m_pfSetAttributeUTF8),
        entry("QZPXIVANTOR_setAttributeI64", m_pfSetAttributeI64),
        entry("QZPXIVANTOR_setAttributeU64", m_pfSetAttributeU64),
        entry("QZPXIVANTOR_getAttributeDBL", m_pfGetAttributeDBL),
        entry("QZPXIVANTOR_setAttributeDBL", m_pfSetAttributeDBL),
        entry("QZPXIVANTOR_updateFirmware", m_pfUpdateFirmware),
        entry("QZPXIVANTOR_performSelfTest", m_pfPerformSelfTest),
        entry("QZPXIVANTOR_performDeviceReset", m_pfPerformDeviceReset),
        entry("_QZPXIVANTOR_readGpio", m_pfReadGpio),
        entry("_QZPXIVANTOR_writeGpio", m_pfWriteGpio),
        entry("_QZPXIVANTOR_rawI2CWriteRead", m_pfRawI2CWriteRead),
        entry("QZPXIVANTOR_startUpdateFirmware", m_pfStartUpdateFirmware),
        entry("QZPXIVANTOR_completeUpdateFirmware", m_pfCompleteUpdateFirmware),
        entry("QZPXIVANTOR_waitForNotification", m_pfWaitForNotification),
        entry("QZPXIVANTOR_getChassisList", m_pfGetChassisList),
        entry("QZPXIVANTOR_getRemList", m_pfGetRemList),
        entry("QZPXIVANTOR_getHDCableList", m_pfGetHDCableList)};
}

cPxiVantorDynLib::cPxiVantorDynLib(tQzJsonStatus* a_pStatus) {
    static constexpr tQzStatusLocation kEntryPointMissing =
        qzwrapper::site("cpxivantordynlib", kEntryPointMissingLine);
    std::string l_path;
    GetVantorLibraryPath(l_path);
    // l_path must outlive this call because only its character pointer is passed.
    qzwrapper::loadLibrary(m_Module, l_path.c_str(), entries(), a_pStatus);
    // This builds a second table over the same fields, so it sees what the load has stored and has
    // to come after it. It reports the code that forward returns, so a missing entry point reads
    // the same at construction and at a later call.
    qzwrapper::checkResolved(entries(), kVantorErrWrapper, kEntryPointMissing, a_pStatus);
}

cPxiVantorDynLib::~cPxiVantorDynLib() {
    // No session is closed here. Callers must use Close for each open session first, since
    // afterwards the entry points are gone.
    qzdynlib::Free(m_Module);
}

// The session id arrives through a_pSessionId and is what the other calls take as a_SessionId. It
// is untouched when the entry point is missing.
int32_t cPxiVantorDynLib::OpenChassis(const char* a_ResourceName, uint64_t* a_pSessionId) {
    return forward(m_pfOpenChassis, a_ResourceName, a_pSessionId);
}
int32_t cPxiVantorDynLib::OpenRem(const char* a_ResourceName, uint64_t* a_pSessionId) {
    return forward(m_pfOpenRem, a_ResourceName, a_pSessionId);
}
int32_t cPxiVantorDynLib::OpenPnp(uint64_t* a_pSessionId) {
    return forward(m_pfOpenPnp, a_pSessionId);
}
int32_t cPxiVantorDynLib::Close(uint64_t a_SessionId) {
    // Unlike the other methods, a missing entry point counts as success here, so cleaning up after
    // a failed load adds no second error.
    return m_pfClose != nullptr ? m_pfClose(a_SessionId) : 0;
}
// The library gets the size by pointer and can change it as well as the buffer, so set it again
// before reusing the variable for another call.
int32_t cPxiVantorDynLib::GetAttributeUTF8(uint64_t a_SessionId, uint32_t a_AttributeId,
                                           char* a_pBuffer, uint32_t* a_pBufferSize) {
    return forward(m_pfGetAttributeUTF8, a_SessionId, a_AttributeId, a_pBuffer, a_pBufferSize);
}
// The typed attribute calls differ only in the width and kind of the value. Nothing here checks
// that the identifier belongs to that type, so the caller has to pick the matching method.
int32_t cPxiVantorDynLib::GetAttributeU32(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          uint32_t* a_pValue) {
    return forward(m_pfGetAttributeU32, a_SessionId, a_AttributeId, a_pValue);
}
int32_t cPxiVantorDynLib::SetAttributeU32(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          uint32_t a_Value) {
    return forward(m_pfSetAttributeU32, a_SessionId, a_AttributeId, a_Value);
}
int32_t cPxiVantorDynLib::GetAttributeI32(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          int32_t* a_pValue) {
    return forward(m_pfGetAttributeI32, a_SessionId, a_AttributeId, a_pValue);
}
int32_t cPxiVantorDynLib::GetAttributeI64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          int64_t* a_pValue) {
    return forward(m_pfGetAttributeI64, a_SessionId, a_AttributeId, a_pValue);
}
int32_t cPxiVantorDynLib::GetAttributeU64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          uint64_t* a_pValue) {
    return forward(m_pfGetAttributeU64, a_SessionId, a_AttributeId, a_pValue);
}
// The size is passed on as given and not measured from the text. It includes the terminator, so
// "abc" needs 4.
int32_t cPxiVantorDynLib::SetAttributeUTF8(uint64_t a_SessionId, uint32_t a_AttributeId,
                                           const char* a_pText, uint32_t a_SizeWithNul) {
    return forward(m_pfSetAttributeUTF8, a_SessionId, a_AttributeId, a_pText, a_SizeWithNul);
}
int32_t cPxiVantorDynLib::SetAttributeI64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          int64_t a_Value) {
    return forward(m_pfSetAttributeI64, a_SessionId, a_AttributeId, a_Value);
}
int32_t cPxiVantorDynLib::SetAttributeU64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          uint64_t a_Value) {
    return forward(m_pfSetAttributeU64, a_SessionId, a_AttributeId, a_Value);
}
int32_t cPxiVantorDynLib::GetAttributeDBL(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          double* a_pValue) {
    return forward(m_pfGetAttributeDBL, a_SessionId, a_AttributeId, a_pValue);
}
int32_t cPxiVantorDynLib::SetAttributeDBL(uint64_t a_SessionId, uint32_t a_AttributeId,
                                          double a_Value) {
    return forward(m_pfSetAttributeDBL, a_SessionId, a_AttributeId, a_Value);
}
// The image is not copied, so it must stay valid until the call returns. This method,
// StartUpdateFirmware and CompleteUpdateFirmware share no state here, and keeping them in order is
// up to the caller.
int32_t cPxiVantorDynLib::UpdateFirmware(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                         const uint8_t* a_pImage, uint32_t a_ImageSize) {
    return forward(m_pfUpdateFirmware, a_SessionId, a_ChassisSubsystem, a_pImage, a_ImageSize);
}
int32_t cPxiVantorDynLib::PerformSelfTest(uint64_t a_SessionId, uint32_t a_TestType,
                                          tQzPxiVantorSelfTestResults* a_pDetailedResults) {
    return forward(m_pfPerformSelfTest, a_SessionId, a_TestType, a_pDetailedResults);
}
int32_t cPxiVantorDynLib::PerformDeviceReset(uint64_t a_SessionId) {
    return forward(m_pfPerformDeviceReset, a_SessionId);
}
// The pin state is read as a bool but WriteGpio takes it as a 32-bit number, so a value read must
// be converted before it is written back.
int32_t cPxiVantorDynLib::ReadGpio(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                   uint8_t a_PinBank, uint8_t a_Pin, bool* a_pPinState) {
    return forward(m_pfReadGpio, a_SessionId, a_ChassisSubsystem, a_PinBank, a_Pin, a_pPinState);
}
int32_t cPxiVantorDynLib::WriteGpio(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                    uint8_t a_PinBank, uint8_t a_Pin, uint32_t a_PinState) {
    return forward(m_pfWriteGpio, a_SessionId, a_ChassisSubsystem, a_PinBank, a_Pin, a_PinState);
}
// Both counts are 8 bits wide, so one call moves at most 255 bytes each way; a count of 300 would
// be cut to 44. The address is the 7-bit form and is not shifted here: a device known by the 8-bit
// address 0xA4 is 0x52.
int32_t cPxiVantorDynLib::RawI2CWriteRead(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                          uint32_t a_RawI2CPort, uint16_t a_I2C7BitAddress,
                                          uint8_t a_WriteCount, const uint8_t* a_pWrite,
                                          uint8_t a_ReadCount, uint8_t* a_pRead) {
    return forward(m_pfRawI2CWriteRead, a_SessionId, a_ChassisSubsystem, a_RawI2CPort,
                   a_I2C7BitAddress, a_WriteCount, a_pWrite, a_ReadCount, a_pRead);
}
int32_t cPxiVantorDynLib::StartUpdateFirmware(uint64_t a_SessionId) {
    return forward(m_pfStartUpdateFirmware, a_SessionId);
}
int32_t cPxiVantorDynLib::CompleteUpdateFirmware(uint64_t a_SessionId) {
    return forward(m_pfCompleteUpdateFirmware, a_SessionId);
}
// The calling thread stays here for as long as the library waits. With the entry point missing the
// call returns at once, so a loop around it must stop on kVantorErrWrapper or it will spin.
int32_t cPxiVantorDynLib::WaitForNotification(uint64_t a_SessionId, uint32_t a_TimeoutMs,
                                              uint32_t* a_pNotifyTypeInOut) {
    return forward(m_pfWaitForNotification, a_SessionId, a_TimeoutMs, a_pNotifyTypeInOut);
}
// Like the two list calls below, this takes no session id, so it can be called before anything is
// opened.
int32_t cPxiVantorDynLib::GetChassisList(char* a_pBuffer, uint32_t* a_pBufferSize) {
    return forward(m_pfGetChassisList, a_pBuffer, a_pBufferSize);
}
int32_t cPxiVantorDynLib::GetRemList(char* a_pBuffer, uint32_t* a_pBufferSize) {
    return forward(m_pfGetRemList, a_pBuffer, a_pBufferSize);
}
int32_t cPxiVantorDynLib::GetHDCableList(char* a_pBuffer, uint32_t* a_pBufferSize) {
    return forward(m_pfGetHDCableList, a_pBuffer, a_pBufferSize);
}

} // namespace nQzPxiVantorWrapper
