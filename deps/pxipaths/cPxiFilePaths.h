// Where the PXI driver software is installed, where the PXISA chassis descriptions are, and the
// folder of the expert's own data. Each answer is looked up once and then served from a
// process-wide cache; the pointers stay valid until the library is unloaded.
#pragma once

#include "foundation/status/tStatus.h"

#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiFilePaths {
public:
    // "Path" of HKEY_LOCAL_MACHINE\SOFTWARE\Carvell\TarselRM\CurrentVersion, in the 32-bit
    // registry view or in the process's default one (two caches). Taken as stored: callers
    // that append a sub-path use joinFolderPath.
    static const char* GetPxiInstallPath(bool a_Use32BitView, nQZQUOBES100::tStatus* a_pStatus);

    // "ChassisDescriptionFilePath" of HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\CurrentVersion, 32-bit
    // view.
    static const char* GetChassisDescriptionPath(nQZQUOBES100::tStatus* a_pStatus);

    // The common application-data folder followed by "\Carvell\PXI\". A failed folder lookup
    // records its HRESULT as the code.
    static const char* GetDataFolder(nQZQUOBES100::tStatus* a_pStatus);

    // Each returns "" (never null) and reads nothing when the status holds an error; a lookup
    // that fails or answers an empty text leaves its cache empty, so the next call asks again.
};

// a_Folder followed by a_SubPath with one '\' between them where neither brings a separator
// ('\' or '/'). An empty folder gives an empty path: a sub-path alone would be looked up from
// the current folder. Throws std::bad_alloc.
std::string joinFolderPath(std::string_view a_Folder, std::string_view a_SubPath);

} // namespace nQZPXISYSEXPERT_4_0_1
