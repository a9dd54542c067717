// The system controller that is itself a computer in slot 1 of a chassis. One class template
// over its base B, in four forms:
//
//     cEmbeddedController<iObject>                          PXI controller (kind flag 0x04)
//     cEmbeddedController<iLocalSystem>                     the same, standing for the local system
//     cEmbeddedController<iPxieController<iObject>>         PXI Express controller (flag 0x10)
//     cEmbeddedController<iPxieController<iLocalSystem>>    the same, standing for the local system
//
// The system cache sets its local-system flag once it is built and never clears it, so every
// controller it makes is a local system; the other two forms serve a cache without the flag.
// Where the controller depends on that flag, the form it was built in decides: the flag cannot
// change under it.
//
// It publishes the controller's identity, constant tags, a PCI location of 0/0/0 and the
// category 256 or 512, answers a self-test through the controller driver (and, for PXI Express,
// the chassis' system module) and refuses resets.
#pragma once

#include "source/object_hierarchy/controllers/iPxieController.h"
#include "source/object_hierarchy/iDiagnostic.h"
#include "source/object_hierarchy/system/iLocalSystem.h"

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryPxiController = 256;
inline constexpr uint32_t kCategoryPxieController = 512;
// The controller driver's value published as 0xB114000.
inline constexpr uint32_t kTagControllerDriverValue = 0xB114000;
inline constexpr uint32_t kControllerDriverAttribute = 0x20019800;

// The four forms, by the item's kind flags and the cache's local-system flag.
enum class tEmbeddedControllerForm {
    kNone, // flags without 0x04 and 0x10
    kPxi,
    kPxiLocalSystem,
    kPxie,
    kPxieLocalSystem
};
tEmbeddedControllerForm embeddedControllerForm(uint32_t a_Flags, bool a_LocalSystem);

template <class B> class cEmbeddedController : public B, public iDiagnostic {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tTagList = iObject::tTagList;

    static constexpr bool kLocalSystem = std::is_base_of_v<iLocalSystem, B>;

    cEmbeddedController(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cEmbeddedController() override;

    // The object base's initialize (then 0x102A000 = 900) and the local system's for the
    // local-system forms, the object base's for the others; then the controller's tags and its
    // Brel link properties, whose failure never fails the controller.
    void initialize(tStatus* a_pStatus) override;
    // Vendor, model, chassis name, the slot name (1, not handled, for a local system) and the
    // controller driver's value 0xB114000 (1 when the driver cannot give it); the rest goes to
    // the base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The base's dynamic tags and 0xB114000.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // Bus, device and function 0.
    void initializeLocation(tStatus* a_pStatus) override;
    // The base's tags, then the chassis name, the model and the vendor.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    // 512 for kind flag 0x10, 256 for 0x04, E_UNEXPECTED otherwise.
    void initializeCategory(tStatus* a_pStatus) override;

    // Test type 0: the controller driver's self-test (skipped when the driver has no
    // controller), then for a PXI Express controller the identity byte of the chassis' system
    // module. Any other type: E_FAIL.
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // E_NOTIMPL.
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;
};

extern template class cEmbeddedController<iObject>;
extern template class cEmbeddedController<iLocalSystem>;
extern template class cEmbeddedController<iPxieController<iObject>>;
extern template class cEmbeddedController<iPxieController<iLocalSystem>>;

// The factory of code 14: items with kind flag 0x04 or 0x10, in the form the process-wide
// cache's local-system flag gives (E_POINTER without a cache).
iObject* createEmbeddedController(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                  nQZQUOBES100::tStatus* a_pStatus);
// Constructs the form (not kNone); -52000 when it cannot be allocated. The owner deletes an
// object whose status failed.
iObject* constructEmbeddedController(tEmbeddedControllerForm a_Form, cPxiSystemCache* a_pParent,
                                     uint64_t a_Item, nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
