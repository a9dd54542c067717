// A device's 32-bit version word shown as text.
#pragma once

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cDatecodeVersion {
public:
    virtual ~cDatecodeVersion() = default;

    // "%02x.%02x.%02xf%02x" of the bytes from the most significant down (11 characters);
    // nothing when the status holds an error.
    virtual void toString(uint32_t a_Value, std::u16string& a_rText,
                          nQZQUOBES100::tStatus* a_pStatus) const;
};

} // namespace nQZPXISYSEXPERT_4_0_1
