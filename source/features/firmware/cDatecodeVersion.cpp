/*
 * Formats a version word byte by byte in two-digit hexadecimal.
 */
#include "source/features/firmware/cDatecodeVersion.h"

#include "platform/widefmt.h"

namespace nQZPXISYSEXPERT_4_0_1 {

void cDatecodeVersion::toString(uint32_t a_Value, std::u16string& a_rText,
                                nQZQUOBES100::tStatus* a_pStatus) const {
    if (a_pStatus != nullptr && a_pStatus->isError()) {
        return;
    }
    // The digits are hexadecimal, not decimal: 0x18050A12 gives "18.05.0af12", the lowest byte
    // following the "f".
    a_rText = qzplat::formatWide("%02x.%02x.%02xf%02x", (a_Value >> 24) & 0xFFu,
                                 (a_Value >> 16) & 0xFFu, (a_Value >> 8) & 0xFFu, a_Value & 0xFFu);
}

} // namespace nQZPXISYSEXPERT_4_0_1
