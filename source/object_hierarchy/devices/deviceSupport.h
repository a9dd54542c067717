// What the device classes share: reads of an object's configuration attributes, and the guard
// that keeps an allocation failure from leaving an operation as an exception.
#pragma once

#include "source/object_hierarchy/controllers/controllerProperties.h"
#include "source/object_hierarchy/iObject.h"

#include "foundation/status/tStatus.h"

#include <cstdint>
#include <new>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// What the configuration API answers for an attribute the item does not have.
inline constexpr int32_t kAttributeMissing = kQzPxiCfgApiErrAttributeNotFound;

// Configuration attributes the device classes read beside those of controllerProperties.h.
inline constexpr uint32_t kAttributeSerialNumber = 262;
inline constexpr uint32_t kAttributeVantorResource = 278;
inline constexpr uint32_t kAttributePartNumber = 281;
inline constexpr uint32_t kAttributeItemName = 282;

// Reads through the parent's configuration-API wrapper, -313041 when the object has none. Each
// does nothing when the status holds an error; a value is changed only by a read that succeeded.
void readConfigText(iObject& a_rObject, uint32_t a_Attribute, std::string& a_rText,
                    nQZQUOBES100::tStatus* a_pStatus);
// A 4-byte value.
void readConfigU32(iObject& a_rObject, uint32_t a_Attribute, uint32_t& a_rValue,
                   nQZQUOBES100::tStatus* a_pStatus);
void readConfigI32(iObject& a_rObject, uint32_t a_Attribute, int32_t& a_rValue,
                   nQZQUOBES100::tStatus* a_pStatus);
void readConfigLocation(iObject& a_rObject, uint8_t& a_rBus, uint8_t& a_rDevice,
                        uint8_t& a_rFunction, nQZQUOBES100::tStatus* a_pStatus);

void recordAllocationFailure(nQZQUOBES100::tStatus* a_pStatus);

// Runs the body; an allocation that throws inside it ends it with -52000 instead, so that no
// exception leaves a factory or an initialize.
template <class tBody>
void reportingAllocationFailure(nQZQUOBES100::tStatus* a_pStatus, tBody&& a_body) {
    try {
        a_body();
    } catch (const std::bad_alloc&) {
        recordAllocationFailure(a_pStatus);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
