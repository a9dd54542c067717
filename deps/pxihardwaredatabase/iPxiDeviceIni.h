// The base of the hardware-description ini files: a description opens read-only, checks that
// it is a file of its kind (Parse) and names the vendor and model under which the database
// files it. Everything else in the file stays readable through the getters of cIniFile.
#pragma once

#include "foundation/pxidrivertools/inifile/cIniFile.h"
#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Codes of the description classes; a missing required key is the ini file's -313322
// (nQzPxiDriverTools_1_0::kIniStatusKeyMissing).
inline constexpr int32_t kDeviceIniNotEmbedded = -313320; // "Type"/"ModuleStyle" not "Embedded"
inline constexpr int32_t kDeviceIniBadValue = -313323;    // "Integrated", "LinkWidthPerLabel"
inline constexpr int32_t kDeviceIniNotRemote = -313325;   // "ModuleStyle" not "Remote"

class iPxiDeviceIni : public nQzPxiDriverTools_1_0::cIniFile {
public:
    using cIniFile::Open;

    // Opens the file with bit 0 of the flags (read-only) set to IsReadOnly and the other bits
    // passed on, then parses it with the same status. The wide-path Open ends here too.
    void Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) override;

    // The vendor and model the database files the description under; the output is left as it
    // was on failure. Nothing happens when the status holds an error.
    virtual void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) = 0;
    virtual void GetModel(std::string& a_rModel, tStatus* a_pStatus) = 0;
    // Checks that the opened file is a description of the class's kind and fills its fields;
    // a failed Parse leaves them filled as far as it got.
    virtual void Parse(tStatus* a_pStatus) = 0;
    // True for every description: the setters of cIniFile refuse to change it.
    virtual bool IsReadOnly();

protected:
    // Reads a required text and records a_code unless it is exactly a_pExpected; true when it is.
    bool requireText(const char* a_pSection, const char* a_pKey, const char* a_pExpected,
                     int32_t a_code, tStatus* a_pStatus);
    // Reads a key that may be absent: true when it was read. A missing key leaves the output
    // and the status as they were; any other error is recorded in the status.
    bool readOptionalString(const char* a_pSection, const char* a_pKey, std::string& a_rValue,
                            tStatus* a_pStatus);
    // Copies a parsed field into a caller's string (-52000 when memory runs out).
    static void copyField(const std::string& a_field, std::string& a_rOut, tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
