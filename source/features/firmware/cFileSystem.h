// Where the firmware catalogue finds its image files and how it opens them.
#pragma once

#include "foundation/status/tStatus.h"

#include "platform/kzsys/binaryimage.h"

#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

class iFileSystem {
public:
    virtual ~iFileSystem() = default;
    // Appends the full paths of the image files.
    virtual void listFirmwareFiles(std::vector<std::string>& a_rPaths,
                                   nQZQUOBES100::tStatus* a_pStatus) = 0;
    // The whole file as a host binary image, with one reference for the caller; null on failure.
    virtual void loadImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Path,
                           nQZQUOBES100::tStatus* a_pStatus) = 0;
};

// The "*.bin" files of the data folder's "Firmware\" folder.
class cFileSystem : public iFileSystem {
public:
    // The data folder, as cPxiFilePaths::GetDataFolder names it (an empty text with an error in
    // the status when it cannot be named); tests point the catalogue at a folder of their own.
    using tDataFolderLookup = const char* (*)(nQZQUOBES100::tStatus* a_pStatus);

    // Without a lookup, listing records E_NOTIMPL.
    explicit cFileSystem(tDataFolderLookup a_pfDataFolder) : m_pfDataFolder(a_pfDataFolder) {}

    // Case is ignored in "*.bin". An empty folder is the warning 313300, a missing one -313327.
    void listFirmwareFiles(std::vector<std::string>& a_rPaths,
                           nQZQUOBES100::tStatus* a_pStatus) override;
    // Failures record their HRESULT: E_OUTOFMEMORY, or the image's load result.
    void loadImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Path,
                   nQZQUOBES100::tStatus* a_pStatus) override;

private:
    tDataFolderLookup m_pfDataFolder;
};

} // namespace nQZPXISYSEXPERT_4_0_1
