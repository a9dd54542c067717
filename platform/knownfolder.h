// The common application-data folder.
//
// QZ_COMMON_APPDATA names it; without it, it is "qzpxiexpert/common-appdata" under the user's
// data directory ($XDG_DATA_HOME, else $HOME/.local/share).
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace qzplat {

// The folder as a UTF-8 path with '/' separators and no separator at its end. S_OK when the
// folder exists, S_FALSE when it does not (the path is still given), E_FAIL with an empty path
// when no folder can be named.
HRESULT getCommonAppDataFolder(std::string& a_rPath);

// For tests: the lookup answers a_result from now on; for S_OK and S_FALSE with the folder's
// path, for any other value with an empty path.
void setCommonAppDataResult(HRESULT a_result);
// Back to the real answer.
void clearCommonAppDataResult();

} // namespace qzplat
