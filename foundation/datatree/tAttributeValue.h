// One attribute of a data-tree node: a text, and for integer attributes its number.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {

struct tAttributeValue {
    enum : uint32_t { kKindText = 0, kKindInteger = 1 };

    uint32_t m_Kind = kKindText;
    std::string m_Text;
    uint32_t m_Value = 0; // meaningful for kKindInteger

    // The number of an integer attribute; 0 and -26656 for a text attribute, 0 when the status
    // already holds an error.
    uint32_t getU32(tQzJsonStatus* a_pStatus) const;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
