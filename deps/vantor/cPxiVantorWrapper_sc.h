// The session class of the chassis-management driver: one session on a chassis, a REM device or
// the driver itself (plug-and-play), and the driver's lists.
//
// Built on the stack for one operation of its user, with a JSON status made from the user's
// status record:
//
//     qzwrapper::tStatusExchange l_json(a_pStatus);
//     nQzPxiVantorWrapper::cPxiVantorWrapper_sc l_vantor(l_json.get());
//     l_vantor.OpenRem(l_resourceName.c_str(), l_json.get());
//     l_vantor.GetAttributeString(0x1002BC00, l_text, l_json.get());
//
// No lock: a session object belongs to one operation on one thread.
#pragma once

#include "deps/vantor/cPxiVantorDynLib.h"
#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <list>
#include <string>

namespace nQzPxiVantorWrapper {

// Every operation but Close, IsOpen and the destructor does nothing when the status holds an
// error, and records a non-zero result of the library (a positive one as a warning) with the
// text of the call, at its line of "cpxivantorwrapper_sc".
class iPxiVantorWrapper_sc {
public:
    virtual ~iPxiVantorWrapper_sc() = default;

    // A session by resource name (an open one is closed first); a failed open leaves none.
    virtual void OpenChassis(const char* a_ChassisResourceName, tQzJsonStatus* a_pStatus) = 0;
    virtual void OpenRem(const char* a_ChassisResourceName, tQzJsonStatus* a_pStatus) = 0;
    virtual void OpenPnp(tQzJsonStatus* a_pStatus) = 0;
    // Closes the session when there is one; nothing reported.
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;

    // A text attribute by size query. Reports on a status of its own, which then replaces the
    // caller's whole (a warning held before gives way to success too). a_rValue is changed only
    // when the text was read; a first answer of success leaves it unchanged.
    virtual void GetAttributeString(uint32_t a_AttributeId, std::string& a_rValue,
                                    tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeI64(uint32_t a_AttributeId, int64_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeU64(uint32_t a_AttributeId, uint64_t& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeString(uint32_t a_AttributeId, const std::string& a_Value,
                                    tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeI64(uint32_t a_AttributeId, int64_t a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeU64(uint32_t a_AttributeId, uint64_t a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void SetAttributeDBL(uint32_t a_AttributeId, double a_Value,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void UpdateFirmware(uint32_t a_VantorChassisSubsystem, const uint8_t* a_pFirmwareImage,
                                uint32_t a_ImageSize, tQzJsonStatus* a_pStatus) = 0;
    virtual void PerformSelfTest(uint32_t a_TestType,
                                 tQzPxiVantorSelfTestResults* a_pDetailedResults,
                                 tQzJsonStatus* a_pStatus) = 0;
    virtual void PerformDeviceReset(tQzJsonStatus* a_pStatus) = 0;
    virtual void ReadGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex, uint8_t a_PinIndex,
                          bool& a_rPinStateBool, tQzJsonStatus* a_pStatus) = 0;
    virtual void WriteGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex,
                           uint8_t a_PinIndex, uint32_t a_PinStateBool,
                           tQzJsonStatus* a_pStatus) = 0;
    virtual void RawI2CWriteRead(uint32_t a_VantorChassisSubsystem, uint32_t a_RawI2CPort,
                                 uint16_t a_I2C7BitAddress, uint8_t a_WriteBufferCount,
                                 const uint8_t* a_pWriteBuffer, uint8_t a_ReadBufferCount,
                                 uint8_t* a_pReadBuffer, tQzJsonStatus* a_pStatus) = 0;
    virtual void StartUpdateFirmware(tQzJsonStatus* a_pStatus) = 0;
    virtual void CompleteUpdateFirmware(tQzJsonStatus* a_pStatus) = 0;
    virtual void WaitForNotification(uint32_t a_TimeoutMs, uint32_t* a_pNotifyTypeInOut,
                                     tQzJsonStatus* a_pStatus) = 0;

    // The driver's lists (no session needed), replacing a_rList in the driver's order; a
    // failure leaves a_rList as it was. A size query not answered with -313220: -313225.
    virtual void GetChassisList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetRemList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) = 0;
    virtual void GetHDCableList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) = 0;
};

class cPxiVantorWrapper_sc : public iPxiVantorWrapper_sc {
public:
    // No session; the library table loads the library into the status.
    explicit cPxiVantorWrapper_sc(tQzJsonStatus* a_pStatus);
    // Closes an open session, then the table unloads the library.
    ~cPxiVantorWrapper_sc() override;
    cPxiVantorWrapper_sc(const cPxiVantorWrapper_sc&) = delete;
    cPxiVantorWrapper_sc& operator=(const cPxiVantorWrapper_sc&) = delete;

    void OpenChassis(const char* a_ChassisResourceName, tQzJsonStatus* a_pStatus) override;
    void OpenRem(const char* a_ChassisResourceName, tQzJsonStatus* a_pStatus) override;
    void OpenPnp(tQzJsonStatus* a_pStatus) override;
    void Close() override;
    bool IsOpen() override { return m_SessionId != 0; }
    void GetAttributeString(uint32_t a_AttributeId, std::string& a_rValue,
                            tQzJsonStatus* a_pStatus) override;
    void GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeI64(uint32_t a_AttributeId, int64_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeU64(uint32_t a_AttributeId, uint64_t& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void SetAttributeString(uint32_t a_AttributeId, const std::string& a_Value,
                            tQzJsonStatus* a_pStatus) override;
    void SetAttributeI64(uint32_t a_AttributeId, int64_t a_Value,
                         tQzJsonStatus* a_pStatus) override;
    void SetAttributeU64(uint32_t a_AttributeId, uint64_t a_Value,
                         tQzJsonStatus* a_pStatus) override;
    void GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                         tQzJsonStatus* a_pStatus) override;
    void SetAttributeDBL(uint32_t a_AttributeId, double a_Value, tQzJsonStatus* a_pStatus) override;
    void UpdateFirmware(uint32_t a_VantorChassisSubsystem, const uint8_t* a_pFirmwareImage,
                        uint32_t a_ImageSize, tQzJsonStatus* a_pStatus) override;
    void PerformSelfTest(uint32_t a_TestType, tQzPxiVantorSelfTestResults* a_pDetailedResults,
                         tQzJsonStatus* a_pStatus) override;
    void PerformDeviceReset(tQzJsonStatus* a_pStatus) override;
    void ReadGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex, uint8_t a_PinIndex,
                  bool& a_rPinStateBool, tQzJsonStatus* a_pStatus) override;
    void WriteGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex, uint8_t a_PinIndex,
                   uint32_t a_PinStateBool, tQzJsonStatus* a_pStatus) override;
    void RawI2CWriteRead(uint32_t a_VantorChassisSubsystem, uint32_t a_RawI2CPort,
                         uint16_t a_I2C7BitAddress, uint8_t a_WriteBufferCount,
                         const uint8_t* a_pWriteBuffer, uint8_t a_ReadBufferCount,
                         uint8_t* a_pReadBuffer, tQzJsonStatus* a_pStatus) override;
    void StartUpdateFirmware(tQzJsonStatus* a_pStatus) override;
    void CompleteUpdateFirmware(tQzJsonStatus* a_pStatus) override;
    void WaitForNotification(uint32_t a_TimeoutMs, uint32_t* a_pNotifyTypeInOut,
                             tQzJsonStatus* a_pStatus) override;
    void GetChassisList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) override;
    void GetRemList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) override;
    void GetHDCableList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) override;

private:
    using tListMethod = int32_t (cPxiVantorDynLib::*)(char*, uint32_t*);

    // The multi-string list protocol of the driver tools over one of the table's list members.
    void getStringList(tListMethod a_fpListMethod, std::list<std::string>& a_rList,
                       tQzJsonStatus* a_pStatus);

    // An open call at its site: an open session is closed first, a failed open leaves none.
    template <class tOpen>
    void open(const tQzStatusLocation& a_rSite, tOpen&& a_open, tQzJsonStatus* a_pStatus);

    uint64_t m_SessionId = 0;
    cPxiVantorDynLib m_PxiVantorDynLib;
};

} // namespace nQzPxiVantorWrapper
