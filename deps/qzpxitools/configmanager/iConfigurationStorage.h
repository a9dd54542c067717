// The PXISA configuration: which resource manager and which trigger manager are selected and
// how ("User" or "Resource Manager"), and the ones the PXISA registry keys announce.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <map>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000 {

struct tResourceManagerInfo {
    uint32_t m_Pxi2Version = 0;
    uint32_t m_Pxi4Version = 0;
    uint32_t m_Pxi6Version = 0;
    std::string m_Name;
};

struct tTriggerManagerInfo {
    std::string m_Vendor;
    std::string m_Library; // the trigger-manager library's path
    uint32_t m_Version = 0;
};

// Keyed by name (vendor for trigger managers), in byte order.
using tResourceManagerMap = std::map<std::string, tResourceManagerInfo>;
using tTriggerManagerMap = std::map<std::string, tTriggerManagerInfo>;

// Every operation does nothing (an empty text, the map left alone) when the status already
// holds an error.
class iConfigurationStorage {
public:
    virtual ~iConfigurationStorage() = default;

    // [ResourceManager] Name and Method as stored; empty when the section or key is missing.
    virtual std::string GetResourceManagerName(tQzJsonStatus* a_pStatus) = 0;
    virtual std::string GetResourceManagerMethod(tQzJsonStatus* a_pStatus) = 0;
    // Stores [ResourceManager] Name and Method and saves the file.
    virtual void SetResourceManager(const std::string& a_rName, const std::string& a_rMethod,
                                    tQzJsonStatus* a_pStatus) = 0;
    // Replaces the map by the installed resource managers (EnumerateResourceManagers).
    virtual void GetResourceManagers(tResourceManagerMap& a_rMap, tQzJsonStatus* a_pStatus) = 0;

    // [TriggerManager] Vendor and Method, as above.
    virtual std::string GetTriggerManagerVendor(tQzJsonStatus* a_pStatus) = 0;
    virtual std::string GetTriggerManagerMethod(tQzJsonStatus* a_pStatus) = 0;
    virtual void SetTriggerManager(const std::string& a_rVendor, const std::string& a_rMethod,
                                   tQzJsonStatus* a_pStatus) = 0;
    // Replaces the map by the installed trigger managers (EnumerateTriggerManagers).
    virtual void GetTriggerManagers(tTriggerManagerMap& a_rMap, tQzJsonStatus* a_pStatus) = 0;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000
