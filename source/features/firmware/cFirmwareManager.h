// The firmware catalogue: the image files installed for each device model, indexed once per
// process by the model and version their file names carry ("<model>_fw_<version>.bin").
#pragma once

#include "source/features/firmware/cFileSystem.h"
#include "source/features/firmware/cVersion.h"

#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/binaryimage.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

class cFirmwareManager {
public:
    // Where getInstance records a creation lock that failed to set up.
    static constexpr const char* kFile = "source\\features\\firmware\\cFirmwareManager";
    static constexpr uint32_t kCreationLockLine = 66;

    struct tEntry {
        std::string path;
        std::string model; // as the file name gives it
        cVersion version;
    };
    // The normalised model and the version's text form, kept apart so that no two pairs can
    // make the same key.
    using tKey = std::pair<std::string, std::string>;

    // The catalogue over a_pFileSystem; the index stays empty until first used.
    explicit cFirmwareManager(std::shared_ptr<iFileSystem> a_pFileSystem);
    virtual ~cFirmwareManager() = default;
    cFirmwareManager(const cFirmwareManager&) = delete;
    cFirmwareManager& operator=(const cFirmwareManager&) = delete;

    // The process-wide catalogue over the data folder's images, made on first use. -52003 when
    // the creation lock failed to set up (the catalogue is still returned); -52000 and null
    // when it cannot be made.
    static cFirmwareManager* getInstance(nQZQUOBES100::tStatus* a_pStatus);

    // The image of that model and a version text in the form "%u.%u.%u%c%u" (lower-case stage
    // letter), with one reference for the caller; -52005 and null when there is none.
    virtual void openImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Model,
                           const std::string& a_Version, nQZQUOBES100::tStatus* a_pStatus);
    // Every indexed version of the model, newest first; they replace a_rVersions.
    virtual void getVersions(const std::string& a_Model, std::vector<cVersion>& a_rVersions,
                             nQZQUOBES100::tStatus* a_pStatus);
    // 18.0.0f0 for the QZ PXIe-7682, else 0.0.0d1.
    virtual void getMinimumVersion(cVersion& a_rVersion, const std::string& a_Model);

    // Lower case (C locale) without blanks, "-" and "_": QZ Model-12_b gives qzmodel12b.
    static std::string normaliseModel(std::string_view a_model);

private:
    // Under the manager lock: lists and indexes the files when the index is empty.
    void buildIndex(nQZQUOBES100::tStatus* a_pStatus);

    std::shared_ptr<iFileSystem> m_pFileSystem;
    std::map<tKey, tEntry> m_Index;
    nQZQUOBE000::tFastMutex m_Lock;
};

} // namespace nQZPXISYSEXPERT_4_0_1
