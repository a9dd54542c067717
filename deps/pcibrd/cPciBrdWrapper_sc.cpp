/*
 * Turns the result codes of the bridge library into status reports and holds the one session that
 * the calls share. An operation with a status wraps its library call in a lambda and gives it to a
 * helper together with a fixed location: call() for single results, sizeQuery() for lists.
 * OpenSession sets the handle that the other operations pass on, so it comes first; they do not
 * test m_IsOpen themselves. The two close operations have no status and drop the library's answer.
 */
#include "deps/pcibrd/cPciBrdWrapper_sc.h"

#include "deps/wrapper/callSite.h"
#include "deps/wrapper/sizeQuery.h"

namespace nQzPciBrdWrapper_15_0 {

namespace {

using qzwrapper::site;

// Shared by the locations below, so that their reports name the same file.
constexpr const char* kFile = "cpcibrdwrapper_sc";

// The texts are plain strings that go into the report. The compiler does not compare them with the
// lambdas further down, so a changed call leaves its text as it was.
constexpr tQzStatusLocation kOpenSession =
    site(kFile, 59, "m_PciBrdDynLib.OpenSession( a_Flags, &m_Session )");
// List operations have two locations, one for the call that asks the size with a null buffer and
// one for the call that fetches the elements. The report then shows which of the two failed: 108
// for the size here, 128 for the fetch.
constexpr tQzStatusLocation kFindByIdsSize =
    site(kFile, 108,
         "m_PciBrdDynLib.FindBridgesByPciIds( m_Session, a_pVendorId, a_pDeviceId, "
         "a_pSubsystemVendorId, a_pSubsystemId, 0, &l_Count )");
constexpr tQzStatusLocation kFindByIds =
    site(kFile, 128,
         "m_PciBrdDynLib.FindBridgesByPciIds( m_Session, a_pVendorId, a_pDeviceId, "
         "a_pSubsystemVendorId, a_pSubsystemId, &l_Buffer[0], &l_Count )");
constexpr tQzStatusLocation kFindByAddress = site(
    kFile, 159,
    "m_PciBrdDynLib.FindBridgeByAddress( m_Session, a_Bus, a_Device, a_Function, &a_rBridge )");
constexpr tQzStatusLocation kFindBySlotPath =
    site(kFile, 180, "m_PciBrdDynLib.FindBridgeBySlotPath( m_Session, a_rSlotPath, &a_rBridge )");
constexpr tQzStatusLocation kParentForBus =
    site(kFile, 201, "m_PciBrdDynLib.FindParentBridgeForBus( m_Session, a_Bus, &a_rBridge )");
constexpr tQzStatusLocation kBridgeParent =
    site(kFile, 222, "m_PciBrdDynLib.GetBridgeParent( m_Session, a_Child, &a_rParent )");
constexpr tQzStatusLocation kBridgeChildrenSize =
    site(kFile, 246, "m_PciBrdDynLib.GetBridgeChildren( m_Session, a_Parent, 0, &l_Count )");
constexpr tQzStatusLocation kBridgeChildren = site(
    kFile, 263, "m_PciBrdDynLib.GetBridgeChildren( m_Session, a_Parent, &l_Buffer[0], &l_Count )");
constexpr tQzStatusLocation kBusChildrenSize =
    site(kFile, 293, "m_PciBrdDynLib.GetBusChildren( m_Session, a_Bus, 0, &l_Count )");
constexpr tQzStatusLocation kBusChildren =
    site(kFile, 310, "m_PciBrdDynLib.GetBusChildren( m_Session, a_Bus, &l_Buffer[0], &l_Count )");
constexpr tQzStatusLocation kRootBusesSize =
    site(kFile, 338, "m_PciBrdDynLib.GetRootBuses( m_Session, 0, &l_Count )");
constexpr tQzStatusLocation kRootBuses =
    site(kFile, 354, "m_PciBrdDynLib.GetRootBuses( m_Session, &l_Buffer[0], &l_Count )");
constexpr tQzStatusLocation kBridgeAddress =
    site(kFile, 385,
         "m_PciBrdDynLib.GetBridgeAddress( m_Session, a_Bridge, &a_rBus, &a_rDevice, "
         "&a_rFunction )");
// One location is enough although this result has a variable length, because cPciBrdDynLib makes
// both the size call and the text call itself.
constexpr tQzStatusLocation kBridgeSlotPath =
    site(kFile, 406, "m_PciBrdDynLib.GetBridgeSlotPath( m_Session, a_Bridge, a_rSlotPath )");
constexpr tQzStatusLocation kBridgeIds =
    site(kFile, 433,
         "m_PciBrdDynLib.GetBridgeIds( m_Session, a_Bridge, a_pVendorId, a_pDeviceId, "
         "a_pSubsystemVendorId, a_pSubsystemId )");
constexpr tQzStatusLocation kSetAttribute = site(
    kFile, 456, "m_PciBrdDynLib.SetAttributeU32( m_Session, a_Bridge, a_AttributeId, a_Value )");
constexpr tQzStatusLocation kGetAttribute = site(
    kFile, 479, "m_PciBrdDynLib.GetAttributeU32( m_Session, a_Bridge, a_AttributeId, &a_rValue )");
constexpr tQzStatusLocation kOpenBridge =
    site(kFile, 498, "m_PciBrdDynLib.OpenBridge( m_Session, a_Bridge )");
constexpr tQzStatusLocation kEepromUpdate =
    site(kFile, 540,
         "m_PciBrdDynLib.EepromUpdate( m_Session, a_Bridge, a_VendorId, a_DeviceId, "
         "a_AlwaysOverwrite, a_UpdateMethod, a_ByteCount, a_pImage )");

} // namespace

cPciBrdWrapper_sc::~cPciBrdWrapper_sc() {
    // Only an open session is closed, so an object that never opened one makes no library call
    // here. The call is still possible because m_PciBrdDynLib, a member, is destroyed after this
    // body and unloads the library only then.
    if (m_IsOpen) {
        m_PciBrdDynLib.CloseSession(m_Session);
    }
    m_Session = kNoSession;
    m_IsOpen = false;
}

void cPciBrdWrapper_sc::OpenSession(uint32_t a_Flags, tQzJsonStatus* a_pStatus) {
    // This test comes before the close below, so a call with an error already held leaves an
    // existing session open.
    if (qzwrapper::holdsError(a_pStatus)) {
        return;
    }
    // m_Session has room for one handle; opening over it would lose the old one without closing
    // it.
    if (m_IsOpen) {
        CloseSession();
    }
    qzwrapper::report(a_pStatus, m_PciBrdDynLib.OpenSession(a_Flags, &m_Session), kOpenSession);
    // Decided by the status and not by the raw result. If the entry point is missing, for example,
    // -313008 is reported, the status holds an error and m_IsOpen stays false, so the destructor
    // closes nothing.
    m_IsOpen = !qzwrapper::holdsError(a_pStatus);
}

void cPciBrdWrapper_sc::CloseSession() {
    m_PciBrdDynLib.CloseSession(m_Session);
    // Reset whatever the library answered, so the old handle is not passed on again. Operations
    // called before the next OpenSession hand kNoSession (0xFFFFFFFF) to the library, and its
    // answer ends up in their status.
    m_Session = kNoSession;
    m_IsOpen = false;
}

void cPciBrdWrapper_sc::FindBridgesByPciIds(
    const uint16_t* a_pVendorId, const uint16_t* a_pDeviceId, const uint16_t* a_pSubsystemVendorId,
    const uint16_t* a_pSubsystemId, std::vector<uint32_t>& a_rBridges, tQzJsonStatus* a_pStatus) {
    // kBufferTooSmall is passed in so that the helper can tell the normal answer to the size call
    // from a failure.
    qzwrapper::sizeQuery(
        a_pStatus, cPciBrdDynLib::kBufferTooSmall, kFindByIdsSize, kFindByIds,
        [&](uint32_t* a_pBuffer, uint32_t* a_pCount) {
            // Runs for the size call and again for the fetch, with the same session and ids, so
            // both ask about the same set of bridges. Only the buffer and the count differ.
            return m_PciBrdDynLib.FindBridgesByPciIds(m_Session, a_pVendorId, a_pDeviceId,
                                                      a_pSubsystemVendorId, a_pSubsystemId,
                                                      a_pBuffer, a_pCount);
        },
        a_rBridges);
}

void cPciBrdWrapper_sc::FindBridgeByAddress(uint8_t a_Bus, uint8_t a_Device, uint8_t a_Function,
                                            uint32_t& a_rBridge, tQzJsonStatus* a_pStatus) {
    // The call is wrapped in a lambda so that the helper can skip it when the status already holds
    // an error; a_rBridge then keeps its value. The captures are references, so the lambda must
    // run before this method returns.
    qzwrapper::call(a_pStatus, kFindByAddress, [&] {
        return m_PciBrdDynLib.FindBridgeByAddress(m_Session, a_Bus, a_Device, a_Function,
                                                  &a_rBridge);
    });
}

void cPciBrdWrapper_sc::FindBridgeBySlotPath(const cSlotPath& a_rSlotPath, uint32_t& a_rBridge,
                                             tQzJsonStatus* a_pStatus) {
    // A slot path that cannot be turned into text also comes back as a result code, and is
    // reported at this location although the library was not called.
    qzwrapper::call(a_pStatus, kFindBySlotPath, [&] {
        return m_PciBrdDynLib.FindBridgeBySlotPath(m_Session, a_rSlotPath, &a_rBridge);
    });
}

void cPciBrdWrapper_sc::FindParentBridgeForBus(uint8_t a_Bus, uint32_t& a_rBridge,
                                               tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kParentForBus, [&] {
        return m_PciBrdDynLib.FindParentBridgeForBus(m_Session, a_Bus, &a_rBridge);
    });
}

void cPciBrdWrapper_sc::GetBridgeParent(uint32_t a_Child, uint32_t& a_rParent,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kBridgeParent,
                    [&] { return m_PciBrdDynLib.GetBridgeParent(m_Session, a_Child, &a_rParent); });
}

void cPciBrdWrapper_sc::GetBridgeChildren(uint32_t a_Parent, std::vector<uint32_t>& a_rChildren,
                                          tQzJsonStatus* a_pStatus) {
    // The fetched handles reach a_rChildren only through the helper; the library never gets a
    // pointer to the caller's vector from this code.
    qzwrapper::sizeQuery(
        a_pStatus, cPciBrdDynLib::kBufferTooSmall, kBridgeChildrenSize, kBridgeChildren,
        [&](uint32_t* a_pBuffer, uint32_t* a_pCount) {
            return m_PciBrdDynLib.GetBridgeChildren(m_Session, a_Parent, a_pBuffer, a_pCount);
        },
        a_rChildren);
}

void cPciBrdWrapper_sc::GetBusChildren(uint8_t a_Bus, std::vector<uint32_t>& a_rChildren,
                                       tQzJsonStatus* a_pStatus) {
    qzwrapper::sizeQuery(
        a_pStatus, cPciBrdDynLib::kBufferTooSmall, kBusChildrenSize, kBusChildren,
        [&](uint32_t* a_pBuffer, uint32_t* a_pCount) {
            return m_PciBrdDynLib.GetBusChildren(m_Session, a_Bus, a_pBuffer, a_pCount);
        },
        a_rChildren);
}

void cPciBrdWrapper_sc::GetRootBuses(std::vector<uint8_t>& a_rBuses, tQzJsonStatus* a_pStatus) {
    qzwrapper::sizeQuery(
        a_pStatus, cPciBrdDynLib::kBufferTooSmall, kRootBusesSize, kRootBuses,
        [&](uint8_t* a_pBuffer, uint32_t* a_pCount) {
            return m_PciBrdDynLib.GetRootBuses(m_Session, a_pBuffer, a_pCount);
        },
        a_rBuses);
}

void cPciBrdWrapper_sc::GetBridgeAddress(uint32_t a_Bridge, uint8_t& a_rBus, uint8_t& a_rDevice,
                                         uint8_t& a_rFunction, tQzJsonStatus* a_pStatus) {
    // The library writes straight into the caller's three variables. If the entry point is
    // missing, no call is made and they keep their values.
    qzwrapper::call(a_pStatus, kBridgeAddress, [&] {
        return m_PciBrdDynLib.GetBridgeAddress(m_Session, a_Bridge, &a_rBus, &a_rDevice,
                                               &a_rFunction);
    });
}

void cPciBrdWrapper_sc::GetBridgeSlotPath(uint32_t a_Bridge, cSlotPath& a_rSlotPath,
                                          tQzJsonStatus* a_pStatus) {
    // Not a sizeQuery(): the buffer is handled one layer down, and a failed allocation or parse
    // arrives here as an ordinary result code.
    qzwrapper::call(a_pStatus, kBridgeSlotPath, [&] {
        return m_PciBrdDynLib.GetBridgeSlotPath(m_Session, a_Bridge, a_rSlotPath);
    });
}

void cPciBrdWrapper_sc::GetBridgeIds(uint32_t a_Bridge, uint16_t* a_pVendorId,
                                     uint16_t* a_pDeviceId, uint16_t* a_pSubsystemVendorId,
                                     uint16_t* a_pSubsystemId, tQzJsonStatus* a_pStatus) {
    // The four id pointers go on as the caller gave them, without a test here, unlike the
    // references of GetBridgeAddress, which always name a variable.
    qzwrapper::call(a_pStatus, kBridgeIds, [&] {
        return m_PciBrdDynLib.GetBridgeIds(m_Session, a_Bridge, a_pVendorId, a_pDeviceId,
                                           a_pSubsystemVendorId, a_pSubsystemId);
    });
}

void cPciBrdWrapper_sc::SetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId, uint32_t a_Value,
                                        tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kSetAttribute, [&] {
        return m_PciBrdDynLib.SetAttributeU32(m_Session, a_Bridge, a_AttributeId, a_Value);
    });
}

void cPciBrdWrapper_sc::GetAttributeU32(uint32_t a_Bridge, uint32_t a_AttributeId,
                                        uint32_t& a_rValue, tQzJsonStatus* a_pStatus) {
    qzwrapper::call(a_pStatus, kGetAttribute, [&] {
        return m_PciBrdDynLib.GetAttributeU32(m_Session, a_Bridge, a_AttributeId, &a_rValue);
    });
}

void cPciBrdWrapper_sc::OpenBridge(uint32_t a_Bridge, tQzJsonStatus* a_pStatus) {
    // No record is kept of opened bridges: neither CloseSession nor the destructor calls
    // CloseBridge, so pairing the two is up to the caller.
    qzwrapper::call(a_pStatus, kOpenBridge,
                    [&] { return m_PciBrdDynLib.OpenBridge(m_Session, a_Bridge); });
}

void cPciBrdWrapper_sc::CloseBridge(uint32_t a_Bridge) {
    // Runs even after an earlier operation has failed, since there is no status to hold it back;
    // that makes it fit for cleanup paths. It needs the session still open, because m_Session goes
    // with the bridge.
    m_PciBrdDynLib.CloseBridge(m_Session, a_Bridge);
}

void cPciBrdWrapper_sc::EepromUpdate(uint32_t a_Bridge, uint16_t a_VendorId, uint16_t a_DeviceId,
                                     uint32_t a_AlwaysOverwrite, uint32_t a_UpdateMethod,
                                     uint32_t a_ByteCount, const uint8_t* a_pImage,
                                     tQzJsonStatus* a_pStatus) {
    // a_pImage is passed on as a pointer without a copy being made here, so the image must stay
    // valid until this method returns.
    qzwrapper::call(a_pStatus, kEepromUpdate, [&] {
        return m_PciBrdDynLib.EepromUpdate(m_Session, a_Bridge, a_VendorId, a_DeviceId,
                                           a_AlwaysOverwrite, a_UpdateMethod, a_ByteCount,
                                           a_pImage);
    });
}

} // namespace nQzPciBrdWrapper_15_0
