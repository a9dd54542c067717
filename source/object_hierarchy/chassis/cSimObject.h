// A chassis the user creates in the host without hardware: fixed properties, no configuration
// item, and the checks of the expert's requests to create one.
#pragma once

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/iDiagnostic.h"
#include "source/object_hierarchy/iObject.h"

#include "platform/kzsys/propertybag.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// The requested alias of a creation is the link name the chassis will provide.
inline constexpr uint32_t kTagAlias = kTagLinkName;
inline constexpr uint32_t kTagVendor = 0x1004000;
inline constexpr uint32_t kTagSerialNumber = 0x1007000;

inline constexpr int32_t kErrPropertyAbsent = static_cast<int32_t>(0x80040371);
inline constexpr int32_t kErrBadRequest = static_cast<int32_t>(0x8004037F);

class cSimObject : public iObject, public iDiagnostic, public iSimulatedChassisKind {
public:
    using tStatus = nQZQUOBES100::tStatus;

    static constexpr char kSimObjectFile[] = "source\\object_hierarchy\\chassis\\cSimObject";
    static constexpr uint32_t kNotSimulatedLine = 246;
    static constexpr uint32_t kPropertyAbsentLine = 289;
    static constexpr uint32_t kNotSimulatedFlagLine = 298;
    static constexpr uint32_t kChassisNumberLine = 308;
    static constexpr uint32_t kNameInUseLine = 321;
    static constexpr uint32_t kVendorLine = 338;
    static constexpr uint32_t kNullOutLine = 349;

    // The name is the stored name the cache gives; the object has no configuration item.
    cSimObject(cPxiSystemCache* a_pParent, std::u16string a_Name, tStatus* a_pStatus);
    // The cache's maker of simulated chassis; installed at load, and by tests that link this.
    static iObject* make(cPxiSystemCache* a_pCache, const std::u16string& a_rName,
                         tStatus* a_pStatus);

    void initialize(tStatus* a_pStatus) override;
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;

    // Whether the request's model (0x1006000) is one of the maker's chassis descriptions; when
    // not, false with the status cleared to S_FALSE.
    static bool isSimulatedChassisRequest(IkzSysPropertyBag4* a_pRequest, tStatus* a_pStatus);
    // The decimal number behind the last "I" of the name; 0 when there is none.
    static int32_t chassisNumberFromName(const std::string& a_rName);
    // Checks a creation request and answers the tags the host must supply for it.
    static void prepareSimulatedChassisCreation(IkzSysPropertyBag4* a_pRequest,
                                                IkzSysEnumPropertyTag** a_ppTags,
                                                tStatus* a_pStatus);
    // The 12 characters before the last of the stored name (UTF-8): the GUID's last group.
    // Characters, not bytes: a name read from the file may hold any.
    static std::string serialNumberFromName(const std::string& a_rName);

    // Whether an object of the cache already carries the alias: by default the process-wide
    // cache's own check (E_POINTER at its line 391 when there is no cache); tests replace it.
    using tLinkNameInUse = bool (*)(const std::string& a_rAlias, tStatus* a_pStatus);
    static tLinkNameInUse m_pfLinkNameInUse;
};

} // namespace nQZPXISYSEXPERT_4_0_1
