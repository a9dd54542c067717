/*
 * Reaches a PXI system module through the library registered for it, which is found from a
 * descriptor text. Open splits the descriptor into four fields, LoadModuleLibrary turns the first
 * two into a registry key that holds the library path, and the resolved entry points then serve
 * the information, EEPROM and SMBus calls, which get the last two fields as arguments. SMBus
 * transfers come together in operation, which takes the bus lock before the call and leaves it
 * held for the next one; ReleaseBus or the destructor gives it back.
 */
#include "deps/sysmod/cPxieSysModWrapper.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/sizeQuery.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/pxidrivertools/registry/cRegistryHelper.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "foundation/quobe/memoryallocation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

using nQZQUOBES100::tStatus;

constexpr const char* kFile = "pxiewrapper\\cpxiesysmodwrapper";

constexpr int32_t kInvalidParameter = -52005;
constexpr int32_t kMemoryFull = -52000;
// Shares its value with kNotLoaded, so only the reported line tells a wrong kind of id from a
// missing library.
constexpr int32_t kWrongKind = -52003;
constexpr int32_t kNotLoaded = -52003;
constexpr int32_t kNoModule = -52006;

constexpr size_t kBufferSize = cPxieSysModWrapper::kFieldSize + 1;
constexpr uint32_t kReadBufferSize = kPxisaSmbusReadBufferSize;

void report(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    qzwrapper::report(a_pStatus, a_Code, qzwrapper::site(kFile, a_Line));
}

bool isText(uint32_t a_Id) {
    return a_Id >= kPxisaInfoFirstText && a_Id <= kPxisaInfoLastText;
}

// Copies one descriptor field into its buffer; a field that does not fit is refused.
bool copyField(std::string_view a_Field, char* a_pBuffer, tStatus* a_pStatus) {
    // Checked before the copy, so a refused field leaves the buffer as it was. A field of exactly
    // kFieldSize characters still fits, with its terminator in the last byte.
    if (a_Field.size() > cPxieSysModWrapper::kFieldSize) {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return false;
    }
    std::memcpy(a_pBuffer, a_Field.data(), a_Field.size());
    a_pBuffer[a_Field.size()] = '\0';
    return true;
}

// The next "##" of the text, or npos.
size_t nextSeparator(std::string_view a_Text) {
    // The first pair counts: in "a###b" the result is 1, and the text after the separator is "#b".
    return a_Text.size() < 2 ? std::string_view::npos : a_Text.find("##");
}

// The path a registry string holds, read no further than its stored size.
std::u16string registryText(const void* a_pData, uint64_t a_Size) {
    const auto* const l_pUnits = static_cast<const char16_t*>(a_pData);
    // The size is in bytes, so it is halved, and an odd last byte is dropped: 9 bytes give 4
    // units. A registry string may be stored without a terminator; the search then ends at the
    // last whole unit instead of running on.
    const size_t l_units = static_cast<size_t>(a_Size / sizeof(char16_t));
    return std::u16string(l_pUnits, std::find(l_pUnits, l_pUnits + l_units, u'\0'));
}

} // namespace

// Ties each exported name to its member pointer for resolve, clear and allResolved together, so an
// entry added here also becomes one that isLoaded demands. The return type is deduced, so this
// definition must stay above the methods that use it.
auto cPxieSysModWrapper::entries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{
        entry("PXISA_SystemModule_SMBusOperation", m_pfSMBusOperation),
        entry("PXISA_SystemModule_GetCount", m_pfGetCount),
        entry("PXISA_SystemModule_GetInformation", m_pfGetInformation),
        entry("PXISA_SystemModule_GetChassisEEPROM", m_pfGetChassisEEPROM)};
}

cPxieSysModWrapper::cPxieSysModWrapper(const char* a_pDescriptor, tStatus* a_pStatus) {
    Open(a_pDescriptor, a_pStatus);
}

cPxieSysModWrapper::~cPxieSysModWrapper() {
    // The release comes first because it passes the two argument buffers and runs code in the
    // library, both of which go away below. No status exists here, so a failed release is dropped.
    if (m_BusAcquired && m_BusLockSupported && busOperation(kPxisaSmbusReleaseBus) >= 0) {
        m_BusAcquired = false;
    }
    for (char* l_pBuffer : {m_pVendor, m_pModule, m_pModuleArg1, m_pModuleArg2}) {
        nQZQUOBE000::deallocate(l_pBuffer);
    }
    qzdynlib::Free(m_Library);
}

// Splits the descriptor at its first three separators: "V##M##A##B##C" gives V, M, A and "B##C",
// as the last field keeps whatever remains. Empty fields pass, but a missing separator is refused
// with -52005. Fields are stored as they are parsed, so a failure further on leaves the earlier
// ones changed.
void cPxieSysModWrapper::Open(const char* a_pDescriptor, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pDescriptor == nullptr || *a_pDescriptor == '\0') {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return;
    }
    const std::string_view l_descriptor = a_pDescriptor;
    const size_t l_first = nextSeparator(l_descriptor);
    if (l_first == std::string_view::npos) {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return;
    }
    for (char** l_ppBuffer : {&m_pVendor, &m_pModule, &m_pModuleArg1, &m_pModuleArg2}) {
        // Buffers from an earlier Open are reused, so a pointer handed out by a getter stays valid
        // but shows the new text.
        if (*l_ppBuffer == nullptr) {
            *l_ppBuffer = static_cast<char*>(nQZQUOBE000::allocateArray(kBufferSize, a_pStatus));
            if (*l_ppBuffer != nullptr) {
                **l_ppBuffer = '\0';
            }
        }
    }
    if (m_pVendor == nullptr || m_pModule == nullptr || m_pModuleArg1 == nullptr ||
        m_pModuleArg2 == nullptr) {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return;
    }
    if (!copyField(l_descriptor.substr(0, l_first), m_pVendor, a_pStatus)) {
        return;
    }
    std::string_view l_rest = l_descriptor.substr(l_first + 2);
    const size_t l_second = nextSeparator(l_rest);
    if (l_second == std::string_view::npos) {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return;
    }
    if (!copyField(l_rest.substr(0, l_second), m_pModule, a_pStatus)) {
        return;
    }
    l_rest = l_rest.substr(l_second + 2);
    const size_t l_third = nextSeparator(l_rest);
    if (l_third == std::string_view::npos) {
        report(a_pStatus, kInvalidParameter, __LINE__);
        return;
    }
    if (!copyField(l_rest.substr(0, l_third), m_pModuleArg1, a_pStatus) ||
        !copyField(l_rest.substr(l_third + 2), m_pModuleArg2, a_pStatus)) {
        return;
    }

    LoadModuleLibrary(m_pVendor, m_pModule, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        entries().resolve(m_Library, l_json.get());
    }
    if (m_pfGetCount == nullptr || a_pStatus->isError()) {
        return;
    }
    uint32_t l_count = 0;
    report(a_pStatus, m_pfGetCount(m_pVendor, m_pModule, &l_count), __LINE__);
    // The count starts at 0, so this also runs after a call that failed without setting it.
    if (l_count == 0) {
        report(a_pStatus, kNoModule, __LINE__);
    }
}

// Looks the library up by vendor, then module, below the PXISA key. Each return before the table
// is cleared leaves a library loaded earlier in place with its entries.
void cPxieSysModWrapper::LoadModuleLibrary(const char* a_pVendor, const char* a_pModule,
                                           tStatus* a_pStatus) {
    using namespace nQzPxiDriverTools_1_0;
    if (a_pStatus->isError()) {
        return;
    }
    std::u16string l_vendor;
    std::u16string l_module;
    utf8ToWide(a_pVendor, l_vendor, kEncodingUtf8, a_pStatus);
    utf8ToWide(a_pModule, l_module, kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    std::u16string l_key;
    try {
        l_key = u"" PXISA_SYSTEMMODULE_KEY "\\" + l_vendor + u"\\" + l_module;
    } catch (const std::bad_alloc&) {
        report(a_pStatus, kMemoryFull, __LINE__);
        return;
    }
    DWORD l_type = 0;
    uint64_t l_size = 0;
    void* const l_pData = cRegistryHelper::queryValueW(l_key, u"" PXISA_SYSTEMMODULE_LIBRARY_VALUE,
                                                       false, &l_type, &l_size, a_pStatus);
    if (l_pData == nullptr) {
        return;
    }
    std::string l_path;
    try {
        wideToNarrow(registryText(l_pData, l_size).c_str(), l_path, 0, a_pStatus);
    } catch (const std::bad_alloc&) {
        // No return in this handler: the registry block still has to be freed below, and the
        // status is tested after that.
        report(a_pStatus, kMemoryFull, __LINE__);
    }
    std::free(l_pData);
    if (a_pStatus->isError()) {
        return;
    }
    // A library loaded before goes, and nothing of it stays callable.
    entries().clear();
    qzdynlib::Free(m_Library);
    qzwrapper::tStatusExchange l_json(a_pStatus);
    qzdynlib::Load(m_Library, l_path.c_str(), l_json.get());
}

// Lends the wrapper's own buffer instead of a copy, so the caller must not free it and the text
// ends with the wrapper. On an error the caller's pointer is left alone.
void cPxieSysModWrapper::handOut(char* a_pBuffer, const char*& a_rpText, tStatus* a_pStatus) {
    if (!a_pStatus->isError()) {
        a_rpText = a_pBuffer;
    }
}

void cPxieSysModWrapper::GetVendor(const char*& a_rpVendor, tStatus* a_pStatus) {
    handOut(m_pVendor, a_rpVendor, a_pStatus);
}

void cPxieSysModWrapper::GetModule(const char*& a_rpModule, tStatus* a_pStatus) {
    handOut(m_pModule, a_rpModule, a_pStatus);
}

void cPxieSysModWrapper::GetModuleArg1(const char*& a_rpArg1, tStatus* a_pStatus) {
    handOut(m_pModuleArg1, a_rpArg1, a_pStatus);
}

void cPxieSysModWrapper::GetModuleArg2(const char*& a_rpArg2, tStatus* a_pStatus) {
    handOut(m_pModuleArg2, a_rpArg2, a_pStatus);
}

void cPxieSysModWrapper::ReadIdentityByte(std::string& a_rIdentity, tStatus* a_pStatus) {
    uint8_t l_byte = 0;
    ReadByte(kEepromAddress, kIdentityCommand, 0, l_byte, a_pStatus);
    if (!a_pStatus->isError()) {
        // Built from a count and a character, so a byte of 0 still gives a string of length 1.
        a_rIdentity.assign(1, static_cast<char>(l_byte));
    }
}

void cPxieSysModWrapper::GetInformationString(uint32_t a_Id, std::string& a_rValue,
                                              tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (!isText(a_Id)) {
        report(a_pStatus, kWrongKind, __LINE__);
        return;
    }
    if (!isLoaded()) {
        report(a_pStatus, kNotLoaded, __LINE__);
        return;
    }
    char l_text[kPxisaInformationTextSize] = {};
    report(a_pStatus, m_pfGetInformation(m_pModuleArg1, m_pModuleArg2, a_Id, l_text), __LINE__);
    if (!a_pStatus->isError()) {
        // The length is bounded by the buffer, so a text that fills it without a terminator is
        // still taken whole.
        a_rValue.assign(l_text, strnlen(l_text, sizeof l_text));
    }
}

void cPxieSysModWrapper::GetInformationU32(uint32_t a_Id, uint32_t* a_pValue, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The same entry point writes a whole text for text ids, so such an id must not reach it with
    // room for only four bytes.
    if (isText(a_Id)) {
        report(a_pStatus, kWrongKind, __LINE__);
        return;
    }
    if (!isLoaded()) {
        report(a_pStatus, kNotLoaded, __LINE__);
        return;
    }
    report(a_pStatus, m_pfGetInformation(m_pModuleArg1, m_pModuleArg2, a_Id, a_pValue), __LINE__);
}

// Uses the module's own EEPROM call when the vendor field equals kMakerVendor exactly, case
// included; otherwise it reads byte by byte over SMBus, with the offset as the command.
void cPxieSysModWrapper::ReadChassisEeprom(uint8_t* a_pBuffer, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (m_pVendor != nullptr && std::strcmp(m_pVendor, kMakerVendor) == 0) {
        if (!isLoaded()) {
            report(a_pStatus, kNotLoaded, __LINE__);
            return;
        }
        report(a_pStatus, m_pfGetChassisEEPROM(m_pModuleArg1, m_pModuleArg2, a_pBuffer), __LINE__);
        return;
    }
    for (size_t l_offset = 0; l_offset < kEepromSize; ++l_offset) {
        // The loop needs no exit on error: after a failed read the remaining calls return at once
        // and leave their bytes unchanged, while the bytes before it stay filled.
        ReadByte(kEepromAddress, static_cast<uint8_t>(l_offset), 0, a_pBuffer[l_offset], a_pStatus);
    }
}

bool cPxieSysModWrapper::isLoaded() {
    return entries().allResolved();
}

// Sends a lock or release request, which carries no address or data. It makes no load check, so
// callers must know that the entry is resolved.
int32_t cPxieSysModWrapper::busOperation(uint32_t a_Operation) {
    return m_pfSMBusOperation(m_pModuleArg1, m_pModuleArg2, a_Operation, 0, 0, 0, 0, nullptr,
                              nullptr, nullptr);
}

// Does nothing while the bus is already held, so every operation can call it and only the first
// one costs a module call.
void cPxieSysModWrapper::AcquireBus(tStatus* a_pStatus) {
    if (a_pStatus->isError() || m_BusAcquired || !m_BusLockSupported) {
        return;
    }
    if (!isLoaded()) {
        report(a_pStatus, kNotLoaded, __LINE__);
        return;
    }
    report(a_pStatus, busOperation(kPxisaSmbusAcquireBus), __LINE__);
    if (a_pStatus->isError()) {
        // A module that cannot lock its bus is used without locking.
        a_pStatus->clear();
        m_BusLockSupported = false;
    } else {
        m_BusAcquired = true;
    }
}

void cPxieSysModWrapper::ReleaseBus(tStatus* a_pStatus) {
    if (a_pStatus->isError() || !m_BusAcquired || !m_BusLockSupported) {
        return;
    }
    report(a_pStatus, busOperation(kPxisaSmbusReleaseBus), __LINE__);
    if (a_pStatus->isError()) {
        // The status held no error on entry, so what is cleared is this release's own failure,
        // which the caller does not see. Turning locking off also keeps the destructor from trying
        // again.
        a_pStatus->clear();
        m_BusLockSupported = false;
    } else {
        m_BusAcquired = false;
    }
}

void cPxieSysModWrapper::operation(uint32_t a_Operation, uint8_t a_Address, uint8_t a_Command,
                                   uint32_t a_TransferFlag, uint32_t a_WriteCount,
                                   const uint8_t* a_pWrite, uint32_t* a_pReadCount,
                                   uint8_t* a_pRead, uint32_t a_Line, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (!isLoaded()) {
        report(a_pStatus, kNotLoaded, __LINE__);
        return;
    }
    // The bus stays locked after the call, so consecutive operations run under one lock. Where
    // locking fails, the operation still goes ahead.
    AcquireBus(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Any nonzero transfer flag reaches the module as 1, so 4 and 1 mean the same.
    report(a_pStatus,
           m_pfSMBusOperation(m_pModuleArg1, m_pModuleArg2, a_Operation, a_Address, a_Command,
                              a_TransferFlag != 0 ? 1 : 0, a_WriteCount, a_pWrite, a_pReadCount,
                              a_pRead),
           a_Line);
}

// Gives the module a full-size read buffer even for a single byte, and changes the caller's data
// only on success. a_ReadSize must not exceed kReadBufferSize; the operations here pass 0, 1 or 2.
// Bytes the module leaves unwritten read as 0.
void cPxieSysModWrapper::transfer(uint32_t a_Operation, uint8_t a_Address, uint8_t a_Command,
                                  uint32_t a_TransferFlag, uint32_t a_WriteCount,
                                  const uint8_t* a_pWrite, uint8_t* a_pRead, size_t a_ReadSize,
                                  uint32_t a_Line, tStatus* a_pStatus) {
    uint32_t l_count = 0;
    uint8_t l_buffer[kReadBufferSize] = {};
    operation(a_Operation, a_Address, a_Command, a_TransferFlag, a_WriteCount, a_pWrite, &l_count,
              l_buffer, a_Line, a_pStatus);
    if (a_pRead != nullptr && !a_pStatus->isError()) {
        std::memcpy(a_pRead, l_buffer, a_ReadSize);
    }
}

void cPxieSysModWrapper::QuickWrite(uint8_t a_Address, tStatus* a_pStatus) {
    // Bit 0 of the address is the transfer direction: cleared here, so 0xA1 goes out as 0xA0, and
    // set in QuickRead, which uses the same operation code.
    transfer(kPxisaSmbusQuickCommand, a_Address & 0xFE, 0, 0, 0, nullptr, nullptr, 0, __LINE__,
             a_pStatus);
}

void cPxieSysModWrapper::QuickRead(uint8_t a_Address, tStatus* a_pStatus) {
    transfer(kPxisaSmbusQuickCommand, a_Address | 0x01, 0, 0, 0, nullptr, nullptr, 0, __LINE__,
             a_pStatus);
}

void cPxieSysModWrapper::SendByte(uint8_t a_Address, uint8_t a_Data, uint32_t a_TransferFlag,
                                  tStatus* a_pStatus) {
    transfer(kPxisaSmbusSendByte, a_Address, 0, a_TransferFlag, 1, &a_Data, nullptr, 0, __LINE__,
             a_pStatus);
}

void cPxieSysModWrapper::ReceiveByte(uint8_t a_Address, uint32_t a_TransferFlag, uint8_t& a_rData,
                                     tStatus* a_pStatus) {
    transfer(kPxisaSmbusReceiveByte, a_Address, 0, a_TransferFlag, 0, nullptr, &a_rData, 1,
             __LINE__, a_pStatus);
}

void cPxieSysModWrapper::WriteByte(uint8_t a_Address, uint8_t a_Command, uint8_t a_Data,
                                   uint32_t a_TransferFlag, tStatus* a_pStatus) {
    transfer(kPxisaSmbusWriteByte, a_Address, a_Command, a_TransferFlag, 1, &a_Data, nullptr, 0,
             __LINE__, a_pStatus);
}

void cPxieSysModWrapper::ReadByte(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                                  uint8_t& a_rData, tStatus* a_pStatus) {
    transfer(kPxisaSmbusReadByte, a_Address, a_Command, a_TransferFlag, 0, nullptr, &a_rData, 1,
             __LINE__, a_pStatus);
}

void cPxieSysModWrapper::WriteWord(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                                   uint32_t a_TransferFlag, tStatus* a_pStatus) {
    // SMBus sends the low byte of a word first: 0x1234 becomes 0x34, 0x12.
    const uint8_t l_bytes[2] = {static_cast<uint8_t>(a_Word), static_cast<uint8_t>(a_Word >> 8)};
    transfer(kPxisaSmbusWriteWord, a_Address, a_Command, a_TransferFlag, 2, l_bytes, nullptr, 0,
             __LINE__, a_pStatus);
}

void cPxieSysModWrapper::ReadWord(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                                  uint16_t& a_rWord, tStatus* a_pStatus) {
    uint8_t l_bytes[2] = {};
    transfer(kPxisaSmbusReadWord, a_Address, a_Command, a_TransferFlag, 0, nullptr, l_bytes, 2,
             __LINE__, a_pStatus);
    if (!a_pStatus->isError()) {
        // Joins the bytes in the same order: 0x34, 0x12 give 0x1234. On an error the caller's word
        // keeps its value.
        a_rWord = static_cast<uint16_t>(l_bytes[0] | l_bytes[1] << 8);
    }
}

void cPxieSysModWrapper::ProcessCall(uint8_t a_Address, uint8_t a_Command, uint16_t a_Word,
                                     uint32_t a_TransferFlag, uint16_t& a_rAnswer,
                                     tStatus* a_pStatus) {
    const uint8_t l_write[2] = {static_cast<uint8_t>(a_Word), static_cast<uint8_t>(a_Word >> 8)};
    uint8_t l_read[2] = {};
    transfer(kPxisaSmbusProcessCall, a_Address, a_Command, a_TransferFlag, 2, l_write, l_read, 2,
             __LINE__, a_pStatus);
    if (!a_pStatus->isError()) {
        a_rAnswer = static_cast<uint16_t>(l_read[0] | l_read[1] << 8);
    }
}

void cPxieSysModWrapper::WriteBlock(uint8_t a_Address, uint8_t a_Command, uint8_t a_Count,
                                    const uint8_t* a_pData, uint32_t a_TransferFlag,
                                    tStatus* a_pStatus) {
    transfer(kPxisaSmbusBlockWrite, a_Address, a_Command, a_TransferFlag, a_Count, a_pData, nullptr,
             0, __LINE__, a_pStatus);
}

void cPxieSysModWrapper::ReadBlock(uint8_t a_Address, uint8_t a_Command, uint32_t a_TransferFlag,
                                   uint32_t* a_pCount, uint8_t* a_pBuffer, tStatus* a_pStatus) {
    // Goes around transfer because the length is not known beforehand: the module gets the
    // caller's own count and buffer, which must have room for the largest block it can return.
    operation(kPxisaSmbusBlockRead, a_Address, a_Command, a_TransferFlag, 0, nullptr, a_pCount,
              a_pBuffer, __LINE__, a_pStatus);
}

void cPxieSysModWrapper::ReadBlockString(uint8_t a_Address, uint8_t a_Command,
                                         uint32_t a_TransferFlag, std::string& a_rValue,
                                         tStatus* a_pStatus) {
    qzwrapper::tSizedBuffer<uint8_t> l_buffer;
    if (!l_buffer.allocate(kReadBufferSize + 1, a_pStatus)) {
        return;
    }
    uint32_t l_count = kReadBufferSize;
    ReadBlock(a_Address, a_Command, a_TransferFlag, &l_count, l_buffer.data(), a_pStatus);
    // The count is capped so that the terminator lands inside the buffer whatever the module
    // reports; the extra byte allocated above holds it after a full block.
    l_buffer.data()[std::min(l_count, kReadBufferSize)] = 0;
    if (!a_pStatus->isError()) {
        try {
            // Assigned as a C string, so the text ends at the first zero byte: the bytes 'A', 'B',
            // 0, 'C' give "AB".
            a_rValue = reinterpret_cast<const char*>(l_buffer.data());
        } catch (const std::bad_alloc&) {
            report(a_pStatus, kMemoryFull, __LINE__);
        }
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
