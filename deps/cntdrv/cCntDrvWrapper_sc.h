// The controller session of the controller driver library: open, attributes, firmware update
// and self-test of the embedded controller the system runs on.
//
// A controller object makes one for the operation that needs it, on its stack:
//
//     nQzCntDrvWrapper::cCntDrvWrapper_sc l_driver(&l_json);
//     l_driver.OpenController(&l_json);
//     l_driver.GetAttributeU32(0x20019800, l_value, &l_json);
//
// and lets the destructor close the session. Every operation with a status does nothing when
// the status holds an error (so after a failed construction nothing is called), and reports a
// non-zero result with the text of its call. Session 0 (not opened) reaches the driver's own
// attributes.
#pragma once

#include "deps/cntdrv/cCntDrvDynLib.h"
#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <string>

namespace nQzCntDrvWrapper {

class iCntDrvWrapper_sc {
public:
    virtual ~iCntDrvWrapper_sc() = default;
    virtual void OpenController(tQzJsonStatus* a_pStatus) = 0;
    virtual void CloseController() = 0;
    virtual bool IsOpen() = 0;
    virtual void GetAttributeUTF8(uint32_t a_AttributeId, std::string& a_rValue,
                                  tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeUTF8(uint32_t a_AttributeId, const std::string& a_Value,
                                  tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void UpdateFirmware(const void* a_pImage, uint64_t a_ImageSize, uint32_t a_Flags,
                                tQzJsonStatus* a_pStatus) = 0;
    virtual void PerformSelfTest(uint32_t a_SelfTestType, tQzJsonStatus* a_pStatus) = 0;
};

class cCntDrvWrapper_sc : public iCntDrvWrapper_sc {
public:
    // The driver's answer when the machine has no controller to open.
    static constexpr int32_t kNoController = kQzCntDrvErrNoController;

    // No session; the library table is loaded into the caller's status.
    explicit cCntDrvWrapper_sc(tQzJsonStatus* a_pStatus);
    // Closes an open session, then unloads the library.
    ~cCntDrvWrapper_sc() override;
    cCntDrvWrapper_sc(const cCntDrvWrapper_sc&) = delete;
    cCntDrvWrapper_sc& operator=(const cCntDrvWrapper_sc&) = delete;

    // Opens a session on the controller. An open session is not closed first: opening twice
    // leaves the first session to the driver and keeps only the second.
    void OpenController(tQzJsonStatus* a_pStatus) override;
    // Closes the session when there is one; calls nothing otherwise.
    void CloseController() override;
    bool IsOpen() override;

    // A text attribute up to its first NUL, by the size query. Its outcome replaces the
    // caller's status (a warning held on entry included); the text is changed only when the
    // second call succeeds.
    void GetAttributeUTF8(uint32_t a_AttributeId, std::string& a_rValue,
                          tQzJsonStatus* a_pStatus) override;
    void GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void SetAttributeUTF8(uint32_t a_AttributeId, const std::string& a_Value,
                          tQzJsonStatus* a_pStatus) override;
    void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                         tQzJsonStatus* a_pStatus) override;
    void UpdateFirmware(const void* a_pImage, uint64_t a_ImageSize, uint32_t a_Flags,
                        tQzJsonStatus* a_pStatus) override;
    void PerformSelfTest(uint32_t a_SelfTestType, tQzJsonStatus* a_pStatus) override;

private:
    uint64_t m_SessionId = 0;
    cCntDrvDynLib m_CntDrvDynLib;
};

} // namespace nQzCntDrvWrapper
