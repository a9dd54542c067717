// The ini file of the driver tools, as the hardware descriptions extend it: typed values and
// comma lists by section and key, saving and change detection, all reporting into a status
// record. Section and key names are narrow C strings.
//
// The operations are declared in the order of their slots. Two are overloaded by the path type
// (Open) and others by the string type: a derived class that overrides one form brings the
// others back into view with a using-declaration.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace nQzPxiDriverTools_1_0 {

// Bit 0 of the flags of Open: every changing operation is refused.
inline constexpr uint32_t kIniOpenReadOnly = 1;

class iIniFile {
public:
    using tStatus = nQZQUOBES100::tStatus;

    virtual ~iIniFile();

    virtual void Open(const char* a_pPath, uint32_t a_flags, tStatus* a_pStatus) = 0;
    virtual void Open(const char16_t* a_pPath, uint32_t a_flags, tStatus* a_pStatus) = 0;
    virtual void GetWidePath(std::u16string& a_rPath, tStatus* a_pStatus) = 0;
    virtual void GetPath(std::string& a_rPath, tStatus* a_pStatus) = 0;
    virtual void Close() = 0;
    virtual void Save(tStatus* a_pStatus) = 0;
    virtual void Clear(tStatus* a_pStatus) = 0;
    virtual void GetSectionNames(std::vector<std::string>& a_rNames, tStatus* a_pStatus) = 0;
    virtual bool SectionExists(const char* a_pSection, tStatus* a_pStatus) = 0;
    virtual bool KeyExists(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) = 0;
    virtual void RemoveKey(const char* a_pSection, const char* a_pKey, tStatus* a_pStatus) = 0;
    virtual void RemoveSection(const char* a_pSection, tStatus* a_pStatus) = 0;
    virtual void RenameSection(const char* a_pSection, const char* a_pNewName,
                               tStatus* a_pStatus) = 0;
    virtual void GetString(const char* a_pSection, const char* a_pKey, std::u16string& a_rValue,
                           tStatus* a_pStatus) = 0;
    virtual void GetString(const char* a_pSection, const char* a_pKey, std::string& a_rValue,
                           tStatus* a_pStatus) = 0;
    virtual void SetString(const char* a_pSection, const char* a_pKey, const char16_t* a_pValue,
                           tStatus* a_pStatus) = 0;
    virtual void SetString(const char* a_pSection, const char* a_pKey, const char* a_pValue,
                           tStatus* a_pStatus) = 0;
    virtual void GetHex(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                        tStatus* a_pStatus) = 0;
    virtual void SetHex(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                        tStatus* a_pStatus) = 0;
    virtual void GetInt(const char* a_pSection, const char* a_pKey, int32_t& a_rValue,
                        tStatus* a_pStatus) = 0;
    virtual void SetInt(const char* a_pSection, const char* a_pKey, int32_t a_value,
                        tStatus* a_pStatus) = 0;
    virtual void GetUInt(const char* a_pSection, const char* a_pKey, uint32_t& a_rValue,
                         tStatus* a_pStatus) = 0;
    virtual void SetUInt(const char* a_pSection, const char* a_pKey, uint32_t a_value,
                         tStatus* a_pStatus) = 0;
    virtual void GetIntList(const char* a_pSection, const char* a_pKey,
                            std::list<int32_t>& a_rValues, tStatus* a_pStatus) = 0;
    virtual void SetIntList(const char* a_pSection, const char* a_pKey,
                            const std::list<int32_t>& a_values, tStatus* a_pStatus) = 0;
    virtual void GetWideStringList(const char* a_pSection, const char* a_pKey,
                                   std::list<std::u16string>& a_rValues, tStatus* a_pStatus) = 0;
    virtual void GetStringList(const char* a_pSection, const char* a_pKey,
                               std::list<std::string>& a_rValues, tStatus* a_pStatus) = 0;
    virtual void SetWideStringList(const char* a_pSection, const char* a_pKey,
                                   const std::list<std::u16string>& a_values,
                                   tStatus* a_pStatus) = 0;
    virtual void SetStringList(const char* a_pSection, const char* a_pKey,
                               const std::list<std::string>& a_values, tStatus* a_pStatus) = 0;
    virtual bool HasFileChanged(tStatus* a_pStatus) = 0;
    virtual bool GetVerifyWrite() = 0;
    virtual void SetVerifyWrite(bool a_verify) = 0;
};

} // namespace nQzPxiDriverTools_1_0
