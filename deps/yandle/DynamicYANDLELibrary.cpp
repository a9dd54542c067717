/*
 * Binds the Yandle library's exported names to the class's function pointers in one table, which
 * the constructor passes to the shared loader. The destructor unloads the module, so the pointers
 * may not be used after it.
 */
#include "deps/yandle/DynamicYANDLELibrary.h"

#include "deps/wrapper/entryTable.h"

namespace qzyandle {

// The return type is deduced, so this definition has to stand above the constructor that calls it.
auto DynamicYANDLELibrary::entries() {
    using qzwrapper::entry;
    // The table holds addresses of the pointer members, not copies, so resolving a name writes
    // straight into this object.
    return qzwrapper::tEntryTable{
        entry("qzyandle_openPXISession", m_pfOpenPXISession),
        entry("qzyandle_openChassisByNumber", m_pfOpenChassisByNumber),
        entry("qzyandle_openSlotByNumber", m_pfOpenSlotByNumber),
        entry("qzyandle_openDeviceByAddr", m_pfOpenDeviceByAddr),
        entry("qzyandle_openContainingItem", m_pfOpenContainingItem),
        entry("qzyandle_getU32Attribute", m_pfGetU32Attribute),
        entry("qzyandle_getStringAttribute", m_pfGetStringAttribute),
        entry("qzyandle_getItemContainer", m_pfGetItemContainer),
        entry("qzyandle_duplicateItemContainer", m_pfDuplicateItemContainer),
        entry("qzyandle_ItemIterator_begin", m_pfItemIteratorBegin),
        entry("qzyandle_ItemIterator_nextItem", m_pfItemIteratorNextItem),
        entry("qzyandle_ItemIterator_end", m_pfItemIteratorEnd),
        entry("qzyandle_destroyItemContainer", m_pfDestroyItemContainer),
        entry("qzyandle_duplicate", m_pfDuplicate),
        entry("qzyandle_close", m_pfClose),
        entry("qzyandle_waitForSessionInvalidation", m_pfWaitForSessionInvalidation),
        entry("qzyandle_cancelWaitForInvalidation", m_pfCancelWaitForInvalidation)};
}

DynamicYANDLELibrary::DynamicYANDLELibrary(tQzJsonStatus* a_pStatus) {
    // A failure shows only in a_pStatus; the object is constructed either way.
    qzwrapper::loadLibrary(m_Module, "qzyandle.dll", entries(), a_pStatus);
}

DynamicYANDLELibrary::~DynamicYANDLELibrary() {
    qzdynlib::Free(m_Module);
}

} // namespace qzyandle
