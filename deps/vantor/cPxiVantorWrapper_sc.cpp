/*
 * Runs the chassis driver's operations on one session and turns the library's integer answers into
 * entries of a JSON status. The open methods share one path that closes, opens and settles
 * m_SessionId; the scalar, firmware, GPIO, I2C and notification operations each hand a lambda over
 * the library table to qzwrapper::call together with a fixed location. Text attributes and the
 * driver's lists take paths of their own, because their size has to be asked for first.
 * m_SessionId is the shared state, with 0 meaning no session. Session operations do not test it,
 * so an open must come first; otherwise they pass 0 to the library.
 */
#include "deps/vantor/cPxiVantorWrapper_sc.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/replaceStatus.h"
#include "deps/wrapper/sizeQuery.h"
#include "foundation/pxidrivertools/cStringList.h"

#include <new>

namespace nQzPxiVantorWrapper {
namespace {

using qzwrapper::site;

// The name reported with the locations below. Their line numbers are literals that belong to this
// name, so they stay the same when code here moves and must not be adjusted to the present layout.
constexpr const char* kFile = "cpxivantorwrapper_sc";

// The quoted call is text for the status record, not code. Renaming a parameter or member does not
// change it, and the compiler does not compare it with the call that is really made.
constexpr tQzStatusLocation kOpenChassis =
    site(kFile, 58, "m_PxiVantorDynLib.OpenChassis( a_ChassisResourceName, &m_SessionId )");
constexpr tQzStatusLocation kOpenRem =
    site(kFile, 77, "m_PxiVantorDynLib.OpenRem( a_ChassisResourceName, &m_SessionId )");
constexpr tQzStatusLocation kOpenPnp = site(kFile, 94, "m_PxiVantorDynLib.OpenPnp( &m_SessionId )");
// Reading a text takes two calls of the same entry point, so each has its own location: a failed
// size query (buffer 0) can be told from a failed read into the buffer.
constexpr tQzStatusLocation kTextSize =
    site(kFile, 141,
         "m_PxiVantorDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, 0, &l_BufferSize )");
constexpr tQzStatusLocation kText =
    site(kFile, 156,
         "m_PxiVantorDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, &l_Buffer[0], "
         "&l_BufferSize )");
// Unlike its neighbours this location is taken from the real file and line, so it moves with the
// code. It marks a failure of the copy into the caller's string, not of a library call.
constexpr tQzStatusLocation kTextCopy = site(__FILE__, __LINE__, "qzquobeerr_memoryFull");
constexpr tQzStatusLocation kGetU32 =
    site(kFile, 185, "m_PxiVantorDynLib.GetAttributeU32( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kSetU32 =
    site(kFile, 206, "m_PxiVantorDynLib.SetAttributeU32( m_SessionId, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kGetI32 =
    site(kFile, 227, "m_PxiVantorDynLib.GetAttributeI32( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kGetI64 =
    site(kFile, 248, "m_PxiVantorDynLib.GetAttributeI64( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kGetU64 =
    site(kFile, 269, "m_PxiVantorDynLib.GetAttributeU64( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kSetText =
    site(kFile, 291,
         "m_PxiVantorDynLib.SetAttributeUTF8( m_SessionId, a_AttributeId, a_Value.c_str(), "
         "a_Value.length()+1 )");
constexpr tQzStatusLocation kSetI64 =
    site(kFile, 312, "m_PxiVantorDynLib.SetAttributeI64( m_SessionId, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kSetU64 =
    site(kFile, 333, "m_PxiVantorDynLib.SetAttributeU64( m_SessionId, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kGetDouble =
    site(kFile, 354, "m_PxiVantorDynLib.GetAttributeDBL( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kSetDouble =
    site(kFile, 375, "m_PxiVantorDynLib.SetAttributeDBL( m_SessionId, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kUpdateFirmware =
    site(kFile, 398,
         "m_PxiVantorDynLib.UpdateFirmware( m_SessionId, a_VantorChassisSubsystem, "
         "a_pFirmwareImage, a_ImageSize )");
constexpr tQzStatusLocation kSelfTest = site(
    kFile, 419, "m_PxiVantorDynLib.PerformSelfTest( m_SessionId, a_TestType, a_pDetailedResults )");
constexpr tQzStatusLocation kReset =
    site(kFile, 436, "m_PxiVantorDynLib.PerformDeviceReset( m_SessionId )");
constexpr tQzStatusLocation kReadGpio =
    site(kFile, 456,
         "m_PxiVantorDynLib.ReadGpio( m_SessionId, a_ChassisSubsystemId, a_PinBankIndex, "
         "a_PinIndex, &a_rPinStateBool )");
constexpr tQzStatusLocation kWriteGpio =
    site(kFile, 476,
         "m_PxiVantorDynLib.WriteGpio( m_SessionId, a_ChassisSubsystemId, a_PinBankIndex, "
         "a_PinIndex, a_PinStateBool )");
constexpr tQzStatusLocation kRawI2C =
    site(kFile, 502,
         "m_PxiVantorDynLib.RawI2CWriteRead( m_SessionId, a_VantorChassisSubsystem, "
         "a_RawI2CPort, a_I2C7BitAddress, a_WriteBufferCount, a_pWriteBuffer, "
         "a_ReadBufferCount, a_pReadBuffer )");
constexpr tQzStatusLocation kStartUpdate =
    site(kFile, 514, "m_PxiVantorDynLib.StartUpdateFirmware( m_SessionId )");
constexpr tQzStatusLocation kCompleteUpdate =
    site(kFile, 526, "m_PxiVantorDynLib.CompleteUpdateFirmware( m_SessionId )");
constexpr tQzStatusLocation kWait =
    site(kFile, 542,
         "m_PxiVantorDynLib.WaitForNotification( m_SessionId, a_TimeoutMs, a_pNotifyTypeInOut )");

} // namespace

// A failed load does not stop construction: it is only recorded in a_pStatus. The object stays
// usable in form, and forwarders without an entry point answer kVantorErrWrapper.
cPxiVantorWrapper_sc::cPxiVantorWrapper_sc(tQzJsonStatus* a_pStatus)
    : m_SessionId(0), m_PxiVantorDynLib(a_pStatus) {}

// The body runs before the members are destroyed, so the library is still loaded when the session
// is closed. Closing from a later point, after m_PxiVantorDynLib is gone, would call into an
// unloaded library.
cPxiVantorWrapper_sc::~cPxiVantorWrapper_sc() {
    Close();
}

// a_open must write the new id straight into m_SessionId and return the library's result. The
// template can be defined here because it is private and instantiated by the three open methods
// below.
template <class tOpen>
void cPxiVantorWrapper_sc::open(const tQzStatusLocation& a_rSite, tOpen&& a_open,
                                tQzJsonStatus* a_pStatus) {
    // Tested before Close, so a call with an error already held leaves a session that is open
    // untouched.
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // A session id written over would never be closed.
    Close();
    const int32_t l_result = a_open();
    // Only a negative result counts as a failed open. A result of 5 keeps the id and is reported
    // as a warning; -313225 clears it, so that an id left behind by a failed call is never handed
    // to Close or taken for an open session by IsOpen.
    if (l_result < 0) {
        m_SessionId = 0;
    }
    qzwrapper::report(a_pStatus, l_result, a_rSite);
}

void cPxiVantorWrapper_sc::OpenChassis(const char* a_ChassisResourceName,
                                       tQzJsonStatus* a_pStatus) {
    // Capturing by reference is enough, since open runs the lambda before it returns.
    open(
        kOpenChassis,
        [&] { return m_PxiVantorDynLib.OpenChassis(a_ChassisResourceName, &m_SessionId); },
        a_pStatus);
}

void cPxiVantorWrapper_sc::OpenRem(const char* a_ChassisResourceName, tQzJsonStatus* a_pStatus) {
    open(
        kOpenRem, [&] { return m_PxiVantorDynLib.OpenRem(a_ChassisResourceName, &m_SessionId); },
        a_pStatus);
}

// Takes no resource name, yet fills the same m_SessionId, so it also closes a session opened by
// name before.
void cPxiVantorWrapper_sc::OpenPnp(tQzJsonStatus* a_pStatus) {
    open(
        kOpenPnp, [&] { return m_PxiVantorDynLib.OpenPnp(&m_SessionId); }, a_pStatus);
}

// Can be called repeatedly: the id is cleared after the first call, so an explicit Close followed
// by the destructor reaches the library once. The library's result is dropped and the id is
// cleared whatever it was, so a failed close is not tried again.
void cPxiVantorWrapper_sc::Close() {
    if (m_SessionId != 0) {
        m_PxiVantorDynLib.Close(m_SessionId);
        m_SessionId = 0;
    }
}

void cPxiVantorWrapper_sc::GetAttributeString(uint32_t a_AttributeId, std::string& a_rValue,
                                              tQzJsonStatus* a_pStatus) {
    // Needed here because the work below reports on l_private and ends by replacing the caller's
    // status; without this return an error held before would be lost.
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    tQzJsonStatus l_private;
    // One callable serves both the size query and the read; only the buffer and size arguments
    // differ between the two.
    auto l_read = [&](char* a_pBuffer, uint32_t* a_pBufferSize) {
        return m_PxiVantorDynLib.GetAttributeUTF8(m_SessionId, a_AttributeId, a_pBuffer,
                                                  a_pBufferSize);
    };
    qzwrapper::tSizedBuffer<char> l_Buffer;
    uint32_t l_BufferSize = 0;
    // Only a read that ends at success takes the text; a warning of the second call does not.
    if (qzwrapper::detail::fetchSized(&l_private, kQzPxiVantorErrBufferTooSmall, kTextSize, kText,
                                      l_read, l_Buffer, l_BufferSize) &&
        l_private.code == 0) {
        // Building or assigning the string can run out of memory. The exception is turned into a
        // status here, so it does not leave the method, and a_rValue keeps its old text.
        try {
            a_rValue = l_Buffer.text();
        } catch (const std::bad_alloc&) {
            qzwrapper::report(&l_private, kQUOBEStatusMemoryFull, kTextCopy);
        }
    }
    // Reached on each path past the first check, so a memory-full report travels to the caller the
    // same way as a library result.
    qzwrapper::replaceStatus(a_pStatus, &l_private);
}

// The library writes directly into a_rValue, with no temporary between. After a failure it holds
// whatever the library left there; if the entry point is unresolved nothing is written, so callers
// should set a default first. The other scalar getters work alike.
void cPxiVantorWrapper_sc::GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetU32, [&] {
        return m_PxiVantorDynLib.GetAttributeU32(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cPxiVantorWrapper_sc::SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetU32, [&] {
        return m_PxiVantorDynLib.SetAttributeU32(m_SessionId, a_AttributeId, a_Value);
    });
}

void cPxiVantorWrapper_sc::GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetI32, [&] {
        return m_PxiVantorDynLib.GetAttributeI32(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cPxiVantorWrapper_sc::GetAttributeI64(uint32_t a_AttributeId, int64_t& a_rValue,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetI64, [&] {
        return m_PxiVantorDynLib.GetAttributeI64(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cPxiVantorWrapper_sc::GetAttributeU64(uint32_t a_AttributeId, uint64_t& a_rValue,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetU64, [&] {
        return m_PxiVantorDynLib.GetAttributeU64(m_SessionId, a_AttributeId, &a_rValue);
    });
}

// The size counts bytes including the terminating null: "abc" is passed as 4 and an empty string
// as 1. c_str() guarantees that the last counted byte is the null. Unlike the text getter this
// needs one call and reports directly on the caller's status.
void cPxiVantorWrapper_sc::SetAttributeString(uint32_t a_AttributeId, const std::string& a_Value,
                                              tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetText, [&] {
        return m_PxiVantorDynLib.SetAttributeUTF8(m_SessionId, a_AttributeId, a_Value.c_str(),
                                                  static_cast<uint32_t>(a_Value.length() + 1));
    });
}

void cPxiVantorWrapper_sc::SetAttributeI64(uint32_t a_AttributeId, int64_t a_Value,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetI64, [&] {
        return m_PxiVantorDynLib.SetAttributeI64(m_SessionId, a_AttributeId, a_Value);
    });
}

void cPxiVantorWrapper_sc::SetAttributeU64(uint32_t a_AttributeId, uint64_t a_Value,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetU64, [&] {
        return m_PxiVantorDynLib.SetAttributeU64(m_SessionId, a_AttributeId, a_Value);
    });
}

void cPxiVantorWrapper_sc::GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetDouble, [&] {
        return m_PxiVantorDynLib.GetAttributeDBL(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cPxiVantorWrapper_sc::SetAttributeDBL(uint32_t a_AttributeId, double a_Value,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetDouble, [&] {
        return m_PxiVantorDynLib.SetAttributeDBL(m_SessionId, a_AttributeId, a_Value);
    });
}

// The image is neither copied nor checked here; the caller's buffer must cover a_ImageSize bytes
// and stay valid for the call.
void cPxiVantorWrapper_sc::UpdateFirmware(uint32_t a_VantorChassisSubsystem,
                                          const uint8_t* a_pFirmwareImage, uint32_t a_ImageSize,
                                          tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kUpdateFirmware, [&] {
        return m_PxiVantorDynLib.UpdateFirmware(m_SessionId, a_VantorChassisSubsystem,
                                                a_pFirmwareImage, a_ImageSize);
    });
}

// a_pDetailedResults stays the caller's and is passed through for the library to fill; no result
// is interpreted here beyond the return code.
void cPxiVantorWrapper_sc::PerformSelfTest(uint32_t a_TestType,
                                           tQzPxiVantorSelfTestResults* a_pDetailedResults,
                                           tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSelfTest, [&] {
        return m_PxiVantorDynLib.PerformSelfTest(m_SessionId, a_TestType, a_pDetailedResults);
    });
}

// m_SessionId is kept across the reset; this class neither closes nor reopens the session.
void cPxiVantorWrapper_sc::PerformDeviceReset(tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kReset,
                    [&] { return m_PxiVantorDynLib.PerformDeviceReset(m_SessionId); });
}

void cPxiVantorWrapper_sc::ReadGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex,
                                    uint8_t a_PinIndex, bool& a_rPinStateBool,
                                    tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kReadGpio, [&] {
        return m_PxiVantorDynLib.ReadGpio(m_SessionId, a_ChassisSubsystemId, a_PinBankIndex,
                                          a_PinIndex, &a_rPinStateBool);
    });
}

// The state is a 32-bit number here, although ReadGpio delivers a bool. It is passed on without
// being reduced to 0 or 1, so 2 arrives as 2.
void cPxiVantorWrapper_sc::WriteGpio(uint32_t a_ChassisSubsystemId, uint8_t a_PinBankIndex,
                                     uint8_t a_PinIndex, uint32_t a_PinStateBool,
                                     tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kWriteGpio, [&] {
        return m_PxiVantorDynLib.WriteGpio(m_SessionId, a_ChassisSubsystemId, a_PinBankIndex,
                                           a_PinIndex, a_PinStateBool);
    });
}

// The counts are 8-bit, so one call moves at most 255 bytes each way and longer transfers must be
// split by the caller. The address is neither shifted nor masked: 0x50 arrives as 0x50. Each
// buffer must hold as many bytes as its count says.
void cPxiVantorWrapper_sc::RawI2CWriteRead(uint32_t a_VantorChassisSubsystem, uint32_t a_RawI2CPort,
                                           uint16_t a_I2C7BitAddress, uint8_t a_WriteBufferCount,
                                           const uint8_t* a_pWriteBuffer, uint8_t a_ReadBufferCount,
                                           uint8_t* a_pReadBuffer, tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kRawI2C, [&] {
        return m_PxiVantorDynLib.RawI2CWriteRead(m_SessionId, a_VantorChassisSubsystem,
                                                 a_RawI2CPort, a_I2C7BitAddress, a_WriteBufferCount,
                                                 a_pWriteBuffer, a_ReadBufferCount, a_pReadBuffer);
    });
}

// Nothing here remembers that an update was started, so keeping start, image transfer and
// completion in order is up to the caller.
void cPxiVantorWrapper_sc::StartUpdateFirmware(tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kStartUpdate,
                    [&] { return m_PxiVantorDynLib.StartUpdateFirmware(m_SessionId); });
}

// Skipped when a_pStatus still holds an error from an earlier step. A caller that wants completion
// to be attempted after a failed transfer has to pass a different status.
void cPxiVantorWrapper_sc::CompleteUpdateFirmware(tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kCompleteUpdate,
                    [&] { return m_PxiVantorDynLib.CompleteUpdateFirmware(m_SessionId); });
}

// The value at a_pNotifyTypeInOut is what the library sees on entry, so set it before each call. A
// timeout gets no special treatment: a non-zero code for it is recorded like other results.
void cPxiVantorWrapper_sc::WaitForNotification(uint32_t a_TimeoutMs, uint32_t* a_pNotifyTypeInOut,
                                               tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kWait, [&] {
        return m_PxiVantorDynLib.WaitForNotification(m_SessionId, a_TimeoutMs, a_pNotifyTypeInOut);
    });
}

// Adapts a list member of the library table to the buffer-and-size callable the driver tools
// expect. No session id is involved, so lists can be read before an open.
void cPxiVantorWrapper_sc::getStringList(tListMethod a_fpListMethod,
                                         std::list<std::string>& a_rList,
                                         tQzJsonStatus* a_pStatus) {
    // The namespace must be spelled out: inside this method the plain name finds the member
    // itself, which takes a member pointer and not a lambda.
    nQzPxiDriverTools_1_0::getStringList(
        [&](char* a_pBuffer, uint32_t* a_pBufferSize) {
            // The parentheses around the member access are required, because a call binds tighter
            // than the member-pointer operator. The members are virtual, so an overriding table is
            // still honoured.
            return (m_PxiVantorDynLib.*a_fpListMethod)(a_pBuffer, a_pBufferSize);
        },
        a_rList, a_pStatus);
}

void cPxiVantorWrapper_sc::GetChassisList(std::list<std::string>& a_rList,
                                          tQzJsonStatus* a_pStatus) {
    // Qualified with the table's class, since this class has a method of the same name with
    // another signature.
    getStringList(&cPxiVantorDynLib::GetChassisList, a_rList, a_pStatus);
}

void cPxiVantorWrapper_sc::GetRemList(std::list<std::string>& a_rList, tQzJsonStatus* a_pStatus) {
    getStringList(&cPxiVantorDynLib::GetRemList, a_rList, a_pStatus);
}

// Differs from the other two lists only in the member pointer. A further list needs a table member
// matching tListMethod and a forwarder like this one.
void cPxiVantorWrapper_sc::GetHDCableList(std::list<std::string>& a_rList,
                                          tQzJsonStatus* a_pStatus) {
    getStringList(&cPxiVantorDynLib::GetHDCableList, a_rList, a_pStatus);
}

} // namespace nQzPxiVantorWrapper
