// Internal to the status target: checks of a JSON status's buffer before its text is used.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

namespace qzjson::detail {

// The text ends within the buffer, so a reader stays inside it.
bool isReadable(const tQzJsonStatus& a_rStatus);

// The buffer has its layout: a terminated text before the end marker.
bool isIntact(const tQzJsonStatus& a_rStatus);

// The root object's closing brace, or null when the text is not an intact object.
char* rootEnd(tQzJsonStatus& a_rStatus);

// Makes the buffer hold at least a_capacity bytes through the status's hook.
bool ensureCapacity(tQzJsonStatus& a_rStatus, uint32_t a_capacity);

} // namespace qzjson::detail
