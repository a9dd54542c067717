/*
 * Runs single SMBus library calls on one open session and folds each result code into the caller's
 * status. Load fills the function table, Open obtains m_Session through it, the transfers, EEPROM
 * reads, attributes and firmware write use both, and Close gives the session back. Those
 * operations all pass through invoke, which adds the session and makes the status and load checks
 * in one place. Open and Close call the table directly, because the session is still being made in
 * one and no status is at hand in the other.
 */
#include "deps/smbus/cQzSMBusWrapper.h"

#include "deps/wrapper/callSite.h"

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

constexpr const char* kFile = "pxismbuswrapper\\cqzsmbuswrapper";

void report(nQZQUOBES100::tStatus* a_pStatus, int32_t a_Result, uint32_t a_Line) {
    qzwrapper::report(a_pStatus, a_Result, qzwrapper::site(kFile, a_Line));
}

} // namespace

// Takes the arguments by value, so an operation with a reference out parameter must pass its
// address; passing the reference itself would hand the library a copy. a_Line comes from the
// operation, not from here, and so tells in an error which one failed.
template <class tFunction, class... tArgs>
void cQzSMBusWrapper::invoke(tFunction* a_pfEntry, uint32_t a_Line,
                             nQZQUOBES100::tStatus* a_pStatus, tArgs... a_Args) {
    // An earlier failure lets the rest of a chain of calls pass without touching the device, so
    // callers can test the status once at the end.
    if (a_pStatus->isError()) {
        return;
    }
    // A library whose load failed is never called.
    report(a_pStatus,
           m_DynLib.IsLoaded() ? a_pfEntry(m_Session, a_Args...)
                               : cQzSMBusDynLib::kEntryPointMissing,
           a_Line);
}

// Adds no checks of its own: the virtual GetChassisEEPROM of the derived class tests the status
// and the library. The buffer must have room for 256 bytes.
void iSMBusWrapper::ReadChassisEeprom(uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus) {
    GetChassisEEPROM(0, 256, a_pBuffer, a_pStatus);
}

void cQzSMBusWrapper::Load(nQZQUOBES100::tStatus* a_pStatus) {
    m_DynLib.Load(a_pStatus);
}

void cQzSMBusWrapper::Open(const std::string& a_DevicePath, nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Tested here by hand because invoke passes m_Session by value, while the open needs its
    // address to fill it in.
    if (!m_DynLib.IsLoaded()) {
        report(a_pStatus, cQzSMBusDynLib::kEntryPointMissing, __LINE__);
        return;
    }
    report(a_pStatus, m_DynLib.m_pfOpen(a_DevicePath.c_str(), &m_Session), __LINE__);
    // Made even after a failed open; the open's error stays.
    const uint32_t l_mode = 1;
    // A failure here puts an error in the status though the session may already be open, so Close
    // is due even when Open reports an error.
    report(a_pStatus, m_DynLib.m_pfSetAttribute(m_Session, kAttributeMode, &l_mode), __LINE__);
}

// Takes no status, and the library's result is dropped, so an earlier operation's error is left as
// it was.
void cQzSMBusWrapper::Close() {
    if (m_Session != 0 && m_DynLib.IsLoaded()) {
        m_DynLib.m_pfClose(m_Session);
    }
    // Zero means no session; the reset makes a second Close do nothing and keeps the closed
    // session from reaching the library again.
    m_Session = 0;
}

void cQzSMBusWrapper::QuickWrite(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfQuickWrite, __LINE__, a_pStatus, a_Address);
}

void cQzSMBusWrapper::QuickRead(uint8_t a_Address, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfQuickRead, __LINE__, a_pStatus, a_Address);
}

void cQzSMBusWrapper::SendByte(uint8_t a_Address, uint8_t a_Data, uint32_t a_TransferFlag,
                               nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfSendByte, __LINE__, a_pStatus, a_Address, a_Data, a_TransferFlag);
}

void cQzSMBusWrapper::ReceiveByte(uint8_t a_Address, uint32_t a_TransferFlag, uint8_t& a_rData,
                                  nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfReceiveByte, __LINE__, a_pStatus, a_Address, a_TransferFlag, &a_rData);
}

void cQzSMBusWrapper::WriteByte(uint8_t a_Address, uint8_t a_Command, uint8_t a_Data,
                                uint32_t a_TransferFlag, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfWriteByte, __LINE__, a_pStatus, a_Address, a_Command, a_Data,
           a_TransferFlag);
}

void cQzSMBusWrapper::ReadByte(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                               uint8_t& a_rData, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfReadByte, __LINE__, a_pStatus, a_Address, a_Command, a_TransferFlag,
           &a_rData);
}

void cQzSMBusWrapper::WriteWord(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                                uint32_t a_TransferFlag, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfWriteWord, __LINE__, a_pStatus, a_Address, a_Command, a_Word,
           a_TransferFlag);
}

void cQzSMBusWrapper::ReadWord(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                               uint16_t& a_rWord, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfReadWord, __LINE__, a_pStatus, a_Address, a_Command, a_TransferFlag,
           &a_rWord);
}

void cQzSMBusWrapper::ProcessCall(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                                  uint32_t a_TransferFlag, uint16_t& a_rAnswer,
                                  nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfProcessCall, __LINE__, a_pStatus, a_Address, a_Command, a_Word,
           a_TransferFlag, &a_rAnswer);
}

void cQzSMBusWrapper::WriteBlock(uint8_t a_Address, uint8_t a_Command, uint8_t a_Count,
                                 const uint8_t* a_pData, uint32_t a_TransferFlag,
                                 nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfWriteBlock, __LINE__, a_pStatus, a_Address, a_Command, a_Count, a_pData,
           a_TransferFlag);
}

void cQzSMBusWrapper::ReadBlock(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                                uint32_t* a_pCount, uint8_t* a_pBuffer,
                                nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfReadBlock, __LINE__, a_pStatus, a_Address, a_Command, a_TransferFlag,
           a_pCount, a_pBuffer);
}

void cQzSMBusWrapper::GetChassisEEPROM(uint32_t a_FirstByte, uint32_t a_Count, uint8_t* a_pBuffer,
                                       nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfGetChassisEEPROM, __LINE__, a_pStatus, a_FirstByte, a_Count, a_pBuffer);
}

void cQzSMBusWrapper::ReadI2CEEPROM(uint32_t a_Address, uint32_t a_Offset, uint32_t a_Count,
                                    uint8_t* a_pBuffer, nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfReadI2CEEPROM, __LINE__, a_pStatus, a_Address, a_Offset, a_Count,
           a_pBuffer);
}

// The library hands back a pointer to its text instead of filling a buffer, so the address of
// l_pText is passed as the output. The text is copied at once, and the pointer is neither kept nor
// freed here.
void cQzSMBusWrapper::getText(uint32_t a_AttributeId, std::string& a_rValue, uint32_t a_Line,
                              nQZQUOBES100::tStatus* a_pStatus) {
    const char* l_pText = nullptr;
    invoke(m_DynLib.m_pfGetAttribute, a_Line, a_pStatus, a_AttributeId,
           static_cast<void*>(&l_pText));
    if (!a_pStatus->isError()) {
        a_rValue = l_pText != nullptr ? l_pText : "";
    }
}

void cQzSMBusWrapper::GetAttributeString_301(std::string& a_rValue,
                                             nQZQUOBES100::tStatus* a_pStatus) {
    getText(kQzSMBusAttrText301, a_rValue, __LINE__, a_pStatus);
}

void cQzSMBusWrapper::GetAttributeString_302(std::string& a_rValue,
                                             nQZQUOBES100::tStatus* a_pStatus) {
    getText(kQzSMBusAttrText302, a_rValue, __LINE__, a_pStatus);
}

void cQzSMBusWrapper::GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                                      nQZQUOBES100::tStatus* a_pStatus) {
    invoke(m_DynLib.m_pfGetAttribute, __LINE__, a_pStatus, a_AttributeId,
           static_cast<void*>(&a_rValue));
}

void cQzSMBusWrapper::WriteFirmware(const uint8_t* a_pImage, uint32_t a_ByteCount, bool a_Force,
                                    nQZQUOBES100::tStatus* a_pStatus) {
    // The library takes the byte count before the image, the reverse of this method's own order.
    invoke(m_DynLib.m_pfWriteFirmware, __LINE__, a_pStatus, a_ByteCount, a_pImage, a_Force);
}

} // namespace nQZPXISYSEXPERT_4_0_1
