// Paths, folder enumeration and last-write times.
//
// Paths come in as UTF-16 with either separator; at the file-system boundary '\' becomes '/'
// and the text becomes UTF-8, so Windows-style sub-paths work unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qzplat {

// The file-system form of a path: UTF-8 with '/' for every '\'. Invalid UTF-16 becomes U+FFFD.
std::string nativePath(std::u16string_view a_path);

// The same, refusing invalid UTF-16 (false, a_rOut unchanged).
bool nativePathStrict(std::u16string_view a_path, std::string& a_rOut);

// Turns every '\' of a narrow path into '/'.
void toNativeSeparators(std::string& a_rPath);

// The last error for a path that does not exist: 3 when its folder is missing too, else 2.
uint32_t missingPathError(std::u16string_view a_path);

// Times are FILETIME values as one number: 100 ns units since 1601-01-01 UTC.
struct tFindEntry {
    std::u16string name;
    bool isFolder = false;
    uint64_t lastWriteTime = 0;
};

// Lists the entries of a folder whose names match the last component of a_pattern, which may
// hold '*' (any run of characters) and '?' (one character). Matching ignores ASCII case, "."
// and ".." are entries like any other, and a pattern ending in ".*" also matches the names
// without a dot that match what stands before it (so "*.*" matches every name). Without a
// separator the folder is the current one. Entries are sorted by name, ignoring case; they
// replace a_rEntries. False with the last error 2 when the folder exists and nothing matches,
// 3 when the folder does not exist, 123 for a wildcard in the folder part, 5 when it cannot be
// read.
bool findFiles(std::u16string_view a_pattern, std::vector<tFindEntry>& a_rEntries);

// The last-write time of a file or folder (symbolic links are followed). False with the last
// error 2 when the folder exists and the entry does not, 3 when the folder does not exist.
bool getLastWriteTime(std::u16string_view a_path, uint64_t& a_rTime);

// What tells one state of a file from another without reading it: a rewrite changes the size,
// the modification time (to the nanosecond) or, when a new file is moved in place, the inode.
struct tFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const tFileIdentity&) const = default;
};

// The identity of a file (symbolic links are followed). False with the last error set from the
// system's when it cannot be found out.
bool getFileIdentity(std::u16string_view a_path, tFileIdentity& a_rIdentity);

} // namespace qzplat
