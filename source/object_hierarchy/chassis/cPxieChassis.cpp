/*
 * Publishes the descriptive texts, fixed flags and category of a PXI Express chassis into its
 * property bag, and reads the identity character of its system module on demand. A static
 * registrar ties create to its type code, and initialize fills the bag from configuration
 * attributes. The identity takes another path: addDynamicPropertyTags names its tag, and
 * refreshProperty answers it by opening the module through a descriptor read from the chassis
 * item. Failures travel in the status argument, but errors of the module itself stay local.
 */
#include "source/object_hierarchy/chassis/cPxieChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/hardwareRegistrations.h"
#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include "deps/sysmod/cPxieSysModWrapper.h"

#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kAttributeIdentifier = 262;
constexpr uint32_t kAttributeSystemModule = 276;
constexpr uint32_t kCategoryPxiExpress = 2;

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

cPxieChassis::cPxieChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : iChassis(a_pParent, a_Item, a_pStatus) {}

iObject* cPxieChassis::create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_ItemTypeFlags,
                              tStatus* a_pStatus) {
    return createHardwareObject<cPxieChassis>(kCodePxieChassis, a_pParent, a_Item, a_ItemTypeFlags,
                                              a_pStatus);
}

void cPxieChassis::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    // Without a configuration session nothing is published, and the base's initialize does not run
    // either.
    if (l_pConfigApi == nullptr) {
        return;
    }
    std::string l_vendor;
    std::string l_model;
    l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
    l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrModel, l_model, a_pStatus);
    iChassis::initialize(a_pStatus);
    setHostStringProperty(m_pBag, kTagChassisVendor, l_vendor.c_str(), a_pStatus);
    setHostStringProperty(m_pBag, kTagChassisModel, l_model.c_str(), a_pStatus);
    std::string l_identifier;
    l_pConfigApi->GetAttributeString(m_Item, kAttributeIdentifier, l_identifier, a_pStatus);
    setHostStringProperty(m_pBag, kTagChassisIdentifier, l_identifier.c_str(), a_pStatus);
    setHostBoolProperty(m_pBag, 0xB001000, true, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, true, a_pStatus);
    setHostBoolProperty(m_pBag, 0xB00A000, false, a_pStatus);
}

void cPxieChassis::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_Tag == kTagSystemModuleIdentity) {
        refreshSystemModuleIdentity(a_pStatus);
        return;
    }
    iChassis::refreshProperty(a_Tag, a_pStatus);
}

void cPxieChassis::refreshSystemModuleIdentity(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    std::string l_descriptor;
    l_pConfigApi->GetAttributeString(m_Item, kAttributeSystemModule, l_descriptor, a_pStatus);
    // A failed attribute read ends the refresh with its error and leaves the last published
    // identity in place. An empty descriptor is different: it falls through and publishes an empty
    // text.
    if (a_pStatus->isError()) {
        return;
    }
    std::u16string l_identity;
    if (!l_descriptor.empty()) {
        // A missing or failing module shows no identity; it never fails the refresh.
        tStatus l_module;
        std::string l_byte;
        {
            // The inner scope destroys the wrapper before the result is judged. l_module is
            // declared outside it and so outlives the wrapper that was given its address.
            cPxieSysModWrapper l_wrapper(l_descriptor.c_str(), &l_module);
            l_wrapper.ReadIdentityByte(l_byte, &l_module);
        }
        // Only the first byte counts: 0x41 is published as "A". The step through unsigned char
        // keeps 0xFF from being sign-extended to 0xFFFF where char is signed.
        if (!l_module.isError() && !l_byte.empty()) {
            // The byte is the character's code: 0xFF, an erased EEPROM, is U+00FF, not an
            // invalid UTF-8 text.
            l_identity.assign(1, static_cast<char16_t>(static_cast<unsigned char>(l_byte[0])));
        }
    }
    setHostProperty(m_pBag, kTagSystemModuleIdentity, l_identity.c_str(), a_pStatus);
}

void cPxieChassis::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    try {
        // Inserting into the set may allocate, so a memory failure is turned into a status code
        // here and does not leave the method as an exception.
        a_rTags.insert(kTagSystemModuleIdentity);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxieChassis::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryPxiExpress, a_pStatus);
}

namespace {

// The plug-in links this library whole; test executables that script their own factories do
// not pull this file in.
const tObjectFactoryRegistrar s_Registration(&cPxieChassis::create, kCodePxieChassis);

} // namespace

} // namespace nQZPXISYSEXPERT_4_0_1
