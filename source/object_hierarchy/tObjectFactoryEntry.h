// The object-factory registry: each hardware class makes itself known during static
// initialisation with one node {next, factory, type code} on a global list, and
// iObject::createObject asks the factories in ascending code order for an object of an item.
//
// A hardware class registers with one static object in its source file:
//
//     const tObjectFactoryRegistrar s_Registration(&cPxi1Chassis::create, 8);
//
// Nothing refers to such an object, so a static library that holds one must be linked whole
// (CMake: $<LINK_LIBRARY:WHOLE_ARCHIVE,target>), or the linker drops it and the class is never
// asked.
#pragma once

#include "foundation/status/tStatus.h"

#include <atomic>
#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache;
class iObject;

// Builds an object of its class for the item, owned by the caller. Does nothing and returns null
// when the status holds an error; -52006 and null when the item is not of its class; null and
// the error when construction fails (the object is deleted).
using tObjectFactory = iObject* (*)(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                    uint32_t a_ItemTypeFlags, nQZQUOBES100::tStatus* a_pStatus);

// One static node per hardware class; never freed.
struct tObjectFactoryEntry {
    constexpr tObjectFactoryEntry(tObjectFactory a_pfFactory, uint32_t a_TypeCode)
        : m_pfFactory(a_pfFactory), m_TypeCode(a_TypeCode) {}
    tObjectFactoryEntry(const tObjectFactoryEntry&) = delete;
    tObjectFactoryEntry& operator=(const tObjectFactoryEntry&) = delete;

    std::atomic<tObjectFactoryEntry*> m_pNext{nullptr};
    const tObjectFactory m_pfFactory;
    // The order of asking: lower codes first. Of two nodes with one code only the first
    // registered is asked.
    const uint32_t m_TypeCode;
};

// Appends the node at the end of the global list, without a lock: safe while other static
// initialisers register on other threads.
void registerObjectFactory(tObjectFactoryEntry* a_pEntry);

// A static node that registers itself when constructed.
class tObjectFactoryRegistrar {
public:
    tObjectFactoryRegistrar(tObjectFactory a_pfFactory, uint32_t a_TypeCode)
        : m_Entry(a_pfFactory, a_TypeCode) {
        registerObjectFactory(&m_Entry);
    }
    tObjectFactoryRegistrar(const tObjectFactoryRegistrar&) = delete;
    tObjectFactoryRegistrar& operator=(const tObjectFactoryRegistrar&) = delete;

private:
    tObjectFactoryEntry m_Entry;
};

} // namespace nQZPXISYSEXPERT_4_0_1
