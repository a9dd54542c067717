/*
 * Gives typed access to an INI document held in memory: text, hexadecimal and decimal numbers and
 * comma lists, each addressed by section and key. Open loads the file into m_pDocument, getters
 * and setters work on that copy, and Save writes it back. Hexadecimal values and lists travel
 * through GetString and SetString, while decimals are read straight from the tag and written
 * without quotes. Operations that need a document record an error when there is none, and the
 * setters also refuse a document opened read-only.
 */
#include "foundation/pxidrivertools/inifile/cIniFile.h"

#include "foundation/pxidrivertools/inifile/iniNameIndex.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "platform/crt.h"
#include "platform/fileio.h"
#include "platform/files.h"
#include "platform/sync.h"

#include <cstdio>
#include <new>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kFile[] = "pxidrivertools\\inifile\\cinifile";

// The document of Open: case-sensitive names, no line limit, " = ", no temporary file.
constexpr uint32_t kOpenWriteOptions = kQzIniSpacedSeparator;

constexpr int kSaveAttempts = 5;
constexpr uint32_t kSaveRetryMs = 5;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    a_pStatus->setCode(a_code, QZ_STATUS_COMPONENT, kFile, a_line);
}

bool sameTime(const FILETIME& a_left, const FILETIME& a_right) {
    return a_left.dwLowDateTime == a_right.dwLowDateTime &&
           a_left.dwHighDateTime == a_right.dwHighDateTime;
}

// The number at the start of a text, as the runtime reads it for sscanf "%d" (base 10) or "%x"
// (base 16, with an optional 0x); the rest is ignored.
qzplat::tNumberScan scanNumber(std::string_view a_text, int a_base) {
    return qzplat::scanNumber(a_text.data(), a_text.data() + a_text.size(), a_base);
}

// sscanf "%d": an int, refusing a magnitude that does not fit, where sscanf itself would be
// undefined.
bool scanInt(std::string_view a_text, int32_t& a_rValue) {
    const qzplat::tNumberScan l_scan = scanNumber(a_text, 10);
    // The limit is one higher for negative numbers: -2147483648 has the magnitude 0x80000000 and
    // passes, 2147483648 is refused. The end of the scan is not checked, so "12abc" gives 12.
    if (!l_scan.found || l_scan.overflow ||
        l_scan.magnitude > (l_scan.negative ? 0x80000000u : 0x7FFFFFFFu)) {
        return false;
    }
    a_rValue = qzplat::signedOf(l_scan);
    return true;
}

// Blank is kept apart from refused so that readDecimal can report a missing or empty value with
// another code than a text that is no number.
enum class tStrict { kNumber, kBlank, kRefused };

// The whole value is blanks, an optional sign, decimal digits and blanks, with a magnitude
// that fits 32 bits. A missing tag counts as blank.
tStrict readStrict(const tQzIniTag* a_pTag, qzplat::tNumberScan& a_rScan) {
    if (a_pTag == nullptr) {
        return tStrict::kBlank;
    }
    const std::string_view l_text =
        qzini::trim(std::string_view(a_pTag->value, a_pTag->valueLength));
    if (l_text.empty()) {
        return tStrict::kBlank;
    }
    a_rScan = scanNumber(l_text, 10);
    // The scan must stop exactly at the end of the trimmed text: " 42 " becomes "42" and passes,
    // while "42x" stops at the x and is refused.
    return a_rScan.found && !a_rScan.overflow && a_rScan.end == l_text.data() + l_text.size()
               ? tStrict::kNumber
               : tStrict::kRefused;
}

// GetInt (signed) and GetUInt: the value's bits, or false after recording the refusal or the
// blank value.
bool readDecimal(const tQzIniTag* a_pTag, bool a_signed, uint32_t a_refusedLine,
                 uint32_t a_blankLine, uint32_t& a_rBits, tStatus* a_pStatus) {
    qzplat::tNumberScan l_scan;
    const tStrict l_read = readStrict(a_pTag, l_scan);
    // Blank has to be handled before the range test, because readStrict does not fill l_scan in
    // that case.
    if (l_read == tStrict::kBlank) {
        record(a_pStatus, kIniStatusKeyMissing, a_blankLine);
        return false;
    }
    // Signed values get the limits of an int32_t. Unsigned ones only have to be free of a minus
    // sign, as readStrict has already refused a magnitude beyond 32 bits.
    const bool l_inRange = a_signed
                               ? l_scan.magnitude <= (l_scan.negative ? 0x80000000u : 0x7FFFFFFFu)
                               : !l_scan.negative;
    if (l_read == tStrict::kRefused || !l_inRange) {
        record(a_pStatus, kIniStatusNotANumber, a_refusedLine);
        return false;
    }
    a_rBits = qzplat::unsignedOf(l_scan);
    return true;
}

// SetInt and SetUInt: the number bare, without quote character.
void putBare(tQzIniDocument* a_pDocument, const char* a_pSection, const char* a_pKey,
             const char* a_pText, uint32_t a_line, tStatus* a_pStatus) {
    if (qzIniPutString(a_pDocument, a_pSection, a_pKey, a_pText, 0) < 1) {
        record(a_pStatus, kIniStatusWriteFailed, a_line);
    }
}

// Calls a_each with every piece of a comma list, in order: nothing for an empty text, and a comma
// at the very end ends the list. Stops when a_each answers false.
template <class tEach> void forEachPiece(std::string_view a_text, tEach a_each) {
    // "1,,2," gives "1", "" and "2"; the text is empty after the last comma and the loop ends.
    // Without a comma l_comma is npos and substr takes the rest. The npos test must come before
    // remove_prefix, since npos + 1 wraps to 0 and the same piece would be handed out forever.
    while (!a_text.empty()) {
        const size_t l_comma = a_text.find(',');
        if (!a_each(a_text.substr(0, l_comma)) || l_comma == std::string_view::npos) {
            return;
        }
        a_text.remove_prefix(l_comma + 1);
    }
}

} // namespace

iIniFile::~iIniFile() = default;

// The object owns its document. Nothing is saved here, so changes made since the last Save are
// lost.
cIniFile::~cIniFile() {
    qzIniDispose(m_pDocument);
}

// A null result means that the error is already recorded, so callers simply return. a_line tells
// which operation found no document.
tQzIniDocument* cIniFile::document(tStatus* a_pStatus, uint32_t a_line) {
    if (m_pDocument == nullptr) {
        record(a_pStatus, kIniStatusNotOpen, a_line);
    }
    return m_pDocument;
}

// Callers ask this after document(), so a missing document is reported as such and not as a
// read-only one.
bool cIniFile::writable(tStatus* a_pStatus, uint32_t a_line) {
    if (m_ReadOnly) {
        record(a_pStatus, kIniStatusReadOnly, a_line);
    }
    return !m_ReadOnly;
}

// Reads m_pDocument unchecked: callers must have passed document() first. A missing section and a
// missing key both give null.
tQzIniTag* cIniFile::findTag(const char* a_pSection, const char* a_pKey) {
    tQzIniSection* const l_pSection = qzIniFindSection(m_pDocument, a_pSection);
    return l_pSection != nullptr ? qzIniFindTag(l_pSection, m_pDocument->caseSensitiveNames, a_pKey)
                                 : nullptr;
}

void cIniFile::Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pPath == nullptr || *a_pPath == '\0') {
        record(a_pStatus, kIniStatusEmptyPath, 99);
        return;
    }
    // The previous document goes only once the arguments have passed, so a null or empty path
    // leaves it open. Failures after this point do not bring it back.
    Close();
    try {
        m_Path = a_pPath;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 110);
        return;
    }
    m_pDocument = qzIniNew(0);
    if (m_pDocument == nullptr) {
        record(a_pStatus, kIniStatusNoDocument, 135);
        return;
    }
    // Set before the read below, so that the options already hold while the file is parsed.
    m_pDocument->caseSensitiveNames = TRUE;
    m_pDocument->lineLimit = kQzIniNoLineLimit;
    m_pDocument->writeOptions = kOpenWriteOptions;
    m_ReadOnly = (a_flags & kIniOpenReadOnly) != 0;
    m_WidePath.clear();
    utf8ToWide(a_pPath, m_WidePath, kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    FILE* const l_pStream = qzplat::streamOpen(m_WidePath.c_str(), "rb");
    // This failure keeps the new document. After a file that could not be opened, m_pDocument is
    // therefore not null, and unless read-only was asked for, values can be set and saved under
    // m_Path.
    if (l_pStream == nullptr) {
        record(a_pStatus, kIniStatusOpenFailed, 153);
        return;
    }
    // Taken before the read, so that a change made meanwhile still shows.
    uint64_t l_time = 0;
    qzplat::getLastWriteTime(m_WidePath, l_time);
    const int32_t l_read = qzIniReadFromStream(m_pDocument, l_pStream);
    // Closed before the result is looked at, so that the stream is released on both paths.
    std::fclose(l_pStream);
    if (l_read != 0) {
        record(a_pStatus, kIniStatusOpenFailed, 153);
        return;
    }
    // No status is passed, so the return value is the only sign of failure and the error is
    // recorded here.
    if (!m_pDocument->fileName.assign(std::string_view(a_pPath), nullptr)) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 110);
        return;
    }
    // The reference time for HasFileChanged and for the comparison in Save.
    m_pDocument->fileTime.dwLowDateTime = static_cast<DWORD>(l_time);
    m_pDocument->fileTime.dwHighDateTime = static_cast<DWORD>(l_time >> 32);
}

void cIniFile::Open(const char16_t* a_pPath, uint32_t a_flags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pPath == nullptr || *a_pPath == u'\0') {
        record(a_pStatus, kIniStatusEmptyPath, 60);
        return;
    }
    std::string l_path;
    wideToNarrow(a_pPath, l_path, 0, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The narrow overload converts the path to wide text again, so m_WidePath holds the result of
    // that round trip and not a direct copy of a_pPath.
    Open(l_path.c_str(), a_flags, a_pStatus);
}

void cIniFile::GetWidePath(std::u16string& a_rPath, tStatus* a_pStatus) {
    try {
        // Needs no document: Close leaves both paths alone, so they can still be read afterwards.
        a_rPath = m_WidePath;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 188);
    }
}

void cIniFile::GetPath(std::string& a_rPath, tStatus* a_pStatus) {
    try {
        a_rPath = m_Path;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 176);
    }
}

void cIniFile::Close() {
    qzIniDispose(m_pDocument);
    // With the pointer cleared, document() reports that nothing is open and the destructor does
    // not dispose of the same document again. The paths and the read-only flag stay until the next
    // Open.
    m_pDocument = nullptr;
}

void cIniFile::Save(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tQzIniDocument* const l_pDocument = document(a_pStatus, 218);
    if (l_pDocument == nullptr) {
        return;
    }
    // Copied before the write, because the check below relies on the write putting the new file's
    // time into fileTime.
    const FILETIME l_before = l_pDocument->fileTime;
    // Without m_VerifyWrite one successful write is enough. With it the file is rewritten until
    // its time differs from the old one, at most five times with 5 ms between attempts; if the
    // fifth still shows the old time, the save is reported as failed. A write that fails outright
    // is not retried.
    for (int l_attempt = 1;; ++l_attempt) {
        if (qzIniWriteToFile(l_pDocument, m_Path.c_str()) < 0) {
            record(a_pStatus, kIniStatusWriteFailed, 231);
            return;
        }
        // A file system with coarse times may give the new file the time of the old one.
        if (!m_VerifyWrite || !sameTime(l_pDocument->fileTime, l_before)) {
            return;
        }
        if (l_attempt == kSaveAttempts) {
            record(a_pStatus, kIniStatusWriteFailed, 242);
            return;
        }
        qzplat::sleepMs(kSaveRetryMs);
    }
}

void cIniFile::Clear(tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 273) == nullptr) {
        return;
    }
    // Only the copy in memory is replaced; the file keeps its content until Save. m_Path survives,
    // so a later Save goes to the same file. If no new document can be made, none is left and
    // later operations report that nothing is open.
    Close();
    m_pDocument = qzIniNew(0);
    if (m_pDocument == nullptr) {
        record(a_pStatus, kIniStatusNoDocument, __LINE__);
    }
}

void cIniFile::GetSectionNames(std::vector<std::string>& a_rNames, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 297) == nullptr) {
        return;
    }
    try {
        // Names are appended to what a_rNames already holds, and those added before memory runs
        // out stay there.
        for (const tQzIniSection* const l_pSection : m_pDocument->sections) {
            a_rNames.emplace_back(l_pSection->name, l_pSection->nameLength);
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 317);
    }
}

// False also stands for a held error or a missing document, so the status must be checked to tell
// these from an absent section.
bool cIniFile::SectionExists(const char* a_pSection, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 336) == nullptr) {
        return false;
    }
    return qzIniFindSection(m_pDocument, a_pSection) != nullptr;
}

bool cIniFile::KeyExists(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 359) == nullptr) {
        return false;
    }
    return findTag(a_pSection, a_pKey) != nullptr;
}

void cIniFile::RemoveKey(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) {
    // The tests run from left to right and stop at the first hit, so at most one new error is
    // recorded.
    if (a_pStatus->isError() || document(a_pStatus, 382) == nullptr || !writable(a_pStatus, 391)) {
        return;
    }
    if (qzIniRemoveTag(m_pDocument, a_pSection, a_pKey) != 1) {
        record(a_pStatus, kIniStatusKeyMissing, 409);
    }
}

void cIniFile::RemoveSection(const char* a_pSection, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 429) == nullptr || !writable(a_pStatus, 438)) {
        return;
    }
    if (qzIniRemoveSection(m_pDocument, a_pSection) != 1) {
        record(a_pStatus, kIniStatusNoSection, 455);
    }
}

void cIniFile::RenameSection(const char* a_pSection, const char* a_pNewName, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 476) == nullptr || !writable(a_pStatus, 485)) {
        return;
    }
    tQzIniSection* const l_pSection = qzIniFindSection(m_pDocument, a_pSection);
    // An unknown section and a rename that fails give the same code.
    if (l_pSection == nullptr || qzIniRenameSection(m_pDocument, l_pSection, a_pNewName) != 1) {
        record(a_pStatus, kIniStatusNoSection, 503);
    }
}

void cIniFile::GetString(const char* a_pSection, const char* a_pKey, std::u16string& a_rValue,
                         tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::string l_value;
    GetString(a_pSection, a_pKey, l_value, a_pStatus);
    // On a missing key a_rValue keeps its former content, because the conversion is skipped.
    if (!a_pStatus->isError()) {
        utf8ToWide(l_value.c_str(), a_rValue, kEncodingUtf8, a_pStatus);
    }
}

void cIniFile::GetString(const char* a_pSection, const char* a_pKey, std::string& a_rValue,
                         tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 525) == nullptr) {
        return;
    }
    const tQzIniTag* const l_pTag = findTag(a_pSection, a_pKey);
    if (l_pTag == nullptr) {
        record(a_pStatus, kIniStatusKeyMissing, 554);
        return;
    }
    try {
        // Copied by its stored length and not up to a NUL. When the key is missing this point is
        // not reached and a_rValue stays as it was.
        a_rValue.assign(l_pTag->value, l_pTag->valueLength);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 563);
    }
}

void cIniFile::SetString(const char* a_pSection, const char* a_pKey, const char16_t* a_pValue,
                         tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::string l_value;
    wideToNarrow(a_pValue, l_value, 0, a_pStatus);
    if (!a_pStatus->isError()) {
        SetString(a_pSection, a_pKey, l_value.c_str(), a_pStatus);
    }
}

void cIniFile::SetString(const char* a_pSection, const char* a_pKey, const char* a_pValue,
                         tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 582) == nullptr || !writable(a_pStatus, 591)) {
        return;
    }
    // Text takes the escaping route, unlike the numbers of SetInt and SetUInt, which putBare
    // writes as they are. A result below 1 means that nothing was stored.
    if (qzIniPutEscapedString(m_pDocument, a_pSection, a_pKey, a_pValue) < 1) {
        record(a_pStatus, kIniStatusWriteFailed, 610);
    }
}

void cIniFile::GetHex(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                      tStatus* a_pStatus) {
    // GetString would test this as well; testing here first makes the recorded place that of
    // GetHex.
    if (a_pStatus->isError() || document(a_pStatus, 692) == nullptr) {
        return;
    }
    std::string l_text;
    GetString(a_pSection, a_pKey, l_text, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The prefix is optional and the rest is ignored: "10" gives 16, and "0x1F" and "1Fh" both
    // give 31.
    const qzplat::tNumberScan l_scan = scanNumber(l_text, 16);
    if (!l_scan.found || l_scan.overflow) {
        record(a_pStatus, kIniStatusNotHex, 714);
        return;
    }
    a_rValue = qzplat::unsignedOf(l_scan);
}

void cIniFile::SetHex(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                      tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 736) == nullptr || !writable(a_pStatus, 745)) {
        return;
    }
    char l_text[16];
    // The # flag adds the prefix except for zero: 255 becomes "0xff" and 0 becomes "0". The
    // longest text, "0xffffffff", takes 11 bytes with its NUL.
    std::snprintf(l_text, sizeof l_text, "%#x", a_value);
    SetString(a_pSection, a_pKey, l_text, a_pStatus);
}

void cIniFile::GetInt(const char* a_pSection, const char* a_pKey, int32_t& a_rValue,
                      tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 788) == nullptr) {
        return;
    }
    uint32_t l_bits = 0;
    // a_rValue is written only on success. The bits carry the sign in two's complement: "-1"
    // arrives as 0xFFFFFFFF and the cast makes it -1 again.
    if (readDecimal(findTag(a_pSection, a_pKey), true, 805, 813, l_bits, a_pStatus)) {
        a_rValue = static_cast<int32_t>(l_bits);
    }
}

void cIniFile::SetInt(const char* a_pSection, const char* a_pKey, int32_t a_value,
                      tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 835) == nullptr || !writable(a_pStatus, 844)) {
        return;
    }
    char l_text[16];
    // The longest text, "-2147483648", needs 12 bytes with its NUL.
    std::snprintf(l_text, sizeof l_text, "%d", a_value);
    putBare(m_pDocument, a_pSection, a_pKey, l_text, 861, a_pStatus);
}

void cIniFile::GetUInt(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                       tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 883) == nullptr) {
        return;
    }
    // readDecimal writes its result only on success, so a_rValue can be passed directly and keeps
    // its old value on an error.
    readDecimal(findTag(a_pSection, a_pKey), false, 900, 908, a_rValue, a_pStatus);
}

void cIniFile::SetUInt(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                       tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 930) == nullptr || !writable(a_pStatus, 939)) {
        return;
    }
    char l_text[16];
    std::snprintf(l_text, sizeof l_text, "%u", a_value);
    putBare(m_pDocument, a_pSection, a_pKey, l_text, 956, a_pStatus);
}

void cIniFile::GetIntList(const char* a_pSection, const char* a_pKey, std::list<int32_t>& a_rValues,
                          tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 978) == nullptr) {
        return;
    }
    std::string l_text;
    GetString(a_pSection, a_pKey, l_text, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Numbers are appended without clearing a_rValues, and those before a bad piece stay: "3,x,4"
    // appends 3, records the error and never reaches 4. An empty piece between two commas is
    // refused as well.
    forEachPiece(l_text, [&a_rValues, a_pStatus](std::string_view a_piece) {
        int32_t l_value = 0;
        if (!scanInt(a_piece, l_value)) {
            record(a_pStatus, kIniStatusNotHex, 1017);
            return false;
        }
        try {
            a_rValues.push_back(l_value);
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return false;
        }
        return true;
    });
}

void cIniFile::SetIntList(const char* a_pSection, const char* a_pKey,
                          const std::list<int32_t>& a_values, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 1051) == nullptr ||
        !writable(a_pStatus, 1060)) {
        return;
    }
    std::string l_text;
    try {
        char l_item[16];
        for (const int32_t l_value : a_values) {
            // Each number adds at least one digit, so an empty l_text marks the first item: 1 and
            // -2 become "1,-2". An empty list stores an empty text, which GetIntList reads back as
            // no numbers.
            std::snprintf(l_item, sizeof l_item, l_text.empty() ? "%d" : ",%d", l_value);
            l_text += l_item;
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, 1092);
        return;
    }
    SetString(a_pSection, a_pKey, l_text.c_str(), a_pStatus);
}

void cIniFile::GetWideStringList(const char* a_pSection, const char* a_pKey,
                                 std::list<std::u16string>& a_rValues, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::list<std::string> l_items;
    GetStringList(a_pSection, a_pKey, l_items, a_pStatus);
    // An error from GetStringList needs no check of its own: the one inside the loop returns at
    // the first item, before anything is appended.
    for (const std::string& l_item : l_items) {
        std::u16string l_wide;
        utf8ToWide(l_item.c_str(), l_wide, kEncodingUtf8, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        try {
            a_rValues.push_back(std::move(l_wide));
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return;
        }
    }
}

void cIniFile::GetStringList(const char* a_pSection, const char* a_pKey,
                             std::list<std::string>& a_rValues, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 1125) == nullptr) {
        return;
    }
    std::string l_text;
    GetString(a_pSection, a_pKey, l_text, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    forEachPiece(l_text, [&a_rValues, a_pStatus](std::string_view a_piece) {
        try {
            // Pieces are taken as they stand, blanks and empty ones included: "a, b" gives "a" and
            // " b".
            a_rValues.emplace_back(a_piece);
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, 1167);
            return false;
        }
        return true;
    });
}

void cIniFile::SetWideStringList(const char* a_pSection, const char* a_pKey,
                                 const std::list<std::u16string>& a_values, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::list<std::string> l_items;
    // All items are converted before SetStringList is called, so a failed conversion leaves the
    // document unchanged.
    for (const std::u16string& l_value : a_values) {
        std::string l_item;
        wideToNarrow(l_value.c_str(), l_item, 0, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        try {
            l_items.push_back(std::move(l_item));
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, 1321);
            return;
        }
    }
    SetStringList(a_pSection, a_pKey, l_items, a_pStatus);
}

void cIniFile::SetStringList(const char* a_pSection, const char* a_pKey,
                             const std::list<std::string>& a_values, tStatus* a_pStatus) {
    if (a_pStatus->isError() || document(a_pStatus, 1186) == nullptr ||
        !writable(a_pStatus, 1195)) {
        return;
    }
    std::string l_text;
    try {
        for (const std::string& l_value : a_values) {
            // The first item is recognised by its address, because an empty l_text would not do:
            // with "" and "b" the text is still empty at the second item, and the comma of ",b"
            // would be lost.
            if (&l_value != &a_values.front()) {
                l_text += ',';
            }
            l_text += l_value;
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    SetString(a_pSection, a_pKey, l_text.c_str(), a_pStatus);
}

bool cIniFile::HasFileChanged(tStatus* a_pStatus) {
    if (m_pDocument == nullptr) {
        record(a_pStatus, kIniStatusNoDocumentToCheck, 1340);
        return false;
    }
    FILETIME l_now = {0, 0};
    // A document without a file name, or a file whose time cannot be read, for instance because it
    // was deleted, counts as changed.
    if (m_pDocument->fileName.empty() ||
        qzIniGetFileTime(m_pDocument->fileName.c_str(), &l_now) != 0) {
        return true;
    }
    // Any difference counts, not just a later time, so a file replaced by an older copy is noticed
    // too.
    return !sameTime(l_now, m_pDocument->fileTime);
}

bool cIniFile::GetVerifyWrite() {
    return m_VerifyWrite;
}

void cIniFile::SetVerifyWrite(bool a_verify) {
    // Takes effect at the next Save, which then compares file times and may write more than once.
    m_VerifyWrite = a_verify;
}

} // namespace nQzPxiDriverTools_1_0
