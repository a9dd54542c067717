// A PXI Express remote (cabled) controller description, kind 512:
//   [ModuleParams] ModuleStyle = Remote, optional Integrated (Yes/No), optional DownstreamPorts
//                  (comma list) with then Labels (comma list) and optional LinkWidthPerLabel
//                  (1, 4, 8 or 16)
//   [ModuleId]     Vendor, Model, optional AssemblyPartNumber
//   [UpstreamPort] TraversalMap
//   [DownstreamPort<name>] TraversalMap, for every listed port
#pragma once

#include "deps/pxihardwaredatabase/iPxiDeviceIni.h"

#include <cstdint>
#include <list>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxieRemoteControllerIni : public iPxiDeviceIni {
public:
    void GetVendor(std::string& a_rVendor, tStatus* a_pStatus) override;
    void GetModel(std::string& a_rModel, tStatus* a_pStatus) override;
    // -313325 when "ModuleStyle" is not exactly "Remote"; -313323 for an "Integrated" other
    // than Yes or No and a "LinkWidthPerLabel" other than 1, 4, 8 or 16; -313320 for one that
    // is not a number; -313322 for a missing required key.
    void Parse(tStatus* a_pStatus) override;

    // The assembly part number; -313322 and the output unchanged when the file has none.
    void GetAssemblyPartNumber(std::string& a_rPartNumber, tStatus* a_pStatus);

    bool IsIntegrated() const { return m_Integrated; }
    const std::string& GetUpstreamTraversalMap() const { return m_UpstreamTraversalMap; }
    // In the order of "DownstreamPorts".
    const std::list<std::string>& GetDownstreamTraversalMaps() const {
        return m_DownstreamTraversalMaps;
    }
    const std::list<std::string>& GetLabels() const { return m_Labels; }
    // 0 when the file gives none.
    uint32_t GetLinkWidthPerLabel() const { return m_LinkWidthPerLabel; }

private:
    std::string m_Vendor;
    std::string m_Model;
    std::string m_AssemblyPartNumber;
    bool m_Integrated = false;
    std::string m_UpstreamTraversalMap;
    std::list<std::string> m_DownstreamTraversalMaps;
    std::list<std::string> m_Labels;
    uint32_t m_LinkWidthPerLabel = 0;
};

} // namespace nQZPXISYSEXPERT_4_0_1
