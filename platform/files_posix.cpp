/*
 * Converts UTF-16 paths to their file-system form and answers questions about folders and files
 * from stat data. findFiles() splits its pattern at the last separator, reads the folder, filters
 * the names with matchName() and sorts what is left. Lookups that fail because something is
 * missing go through missingError(), which checks the folder to choose between error 2 and 3.
 * Nothing is shared between calls but the last error.
 */
#include "platform/files.h"

#include "platform/lasterror.h"
#include "platform/utf.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace qzplat {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;

// Shifts the seconds to the 1601 epoch and counts in 100 ns units: 1970-01-01 gives
// 116444736000000000, and 250 ns add 2. Times before 1601 have no unsigned value and become 0.
uint64_t fileTimeFromStat(const struct stat& a_info) {
    const int64_t l_seconds = static_cast<int64_t>(a_info.st_mtim.tv_sec) + kEpochDifference;
    if (l_seconds < 0) {
        return 0;
    }
    return static_cast<uint64_t>(l_seconds) * 10000000u +
           static_cast<uint64_t>(a_info.st_mtim.tv_nsec) / 100u;
}

char16_t foldCase(char16_t a_unit) {
    return (a_unit >= u'a' && a_unit <= u'z') ? static_cast<char16_t>(a_unit - u'a' + u'A')
                                              : a_unit;
}

// Walks both texts once and goes back to the latest '*' on a mismatch, letting it swallow one unit
// more. For "*ab" and "aab" the star first takes nothing, 'b' fails against the second 'a', then
// the star takes the first 'a' and the rest fits. Earlier stars need no second try, as the latest
// one can absorb whatever they could.
bool matchWildcard(std::u16string_view a_pattern, std::u16string_view a_name) {
    size_t l_p = 0;
    size_t l_n = 0;
    size_t l_star = std::u16string_view::npos;
    size_t l_resume = 0;
    while (l_n < a_name.size()) {
        if (l_p < a_pattern.size() &&
            (a_pattern[l_p] == u'?' || foldCase(a_pattern[l_p]) == foldCase(a_name[l_n]))) {
            ++l_p;
            ++l_n;
        } else if (l_p < a_pattern.size() && a_pattern[l_p] == u'*') {
            l_star = l_p++;
            l_resume = l_n;
        } else if (l_star != std::u16string_view::npos) {
            l_p = l_star + 1;
            l_n = ++l_resume;
        } else {
            return false;
        }
    }
    // The name is used up; stars left over match the empty rest, anything else in the pattern does
    // not.
    while (l_p < a_pattern.size() && a_pattern[l_p] == u'*') {
        ++l_p;
    }
    return l_p == a_pattern.size();
}

// The second try drops the ".*": "readme.*" finds "README" because "readme" alone matches it.
// Names with a dot are left to the first try.
bool matchName(std::u16string_view a_pattern, std::u16string_view a_name) {
    if (matchWildcard(a_pattern, a_name)) {
        return true;
    }
    const bool l_dotStar = a_pattern.size() >= 2 && a_pattern.substr(a_pattern.size() - 2) == u".*";
    return l_dotStar && a_name.find(u'.') == std::u16string_view::npos &&
           matchWildcard(a_pattern.substr(0, a_pattern.size() - 2), a_name);
}

size_t lastSeparator(std::u16string_view a_path) {
    return a_path.find_last_of(u"\\/");
}

// The error for a path that does not exist: 3 when its folder is missing too, else 2.
uint32_t missingError(const std::string& a_folder) {
    struct stat l_info;
    if (::stat(a_folder.c_str(), &l_info) == 0 && S_ISDIR(l_info.st_mode)) {
        return kErrorFileNotFound;
    }
    return kErrorPathNotFound;
}

// "a\b" gives "a" and a bare name gives ".". A separator at the very start gives "/", since
// cutting there would leave an empty path.
std::string folderOf(std::u16string_view a_path) {
    const size_t l_separator = lastSeparator(a_path);
    if (l_separator == std::u16string_view::npos) {
        return ".";
    }
    if (l_separator == 0) {
        return "/";
    }
    return nativePath(a_path.substr(0, l_separator));
}

// Names that differ just in case are ordered by their raw units, "A.txt" before "a.txt", so the
// result does not depend on the order in which readdir delivers them.
bool lessByName(const tFindEntry& a_left, const tFindEntry& a_right) {
    const auto l_folded = [](char16_t a_l, char16_t a_r) { return foldCase(a_l) < foldCase(a_r); };
    if (std::lexicographical_compare(a_left.name.begin(), a_left.name.end(), a_right.name.begin(),
                                     a_right.name.end(), l_folded)) {
        return true;
    }
    if (std::lexicographical_compare(a_right.name.begin(), a_right.name.end(), a_left.name.begin(),
                                     a_left.name.end(), l_folded)) {
        return false;
    }
    return a_left.name < a_right.name;
}

} // namespace

// Works byte by byte on UTF-8 too: the byte of '\' does not occur inside a longer sequence.
void toNativeSeparators(std::string& a_rPath) {
    std::replace(a_rPath.begin(), a_rPath.end(), '\\', '/');
}

std::string nativePath(std::u16string_view a_path) {
    std::string l_path = toUtf8(a_path);
    toNativeSeparators(l_path);
    return l_path;
}

bool nativePathStrict(std::u16string_view a_path, std::string& a_rOut) {
    // Converted into a local string first, so that a refusal leaves a_rOut as it was.
    std::string l_path;
    if (!utf16ToUtf8(a_path, l_path, tConversion::kStrict)) {
        return false;
    }
    toNativeSeparators(l_path);
    a_rOut = std::move(l_path);
    return true;
}

bool findFiles(std::u16string_view a_pattern, std::vector<tFindEntry>& a_rEntries) {
    // Cleared before any check, so a failed call leaves an empty list and not the entries of an
    // earlier one.
    a_rEntries.clear();
    const size_t l_separator = lastSeparator(a_pattern);
    const std::u16string_view l_namePattern =
        l_separator == std::u16string_view::npos ? a_pattern : a_pattern.substr(l_separator + 1);
    const std::u16string_view l_folderPart = l_separator == std::u16string_view::npos
                                                 ? std::u16string_view()
                                                 : a_pattern.substr(0, l_separator);
    if (l_folderPart.find_first_of(u"*?") != std::u16string_view::npos) {
        setLastError(kErrorInvalidName);
        return false;
    }
    const std::string l_folder = folderOf(a_pattern);
    // The pointer closes the folder on every way out, including an exception while the list grows.
    std::unique_ptr<DIR, int (*)(DIR*)> l_dir(::opendir(l_folder.c_str()), ::closedir);
    if (!l_dir) {
        const int l_errno = errno;
        setLastError(l_errno == ENOENT || l_errno == ENOTDIR ? kErrorPathNotFound
                                                             : errorFromErrno(l_errno));
        return false;
    }
    while (const dirent* l_pEntry = ::readdir(l_dir.get())) {
        tFindEntry l_entry;
        l_entry.name = toUtf16(l_pEntry->d_name);
        if (!matchName(l_namePattern, l_entry.name)) {
            continue;
        }
        // Built from the raw bytes of d_name, not from the converted name, so an entry whose name
        // is not valid UTF-8 can still be examined.
        const std::string l_path = l_folder + "/" + l_pEntry->d_name;
        struct stat l_info;
        // stat follows a link to its target; for a broken link lstat describes the link itself.
        // When both fail, for instance because the entry has just been deleted, it is still
        // listed, with isFolder false and time 0.
        if (::stat(l_path.c_str(), &l_info) == 0 || ::lstat(l_path.c_str(), &l_info) == 0) {
            l_entry.isFolder = S_ISDIR(l_info.st_mode);
            l_entry.lastWriteTime = fileTimeFromStat(l_info);
        }
        a_rEntries.push_back(std::move(l_entry));
    }
    // A pattern that ends in a separator has an empty name part, which matches no name, and so
    // ends here as well.
    if (a_rEntries.empty()) {
        setLastError(kErrorFileNotFound);
        return false;
    }
    std::sort(a_rEntries.begin(), a_rEntries.end(), lessByName);
    return true;
}

uint32_t missingPathError(std::u16string_view a_path) {
    return missingError(folderOf(a_path));
}

bool getLastWriteTime(std::u16string_view a_path, uint64_t& a_rTime) {
    const std::string l_path = nativePath(a_path);
    struct stat l_info;
    if (l_path.empty() || ::stat(l_path.c_str(), &l_info) != 0) {
        // stat is not called for an empty path, so errno says nothing about it. As ENOENT it leads
        // to folderOf(), which answers "." and so normally to error 2.
        const int l_errno = l_path.empty() ? ENOENT : errno;
        if (l_errno == ENOENT || l_errno == ENOTDIR) {
            setLastError(missingPathError(a_path));
        } else {
            setLastError(errorFromErrno(l_errno));
        }
        return false;
    }
    a_rTime = fileTimeFromStat(l_info);
    return true;
}

bool getFileIdentity(std::u16string_view a_path, tFileIdentity& a_rIdentity) {
    const std::string l_path = nativePath(a_path);
    struct stat l_info;
    if (l_path.empty() || ::stat(l_path.c_str(), &l_info) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    // Inode numbers are unique only within one device, so the two belong together when identities
    // are compared.
    a_rIdentity.device = static_cast<uint64_t>(l_info.st_dev);
    a_rIdentity.inode = static_cast<uint64_t>(l_info.st_ino);
    a_rIdentity.size = static_cast<uint64_t>(l_info.st_size);
    a_rIdentity.modifiedSeconds = static_cast<int64_t>(l_info.st_mtim.tv_sec);
    a_rIdentity.modifiedNanoseconds = static_cast<int64_t>(l_info.st_mtim.tv_nsec);
    return true;
}

} // namespace qzplat
