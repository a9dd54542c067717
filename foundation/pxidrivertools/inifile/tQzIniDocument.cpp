/*
 * Builds, searches and edits a document held in memory: a vector of sections, each with a vector
 * of tags. Beside each vector stands an index for lookup by name, which has to follow changes to
 * the vector and to the names in it; the document also caches the section found or written last.
 * The helpers in qzini allocate and free sections and tags, and the qzIni functions above them
 * check arguments and keep vector, index and cache in step. Objects are built in raw blocks with
 * placement new, so their destructors are called by hand before the blocks are freed.
 */
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include "foundation/pxidrivertools/inifile/iniInternal.h"
#include "foundation/quobe/memoryallocation.h"
#include "platform/utf.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using qzini::caseSensitive;
using qzini::nameOf;
using qzini::trim;

namespace qzini {
namespace {

// A NUL-terminated copy in a block of its own, or null.
char* copyText(std::string_view a_text) {
    char* const l_pCopy = static_cast<char*>(quobe::allocateArray(a_text.size() + 1, nullptr));
    if (l_pCopy != nullptr) {
        // An empty view may carry a null pointer, which memcpy must not be given.
        if (!a_text.empty()) {
            std::memcpy(l_pCopy, a_text.data(), a_text.size());
        }
        l_pCopy[a_text.size()] = '\0';
    }
    return l_pCopy;
}

// Searches by address, not by name. An absent element gives size(), so callers pass one they have
// just looked up.
template <class tElement>
size_t positionOf(const nQzPxiDriverTools_1_0::cVector_sct<tElement*>& a_elements,
                  const tElement* a_pElement) {
    size_t l_position = 0;
    while (l_position < a_elements.size() && a_elements[l_position] != a_pElement) {
        ++l_position;
    }
    return l_position;
}

} // namespace

tQzIniSection* newSection(std::string_view a_name) {
    char* const l_pName = copyText(a_name);
    if (l_pName == nullptr) {
        return nullptr;
    }
    void* const l_pBlock = quobe::allocate(sizeof(tQzIniSection), nullptr);
    if (l_pBlock == nullptr) {
        // No section owns the name yet, so it would leak.
        quobe::deallocate(l_pName);
        return nullptr;
    }
    tQzIniSection* const l_pSection = ::new (l_pBlock) tQzIniSection();
    l_pSection->name = l_pName;
    l_pSection->nameLength = a_name.size();
    return l_pSection;
}

// The tag, its name and its first value share one block: most tags are read once and never
// change.
tQzIniTag* newTag(std::string_view a_name, std::string_view a_value, int32_t a_quote) {
    // The 2 is for the two closing NULs. The name "Path" and the value "abc" take 4 + 3 + 2 = 9
    // bytes behind the tag, with the name at offset 0 and the value at 5.
    void* const l_pBlock =
        quobe::allocate(sizeof(tQzIniTag) + a_name.size() + a_value.size() + 2, nullptr);
    if (l_pBlock == nullptr) {
        return nullptr;
    }
    tQzIniTag* const l_pTag = ::new (l_pBlock) tQzIniTag();
    char* const l_pText = reinterpret_cast<char*>(l_pTag + 1);
    if (!a_name.empty()) {
        std::memcpy(l_pText, a_name.data(), a_name.size());
    }
    l_pText[a_name.size()] = '\0';
    char* const l_pValue = l_pText + a_name.size() + 1;
    if (!a_value.empty()) {
        std::memcpy(l_pValue, a_value.data(), a_value.size());
    }
    l_pValue[a_value.size()] = '\0';
    l_pTag->name = l_pText;
    l_pTag->nameLength = a_name.size();
    l_pTag->value = l_pValue;
    l_pTag->valueLength = a_value.size();
    l_pTag->quote = a_quote;
    // Tells freeTag and adoptTagValue that the value is not a block to free.
    l_pTag->valueInline = true;
    return l_pTag;
}

// The name is not freed by itself, since it lies in the tag's own block. A value of its own goes
// first, while the tag can still be read.
void freeTag(tQzIniTag* a_pTag) {
    if (a_pTag == nullptr) {
        return;
    }
    if (!a_pTag->valueInline) {
        quobe::deallocate(a_pTag->value);
    }
    a_pTag->~tQzIniTag();
    quobe::deallocate(a_pTag);
}

// No index or cache may be used to reach the section after this. Tags go from the end, so erasing
// one moves no others.
void freeSection(tQzIniSection* a_pSection) {
    if (a_pSection == nullptr) {
        return;
    }
    while (!a_pSection->tags.empty()) {
        const size_t l_last = a_pSection->tags.size() - 1;
        freeTag(a_pSection->tags[l_last]);
        a_pSection->tags.erase(l_last);
    }
    quobe::deallocate(a_pSection->name);
    a_pSection->~tQzIniSection();
    quobe::deallocate(a_pSection);
}

// Takes ownership of a_pValue, which must be a separate block from the same allocator with a NUL
// at a_length. It must not point into the old value, which may be freed here. An old inline value
// just stays unused in the tag's block.
void adoptTagValue(tQzIniTag* a_pTag, char* a_pValue, size_t a_length) {
    if (!a_pTag->valueInline) {
        quobe::deallocate(a_pTag->value);
    }
    a_pTag->value = a_pValue;
    a_pTag->valueLength = a_length;
    a_pTag->valueInline = false;
}

// The copy is made before the old value goes, so a failure keeps the old value, and a_value may
// even be a view of it.
bool setTagValue(tQzIniTag* a_pTag, std::string_view a_value) {
    char* const l_pCopy = copyText(a_value);
    if (l_pCopy == nullptr) {
        return false;
    }
    adoptTagValue(a_pTag, l_pCopy, a_value.size());
    return true;
}

// Does not check whether the name exists already; tReader::section looks it up first.
tQzIniSection* appendSection(tQzIniDocument* a_pDocument, std::string_view a_name) {
    tQzIniSection* const l_pSection = newSection(a_name);
    if (l_pSection == nullptr) {
        return nullptr;
    }
    if (!a_pDocument->sections.pushBack(l_pSection, nullptr)) {
        freeSection(l_pSection);
        return nullptr;
    }
    a_pDocument->sectionIndex.added(a_pDocument->sections, caseSensitive(a_pDocument));
    return l_pSection;
}

void clearSections(tQzIniDocument* a_pDocument) {
    // Cache and index go first, so that neither is left referring to a freed section.
    a_pDocument->cachedSection.store(nullptr, std::memory_order_relaxed);
    a_pDocument->sectionIndex.drop();
    while (!a_pDocument->sections.empty()) {
        const size_t l_last = a_pDocument->sections.size() - 1;
        freeSection(a_pDocument->sections[l_last]);
        a_pDocument->sections.erase(l_last);
    }
}

bool widePath(const char* a_pPath, std::u16string& a_rOut) {
    try {
        a_rOut.clear();
        // Running out of memory gives false just like a failed conversion, so callers cannot tell
        // the two apart.
        return qzplat::utf8ToUtf16(a_pPath, a_rOut, qzplat::tConversion::kStrict);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qzini

// Null for a nonzero argument or when memory runs out. The result must be released with
// qzIniDispose, which returns the block to the allocator it came from.
tQzIniDocument* qzIniNew(int32_t a_reserved) {
    if (a_reserved != 0) {
        return nullptr;
    }
    void* const l_pBlock = quobe::allocate(sizeof(tQzIniDocument), nullptr);
    return l_pBlock != nullptr ? ::new (l_pBlock) tQzIniDocument() : nullptr;
}

void qzIniDispose(tQzIniDocument* a_pDocument) {
    if (a_pDocument == nullptr) {
        return;
    }
    // Pointers to sections and tags that callers still hold end here.
    qzini::clearSections(a_pDocument);
    a_pDocument->~tQzIniDocument();
    quobe::deallocate(a_pDocument);
}

// The section still belongs to the document. The pointer lasts until that section is removed or
// the document is read anew or disposed of.
tQzIniSection* qzIniFindSection(tQzIniDocument* a_pDocument, const char* a_pName) {
    if (a_pDocument == nullptr || a_pName == nullptr) {
        return nullptr;
    }
    const std::string_view l_name(a_pName);
    const bool l_caseSensitive = caseSensitive(a_pDocument);
    // Relaxed is enough: the sections themselves do not change while several threads look up.
    tQzIniSection* const l_pCached = a_pDocument->cachedSection.load(std::memory_order_relaxed);
    // The name is compared on each call, so the cache serves only as a first guess and a renamed
    // section is not found by its old name.
    if (l_pCached != nullptr && qzini::sameName(nameOf(l_pCached), l_name, l_caseSensitive)) {
        return l_pCached;
    }
    tQzIniSection* const l_pSection =
        a_pDocument->sectionIndex.find(a_pDocument->sections, l_name, l_caseSensitive);
    // A miss leaves the cache as it was.
    if (l_pSection != nullptr) {
        a_pDocument->cachedSection.store(l_pSection, std::memory_order_relaxed);
    }
    return l_pSection;
}

tQzIniTag* qzIniFindTag(tQzIniSection* a_pSection, BOOL a_caseSensitive, const char* a_pName) {
    if (a_pSection == nullptr || a_pName == nullptr) {
        return nullptr;
    }
    return a_pSection->tagIndex.find(a_pSection->tags, a_pName, a_caseSensitive != FALSE);
}

// Adds a tag or changes its value, making the section when needed; 1 means stored. Names and value
// are copied, and a null value counts as empty.
int32_t qzIniPutString(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pTag,
                       const char* a_pValue, int32_t a_quote) {
    if (a_pDocument == nullptr || a_pSection == nullptr || *a_pSection == '\0' ||
        a_pTag == nullptr || *a_pTag == '\0') {
        return kQzIniEmptyName;
    }
    const bool l_caseSensitive = caseSensitive(a_pDocument);
    const std::string_view l_value = trim(a_pValue != nullptr ? a_pValue : "");
    tQzIniSection* l_pSection = qzIniFindSection(a_pDocument, a_pSection);
    // A new section stays out of the document until its tag is in place, so a failure does not
    // leave an empty section behind.
    const bool l_created = l_pSection == nullptr;
    if (l_created) {
        l_pSection = qzini::newSection(trim(a_pSection));
        if (l_pSection == nullptr) {
            return kQzIniNoMemory;
        }
    }
    tQzIniTag* l_pTag = qzIniFindTag(l_pSection, a_pDocument->caseSensitiveNames, a_pTag);
    if (l_pTag != nullptr) {
        // A tag can be found only in a section that existed before, so there is no new section to
        // free on failure.
        if (!qzini::setTagValue(l_pTag, l_value)) {
            return kQzIniNoMemory;
        }
    } else {
        l_pTag = qzini::newTag(trim(a_pTag), l_value, 0);
        if (l_pTag == nullptr) {
            if (l_created) {
                qzini::freeSection(l_pSection);
            }
            return kQzIniNoMemory;
        }
        if (!l_pSection->tags.pushBack(l_pTag, nullptr)) {
            qzini::freeTag(l_pTag);
            if (l_created) {
                qzini::freeSection(l_pSection);
            }
            return 0;
        }
        l_pSection->tagIndex.added(l_pSection->tags, l_caseSensitive);
    }
    // Set here for both ways: a changed tag takes the new quote, and a new one was made with 0.
    l_pTag->quote = a_quote;
    if (l_created) {
        if (!a_pDocument->sections.pushBack(l_pSection, nullptr)) {
            // Frees the new tag too, which is in the section's vector by now.
            qzini::freeSection(l_pSection);
            return 0;
        }
        a_pDocument->sectionIndex.added(a_pDocument->sections, l_caseSensitive);
    }
    // Further calls for the same section then find it without the index.
    a_pDocument->cachedSection.store(l_pSection, std::memory_order_relaxed);
    return 1;
}

// Stores the value with ASCII control characters, double quotes and backslashes escaped, and marks
// it as quoted. A raw line feed would end the line when the file is read back.
int32_t qzIniPutEscapedString(tQzIniDocument* a_pDocument, const char* a_pSection,
                              const char* a_pTag, const char* a_pValue) {
    const char* const l_pValue = a_pValue != nullptr ? a_pValue : "";
    const size_t l_length = std::strlen(l_pValue);
    // At most four characters per byte (\xhh).
    if (l_length > (SIZE_MAX - 1) / 4) {
        return kQzIniNoMemory;
    }
    // Sized for the worst case: an "a", a tab and a byte 0x01 get 3 * 4 + 1 = 13 bytes and use 1 +
    // 2 + 4 and the NUL.
    char* const l_pEscaped = static_cast<char*>(quobe::allocateArray(l_length * 4 + 1, nullptr));
    if (l_pEscaped == nullptr) {
        return kQzIniNoMemory;
    }
    char* l_pOut = l_pEscaped;
    for (size_t l_i = 0; l_i < l_length; ++l_i) {
        const unsigned char l_byte = static_cast<unsigned char>(l_pValue[l_i]);
        switch (l_byte) {
        case '\t':
            *l_pOut++ = '\\';
            *l_pOut++ = 't';
            break;
        case '\n':
            *l_pOut++ = '\\';
            *l_pOut++ = 'n';
            break;
        case '"':
        case '\\':
            *l_pOut++ = '\\';
            *l_pOut++ = static_cast<char>(l_byte);
            break;
        default:
            // Bytes from 0x80 on stay whatever the locale calls them.
            if (l_byte < 0x80 && std::iscntrl(l_byte)) {
                // The size 5 covers four characters and a NUL, which the next output overwrites. A
                // carriage return comes this way and gives \x0d.
                std::snprintf(l_pOut, 5, "\\x%02x", l_byte);
                l_pOut += 4;
            } else {
                *l_pOut++ = static_cast<char>(l_byte);
            }
        }
    }
    *l_pOut = '\0';
    const int32_t l_result = qzIniPutString(a_pDocument, a_pSection, a_pTag, l_pEscaped, '"');
    // qzIniPutString copies the text, so the buffer goes whatever the result.
    quobe::deallocate(l_pEscaped);
    return l_result;
}

// 1 when removed, 0 when there is no such section; a null document or name counts as not found.
int32_t qzIniRemoveSection(tQzIniDocument* a_pDocument, const char* a_pName) {
    tQzIniSection* const l_pSection = qzIniFindSection(a_pDocument, a_pName);
    if (l_pSection == nullptr) {
        return 0;
    }
    // The position is needed only for the vector. The index is updated after it, while the section
    // is still alive.
    a_pDocument->sections.erase(qzini::positionOf(a_pDocument->sections, l_pSection));
    a_pDocument->sectionIndex.removed(a_pDocument->sections, l_pSection);
    // The lookup above cached it; a freed section must not be found there again.
    tQzIniSection* l_pExpected = l_pSection;
    // Clears the cache only if it still holds this section.
    a_pDocument->cachedSection.compare_exchange_strong(l_pExpected, nullptr,
                                                       std::memory_order_relaxed);
    qzini::freeSection(l_pSection);
    return 1;
}

int32_t qzIniRemoveTag(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pTag) {
    tQzIniSection* const l_pSection = qzIniFindSection(a_pDocument, a_pSection);
    // The document is read only once a section was found, which rules out a null document.
    tQzIniTag* const l_pTag =
        l_pSection != nullptr ? qzIniFindTag(l_pSection, a_pDocument->caseSensitiveNames, a_pTag)
                              : nullptr;
    if (l_pTag == nullptr) {
        return 0;
    }
    l_pSection->tags.erase(qzini::positionOf(l_pSection->tags, l_pTag));
    l_pSection->tagIndex.removed(l_pSection->tags, l_pTag);
    // Freed last, so the pointer handed to the index is still valid.
    qzini::freeTag(l_pTag);
    return 1;
}

int32_t qzIniRenameSection(tQzIniDocument* a_pDocument, tQzIniSection* a_pSection,
                           const char* a_pNewName) {
    if (a_pDocument == nullptr || a_pSection == nullptr) {
        return kQzIniEmptyName;
    }
    // Copied before the old name is freed: a failure keeps that name, and a_pNewName may point
    // into it. Null gives an empty name.
    char* const l_pName = qzini::copyText(trim(a_pNewName != nullptr ? a_pNewName : ""));
    if (l_pName == nullptr) {
        return kQzIniNoMemory;
    }
    quobe::deallocate(a_pSection->name);
    a_pSection->name = l_pName;
    a_pSection->nameLength = std::strlen(l_pName);
    // The index was built with the old name. The cache can stay, since the section keeps its
    // address.
    a_pDocument->sectionIndex.rebuild(a_pDocument->sections, caseSensitive(a_pDocument));
    return 1;
}
