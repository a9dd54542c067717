// A driver library's entry points in their fixed resolution order, and loading the library.
//
// A wrapper names its entry points once, bound to its pointer members:
//
//     auto cPciBrdDynLib::entries() {
//         return qzwrapper::tEntryTable{
//             qzwrapper::entry("QzPciBrd_OpenSession", m_pfOpenSession),
//             qzwrapper::entry("QzPciBrd_CloseSession", m_pfCloseSession), ...};
//     }
//     cPciBrdDynLib::cPciBrdDynLib(tQzJsonStatus* a_pStatus) {
//         qzwrapper::loadLibrary(m_Module, "qzpcibrd.dll", entries(), a_pStatus);
//         qzwrapper::checkResolved(entries(), -313008, kEntryPointMissing, a_pStatus);
//     }
//
// and frees the library with qzdynlib::Free(m_Module) in its destructor.
#pragma once

#include "deps/wrapper/callSite.h"
#include "foundation/dynlib/qzdynlib.h"

#include <cstdint>
#include <tuple>

namespace qzwrapper {

// One entry point: its exported name and the wrapper's pointer member it is resolved into.
template <class tFunction> struct tEntry {
    const char* name;
    tFunction** slot;
};

template <class tFunction>
constexpr tEntry<tFunction> entry(const char* a_pName, tFunction*& a_rpf) {
    return {a_pName, &a_rpf};
}

template <class... tFunctions> class tEntryTable {
public:
    explicit tEntryTable(tEntry<tFunctions>... a_entries) : m_entries(a_entries...) {}

    // Sets every pointer to null.
    void clear() const {
        std::apply([](const auto&... a_entry) { ((*a_entry.slot = nullptr), ...); }, m_entries);
    }

    // Resolves the entry points in order into the status. The lookup does nothing once the
    // status holds an error, so after the first failure (-52005 naming the symbol) every later
    // pointer stays null.
    void resolve(qzdynlib::tModuleHandle a_module, tQzJsonStatus* a_pStatus) const {
        std::apply(
            [&](const auto&... a_entry) {
                (qzdynlib::getSymbol(a_module, a_entry.name, *a_entry.slot, a_pStatus), ...);
            },
            m_entries);
    }

    // Resolves the entry points into a private status that is then discarded, for a group whose
    // absence is no failure; true when every one of them was found.
    bool resolveOptional(qzdynlib::tModuleHandle a_module) const;

    bool allResolved() const {
        return std::apply(
            [](const auto&... a_entry) { return ((*a_entry.slot != nullptr) && ...); }, m_entries);
    }

private:
    std::tuple<tEntry<tFunctions>...> m_entries;
};

template <class... tFunctions>
bool tEntryTable<tFunctions...>::resolveOptional(qzdynlib::tModuleHandle a_module) const {
    tQzJsonStatus l_private;
    resolve(a_module, &l_private);
    releaseText(l_private);
    return allResolved();
}

// Loads the library by name (a bare file name is looked up in the library folders) or path and
// resolves the table in order, all into one JSON status: the module and every pointer are null
// first; with an error already held nothing is loaded; a failed load leaves the module null and
// resolves nothing (-52005 with the loader's "qzdynlib_debug" member).
template <class... tFunctions>
void loadLibrary(qzdynlib::tModuleHandle& a_rModule, const char* a_pName,
                 const tEntryTable<tFunctions...>& a_table, tQzJsonStatus* a_pStatus) {
    a_rModule = nullptr;
    a_table.clear();
    qzdynlib::Load(a_rModule, a_pName, a_pStatus);
    a_table.resolve(a_rModule, a_pStatus);
}

// The per-library null check: when the status holds no error but a pointer is null, records the
// library's missing-entry-point code at the site. True when every pointer is set.
template <class tStatusRecord, class... tFunctions>
bool checkResolved(const tEntryTable<tFunctions...>& a_table, int32_t a_code,
                   const tQzStatusLocation& a_rSite, tStatusRecord* a_pStatus) {
    const bool l_resolved = a_table.allResolved();
    if (!l_resolved && !holdsError(a_pStatus)) {
        report(a_pStatus, a_code, a_rSite);
    }
    return l_resolved;
}

} // namespace qzwrapper
