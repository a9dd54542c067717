// Nothing refers to this file: its nodes reach the registry only when the library is linked
// whole.
#include "tests/source/object_hierarchy/testFactories.h"
#include "tests/source/object_hierarchy/tTestObject.h"

#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include "foundation/quobe/memoryallocation.h"

namespace qztest {
namespace {

// Each key makes a separate function, so a registrar can hold a plain pointer while the function
// still knows which script entry is its own.
template <uint32_t kKey>
sys::iObject* testFactory(sys::cPxiSystemCache* a_pParent, uint64_t a_Item,
                          uint32_t a_ItemTypeFlags, nQZQUOBES100::tStatus* a_pStatus) {
    // A status that already failed returns before the script is touched, so such a call does not
    // show up in the list of asked nodes.
    if (a_pStatus->isError()) {
        return nullptr;
    }
    tFactoryAnswer l_answer = tFactoryAnswer::kDecline;
    {
        // The lock covers only the script; the object is built after it is released, so its
        // constructor never runs under it.
        tFactoryScript& l_script = factoryScript();
        std::lock_guard l_guard(l_script.lock);
        l_script.asked.push_back(kKey);
        l_script.item = a_Item;
        l_script.flags = a_ItemTypeFlags;
        const auto l_found = l_script.answers.find(kKey);
        if (l_found != l_script.answers.end()) {
            l_answer = l_found->second;
        }
    }
    switch (l_answer) {
    case tFactoryAnswer::kDecline:
        a_pStatus->setCode(nQZQUOBES100::tStatus::kResourceNotFound, "vorbex", "factory", kKey);
        return nullptr;
    case tFactoryAnswer::kNothing:
        return nullptr;
    case tFactoryAnswer::kFail:
        a_pStatus->setCode(-7001, "vorbex", "factory", kKey);
        return nullptr;
    case tFactoryAnswer::kBuild:
    case tFactoryAnswer::kBuildWithWarning:
        break;
    }
    tTestObject* const l_pObject =
        sys::nQZQUOBE000::allocateObject<tTestObject>(a_pStatus, a_pParent, a_Item, a_pStatus);
    if (l_pObject == nullptr) {
        return nullptr;
    }
    // The constructor reports failure through the status, and the caller gets only null, so the
    // object has to be deleted here.
    if (a_pStatus->isError()) {
        delete l_pObject;
        return nullptr;
    }
    l_pObject->builtBy = kKey;
    // Set last, once the object is known to be good, so the caller receives both the object and
    // code 3.
    if (l_answer == tFactoryAnswer::kBuildWithWarning) {
        a_pStatus->setCode(3, "vorbex", "factory", kKey);
    }
    return l_pObject;
}

// Static initialisation registers them in this order.
const sys::tObjectFactoryRegistrar s_Nine(&testFactory<9>, 9);
const sys::tObjectFactoryRegistrar s_Three(&testFactory<3>, 3);
const sys::tObjectFactoryRegistrar s_Five(&testFactory<5>, 5);
// Registered under 5 like the one before but scripted as 105, so a test can tell which of the two
// was asked.
const sys::tObjectFactoryRegistrar s_SecondFive(&testFactory<kSecondFiveKey>, 5);
const sys::tObjectFactoryRegistrar s_Twelve(&testFactory<12>, 12);

} // namespace
} // namespace qztest
