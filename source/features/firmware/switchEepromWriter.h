// Writes the EEPROM image of a "PCIType1Endpoint" section into the PCI Express switch that sits
// behind one of the system module's links.
//
// The item's system module (configuration text 276) names the link's bus; the bridge on that
// bus, walked along the section's "TraversalMap::" steps (cSlotPath::applySteps), is the
// switch. Method 2 writes with the chassis-management controller's attribute 0x20000A01 set to
// 0, and sets it back to 1 afterwards whatever happened.
#pragma once

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/status/tStatus.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

// The PCI bridge library refused the image; the update thread reports it as 0x8004037D.
inline constexpr int32_t kSwitchEepromRefused = -313012;
// The configuration text of the system module that serves the item.
inline constexpr uint32_t kSystemModuleAttribute = 276;
// Cleared before and set after a method-2 write.
inline constexpr uint32_t kSwitchEepromCmcAttribute = 0x20000A01;

// a_pPayload: the section's data (tSwitchEepromImageParser's layout). Refusals: the parser's;
// VID, PID or Anchor that cannot be read, a link above the module's link count or outside 1 to
// 4, or a link bus beyond 255: 0x8004037F; no configuration API: E_POINTER; an empty system
// module text: 0x80004001; an update method other than 1 or 2: 0x80070057. The libraries' codes
// as they come. Sessions, the opened switch and the decoded image are released on every path.
void writeSwitchEeprom(nQzPxiCfgWrapper::cCfgApiWrapper* a_pCfgApi, uint64_t a_ConfigItem,
                       const uint8_t* a_pPayload, uint32_t a_ByteCount, bool a_Force,
                       nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
