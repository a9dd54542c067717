// A peripheral module in a PXI or PXI Express chassis slot: what the configuration API knows of
// it (identity, chassis and slot names, PCI location, two small numeric attributes), a self-test
// that checks the configuration API can still describe it, and no reset. The Brel upstream
// peripheral and the updatable Brel peripheral are built on it.
#pragma once

#include "source/object_hierarchy/iDiagnostic.h"
#include "source/object_hierarchy/iObject.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryPeripheral = 0x80000;
inline constexpr uint32_t kCategoryBrelPeripheral = 0x10000;

// Kind-flag masks: any peripheral kind, the two non-Brel peripheral bits, the two Brel bits, and
// bit 7 or the non-Brel bits.
inline constexpr uint32_t kKindsPeripheral = 0xE00;
inline constexpr uint32_t kKindsModule = 0xC00;
inline constexpr uint32_t kKindsBrel = 0xC0;
inline constexpr uint32_t kKindsMakerModule = 0xC80;

class cPeripheral : public iObject, public iDiagnostic {
public:
    using tStatus = iObject::tStatus;

    // Tags of a peripheral module beside those of controllerProperties.h.
    static constexpr uint32_t kTagAttribute5 = 0x1030000;
    static constexpr uint32_t kTagMappedAttribute4 = 0x1079000;
    static constexpr uint32_t kTagPartNumber = 0x1074000;
    static constexpr uint32_t kTagAttribute284 = 0x1075000;

    // The object base alone.
    cPeripheral(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cPeripheral() override;

    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The base's initialize, then the module's identity. Vendor and model must be readable; a
    // missing serial number or attribute 284 is no error, nor a missing part number of a Brel
    // peripheral.
    void initialize(tStatus* a_pStatus) override;
    // Chassis name, slot number, slot name and the two numeric attributes; the rest goes to the
    // base. Reads the own category first.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The PCI bus, device and function; a location the configuration API cannot give is an
    // error.
    void initializeLocation(tStatus* a_pStatus) override;
    // The base's tags, then chassis name and slot number.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    // 0x80000 for a peripheral kind; E_UNEXPECTED otherwise.
    void initializeCategory(tStatus* a_pStatus) override;

    // Test type 0 only (else E_FAIL). Modules other than the Brel and plain 0x200 kinds must
    // answer their slot, serial number, model and (unless exempt) attribute 284.
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // E_NOTIMPL for every reset type.
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;

    // The models whose self-test does not ask for attribute 284.
    static bool isExemptFromAttribute284(std::string_view a_Model);
    // Attribute 4 as published: 1, 2, 3 give 0, 1, 2; anything else -1.
    static int32_t mapAttribute4(uint32_t a_Value);

private:
    void initializeModule(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
