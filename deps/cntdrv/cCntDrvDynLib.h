// The table of the controller driver library "qzcntdrv.dll": its module and entry points.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tQzJsonStatus.h"
#include "deps/include/qzcntdrv.h"

#include <cstdint>

namespace nQzCntDrvWrapper {

class cCntDrvDynLib {
public:
    // Reported when the status is clean after loading but an entry point is null.
    static constexpr int32_t kMissingEntryPoint = kQzCntDrvErrMissingEntryPoint;

    // Loads the library and resolves its 10 entry points in order into the status: -52005 with
    // the loader's details when the file or an entry point is missing.
    explicit cCntDrvDynLib(tQzJsonStatus* a_pStatus);
    // Unloads the library.
    virtual ~cCntDrvDynLib();
    cCntDrvDynLib(const cCntDrvDynLib&) = delete;
    cCntDrvDynLib& operator=(const cCntDrvDynLib&) = delete;

    // The forwarders, in resolution order; they do not check their entry points, so only a
    // table whose construction left the status clean is called.
    virtual int32_t OpenController(uint64_t* a_pSession);
    virtual int32_t CloseController(uint64_t a_Session);
    virtual int32_t GetAttributeUTF8(uint64_t a_Session, uint32_t a_AttributeId, char* a_pBuffer,
                                     uint64_t* a_pSize);
    virtual int32_t GetAttributeU32(uint64_t a_Session, uint32_t a_AttributeId, uint32_t* a_pValue);
    virtual int32_t GetAttributeI32(uint64_t a_Session, uint32_t a_AttributeId, int32_t* a_pValue);
    virtual int32_t GetAttributeDBL(uint64_t a_Session, uint32_t a_AttributeId, double* a_pValue);
    virtual int32_t SetAttributeUTF8(uint64_t a_Session, uint32_t a_AttributeId,
                                     const char* a_pValue);
    virtual int32_t SetAttributeU32(uint64_t a_Session, uint32_t a_AttributeId, uint32_t a_Value);
    virtual int32_t UpdateFirmware2(uint64_t a_Session, const void* a_pImage, uint64_t a_ImageSize,
                                    uint32_t a_Flags);
    virtual int32_t PerformSelfTest(uint64_t a_Session, uint32_t a_SelfTestType);

private:
    auto entries();

    qzdynlib::tModuleHandle m_Module = nullptr;
    tQZCNTDRV_openController m_pfOpenController = nullptr;
    tQZCNTDRV_closeController m_pfCloseController = nullptr;
    tQZCNTDRV_getAttributeUTF8 m_pfGetAttributeUTF8 = nullptr;
    tQZCNTDRV_getAttributeU32 m_pfGetAttributeU32 = nullptr;
    tQZCNTDRV_getAttributeI32 m_pfGetAttributeI32 = nullptr;
    tQZCNTDRV_getAttributeDBL m_pfGetAttributeDBL = nullptr;
    tQZCNTDRV_setAttributeUTF8 m_pfSetAttributeUTF8 = nullptr;
    tQZCNTDRV_setAttributeU32 m_pfSetAttributeU32 = nullptr;
    tQZCNTDRV_updateFirmware2 m_pfUpdateFirmware2 = nullptr;
    tQZCNTDRV_performSelfTest m_pfPerformSelfTest = nullptr;
};

} // namespace nQzCntDrvWrapper
