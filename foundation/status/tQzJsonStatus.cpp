// The JSON status record: its buffer policy, the error writers, growth and merging.
#include "foundation/status/jsonStatusText.h"
#include "foundation/status/memberWrite.h"
#include "foundation/status/qzJsonWriter.h"
#include "foundation/status/tStatus.h"

#include <cstdlib>
#include <cstring>

namespace {

// The default hook doubles from this size, so a request for 600 bytes gives 1024.
constexpr uint32_t kFirstCapacity = 512;
// Longest text accepted: with its NUL and the marker it needs 0x7fffffff bytes, the largest
// request the default hook grants.
constexpr int64_t kLargestText = 0x7ffffffd;

// Shared body of the two error writers. The code is stored before the text is touched, so true
// means the code was taken, even when no buffer could be had for the details. False means a null
// status or a code refused by the precedence.
bool writeLocation(tQzJsonStatus* a_pStatus, int32_t a_code, const tQzStatusLocation* a_pLocation,
                   bool a_withConstant) {
    if (a_pStatus == nullptr || !nQZQUOBES100::tStatus::accepts(a_pStatus->code, a_code)) {
        return false;
    }
    a_pStatus->code = a_code;
    char* l_position = qzStatusJsonReset(a_pStatus, nullptr);
    if (l_position == nullptr || a_pLocation == nullptr) {
        return true;
    }
    using qzjson::detail::writeMember;
    if (a_withConstant) {
        l_position = writeMember(l_position, "error_constant", a_pLocation->error_constant, true, 0,
                                 qzStatusTextGrow, a_pStatus);
    }
    // Each write continues from the position the previous one returned, since growth can move the
    // buffer.
    l_position =
        writeMember(l_position, "file", a_pLocation->file, true, 0, qzStatusTextGrow, a_pStatus);
    l_position = qzjson::detail::writeNumber(
        l_position, "line", static_cast<int32_t>(a_pLocation->line), qzStatusTextGrow, a_pStatus);
    if (a_pLocation->component != nullptr) {
        writeMember(l_position, "component", a_pLocation->component, true, 0, qzStatusTextGrow,
                    a_pStatus);
    }
    return true;
}

} // namespace

namespace qzjson::detail {

// Weaker than isIntact: a NUL within the capacity is enough for reading, so text without the end
// marker passes too.
bool isReadable(const tQzJsonStatus& a_rStatus) {
    return a_rStatus.text != nullptr && a_rStatus.capacity != 0 &&
           std::memchr(a_rStatus.text, '\0', a_rStatus.capacity) != nullptr;
}

// Needed before editing in place: the writers find the free room by the marker, and the NUL must
// come before it.
bool isIntact(const tQzJsonStatus& a_rStatus) {
    return a_rStatus.text != nullptr && a_rStatus.capacity >= 2 &&
           a_rStatus.text[a_rStatus.capacity - 1] == 'J' &&
           std::memchr(a_rStatus.text, '\0', a_rStatus.capacity - 1) != nullptr;
}

char* rootEnd(tQzJsonStatus& a_rStatus) {
    return isIntact(a_rStatus) ? const_cast<char*>(qzJsonFindEnd(a_rStatus.text)) : nullptr;
}

// After the hook reports success, text and capacity are checked again, because a status may carry
// a hook other than the default one.
bool ensureCapacity(tQzJsonStatus& a_rStatus, uint32_t a_capacity) {
    if (a_rStatus.text != nullptr && a_rStatus.capacity >= a_capacity) {
        return true;
    }
    return a_rStatus.resize != nullptr && a_rStatus.resize(&a_rStatus, a_capacity) &&
           a_rStatus.text != nullptr && a_rStatus.capacity >= a_capacity;
}

} // namespace qzjson::detail

extern "C" {

bool qzStatusJsonRealloc(tQzJsonStatus* a_pStatus, uint32_t a_newCapacity) {
    if (a_pStatus == nullptr) {
        return false;
    }
    if (a_newCapacity == 0) {
        std::free(a_pStatus->text);
        a_pStatus->text = nullptr;
        a_pStatus->capacity = 0;
        return true;
    }
    if (a_newCapacity <= a_pStatus->capacity) {
        return true;
    }
    // This limit keeps the doubled size at or below 0x80000000, which still fits the 32-bit
    // capacity.
    if (a_newCapacity > 0x7fffffffu) {
        return false;
    }
    uint64_t l_size = kFirstCapacity;
    while (l_size < a_newCapacity) {
        l_size <<= 1;
    }
    char* l_buffer = static_cast<char*>(std::malloc(l_size));
    if (l_buffer == nullptr) {
        return false;
    }
    const char* l_old = "{}";
    size_t l_length = 2;
    if (a_pStatus->text != nullptr && a_pStatus->capacity != 0) {
        l_old = a_pStatus->text;
        // The search stops short of the last byte, so the marker is not taken for text when no NUL
        // comes before it.
        l_length = strnlen(l_old, a_pStatus->capacity - 1);
    }
    std::memcpy(l_buffer, l_old, l_length);
    std::memset(l_buffer + l_length, 0, l_size - 1 - l_length);
    l_buffer[l_size - 1] = 'J';
    // Freed only after the copy, which reads from it. A failed allocation has already returned,
    // leaving the old text and capacity in place.
    std::free(a_pStatus->text);
    a_pStatus->text = l_buffer;
    a_pStatus->capacity = static_cast<uint32_t>(l_size);
    return true;
}

char* qzStatusJsonReset(tQzJsonStatus* a_pStatus, const char* a_text) {
    if (a_pStatus == nullptr) {
        return nullptr;
    }
    // The text is always an object: an empty replacement is "{}" too.
    if (a_text == nullptr || *a_text == '\0') {
        a_text = "{}";
    }
    // The two extra bytes requested below are the NUL and the marker, so "{}" needs a capacity of
    // 4.
    const size_t l_length = std::strlen(a_text);
    if (l_length > static_cast<size_t>(kLargestText) ||
        !qzjson::detail::ensureCapacity(*a_pStatus, static_cast<uint32_t>(l_length + 2))) {
        return nullptr;
    }
    char* const l_text = a_pStatus->text;
    std::memmove(l_text, a_text, l_length + 1);
    // With "{}" in 512 bytes this clears indexes 3 to 510, between the NUL at 2 and the marker at
    // 511, so no old text remains in the free room.
    std::memset(l_text + l_length + 1, 0, a_pStatus->capacity - l_length - 2);
    l_text[a_pStatus->capacity - 1] = 'J';
    // Points at the last character, for an object its closing brace, which is where the next
    // member is appended.
    return l_text + l_length - 1;
}

bool qzStatusSetError(tQzJsonStatus* a_pStatus, int32_t a_code,
                      const tQzStatusLocation* a_pLocation) {
    return writeLocation(a_pStatus, a_code, a_pLocation, true);
}

bool qzStatusSetCodeAndLocation(tQzJsonStatus* a_pStatus, int32_t a_code,
                                const tQzStatusLocation* a_pLocation) {
    return writeLocation(a_pStatus, a_code, a_pLocation, false);
}

char* qzStatusTextGrow(char* a_position, void* a_context) {
    auto* const l_pStatus = static_cast<tQzJsonStatus*>(a_context);
    if (l_pStatus == nullptr || a_position == nullptr || l_pStatus->text == nullptr ||
        l_pStatus->resize == nullptr) {
        return nullptr;
    }
    const auto l_start = reinterpret_cast<uintptr_t>(l_pStatus->text);
    const auto l_at = reinterpret_cast<uintptr_t>(a_position);
    if (l_at < l_start || l_at - l_start >= l_pStatus->capacity) {
        return nullptr;
    }
    // Taken before the hook runs, because afterwards the old position may point into a freed
    // buffer.
    const size_t l_offset = l_at - l_start;
    const uint32_t l_old = l_pStatus->capacity;
    const int64_t l_doubled = 2 * static_cast<int64_t>(l_old);
    if (l_doubled - 4 > kLargestText) {
        return nullptr;
    }
    // From 512 bytes the request is 1022, which the default hook rounds up to 1024. At a capacity
    // of 2 or less the request would not exceed the current size, so the hook is not called and
    // growth fails below.
    if (l_doubled - 2 > l_old &&
        !l_pStatus->resize(l_pStatus, static_cast<uint32_t>(l_doubled - 2))) {
        return nullptr;
    }
    // The hook must have enlarged the buffer and kept the layout intact, otherwise the writer gets
    // no position.
    if (l_pStatus->capacity <= l_old || qzjson::detail::rootEnd(*l_pStatus) == nullptr) {
        return nullptr;
    }
    return l_pStatus->text + l_offset;
}

} // extern "C"

namespace qzerr {

bool SetError(tQzJsonStatus* a_pStatus, int32_t a_code, const tQzStatusLocation* a_pLocation) {
    return qzStatusSetError(a_pStatus, a_code, a_pLocation);
}

bool MergeStatus(tQzJsonStatus* a_pDestination, tQzJsonStatus* a_pSource) {
    if (a_pDestination == nullptr || a_pSource == nullptr ||
        !nQZQUOBES100::tStatus::accepts(a_pDestination->code, a_pSource->code)) {
        return false;
    }
    a_pDestination->code = a_pSource->code;
    if (a_pDestination->text != nullptr) {
        qzStatusJsonReset(a_pDestination, nullptr);
    }
    // With a shared hook the destination can later release the source's buffer, so the buffer
    // changes owner. The destination's own buffer is released first, before its pointer is
    // overwritten, and the source is cleared so that two records never own one buffer.
    if (a_pDestination->resize == a_pSource->resize && a_pDestination->resize != nullptr) {
        a_pDestination->resize(a_pDestination, 0);
        a_pDestination->text = a_pSource->text;
        a_pDestination->capacity = a_pSource->capacity;
        a_pSource->text = nullptr;
        a_pSource->capacity = 0;
    } else {
        // With different hooks each record keeps its own buffer. A source without readable text
        // leaves an empty object here.
        qzStatusJsonReset(a_pDestination,
                          qzjson::detail::isReadable(*a_pSource) ? a_pSource->text : nullptr);
    }
    return true;
}

qzjson::Writer GetJsonCursor(tQzJsonStatus* a_pStatus) {
    qzjson::Writer l_cursor;
    // Four bytes hold the smallest text: two braces, the NUL and the marker. If they cannot be
    // had, the cursor keeps its null position.
    if (a_pStatus != nullptr && qzjson::detail::ensureCapacity(*a_pStatus, 4)) {
        l_cursor.position = qzjson::detail::rootEnd(*a_pStatus);
        l_cursor.grow = qzStatusTextGrow;
        l_cursor.context = a_pStatus;
    }
    return l_cursor;
}

} // namespace qzerr
