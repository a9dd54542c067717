// The C ini library: an ini file held as a document of sections and tags (key-value pairs),
// read from a C stream and written back to a stream or a path.
//
// Users read the structures below freely and set the document's settings (name rule, line
// limit, write options) at any time; names, values and the arrays change only through the
// functions, which keep the name indexes beside the arrays.
//
// Results: 0 or 1 on success (1 where something was also found or stored), 0 for not found,
// a negative code on failure. No function takes a status record. A document is not safe for
// concurrent changes; its users lock around it. Lookups change nothing but the cached section,
// which is atomic, so several threads may look up in one unchanging document.
#pragma once

#include "foundation/pxidrivertools/BasicString.h"
#include "foundation/pxidrivertools/cVector_sct.h"
#include "foundation/pxidrivertools/inifile/iniNameIndex.h"
#include "platform/wintypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Codes of the library.
enum : int32_t {
    kQzIniNameTooLong = -2,        // a tag name too long to split under the line limit
    kQzIniUnicodeFile = -3,        // the stream starts with a UTF-16 or UTF-32 byte-order mark
    kQzIniEmptyTimePath = -4,      // qzIniGetFileTime: empty path
    kQzIniTemporaryFailed = -5,    // a temporary file cannot be created (not an existing name)
    kQzIniEmptyName = -6,          // qzIniPutString: empty section or tag name
    kQzIniNoMemory = -12,          // memory exhausted
    kQzIniTargetRefused = -13,     // the target cannot be opened or created, or the replace failed
    kQzIniBadPath = -22,           // null or empty path; qzIniGetFileTime: path not found
    kQzIniWriteFailed = -28,       // a write or flush failed
    kQzIniReadFailed = -5002,      // a read error of the stream
    kQzIniNoTemporaryName = -5003, // every temporary name exists
    kQzIniOpenFailed = -5004,      // the file to write cannot be opened
};

// Write options (bit set).
enum : uint32_t {
    kQzIniWriteThroughTemporary = 2, // write a temporary file and replace the target with it
    kQzIniNumberedTemporary = 4,     // name it "ini$$<n>.TMP", else by replacing the extension
    kQzIniSpacedSeparator = 8,       // " = " between key and value, else "="
};

inline constexpr int32_t kQzIniDefaultLineLimit = 80;
inline constexpr int32_t kQzIniNoLineLimit = -1;
inline constexpr uint32_t kQzIniDefaultWriteOptions = 14;

struct tQzIniTag {
    char* name; // trimmed
    size_t nameLength;
    char* value; // trimmed, without its enclosing quotes
    size_t valueLength;
    int32_t quote;    // 0, or '"' when the value was or is to be written between double quotes
    bool valueInline; // the value shares the tag's block
};

struct tQzIniSection {
    char* name; // trimmed
    size_t nameLength;
    nQzPxiDriverTools_1_0::cVector_sct<tQzIniTag*> tags; // in file order
    // Beside the file-order array; read and kept up to date by the library only.
    qzini::tNameIndex<tQzIniTag> tagIndex;
};

struct tQzIniDocument {
    nQzPxiDriverTools_1_0::cVector_sct<tQzIniSection*> sections; // in file order, never sorted
    // The section found or created last, looked at first by qzIniFindSection.
    std::atomic<tQzIniSection*> cachedSection{nullptr};
    BOOL caseSensitiveNames = FALSE;
    int32_t lineLimit = kQzIniDefaultLineLimit; // kQzIniNoLineLimit: lines are never split
    uint32_t writeOptions = kQzIniDefaultWriteOptions;
    // The path of the last successful qzIniWriteToFile (cIniFile also records its opened path)
    // and its last-write time after that write.
    nQzPxiDriverTools_1_0::tString fileName;
    FILETIME fileTime = {0, 0};
    // Beside the file-order array; read and kept up to date by the library only.
    qzini::tNameIndex<tQzIniSection> sectionIndex;
};

// A new empty document with the defaults for the argument 0; null for another argument or
// when memory is exhausted.
tQzIniDocument* qzIniNew(int32_t a_reserved);
// Frees the document and everything in it; null is ignored.
void qzIniDispose(tQzIniDocument* a_pDocument);

// Discards the document's content and reads a stream opened for reading without text
// translation. 0, or -3, -5002, -12 (the sections read so far stay), or the failing seek's
// result.
int32_t qzIniReadFromStream(tQzIniDocument* a_pDocument, FILE* a_pStream);

// Writes the document and flushes the stream. 0, or -2 or -28.
int32_t qzIniWriteToStream(tQzIniDocument* a_pDocument, FILE* a_pStream);

// Writes the document to a UTF-8 path through a temporary file created exclusively in the
// target's folder and renamed over the target, so that a failed write leaves the target as it
// was. On success the path and its new last-write time become the document's file name and file
// time. 0, or -2, -5, -12, -13, -22, -28, -5003, -5004.
int32_t qzIniWriteToFile(tQzIniDocument* a_pDocument, const char* a_pPath);

// Lookups by the name rule: with case-sensitive names byte for byte, otherwise ignoring
// surrounding white space and comparing after toupper. Null for a missing name or null argument.
tQzIniSection* qzIniFindSection(tQzIniDocument* a_pDocument, const char* a_pName);
tQzIniTag* qzIniFindTag(tQzIniSection* a_pSection, BOOL a_caseSensitive, const char* a_pName);

// Stores a value (trimmed) under the section and tag, creating either when missing, and sets
// the tag's quote character. 1, or 0 when an array cannot grow, -6 for an empty name, -12.
int32_t qzIniPutString(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pTag,
                       const char* a_pValue, int32_t a_quote);

// qzIniPutString of the escaped value between double quotes: tab \t, line feed \n, '"' \",
// backslash \\, any other control character \xhh; null is the empty value. Reading does not
// undo the escapes.
int32_t qzIniPutEscapedString(tQzIniDocument* a_pDocument, const char* a_pSection,
                              const char* a_pTag, const char* a_pValue);

// 1 removed, 0 not found.
int32_t qzIniRemoveSection(tQzIniDocument* a_pDocument, const char* a_pName);
int32_t qzIniRemoveTag(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pTag);

// Gives a section of the document a trimmed copy of a new name, without checking for a section
// of that name. 1, or -12 (the name unchanged).
int32_t qzIniRenameSection(tQzIniDocument* a_pDocument, tQzIniSection* a_pSection,
                           const char* a_pNewName);

// The last-write time of a UTF-8 path. 0, or -4 for an empty path, -22 when it is not found.
int32_t qzIniGetFileTime(const char* a_pPath, FILETIME* a_pTime);
