/*
 * Loads the plug-in library, resolves its export and ties the unload to the lifetime of the
 * cPlugin object.
 */
#include "host/cPlugin.h"

#include "platform/lasterror.h"
#include "platform/utf.h"

namespace qzhost {

std::unique_ptr<cPlugin> cPlugin::load(const std::string& a_path, std::string& a_rError) {
    qzplat::tModule l_module = qzplat::loadLibrary(qzplat::toUtf16(a_path));
    if (l_module == nullptr) {
        // Read directly after the failed load, before another platform call can replace the code.
        const uint32_t l_error = qzplat::getLastError();
        a_rError = "cannot load the plug-in " + a_path + ": " +
                   (l_error == qzplat::kErrorModNotFound ? "no such file"
                    : l_error == qzplat::kErrorInvalidParameter
                        ? "no file name"
                        : "not a loadable library (error " + std::to_string(l_error) + ")");
        return nullptr;
    }
    void* l_pSymbol = qzplat::findSymbol(l_module, kCreateExpertName);
    if (l_pSymbol == nullptr) {
        // No cPlugin owns the module yet, so this path has to unload it itself.
        qzplat::freeLibrary(l_module);
        a_rError = "the plug-in " + a_path + " does not export " + kCreateExpertName;
        return nullptr;
    }
    return std::unique_ptr<cPlugin>(
        new cPlugin(l_module, reinterpret_cast<tCreateExpert>(l_pSymbol)));
}

// Runs after the expert is released, whose code lies in this library.
cPlugin::~cPlugin() {
    qzplat::freeLibrary(m_module);
}

} // namespace qzhost
