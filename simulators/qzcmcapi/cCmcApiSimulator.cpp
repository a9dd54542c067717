/*
 * Answers the management controller's calls from values held in the simulation core. Each public
 * method hands its body to call(), which journals the call, returns early on a scripted fault and
 * otherwise runs the body under m_lock. The body resolves its session with findSession() and, for
 * attributes, the value with findAttribute(). m_sessions ties a handle to a controller and holds
 * the writes staged by an open batch; the values themselves stay in the core. Setters write at
 * once or stage until commitBatch(), so reads do not see staged writes. openSession() has to come
 * first, as the other calls need its handle.
 */
#include "simulators/qzcmcapi/cCmcApiSimulator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace qzsim {

namespace {

// Both values are read back before they are updated, so content already on the controller is
// continued: with firmwareUpdates at 2, the next image taken is number 3.
const char* const kWriteLog = "writeLog";
const char* const kUpdatesTaken = "firmwareUpdates";
// What the controller will do once the written firmware takes effect.
constexpr uint32_t kPendingUpdateAction = 0x20000709;

// The type that the id's bits 28-31 give; kBytes for none.
tType idType(uint32_t a_id) {
    // No getter or setter here asks for kBytes, so an id that falls to the default ends as
    // kQzCmcApiErrWrongType in findAttribute().
    switch (QZCMCAPI_ATTRIBUTE_TYPE(a_id)) {
    case kQzCmcApiTypeText:
        return tType::kText;
    case kQzCmcApiTypeU32:
        return tType::kU32;
    case kQzCmcApiTypeD64:
        return tType::kDouble;
    case kQzCmcApiTypeU64:
        return tType::kU64;
    case kQzCmcApiTypeI64:
        return tType::kI64;
    default:
        return tType::kBytes;
    }
}

// A stored value as the type; false when it cannot be one.
bool convert(const tValue& a_stored, tType a_type, tValue& a_rOut) {
    // Text is matched and not converted: if one side is text, the other must be too. a_rOut is
    // filled even when the answer is false, so look at the result before using it.
    if (a_type == tType::kText || a_stored.type() == tType::kText) {
        a_rOut = a_stored;
        return a_stored.type() == a_type;
    }
    if (!a_stored.isNumber()) {
        return false;
    }
    switch (a_type) {
    case tType::kU32:
        // The cast keeps the low 32 bits: 0x100000005 from asU64() becomes 5.
        a_rOut = tValue::u32(static_cast<uint32_t>(a_stored.asU64()));
        return true;
    case tType::kDouble:
        a_rOut = tValue::real(a_stored.asDouble());
        return true;
    case tType::kU64:
        a_rOut = tValue::u64(a_stored.asU64());
        return true;
    case tType::kI64:
        a_rOut = tValue::i64(a_stored.asI64());
        return true;
    // For a target type without a case above, a_rOut stays as it was.
    default:
        return false;
    }
}

std::string valueText(const tValue& a_value) {
    char l_buffer[64] = {};
    switch (a_value.type()) {
    case tType::kText:
        return a_value.data();
    case tType::kDouble:
        // to_chars() writes the shortest digits that read back as the same double, so 0.1 is
        // logged as "0.1". It adds no terminator, which is why the string is built up to the
        // returned end pointer.
        return std::string(
            l_buffer, std::to_chars(l_buffer, l_buffer + sizeof l_buffer, a_value.asDouble()).ptr);
    // Kept apart from the default because the unsigned branch cannot print a minus sign.
    case tType::kI64:
        return std::to_string(a_value.asI64());
    default:
        return std::to_string(a_value.asU64());
    }
}

// A named value of the controller as a number (a_default when absent).
int64_t scripted(uint64_t a_device, const char* a_name, int64_t a_default) {
    tValue l_value;
    // The callers in this file pass 0 as a_default, so for them an absent value and a stored 0
    // mean the same.
    return getValue(kCmcApiLibrary, a_device, a_name, l_value) ? l_value.asI64() : a_default;
}

} // namespace

cCmcApiSimulator::cCmcApiSimulator() {
    // The address of an exported function identifies the module this code is linked into, from
    // which modulePath() gets the path.
    libraryLoaded(kCmcApiLibrary, modulePath(reinterpret_cast<void*>(&QzCmcApi_OpenSession)));
}

cCmcApiSimulator::~cCmcApiSimulator() {
    // Uses the same library name and address as the constructor, so that the unload matches the
    // load.
    libraryUnloaded(kCmcApiLibrary, modulePath(reinterpret_cast<void*>(&QzCmcApi_OpenSession)));
}

template <typename tBody>
int32_t cCmcApiSimulator::call(const char* a_entry, uint64_t a_handle, uint32_t a_attribute,
                               tBody a_body) {
    // Built before the lock is taken, so a faulted call returns without waiting for another call's
    // body. Being declared first, it also outlives l_guard.
    tCall l_call(kCmcApiLibrary, a_entry, a_handle, a_attribute);
    // A fault wins over every check in the body: even an unknown session gets the fault's code,
    // and neither outputs nor sessions are touched.
    if (l_call.faulted()) {
        return l_call.result();
    }
    std::lock_guard l_guard(m_lock);
    // The body runs before finish(), so a detail or handle it sets on l_call is in place by then.
    return l_call.finish(a_body(l_call));
}

// *a_ppSession is set only on success. The pointer is good while m_lock is held: sessions are
// erased under that lock, and adding others does not move a std::map element.
int32_t cCmcApiSimulator::findSession(uint64_t a_session, tSession** a_ppSession) {
    const auto l_it = m_sessions.find(a_session);
    if (l_it == m_sessions.end()) {
        return kQzCmcApiErrInvalidSession;
    }
    // Asked on every call: the controller's values are not copied.
    if (!hasItem(kCmcApiLibrary, l_it->second.device)) {
        // The session stays in m_sessions, so it can still be closed after its controller has
        // gone.
        return kQzCmcApiErrResourceNotFound;
    }
    *a_ppSession = &l_it->second;
    return kQzCmcApiSuccess;
}

int32_t cCmcApiSimulator::findAttribute(const tSession& a_session, uint32_t a_id, uint32_t a_index,
                                        tType a_type, tValue* a_pValue) {
    // Compared before the lookup, so a getter of the wrong type is told so even if the attribute
    // has no value.
    if (idType(a_id) != a_type) {
        return kQzCmcApiErrWrongType;
    }
    tValue l_stored;
    // The instance is part of the key, so a value at instance 0 does not answer for instance 1. A
    // missing value and one that cannot be converted give the same code.
    if (!getValue(kCmcApiLibrary, a_session.device, attributeKey(a_id, a_index), l_stored) ||
        !convert(l_stored, a_type, *a_pValue)) {
        return kQzCmcApiErrNotSupported;
    }
    return kQzCmcApiSuccess;
}

void cCmcApiSimulator::write(uint64_t a_device, const tWrite& a_write) {
    setValue(kCmcApiLibrary, a_device, attributeKey(a_write.id, a_write.instance), a_write.value);
    // The longest head is 22 characters, "0x", 8 hex digits, ":", up to 10 decimal digits and "=",
    // so 32 leaves room for the terminator.
    char l_head[32];
    std::snprintf(l_head, sizeof l_head, "0x%08X:%u=", a_write.id, a_write.instance);
    tValue l_log = tValue::text("");
    // The log is read, extended and stored back as a whole. Without m_lock, two writes could start
    // from the same text and one line would be lost. Writing 42 to instance 1 of 0x10100201 adds
    // "0x10100201:1=42".
    getValue(kCmcApiLibrary, a_device, kWriteLog, l_log);
    setValue(kCmcApiLibrary, a_device, kWriteLog,
             tValue::text(l_log.data() + l_head + valueText(a_write.value) + "\n"));
}

int32_t cCmcApiSimulator::openSession(const char* a_resourceName, uint64_t* a_pSession) {
    return call("QzCmcApi_OpenSession", 0, 0, [&](tCall& a_rCall) -> int32_t {
        // Null is refused before the name is used for the detail and the lookup.
        if (a_resourceName == nullptr || a_pSession == nullptr) {
            return kQzCmcApiErrInvalidArgument;
        }
        a_rCall.setDetail(a_resourceName);
        tItem l_device;
        if (!findItemByName(kCmcApiLibrary, a_resourceName, l_device)) {
            return kQzCmcApiErrResourceNotFound;
        }
        // Opened only once the controller is found, so a refused open leaves no handle behind.
        const uint64_t l_session = openHandle(kCmcApiLibrary, "session");
        // The call began with handle 0, as no session existed yet; this gives the journal the new
        // one.
        a_rCall.setHandle(l_session);
        // operator[] creates the entry with its defaults, so a new session has no batch open and
        // nothing staged.
        m_sessions[l_session].device = l_device.handle;
        *a_pSession = l_session;
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::closeSession(uint64_t a_session) {
    // Erases without findSession(), which would refuse a session whose controller has left the
    // machine.
    return call("QzCmcApi_CloseSession", a_session, 0, [&](tCall&) -> int32_t {
        // A batch still open is dropped with its session.
        if (m_sessions.erase(a_session) == 0) {
            // A second close of the same handle ends here, so closeHandle() runs once per session.
            return kQzCmcApiErrInvalidSession;
        }
        closeHandle(kCmcApiLibrary, a_session);
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::getText(uint64_t a_session, uint32_t a_id, uint32_t a_index,
                                  char* a_buffer, uint32_t* a_pSize) {
    return call("QzCmcApi_GetAttributeString", a_session, a_id, [&](tCall& a_rCall) -> int32_t {
        a_rCall.setDetail(std::to_string(a_index));
        tSession* l_pSession = nullptr;
        tValue l_value;
        // The pattern used throughout: a nonzero code leaves the body at once, which counts on
        // kQzCmcApiSuccess being 0.
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        if (const int32_t l_result =
                findAttribute(*l_pSession, a_id, a_index, tType::kText, &l_value)) {
            return l_result;
        }
        // A null buffer is allowed with size 0, which lets a caller ask for the size first. This
        // comes after the lookups, so a bad session or attribute is reported before a bad pointer.
        if (a_pSize == nullptr || (a_buffer == nullptr && *a_pSize != 0)) {
            return kQzCmcApiErrInvalidArgument;
        }
        const std::string& l_text = l_value.data();
        const uint32_t l_needed = static_cast<uint32_t>(l_text.size()) + 1;
        // Has to be read before the next line overwrites it with the needed size.
        const uint32_t l_capacity = *a_pSize;
        *a_pSize = l_needed;
        // Stops here because the subtraction below would wrap around at a capacity of 0.
        if (l_capacity == 0) {
            return kQzCmcApiErrBufferTooSmall;
        }
        // What fits, always terminated.
        const uint32_t l_copied = std::min(l_needed, l_capacity) - 1;
        std::memcpy(a_buffer, l_text.data(), l_copied);
        a_buffer[l_copied] = '\0';
        return l_capacity >= l_needed ? kQzCmcApiSuccess : kQzCmcApiErrBufferTooSmall;
    });
}

int32_t cCmcApiSimulator::getNumber(const char* a_entry, uint64_t a_session, uint32_t a_id,
                                    uint32_t a_index, tType a_type, void* a_pValue) {
    return call(a_entry, a_session, a_id, [&](tCall& a_rCall) -> int32_t {
        a_rCall.setDetail(std::to_string(a_index));
        tSession* l_pSession = nullptr;
        tValue l_value;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        if (const int32_t l_result = findAttribute(*l_pSession, a_id, a_index, a_type, &l_value)) {
            return l_result;
        }
        if (a_pValue == nullptr) {
            return kQzCmcApiErrInvalidArgument;
        }
        // findAttribute() has already converted the value to a_type, so its data has the width
        // copied here, and a_pValue must point to a variable of that width. A stored u32 read
        // through a u64 id therefore fills all 8 bytes.
        std::memcpy(a_pValue, l_value.data().data(), typeSize(a_type));
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::set(const char* a_entry, uint64_t a_session, uint32_t a_id,
                              uint32_t a_index, const tValue& a_value, bool a_valid) {
    return call(a_entry, a_session, a_id, [&](tCall& a_rCall) -> int32_t {
        a_rCall.setDetail(std::to_string(a_index));
        tSession* l_pSession = nullptr;
        tValue l_old;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        // The old value is fetched only as a check: an attribute must already have a value that
        // fits its type, so a setter cannot create one.
        if (const int32_t l_result =
                findAttribute(*l_pSession, a_id, a_index, a_value.type(), &l_old)) {
            return l_result;
        }
        // Checked last, so a null text on an unknown session reports the session.
        if (!a_valid) {
            return kQzCmcApiErrInvalidArgument;
        }
        // Holds its own copy of the value, as a staged write outlives this call.
        const tWrite l_write{a_id, a_index, a_value};
        if (l_pSession->batching) {
            l_pSession->staged.push_back(l_write);
        } else {
            write(l_pSession->device, l_write);
        }
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::startBatch(uint64_t a_session) {
    return call("QzCmcApi_StartBatchUpdate", a_session, 0, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        // Batches do not nest. The flag decides and not the staged list, so a batch without writes
        // counts as open too.
        if (l_pSession->batching) {
            return kQzCmcApiErrBatch;
        }
        l_pSession->batching = true;
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::revertBatch(uint64_t a_session) {
    return call("QzCmcApi_RevertBatchUpdate", a_session, 0, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        if (!l_pSession->batching) {
            return kQzCmcApiErrBatch;
        }
        // The controller needs no undoing, because staged writes have not reached it.
        l_pSession->batching = false;
        l_pSession->staged.clear();
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::commitBatch(uint64_t a_session) {
    return call("QzCmcApi_CommitBatchUpdate", a_session, 0, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        if (!l_pSession->batching) {
            return kQzCmcApiErrBatch;
        }
        // Order matters: when two staged writes name the same attribute and instance, the later
        // one stays, and each gets its own log line.
        for (const tWrite& l_write : l_pSession->staged) {
            write(l_pSession->device, l_write);
        }
        // Reached only after the writes. If findSession() refuses the call, the batch stays open
        // with its writes.
        l_pSession->batching = false;
        l_pSession->staged.clear();
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::firmwareUpdate(uint64_t a_session, const uint8_t* a_pImage,
                                         uint32_t a_byteCount, uint32_t a_value, uint32_t a_force) {
    return call("QzCmcApi_FirmwareUpdate", a_session, 0, [&](tCall& a_rCall) -> int32_t {
        // Set before the checks, so refused updates carry their detail as well.
        a_rCall.setDetail("value=" + std::to_string(a_value) + " force=" + std::to_string(a_force));
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        // The arguments are checked before the scripted result, so a refused image is neither
        // stored nor counted.
        if (a_pImage == nullptr || a_byteCount == 0 || a_force > 1) {
            return kQzCmcApiErrInvalidArgument;
        }
        const uint64_t l_device = l_pSession->device;
        const int32_t l_result = static_cast<int32_t>(scripted(l_device, "firmwareUpdate", 0));
        // Positive results count as taken too; a negative one leaves the stored image and the
        // count alone.
        if (l_result >= 0) {
            setValue(kCmcApiLibrary, l_device, "firmwareImage",
                     tValue::bytes(
                         std::string_view(reinterpret_cast<const char*>(a_pImage), a_byteCount)));
            // The count includes this image, so after two earlier ones the key looked up below is
            // "updateAction:3".
            const uint32_t l_taken =
                static_cast<uint32_t>(scripted(l_device, kUpdatesTaken, 0)) + 1;
            setValue(kCmcApiLibrary, l_device, kUpdatesTaken, tValue::u32(l_taken));
            tValue l_action;
            if (getValue(kCmcApiLibrary, l_device, "updateAction:" + std::to_string(l_taken),
                         l_action)) {
                // Bits 28-31 of this id are 2, hence a u32. The update stores its values directly
                // and not through write(), so they do not appear in the write log.
                setValue(kCmcApiLibrary, l_device, attributeKey(kPendingUpdateAction),
                         tValue::u32(static_cast<uint32_t>(l_action.asU64())));
            }
        }
        return l_result;
    });
}

int32_t cCmcApiSimulator::selfTest(uint64_t a_session, uint32_t a_testType, uint32_t* a_pResult) {
    return call("QzCmcApi_PerformSelfTest", a_session, a_testType, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        if (a_pResult == nullptr) {
            return kQzCmcApiErrInvalidArgument;
        }
        *a_pResult = static_cast<uint32_t>(scripted(l_pSession->device, "selfTestResult", 0));
        // *a_pResult is filled whatever code is returned here. The test type is only passed to
        // call() and does not choose the answer.
        return static_cast<int32_t>(scripted(l_pSession->device, "selfTest", 0));
    });
}

int32_t cCmcApiSimulator::reset(uint64_t a_session) {
    return call("QzCmcApi_PerformDeviceReset", a_session, 0, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        // Only the scripted code is returned: sessions, staged writes and attribute values stay as
        // they are.
        return static_cast<int32_t>(scripted(l_pSession->device, "reset", 0));
    });
}

int32_t cCmcApiSimulator::raw(uint64_t a_session, uint32_t a_command, uint32_t a_writeSize,
                              uint32_t a_readSize, uint8_t* a_pData) {
    return call("QzCmcApi_Raw", a_session, a_command, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        const std::string l_key = "raw:" + std::to_string(a_command);
        tValue l_answer;
        // Whether a command is supported depends only on a stored answer, and is settled before
        // the pointer and sizes are looked at.
        if (!getValue(kCmcApiLibrary, l_pSession->device, l_key, l_answer)) {
            return kQzCmcApiErrNotSupported;
        }
        if ((a_writeSize != 0 || a_readSize != 0) && a_pData == nullptr) {
            return kQzCmcApiErrInvalidArgument;
        }
        // A shorter read gets the start of the answer: of 4 stored bytes, a read of 2 returns the
        // first two and a read of 5 is refused.
        if (a_readSize > l_answer.data().size()) {
            return kQzCmcApiErrInvalidArgument;
        }
        // a_pData carries both request and answer, so the request must be stored before the copy
        // below overwrites it.
        setValue(kCmcApiLibrary, l_pSession->device, l_key + ":request",
                 tValue::bytes(std::string_view(reinterpret_cast<const char*>(a_pData),
                                                a_pData != nullptr ? a_writeSize : 0)));
        if (a_readSize != 0) {
            std::memcpy(a_pData, l_answer.data().data(), a_readSize);
        }
        return kQzCmcApiSuccess;
    });
}

int32_t cCmcApiSimulator::readMemory(uint64_t a_session, uint32_t a_space, uint32_t a_address,
                                     uint32_t a_count, uint8_t* a_pBuffer) {
    return call("QzCmcApi_ReadMemory", a_session, a_space, [&](tCall&) -> int32_t {
        tSession* l_pSession = nullptr;
        if (const int32_t l_result = findSession(a_session, &l_pSession)) {
            return l_result;
        }
        tValue l_memory;
        if (!getValue(kCmcApiLibrary, l_pSession->device, "memory:" + std::to_string(a_space),
                      l_memory)) {
            return kQzCmcApiErrNotSupported;
        }
        // Summed in 64 bits so that it cannot wrap: address 0xFFFFFFFF with count 2 gives
        // 0x100000001, not 1.
        const uint64_t l_end = uint64_t(a_address) + a_count;
        // Of 16 bytes, address 12 with count 4 passes and count 5 is refused. A count of 0 needs
        // no buffer, but its address must still not exceed the size.
        if ((a_count != 0 && a_pBuffer == nullptr) || l_end > l_memory.data().size()) {
            return kQzCmcApiErrInvalidArgument;
        }
        if (a_count != 0) {
            std::memcpy(a_pBuffer, l_memory.data().data() + a_address, a_count);
        }
        return kQzCmcApiSuccess;
    });
}

} // namespace qzsim
