// The resource managers and trigger managers that the PXISA registry keys announce.
#pragma once

#include "deps/qzpxitools/configmanager/iConfigurationStorage.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {

// One entry per subkey of HKEY_LOCAL_MACHINE "SOFTWARE\PXISA\Services\Resource Managers" in the
// 32-bit view that holds the 4-byte values "PXI-2Version", "PXI-4Version" and "PXI-6Version";
// a subkey lacking one is left out. A key that cannot be opened records -52008 with the
// operating-system error. The map is replaced only when the status holds no error.
void EnumerateResourceManagers(tResourceManagerMap& a_rMap, tQzJsonStatus* a_pStatus);

// One entry per child of "Trigger Managers" below the data-tree node
// "reg32://HKEY_LOCAL_MACHINE\SOFTWARE\PXISA\Services" whose "Version" is an integer and whose
// "Library" is a text; others are left out. Without that child the map becomes empty; other
// data-tree errors are recorded. The map is replaced only when the status holds no error.
void EnumerateTriggerManagers(tTriggerManagerMap& a_rMap, tQzJsonStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
