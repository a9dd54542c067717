// The PXISA system module that a descriptor names: its library, found through the registry, and
// its information values, chassis EEPROM and SMBus.
//
// The descriptor (string attribute 276 of a chassis or controller item) holds four fields
// separated by "##": vendor, module, and two module arguments that every call but the count
// query passes first. Construction opens the module:
//
//     cPxieSysModWrapper l_module(l_descriptor.c_str(), &l_status);
//     l_module.ReadIdentityByte(l_identity, &l_status);
//
// or, to share it, std::make_shared<cPxieSysModWrapper>(...). Every operation does nothing when
// the status holds an error; the library's codes are merged with the place
// "pxiewrapper\cpxiesysmodwrapper". A wrapper whose library is not loaded calls nothing and
// reports -52003. Each SMBus transfer acquires the bus first (once: it stays acquired until
// ReleaseBus or destruction); a module that cannot lock its bus is used without locking. Values
// are copied out only when the status ends without an error. No lock: one thread at a time.
#pragma once

#include "deps/wrapper/iSMBusTransfers.h"
#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tStatus.h"
#include "deps/include/pxisasystemmodule.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class iPxieSysModWrapper : public iSMBusTransfers {
public:
    virtual void GetVendor(const char*& a_rpVendor, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetModule(const char*& a_rpModule, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetModuleArg1(const char*& a_rpArg1, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetModuleArg2(const char*& a_rpArg2, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadIdentityByte(std::string& a_rIdentity, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetInformationString(uint32_t a_Id, std::string& a_rValue,
                                      nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void GetInformationU32(uint32_t a_Id, uint32_t* a_pValue,
                                   nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadChassisEeprom(uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void AcquireBus(nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReleaseBus(nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadBlockString(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                                 std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus) = 0;

protected:
    // Destroyed through its own class only.
    ~iPxieSysModWrapper() = default;
};

class cPxieSysModWrapper final : public iPxieSysModWrapper {
public:
    // The address and command of the module's identity byte (byte 0x69 of the EEPROM at 0xA4).
    static constexpr uint8_t kEepromAddress = 0xA4;
    static constexpr uint8_t kIdentityCommand = 0x69;
    static constexpr size_t kEepromSize = kPxisaChassisEepromSize;
    // Each descriptor field holds at most this many characters.
    static constexpr size_t kFieldSize = 255;
    // The vendor whose modules hand out their chassis EEPROM whole.
    static constexpr const char* kMakerVendor = "Carvell";

    // Bus lock supported, bus not acquired; then Open.
    cPxieSysModWrapper(const char* a_pDescriptor, nQZQUOBES100::tStatus* a_pStatus);
    // Releases an acquired bus (a failure there is not reported), frees the texts and unloads
    // the library.
    ~cPxieSysModWrapper();
    cPxieSysModWrapper(const cPxieSysModWrapper&) = delete;
    cPxieSysModWrapper& operator=(const cPxieSysModWrapper&) = delete;

    // Splits the descriptor (fewer than four fields, or a field of more than 255 characters:
    // -52005, nothing loaded; five or more: the rest, "##" included, is module argument 2),
    // loads the library of SOFTWARE\PXISA\Services\System Modules\<vendor>\<module>, resolves the
    // four entry points and asks for the module count (0: -52006).
    void Open(const char* a_pDescriptor, nQZQUOBES100::tStatus* a_pStatus);
    // Reads the value "Library" of the module's registry key and loads the file it names.
    void LoadModuleLibrary(const char* a_pVendor, const char* a_pModule,
                           nQZQUOBES100::tStatus* a_pStatus);

    // The descriptor's fields; valid for the wrapper's lifetime (null when Open failed before
    // splitting the descriptor).
    void GetVendor(const char*& a_rpVendor, nQZQUOBES100::tStatus* a_pStatus) override;
    void GetModule(const char*& a_rpModule, nQZQUOBES100::tStatus* a_pStatus) override;
    void GetModuleArg1(const char*& a_rpArg1, nQZQUOBES100::tStatus* a_pStatus) override;
    void GetModuleArg2(const char*& a_rpArg2, nQZQUOBES100::tStatus* a_pStatus) override;

    // ReadByte at 0xA4, command 0x69: the string becomes that one byte (a 0 byte included).
    void ReadIdentityByte(std::string& a_rIdentity, nQZQUOBES100::tStatus* a_pStatus) override;
    // Information values: 200 to 202 are texts (up to their first NUL), every other identifier
    // a number; asking for the other kind is -52003 without a call.
    void GetInformationString(uint32_t a_Id, std::string& a_rValue,
                              nQZQUOBES100::tStatus* a_pStatus) override;
    void GetInformationU32(uint32_t a_Id, uint32_t* a_pValue,
                           nQZQUOBES100::tStatus* a_pStatus) override;
    // The 256-byte chassis EEPROM: whole from a module of the maker, else byte by byte over the
    // SMBus (address 0xA4, commands 0 to 255; the first failure ends the reading).
    void ReadChassisEeprom(uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus) override;

    // Acquire and release: a failure is cleared from the status (the whole status) and turns
    // bus locking off for good.
    void AcquireBus(nQZQUOBES100::tStatus* a_pStatus) override;
    void ReleaseBus(nQZQUOBES100::tStatus* a_pStatus) override;

    // The transfers; a transfer flag that is not 0 is passed as 1. Addresses are the 8-bit form.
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
    // A block read into a 33-byte buffer of its own: the text up to its first NUL, at most 32
    // bytes.
    void ReadBlockString(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                         std::string& a_rValue, nQZQUOBES100::tStatus* a_pStatus) override;
    // The caller's count and 32-byte buffer are passed to the library.
    void ReadBlock(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                   uint32_t* a_pCount, uint8_t* a_pBuffer,
                   nQZQUOBES100::tStatus* a_pStatus) override;

private:
    // One SMBus operation of codes 0 to 9 after the bus is acquired, reported at the line.
    void operation(uint32_t a_Operation, uint8_t a_Address, uint8_t a_Command,
                   uint32_t a_TransferFlag, uint32_t a_WriteCount, const uint8_t* a_pWrite,
                   uint32_t* a_pReadCount, uint8_t* a_pRead, uint32_t a_Line,
                   nQZQUOBES100::tStatus* a_pStatus);
    // One SMBus operation of codes 0 to 8 with the wrapper's own zeroed read count and buffer,
    // after the bus is acquired; a_pRead (when given) receives the buffer on success.
    void transfer(uint32_t a_Operation, uint8_t a_Address, uint8_t a_Command,
                  uint32_t a_TransferFlag, uint32_t a_WriteCount, const uint8_t* a_pWrite,
                  uint8_t* a_pRead, size_t a_ReadSize, uint32_t a_Line,
                  nQZQUOBES100::tStatus* a_pStatus);
    // Whether the library is loaded with its four entry points: only then is it called.
    bool isLoaded();
    // The entry points in resolution order.
    auto entries();
    // The library's result of operation 10 or 11 (every later argument zero).
    int32_t busOperation(uint32_t a_Operation);
    // The getters' common form.
    void handOut(char* a_pBuffer, const char*& a_rpText, nQZQUOBES100::tStatus* a_pStatus);

    qzdynlib::tModuleHandle m_Library = nullptr;
    tPXISA_SystemModule_SMBusOperation m_pfSMBusOperation = nullptr;
    tPXISA_SystemModule_GetCount m_pfGetCount = nullptr;
    tPXISA_SystemModule_GetInformation m_pfGetInformation = nullptr;
    tPXISA_SystemModule_GetChassisEEPROM m_pfGetChassisEEPROM = nullptr;
    char* m_pVendor = nullptr;
    char* m_pModule = nullptr;
    char* m_pModuleArg1 = nullptr;
    char* m_pModuleArg2 = nullptr;
    bool m_BusLockSupported = true;
    bool m_BusAcquired = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
