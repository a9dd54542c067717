/*
 * Plays a device-control library: sessions on chassis, rem and pnp resources, attributes, firmware
 * updates, self-tests, GPIO, I2C and notifications. Each public method runs through call(), which
 * journals it, lets a configured fault answer instead, or runs its body under m_lock. open()
 * creates the session that findSession later looks up, and findUpdate and findAttribute build on
 * that. Results and device state are named values of the session's item in the simulator core.
 * startUpdate must precede updateFirmware and completeUpdate in the same session. notifyHook fills
 * the sessions' queues and wakes waitForNotification, which gives up the lock while it sleeps.
 */
#include "simulators/qzpxivantor/cVantorSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace qzsim {

namespace {

// The name becomes the kind under which open() registers the session's handle.
const char* kindName(cVantorSimulator::tKind a_kind) {
    switch (a_kind) {
    case cVantorSimulator::kChassis:
        return "chassis";
    case cVantorSimulator::kRem:
        return "rem";
    default:
        return "pnp";
    }
}

// A named value of the device as a result code (a_default when absent).
int32_t scriptedCode(uint64_t a_item, const char* a_name) {
    // An absent value counts as success, so a device that scripts nothing lets the operation
    // succeed.
    tValue l_value;
    return getValue(kVantorLibrary, a_item, a_name, l_value) ? static_cast<int32_t>(l_value.asI64())
                                                             : kQzPxiVantorSuccess;
}

// Builds parts of value names and journal details. The colon keeps pairs apart that would
// otherwise run together: 1 and 23 give "1:23", 12 and 3 give "12:3".
std::string joined(uint32_t a_a, uint32_t a_b) {
    return std::to_string(a_a) + ":" + std::to_string(a_b);
}

} // namespace

cVantorSimulator::cVantorSimulator() {
    libraryLoaded(kVantorLibrary, modulePath(reinterpret_cast<void*>(&QZPXIVANTOR_openChassis)));
    // From here on notifications can reach this object, through the context pointer that
    // notifyHook casts back.
    setNotifyHook(kVantorLibrary, &cVantorSimulator::notifyHook, this);
}

cVantorSimulator::~cVantorSimulator() {
    // Taken away first, because the registered hook holds this object's address.
    setNotifyHook(kVantorLibrary, nullptr, nullptr);
    {
        // The flag changes under m_lock, so a waiter that has just seen it false is already asleep
        // when notify_all comes and cannot miss it.
        std::lock_guard l_guard(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    libraryUnloaded(kVantorLibrary, modulePath(reinterpret_cast<void*>(&QZPXIVANTOR_openChassis)));
}

// Holds a unique_lock and passes it to the body, because waitForNotification must release it while
// it sleeps; the other bodies ignore it. A faulted call takes no lock and runs no body. Bodies
// must not call another public method, which would lock the same mutex again.
template <typename tBody>
int32_t cVantorSimulator::call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute,
                               tBody a_body) {
    tCall l_call(kVantorLibrary, a_entry, a_handle, a_attribute);
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::unique_lock l_lock(m_lock);
    return l_call.finish(a_body(l_call, l_lock));
}

// Turns a handle into its session; a_device refuses pnp sessions, which have no device behind
// them. The pointer is set only on success and points into m_sessions, so it may be used only
// under m_lock and until that session is erased.
int32_t cVantorSimulator::findSession(uint64_t a_session, bool a_device, tSession** a_ppSession) {
    const auto l_it = m_sessions.find(a_session);
    if (l_it == m_sessions.end()) {
        return kQzPxiVantorErrInvalidSession;
    }
    tSession& l_session = l_it->second;
    tItem l_item;
    // A pnp session was opened without an item, so there is none to look for. For the others a
    // removed item fails the call, but the session itself remains and can still be closed.
    if (l_session.kind != kPnp && !findItem(kVantorLibrary, l_session.item, l_item)) {
        return kQzPxiVantorErrResourceNotFound;
    }
    if (a_device && l_session.kind == kPnp) {
        return kQzPxiVantorErrNotSupported;
    }
    *a_ppSession = &l_session;
    return kQzPxiVantorSuccess;
}

// Tells whether this session owns the update of its device. If session 7 started it, session 9 on
// the same device gets the in-progress code; if nobody did, both get the not-started code.
int32_t cVantorSimulator::findUpdate(uint64_t a_session, tSession** a_ppSession) {
    if (const int32_t l_result = findSession(a_session, true, a_ppSession)) {
        return l_result;
    }
    const auto l_it = m_updates.find((*a_ppSession)->item);
    if (l_it == m_updates.end()) {
        return kQzPxiVantorErrUpdateNotStarted;
    }
    return l_it->second == a_session ? kQzPxiVantorSuccess : kQzPxiVantorErrUpdateInProgress;
}

// Hands the item back along with the value, so that the setters can write to it without a second
// lookup. Pnp sessions are admitted here.
int32_t cVantorSimulator::findAttribute(uint64_t a_session, uint32_t a_id, tType a_type,
                                        uint64_t* a_pItem, tValue* a_pValue) {
    tSession* l_pSession = nullptr;
    if (const int32_t l_result = findSession(a_session, false, &l_pSession)) {
        return l_result;
    }
    *a_pItem = l_pSession->item;
    if (!getValue(kVantorLibrary, l_pSession->item, attributeKey(a_id), *a_pValue)) {
        return kQzPxiVantorErrAttributeNotFound;
    }
    // The types must match exactly. Since setters check through here as well, a write keeps the
    // attribute's type.
    return a_pValue->type() == a_type ? kQzPxiVantorSuccess : kQzPxiVantorErrWrongType;
}

// Queues the notification in every session it concerns: all of them for item 0, otherwise the pnp
// sessions and those opened on the item. Each session gets its own copy, so one reader takes
// nothing from another, and it is kept even if nobody is waiting yet.
int32_t cVantorSimulator::notifyHook(void* a_pContext, uint32_t a_type, uint64_t a_item) {
    cVantorSimulator& l_self = *static_cast<cVantorSimulator*>(a_pContext);
    {
        std::lock_guard l_guard(l_self.m_lock);
        for (auto& [l_handle, l_session] : l_self.m_sessions) {
            if (a_item == 0 || l_session.kind == kPnp || l_session.item == a_item) {
                l_session.notifications.push_back(a_type);
            }
        }
    }
    // Sent after the lock is released, so woken threads can take it. All are woken, because they
    // may wait on different sessions or with different masks.
    l_self.m_changed.notify_all();
    return kQzSimOk;
}

int32_t cVantorSimulator::open(const char* a_entry, tKind a_kind, const char* a_resourceName,
                               uint64_t* a_pSession) {
    return call(a_entry, 0, 0, [&](tCall& a_rCall, auto&) -> int32_t {
        // Only a pnp session may come without a resource name.
        if (a_pSession == nullptr || (a_kind != kPnp && a_resourceName == nullptr)) {
            return kQzPxiVantorErrInvalidArgument;
        }
        tSession l_session;
        l_session.kind = a_kind;
        if (a_kind != kPnp) {
            // Set before the search, so the journal also shows names that were not found.
            a_rCall.setDetail(a_resourceName);
            tItem l_item;
            // An item's flags hold its kind, so opening a rem by name as a chassis gives the same
            // code as an unknown name.
            if (!findItemByName(kVantorLibrary, a_resourceName, l_item) || l_item.flags != a_kind) {
                return kQzPxiVantorErrResourceNotFound;
            }
            l_session.item = l_item.handle;
        }
        // Opened after all checks, so a failed open leaves no handle; the journal entry, begun
        // with 0, then gets the new one.
        const uint64_t l_handle = openHandle(kVantorLibrary, kindName(a_kind));
        a_rCall.setHandle(l_handle);
        m_sessions.emplace(l_handle, std::move(l_session));
        *a_pSession = l_handle;
        return kQzPxiVantorSuccess;
    });
}

// Erases directly instead of going through findSession, so a session can be closed after its item
// has left the machine.
int32_t cVantorSimulator::close(uint64_t a_session) {
    const int32_t l_result = call("QZPXIVANTOR_close", a_session, 0, [&](tCall&, auto&) -> int32_t {
        if (m_sessions.erase(a_session) == 0) {
            return kQzPxiVantorErrInvalidSession;
        }
        // Gives up an update that this session had started. Otherwise the device would stay
        // claimed by a session that can no longer complete it, and every other session would be
        // refused.
        std::erase_if(m_updates,
                      [&](const auto& a_update) { return a_update.second == a_session; });
        closeHandle(kVantorLibrary, a_session);
        return kQzPxiVantorSuccess;
    });
    // Wakes threads waiting on this session, which then find it gone and return the
    // invalid-session code instead of sleeping on. Waiters of other sessions check their queues
    // and go back to sleep.
    m_changed.notify_all();
    return l_result;
}

int32_t cVantorSimulator::getText(uint64_t a_session, uint32_t a_id, char* a_buffer,
                                  uint32_t* a_pSize) {
    return call("QZPXIVANTOR_getAttributeUTF8", a_session, a_id, [&](tCall&, auto&) -> int32_t {
        uint64_t l_item = 0;
        tValue l_value;
        if (const int32_t l_result =
                findAttribute(a_session, a_id, tType::kText, &l_item, &l_value)) {
            return l_result;
        }
        if (a_pSize == nullptr) {
            return kQzPxiVantorErrInvalidArgument;
        }
        const std::string& l_text = l_value.data();
        // The size counts the terminator: "abc" needs 4. A null buffer or a size of 3 returns 4
        // and the too-small code, so a caller can ask for the size first.
        const uint32_t l_needed = static_cast<uint32_t>(l_text.size()) + 1;
        // Has to be decided before a_pSize is overwritten with the needed size.
        const bool l_fits = a_buffer != nullptr && *a_pSize >= l_needed;
        *a_pSize = l_needed;
        if (!l_fits) {
            return kQzPxiVantorErrBufferTooSmall;
        }
        std::memcpy(a_buffer, l_text.c_str(), l_needed);
        return kQzPxiVantorSuccess;
    });
}

// a_sizeWithNul must be exact: for "abc" only 4 is accepted. With 3 strnlen finds 3 where 2 is
// expected, with 5 it finds 3 where 4 is expected. It reads at most that many bytes, and 0 is
// refused before 1 is subtracted from it. A size of 1 with an empty text stores an empty text.
int32_t cVantorSimulator::setText(uint64_t a_session, uint32_t a_id, const char* a_text,
                                  uint32_t a_sizeWithNul) {
    return call("QZPXIVANTOR_setAttributeUTF8", a_session, a_id, [&](tCall&, auto&) -> int32_t {
        uint64_t l_item = 0;
        tValue l_value;
        if (const int32_t l_result =
                findAttribute(a_session, a_id, tType::kText, &l_item, &l_value)) {
            return l_result;
        }
        // The size must put the terminator right behind the text.
        if (a_text == nullptr || a_sizeWithNul == 0 ||
            ::strnlen(a_text, a_sizeWithNul) != a_sizeWithNul - 1) {
            return kQzPxiVantorErrInvalidArgument;
        }
        setValue(kVantorLibrary, l_item, attributeKey(a_id),
                 tValue::text(std::string_view(a_text, a_sizeWithNul - 1)));
        return kQzPxiVantorSuccess;
    });
}

int32_t cVantorSimulator::getNumber(const char* a_entry, uint64_t a_session, uint32_t a_id,
                                    tType a_type, void* a_pValue) {
    return call(a_entry, a_session, a_id, [&](tCall&, auto&) -> int32_t {
        uint64_t l_item = 0;
        tValue l_value;
        if (const int32_t l_result = findAttribute(a_session, a_id, a_type, &l_item, &l_value)) {
            return l_result;
        }
        if (a_pValue == nullptr) {
            return kQzPxiVantorErrInvalidArgument;
        }
        // The type check in findAttribute makes the stored data as wide as the a_type that sets
        // the length here.
        std::memcpy(a_pValue, l_value.data().data(), typeSize(a_type));
        return kQzPxiVantorSuccess;
    });
}

int32_t cVantorSimulator::setNumber(const char* a_entry, uint64_t a_session, uint32_t a_id,
                                    const tValue& a_value) {
    return call(a_entry, a_session, a_id, [&](tCall&, auto&) -> int32_t {
        uint64_t l_item = 0;
        tValue l_old;
        // Read only for the checks: the attribute must exist with the type of a_value.
        if (const int32_t l_result =
                findAttribute(a_session, a_id, a_value.type(), &l_item, &l_old)) {
            return l_result;
        }
        setValue(kVantorLibrary, l_item, attributeKey(a_id), a_value);
        return kQzPxiVantorSuccess;
    });
}

int32_t cVantorSimulator::updateFirmware(uint64_t a_session, uint32_t a_subsystem,
                                         const uint8_t* a_pImage, uint32_t a_size) {
    return call(
        "QZPXIVANTOR_updateFirmware", a_session, a_subsystem, [&](tCall&, auto&) -> int32_t {
            tSession* l_pSession = nullptr;
            // The session must have called startUpdate. A failed image does not end the update, so
            // another can be sent before completeUpdate.
            if (const int32_t l_result = findUpdate(a_session, &l_pSession)) {
                return l_result;
            }
            if (a_pImage == nullptr || a_size == 0) {
                return kQzPxiVantorErrInvalidArgument;
            }
            const int32_t l_result = scriptedCode(l_pSession->item, "firmwareUpdate");
            // An image is kept only when the scripted result is not negative. The subsystem is
            // part of the name, so images for subsystems 0 and 1 are stored side by side as
            // "firmware:0" and "firmware:1".
            if (l_result >= 0) {
                setValue(kVantorLibrary, l_pSession->item,
                         "firmware:" + std::to_string(a_subsystem),
                         tValue::bytes(
                             std::string_view(reinterpret_cast<const char*>(a_pImage), a_size)));
            }
            return l_result;
        });
}

int32_t cVantorSimulator::selfTest(uint64_t a_session, uint32_t a_testType,
                                   tQzPxiVantorSelfTestResults* a_pResults) {
    return call(
        "QZPXIVANTOR_performSelfTest", a_session, a_testType, [&](tCall&, auto&) -> int32_t {
            tSession* l_pSession = nullptr;
            if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
                return l_result;
            }
            if (a_pResults == nullptr) {
                return kQzPxiVantorErrInvalidArgument;
            }
            // The empty text stands when the device scripts none.
            tValue l_text = tValue::text("");
            getValue(kVantorLibrary, l_pSession->item, "selfTestText", l_text);
            *a_pResults = tQzPxiVantorSelfTestResults{};
            // The scripted code is both stored in the results and returned, so the results are
            // filled in for a failed self-test too.
            a_pResults->code = scriptedCode(l_pSession->item, "selfTest");
            a_pResults->testType = a_testType;
            // Leaves at least one byte of the field untouched. As the whole structure was zeroed
            // above, that byte ends the text even when a long one is cut off.
            const size_t l_length = std::min(l_text.data().size(), sizeof a_pResults->text - 1);
            std::memcpy(a_pResults->text, l_text.data().data(), l_length);
            return a_pResults->code;
        });
}

int32_t cVantorSimulator::reset(uint64_t a_session) {
    return call("QZPXIVANTOR_performDeviceReset", a_session, 0, [&](tCall&, auto&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
            return l_result;
        }
        // Only the scripted result is given back; sessions, attributes and a started update stay
        // as they are.
        return scriptedCode(l_pSession->item, "reset");
    });
}

int32_t cVantorSimulator::readGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_bank,
                                   uint8_t a_pin, bool* a_pState) {
    return call(
        "_QZPXIVANTOR_readGpio", a_session, a_subsystem, [&](tCall& a_rCall, auto&) -> int32_t {
            a_rCall.setDetail(joined(a_bank, a_pin));
            tSession* l_pSession = nullptr;
            if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
                return l_result;
            }
            if (a_pState == nullptr) {
                return kQzPxiVantorErrInvalidArgument;
            }
            // A pin that has no value reads as false and is not an error.
            tValue l_state = tValue::u32(0);
            // writeGpio builds the same name, which is how a written state is read back: subsystem
            // 1, bank 2, pin 3 gives "gpio:1:2:3".
            getValue(kVantorLibrary, l_pSession->item,
                     "gpio:" + joined(a_subsystem, a_bank) + ":" + std::to_string(a_pin), l_state);
            *a_pState = l_state.asU64() != 0;
            return kQzPxiVantorSuccess;
        });
}

int32_t cVantorSimulator::writeGpio(uint64_t a_session, uint32_t a_subsystem, uint8_t a_bank,
                                    uint8_t a_pin, uint32_t a_state) {
    return call("_QZPXIVANTOR_writeGpio", a_session, a_subsystem,
                [&](tCall& a_rCall, auto&) -> int32_t {
                    a_rCall.setDetail(joined(a_bank, a_pin));
                    tSession* l_pSession = nullptr;
                    if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
                        return l_result;
                    }
                    if (a_state > 1) {
                        return kQzPxiVantorErrInvalidArgument;
                    }
                    // Unlike the attribute setters, this does not ask for an existing value first,
                    // so a pin need not be described in the machine before it is written.
                    setValue(kVantorLibrary, l_pSession->item,
                             "gpio:" + joined(a_subsystem, a_bank) + ":" + std::to_string(a_pin),
                             tValue::u32(a_state));
                    return kQzPxiVantorSuccess;
                });
}

// Treats the addressed device as a byte memory. The first byte written is the offset, further ones
// are data stored from there, and the read goes on behind them. Writing 0x10, 0xAA, 0xBB and
// reading one byte stores at 0x10 and 0x11 and reads 0x12.
int32_t cVantorSimulator::rawI2C(uint64_t a_session, uint32_t a_subsystem, uint32_t a_port,
                                 uint16_t a_address, uint8_t a_writeCount, const uint8_t* a_pWrite,
                                 uint8_t a_readCount, uint8_t* a_pRead) {
    return call("_QZPXIVANTOR_rawI2CWriteRead", a_session, a_subsystem,
                [&](tCall& a_rCall, auto&) -> int32_t {
                    a_rCall.setDetail(joined(a_port, a_address));
                    tSession* l_pSession = nullptr;
                    if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
                        return l_result;
                    }
                    // Addresses have seven bits, hence the limit of 0x7F. Each pointer may be null
                    // as long as its count is 0.
                    if (a_address > 0x7F || (a_writeCount != 0 && a_pWrite == nullptr) ||
                        (a_readCount != 0 && a_pRead == nullptr)) {
                        return kQzPxiVantorErrInvalidArgument;
                    }
                    // The address enters the name in decimal: subsystem 1, port 0, address 0x50
                    // gives "i2c:1:0:80".
                    const std::string l_key =
                        "i2c:" + joined(a_subsystem, a_port) + ":" + std::to_string(a_address);
                    tValue l_device;
                    // No memory under this name means no device at the address, so nothing
                    // acknowledges.
                    if (!getValue(kVantorLibrary, l_pSession->item, l_key, l_device)) {
                        return kQzPxiVantorErrI2CNoAcknowledge;
                    }
                    std::string l_memory = l_device.data();
                    // Without a write the read starts at offset 0; no offset is remembered from an
                    // earlier call.
                    const size_t l_offset = a_writeCount != 0 ? a_pWrite[0] : 0;
                    const size_t l_stored = a_writeCount != 0 ? a_writeCount - 1u : 0;
                    if (l_stored != 0) {
                        // Refuses the whole write before a byte is changed: in a memory of 256
                        // bytes, offset 255 with two data bytes would end at 257.
                        if (l_offset + l_stored > l_memory.size()) {
                            return kQzPxiVantorErrInvalidArgument;
                        }
                        std::memcpy(&l_memory[l_offset], a_pWrite + 1, l_stored);
                        // l_memory is a copy, so the changed bytes have to be stored back. A write
                        // of the offset alone does not get here.
                        setValue(kVantorLibrary, l_pSession->item, l_key, tValue::bytes(l_memory));
                    }
                    for (size_t l_i = 0; l_i < a_readCount; ++l_i) {
                        // Reading past the end of the memory is allowed and delivers 0xFF for each
                        // missing byte.
                        const size_t l_at = l_offset + l_stored + l_i;
                        a_pRead[l_i] =
                            l_at < l_memory.size() ? static_cast<uint8_t>(l_memory[l_at]) : 0xFF;
                    }
                    return kQzPxiVantorSuccess;
                });
}

int32_t cVantorSimulator::startUpdate(uint64_t a_session) {
    return call("QZPXIVANTOR_startUpdateFirmware", a_session, 0, [&](tCall&, auto&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, true, &l_pSession)) {
            return l_result;
        }
        // try_emplace leaves an existing claim alone. The claim is per device, so a second session
        // is refused, while a repeated start by the owner succeeds.
        const auto [l_it, l_new] = m_updates.try_emplace(l_pSession->item, a_session);
        return l_new || l_it->second == a_session ? kQzPxiVantorSuccess
                                                  : kQzPxiVantorErrUpdateInProgress;
    });
}

int32_t cVantorSimulator::completeUpdate(uint64_t a_session) {
    return call("QZPXIVANTOR_completeUpdateFirmware", a_session, 0, [&](tCall&, auto&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findUpdate(a_session, &l_pSession)) {
            return l_result;
        }
        // Frees the device for any session; further images need a new startUpdate.
        m_updates.erase(l_pSession->item);
        return kQzPxiVantorSuccess;
    });
}

int32_t cVantorSimulator::waitForNotification(uint64_t a_session, uint32_t a_timeoutMs,
                                              uint32_t* a_pType) {
    // a_pType carries the wanted types in and the delivered one out. The mask is saved before
    // call() because the journal entry needs it, with 0 for a null pointer.
    const uint32_t l_mask = a_pType != nullptr ? *a_pType : 0;
    return call("QZPXIVANTOR_waitForNotification", a_session, l_mask,
                [&](tCall&, std::unique_lock<std::mutex>& a_rLock) -> int32_t {
                    if (a_pType == nullptr) {
                        tSession* l_pSession = nullptr;
                        // A bad session is reported in preference to the missing pointer.
                        const int32_t l_result = findSession(a_session, false, &l_pSession);
                        return l_result != 0 ? l_result : kQzPxiVantorErrInvalidArgument;
                    }
                    // Fixed once before the loop, so wake-ups meant for others do not lengthen the
                    // wait.
                    const auto l_deadline =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(a_timeoutMs);
                    bool l_expired = false;
                    for (;;) {
                        // The session may close while this waits: look it up afresh each time.
                        tSession* l_pSession = nullptr;
                        if (const int32_t l_result = findSession(a_session, false, &l_pSession)) {
                            return l_result;
                        }
                        if (m_stop) {
                            return kQzPxiVantorErrInvalidSession;
                        }
                        std::deque<uint32_t>& l_queue = l_pSession->notifications;
                        // Takes the oldest entry that shares a bit with the mask, and a mask of 0
                        // takes any. From the queue 1, 4, 2 the mask 6 delivers 4 and leaves 1 and
                        // 2 for later calls.
                        const auto l_found =
                            std::find_if(l_queue.begin(), l_queue.end(), [&](uint32_t a_type) {
                                return l_mask == 0 || (a_type & l_mask) != 0;
                            });
                        if (l_found != l_queue.end()) {
                            *a_pType = *l_found;
                            l_queue.erase(l_found);
                            return kQzPxiVantorSuccess;
                        }
                        // Tested after the queue, so a notification that arrives together with the
                        // timeout is still delivered. A timeout of 0 therefore looks at the queue
                        // and returns without a real wait.
                        if (l_expired) {
                            return kQzPxiVantorErrTimeout;
                        }
                        if (a_timeoutMs == QZPXIVANTOR_WAIT_FOREVER) {
                            // Waiting releases m_lock, which lets notifyHook, close() and other
                            // calls proceed; it is held again on return.
                            m_changed.wait(a_rLock);
                        } else {
                            l_expired = m_changed.wait_until(a_rLock, l_deadline) ==
                                        std::cv_status::timeout;
                        }
                    }
                });
}

int32_t cVantorSimulator::list(const char* a_entry, tKind a_kind, const char* a_override,
                               char* a_buffer, uint32_t* a_pSize) {
    return call(a_entry, 0, 0, [&](tCall&, auto&) -> int32_t {
        if (a_pSize == nullptr) {
            return kQzPxiVantorErrInvalidArgument;
        }
        std::string l_list;
        tValue l_verbatim;
        // A value under the override name replaces the whole list byte for byte, so it must bring
        // its own terminators.
        if (getValue(kVantorLibrary, 0, a_override, l_verbatim)) {
            l_list = l_verbatim.data();
        } else {
            // Each name of the wanted kind ends with a NUL and one more NUL ends the list: "A" and
            // "BC" take 2 + 3 + 1 = 6 bytes, and a machine without such items gives a single NUL.
            for (const tItem& l_item : items(kVantorLibrary)) {
                if (l_item.flags == a_kind) {
                    l_list += l_item.name;
                    l_list += '\0';
                }
            }
            l_list += '\0';
        }
        const uint32_t l_needed = static_cast<uint32_t>(l_list.size());
        // Compared before a_pSize is overwritten, so a first call without a buffer learns the
        // size. An override of no bytes succeeds even then.
        const bool l_fits = l_needed == 0 || (a_buffer != nullptr && *a_pSize >= l_needed);
        *a_pSize = l_needed;
        if (!l_fits) {
            return kQzPxiVantorErrBufferTooSmall;
        }
        if (l_needed != 0) {
            std::memcpy(a_buffer, l_list.data(), l_needed);
        }
        return kQzPxiVantorSuccess;
    });
}

} // namespace qzsim
