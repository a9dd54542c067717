// The embedded-controller descriptions: a PXI one (section "Controller", kind 2) and a PXI
// Express one (section "ModuleId", kind 256). Both name the slot path of the built-in GPIB port.
#pragma once

#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"

#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class iPxiEmbeddedControllerIni : public iPxiDeviceIni {
public:
    // The "GPIBPortSlotPath" text as the file holds it; empty when the file has none.
    virtual void GetSlotPath(std::string& a_rSlotPath, tStatus* a_pStatus) = 0;
};

// [Controller] Type = Embedded, Vendor, Model, optional SMBIOSProduct, SMBIOSProductExact,
// IsUnknownController and GPIBPortSlotPath; [Embedded] PCISlotPath, a valid slot path.
class cPxi1EmbeddedControllerIni : public iPxiEmbeddedControllerIni {
public:
    // Copies of the parsed fields.
    void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) override;
    void GetModel(std::string& a_rModel, tStatus* a_pStatus) override;
    // -313320 when "Type" is not exactly "Embedded"; -313322 for a missing required key; the
    // slot path parser's code for a bad "PCISlotPath".
    void Parse(tStatus* a_pStatus) override;
    void GetSlotPath(std::string& a_rSlotPath, tStatus* a_pStatus) override;

    const nQzPxiDriverTools_1_0::cSlotPath& GetPciSlotPath() const { return m_PciSlotPath; }
    const std::string& GetSmbiosProduct() const { return m_SmbiosProduct; }
    const std::string& GetSmbiosProductExact() const { return m_SmbiosProductExact; }
    // True only for "IsUnknownController" = Yes exactly.
    bool IsUnknownController() const { return m_IsUnknownController; }

private:
    std::string m_Vendor;
    std::string m_Model;
    nQzPxiDriverTools_1_0::cSlotPath m_PciSlotPath;
    std::string m_SmbiosProduct;
    std::string m_SmbiosProductExact;
    bool m_IsUnknownController = false;
    std::string m_GpibPortSlotPath;
};

// [ModuleParams] ModuleStyle = Embedded; [ModuleId] Vendor, Model, optional GPIBPortSlotPath.
class cPxieEmbeddedControllerIni : public iPxiEmbeddedControllerIni {
public:
    void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) override;
    void GetModel(std::string& a_rModel, tStatus* a_pStatus) override;
    // -313320 when "ModuleStyle" is not exactly "Embedded"; -313322 for a missing required key.
    void Parse(tStatus* a_pStatus) override;
    void GetSlotPath(std::string& a_rSlotPath, tStatus* a_pStatus) override;

private:
    std::string m_Vendor;
    std::string m_Model;
    std::string m_GpibPortSlotPath;
};

} // namespace nQZPXISYSEXPERT_4_0_1
