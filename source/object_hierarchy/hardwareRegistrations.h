// The hardware classes' registrations: the object-type code of each class, the test by which
// its factory takes an item, and the one factory body every hardware class uses.
//
// A class registers with one line in its own source file:
//
//     iObject* cPxieChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
//                                   uint32_t a_Flags, tStatus* a_pStatus) {
//         return createHardwareObject<cPxieChassis>(kCodePxieChassis, a_pParent, a_Item,
//                                                   a_Flags, a_pStatus);
//     }
//     const tObjectFactoryRegistrar s_Registration(&cPxieChassis::create, kCodePxieChassis);
#pragma once

#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache;
class iObject;

// The order in which the factories are asked for an item: lower codes first.
inline constexpr uint32_t kCodeBrelUpstreamRemoteController = 1;
inline constexpr uint32_t kCodePxieIntegratedChassis = 2;
inline constexpr uint32_t kCodePxi1IntegratedChassis = 3;
inline constexpr uint32_t kCodePxieVantorChassis = 4;
inline constexpr uint32_t kCodePxieStellarisChassis = 5;
inline constexpr uint32_t kCodePxieCypressChassis = 6;
inline constexpr uint32_t kCodePxieChassis = 7;
inline constexpr uint32_t kCodePxi1Chassis = 8;
inline constexpr uint32_t kCodePxieRemoteController = 9;
inline constexpr uint32_t kCodePxi1RemoteController = 10;
inline constexpr uint32_t kCodeFwUpdateableBrelPeripheral = 11;
inline constexpr uint32_t kCodeBrelUpstreamPeripheral = 12;
inline constexpr uint32_t kCodePeripheral = 13;
inline constexpr uint32_t kCodeEmbeddedController = 14;
inline constexpr uint32_t kCodeRem = 15;
inline constexpr uint32_t kCodeDrayChassis = 16;
inline constexpr uint32_t kCodeHdCable = 17;

// Chassis-management families, as the chassis description names them; 0 when unknown.
inline constexpr uint32_t kFamilyUnknown = 0;
inline constexpr uint32_t kFamilyCypress = 2;
inline constexpr uint32_t kFamilyStellaris = 3;
inline constexpr uint32_t kFamilyVantor = 4;

// The one model the updatable Brel peripheral's factory takes, compared exactly.
inline constexpr std::string_view kFwUpdateableBrelModel = "QZ PXIe-5617";

// Whether the kind flags pass the code's test. For codes 4 to 6 the family must match too, for
// code 11 the model.
bool acceptsFlags(uint32_t a_Code, uint32_t a_Flags);
// Whether the code's test goes on to the chassis-management family: codes 2 and 4 to 6.
bool asksFamily(uint32_t a_Code);
// The family codes 4 to 6 take; kFamilyUnknown for every other code.
uint32_t requiredFamily(uint32_t a_Code);
// Whether the code's test goes on to the item's model: code 11.
bool asksModel(uint32_t a_Code);
bool isFwUpdateableBrelModel(std::string_view a_Model);
// Code 2's class: the integrated Vantor chassis for family 4, else the integrated Cypress one.
inline bool isVantorFamily(uint32_t a_Family) {
    return a_Family == kFamilyVantor;
}
// The chassis-management chassis (codes 2, 4 to 6): a failed construction declines the item, so
// that a later code (a plain PXI Express chassis) takes it.
bool declinesOnConstructionFailure(uint32_t a_Code);

// The whole test of a code, asking for the family only after the flag test and for the model
// only when the flags passed too. a_rFamily() gives the family; a_rModel(text, status) reads the
// model, whose failure ends the test with the status failed.
template <class tFamily, class tModel>
bool acceptsItem(uint32_t a_Code, uint32_t a_Flags, tFamily&& a_rFamily, tModel&& a_rModel,
                 nQZQUOBES100::tStatus* a_pStatus) {
    if (!acceptsFlags(a_Code, a_Flags)) {
        return false;
    }
    if (requiredFamily(a_Code) != kFamilyUnknown && a_rFamily() != requiredFamily(a_Code)) {
        return false;
    }
    if (asksModel(a_Code)) {
        std::string l_model;
        a_rModel(l_model, a_pStatus);
        return !a_pStatus->isError() && isFwUpdateableBrelModel(l_model);
    }
    return true;
}

// What a factory looks up about an item. Null members: the family is unknown; the model is the
// item's configuration text attribute 257.
using tFamilyLookup = uint32_t (*)(cPxiSystemCache* a_pParent, uint64_t a_Item);
using tModelLookup = void (*)(cPxiSystemCache* a_pParent, uint64_t a_Item, std::string& a_rModel,
                              nQZQUOBES100::tStatus* a_pStatus);
struct tItemLookups {
    tFamilyLookup family = nullptr;
    tModelLookup model = nullptr;
};

// Constructs the class's object for the item; a_Flags and a_Family (kFamilyUnknown unless the
// code asks for it) let a factory choose among classes. -52000 when it cannot be allocated.
using tHardwareConstructor = iObject* (*)(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                          uint32_t a_Flags, uint32_t a_Family,
                                          nQZQUOBES100::tStatus* a_pStatus);

// The factory body of every hardware class: nothing with an error held; -52006 when the code's
// test refuses the item; else constructs it, deletes it again when the construction failed
// (declining instead for the chassis-management chassis) and returns it.
iObject* runHardwareFactory(uint32_t a_Code, cPxiSystemCache* a_pParent, uint64_t a_Item,
                            uint32_t a_Flags, nQZQUOBES100::tStatus* a_pStatus,
                            tHardwareConstructor a_pfConstruct, const tItemLookups& a_rLookups);

// Records -52000 at the registrations' place, for an allocation that failed.
void recordHardwareAllocationFailure(nQZQUOBES100::tStatus* a_pStatus);

// Constructs a T (constructor: parent, item, status). A constructor that throws for want of
// memory has its memory released by the language; the factory answers -52000 as for a failed
// allocation, so that no exception leaves it.
template <class T>
iObject* constructHardwareObject(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                 uint32_t a_Family, nQZQUOBES100::tStatus* a_pStatus) {
    static_cast<void>(a_Flags);
    static_cast<void>(a_Family);
    T* l_pObject = nullptr;
    try {
        l_pObject = new (std::nothrow) T(a_pParent, a_Item, a_pStatus);
    } catch (const std::bad_alloc&) {
        l_pObject = nullptr;
    }
    if (l_pObject == nullptr) {
        recordHardwareAllocationFailure(a_pStatus);
    }
    return l_pObject;
}

// The factory of a class that is one class for every item its code takes.
template <class T>
iObject* createHardwareObject(uint32_t a_Code, cPxiSystemCache* a_pParent, uint64_t a_Item,
                              uint32_t a_Flags, nQZQUOBES100::tStatus* a_pStatus,
                              const tItemLookups& a_rLookups = {}) {
    return runHardwareFactory(a_Code, a_pParent, a_Item, a_Flags, a_pStatus,
                              &constructHardwareObject<T>, a_rLookups);
}

} // namespace nQZPXISYSEXPERT_4_0_1
