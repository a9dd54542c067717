// The chassis-management-controller library "qzcmcapi.dll": typed attributes of a controller,
// batched writes, firmware update, self-test, reset and raw access, in one session.
//
// One class keeps the module handle, the entry points and the session. The chassis keep one
// wrapper each and open and close its session around groups of property operations:
//
//     if (!l_cmc.IsOpen(a_pStatus)) l_cmc.OpenSession(l_resourceName.c_str(), a_pStatus);
//     l_cmc.StartBatchUpdate(a_pStatus);
//     l_cmc.SetAttributeU32(l_id, 0, l_value, a_pStatus); ...
//     if (a_pStatus->isError()) { tStatus l_revert; l_cmc.RevertBatchUpdate(&l_revert); }
//     else l_cmc.CommitBatchUpdate(a_pStatus);
//     l_cmc.Close();
//
// No lock: the owners serialise the use of a shared wrapper; short-lived ones belong to one
// thread.
#pragma once

#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tStatus.h"
#include "deps/include/qzcmcapi.h"

#include <cstdint>
#include <string>

namespace nQzCmcApi {

// An operation whose entry point was never resolved (the library is not loaded): nothing is
// called.
inline constexpr int32_t kCmcApiErrEntryMissing = -52003;

// Every operation with a status does nothing when the status holds an error, calls its entry
// point with the session first, and records the library's result (a positive one as a
// warning; the first error stays). Attribute ids and indices pass unchanged: the index is 0
// for a single value, the element number for attributes that exist once per element.
class iCmcApiWrapper {
public:
    virtual ~iCmcApiWrapper() = default;

    // A session on the controller of that resource name (the chassis' system-module
    // descriptor); an open session is closed first, and a failed open leaves none.
    virtual void OpenSession(const char* a_pResourceName, nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Closes the session, if any; nothing reported.
    virtual void Close() = 0;
    // The whole text however long: a first read into 256 bytes, and after any failure of it one
    // more with the size the library asked for; only the second failure is reported. a_rValue
    // is changed only when a read succeeded.
    virtual void GetAttributeString(uint32_t a_AttributeId, uint32_t a_Index, std::string& a_rValue,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                    const std::string& a_Value,
                                    nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double& a_rValue,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double a_Value,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t& a_rValue,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t a_Value,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t& a_rValue,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t a_Value,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t& a_rValue,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t a_Value,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Between Start and Commit the session's writes are held back; Revert drops them. Revert
    // after a failed group with a fresh status, so that it is made.
    virtual void StartBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void RevertBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void CommitBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) = 0;
    // a_Force: 0 or 1.
    virtual void FirmwareUpdate(const uint8_t* a_pImage, uint32_t a_ByteCount, uint32_t a_Value,
                                uint32_t a_Force, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void PerformSelfTest(uint32_t a_TestType, uint32_t& a_rResult,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void PerformDeviceReset(nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void Raw(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
                     nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadMemory(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3,
                            uint8_t* a_pData, nQZQUOBES100::tStatus* a_pStatus) = 0;
    // False when the status holds an error, without looking at the session.
    virtual bool IsOpen(nQZQUOBES100::tStatus* a_pStatus) = 0;
};

class cCmcApiWrapper : public iCmcApiWrapper {
public:
    // The entry points in resolution order; null until resolved.
    struct tEntryPoints {
        tQzCmcApi_OpenSession m_pfOpenSession = nullptr;
        tQzCmcApi_CloseSession m_pfCloseSession = nullptr;
        tQzCmcApi_GetAttributeString m_pfGetAttributeString = nullptr;
        tQzCmcApi_SetAttributeString m_pfSetAttributeString = nullptr;
        tQzCmcApi_GetAttributeD64 m_pfGetAttributeD64 = nullptr;
        tQzCmcApi_SetAttributeD64 m_pfSetAttributeD64 = nullptr;
        tQzCmcApi_GetAttributeU32 m_pfGetAttributeU32 = nullptr;
        tQzCmcApi_SetAttributeU32 m_pfSetAttributeU32 = nullptr;
        tQzCmcApi_GetAttributeI64 m_pfGetAttributeI64 = nullptr;
        tQzCmcApi_SetAttributeI64 m_pfSetAttributeI64 = nullptr;
        tQzCmcApi_GetAttributeU64 m_pfGetAttributeU64 = nullptr;
        tQzCmcApi_SetAttributeU64 m_pfSetAttributeU64 = nullptr;
        tQzCmcApi_StartBatchUpdate m_pfStartBatchUpdate = nullptr;
        tQzCmcApi_RevertBatchUpdate m_pfRevertBatchUpdate = nullptr;
        tQzCmcApi_CommitBatchUpdate m_pfCommitBatchUpdate = nullptr;
        tQzCmcApi_FirmwareUpdate m_pfFirmwareUpdate = nullptr;
        tQzCmcApi_PerformSelfTest m_pfPerformSelfTest = nullptr;
        tQzCmcApi_PerformDeviceReset m_pfPerformDeviceReset = nullptr;
        tQzCmcApi_Raw m_pfRaw = nullptr;
        tQzCmcApi_ReadMemory m_pfReadMemory = nullptr;
    };

    // No library, no session; the owner calls Load.
    cCmcApiWrapper() = default;
    // Load, then, when the status still holds no error, OpenSession.
    cCmcApiWrapper(const char* a_pResourceName, nQZQUOBES100::tStatus* a_pStatus);
    // Closes an open session, then unloads the library.
    ~cCmcApiWrapper() override;
    cCmcApiWrapper(const cCmcApiWrapper&) = delete;
    cCmcApiWrapper& operator=(const cCmcApiWrapper&) = delete;

    // Loads "qzcmcapi.dll" by its bare name and resolves the 20 entry points in order; a missing
    // library or entry point is the loader's -52005 with its details. Once per wrapper.
    void Load(nQZQUOBES100::tStatus* a_pStatus);

    // For owners that take the library's result codes themselves: the session handle (0: none)
    // and the entry points, to be called with it.
    uint64_t GetSession() const { return m_Session; }
    const tEntryPoints& EntryPoints() const { return m_EntryPoints; }

    void OpenSession(const char* a_pResourceName, nQZQUOBES100::tStatus* a_pStatus) override;
    void Close() override;
    void GetAttributeString(uint32_t a_AttributeId, uint32_t a_Index, std::string& a_rValue,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void SetAttributeString(uint32_t a_AttributeId, uint32_t a_Index, const std::string& a_Value,
                            nQZQUOBES100::tStatus* a_pStatus) override;
    void GetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void SetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double a_Value,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void GetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t a_Value,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void GetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void SetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t a_Value,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void GetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void SetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t a_Value,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void StartBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) override;
    void RevertBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) override;
    void CommitBatchUpdate(nQZQUOBES100::tStatus* a_pStatus) override;
    void FirmwareUpdate(const uint8_t* a_pImage, uint32_t a_ByteCount, uint32_t a_Value,
                        uint32_t a_Force, nQZQUOBES100::tStatus* a_pStatus) override;
    void PerformSelfTest(uint32_t a_TestType, uint32_t& a_rResult,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void PerformDeviceReset(nQZQUOBES100::tStatus* a_pStatus) override;
    void Raw(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
             nQZQUOBES100::tStatus* a_pStatus) override;
    void ReadMemory(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
                    nQZQUOBES100::tStatus* a_pStatus) override;
    bool IsOpen(nQZQUOBES100::tStatus* a_pStatus) override;

private:
    // The entry point called with the session first, its result recorded at the line; an entry
    // point that was never resolved is not called (kCmcApiErrEntryMissing).
    template <class tFunction, class... tArguments>
    void invoke(tFunction* a_pfEntry, uint32_t a_Line, nQZQUOBES100::tStatus* a_pStatus,
                tArguments... a_Arguments);

    auto entries();

    uint64_t m_Session = 0;
    qzdynlib::tModuleHandle m_Module = nullptr;
    tEntryPoints m_EntryPoints;
};

} // namespace nQzCmcApi
