// The objects the cache makes by itself (the system controller, the built-in GPIB port, the
// simulated chassis) belong to classes in targets above the cache: each class installs its maker
// here with a static registrar, and the plug-in links those targets whole.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache;
class iObject;

// The mark of an iLocalSystem (the system controller, an embedded controller in its local-system
// form): the cache tells such an object apart by a cast without depending on its class.
class iLocalSystemKind {
public:
    virtual ~iLocalSystemKind() = default;
};

// What the cache and the simulated chassis both read: the simulated flags, the model, the link
// name a chassis provides, and the code of a link name already in use.
inline constexpr uint32_t kTagSimulated = 0x1009000;
inline constexpr uint32_t kTagSimulatedChassis = 0x1028000;
inline constexpr uint32_t kTagModel = 0x1006000;
inline constexpr uint32_t kTagLinkName = 0x1027000;
inline constexpr int32_t kErrNameInUse = static_cast<int32_t>(0x8004037B);

// The mark of a simulated chassis (cSimObject), which the cache cannot name: the chassis target
// sits above the cache.
class iSimulatedChassisKind {
public:
    virtual ~iSimulatedChassisKind() = default;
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

// Constructs (does not initialise) a simulated chassis of the given item name; null with the
// status failed when it cannot. By default there is none: reload and create then fail.
using tSimChassisMaker = iObject* (*)(cPxiSystemCache* a_pCache, const std::u16string& a_rName,
                                      nQZQUOBES100::tStatus* a_pStatus);
void setSimChassisMaker(tSimChassisMaker a_pfMaker);
tSimChassisMaker getSimChassisMaker();

// The decimal number behind the last "I" of a link name (PXI12 gives 12); 0 when there is none.
int32_t linkChassisNumber(const std::string& a_rLinkName);

} // namespace nQZPXISYSEXPERT_4_0_1
