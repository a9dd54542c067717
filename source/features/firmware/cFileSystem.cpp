/*
 * Finds the firmware images on disk and turns one of them into a binary image object. Listing
 * takes the data folder from the lookup given at construction, joins the search pattern to it and
 * leaves the search to findFiles; loading converts the path to UTF-16 and reads the file into a
 * new object. Both dereference the status at once, so it must not be null, and do nothing when it
 * already holds an error.
 */
#include "source/features/firmware/cFileSystem.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/pxidrivertools/filesystem.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "kzcom/CkzSysBinaryImage.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFirmwarePattern[] = "Firmware\\*.bin";

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

} // namespace

void cFileSystem::listFirmwareFiles(std::vector<std::string>& a_rPaths, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (m_pfDataFolder == nullptr) {
        record(a_pStatus, E_NOTIMPL, __LINE__);
        return;
    }
    const char* const l_pFolder = m_pfDataFolder(a_pStatus);
    // A null folder without an error ends the listing with no path added and nothing recorded
    // here.
    if (a_pStatus->isError() || l_pFolder == nullptr) {
        return;
    }
    std::string l_pattern;
    try {
        l_pattern = joinFolderPath(l_pFolder, kFirmwarePattern);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    nQzPxiDriverTools_1_0::findFiles(l_pattern.c_str(), a_rPaths, a_pStatus);
}

void cFileSystem::loadImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Path,
                            tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_ppImage == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    *a_ppImage = nullptr;
    std::u16string l_path;
    nQzPxiDriverTools_1_0::utf8ToWide(a_Path.c_str(), l_path, nQzPxiDriverTools_1_0::kEncodingUtf8,
                                      a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    CQZComObject<CkzSysBinaryImage>* l_pImage = nullptr;
    const HRESULT l_created = CQZComObject<CkzSysBinaryImage>::CreateInstance(&l_pImage);
    if (FAILED(l_created)) {
        record(a_pStatus, l_created, __LINE__);
        return;
    }
    // This reference is held during the load and passes to the caller on success; after a failed
    // load the Release gives it up and *a_ppImage stays null.
    l_pImage->AddRef();
    const HRESULT l_loaded = l_pImage->LoadFromFile(l_path.c_str());
    if (FAILED(l_loaded)) {
        record(a_pStatus, l_loaded, __LINE__);
        l_pImage->Release();
        return;
    }
    *a_ppImage = l_pImage;
}

} // namespace nQZPXISYSEXPERT_4_0_1
