// The plug-in's shared library as the host loads it: one load through the platform loader, its
// one export createRavlKorbelExpert, and the unload when the host is done.
#pragma once

#include "platform/dynlib.h"
#include "platform/kzsys/expert.h"

#include <memory>
#include <string>

namespace qzhost {

// The export's type.
using tCreateExpert = HRESULT (*)(IkzSysExpert3** a_ppExpert);
inline constexpr char kCreateExpertName[] = "createRavlKorbelExpert";

class cPlugin {
public:
    // The loaded library, or null with a_rError telling why (no such file, not loadable, no
    // export).
    static std::unique_ptr<cPlugin> load(const std::string& a_path, std::string& a_rError);
    // Unloads the library: every object of it must be released first.
    ~cPlugin();
    cPlugin(const cPlugin&) = delete;
    cPlugin& operator=(const cPlugin&) = delete;

    // The export's answer; a new expert with one reference for the caller on S_OK.
    HRESULT createExpert(IkzSysExpert3** a_ppExpert) const { return m_pfCreate(a_ppExpert); }

private:
    cPlugin(qzplat::tModule a_module, tCreateExpert a_pfCreate)
        : m_module(a_module), m_pfCreate(a_pfCreate) {}

    qzplat::tModule m_module;
    tCreateExpert m_pfCreate;
};

} // namespace qzhost
