// Listing the entries that match a wildcard pattern, and reading a last-write time.
#pragma once

#include "foundation/status/tStatus.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nQzPxiDriverTools_1_0 {

// Nothing matches (a warning), the search cannot start, or a null or empty pattern.
inline constexpr int32_t kStatusNoMatchingFile = 313300;
inline constexpr int32_t kStatusSearchFailed = -313327;
inline constexpr int32_t kStatusNoPattern = -313326;
// getLastWriteTime: the path does not exist or cannot be searched.
inline constexpr int32_t kStatusPathNotFound = -313316;

// Appends the full UTF-8 path (the pattern's folder, '\', the name) of each entry whose name
// matches the last component of a UTF-8 pattern ('*' and '?'; case ignored; "." and ".." are
// entries too), sorted by name. No match is the warning +313300 and a search that cannot start
// (a missing folder) -313327; then nothing is appended. Nothing happens when the status holds
// an error.
void findFiles(const char* a_pPattern, std::vector<std::string>& a_rPaths,
               nQZQUOBES100::tStatus* a_pStatus);

// The last-write time of a file or folder (a folder path may end in one '\'). A held error, a
// null result or a null or empty path is -313325; a path that does not exist -313316.
void getLastWriteTime(const char* a_pPath, FILETIME* a_pTime, nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQzPxiDriverTools_1_0
