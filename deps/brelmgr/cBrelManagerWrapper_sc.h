// The Brel manager library "qzbrelmgr.dll": the manager session of the Brel cabled-extension
// links, their notifications and the devices behind them.
//
// The system cache makes one wrapper (shared, one allocation), initializes its session after
// construction and finalizes it at teardown. WaitForNotifications blocks on the library; it is
// released when another thread finalizes the session.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tQzJsonStatus.h"
#include "deps/include/qzbrelmgr.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace nQzBrelManagerWrapper_15_0 {

// Every operation with a status reports into it; the last argument is the JSON status.
class iBrelManagerWrapper_sc {
public:
    virtual ~iBrelManagerWrapper_sc() = default;

    virtual void Initialize(uint32_t a_Flags, tQzJsonStatus* a_pStatus) = 0;
    virtual void InitializeDefault(tQzJsonStatus* a_pStatus) = 0;
    virtual void Finalize() = 0;
    virtual void WaitForNotifications(uint32_t& a_rType, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetDeviceHandle(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                                 uint32_t& a_rDeviceHandle, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetDeviceAttributeI32(uint32_t a_DeviceHandle, uint32_t a_AttributeId,
                                       int32_t& a_rValue, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetDeviceAttributeUTF8(uint32_t a_DeviceHandle, uint32_t a_AttributeId,
                                        std::string& a_rValue, tQzJsonStatus* a_pStatus) = 0;
};

class cBrelManagerWrapper_sc : public iBrelManagerWrapper_sc {
public:
    // The wrapper's own conditions: a missing entry point, no session, a second initialisation,
    // memory exhausted while copying a text.
    static constexpr int32_t kSoftwareFault = kBrelManErrSoftwareFault;

    // When the status is clean, loads the library and resolves its six entry points; a missing
    // one is -52005 from the loader, or -388801 at line 96 when the load left the status clean.
    explicit cBrelManagerWrapper_sc(tQzJsonStatus* a_pStatus);
    // Finalizes an open session, then unloads the library; never throws.
    ~cBrelManagerWrapper_sc() override;
    cBrelManagerWrapper_sc(const cBrelManagerWrapper_sc&) = delete;
    cBrelManagerWrapper_sc& operator=(const cBrelManagerWrapper_sc&) = delete;

    // Opens the manager session; -388801 when one is open already (it stays) or when the
    // library is not fully loaded. Nothing when the status holds an error.
    void Initialize(uint32_t a_Flags, tQzJsonStatus* a_pStatus) override;
    // Initialize with flags 0.
    void InitializeDefault(tQzJsonStatus* a_pStatus) override;
    // Closes the session when there is one; otherwise calls nothing.
    void Finalize() override;

    // The operations below report -388801 when there is no session, even into a status that
    // holds a warning, and call the library only when the status then holds no error.
    void WaitForNotifications(uint32_t& a_rType, tQzJsonStatus* a_pStatus) override;
    void GetDeviceHandle(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                         uint32_t& a_rDeviceHandle, tQzJsonStatus* a_pStatus) override;
    void GetDeviceAttributeI32(uint32_t a_DeviceHandle, uint32_t a_AttributeId, int32_t& a_rValue,
                               tQzJsonStatus* a_pStatus) override;
    // A text of at most 255 bytes through the library's 256-byte buffer; a_rValue is changed
    // only on success.
    void GetDeviceAttributeUTF8(uint32_t a_DeviceHandle, uint32_t a_AttributeId,
                                std::string& a_rValue, tQzJsonStatus* a_pStatus) override;

private:
    // The entry points in resolution order.
    auto entries();
    // False, with -388801 at a_Line, when there is no session.
    bool hasSession(uint32_t a_Line, tQzJsonStatus* a_pStatus) const;

    qzdynlib::tModuleHandle m_Module = nullptr;
    // Written by Initialize and Finalize while another thread may wait on the session.
    std::atomic<uint32_t> m_SessionHandle{0};
    tBrelManager_initialize m_pfInitialize = nullptr;
    tBrelManager_finalize m_pfFinalize = nullptr;
    tBrelManager_waitForNotification m_pfWaitForNotifications = nullptr;
    tBrelManager_getDeviceHandle m_pfGetDeviceHandle = nullptr;
    tBrelManager_getDeviceAttributeI32 m_pfGetDeviceAttributeI32 = nullptr;
    tBrelManager_getDeviceAttributeUTF8 m_pfGetDeviceAttributeUTF8 = nullptr;
};

} // namespace nQzBrelManagerWrapper_15_0
