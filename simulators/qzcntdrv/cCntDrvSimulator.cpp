/*
 * Answers the controller driver's calls from values held in the simulation core. Each public
 * method hands its body to callEntry(); attribute bodies go on to read() or write(), which turn
 * the session into an item handle through controllerOf(). Session 0 needs no opening and leads to
 * item 0, while openController() ties a new session to the first controller listed. m_sessions
 * keeps that tie, and m_lock guards only this map, so it is not held during calls into the core.
 */
#include "simulators/qzcntdrv/cCntDrvSimulator.h"

#include "simulators/qzsimctl/qzsimcore.h"

#include <cstring>

namespace qzsim {

namespace {

const char* const kSession = "session";
// Bounds what one firmware image may ask to copy.
constexpr uint64_t kMaxImageSize = uint64_t(256) << 20;

int32_t resultValue(uint64_t a_item, const char* a_key) {
    tValue l_value;
    // An absent value counts as 0, which callers treat as success. The cast brings negative codes
    // back: 0xFFFFFFFF from asU32() becomes -1.
    return getValue(kCntDrvLibrary, a_item, a_key, l_value) ? static_cast<int32_t>(l_value.asU32())
                                                            : 0;
}

} // namespace

cCntDrvSimulator::cCntDrvSimulator() {
    // An exported function's address lets modulePath() find the module that holds this code.
    libraryLoaded(kCntDrvLibrary, modulePath(reinterpret_cast<void*>(&QZCNTDRV_openController)));
}

cCntDrvSimulator::~cCntDrvSimulator() {
    libraryUnloaded(kCntDrvLibrary, modulePath(reinterpret_cast<void*>(&QZCNTDRV_openController)));
}

int32_t cCntDrvSimulator::controllerOf(uint64_t a_session, uint64_t& a_rItem) {
    // Cleared first, so an unknown session leaves the caller with item 0 and not with an old
    // handle.
    a_rItem = 0;
    // Session 0 is accepted without a lookup. Calls that need a real controller must therefore
    // test for item 0 themselves, as updateFirmware() and selfTest() do.
    if (a_session == 0) {
        return kQzCntDrvSuccess;
    }
    {
        // The inner block ends the lock before findItem(), so the core is not called with m_lock
        // held.
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        if (l_it == m_sessions.end()) {
            return kQzCntDrvErrInvalidSession;
        }
        a_rItem = l_it->second;
    }
    tItem l_item;
    // Asked on each call, because the controller may have gone since the session was opened.
    // a_rItem is already set by then, so it means something only with a success code.
    return findItem(kCntDrvLibrary, a_rItem, l_item) ? kQzCntDrvSuccess : kQzCntDrvErrNoController;
}

int32_t cCntDrvSimulator::read(uint64_t a_session, uint32_t a_id, uint32_t a_type,
                               tValue& a_rValue) {
    uint64_t l_item = 0;
    if (const int32_t l_result = controllerOf(a_session, l_item)) {
        return l_result;
    }
    if (!getValue(kCntDrvLibrary, l_item, attributeKey(a_id), a_rValue)) {
        return kQzCntDrvErrAttributeNotFound;
    }
    // Nothing is converted: a stored i32 is refused to a u32 getter. The comparison relies on
    // tType and the kQzSim type constants having the same numbers. a_rValue is filled even on a
    // mismatch, so callers check the code first.
    return static_cast<uint32_t>(a_rValue.type()) == a_type ? kQzCntDrvSuccess
                                                            : kQzCntDrvErrWrongType;
}

int32_t cCntDrvSimulator::write(uint64_t a_session, uint32_t a_id, const tValue& a_value) {
    uint64_t l_item = 0;
    if (const int32_t l_result = controllerOf(a_session, l_item)) {
        return l_result;
    }
    const std::string l_key = attributeKey(a_id);
    tValue l_old;
    // An existing value fixes the attribute's type. One without a value passes this test, so a
    // write may create it with the type given.
    if (getValue(kCntDrvLibrary, l_item, l_key, l_old) && l_old.type() != a_value.type()) {
        return kQzCntDrvErrWrongType;
    }
    // Whatever reason the core has for refusing the value, the caller sees
    // kQzCntDrvErrAttributeNotFound.
    return setValue(kCntDrvLibrary, l_item, l_key, a_value) == kQzSimOk
               ? kQzCntDrvSuccess
               : kQzCntDrvErrAttributeNotFound;
}

int32_t cCntDrvSimulator::openController(uint64_t* a_pSession) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_openController", 0, 0,
                     [&](tCall& a_rCall) -> int32_t {
                         if (a_pSession == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         const std::vector<tItem> l_controllers = items(kCntDrvLibrary);
                         // Must come before front() below, which needs at least one element.
                         if (l_controllers.empty()) {
                             return kQzCntDrvErrNoController;
                         }
                         // Opened only after both checks, so a failed open leaves no handle
                         // behind.
                         const uint64_t l_session = openHandle(kCntDrvLibrary, kSession);
                         // The call started with session 0; this gives the journal the new handle.
                         a_rCall.setHandle(l_session);
                         {
                             std::lock_guard l_guard(m_lock);
                             // Keeps the controller's handle and not its place in the list, so the
                             // session stays with it if the list changes later.
                             m_sessions.emplace(l_session, l_controllers.front().handle);
                         }
                         *a_pSession = l_session;
                         return kQzCntDrvSuccess;
                     });
}

int32_t cCntDrvSimulator::closeController(uint64_t a_session) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_closeController", a_session, 0,
                     [&](tCall&) -> int32_t {
                         {
                             std::lock_guard l_guard(m_lock);
                             // erase() also settles a race: if two threads close the same session,
                             // one gets 0 here and closeHandle() runs once.
                             if (m_sessions.erase(a_session) == 0) {
                                 return kQzCntDrvErrInvalidSession;
                             }
                         }
                         // Runs after the block above has released m_lock.
                         closeHandle(kCntDrvLibrary, a_session);
                         return kQzCntDrvSuccess;
                     });
}

int32_t cCntDrvSimulator::getText(uint64_t a_session, uint32_t a_id, char* a_buffer,
                                  uint64_t* a_pSize) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_getAttributeUTF8", a_session, a_id,
                     [&](tCall&) -> int32_t {
                         if (a_pSize == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         tValue l_value;
                         if (const int32_t l_result = read(a_session, a_id, kQzSimText, l_value)) {
                             return l_result;
                         }
                         const std::string& l_text = l_value.data();
                         const uint64_t l_needed = l_text.size() + 1;
                         // *a_pSize is compared here, before the next line replaces it. The count
                         // includes the terminator: "v1.2" needs 5, so a size of 4 does not fit.
                         const bool l_fits = a_buffer != nullptr && *a_pSize >= l_needed;
                         *a_pSize = l_needed;
                         // Nothing is copied unless all of it fits. A null buffer takes this path
                         // too and so serves to ask for the size.
                         if (!l_fits) {
                             return kQzCntDrvErrBufferTooSmall;
                         }
                         // c_str() ends with a terminator, which l_needed already counts.
                         std::memcpy(a_buffer, l_text.c_str(), l_needed);
                         return kQzCntDrvSuccess;
                     });
}

int32_t cCntDrvSimulator::getU32(uint64_t a_session, uint32_t a_id, uint32_t* a_pValue) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_getAttributeU32", a_session, a_id,
                     [&](tCall&) -> int32_t {
                         tValue l_value;
                         // A null pointer is refused before the session is looked at, so it wins
                         // over an unknown session.
                         if (a_pValue == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         const int32_t l_result = read(a_session, a_id, kQzSimU32, l_value);
                         // On failure the caller's variable keeps its old value.
                         if (l_result == kQzCntDrvSuccess) {
                             *a_pValue = l_value.asU32();
                         }
                         return l_result;
                     });
}

int32_t cCntDrvSimulator::getI32(uint64_t a_session, uint32_t a_id, int32_t* a_pValue) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_getAttributeI32", a_session, a_id,
                     [&](tCall&) -> int32_t {
                         tValue l_value;
                         if (a_pValue == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         const int32_t l_result = read(a_session, a_id, kQzSimI32, l_value);
                         // The value is fetched as unsigned bits and cast back, so 0xFFFFFFFE
                         // becomes -2.
                         if (l_result == kQzCntDrvSuccess) {
                             *a_pValue = static_cast<int32_t>(l_value.asU32());
                         }
                         return l_result;
                     });
}

int32_t cCntDrvSimulator::getDouble(uint64_t a_session, uint32_t a_id, double* a_pValue) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_getAttributeDBL", a_session, a_id,
                     [&](tCall&) -> int32_t {
                         tValue l_value;
                         if (a_pValue == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         // Only a stored double will do; a whole number stored as u32 gives
                         // kQzCntDrvErrWrongType.
                         const int32_t l_result = read(a_session, a_id, kQzSimDouble, l_value);
                         if (l_result == kQzCntDrvSuccess) {
                             *a_pValue = l_value.asDouble();
                         }
                         return l_result;
                     });
}

int32_t cCntDrvSimulator::setText(uint64_t a_session, uint32_t a_id, const char* a_value) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_setAttributeUTF8", a_session, a_id,
                     [&](tCall&) -> int32_t {
                         // Tested before tValue::text() is given the pointer.
                         if (a_value == nullptr) {
                             return kQzCntDrvErrInvalidArgument;
                         }
                         return write(a_session, a_id, tValue::text(a_value));
                     });
}

int32_t cCntDrvSimulator::setU32(uint64_t a_session, uint32_t a_id, uint32_t a_value) {
    // An attribute already stored as i32 is refused, although it has the same width.
    return callEntry(kCntDrvLibrary, "QZCNTDRV_setAttributeU32", a_session, a_id,
                     [&](tCall&) { return write(a_session, a_id, tValue::u32(a_value)); });
}

int32_t cCntDrvSimulator::updateFirmware(uint64_t a_session, const void* a_pImage, uint64_t a_size,
                                         uint32_t a_flags) {
    return callEntry(
        kCntDrvLibrary, "QZCNTDRV_updateFirmware2", a_session, a_flags, [&](tCall&) -> int32_t {
            uint64_t l_item = 0;
            if (const int32_t l_result = controllerOf(a_session, l_item)) {
                return l_result;
            }
            // Session 0 passed controllerOf(), but an image has to go to a controller.
            if (l_item == 0) {
                return kQzCntDrvErrInvalidSession;
            }
            // A nonzero configured result ends the call before the image is examined, and nothing
            // is stored.
            if (const int32_t l_configured = resultValue(l_item, "updateFirmwareResult")) {
                return l_configured;
            }
            // The limit itself is allowed: 268435456 bytes pass and one more is refused.
            if (a_pImage == nullptr || a_size == 0 || a_size > kMaxImageSize) {
                return kQzCntDrvErrInvalidArgument;
            }
            setValue(kCntDrvLibrary, l_item, "firmware",
                     tValue::bytes(std::string_view(static_cast<const char*>(a_pImage), a_size)));
            // Stored beside the image, so both values describe the same update; the next
            // successful one replaces them.
            setValue(kCntDrvLibrary, l_item, "firmwareFlags", tValue::u32(a_flags));
            return kQzCntDrvSuccess;
        });
}

int32_t cCntDrvSimulator::selfTest(uint64_t a_session, uint32_t a_type) {
    return callEntry(kCntDrvLibrary, "QZCNTDRV_performSelfTest", a_session, a_type,
                     [&](tCall&) -> int32_t {
                         uint64_t l_item = 0;
                         if (const int32_t l_result = controllerOf(a_session, l_item)) {
                             return l_result;
                         }
                         // As for firmware, a self-test needs a real controller, so session 0 is
                         // refused.
                         if (l_item == 0) {
                             return kQzCntDrvErrInvalidSession;
                         }
                         // a_type goes only to callEntry(); the result is the same for each test
                         // type, and 0 when none is configured.
                         return resultValue(l_item, "selfTestResult");
                     });
}

} // namespace qzsim
