/*
 * Indexes the firmware files by their names and answers from that index which versions a model has
 * and which file holds a given one. openImage and getVersions take m_Lock and call buildIndex
 * first, so the disk is searched on first use and not at construction. Model names go through
 * normaliseModel both when stored and when looked up, so case, blanks, hyphens and underscores
 * make no difference. getInstance keeps one shared catalogue, whose creation has a lock of its
 * own.
 */
#include "source/features/firmware/cFirmwareManager.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/pxidrivertools/stringutil.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr std::string_view kVersionMarker = "_fw_";
constexpr char kLateModel[] = "QZ PXIe-7682";
constexpr char kLateModelMinimum[] = "18.0.0f0";
constexpr char kMinimum[] = "0.0.0d1";
constexpr int32_t kStatusCreationLockMissing = -52003;

// Set up during static initialisation; after its destruction it reads as not set up.
nQZQUOBE000::tFastMutex s_CreationLock;
// Serves until the library is unloaded, which frees it: a host that unloads the plug-in gets the
// index's memory back.
std::unique_ptr<cFirmwareManager> s_pInstance;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

void createInstance(tStatus* a_pStatus) {
    // An existing instance is kept, so later calls get the same catalogue and its filled index.
    if (s_pInstance != nullptr) {
        return;
    }
    try {
        // GetDataFolder is passed as a function and not called here; a data folder that cannot be
        // named shows up only when the files are listed.
        s_pInstance = std::make_unique<cFirmwareManager>(
            std::make_shared<cFileSystem>(&cPxiFilePaths::GetDataFolder));
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace

cFirmwareManager::cFirmwareManager(std::shared_ptr<iFileSystem> a_pFileSystem)
    : m_pFileSystem(std::move(a_pFileSystem)) {}

cFirmwareManager* cFirmwareManager::getInstance(tStatus* a_pStatus) {
    if (!s_CreationLock.isInitialized()) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, kStatusCreationLockMissing, nullptr, kFile,
                                             kCreationLockLine);
        createInstance(a_pStatus);
        return s_pInstance.get();
    }
    std::lock_guard l_guard(s_CreationLock);
    createInstance(a_pStatus);
    return s_pInstance.get();
}

std::string cFirmwareManager::normaliseModel(std::string_view a_model) {
    std::string l_normal;
    l_normal.reserve(a_model.size());
    for (const char l_char : a_model) {
        if (l_char == ' ' || l_char == '-' || l_char == '_') {
            continue;
        }
        // Only the letters A to Z are changed; other bytes pass as they are, which keeps
        // multi-byte UTF-8 characters whole.
        l_normal +=
            (l_char >= 'A' && l_char <= 'Z') ? static_cast<char>(l_char - 'A' + 'a') : l_char;
    }
    return l_normal;
}

void cFirmwareManager::buildIndex(tStatus* a_pStatus) {
    // A filled index is never rebuilt, so files added later are not seen. A listing that failed or
    // gave no usable name leaves it empty, and the next call lists again.
    if (!m_Index.empty()) {
        return;
    }
    std::vector<std::string> l_paths;
    m_pFileSystem->listFirmwareFiles(l_paths, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    for (std::string& l_path : l_paths) {
        const std::string l_name = nQzPxiDriverTools_1_0::getFileName(l_path);
        // The first marker splits the name: in "QZ PXIe-7682_fw_18.0.0f0" it is found at 12, so
        // the model is the first 12 characters and the version text starts at 12 + 4 = 16. Names
        // without a marker, or with a version that set refuses, are passed over without an error.
        const size_t l_marker = l_name.find(kVersionMarker);
        if (l_marker == std::string::npos) {
            continue;
        }
        tEntry l_entry;
        if (!l_entry.version.set(l_name.substr(l_marker + kVersionMarker.size()))) {
            continue;
        }
        l_entry.model = l_name.substr(0, l_marker);
        l_entry.path = std::move(l_path);
        // The key is made before l_entry is moved from, and holds the version as toString writes
        // it, not as the file name spells it. That is the text openImage has to be given.
        tKey l_key(normaliseModel(l_entry.model), l_entry.version.toString());
        // The first file listed for a key keeps it.
        m_Index.emplace(std::move(l_key), std::move(l_entry));
    }
}

void cFirmwareManager::openImage(IkzSysBinaryImage** a_ppImage, const std::string& a_Model,
                                 const std::string& a_Version, tStatus* a_pStatus) {
    if (a_ppImage != nullptr) {
        *a_ppImage = nullptr;
    }
    if (a_pStatus->isError()) {
        return;
    }
    if (a_ppImage == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    // buildIndex takes no lock itself and relies on this one. It is held until the image is
    // loaded, so loads through one catalogue run one after another.
    std::lock_guard l_guard(m_Lock);
    buildIndex(a_pStatus);
    // The version is compared as the text it is, not as a version.
    const auto l_found = m_Index.find(tKey(normaliseModel(a_Model), a_Version));
    if (l_found == m_Index.end()) {
        record(a_pStatus, kQUOBEStatusInvalidParameter, __LINE__);
        return;
    }
    m_pFileSystem->loadImage(a_ppImage, l_found->second.path, a_pStatus);
}

void cFirmwareManager::getVersions(const std::string& a_Model, std::vector<cVersion>& a_rVersions,
                                   tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_Lock);
    buildIndex(a_pStatus);
    const std::string l_model = normaliseModel(a_Model);
    std::vector<cVersion> l_versions;
    // The empty version text sorts before any other, so lower_bound lands on the model's first
    // entry; the loop ends at the first key of another model.
    for (auto l_entry = m_Index.lower_bound(tKey(l_model, std::string()));
         l_entry != m_Index.end() && l_entry->first.first == l_model; ++l_entry) {
        l_versions.push_back(l_entry->second.version);
    }
    // The map orders versions as text, where "10.0.0f0" comes before "9.0.0f0", so they are sorted
    // again by version value.
    std::stable_sort(
        l_versions.begin(), l_versions.end(),
        [](const cVersion& a_left, const cVersion& a_right) { return a_left > a_right; });
    // After a failed listing the caller's vector ends up empty, whereas an error already in the
    // status on entry leaves it untouched.
    a_rVersions = std::move(l_versions);
}

void cFirmwareManager::getMinimumVersion(cVersion& a_rVersion, const std::string& a_Model) {
    // Both names are normalised, so "qz pxie 7682" also gets 18.0.0f0. The index is not consulted,
    // and a model without any files still gets a minimum.
    a_rVersion.set(normaliseModel(a_Model) == normaliseModel(kLateModel) ? kLateModelMinimum
                                                                         : kMinimum);
}

} // namespace nQZPXISYSEXPERT_4_0_1
