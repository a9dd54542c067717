// The SMBus transfers that both the SMBus library and a PXISA system module offer. Each
// operation does nothing when the status holds an error.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class iSMBusTransfers {
public:
    virtual void QuickWrite(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void QuickRead(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void SendByte(uint8_t a_Address, uint8_t a_Data, uint32_t a_TransferFlag,
                          nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReceiveByte(uint8_t a_Address, uint32_t a_TransferFlag, uint8_t& a_rData,
                             nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void WriteByte(uint8_t a_Address, uint8_t a_Command, uint8_t a_Data,
                           uint32_t a_TransferFlag, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadByte(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                          uint8_t& a_rData, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void WriteWord(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                           uint32_t a_TransferFlag, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ReadWord(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                          uint16_t& a_rWord, nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void ProcessCall(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                             uint32_t a_TransferFlag, uint16_t& a_rAnswer,
                             nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void WriteBlock(uint8_t a_Address, uint8_t a_Command, uint8_t a_Count,
                            const uint8_t* a_pData, uint32_t a_TransferFlag,
                            nQZQUOBES100::tStatus* a_pStatus) = 0;
    // a_pBuffer holds 32 bytes; the library fills it and the count.
    virtual void ReadBlock(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                           uint32_t* a_pCount, uint8_t* a_pBuffer,
                           nQZQUOBES100::tStatus* a_pStatus) = 0;

protected:
    // Destroyed through the wrapper's own interface only.
    ~iSMBusTransfers() = default;
};

} // namespace nQZPXISYSEXPERT_4_0_1
