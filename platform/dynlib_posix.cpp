/*
 * Loads shared libraries through the dlfcn calls and turns their failures into last-error numbers.
 * A name is first resolved to an existing file, which is how a missing library is told from one
 * that does not load. dlopen therefore gets a path with a '/' in it and does not search by itself.
 * A module is the dlopen handle under an opaque type.
 */
#include "platform/dynlib.h"

#include "platform/debugout.h"
#include "platform/files.h"
#include "platform/lasterror.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace qzplat {
namespace {

// dlerror() forgets its message once read, so it is called once and the pointer kept.
void reportDlerror(const char* a_pWhat) {
    const char* l_pText = ::dlerror();
    std::string l_line = std::string("qzplat: ") + a_pWhat + ": " +
                         (l_pText != nullptr ? l_pText : "unknown failure") + "\n";
    outputDebugText(l_line.c_str());
}

bool exists(const std::string& a_path) {
    struct stat l_info;
    return ::stat(a_path.c_str(), &l_info) == 0;
}

// The file a bare name stands for: the first folder of QZ_LIBRARY_PATH that holds it.
std::string findInLibraryPath(const std::string& a_name) {
    const char* l_pList = std::getenv("QZ_LIBRARY_PATH");
    if (l_pList == nullptr) {
        return {};
    }
    const std::string l_list(l_pList);
    size_t l_start = 0;
    // The <= gives the text after the last ':' its turn, even when empty. With "/a:/b" l_start is
    // 0, then 3, then 6, which is past the size of 5 and ends the loop.
    while (l_start <= l_list.size()) {
        size_t l_end = l_list.find(':', l_start);
        if (l_end == std::string::npos) {
            l_end = l_list.size();
        }
        std::string l_folder = l_list.substr(l_start, l_end - l_start);
        // An empty entry would turn into "/" plus the name and search the root folder.
        if (!l_folder.empty()) {
            toNativeSeparators(l_folder);
            const std::string l_candidate = l_folder + "/" + a_name;
            if (exists(l_candidate)) {
                return l_candidate;
            }
        }
        l_start = l_end + 1;
    }
    return {};
}

} // namespace

tModule loadLibrary(std::u16string_view a_path) {
    if (a_path.empty()) {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    std::string l_path = nativePath(a_path);
    if (l_path.find('/') == std::string::npos) {
        l_path = findInLibraryPath(l_path);
    } else if (!exists(l_path)) {
        // Emptied so that both ways of not finding the file meet in the one check below.
        l_path.clear();
    }
    if (l_path.empty()) {
        setLastError(kErrorModNotFound);
        return nullptr;
    }
    void* l_pHandle = ::dlopen(l_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (l_pHandle == nullptr) {
        reportDlerror("dlopen");
        setLastError(kErrorBadExeFormat);
        return nullptr;
    }
    return static_cast<tModule>(l_pHandle);
}

void* findSymbol(tModule a_module, const char* a_pName) {
    if (a_module == nullptr) {
        // dlsym would search the whole process for a null handle.
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    if (a_pName == nullptr || *a_pName == '\0') {
        setLastError(kErrorInvalidParameter);
        return nullptr;
    }
    ::dlerror();
    void* l_pAddress = ::dlsym(a_module, a_pName);
    // A symbol whose address is null counts as missing too. The dlerror() call above dropped any
    // older message, so the text reported belongs to this lookup.
    if (l_pAddress == nullptr) {
        reportDlerror("dlsym");
        setLastError(kErrorProcNotFound);
    }
    return l_pAddress;
}

// dlclose counts down the loads of a library, so each successful loadLibrary() needs its own call
// here.
bool freeLibrary(tModule a_module) {
    if (a_module == nullptr) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (::dlclose(a_module) != 0) {
        reportDlerror("dlclose");
        setLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

} // namespace qzplat
