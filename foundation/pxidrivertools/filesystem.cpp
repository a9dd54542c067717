/*
 * Finds the entries that match a wildcard pattern and reads the last-write time of a path. Both
 * functions turn their UTF-8 argument into wide text for the platform layer and report failures
 * through the status; findFiles also converts each path it found back to narrow text.
 */
#include "foundation/pxidrivertools/filesystem.h"

#include "foundation/pxidrivertools/stringutil.h"
#include "platform/files.h"
#include "platform/lasterror.h"

#include <new>

namespace nQzPxiDriverTools_1_0 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFile[] = "pxidrivertools\\winlap\\filesystem";

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, kFile, a_line);
}

} // namespace

void findFiles(const char* a_pPattern, std::vector<std::string>& a_rPaths, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pPattern == nullptr || *a_pPattern == '\0') {
        record(a_pStatus, kStatusNoPattern, 48);
        return;
    }
    std::u16string l_pattern;
    utf8ToWide(a_pPattern, l_pattern, kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    std::vector<qzplat::tFindEntry> l_entries;
    try {
        if (!qzplat::findFiles(l_pattern, l_entries)) {
            // The last error is read directly after the failed search, before another call can
            // replace it. It separates a pattern without matches from a search that failed for
            // another reason.
            if (qzplat::getLastError() == qzplat::kErrorFileNotFound) {
                record(a_pStatus, kStatusNoMatchingFile, 119);
            } else {
                record(a_pStatus, kStatusSearchFailed, 127);
            }
            return;
        }
        // The entries hold bare names. The folder is joined to them without adding a separator, so
        // it must still end in its own.
        const std::u16string l_folder = getFolderPath(l_pattern);
        for (const qzplat::tFindEntry& l_entry : l_entries) {
            std::string l_path;
            wideToNarrow((l_folder + l_entry.name).c_str(), l_path, 0, a_pStatus);
            if (a_pStatus->isError()) {
                // Paths appended before a failed conversion stay in a_rPaths.
                return;
            }
            a_rPaths.push_back(std::move(l_path));
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 109);
    }
}

void getLastWriteTime(const char* a_pPath, FILETIME* a_pTime, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pTime == nullptr || a_pPath == nullptr || *a_pPath == '\0') {
        record(a_pStatus, kStatusInvalidText, 222);
        return;
    }
    std::u16string l_wide;
    utf8ToWide(a_pPath, l_wide, kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // A folder is searched without its trailing backslash.
    if (l_wide.back() == u'\\') {
        l_wide.pop_back();
    }
    uint64_t l_time = 0;
    if (!qzplat::getLastWriteTime(l_wide, l_time)) {
        record(a_pStatus, kStatusPathNotFound, 269);
        return;
    }
    // The 64-bit time is split into halves: 0x01D9000012345678 gives low 0x12345678 and high
    // 0x01D90000.
    a_pTime->dwLowDateTime = static_cast<uint32_t>(l_time);
    a_pTime->dwHighDateTime = static_cast<uint32_t>(l_time >> 32);
}

} // namespace nQzPxiDriverTools_1_0
