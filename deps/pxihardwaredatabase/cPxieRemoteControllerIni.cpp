/*
 * Parses a remote controller description once into fields, which the getters then hand out without
 * going back to the file. Parse checks the module style first, then reads the identity, the
 * upstream port and, where downstream ports are listed, their maps, the labels and the link width.
 * Fields are filled along the way, so they are complete only after a Parse that succeeded.
 */
#include "deps/pxihardwaredatabase/cPxieRemoteControllerIni.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {

using nQzPxiDriverTools_1_0::kIniStatusKeyMissing;

void cPxieRemoteControllerIni::GetVendor(std::string& a_rVendor, tStatus* a_pStatus) {
    copyField(m_Vendor, a_rVendor, a_pStatus);
}

void cPxieRemoteControllerIni::GetModel(std::string& a_rModel, tStatus* a_pStatus) {
    copyField(m_Model, a_rModel, a_pStatus);
}

void cPxieRemoteControllerIni::GetAssemblyPartNumber(std::string& a_rPartNumber,
                                                     tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Parse leaves the field empty when the key is absent, so empty is what marks a missing part
    // number.
    if (m_AssemblyPartNumber.empty()) {
        a_pStatus->setCode(kIniStatusKeyMissing, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
        return;
    }
    copyField(m_AssemblyPartNumber, a_rPartNumber, a_pStatus);
}

void cPxieRemoteControllerIni::Parse(tStatus* a_pStatus) {
    if (!requireText("ModuleParams", "ModuleStyle", "Remote", kDeviceIniNotRemote, a_pStatus)) {
        return;
    }
    GetString("ModuleId", "Vendor", m_Vendor, a_pStatus);
    GetString("ModuleId", "Model", m_Model, a_pStatus);
    readOptionalString("ModuleId", "AssemblyPartNumber", m_AssemblyPartNumber, a_pStatus);

    std::string l_integrated;
    // An absent key leaves m_Integrated false, as "No" does. The comparison is case-sensitive:
    // "yes" ends in kDeviceIniBadValue.
    if (readOptionalString("ModuleParams", "Integrated", l_integrated, a_pStatus)) {
        if (l_integrated == "Yes") {
            m_Integrated = true;
        } else if (l_integrated != "No") {
            a_pStatus->setCode(kDeviceIniBadValue, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
            return;
        }
    }
    GetString("UpstreamPort", "TraversalMap", m_UpstreamTraversalMap, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }

    std::list<std::string> l_ports;
    // A separate status lets a missing list be told from a real failure before anything reaches
    // the caller's status.
    tStatus l_portsStatus;
    GetStringList("ModuleParams", "DownstreamPorts", l_ports, &l_portsStatus);
    if (l_portsStatus.code == kIniStatusKeyMissing) {
        return; // a controller without downstream ports: no labels, link width 0
    }
    a_pStatus->merge(l_portsStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        for (const std::string& l_port : l_ports) {
            std::string l_map;
            // A listed port "2" is looked up in section "DownstreamPort2"; a listed port without
            // its map fails the whole parse.
            GetString(("DownstreamPort" + l_port).c_str(), "TraversalMap", l_map, a_pStatus);
            if (a_pStatus->isError()) {
                return;
            }
            m_DownstreamTraversalMaps.push_back(std::move(l_map));
        }
    } catch (const std::bad_alloc&) {
        a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
        return;
    }
    GetStringList("ModuleParams", "Labels", m_Labels, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }

    tStatus l_widthStatus;
    uint32_t l_width = 0;
    GetUInt("ModuleParams", "LinkWidthPerLabel", l_width, &l_widthStatus);
    if (l_widthStatus.code == kIniStatusKeyMissing) {
        m_LinkWidthPerLabel = 0;
        return;
    }
    a_pStatus->merge(l_widthStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The field is assigned only after this test, so it holds 0 or one of these four widths; a
    // width of 2 is refused.
    if (l_width != 1 && l_width != 4 && l_width != 8 && l_width != 16) {
        a_pStatus->setCode(kDeviceIniBadValue, QZ_STATUS_COMPONENT, __FILE__, __LINE__);
        return;
    }
    m_LinkWidthPerLabel = l_width;
}

} // namespace nQZPXISYSEXPERT_4_0_1
