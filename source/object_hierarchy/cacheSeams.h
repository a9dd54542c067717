// The two objects the cache makes by itself, the placeholder system controller and the built-in
// GPIB port, come from the local-system classes. Until those classes exist they are reached
// through these makers, which the local-system code replaces.
#pragma once

#include "foundation/status/tStatus.h"

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache;
class iObject;

// The mark of an iLocalSystem (the system controller, an embedded controller in its local-system
// form): the cache tells such an object apart by a cast without depending on its class.
class iLocalSystemKind {
public:
    virtual ~iLocalSystemKind() = default;
};

// Constructs (does not initialise) an object of the cache; null with the status failed when it
// cannot. The owner deletes an object whose status failed.
using tCacheObjectMaker = iObject* (*)(cPxiSystemCache* a_pCache, nQZQUOBES100::tStatus* a_pStatus);

// The placeholder "PXISystemController"; by default an object without an item and without
// properties of its own.
void setSystemControllerMaker(tCacheObjectMaker a_pfMaker);
tCacheObjectMaker getSystemControllerMaker();
// The built-in GPIB port; by default none is made (as when its constructor fails).
void setGpibPortMaker(tCacheObjectMaker a_pfMaker);
tCacheObjectMaker getGpibPortMaker();

} // namespace nQZPXISYSEXPERT_4_0_1
