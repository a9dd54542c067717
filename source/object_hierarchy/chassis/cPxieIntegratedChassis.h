// The integrated PXI Express chassis: a Vantor or Cypress chassis with its remote controller
// built in (kind flags exactly 0x22 or 0xA2). Its firmware images may carry a section for the
// built-in controller ("BrelEController"), which goes to the SMBus device of the chassis
// (configuration attribute 283); every other section goes to the chassis-management controller.
// A completed update always asks the user to power the chassis down and up.
#pragma once

#include "source/object_hierarchy/chassis/cPxieCypressChassis.h"
#include "source/object_hierarchy/chassis/cPxieVantorChassis.h"
#include "source/object_hierarchy/chassis/iPxiIntegratedChassis.h"

#include "deps/smbus/cQzSMBusFirmwareUpdater.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Shown when the controller's image needs a newer suite (-52002).
inline constexpr char16_t kNewerSuiteMessage[] =
    u"The provided firmware image requires a newer version of Ravelin than is available on the "
    u"system.";

template <class T>
class cPxieIntegratedChassis : public iPxiIntegratedChassis<T>, public cQzSMBusFirmwareUpdater {
public:
    using tStatus = nQZQUOBES100::tStatus;

    cPxieIntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    // Ends a registration for link changes that the owner left.
    ~cPxieIntegratedChassis() override;

    // "BrelEController" (exactly) to the SMBus device; any other section to the CMC. An image
    // the controller already has counts as done unless forced.
    void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                      const std::string& a_Target, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;
    // The CMC's completion, then state 4 with the power-cycle message, whatever it set.
    void onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) override;
};

extern template class cPxieIntegratedChassis<cPxieVantorChassis>;
extern template class cPxieIntegratedChassis<cPxieCypressChassis>;

// The factory of code 2: the Vantor form for family 4, else the Cypress one. A chassis whose
// CMC cannot be reached is declined (-52006), so that a later code takes it.
iObject* createPxieIntegratedChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                     nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
