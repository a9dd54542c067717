// A data-tree node over one registry key: its values are the node's attributes, read once when
// the node is opened, and its subkeys are the node's children. A node's path is the root name
// ("HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER" or "HKEY_USERS", exactly so
// written), a backslash and the subkey path.
//
// Attributes: a REG_SZ value is its text, an integer when the whole text reads as a C strtoul
// number of base 0 in 32 bits; a REG_MULTI_SZ value is all of its data, NULs included, read as
// a number by the same rule (so its first string decides); a REG_DWORD value is the integer
// with the text "0x%x"; any other type is its bytes as "%02x " text.
#pragma once

#include "foundation/datatree/iDataTreeManager.h"
#include "platform/registry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {

class tRegistryManager : public iDataTreeManager {
public:
    // Registry views by number, as the registrations carry them.
    enum : uint32_t { kView32 = 0, kView64 = 1, kViewNative = 2 };

    class tRegHandlerRegistration : public iHandlerRegistration {
    public:
        tRegHandlerRegistration(const char* a_pScheme, uint32_t a_view)
            : iHandlerRegistration(a_pScheme), m_View(a_view) {}

        // A node of this view opened at the path; null on failure (-52000 when it cannot be
        // allocated).
        iDataTreeManager* createManager(const std::string& a_rPath,
                                        tQzJsonStatus* a_pStatus) override;

        uint32_t view() const { return m_View; }

    private:
        uint32_t m_View;
    };

    // The registry access mask of a view: KEY_READ, with KEY_WOW64_32KEY or KEY_WOW64_64KEY.
    static uint32_t accessMask(uint32_t a_view);

    explicit tRegistryManager(uint32_t a_view) : m_View(a_view) {}
    tRegistryManager(const tRegistryManager&) = delete;
    tRegistryManager& operator=(const tRegistryManager&) = delete;
    ~tRegistryManager() override;

    // Opens the node at a_rPath, dropping what it held: -26650 for an unknown root name or a key
    // that cannot be opened (the node then holds no key and an empty path).
    void openPath(const std::string& a_rPath, tQzJsonStatus* a_pStatus);

    void release() override;
    // -26653 when there is no attribute of that name (names compare byte by byte).
    tAttributeValue getAttribute(const std::string& a_rName, tQzJsonStatus* a_pStatus) override;
    // -26654 when the child key cannot be opened.
    iDataTreeManager* getChild(const std::string& a_rName, tQzJsonStatus* a_pStatus) override;
    // In the registry's order.
    std::vector<std::string> getChildNames(tQzJsonStatus* a_pStatus) override;
    std::vector<std::string> getAttributeNames(tQzJsonStatus* a_pStatus) override;

    const std::string& path() const { return m_Path; }
    uint32_t view() const { return m_View; }

private:
    void close();
    void readValues();

    std::string m_Path;
    qzplat::tRegKey m_Key = nullptr;
    std::map<std::string, tAttributeValue> m_Attributes;
    uint32_t m_View;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
