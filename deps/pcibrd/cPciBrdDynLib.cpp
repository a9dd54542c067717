/*
 * Binds a PCI bridge DLL at run time and exposes its C functions as methods. The constructor hands
 * a table of name and pointer pairs to the loader, which fills the member pointers; the methods
 * then call through those pointers, and the destructor unloads the module. A failed load still
 * leaves a usable object, because a null pointer is answered with a fixed code instead of a call.
 * Slot paths get extra work: they cross the DLL boundary as text and are converted here in both
 * directions.
 */
#include "deps/pcibrd/cPciBrdDynLib.h"

#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/sizeQuery.h"

namespace nQzPciBrdWrapper_15_0 {

namespace {

// The location is fixed data, so the reported line stays 195 however the code in this file moves.
constexpr tQzStatusLocation kEntryPointMissingSite =
    qzwrapper::site("cpcibrddynlib", 195, "kQzPciBrdErrEntryPointMissing");

constexpr char kLibraryName[] = "qzpcibrd"
                                ".dll";

// The entry point's result, or -313008 when it did not resolve.
template <class tFunction, class... tArguments>
int32_t forward(tFunction* a_pfEntry, tArguments... a_arguments) {
    // The pointer is tested on each call because construction reports a failed load only through
    // the status, and the object can still be called afterwards. Arguments are taken by value, so
    // results come back only through the pointers among them.
    return a_pfEntry != nullptr ? a_pfEntry(a_arguments...) : cPciBrdDynLib::kEntryPointMissing;
}

} // namespace

// The return type is deduced, so this body has to stand above the constructor that uses it.
auto cPciBrdDynLib::entries() {
    using qzwrapper::entry;
    // Names are looked up at run time: a misspelt one still compiles and shows up only as a
    // pointer that stays null. A new entry point needs its pointer member and a line here, or
    // neither the loader nor the check sees it.
    return qzwrapper::tEntryTable{
        entry("QzPciBrd_OpenSession", m_pfOpenSession),
        entry("QzPciBrd_CloseSession", m_pfCloseSession),
        entry("QzPciBrd_FindBridgesByPciIds", m_pfFindBridgesByPciIds),
        entry("QzPciBrd_FindBridgeByAddress", m_pfFindBridgeByAddress),
        entry("QzPciBrd_FindBridgeBySlotPath", m_pfFindBridgeBySlotPath),
        entry("QzPciBrd_FindParentBridgeForBus", m_pfFindParentBridgeForBus),
        entry("QzPciBrd_GetBridgeParent", m_pfGetBridgeParent),
        entry("QzPciBrd_GetBridgeChildren", m_pfGetBridgeChildren),
        entry("QzPciBrd_GetBusChildren", m_pfGetBusChildren),
        entry("QzPciBrd_GetRootBuses", m_pfGetRootBuses),
        entry("QzPciBrd_GetBridgeAddress", m_pfGetBridgeAddress),
        entry("QzPciBrd_GetBridgeSlotPath", m_pfGetBridgeSlotPath),
        entry("QzPciBrd_GetBridgeIds", m_pfGetBridgeIds),
        entry("QzPciBrd_SetAttributeU32", m_pfSetAttributeU32),
        entry("QzPciBrd_GetAttributeU32", m_pfGetAttributeU32),
        entry("QzPciBrd_OpenBridge", m_pfOpenBridge),
        entry("QzPciBrd_CloseBridge", m_pfCloseBridge),
        entry("QzPciBrd_EepromUpdate", m_pfEepromUpdate)};
}

cPciBrdDynLib::cPciBrdDynLib(tQzJsonStatus* a_pStatus) {
    // The load has to come before the check, since the second entries() table looks at the same
    // member pointers that this call fills. If nothing is loaded they keep their null
    // initializers.
    qzwrapper::loadLibrary(m_Module, kLibraryName, entries(), a_pStatus);
    qzwrapper::checkResolved(entries(), kEntryPointMissing, kEntryPointMissingSite, a_pStatus);
}

cPciBrdDynLib::~cPciBrdDynLib() {
    // The entry points lie inside the module, so no member pointer may be called after this.
    qzdynlib::Free(m_Module);
}

int32_t cPciBrdDynLib::OpenSession(uint32_t a_Flags, uint32_t* a_pSession) {
    return forward(m_pfOpenSession, a_Flags, a_pSession);
}

int32_t cPciBrdDynLib::CloseSession(uint32_t a_Session) {
    // With no entry point there can be no session to end, so closing counts as success (0) rather
    // than -313008. Cleanup after a failed load therefore yields no new error.
    return m_pfCloseSession != nullptr ? m_pfCloseSession(a_Session) : 0;
}

int32_t cPciBrdDynLib::FindBridgesByPciIds(uint32_t a_Session, const uint16_t* a_pVendorId,
                                           const uint16_t* a_pDeviceId,
                                           const uint16_t* a_pSubsystemVendorId,
                                           const uint16_t* a_pSubsystemId, uint32_t* a_pBridges,
                                           uint32_t* a_pCount) {
    // Results pass through unchanged, which the list operations rely on: the wrapper's size query
    // has to see kBufferTooSmall itself to know that it should come back with a buffer.
    return forward(m_pfFindBridgesByPciIds, a_Session, a_pVendorId, a_pDeviceId,
                   a_pSubsystemVendorId, a_pSubsystemId, a_pBridges, a_pCount);
}

int32_t cPciBrdDynLib::FindBridgeByAddress(uint32_t a_Session, uint8_t a_Bus, uint8_t a_Device,
                                           uint8_t a_Function, uint32_t* a_pBridge) {
    return forward(m_pfFindBridgeByAddress, a_Session, a_Bus, a_Device, a_Function, a_pBridge);
}

int32_t cPciBrdDynLib::FindBridgeBySlotPath(uint32_t a_Session, const cSlotPath& a_rSlotPath,
                                            uint32_t* a_pBridge) {
    // Tested by hand instead of through forward(), because the path must become text before the
    // call. A missing entry point thus takes precedence over a path that cannot be converted.
    if (m_pfFindBridgeBySlotPath == nullptr) {
        return kEntryPointMissing;
    }
    // A local status, as the method has no status argument; only its code reaches the caller.
    nQZQUOBES100::tStatus l_conversion;
    nQzPxiDriverTools_1_0::tString l_text;
    a_rSlotPath.toString(l_text, &l_conversion);
    if (l_conversion.isError()) {
        return l_conversion.code;
    }
    // l_text owns the characters and lives until the call has returned; the library gets only a
    // pointer to them.
    return m_pfFindBridgeBySlotPath(a_Session, l_text.c_str(), a_pBridge);
}

int32_t cPciBrdDynLib::FindParentBridgeForBus(uint32_t a_Session, uint8_t a_Bus,
                                              uint32_t* a_pBridge) {
    return forward(m_pfFindParentBridgeForBus, a_Session, a_Bus, a_pBridge);
}

int32_t cPciBrdDynLib::GetBridgeParent(uint32_t a_Session, uint32_t a_Child, uint32_t* a_pParent) {
    return forward(m_pfGetBridgeParent, a_Session, a_Child, a_pParent);
}

int32_t cPciBrdDynLib::GetBridgeChildren(uint32_t a_Session, uint32_t a_Parent,
                                         uint32_t* a_pBridges, uint32_t* a_pCount) {
    return forward(m_pfGetBridgeChildren, a_Session, a_Parent, a_pBridges, a_pCount);
}

int32_t cPciBrdDynLib::GetBusChildren(uint32_t a_Session, uint8_t a_Bus, uint32_t* a_pBridges,
                                      uint32_t* a_pCount) {
    return forward(m_pfGetBusChildren, a_Session, a_Bus, a_pBridges, a_pCount);
}

int32_t cPciBrdDynLib::GetRootBuses(uint32_t a_Session, uint8_t* a_pBuses, uint32_t* a_pCount) {
    return forward(m_pfGetRootBuses, a_Session, a_pBuses, a_pCount);
}

int32_t cPciBrdDynLib::GetBridgeAddress(uint32_t a_Session, uint32_t a_Bridge, uint8_t* a_pBus,
                                        uint8_t* a_pDevice, uint8_t* a_pFunction) {
    return forward(m_pfGetBridgeAddress, a_Session, a_Bridge, a_pBus, a_pDevice, a_pFunction);
}

int32_t cPciBrdDynLib::GetBridgeSlotPath(uint32_t a_Session, uint32_t a_Bridge,
                                         cSlotPath& a_rSlotPath) {
    if (m_pfGetBridgeSlotPath == nullptr) {
        return kEntryPointMissing;
    }
    uint32_t l_size = 0;
    // The null buffer with size 0 asks only for the length, so kBufferTooSmall is the expected
    // answer here. Anything else, 0 included, ends the method with a_rSlotPath untouched.
    int32_t l_result = m_pfGetBridgeSlotPath(a_Session, a_Bridge, nullptr, &l_size);
    if (l_result != kBufferTooSmall) {
        return l_result;
    }
    nQZQUOBES100::tStatus l_private;
    qzwrapper::tSizedBuffer<char> l_buffer;
    if (!l_buffer.allocate(l_size, &l_private)) {
        return l_private.code;
    }
    // l_size now carries the buffer's capacity in: if the first call set it to 12, 12 is what was
    // allocated and what is passed here. Only a negative result stops; a positive one gives way to
    // the parse's code.
    l_result = m_pfGetBridgeSlotPath(a_Session, a_Bridge, l_buffer.data(), &l_size);
    if (l_result < 0) {
        return l_result;
    }
    // Running out of memory while the text is built or parsed becomes a code, so callers handle it
    // like the other results of this method.
    try {
        a_rSlotPath.parse(l_buffer.text().c_str(), &l_private);
    } catch (const std::bad_alloc&) {
        return qzquobeerr_memoryFull;
    }
    return l_private.code;
}

int32_t cPciBrdDynLib::GetBridgeIds(uint32_t a_Session, uint32_t a_Bridge, uint16_t* a_pVendorId,
                                    uint16_t* a_pDeviceId, uint16_t* a_pSubsystemVendorId,
                                    uint16_t* a_pSubsystemId) {
    return forward(m_pfGetBridgeIds, a_Session, a_Bridge, a_pVendorId, a_pDeviceId,
                   a_pSubsystemVendorId, a_pSubsystemId);
}

int32_t cPciBrdDynLib::SetAttributeU32(uint32_t a_Session, uint32_t a_Bridge,
                                       uint32_t a_AttributeId, uint32_t a_Value) {
    return forward(m_pfSetAttributeU32, a_Session, a_Bridge, a_AttributeId, a_Value);
}

int32_t cPciBrdDynLib::GetAttributeU32(uint32_t a_Session, uint32_t a_Bridge,
                                       uint32_t a_AttributeId, uint32_t* a_pValue) {
    return forward(m_pfGetAttributeU32, a_Session, a_Bridge, a_AttributeId, a_pValue);
}

int32_t cPciBrdDynLib::OpenBridge(uint32_t a_Session, uint32_t a_Bridge) {
    return forward(m_pfOpenBridge, a_Session, a_Bridge);
}

int32_t cPciBrdDynLib::CloseBridge(uint32_t a_Session, uint32_t a_Bridge) {
    // Answers 0 without an entry point for the same reason as CloseSession.
    return m_pfCloseBridge != nullptr ? m_pfCloseBridge(a_Session, a_Bridge) : 0;
}

int32_t cPciBrdDynLib::EepromUpdate(uint32_t a_Session, uint32_t a_Bridge, uint16_t a_VendorId,
                                    uint16_t a_DeviceId, uint32_t a_AlwaysOverwrite,
                                    uint32_t a_UpdateMethod, uint32_t a_ByteCount,
                                    const uint8_t* a_pImage) {
    return forward(m_pfEepromUpdate, a_Session, a_Bridge, a_VendorId, a_DeviceId, a_AlwaysOverwrite,
                   a_UpdateMethod, a_ByteCount, a_pImage);
}

} // namespace nQzPciBrdWrapper_15_0
