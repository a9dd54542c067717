// The simulators' journal as short texts, for checking the order of a wrapper's calls.
#pragma once

#include "simulators/qzsimctl/qzsimctl.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qztest {

enum tJournalDetail : uint32_t {
    kCallsOnly = 0,
    kWithAttribute = 1, // "entry:attribute"
    kWithLoads = 2      // "(load)" and "(unload)" between the calls
};

// The calls journalled from entry a_from on, each entry point's name without a_pPrefix.
inline std::vector<std::string> journalSince(uint32_t a_from, const char* a_pPrefix,
                                             uint32_t a_detail = kCallsOnly) {
    std::vector<std::string> l_events;
    tQzSimJournalEntry l_entry{};
    for (uint32_t l_i = a_from; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
        if (l_entry.kind == kQzSimEventCall) {
            std::string l_call = l_entry.entry;
            if (l_call.compare(0, std::strlen(a_pPrefix), a_pPrefix) == 0) {
                l_call.erase(0, std::strlen(a_pPrefix));
            }
            if ((a_detail & kWithAttribute) != 0) {
                l_call += ":" + std::to_string(l_entry.attribute);
            }
            l_events.push_back(l_call);
        } else if ((a_detail & kWithLoads) != 0 && l_entry.kind != kQzSimEventMachine) {
            l_events.push_back(l_entry.kind == kQzSimEventLoad ? "(load)" : "(unload)");
        }
    }
    return l_events;
}

} // namespace qztest
