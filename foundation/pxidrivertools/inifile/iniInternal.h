// What the reader, the writer and the editing functions of the ini library share.
#pragma once

#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include <string>
#include <string_view>

namespace qzini {

inline bool caseSensitive(const tQzIniDocument* a_pDocument) {
    return a_pDocument->caseSensitiveNames != FALSE;
}

// A section or tag of exactly these texts (already trimmed), or null when memory is exhausted.
tQzIniSection* newSection(std::string_view a_name);
tQzIniTag* newTag(std::string_view a_name, std::string_view a_value, int32_t a_quote);
void freeSection(tQzIniSection* a_pSection);
void freeTag(tQzIniTag* a_pTag);

// Gives a tag a copy of a_value, which may lie in its current value. False when memory is
// exhausted; the value is unchanged then.
bool setTagValue(tQzIniTag* a_pTag, std::string_view a_value);
// Takes over a block of the allocator as the tag's value.
void adoptTagValue(tQzIniTag* a_pTag, char* a_pValue, size_t a_length);

// Appends a new section of that name and makes it the current one of a reader. Null when
// memory is exhausted.
tQzIniSection* appendSection(tQzIniDocument* a_pDocument, std::string_view a_name);

// Removes and frees every section, from the last, and forgets the cached section.
void clearSections(tQzIniDocument* a_pDocument);

// The UTF-16 form of a UTF-8 path; false for text that is not UTF-8 or when memory is
// exhausted.
bool widePath(const char* a_pPath, std::u16string& a_rOut);

} // namespace qzini
