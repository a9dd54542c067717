/*
 * Finds the common application-data folder from environment variables and reports whether it
 * exists, without creating it. A forced result, kept in one atomic shared by all threads, can
 * replace the existence check or make the lookup fail outright.
 */
#include "platform/knownfolder.h"

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>

namespace qzplat {
namespace {

// Holds a forced HRESULT in its low 32 bits and a flag above them; 0 means not forced.
std::atomic<uint64_t> g_forcedResult{0};
// The flag tells a forced S_OK, whose value is 0, from no forcing at all: that is stored as
// 0x100000000.
constexpr uint64_t kForced = uint64_t(1) << 32;

std::string folderPath() {
    const char* l_pFolder = std::getenv("QZ_COMMON_APPDATA");
    if (l_pFolder != nullptr && *l_pFolder != '\0') {
        return l_pFolder;
    }
    const char* l_pData = std::getenv("XDG_DATA_HOME");
    std::string l_base;
    // A relative XDG_DATA_HOME counts as unset and HOME is tried instead.
    if (l_pData != nullptr && *l_pData == '/') {
        l_base = l_pData;
    } else {
        const char* l_pHome = std::getenv("HOME");
        if (l_pHome == nullptr || *l_pHome != '/') {
            return {};
        }
        l_base = std::string(l_pHome) + "/.local/share";
    }
    return l_base + "/qzpxiexpert/common-appdata";
}

} // namespace

HRESULT getCommonAppDataFolder(std::string& a_rPath) {
    a_rPath.clear();
    const uint64_t l_forced = g_forcedResult.load();
    const HRESULT l_forcedResult = static_cast<HRESULT>(static_cast<uint32_t>(l_forced));
    if ((l_forced & kForced) != 0 && l_forcedResult != S_OK && l_forcedResult != S_FALSE) {
        return l_forcedResult;
    }
    std::string l_path = folderPath();
    // Stops at one character so that the root "/" survives; "/data//" becomes "/data".
    while (l_path.size() > 1 && l_path.back() == '/') {
        l_path.pop_back();
    }
    if (l_path.empty()) {
        return E_FAIL;
    }
    a_rPath = l_path;
    if ((l_forced & kForced) != 0) {
        return l_forcedResult;
    }
    struct stat l_info;
    // A path that exists but is not a directory also gives S_FALSE.
    return ::stat(l_path.c_str(), &l_info) == 0 && S_ISDIR(l_info.st_mode) ? S_OK : S_FALSE;
}

void setCommonAppDataResult(HRESULT a_result) {
    g_forcedResult.store(kForced | static_cast<uint32_t>(a_result));
}

void clearCommonAppDataResult() {
    g_forcedResult.store(0);
}

} // namespace qzplat
