// One session of the SMBus library on a device path: transfers, EEPROM reads, attributes and the
// firmware write.
//
// A wrapper lives for one operation, on its caller's stack:
//
//     cQzSMBusWrapper l_smbus;
//     l_smbus.Load(&l_status);
//     l_smbus.Open(l_devicePath, &l_status);
//     l_smbus.GetAttributeString_302(l_text, &l_status);
//     l_smbus.Close();
//
// Its destructor unloads the library but does not close the session: every user closes it.
// Every operation with a status does nothing when the status holds an error, passes the
// caller's arguments (out pointers included) to the library unchanged with the session first,
// and merges the library's code into the status (place "pxismbuswrapper\cqzsmbuswrapper"). A
// wrapper whose library is not loaded calls nothing and reports -52003. Texts are copied out
// only on success.
#pragma once

#include "deps/smbus/cQzSMBusDynLib.h"
#include "deps/wrapper/iSMBusTransfers.h"
#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class iSMBusWrapper : public iSMBusTransfers {
public:
    virtual ~iSMBusWrapper() = default;

    virtual void Open(const std::string& a_DevicePath, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void Close() = 0;
    virtual void GetChassisEEPROM(uint32_t a_FirstByte, uint32_t a_Count, uint8_t* a_pBuffer,
                                  nQZQUOBES100::tStatus* a_pStatus) = 0;
    // The whole 256-byte chassis EEPROM: GetChassisEEPROM (0, 256, buffer).
    virtual void ReadChassisEeprom(uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus);
    // Passed through to the library: device address, offset, count and buffer.
    virtual void ReadI2CEEPROM(uint32_t a_Address, uint32_t a_Offset, uint32_t a_Count,
                               uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetAttributeString_301(std::string& a_rValue,
                                        nQZQUOBES100::tStatus* a_pStatus) = 0;
};

class cQzSMBusWrapper : public iSMBusWrapper {
public:
    // Attributes of the device.
    static constexpr uint32_t kAttributeMode = kQzSMBusAttrMode1001; // set to 1 after each open
    static constexpr uint32_t kAttributeFirmwareVersion = kQzSMBusAttrFirmwareVersion;

    cQzSMBusWrapper() = default;
    ~cQzSMBusWrapper() override = default;
    cQzSMBusWrapper(const cQzSMBusWrapper&) = delete;
    cQzSMBusWrapper& operator=(const cQzSMBusWrapper&) = delete;

    // Loads the library into the embedded table (cQzSMBusDynLib::Load).
    void Load(nQZQUOBES100::tStatus* a_pStatus);
    // Opens the device, then sets attribute 1001 to 1 on the session whatever the open gave
    // (an error of the open stays).
    void Open(const std::string& a_DevicePath, nQZQUOBES100::tStatus* a_pStatus) override;
    // Closes the session when there is one; calls nothing otherwise.
    void Close() override;

    void QuickWrite(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) override;
    void QuickRead(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) override;
    void SendByte(uint8_t a_Address, uint8_t a_Data, uint32_t a_TransferFlag,
                  nQZQUOBES100::tStatus* a_pStatus) override;
    void ReceiveByte(uint8_t a_Address, uint32_t a_TransferFlag, uint8_t& a_rData,
                     nQZQUOBES100::tStatus* a_pStatus) override;
    void WriteByte(uint8_t a_Address, uint8_t a_Command, uint8_t a_Data, uint32_t a_TransferFlag,
                   nQZQUOBES100::tStatus* a_pStatus) override;
    void ReadByte(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag, uint8_t& a_rData,
                  nQZQUOBES100::tStatus* a_pStatus) override;
    void WriteWord(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word, uint32_t a_TransferFlag,
                   nQZQUOBES100::tStatus* a_pStatus) override;
    void ReadWord(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag, uint16_t& a_rWord,
                  nQZQUOBES100::tStatus* a_pStatus) override;
    void ProcessCall(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word, uint32_t a_TransferFlag,
                     uint16_t& a_rAnswer, nQZQUOBES100::tStatus* a_pStatus) override;
    void WriteBlock(uint8_t a_Address, uint8_t a_Command, uint8_t a_Count, const uint8_t* a_pData,
                    uint32_t a_TransferFlag, nQZQUOBES100::tStatus* a_pStatus) override;
    void ReadBlock(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                   uint32_t* a_pCount, uint8_t* a_pBuffer,
                   nQZQUOBES100::tStatus* a_pStatus) override;
    void GetChassisEEPROM(uint32_t a_FirstByte, uint32_t a_Count, uint8_t* a_pBuffer,
                          nQZQUOBES100::tStatus* a_pStatus) override;
    void ReadI2CEEPROM(uint32_t a_Address, uint32_t a_Offset, uint32_t a_Count, uint8_t* a_pBuffer,
                       nQZQUOBES100::tStatus* a_pStatus) override;
    // The library's texts; a null text from the library is the empty text.
    void GetAttributeString_301(std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus) override;
    void GetAttributeString_302(std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus);

    // A 32-bit attribute, such as the firmware version 303.
    void GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus);
    // Writes a firmware image; the library decides about versions (-52005 for an image that is
    // not newer unless forced, -52002 for one that needs a newer PXI software).
    void WriteFirmware(const uint8_t* a_pImage, uint32_t a_ByteCount, bool a_Force,
                       nQZQUOBES100::tStatus* a_pStatus);

private:
    // One call of an entry point with the session first, reported at the line.
    template <class tFunction, class... tArgs>
    void invoke(tFunction* a_pfEntry, uint32_t a_Line, nQZQUOBES100::tStatus* a_pStatus,
                tArgs... a_Args);
    void getText(uint32_t a_AttributeId, std::string& a_rValue, uint32_t a_Line,
                 nQZQUOBES100::tStatus* a_pStatus);

    uint64_t m_Session = 0;
    cQzSMBusDynLib m_DynLib;
};

} // namespace nQZPXISYSEXPERT_4_0_1
