// The ini file over the C ini library. Every status it records carries "vorbex" and the file
// "pxidrivertools\inifile\cinifile". No lock: users serialise access, except that several
// threads may read one file that nobody changes.
#pragma once

#include "foundation/pxidrivertools/inifile/iIniFile.h"
#include "foundation/pxidrivertools/inifile/tQzIniDocument.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace nQzPxiDriverTools_1_0 {

// Codes of the ini file.
inline constexpr int32_t kIniStatusNoDocument = -313314;        // the document cannot be created
inline constexpr int32_t kIniStatusEmptyPath = -313315;         // null or empty path
inline constexpr int32_t kIniStatusOpenFailed = -313316;        // the file cannot be opened or read
inline constexpr int32_t kIniStatusNotOpen = -313317;           // no document
inline constexpr int32_t kIniStatusReadOnly = -313318;          // opened read-only
inline constexpr int32_t kIniStatusWriteFailed = -313319;       // write failed or not verified
inline constexpr int32_t kIniStatusNotANumber = -313320;        // GetInt, GetUInt
inline constexpr int32_t kIniStatusNoSection = -313321;         // RemoveSection, RenameSection
inline constexpr int32_t kIniStatusKeyMissing = -313322;        // no such section or key
inline constexpr int32_t kIniStatusNotHex = -313323;            // GetHex, GetIntList
inline constexpr int32_t kIniStatusNoDocumentToCheck = -313328; // HasFileChanged

class cIniFile : public iIniFile {
public:
    cIniFile() = default;
    cIniFile(const cIniFile&) = delete;
    cIniFile& operator=(const cIniFile&) = delete;
    ~cIniFile() override;

    // Reads the file into a document of case-sensitive names, no line limit and " = " between
    // key and value. A file that cannot be read leaves an empty document (-313316).
    void Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) override;
    // Converts the path to UTF-8 and calls the narrow Open.
    void Open(const char16_t* a_pPath, uint32_t a_flags, tStatus* a_pStatus) override;
    void GetWidePath(std::u16string& a_rPath, tStatus* a_pStatus) override;
    void GetPath(std::string& a_rPath, tStatus* a_pStatus) override;
    void Close() override;
    // Writes the document to the opened path; with verify write, until its last-write time
    // changed (at most five writes, 5 ms apart).
    void Save(tStatus* a_pStatus) override;
    // A new empty document at the library's defaults (caseless names, lines of at most 80
    // characters, temporary file); paths and flags stay.
    void Clear(tStatus* a_pStatus) override;
    void GetSectionNames(std::vector<std::string>& a_rNames, tStatus* a_pStatus) override;
    bool SectionExists(const char* a_pSection, tStatus* a_pStatus) override;
    bool KeyExists(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) override;
    void RemoveKey(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) override;
    void RemoveSection(const char* a_pSection, tStatus* a_pStatus) override;
    void RenameSection(const char* a_pSection, const char* a_pNewName, tStatus* a_pStatus) override;
    void GetString(const char* a_pSection, const char* a_pKey, std::u16string& a_rValue,
                   tStatus* a_pStatus) override;
    void GetString(const char* a_pSection, const char* a_pKey, std::string& a_rValue,
                   tStatus* a_pStatus) override;
    // Values are stored escaped and between double quotes.
    void SetString(const char* a_pSection, const char* a_pKey, const char16_t* a_pValue,
                   tStatus* a_pStatus) override;
    void SetString(const char* a_pSection, const char* a_pKey, const char* a_pValue,
                   tStatus* a_pStatus) override;
    // As sscanf "%x" reads it; a number beyond 32 bits is -313323.
    void GetHex(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                tStatus* a_pStatus) override;
    void SetHex(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                tStatus* a_pStatus) override;
    // Optional blanks, an optional sign, decimal digits and optional blanks, in range; a blank
    // value counts as missing.
    void GetInt(const char* a_pSection, const char* a_pKey, int32_t& a_rValue,
                tStatus* a_pStatus) override;
    void SetInt(const char* a_pSection, const char* a_pKey, int32_t a_value,
                tStatus* a_pStatus) override;
    void GetUInt(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                 tStatus* a_pStatus) override;
    void SetUInt(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                 tStatus* a_pStatus) override;
    // Each comma-separated piece as sscanf "%d" reads it; a number beyond 32 bits is -313323.
    void GetIntList(const char* a_pSection, const char* a_pKey, std::list<int32_t>& a_rValues,
                    tStatus* a_pStatus) override;
    void SetIntList(const char* a_pSection, const char* a_pKey, const std::list<int32_t>& a_values,
                    tStatus* a_pStatus) override;
    void GetWideStringList(const char* a_pSection, const char* a_pKey,
                           std::list<std::u16string>& a_rValues, tStatus* a_pStatus) override;
    // Cut at every comma, nothing trimmed, empty pieces kept; a final comma ends the list.
    void GetStringList(const char* a_pSection, const char* a_pKey,
                       std::list<std::string>& a_rValues, tStatus* a_pStatus) override;
    void SetWideStringList(const char* a_pSection, const char* a_pKey,
                           const std::list<std::u16string>& a_values, tStatus* a_pStatus) override;
    void SetStringList(const char* a_pSection, const char* a_pKey,
                       const std::list<std::string>& a_values, tStatus* a_pStatus) override;
    // True when no file was read or written, it is gone, or its last-write time changed.
    bool HasFileChanged(tStatus* a_pStatus) override;
    bool GetVerifyWrite() override;
    void SetVerifyWrite(bool a_verify) override;

protected:
    // The document, or null with -313317 at a_line.
    tQzIniDocument* document(tStatus* a_pStatus, uint32_t a_line);
    // False with -313318 at a_line for a file opened read-only.
    bool writable(tStatus* a_pStatus, uint32_t a_line);
    // The tag of a key, or null.
    tQzIniTag* findTag(const char* a_pSection, const char* a_pKey);

private:
    std::string m_Path;
    std::u16string m_WidePath;
    tQzIniDocument* m_pDocument = nullptr;
    bool m_ReadOnly = false;
    bool m_VerifyWrite = false;
};

} // namespace nQzPxiDriverTools_1_0
