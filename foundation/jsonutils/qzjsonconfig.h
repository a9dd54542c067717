// The skeleton of a new JSON configuration document.
#pragma once

#include <cJSON.h>

namespace qzjsonconfig {

inline constexpr int kDocumentVersion = 1;
inline constexpr int kOldestCompatibleVersion = 1;

// A new root object holding, in this order, "version", "oldest_compatible_version" and an
// empty "devices" object; std::bad_alloc when a node cannot be allocated.
cJSON* NewDocument();

} // namespace qzjsonconfig
