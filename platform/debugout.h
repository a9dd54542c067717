// The debugger output.
//
// Silent unless QZ_DEBUG_OUTPUT says where texts go: "stderr", or the path of a file that each
// text is appended to. Texts are written as given, with no line end added. A test captures them
// with a hook instead, which then receives every text whatever the variable says.
#pragma once

#include <functional>

namespace qzplat {

void outputDebugText(const char* a_pText);

using tDebugOutputHook = std::function<void(const char* a_pText)>;

// Replaces the hook; an empty one restores the normal output.
void setDebugOutputHook(tDebugOutputHook a_hook);

} // namespace qzplat
