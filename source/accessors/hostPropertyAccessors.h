// Status-record accessors of a host property bag: each one does nothing when the status holds an
// error, makes one bag call and records the bag's HRESULT (component "vorbex", file
// "source\cPxiSysExpert", a line of its own), so an error shows which accessor failed. S_OK
// leaves the status as it was; a positive code becomes a warning, a negative one an error.
//
// A null bag is refused with E_POINTER at the accessor's line. The status is required. An out
// argument is written only when the bag call succeeded (and the conversion, for the texts).
#pragma once

#include "foundation/status/tStatus.h"

#include "platform/kzsys/propertybag.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// The recorded places.
inline constexpr char kHostAccessorFile[] = "source\\cPxiSysExpert";
inline constexpr uint32_t kSetHostStringLine = 538;
inline constexpr uint32_t kSetHostULongLine = 567;
inline constexpr uint32_t kSetHostLongLine = 596;
inline constexpr uint32_t kSetHostDoubleLine = 625;
inline constexpr uint32_t kSetHostBoolLine = 654;
inline constexpr uint32_t kSetHostTimestampQueryLine = 711;
inline constexpr uint32_t kSetHostTimestampLine = 723;
inline constexpr uint32_t kGetHostStringLine = 756;
inline constexpr uint32_t kGetHostWideStringLine = 799;
inline constexpr uint32_t kGetHostWideStringCopyLine = 808;
inline constexpr uint32_t kGetHostULongLine = 839;
inline constexpr uint32_t kGetHostLongLine = 874;
inline constexpr uint32_t kGetHostDoubleLine = 910;
inline constexpr uint32_t kGetHostBoolLine = 942;
inline constexpr uint32_t kGetHostTimestampQueryLine = 1001;
inline constexpr uint32_t kGetHostTimestampLine = 1013;
inline constexpr uint32_t kRemoveHostPropertyRangeLine = 1054;

// A bag that does not answer the timestamp interface.
inline constexpr int32_t kStatusHostInterfaceMissing = -52003;

// SetString with the text as it is (null stays null in the bag).
void setHostProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, const char16_t* a_pText,
                     nQZQUOBES100::tStatus* a_pStatus);
// SetString with the UTF-8 text widened first; a text that cannot be converted records the
// conversion's code and the bag is not called. Null is an empty text.
void setHostStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, const char* a_pText,
                           nQZQUOBES100::tStatus* a_pStatus);
void setHostULongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, uint32_t a_value,
                          nQZQUOBES100::tStatus* a_pStatus);
void setHostLongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, int32_t a_value,
                         nQZQUOBES100::tStatus* a_pStatus);
void setHostDoubleProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, double a_value,
                           nQZQUOBES100::tStatus* a_pStatus);
void setHostBoolProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, bool a_value,
                         nQZQUOBES100::tStatus* a_pStatus);
// SetTimestamp through the bag's IID_IkzSysPropertyBag2; -52003 when it does not answer it.
void setHostTimestampProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag,
                              const kzSysAttrTimestampUTC* a_pValue,
                              nQZQUOBES100::tStatus* a_pStatus);

// GetString converted to UTF-8. Only a negative bag result is recorded.
void getHostStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, std::string& a_rText,
                           nQZQUOBES100::tStatus* a_pStatus);
// GetString copied as it is. Only a negative bag result is recorded.
void getHostWideStringProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, std::u16string& a_rText,
                               nQZQUOBES100::tStatus* a_pStatus);
void getHostULongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, uint32_t& a_rValue,
                          nQZQUOBES100::tStatus* a_pStatus);
void getHostLongProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, int32_t& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus);
void getHostDoubleProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, double& a_rValue,
                           nQZQUOBES100::tStatus* a_pStatus);
void getHostBoolProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag, bool& a_rValue,
                         nQZQUOBES100::tStatus* a_pStatus);
// GetTimestamp through the bag's IID_IkzSysPropertyBag2; -52003 when it does not answer it.
void getHostTimestampProperty(IkzSysPropertyBag4* a_pBag, uint32_t a_tag,
                              kzSysAttrTimestampUTC& a_rValue, nQZQUOBES100::tStatus* a_pStatus);

// Removes the tags a_firstTag to a_firstTag + a_count - 1 when a_firstTag is present (nothing
// recorded when it is not); the first failing removal ends it with its result.
void removeHostPropertyRange(IkzSysPropertyBag4* a_pBag, uint32_t a_firstTag, uint32_t a_count,
                             nQZQUOBES100::tStatus* a_pStatus);

// Holds a written bag's own lock for the scope, when the bag has one (IkzSysPropertyBag3), so
// that its modified tags and values are read as one state.
class tHostBagLock {
public:
    explicit tHostBagLock(IkzSysPropertyBag4* a_pBag);
    ~tHostBagLock();
    tHostBagLock(const tHostBagLock&) = delete;
    tHostBagLock& operator=(const tHostBagLock&) = delete;

private:
    IkzSysPropertyBag3* m_pLockable = nullptr;
};

} // namespace nQZPXISYSEXPERT_4_0_1
