/*
 * Hands out an attribute's number on the strength of m_Kind alone; the text is not parsed here.
 * Since 0 is also a valid number, a caller tells a failure by the status, not by the result.
 */
#include "foundation/datatree/tAttributeValue.h"

#include "foundation/datatree/tramelDebug.h"

namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000 {
namespace {

const tQzStatusLocation kNotAnInteger = {__FILE__, 120, QZ_STATUS_COMPONENT,
                                         "kStatusIncorrectDataType"};

} // namespace

uint32_t tAttributeValue::getU32(tQzJsonStatus* a_pStatus) const {
    if (detail::holdsError(a_pStatus)) {
        return 0;
    }
    if (m_Kind == kKindInteger) {
        return m_Value;
    }
    detail::reportWithDebug(a_pStatus, kStatusIncorrectDataType, kNotAnInteger)
        .AddStringMember({"additionalInfo", "Value type is not an integer"})
        .AddUIntMember({"_type", m_Kind});
    return 0;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZTRAMEL000
