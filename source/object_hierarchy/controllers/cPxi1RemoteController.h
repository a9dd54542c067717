// The first-generation PXI remote controller: the remote-controller properties, two further
// configuration values and the category 1024.
#pragma once

#include "source/object_hierarchy/controllers/iRemoteController.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryPxi1RemoteController = 0x400;

class cPxi1RemoteController : public iRemoteController {
public:
    using iRemoteController::iRemoteController;

    // The factory of code 10: items with kind flag 0x08.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The base's initialize, then attributes 279 and 280 (0 when either cannot be read) as
    // 0x1003000 and 0x1005000, an empty 0x1007000 and 0x1079000 = -1.
    void initialize(tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;
};

} // namespace nQZPXISYSEXPERT_4_0_1
