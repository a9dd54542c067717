// Internal to the status target: the one member write that every JSON text writer uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzjson::detail {

using tGrow = char* (*)(char* a_position, void* a_context);

// Writes "name":value at a_position (the bare value when a_name is null). A quoted value is
// escaped and put between quotation marks; otherwise its a_rawLength bytes are copied as they
// are. While the text has no room, a_grow is asked for a larger text; the write gives up when
// there is no grow function, it returns null, or it did not add room. Returns the end of the
// written member, or null.
char* writeMember(char* a_position, const char* a_name, const char* a_value, bool a_quoted,
                  size_t a_rawLength, tGrow a_grow, void* a_context);

// The same for a number value.
char* writeNumber(char* a_position, const char* a_name, int64_t a_value, tGrow a_grow,
                  void* a_context);

} // namespace qzjson::detail
