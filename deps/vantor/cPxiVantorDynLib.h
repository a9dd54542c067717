// The chassis-management driver "qzpxivantor.dll" below the install path's "Drivers" folder:
// where it lies and its library table.
#pragma once

#include "deps/wrapper/entryTable.h"
#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tQzJsonStatus.h"
#include "deps/include/qzpxivantor.h"

#include <cstdint>
#include <string>

namespace nQzPxiVantorWrapper {

// The wrapper's own code: an entry point that is null although its lookup reported nothing, or
// a forwarder called with an entry point that was never resolved; also what a list size query
// that did not answer buffer-too-small becomes.
inline constexpr int32_t kVantorErrWrapper = -313225;

// Sets a_rPath to the full path of the library: the install path (default registry view)
// followed by "Drivers\qzpxivantor.dll". When the install path cannot be read, or is empty,
// a_rPath is left as it was and nothing is reported; callers start from an empty string, so the
// loader then refuses the empty name (-52005).
void GetVantorLibraryPath(std::string& a_rPath);

// The library table: the library loaded by its full path and its 27 entry points resolved in
// order. Forwarder k calls entry point k with the arguments unchanged. A forwarder whose entry
// point is not resolved calls nothing and answers kVantorErrWrapper (Close answers 0).
class cPxiVantorDynLib {
public:
    // Loads and resolves into the status; with the status clean but an entry point null:
    // -313225 at line 291 of "cpxivantordynlib".
    explicit cPxiVantorDynLib(tQzJsonStatus* a_pStatus);
    // Unloads the library.
    virtual ~cPxiVantorDynLib();
    cPxiVantorDynLib(const cPxiVantorDynLib&) = delete;
    cPxiVantorDynLib& operator=(const cPxiVantorDynLib&) = delete;

    virtual int32_t OpenChassis(const char* a_ResourceName, uint64_t* a_pSessionId);
    virtual int32_t OpenRem(const char* a_ResourceName, uint64_t* a_pSessionId);
    virtual int32_t OpenPnp(uint64_t* a_pSessionId);
    virtual int32_t Close(uint64_t a_SessionId);
    virtual int32_t GetAttributeUTF8(uint64_t a_SessionId, uint32_t a_AttributeId, char* a_pBuffer,
                                     uint32_t* a_pBufferSize);
    virtual int32_t GetAttributeU32(uint64_t a_SessionId, uint32_t a_AttributeId,
                                    uint32_t* a_pValue);
    virtual int32_t SetAttributeU32(uint64_t a_SessionId, uint32_t a_AttributeId, uint32_t a_Value);
    virtual int32_t GetAttributeI32(uint64_t a_SessionId, uint32_t a_AttributeId,
                                    int32_t* a_pValue);
    virtual int32_t GetAttributeI64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                    int64_t* a_pValue);
    virtual int32_t GetAttributeU64(uint64_t a_SessionId, uint32_t a_AttributeId,
                                    uint64_t* a_pValue);
    virtual int32_t SetAttributeUTF8(uint64_t a_SessionId, uint32_t a_AttributeId,
                                     const char* a_pText, uint32_t a_SizeWithNul);
    virtual int32_t SetAttributeI64(uint64_t a_SessionId, uint32_t a_AttributeId, int64_t a_Value);
    virtual int32_t SetAttributeU64(uint64_t a_SessionId, uint32_t a_AttributeId, uint64_t a_Value);
    virtual int32_t GetAttributeDBL(uint64_t a_SessionId, uint32_t a_AttributeId, double* a_pValue);
    virtual int32_t SetAttributeDBL(uint64_t a_SessionId, uint32_t a_AttributeId, double a_Value);
    virtual int32_t UpdateFirmware(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                   const uint8_t* a_pImage, uint32_t a_ImageSize);
    virtual int32_t PerformSelfTest(uint64_t a_SessionId, uint32_t a_TestType,
                                    tQzPxiVantorSelfTestResults* a_pDetailedResults);
    virtual int32_t PerformDeviceReset(uint64_t a_SessionId);
    virtual int32_t ReadGpio(uint64_t a_SessionId, uint32_t a_ChassisSubsystem, uint8_t a_PinBank,
                             uint8_t a_Pin, bool* a_pPinState);
    virtual int32_t WriteGpio(uint64_t a_SessionId, uint32_t a_ChassisSubsystem, uint8_t a_PinBank,
                              uint8_t a_Pin, uint32_t a_PinState);
    virtual int32_t RawI2CWriteRead(uint64_t a_SessionId, uint32_t a_ChassisSubsystem,
                                    uint32_t a_RawI2CPort, uint16_t a_I2C7BitAddress,
                                    uint8_t a_WriteCount, const uint8_t* a_pWrite,
                                    uint8_t a_ReadCount, uint8_t* a_pRead);
    virtual int32_t StartUpdateFirmware(uint64_t a_SessionId);
    virtual int32_t CompleteUpdateFirmware(uint64_t a_SessionId);
    virtual int32_t WaitForNotification(uint64_t a_SessionId, uint32_t a_TimeoutMs,
                                        uint32_t* a_pNotifyTypeInOut);
    virtual int32_t GetChassisList(char* a_pBuffer, uint32_t* a_pBufferSize);
    virtual int32_t GetRemList(char* a_pBuffer, uint32_t* a_pBufferSize);
    virtual int32_t GetHDCableList(char* a_pBuffer, uint32_t* a_pBufferSize);

private:
    static constexpr uint32_t kEntryPointMissingLine = 291;

    auto entries();

    qzdynlib::tModuleHandle m_Module = nullptr;
    tQZPXIVANTOR_openChassis m_pfOpenChassis = nullptr;
    tQZPXIVANTOR_openRem m_pfOpenRem = nullptr;
    tQZPXIVANTOR_openPnp m_pfOpenPnp = nullptr;
    tQZPXIVANTOR_close m_pfClose = nullptr;
    tQZPXIVANTOR_getAttributeUTF8 m_pfGetAttributeUTF8 = nullptr;
    tQZPXIVANTOR_getAttributeU32 m_pfGetAttributeU32 = nullptr;
    tQZPXIVANTOR_setAttributeU32 m_pfSetAttributeU32 = nullptr;
    tQZPXIVANTOR_getAttributeI32 m_pfGetAttributeI32 = nullptr;
    tQZPXIVANTOR_getAttributeI64 m_pfGetAttributeI64 = nullptr;
    tQZPXIVANTOR_getAttributeU64 m_pfGetAttributeU64 = nullptr;
    tQZPXIVANTOR_setAttributeUTF8 m_pfSetAttributeUTF8 = nullptr;
    tQZPXIVANTOR_setAttributeI64 m_pfSetAttributeI64 = nullptr;
    tQZPXIVANTOR_setAttributeU64 m_pfSetAttributeU64 = nullptr;
    tQZPXIVANTOR_getAttributeDBL m_pfGetAttributeDBL = nullptr;
    tQZPXIVANTOR_setAttributeDBL m_pfSetAttributeDBL = nullptr;
    tQZPXIVANTOR_updateFirmware m_pfUpdateFirmware = nullptr;
    tQZPXIVANTOR_performSelfTest m_pfPerformSelfTest = nullptr;
    tQZPXIVANTOR_performDeviceReset m_pfPerformDeviceReset = nullptr;
    t_QZPXIVANTOR_readGpio m_pfReadGpio = nullptr;
    t_QZPXIVANTOR_writeGpio m_pfWriteGpio = nullptr;
    t_QZPXIVANTOR_rawI2CWriteRead m_pfRawI2CWriteRead = nullptr;
    tQZPXIVANTOR_startUpdateFirmware m_pfStartUpdateFirmware = nullptr;
    tQZPXIVANTOR_completeUpdateFirmware m_pfCompleteUpdateFirmware = nullptr;
    tQZPXIVANTOR_waitForNotification m_pfWaitForNotification = nullptr;
    tQZPXIVANTOR_getChassisList m_pfGetChassisList = nullptr;
    tQZPXIVANTOR_getRemList m_pfGetRemList = nullptr;
    tQZPXIVANTOR_getHDCableList m_pfGetHDCableList = nullptr;
};

} // namespace nQzPxiVantorWrapper
