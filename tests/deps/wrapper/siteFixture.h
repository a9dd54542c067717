// What a wrapper recorded in a JSON status: its code and the top-level members of its place.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace qztest {

struct tSite {
    int32_t code = 0;
    std::string errorConstant;
    std::string file;
    int32_t line = 0;

    bool operator==(const tSite&) const = default;
};

inline std::ostream& operator<<(std::ostream& a_rOut, const tSite& a_site) {
    return a_rOut << a_site.code << " \"" << a_site.errorConstant << "\" " << a_site.file << ":"
                  << a_site.line;
}

// Makes the status hold a_code (a warning or an error) of an earlier site, "kEarlier" at
// "earlier" line 1.
inline void holdEarlier(tQzJsonStatus& a_rStatus, int32_t a_code) {
    static constexpr tQzStatusLocation kEarlier = {"earlier", 1, "vorbex", "kEarlier"};
    qzStatusSetError(&a_rStatus, a_code, &kEarlier);
}

inline std::string jsonString(const char* a_pObject, const char* a_pName) {
    size_t l_length = 0;
    const char* l_pValue = qzJsonGetString(qzJsonFindMember(a_pObject, a_pName), &l_length);
    return l_pValue != nullptr ? std::string(l_pValue, l_length) : std::string();
}

inline tSite siteOf(const tQzJsonStatus& a_status) {
    tSite l_site;
    l_site.code = a_status.code;
    if (a_status.text != nullptr) {
        l_site.errorConstant = jsonString(a_status.text, "error_constant");
        l_site.file = jsonString(a_status.text, "file");
        const char* l_pLine = qzJsonFindMember(a_status.text, "line");
        l_site.line = l_pLine != nullptr ? qzJsonGetInt(l_pLine) : 0;
    }
    return l_site;
}

} // namespace qztest
