// Helpers of the ini tests: documents read from and written to text, and a readable dump.
#pragma once

#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace qztest {

struct IniDisposer {
    void operator()(tQzIniDocument* a_pDocument) const { qzIniDispose(a_pDocument); }
};
using IniPtr = std::unique_ptr<tQzIniDocument, IniDisposer>;

inline IniPtr newIni(bool a_caseSensitive = false) {
    IniPtr l_document(qzIniNew(0));
    if (l_document) {
        l_document->caseSensitiveNames = a_caseSensitive ? TRUE : FALSE;
    }
    return l_document;
}

// Reads a text as a file would be read.
inline int32_t readText(tQzIniDocument* a_pDocument, const std::string& a_text) {
    std::string l_copy = a_text.empty() ? std::string(1, '\0') : a_text;
    FILE* const l_pStream = fmemopen(l_copy.data(), a_text.size(), "rb");
    if (l_pStream == nullptr) {
        return 1;
    }
    const int32_t l_result = qzIniReadFromStream(a_pDocument, l_pStream);
    std::fclose(l_pStream);
    return l_result;
}

// What the document writes, with the result in a_rResult.
inline std::string writeText(tQzIniDocument* a_pDocument, int32_t* a_pResult = nullptr) {
    char* l_pBuffer = nullptr;
    size_t l_size = 0;
    FILE* const l_pStream = open_memstream(&l_pBuffer, &l_size);
    const int32_t l_result = qzIniWriteToStream(a_pDocument, l_pStream);
    std::fclose(l_pStream);
    if (a_pResult != nullptr) {
        *a_pResult = l_result;
    }
    std::string l_text(l_pBuffer, l_size);
    std::free(l_pBuffer);
    return l_text;
}

// "[section]" then "name=value" per tag, a quoted value between double quotes, one per line.
inline std::string dump(const tQzIniDocument* a_pDocument) {
    std::string l_text;
    for (const tQzIniSection* const l_pSection : a_pDocument->sections) {
        l_text += "[" + std::string(l_pSection->name) + "]\n";
        for (const tQzIniTag* const l_pTag : l_pSection->tags) {
            const std::string l_quote = l_pTag->quote != 0 ? "\"" : "";
            l_text += std::string(l_pTag->name) + "=" + l_quote +
                      std::string(l_pTag->value, l_pTag->valueLength) + l_quote + "\n";
        }
    }
    return l_text;
}

inline std::string fileText(const std::string& a_path) {
    std::ifstream l_file(a_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(l_file), {});
}

} // namespace qztest
