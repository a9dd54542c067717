// The PXI configuration library "qzpxicfgapi.dll": items, attributes and change notifications.
//
// One wrapper holds the library's session. The system cache makes it (shared, one allocation),
// calls Initialize once and hands it to every hardware object. The wrapper holds no lock: its
// operations may run on several threads at once, and notifications arrive on the library's own
// threads through notificationTrampoline.
#pragma once

#include "deps/include/qzpxicfgapi.h"
#include "deps/wrapper/callSite.h"
#include "deps/wrapper/sizeQuery.h"
#include "foundation/dynlib/qzdynlib.h"
#include "foundation/status/tStatus.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace nQzPxiCfgWrapper {

// The records exchanged with the library; their layout is the library's.
using tCfgApiNotification = ::tQzPxiCfgApiNotification;
using tCfgApiNotificationFilter = ::tQzPxiCfgApiNotificationFilter;

static_assert(offsetof(tCfgApiNotification, kind) == 0);
static_assert(offsetof(tCfgApiNotification, item) == 8);
static_assert(offsetof(tCfgApiNotification, itemTypeFlags) == 16);
static_assert(offsetof(tCfgApiNotificationFilter, item) == 0);
static_assert(offsetof(tCfgApiNotificationFilter, itemTypeMask) == 8);
static_assert(offsetof(tCfgApiNotificationFilter, reserved) == 12);
static_assert(sizeof(tCfgApiNotificationFilter) == 16);

// Receives the notifications of a registration, on the library's thread; the record is valid
// during the call only.
class iNotificationHandler {
public:
    virtual ~iNotificationHandler() = default;
    virtual void onNotification(const tCfgApiNotification* a_pNotification) = 0;
};

class cCfgApiWrapper {
public:
    // Every operation reports this at its first line when there is no session: the library is
    // missing, lacks an entry point or was not initialised.
    static constexpr int32_t kNoSession = kQzPxiCfgApiErrNoSession;

    // Loads the library and resolves its 21 entry points; a failure (-52005 with the loader's
    // place) goes into the status and leaves the wrapper without a session.
    explicit cCfgApiWrapper(nQZQUOBES100::tStatus* a_pStatus);
    // Finalizes the session when there is one, then unloads the library.
    ~cCfgApiWrapper();
    cCfgApiWrapper(const cCfgApiWrapper&) = delete;
    cCfgApiWrapper& operator=(const cCfgApiWrapper&) = delete;

    // Opens the library session; called once, by the wrapper's creator, before the wrapper is
    // shared. Without a fully loaded library: -313041.
    void Initialize(nQZQUOBES100::tStatus* a_pStatus);

    // Each operation below does nothing when the status holds an error, reports -313041 at its
    // first line without a session, and otherwise the library's result at its second.
    void ReenumerateSystem(nQZQUOBES100::tStatus* a_pStatus);
    void FlushNotificationQueue(nQZQUOBES100::tStatus* a_pStatus);

    // The library identifies a registration by kind, filter values (a null filter is another
    // registration than any filter), callback and handler, and keeps its own copy of the filter,
    // so both ends may pass a record of their own stack. A handler unregisters with the same
    // arguments before it is destroyed; once Unregister returns, no callback of that
    // registration runs.
    void RegisterNotificationHandler(uint32_t a_Kind, const tCfgApiNotificationFilter* a_pFilter,
                                     iNotificationHandler* a_pHandler,
                                     nQZQUOBES100::tStatus* a_pStatus);
    void UnregisterNotificationHandler(uint32_t a_Kind, const tCfgApiNotificationFilter* a_pFilter,
                                       iNotificationHandler* a_pHandler,
                                       nQZQUOBES100::tStatus* a_pStatus);

    // Appends the items whose type flags meet a_ItemTypeFlags, in the library's order.
    void GetComponentList(uint32_t a_ItemTypeFlags, std::vector<uint64_t>& a_rItems,
                          nQZQUOBES100::tStatus* a_pStatus);

    void GetControllerFromChassis(uint64_t a_Chassis, uint64_t& a_rController,
                                  nQZQUOBES100::tStatus* a_pStatus);
    void GetDeviceBusDevFunc(uint64_t a_Item, uint8_t& a_rBus, uint8_t& a_rDevice,
                             uint8_t& a_rFunction, nQZQUOBES100::tStatus* a_pStatus);
    void GetContainingChassis(uint64_t a_Item, uint64_t& a_rChassis,
                              nQZQUOBES100::tStatus* a_pStatus);
    void IdentifyPxi1Chassis(uint64_t a_Chassis, const std::string& a_Vendor,
                             const std::string& a_Model, nQZQUOBES100::tStatus* a_pStatus);

    // A 4-byte or 8-byte value of an item (the two widths report at different lines).
    template <class tValue>
    void GetAttribute(uint64_t a_Item, uint32_t a_AttributeId, tValue& a_rValue,
                      nQZQUOBES100::tStatus* a_pStatus);
    // The same for the system (item 0).
    template <class tValue>
    void GetSystemAttribute(uint32_t a_AttributeId, tValue& a_rValue,
                            nQZQUOBES100::tStatus* a_pStatus);
    // A text attribute, up to its first NUL; a_rValue is changed only on success.
    void GetAttributeString(uint64_t a_Item, uint32_t a_AttributeId, std::string& a_rValue,
                            nQZQUOBES100::tStatus* a_pStatus);
    // Passes the value's address; the library reads it as the attribute's type.
    template <class tValue>
    void SetAttribute(uint64_t a_Item, uint32_t a_AttributeId, const tValue& a_Value,
                      nQZQUOBES100::tStatus* a_pStatus);

    // The callback given to the library: hands the record to the iNotificationHandler that was
    // registered as context, on the calling thread, and nothing more. An exception of the
    // handler never reaches the library: the notification is dropped and a trace line says so.
    static void notificationTrampoline(tCfgApiNotification* a_pNotification,
                                       void* a_pContext) noexcept;

private:
    struct tLines {
        uint32_t noSession;
        uint32_t call;
    };
    static constexpr const char* kFile = "cfgapi\\ccfgapiwrapper";
    static constexpr uint32_t kInitializeLine = 91;
    static constexpr tLines kReenumerateSystem = {120, 127};
    static constexpr tLines kRegister = {185, 198};
    static constexpr tLines kUnregister = {257, 270};
    static constexpr tLines kFlush = {289, 296};
    static constexpr tLines kComponentList = {349, 394};
    static constexpr uint32_t kComponentListCopyLine = 409;
    static constexpr tLines kControllerFromChassis = {574, 585};
    static constexpr tLines kBusDevFunc = {608, 621};
    static constexpr tLines kContainingChassis = {701, 712};
    static constexpr tLines kIdentifyPxi1Chassis = {734, 746};
    static constexpr tLines kAttribute4 = {931, 946};
    static constexpr tLines kSetAttribute = {968, 980};
    static constexpr tLines kSystemAttribute = {1002, 1017};
    static constexpr tLines kAttributeString = {1144, 1182};
    static constexpr uint32_t kAttributeStringCopyLine = 1195;
    static constexpr tLines kAttribute8 = {1253, 1268};

    static constexpr tQzStatusLocation at(uint32_t a_Line) {
        return qzwrapper::site(kFile, a_Line);
    }

    // True when the library may be called: no error held and a session (else -313041 at the
    // no-session line).
    bool canCall(nQZQUOBES100::tStatus* a_pStatus, const tLines& a_Lines) const;

    // The library's size query: a call with an empty buffer, repeated with a buffer of the
    // reported count while the answer is -313032 (a bounded number of rounds); the last answer
    // is reported at the call line. True when the buffer holds a result to copy out.
    template <class tElement, class tCall>
    bool fetch(const tLines& a_Lines, tCall&& a_Call, qzwrapper::tSizedBuffer<tElement>& a_rBuffer,
               uint32_t& a_rCount, nQZQUOBES100::tStatus* a_pStatus);

    // The entry points in resolution order.
    auto entries();

    uint64_t m_Session = 0;
    qzdynlib::tModuleHandle m_Module = nullptr;
    tQzPxiCfgApi_Initialize m_pfInitialize = nullptr;
    tQzPxiCfgApi_Finalize m_pfFinalize = nullptr;
    tQzPxiCfgApi_ReenumerateSystem m_pfReenumerateSystem = nullptr;
    tQzPxiCfgApi_RegisterNotificationHandler m_pfRegisterNotificationHandler = nullptr;
    tQzPxiCfgApi_UnregisterNotificationHandler m_pfUnregisterNotificationHandler = nullptr;
    tQzPxiCfgApi_FlushNotificationQueue m_pfFlushNotificationQueue = nullptr;
    tQzPxiCfgApi_GetComponentCount m_pfGetComponentCount = nullptr;
    tQzPxiCfgApi_GetComponentList m_pfGetComponentList = nullptr;
    tQzPxiCfgApi_GetChassisOrControllerRoot m_pfGetChassisOrControllerRoot = nullptr;
    tQzPxiCfgApi_GetController m_pfGetController = nullptr;
    tQzPxiCfgApi_GetControllerFromChassis m_pfGetControllerFromChassis = nullptr;
    tQzPxiCfgApi_GetDeviceBusDevFunc m_pfGetDeviceBusDevFunc = nullptr;
    tQzPxiCfgApi_GetChassis m_pfGetChassis = nullptr;
    tQzPxiCfgApi_GetContainingChassis m_pfGetContainingChassis = nullptr;
    tQzPxiCfgApi_IdentifyPxi1Chassis m_pfIdentifyPxi1Chassis = nullptr;
    tQzPxiCfgApi_GetContainedPeripherals m_pfGetContainedPeripherals = nullptr;
    tQzPxiCfgApi_GetChassisBusList m_pfGetChassisBusList = nullptr;
    tQzPxiCfgApi_GetAttribute m_pfGetAttribute = nullptr;
    tQzPxiCfgApi_SetAttribute m_pfSetAttribute = nullptr;
    tQzPxiCfgApi_GetLastStatus m_pfGetLastStatus = nullptr;
    tQzPxiCfgApi_ClearStatus m_pfClearStatus = nullptr;
};

inline bool cCfgApiWrapper::canCall(nQZQUOBES100::tStatus* a_pStatus, const tLines& a_Lines) const {
    if (a_pStatus->isError()) {
        return false;
    }
    if (m_Session == 0) {
        qzwrapper::report(a_pStatus, kNoSession, at(a_Lines.noSession));
        return false;
    }
    return true;
}

template <class tElement, class tCall>
bool cCfgApiWrapper::fetch(const tLines& a_Lines, tCall&& a_Call,
                           qzwrapper::tSizedBuffer<tElement>& a_rBuffer, uint32_t& a_rCount,
                           nQZQUOBES100::tStatus* a_pStatus) {
    if (!canCall(a_pStatus, a_Lines) || !a_rBuffer.allocate(0, a_pStatus)) {
        return false;
    }
    const int32_t l_result = qzwrapper::fetchRepeating(a_Call, kQzPxiCfgApiErrBufferTooSmall,
                                                       a_rBuffer, a_rCount, a_pStatus);
    qzwrapper::report(a_pStatus, l_result, at(a_Lines.call));
    return !a_pStatus->isError();
}

inline void cCfgApiWrapper::ReenumerateSystem(nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kReenumerateSystem)) {
        qzwrapper::report(a_pStatus, m_pfReenumerateSystem(m_Session), at(kReenumerateSystem.call));
    }
}

inline void cCfgApiWrapper::FlushNotificationQueue(nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kFlush)) {
        qzwrapper::report(a_pStatus, m_pfFlushNotificationQueue(m_Session), at(kFlush.call));
    }
}

inline void cCfgApiWrapper::RegisterNotificationHandler(uint32_t a_Kind,
                                                        const tCfgApiNotificationFilter* a_pFilter,
                                                        iNotificationHandler* a_pHandler,
                                                        nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kRegister)) {
        qzwrapper::report(a_pStatus,
                          m_pfRegisterNotificationHandler(m_Session, a_Kind, a_pFilter,
                                                          &notificationTrampoline, a_pHandler),
                          at(kRegister.call));
    }
}

inline void cCfgApiWrapper::UnregisterNotificationHandler(
    uint32_t a_Kind, const tCfgApiNotificationFilter* a_pFilter, iNotificationHandler* a_pHandler,
    nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kUnregister)) {
        qzwrapper::report(a_pStatus,
                          m_pfUnregisterNotificationHandler(m_Session, a_Kind, a_pFilter,
                                                            &notificationTrampoline, a_pHandler),
                          at(kUnregister.call));
    }
}

inline void cCfgApiWrapper::GetComponentList(uint32_t a_ItemTypeFlags,
                                             std::vector<uint64_t>& a_rItems,
                                             nQZQUOBES100::tStatus* a_pStatus) {
    qzwrapper::tSizedBuffer<uint64_t> l_buffer;
    uint32_t l_count = 0;
    const bool l_fetched = fetch(
        kComponentList,
        [&](uint64_t* a_pItems, uint32_t* a_pCount) {
            return m_pfGetComponentList(m_Session, a_ItemTypeFlags, a_pItems, a_pCount);
        },
        l_buffer, l_count, a_pStatus);
    if (!l_fetched) {
        return;
    }
    const size_t l_filled = l_buffer.filled(l_count);
    try {
        for (size_t l_index = 0; l_index < l_filled; ++l_index) {
            a_rItems.push_back(l_buffer.data()[l_index]);
        }
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, at(kComponentListCopyLine));
    }
}

inline void cCfgApiWrapper::GetControllerFromChassis(uint64_t a_Chassis, uint64_t& a_rController,
                                                     nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kControllerFromChassis)) {
        qzwrapper::report(a_pStatus,
                          m_pfGetControllerFromChassis(m_Session, a_Chassis, &a_rController),
                          at(kControllerFromChassis.call));
    }
}

inline void cCfgApiWrapper::GetDeviceBusDevFunc(uint64_t a_Item, uint8_t& a_rBus,
                                                uint8_t& a_rDevice, uint8_t& a_rFunction,
                                                nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kBusDevFunc)) {
        qzwrapper::report(
            a_pStatus,
            m_pfGetDeviceBusDevFunc(m_Session, a_Item, &a_rBus, &a_rDevice, &a_rFunction),
            at(kBusDevFunc.call));
    }
}

inline void cCfgApiWrapper::GetContainingChassis(uint64_t a_Item, uint64_t& a_rChassis,
                                                 nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kContainingChassis)) {
        qzwrapper::report(a_pStatus, m_pfGetContainingChassis(m_Session, a_Item, &a_rChassis),
                          at(kContainingChassis.call));
    }
}

inline void cCfgApiWrapper::IdentifyPxi1Chassis(uint64_t a_Chassis, const std::string& a_Vendor,
                                                const std::string& a_Model,
                                                nQZQUOBES100::tStatus* a_pStatus) {
    if (canCall(a_pStatus, kIdentifyPxi1Chassis)) {
        qzwrapper::report(
            a_pStatus,
            m_pfIdentifyPxi1Chassis(m_Session, a_Chassis, a_Vendor.c_str(), a_Model.c_str()),
            at(kIdentifyPxi1Chassis.call));
    }
}

template <class tValue>
void cCfgApiWrapper::GetAttribute(uint64_t a_Item, uint32_t a_AttributeId, tValue& a_rValue,
                                  nQZQUOBES100::tStatus* a_pStatus) {
    static_assert(std::is_trivially_copyable_v<tValue> &&
                      (sizeof(tValue) == 4 || sizeof(tValue) == 8),
                  "attribute values are of 4 or 8 bytes");
    constexpr const tLines& l_lines = sizeof(tValue) == 8 ? kAttribute8 : kAttribute4;
    if (canCall(a_pStatus, l_lines)) {
        uint32_t l_size = sizeof(tValue);
        qzwrapper::report(a_pStatus,
                          m_pfGetAttribute(m_Session, a_Item, a_AttributeId, &a_rValue, &l_size),
                          at(l_lines.call));
    }
}

template <class tValue>
void cCfgApiWrapper::GetSystemAttribute(uint32_t a_AttributeId, tValue& a_rValue,
                                        nQZQUOBES100::tStatus* a_pStatus) {
    static_assert(std::is_trivially_copyable_v<tValue> &&
                      (sizeof(tValue) == 4 || sizeof(tValue) == 8),
                  "attribute values are of 4 or 8 bytes");
    if (canCall(a_pStatus, kSystemAttribute)) {
        uint32_t l_size = sizeof(tValue);
        qzwrapper::report(a_pStatus,
                          m_pfGetAttribute(m_Session, 0, a_AttributeId, &a_rValue, &l_size),
                          at(kSystemAttribute.call));
    }
}

inline void cCfgApiWrapper::GetAttributeString(uint64_t a_Item, uint32_t a_AttributeId,
                                               std::string& a_rValue,
                                               nQZQUOBES100::tStatus* a_pStatus) {
    qzwrapper::tSizedBuffer<char> l_buffer;
    uint32_t l_size = 0;
    const bool l_fetched = fetch(
        kAttributeString,
        [&](char* a_pText, uint32_t* a_pSize) {
            return m_pfGetAttribute(m_Session, a_Item, a_AttributeId, a_pText, a_pSize);
        },
        l_buffer, l_size, a_pStatus);
    if (!l_fetched) {
        return;
    }
    try {
        a_rValue = l_buffer.text();
    } catch (const std::bad_alloc&) {
        qzwrapper::report(a_pStatus, qzquobeerr_memoryFull, at(kAttributeStringCopyLine));
    }
}

template <class tValue>
void cCfgApiWrapper::SetAttribute(uint64_t a_Item, uint32_t a_AttributeId, const tValue& a_Value,
                                  nQZQUOBES100::tStatus* a_pStatus) {
    static_assert(!std::is_pointer_v<tValue>, "pass the value, not a pointer to it");
    if (canCall(a_pStatus, kSetAttribute)) {
        qzwrapper::report(a_pStatus, m_pfSetAttribute(m_Session, a_Item, a_AttributeId, &a_Value),
                          at(kSetAttribute.call));
    }
}

} // namespace nQzPxiCfgWrapper
