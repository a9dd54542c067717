// The Yandle session library "qzyandle.dll" as the handle classes see it: one operation per
// entry point, in the library's resolution order. DynamicYANDLELibrary loads the real one.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cstdint>

namespace qzyandle {

// Handles are 64-bit, 0 for none; the status is the caller's JSON status, which the library
// fills on failure.
class YANDLELibrary {
public:
    virtual ~YANDLELibrary() = default;

    virtual uint64_t openPXISession(uint32_t a_Flags, tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t openChassisByNumber(uint64_t a_Session, uint32_t a_ChassisNumber,
                                         tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t openSlotByNumber(uint64_t a_Chassis, uint32_t a_SlotNumber,
                                      tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t openDeviceByAddr(uint64_t a_Session, uint64_t a_Address,
                                      tQzJsonStatus* a_pStatus) = 0;
    // a_Kind: 1 the chassis, 2 the slot that holds the item.
    virtual uint64_t openContainingItem(uint64_t a_Item, uint32_t a_Kind,
                                        tQzJsonStatus* a_pStatus) = 0;
    virtual uint32_t getU32Attribute(uint64_t a_Item, uint32_t a_AttributeId,
                                     tQzJsonStatus* a_pStatus) = 0;
    // The text stays the library's; it may answer null for an empty one.
    virtual const char* getStringAttribute(uint64_t a_Item, uint32_t a_AttributeId,
                                           tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t getItemContainer(uint64_t a_Item, uint32_t a_ContainerKind,
                                      tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t duplicateItemContainer(uint64_t a_Container, tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t ItemIterator_begin(uint64_t a_Container, tQzJsonStatus* a_pStatus) = 0;
    // The handle of the item at *a_pIterator; advances the iterator.
    virtual uint64_t ItemIterator_nextItem(uint64_t a_Container, uint64_t* a_pIterator,
                                           tQzJsonStatus* a_pStatus) = 0;
    virtual uint64_t ItemIterator_end(uint64_t a_Container, tQzJsonStatus* a_pStatus) = 0;
    virtual void destroyItemContainer(uint64_t a_Container) = 0;
    virtual uint64_t duplicate(uint64_t a_Item, tQzJsonStatus* a_pStatus) = 0;
    virtual void close(uint64_t a_Item) = 0;
    virtual uint32_t waitForSessionInvalidation(uint64_t a_Session, uint32_t a_TimeoutMs,
                                                tQzJsonStatus* a_pStatus) = 0;
    virtual void cancelWaitForInvalidation(uint64_t a_Session) = 0;
};

} // namespace qzyandle
