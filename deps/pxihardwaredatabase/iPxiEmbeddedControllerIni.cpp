/*
 * Reads the description file of an embedded controller in its two layouts and hands out the values
 * found. Each Parse first checks the text that marks the file as embedded, then fills the members
 * through the inherited read helpers, with one status passed through all of them. The getters only
 * copy what Parse left in the members, so Parse has to run first; before that the texts are empty.
 */
#include "deps/pxihardwaredatabase/iPxiEmbeddedControllerIni.h"

namespace nQZPXISYSEXPERT_4_0_1 {

void cPxi1EmbeddedControllerIni::GetVendor(std::string& a_rVendor, tStatus* a_pStatus) {
    copyField(m_Vendor, a_rVendor, a_pStatus);
}

void cPxi1EmbeddedControllerIni::GetModel(std::string& a_rModel, tStatus* a_pStatus) {
    copyField(m_Model, a_rModel, a_pStatus);
}

// The path given out is that of the GPIB port; the controller's own PCI path is kept apart in
// m_PciSlotPath.
void cPxi1EmbeddedControllerIni::GetSlotPath(std::string& a_rSlotPath, tStatus* a_pStatus) {
    copyField(m_GpibPortSlotPath, a_rSlotPath, a_pStatus);
}

void cPxi1EmbeddedControllerIni::Parse(tStatus* a_pStatus) {
    // Leaving here keeps every member as it was, so a file of another device type changes nothing.
    if (!requireText("Controller", "Type", "Embedded", kDeviceIniNotEmbedded, a_pStatus)) {
        return;
    }
    // Held as text only until the parser below turns it into m_PciSlotPath.
    std::string l_pciSlotPath;
    GetString("Embedded", "PCISlotPath", l_pciSlotPath, a_pStatus);
    GetString("Controller", "Vendor", m_Vendor, a_pStatus);
    GetString("Controller", "Model", m_Model, a_pStatus);

    std::string l_isUnknown;
    readOptionalString("Controller", "SMBIOSProduct", m_SmbiosProduct, a_pStatus);
    readOptionalString("Controller", "SMBIOSProductExact", m_SmbiosProductExact, a_pStatus);
    readOptionalString("Controller", "IsUnknownController", l_isUnknown, a_pStatus);
    // The match is exact: "yes", "1" or an empty text all give false.
    m_IsUnknownController = l_isUnknown == "Yes";

    m_PciSlotPath.parse(l_pciSlotPath.c_str(), a_pStatus);
    readOptionalString("Controller", "GPIBPortSlotPath", m_GpibPortSlotPath, a_pStatus);
}

void cPxieEmbeddedControllerIni::GetVendor(std::string& a_rVendor, tStatus* a_pStatus) {
    copyField(m_Vendor, a_rVendor, a_pStatus);
}

void cPxieEmbeddedControllerIni::GetModel(std::string& a_rModel, tStatus* a_pStatus) {
    copyField(m_Model, a_rModel, a_pStatus);
}

void cPxieEmbeddedControllerIni::GetSlotPath(std::string& a_rSlotPath, tStatus* a_pStatus) {
    copyField(m_GpibPortSlotPath, a_rSlotPath, a_pStatus);
}

// The embedded mark is in one section and the identity in another, and unlike the PXI layout no
// PCI slot path is read.
void cPxieEmbeddedControllerIni::Parse(tStatus* a_pStatus) {
    if (!requireText("ModuleParams", "ModuleStyle", "Embedded", kDeviceIniNotEmbedded, a_pStatus)) {
        return;
    }
    GetString("ModuleId", "Vendor", m_Vendor, a_pStatus);
    GetString("ModuleId", "Model", m_Model, a_pStatus);
    readOptionalString("ModuleId", "GPIBPortSlotPath", m_GpibPortSlotPath, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
