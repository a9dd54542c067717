#include "deps/pxipaths/cPxiFilePaths.h"

#include "foundation/pxidrivertools/registry/cRegistryHelper.h"
#include "foundation/quobe/tFastMutex.h"
#include "platform/knownfolder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPxiDriverTools_1_0::cRegistryHelper;
using nQZQUOBES100::tStatus;

constexpr std::string_view kInstallKey = "SOFTWARE\\Carvell\\TarselRM\\CurrentVersion";
constexpr std::string_view kInstallValue = "Path";
constexpr std::string_view kPxisaKey = "SOFTWARE\\PXISA\\CurrentVersion";
constexpr std::string_view kChassisDescriptionValue = "ChassisDescriptionFilePath";
constexpr std::string_view kDataSubFolder = "\\Carvell\\PXI\\";

void recordOutOfMemory(tStatus* a_pStatus, uint32_t a_line) {
    a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, __FILE__, a_line);
}

// One cached answer: empty until a lookup gives a text, never changed afterwards. First fills
// are serialised, so concurrent first calls look up once; a filled cache is read without the
// lock. A failed or empty lookup leaves it empty: the next call asks again.
class tPathCache {
public:
    // a_lookup(std::string& path, tStatus*) fills the path or records why it cannot.
    template <class tLookup> const char* get(tStatus* a_pStatus, tLookup&& a_lookup) {
        if (a_pStatus->isError()) {
            return "";
        }
        if (m_Filled.load(std::memory_order_acquire)) {
            return m_Path.c_str();
        }
        std::lock_guard l_guard(m_Lock);
        if (!m_Filled.load(std::memory_order_relaxed)) {
            std::string l_path;
            a_lookup(l_path, a_pStatus);
            if (a_pStatus->isError() || l_path.empty()) {
                return "";
            }
            m_Path = std::move(l_path);
            m_Filled.store(true, std::memory_order_release);
        }
        return m_Path.c_str();
    }

private:
    nQZQUOBE000::tFastMutex m_Lock;
    std::atomic<bool> m_Filled{false};
    std::string m_Path;
};

// A registry value of HKEY_LOCAL_MACHINE as a narrow text, up to its first NUL and never past
// what the reader returned (a value of another type than a string has no terminator).
void readRegistryText(std::string_view a_Key, std::string_view a_Value, bool a_Use32BitView,
                      std::string& a_rText, tStatus* a_pStatus) {
    DWORD l_type = 0;
    uint64_t l_size = 0;
    char* const l_pData = static_cast<char*>(
        cRegistryHelper::queryValueA(a_Key, a_Value, a_Use32BitView, &l_type, &l_size, a_pStatus));
    if (l_pData == nullptr) {
        return;
    }
    try {
        a_rText.assign(l_pData, strnlen(l_pData, static_cast<size_t>(l_size)));
    } catch (const std::bad_alloc&) {
        recordOutOfMemory(a_pStatus, __LINE__);
    }
    std::free(l_pData);
}

tPathCache& installPathCache(bool a_Use32BitView) {
    static tPathCache s_view32;
    static tPathCache s_default;
    return a_Use32BitView ? s_view32 : s_default;
}

} // namespace

const char* cPxiFilePaths::GetPxiInstallPath(bool a_Use32BitView, tStatus* a_pStatus) {
    return installPathCache(a_Use32BitView).get(a_pStatus, [&](std::string& a_rPath, tStatus* a_p) {
        readRegistryText(kInstallKey, kInstallValue, a_Use32BitView, a_rPath, a_p);
    });
}

const char* cPxiFilePaths::GetChassisDescriptionPath(tStatus* a_pStatus) {
    static tPathCache s_cache;
    return s_cache.get(a_pStatus, [](std::string& a_rPath, tStatus* a_p) {
        readRegistryText(kPxisaKey, kChassisDescriptionValue, true, a_rPath, a_p);
    });
}

const char* cPxiFilePaths::GetDataFolder(tStatus* a_pStatus) {
    static tPathCache s_cache;
    return s_cache.get(a_pStatus, [](std::string& a_rPath, tStatus* a_p) {
        try {
            std::string l_folder;
            const HRESULT l_result = qzplat::getCommonAppDataFolder(l_folder);
            if (l_result < 0) {
                // S_FALSE (a folder that does not exist yet) is an answer too.
                a_p->setCode(l_result, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
                return;
            }
            a_rPath = joinFolderPath(l_folder, kDataSubFolder);
        } catch (const std::bad_alloc&) {
            recordOutOfMemory(a_p, __LINE__);
        }
    });
}

std::string joinFolderPath(std::string_view a_Folder, std::string_view a_SubPath) {
    if (a_Folder.empty()) {
        return {};
    }
    const auto l_isSeparator = [](char a_c) { return a_c == '\\' || a_c == '/'; };
    const bool l_folderEnds = l_isSeparator(a_Folder.back());
    const bool l_subStarts = !a_SubPath.empty() && l_isSeparator(a_SubPath.front());
    if (l_folderEnds && l_subStarts) {
        a_SubPath.remove_prefix(1);
    }
    std::string l_path;
    l_path.reserve(a_Folder.size() + 1 + a_SubPath.size());
    l_path.append(a_Folder);
    if (!l_folderEnds && !l_subStarts && !a_SubPath.empty()) {
        l_path += '\\';
    }
    l_path.append(a_SubPath);
    return l_path;
}

} // namespace nQZPXISYSEXPERT_4_0_1
