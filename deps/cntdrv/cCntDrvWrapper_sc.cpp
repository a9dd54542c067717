/*
 * Passes controller operations to the loaded driver table with the stored session number and turns
 * the driver's results into the caller's status. OpenController lets the driver fill m_SessionId,
 * the attribute, firmware and self-test calls read it, and CloseController sets it back to 0.
 * Status-taking calls run through qzwrapper::call, except the text read, which needs two driver
 * calls and a status of its own. The table does not check its entry points, so the status given to
 * the constructor must be carried into the later calls.
 */
#include "deps/cntdrv/cCntDrvWrapper_sc.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/replaceStatus.h"
#include "deps/wrapper/sizeQuery.h"

namespace nQzCntDrvWrapper {

namespace {

constexpr const char* kFile = "ccntdrvwrapper_sc";

// The number and text of each location are literals. Editing a driver call below does not change
// them, so its text here has to be kept in step by hand.
constexpr tQzStatusLocation kOpen =
    qzwrapper::site(kFile, 54, "m_CntDrvDynLib.OpenController( &m_SessionId )");
// The text read has two locations, so that a failed size request can be told from a failed read.
constexpr tQzStatusLocation kTextSize = qzwrapper::site(
    kFile, 101, "m_CntDrvDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, 0, &l_BufferSize )");
constexpr tQzStatusLocation kText =
    qzwrapper::site(kFile, 116,
                    "m_CntDrvDynLib.GetAttributeUTF8( m_SessionId, a_AttributeId, &l_Buffer[0], "
                    "&l_BufferSize )");
constexpr tQzStatusLocation kU32 = qzwrapper::site(
    kFile, 145, "m_CntDrvDynLib.GetAttributeU32( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kI32 = qzwrapper::site(
    kFile, 166, "m_CntDrvDynLib.GetAttributeI32( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kDouble = qzwrapper::site(
    kFile, 187, "m_CntDrvDynLib.GetAttributeDBL( m_SessionId, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kSetText = qzwrapper::site(
    kFile, 208, "m_CntDrvDynLib.SetAttributeUTF8( m_SessionId, a_AttributeId, a_Value.c_str() )");
constexpr tQzStatusLocation kSetU32 = qzwrapper::site(
    kFile, 229, "m_CntDrvDynLib.SetAttributeU32( m_SessionId, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kUpdate = qzwrapper::site(
    kFile, 252, "m_CntDrvDynLib.UpdateFirmware2( m_SessionId, a_pImage, a_ImageSize, a_Flags )");
constexpr tQzStatusLocation kSelfTest =
    qzwrapper::site(kFile, 271, "m_CntDrvDynLib.PerformSelfTest( m_SessionId, a_SelfTestType )");

} // namespace

// A failed load shows only in a_pStatus, and m_SessionId stays 0.
cCntDrvWrapper_sc::cCntDrvWrapper_sc(tQzJsonStatus* a_pStatus) : m_CntDrvDynLib(a_pStatus) {}

// This body runs before the members are destroyed, so the library is still loaded when the session
// is closed.
cCntDrvWrapper_sc::~cCntDrvWrapper_sc() {
    CloseController();
}

// The driver writes straight into m_SessionId. IsOpen and CloseController go by that value, not by
// the result of this call.
void cCntDrvWrapper_sc::OpenController(tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kOpen, [&] { return m_CntDrvDynLib.OpenController(&m_SessionId); });
}

// The driver's result is dropped, as there is no status to take it. The test for 0 also keeps a
// null entry point from being called after a failed load, and the reset makes a second close, or
// the destructor after an explicit close, do nothing.
void cCntDrvWrapper_sc::CloseController() {
    if (m_SessionId != 0) {
        m_CntDrvDynLib.CloseController(m_SessionId);
        m_SessionId = 0;
    }
}

bool cCntDrvWrapper_sc::IsOpen() {
    return m_SessionId != 0;
}

void cCntDrvWrapper_sc::GetAttributeUTF8(uint32_t a_AttributeId, std::string& a_rValue,
                                         tQzJsonStatus* a_pStatus) {
    // The size query below works on a fresh status and cannot see an error the caller holds.
    // Without this test the driver would be called and that error replaced.
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    tQzJsonStatus l_private;
    // One lambda serves both calls: first with a null buffer to learn the size, then with a buffer
    // to fetch the text.
    qzwrapper::sizeQuery<uint64_t>(
        &l_private, kQzCntDrvErrBufferTooSmall, kTextSize, kText,
        [&](char* a_pBuffer, uint64_t* a_pSize) {
            return m_CntDrvDynLib.GetAttributeUTF8(m_SessionId, a_AttributeId, a_pBuffer, a_pSize);
        },
        a_rValue);
    qzwrapper::replaceStatus(a_pStatus, &l_private);
}

void cCntDrvWrapper_sc::GetAttributeU32(uint32_t a_AttributeId, uint32_t& a_rValue,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kU32, [&] {
        return m_CntDrvDynLib.GetAttributeU32(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cCntDrvWrapper_sc::GetAttributeI32(uint32_t a_AttributeId, int32_t& a_rValue,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kI32, [&] {
        return m_CntDrvDynLib.GetAttributeI32(m_SessionId, a_AttributeId, &a_rValue);
    });
}

void cCntDrvWrapper_sc::GetAttributeDBL(uint32_t a_AttributeId, double& a_rValue,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kDouble, [&] {
        return m_CntDrvDynLib.GetAttributeDBL(m_SessionId, a_AttributeId, &a_rValue);
    });
}

// Only a pointer goes to the driver, without a length, so a value with an embedded NUL is cut
// there: "ab", NUL, "cd" is set as "ab".
void cCntDrvWrapper_sc::SetAttributeUTF8(uint32_t a_AttributeId, const std::string& a_Value,
                                         tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetText, [&] {
        return m_CntDrvDynLib.SetAttributeUTF8(m_SessionId, a_AttributeId, a_Value.c_str());
    });
}

void cCntDrvWrapper_sc::SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Value,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetU32, [&] {
        return m_CntDrvDynLib.SetAttributeU32(m_SessionId, a_AttributeId, a_Value);
    });
}

// The image pointer and size are forwarded unchecked, so the image must stay valid until the call
// returns.
void cCntDrvWrapper_sc::UpdateFirmware(const void* a_pImage, uint64_t a_ImageSize, uint32_t a_Flags,
                                       tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kUpdate, [&] {
        return m_CntDrvDynLib.UpdateFirmware2(m_SessionId, a_pImage, a_ImageSize, a_Flags);
    });
}

void cCntDrvWrapper_sc::PerformSelfTest(uint32_t a_SelfTestType, tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSelfTest,
                    [&] { return m_CntDrvDynLib.PerformSelfTest(m_SessionId, a_SelfTestType); });
}

} // namespace nQzCntDrvWrapper
