/*
 * Builds JSON text in place through small cursor values: each call writes at its position through
 * the detail writers and returns a new cursor, leaving the old one unchanged. Callers must
 * continue from the returned cursor, because a write may move the text into a larger buffer. A
 * failed write yields a null position.
 */
#include "foundation/status/qzJsonWriter.h"

#include "foundation/status/memberWrite.h"

namespace qzjson {
namespace {

Writer moved(const Writer& a_cursor, char* a_position) {
    return Writer{a_position, a_cursor.grow, a_cursor.context};
}

// Writes a member holding an empty container and leaves the cursor on its closing bracket.
Writer beginContainer(const Writer& a_cursor, const char* a_name, const char* a_brackets) {
    char* l_end = detail::writeMember(a_cursor.position, a_name, a_brackets, false, 2,
                                      a_cursor.grow, a_cursor.context);
    // The written end lies just behind the closing bracket, so with {} ending at offset 7 the
    // cursor goes to 6. Null is passed on as it is, since null minus one would look like a usable
    // position.
    return moved(a_cursor, l_end != nullptr ? l_end - 1 : nullptr);
}

} // namespace

Writer Writer::AddStringMember(const tStringMember& a_member) const {
    return moved(*this, detail::writeMember(position, a_member.name, a_member.value, true, 0, grow,
                                            context));
}

Writer Writer::AddIntMember(const tIntMember& a_member) const {
    return moved(*this,
                 detail::writeNumber(position, a_member.name, a_member.value, grow, context));
}

Writer Writer::AddUIntMember(const tUIntMember& a_member) const {
    return moved(*this,
                 detail::writeNumber(position, a_member.name, a_member.value, grow, context));
}

Writer Writer::BeginObject() const {
    return beginContainer(*this, nullptr, "{}");
}

Writer Writer::BeginObjectMember(const char* a_name) const {
    return beginContainer(*this, a_name, "{}");
}

Writer Writer::BeginArrayMember(const char* a_name) const {
    return beginContainer(*this, a_name, "[]");
}

// Counts characters instead of parsing, so the two closing brackets must be adjacent: in
// [{"a":{}}] a cursor at offset 7 ends at 9, on the array's bracket.
Writer Cursor::skipTwo(Writer a_cursor) {
    for (int l_level = 0; l_level < 2 && a_cursor.position != nullptr; ++l_level) {
        // Stepping past the text's end would leave a cursor outside the text.
        a_cursor.position = *a_cursor.position != '\0' ? a_cursor.position + 1 : nullptr;
    }
    return a_cursor;
}

} // namespace qzjson
