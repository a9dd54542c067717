/*
 * Forwards controller operations to functions that are looked up at run time in a loaded library.
 * Load fills the table of entry points, OpenSession stores the handle that the library returns,
 * and the later operations pass that handle as their first argument. Most of them are one line
 * through invoke, which turns the library's return code into a status entry. OpenSession, Close
 * and GetAttributeString call their entry points directly because their arguments or error
 * handling differ. A status that already holds an error stops an operation before the library is
 * reached, so callers can chain calls and look at the status once at the end.
 */
#include "deps/cmcapi/cCmcApiWrapper.h"

#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/sizeQuery.h"
#include "deps/wrapper/tStatusExchange.h"

#include <algorithm>
#include <new>

namespace nQzCmcApi {
namespace {

using nQZQUOBES100::tStatus;

constexpr const char* kFile = "qzcmcapi\\ccmcapiwrapper";
// The first read's buffer; longer texts take a second read.
constexpr uint32_t kFirstTextSize = 256;

// Callers pass their own __LINE__, so the recorded location names the operation that failed and
// not this helper.
void report(tStatus* a_pStatus, int32_t a_Result, uint32_t a_Line) {
    qzwrapper::report(a_pStatus, a_Result, qzwrapper::site(kFile, a_Line));
}

} // namespace

// Pairs each exported name with the member that receives its address. The names are plain strings,
// so a misspelled one compiles and shows up only when the library is loaded. The return type is
// deduced, which is why this definition has to stay above Load, its user.
auto cCmcApiWrapper::entries() {
    using qzwrapper::entry;
    tEntryPoints& l_r = m_EntryPoints;
    return qzwrapper::tEntryTable{entry("QzCmcApi_OpenSession", l_r.m_pfOpenSession),
                                  entry("QzCmcApi_CloseSession", l_r.m_pfCloseSession),
                                  entry("QzCmcApi_GetAttributeString", l_r.m_pfGetAttributeString),
                                  entry("QzCmcApi_SetAttributeString", l_r.m_pfSetAttributeString),
                                  entry("QzCmcApi_GetAttributeD64", l_r.m_pfGetAttributeD64),
                                  entry("QzCmcApi_SetAttributeD64", l_r.m_pfSetAttributeD64),
                                  entry("QzCmcApi_GetAttributeU32", l_r.m_pfGetAttributeU32),
                                  entry("QzCmcApi_SetAttributeU32", l_r.m_pfSetAttributeU32),
                                  entry("QzCmcApi_GetAttributeI64", l_r.m_pfGetAttributeI64),
                                  entry("QzCmcApi_SetAttributeI64", l_r.m_pfSetAttributeI64),
                                  entry("QzCmcApi_GetAttributeU64", l_r.m_pfGetAttributeU64),
                                  entry("QzCmcApi_SetAttributeU64", l_r.m_pfSetAttributeU64),
                                  entry("QzCmcApi_StartBatchUpdate", l_r.m_pfStartBatchUpdate),
                                  entry("QzCmcApi_RevertBatchUpdate", l_r.m_pfRevertBatchUpdate),
                                  entry("QzCmcApi_CommitBatchUpdate", l_r.m_pfCommitBatchUpdate),
                                  entry("QzCmcApi_FirmwareUpdate", l_r.m_pfFirmwareUpdate),
                                  entry("QzCmcApi_PerformSelfTest", l_r.m_pfPerformSelfTest),
                                  entry("QzCmcApi_PerformDeviceReset", l_r.m_pfPerformDeviceReset),
                                  entry("QzCmcApi_Raw", l_r.m_pfRaw),
                                  entry("QzCmcApi_ReadMemory", l_r.m_pfReadMemory)};
}

// Nothing is thrown here on a failed load or open. The object then exists without a session, and
// the caller learns of it only from the status.
cCmcApiWrapper::cCmcApiWrapper(const char* a_pResourceName, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    Load(a_pStatus);
    if (!a_pStatus->isError()) {
        OpenSession(a_pResourceName, a_pStatus);
    }
}

cCmcApiWrapper::~cCmcApiWrapper() {
    // Close calls into the library, so it has to come before the module is freed.
    Close();
    qzdynlib::Free(m_Module);
}

void cCmcApiWrapper::Load(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // The loader takes a different status type from the one used here; the exchange object stands
    // between the two and has to outlive the call.
    qzwrapper::tStatusExchange l_json(a_pStatus);
    qzwrapper::loadLibrary(m_Module, "qzcmcapi.dll", entries(), l_json.get());
}

// Shared path of the operations that pass the session first. For example, SetAttributeU32(7, 0, 5,
// s) ends as m_pfSetAttributeU32(m_Session, 7, 0, 5). Arguments are taken by value, so outputs
// must be handed in as pointers. The session is not checked: with none open the library receives
// 0, and its answer is what gets recorded.
template <class tFunction, class... tArguments>
void cCmcApiWrapper::invoke(tFunction* a_pfEntry, uint32_t a_Line, tStatus* a_pStatus,
                            tArguments... a_Arguments) {
    if (a_pStatus->isError()) {
        return;
    }
    report(a_pStatus,
           a_pfEntry != nullptr ? a_pfEntry(m_Session, a_Arguments...) : kCmcApiErrEntryMissing,
           a_Line);
}

void cCmcApiWrapper::OpenSession(const char* a_pResourceName, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Runs before the entry point is checked, so the old session is gone even if the new one
    // cannot be opened. Only a status that came in with an error leaves the old session alone.
    Close();
    if (m_EntryPoints.m_pfOpenSession == nullptr) {
        report(a_pStatus, kCmcApiErrEntryMissing, __LINE__);
        return;
    }
    // Cannot go through invoke, which would pass the session's value first; here the library needs
    // its address to fill it in.
    const int32_t l_result = m_EntryPoints.m_pfOpenSession(a_pResourceName, &m_Session);
    // The library may have written to the handle before failing. Zero keeps IsOpen false and stops
    // Close from passing on a handle that was never opened. A positive result, say 3, keeps the
    // session.
    if (l_result < 0) {
        m_Session = 0;
    }
    report(a_pStatus, l_result, __LINE__);
}

// The handle is zeroed even when there is no close function to call, so a second Close, such as
// the destructor's after an explicit one, does nothing.
void cCmcApiWrapper::Close() {
    if (m_Session != 0) {
        if (m_EntryPoints.m_pfCloseSession != nullptr) {
            m_EntryPoints.m_pfCloseSession(m_Session);
        }
        m_Session = 0;
    }
}

void cCmcApiWrapper::GetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                        std::string& a_rValue, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const tQzCmcApi_GetAttributeString l_pfRead = m_EntryPoints.m_pfGetAttributeString;
    if (l_pfRead == nullptr) {
        report(a_pStatus, kCmcApiErrEntryMissing, __LINE__);
        return;
    }
    qzwrapper::tSizedBuffer<char> l_buffer;
    if (!l_buffer.allocate(kFirstTextSize, a_pStatus)) {
        return;
    }
    // In and out: the buffer's capacity goes in, and the size the library wants may come back.
    uint32_t l_size = kFirstTextSize;
    report(a_pStatus, l_pfRead(m_Session, a_AttributeId, a_Index, l_buffer.data(), &l_size),
           __LINE__);
    // A warning does not count as an error, so its text is used without a second read. The error
    // must be cleared before the retry, since the first error stays in a status and would make a
    // successful second read look failed. Example: 256 goes in, the read fails and leaves 700 in
    // l_size, so 700 characters are allocated and read into. If l_size comes back as 0, one
    // character is allocated.
    if (a_pStatus->isError()) {
        // Whatever the first read's failure, once more with the size the library asked for.
        a_pStatus->clear();
        if (!l_buffer.allocate(std::max<uint32_t>(l_size, 1), a_pStatus)) {
            return;
        }
        // Passes the real capacity, because l_size may still be 0 when the minimum of 1 was used.
        l_size = static_cast<uint32_t>(l_buffer.capacity());
        report(a_pStatus, l_pfRead(m_Session, a_AttributeId, a_Index, l_buffer.data(), &l_size),
               __LINE__);
        if (a_pStatus->isError()) {
            return;
        }
    }
    // Building the string can run out of memory; the exception becomes a status error here, so it
    // does not reach the caller.
    try {
        // Bounded by the buffer, terminated or not.
        a_rValue = l_buffer.text();
    } catch (const std::bad_alloc&) {
        report(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// Only a pointer is passed, without a length, so the library cannot tell that text continues after
// an embedded null character.
void cCmcApiWrapper::SetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                        const std::string& a_Value, tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfSetAttributeString, __LINE__, a_pStatus, a_AttributeId, a_Index,
           a_Value.c_str());
}

// The library writes straight into a_rValue. It stays unchanged if no call is made, but after a
// failed call it holds whatever the library left there, unlike in GetAttributeString. The U32, I64
// and U64 getters work the same way.
void cCmcApiWrapper::GetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double& a_rValue,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfGetAttributeD64, __LINE__, a_pStatus, a_AttributeId, a_Index,
           &a_rValue);
}

void cCmcApiWrapper::SetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double a_Value,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfSetAttributeD64, __LINE__, a_pStatus, a_AttributeId, a_Index, a_Value);
}

void cCmcApiWrapper::GetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t& a_rValue,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfGetAttributeU32, __LINE__, a_pStatus, a_AttributeId, a_Index,
           &a_rValue);
}

void cCmcApiWrapper::SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t a_Value,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfSetAttributeU32, __LINE__, a_pStatus, a_AttributeId, a_Index, a_Value);
}

void cCmcApiWrapper::GetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t& a_rValue,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfGetAttributeI64, __LINE__, a_pStatus, a_AttributeId, a_Index,
           &a_rValue);
}

void cCmcApiWrapper::SetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t a_Value,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfSetAttributeI64, __LINE__, a_pStatus, a_AttributeId, a_Index, a_Value);
}

void cCmcApiWrapper::GetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t& a_rValue,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfGetAttributeU64, __LINE__, a_pStatus, a_AttributeId, a_Index,
           &a_rValue);
}

void cCmcApiWrapper::SetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t a_Value,
                                     tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfSetAttributeU64, __LINE__, a_pStatus, a_AttributeId, a_Index, a_Value);
}

void cCmcApiWrapper::StartBatchUpdate(tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfStartBatchUpdate, __LINE__, a_pStatus);
}

void cCmcApiWrapper::RevertBatchUpdate(tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfRevertBatchUpdate, __LINE__, a_pStatus);
}

// With an error in the status nothing is sent, so the batch is neither committed nor dropped until
// RevertBatchUpdate reaches the library.
void cCmcApiWrapper::CommitBatchUpdate(tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfCommitBatchUpdate, __LINE__, a_pStatus);
}

void cCmcApiWrapper::FirmwareUpdate(const uint8_t* a_pImage, uint32_t a_ByteCount, uint32_t a_Value,
                                    uint32_t a_Force, tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfFirmwareUpdate, __LINE__, a_pStatus, a_pImage, a_ByteCount, a_Value,
           a_Force);
}

// The status records the call's return code, while a_rResult is filled by the library separately,
// so callers need to look at both.
void cCmcApiWrapper::PerformSelfTest(uint32_t a_TestType, uint32_t& a_rResult, tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfPerformSelfTest, __LINE__, a_pStatus, a_TestType, &a_rResult);
}

void cCmcApiWrapper::PerformDeviceReset(tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfPerformDeviceReset, __LINE__, a_pStatus);
}

// The three values are passed on uninterpreted and a_pData is not checked against them; the caller
// has to match the buffer to the request.
void cCmcApiWrapper::Raw(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
                         tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfRaw, __LINE__, a_pStatus, a_Value1, a_Value2, a_Value3, a_pData);
}

void cCmcApiWrapper::ReadMemory(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3,
                                uint8_t* a_pData, tStatus* a_pStatus) {
    invoke(m_EntryPoints.m_pfReadMemory, __LINE__, a_pStatus, a_Value1, a_Value2, a_Value3,
           a_pData);
}

// After an error this returns false even with a session open. A following OpenSession with the
// same status returns early too, so that session survives.
bool cCmcApiWrapper::IsOpen(tStatus* a_pStatus) {
    return !a_pStatus->isError() && m_Session != 0;
}

} // namespace nQzCmcApi
