/*
 * Appends detail blocks to a JSON status text by passing a write cursor from call to call. A block
 * opens an object, adds its members while the cursor stays inside, then steps past the closing
 * bracket so that the next block can follow. AddOrderedData finds or creates the translator
 * information and its entry array; AddComment and AddUsageValue append at the cursor it returns. A
 * null position stands for a place that cannot be written.
 */
#include "foundation/qzerr/errorContext.h"

#include "platform/lasterror.h"

#include <cstring>

namespace qzerr {
namespace {

constexpr char kTranslator[] = "kzlator_vorbex";

// Past the closing bracket of the container the cursor is in.
qzjson::Writer stepOut(qzjson::Writer a_cursor) {
    // Members are added in front of the closing bracket, so one character further is outside. A
    // null position stays null.
    if (a_cursor.position != nullptr) {
        ++a_cursor.position;
    }
    return a_cursor;
}

// Turns a reader's position in the text into a cursor with the same growth hook.
qzjson::Writer at(const qzjson::Writer& a_rCursor, const char* a_position) {
    return qzjson::Writer{const_cast<char*>(a_position), a_rCursor.grow, a_rCursor.context};
}

bool isOurTranslator(const char* a_value) {
    size_t l_length = 0;
    const char* l_raw = qzJsonGetString(a_value, &l_length);
    // Compares the raw, still escaped text; the constant's size includes its terminator, hence the
    // - 1.
    return *a_value == '"' && l_length == sizeof kTranslator - 1 &&
           std::memcmp(l_raw, kTranslator, l_length) == 0;
}

} // namespace

Win32ErrorText::Win32ErrorText()
    : m_Code(qzplat::getLastError()), m_pMessage(qzplat::errorMessage(m_Code)) {}

qzjson::Writer AddWin32Error(const qzjson::Writer& a_rCursor, const Win32ErrorText& a_rError) {
    qzjson::Writer l_cursor = a_rCursor.BeginObjectMember("internal_error")
                                  .AddStringMember({"api", "win32"})
                                  .AddUIntMember({"code", a_rError.code()});
    if (a_rError.message() != nullptr) {
        l_cursor = l_cursor.AddStringMember({"string", a_rError.message()});
    }
    return stepOut(l_cursor);
}

qzjson::Writer GetTranslatorInfo(tQzJsonStatus* a_pStatus) {
    const qzjson::Writer l_root = GetJsonCursor(a_pStatus);
    if (l_root.position == nullptr) {
        return qzjson::Writer{};
    }
    const char* const l_text = a_pStatus->text;
    const char* const l_translator = qzJsonFindMember(l_text, "translator");
    // A growing write may move the text, so the branches that write return at once and use none of
    // the pointers found before.
    if (l_translator == nullptr) {
        return l_root.AddStringMember({"translator", kTranslator})
            .BeginObjectMember("translator_info");
    }
    // Nothing is written into a status that another translator owns.
    if (!isOurTranslator(l_translator)) {
        return qzjson::Writer{};
    }
    const char* const l_info = qzJsonFindMember(l_text, "translator_info");
    if (l_info == nullptr) {
        return l_root.BeginObjectMember("translator_info");
    }
    // With the cursor on the '{' itself, the next write becomes the object's first member.
    return *l_info == '{' ? at(l_root, l_info) : qzjson::Writer{};
}

qzjson::Writer AddOrderedData(tQzJsonStatus* a_pStatus) {
    const qzjson::Writer l_info = GetTranslatorInfo(a_pStatus);
    const char* const l_ordered = qzJsonFindMember(l_info.position, "ordered_data");
    // A cursor on the closing ']' puts new entries behind the existing ones.
    if (l_ordered != nullptr && *l_ordered == '[') {
        return at(l_info, qzJsonFindEnd(l_ordered));
    }
    return l_info.AddStringMember({"is_debug", "0"})
        .AddIntMember({"version", 1})
        .BeginArrayMember("ordered_data");
}

qzjson::Writer AddComment(const qzjson::Writer& a_rCursor, const char* a_text) {
    return stepOut(a_rCursor.BeginObject()
                       .AddStringMember({"type", "comment"})
                       .AddStringMember({"comment", a_text}));
}

qzjson::Writer AddUsageValue(const qzjson::Writer& a_rCursor, const tUsageValue& a_usage) {
    return stepOut(a_rCursor.BeginObject()
                       .AddStringMember({"type", "usage"})
                       .AddStringMember({"usage", a_usage.usage})
                       .AddStringMember({"value", a_usage.value})
                       .AddStringMember({"value_type", "string"}));
}

} // namespace qzerr
