// Cursor writers over a JSON text, and the cursor and merge operations of the JSON status.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>

namespace qzjson {

struct tStringMember {
    const char* name; // null writes the bare value
    const char* value;
};

struct tIntMember {
    const char* name;
    int32_t value;
};

struct tUIntMember {
    const char* name;
    uint32_t value;
};

// A position where the next item goes: on a closing bracket the item is appended to that
// container, on an opening bracket it is put first in it. A null position is inert. When the
// text has no room, grow(position, context) is asked for a position in a larger text; without
// one the position becomes null.
struct Writer {
    char* position = nullptr;
    char* (*grow)(char* a_position, void* a_context) = nullptr;
    void* context = nullptr;

    // Each returns the cursor moved behind what it wrote (strings and numbers) or between the
    // brackets of the new container.
    Writer AddStringMember(const tStringMember& a_member) const;
    Writer AddIntMember(const tIntMember& a_member) const;
    Writer AddUIntMember(const tUIntMember& a_member) const;
    Writer BeginObject() const;
    Writer BeginObjectMember(const char* a_name) const;
    Writer BeginArrayMember(const char* a_name) const;
};

struct Cursor {
    // Steps out of two containers (past two closing brackets); a null position stays null.
    static Writer skipTwo(Writer a_cursor);
};

} // namespace qzjson

namespace qzerr {

// A cursor on the root object's closing brace of the status text (created when missing), so
// that details are appended to the root; null position when there is no well-formed text.
qzjson::Writer GetJsonCursor(tQzJsonStatus* a_pStatus);

// qzStatusSetError, for the exception-raising code.
bool SetError(tQzJsonStatus* a_pStatus, int32_t a_code, const tQzStatusLocation* a_pLocation);

// Moves the source's code and text into the destination when the precedence lets it: the text
// buffer is taken over when both use the same hook, copied otherwise. The source keeps its code.
bool MergeStatus(tQzJsonStatus* a_pDestination, tQzJsonStatus* a_pSource);

} // namespace qzerr
