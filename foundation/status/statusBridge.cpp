/*
 * Carries errors between the status record and the JSON status, in either direction. Each
 * direction first checks whether the target may take the new code and leaves it untouched if not;
 * only then do the details follow. Toward JSON, members are appended at the end of the root
 * object; toward the record, they are looked up by name and cut to bounded lengths.
 */
#include "foundation/status/statusBridge.h"

#include "foundation/status/jsonStatusText.h"
#include "foundation/status/memberWrite.h"

#include <cstring>

namespace {

using nQZQUOBES100::tStatus;

// Room for the three members of a record without growing.
constexpr uint32_t kBridgeCapacity = 258;

// A field of a record copied with its terminator, whatever the field holds.
template <size_t N> struct tFieldText {
    // The extra byte holds the terminator when the field uses all N characters.
    char text[N + 1];
    explicit tFieldText(const char (&a_field)[N]) {
        const size_t l_length = strnlen(a_field, N);
        std::memcpy(text, a_field, l_length);
        text[l_length] = '\0';
    }
};

char* appendString(tQzJsonStatus& a_rJson, const char* a_name, const char* a_value) {
    // The root's end is looked up on each call, because an earlier write may have grown and moved
    // the text.
    return qzjson::detail::writeMember(qzjson::detail::rootEnd(a_rJson), a_name, a_value, true, 0,
                                       qzStatusTextGrow, &a_rJson);
}

} // namespace

bool tStatusToJsonStatus(const tStatus& a_rStatus, tQzJsonStatus& a_rJsonStatus) {
    if (a_rStatus.code == 0 || !tStatus::accepts(a_rJsonStatus.code, a_rStatus.code)) {
        return true;
    }
    a_rJsonStatus.code = a_rStatus.code;
    // Details of the replaced code must not stay beside the new one. A status without text stays
    // that way until a member needs room.
    if (a_rJsonStatus.text != nullptr) {
        qzStatusJsonReset(&a_rJsonStatus, nullptr);
    }
    if (!a_rStatus.isFull()) {
        return true;
    }
    bool l_written = true;
    const tFieldText l_file(a_rStatus.file);
    if (l_file.text[0] != '\0' && qzjson::detail::ensureCapacity(a_rJsonStatus, kBridgeCapacity)) {
        char* l_end = appendString(a_rJsonStatus, "file", l_file.text);
        // The line is written only along with a file name, directly behind it.
        l_end = qzjson::detail::writeNumber(l_end, "line", a_rStatus.line, qzStatusTextGrow,
                                            &a_rJsonStatus);
        l_written = l_end != nullptr;
    }
    const tFieldText l_component(a_rStatus.component);
    if (l_component.text[0] != '\0') {
        if (!qzjson::detail::ensureCapacity(a_rJsonStatus, kBridgeCapacity)) {
            return false;
        }
        l_written = appendString(a_rJsonStatus, "component", l_component.text) != nullptr;
    }
    return l_written;
}

bool jsonStatusToTStatus(const tQzJsonStatus& a_rJsonStatus, tStatus& a_rStatus) {
    // An error already in the record is kept, so the first one wins.
    if (a_rJsonStatus.code == 0 || a_rStatus.isError()) {
        return true;
    }
    char l_component[tStatus::kComponentSize] = "";
    char l_file[tStatus::kFileSize] = "";
    uint32_t l_line = 0;
    if (qzjson::detail::isReadable(a_rJsonStatus)) {
        const char* const l_text = a_rJsonStatus.text;
        size_t l_length = 0;
        const char* l_raw = qzJsonGetString(qzJsonFindMember(l_text, "component"), &l_length);
        qzJsonUnescapeCopy(l_raw, l_length < 9 ? l_length : 9, l_component);

        l_raw = qzJsonGetString(qzJsonFindMember(l_text, "file"), &l_length);
        // The length counts raw, still escaped characters: of 130, the first 30 are dropped and
        // 100 kept, less any backslashes the cut lands on.
        if (l_length > 100) {
            // Keep the end of a long path; a cut never begins inside an escape.
            l_raw += l_length - 100;
            l_length = 100;
            while (l_length != 0 && *l_raw == '\\') {
                ++l_raw;
                --l_length;
            }
        }
        qzJsonUnescapeCopy(l_raw, l_length, l_file);
        l_line = static_cast<uint32_t>(qzJsonGetInt(qzJsonFindMember(l_text, "line")));
    }
    a_rStatus.setCode(a_rJsonStatus.code, l_component, l_file, l_line);
    return true;
}
