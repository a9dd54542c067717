// What the system controllers (embedded and remote) and the built-in GPIB port publish alike:
// their tags, the chassis and slot names, the slot number, and the chassis' system module that
// their self-tests and link properties reach.
#pragma once

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/propertybag.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kTagVendorName = 0x1004000;
inline constexpr uint32_t kTagSerialText = 0x1007000;
inline constexpr uint32_t kTagChassisName = 0x100A000;
inline constexpr uint32_t kTagSlotNumber = 0x100B000;
inline constexpr uint32_t kTagPciBus = 0x1018000;
inline constexpr uint32_t kTagPciDevice = 0x1019000;
inline constexpr uint32_t kTagPciFunction = 0x101A000;
inline constexpr uint32_t kTagSlotName = 0x101F000;
inline constexpr uint32_t kTagResettable = 0x1085000;
inline constexpr uint32_t kTagSelfTestable = 0x1086000;
inline constexpr uint32_t kTagSlotFlag = 0xB005000;
// The Brel link name and its copy.
inline constexpr uint32_t kTagBrelLinkText = 0x1D001000;
inline constexpr uint32_t kTagBrelLinkTextCopy = 0xB009000;

// Configuration attributes of a controller item and of its chassis.
inline constexpr uint32_t kAttributeSlotNumber = 259;
inline constexpr uint32_t kAttributeSlotFlag = 265;
inline constexpr uint32_t kAttributeSysModDescriptor = 276;
inline constexpr uint32_t kAttributeUnidentifiedNumber = 277;
inline constexpr uint32_t kAttributeSMBusDevicePath = 283;

// What every failing controller self-test tells the user.
inline constexpr char16_t kCommunicationMessage[] =
    u"Unable to communicate with the hardware. Restart the system and try again. If you continue "
    u"to experience this problem, contact QZ.";

// Whether the vendor text is the maker's name exactly.
bool isMakerVendor(const std::string& a_rVendor);

// The wrapper of the object's parent, or -313041 at the caller's line when there is none.
nQzPxiCfgWrapper::cCfgApiWrapper* requireConfigApi(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi,
                                                   nQZQUOBES100::tStatus* a_pStatus,
                                                   uint32_t a_Line);

// "PXI<n>" by the item's chassis number (attribute 260); a number that cannot be read, or 0,
// gives "UNIDENTIFIED_PXI<n>" by attribute 277, whose failure stays in the status.
void readChassisName(nQzPxiCfgWrapper::cCfgApiWrapper& a_rConfigApi, uint64_t a_Item,
                     std::string& a_rName, nQZQUOBES100::tStatus* a_pStatus);
// Reads the chassis name and stores it as 0x100A000.
void publishChassisName(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                        IkzSysPropertyBag4* a_pBag, nQZQUOBES100::tStatus* a_pStatus);

// Attribute 259 as 0x100B000 and whether attribute 265 is not 0 as 0xB005000.
void publishSlotNumberAndFlag(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                              IkzSysPropertyBag4* a_pBag, nQZQUOBES100::tStatus* a_pStatus);

// The text attribute a_Attribute of the chassis that contains the item.
void readContainingChassisText(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                               uint32_t a_Attribute, std::string& a_rText,
                               nQZQUOBES100::tStatus* a_pStatus);

// Opens the system module of the chassis that contains the item (its attribute 276) for the
// length of the call and reads the module's identity byte; the byte's value is not examined.
void readChassisSysModIdentity(nQzPxiCfgWrapper::cCfgApiWrapper* a_pConfigApi, uint64_t a_Item,
                               nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
