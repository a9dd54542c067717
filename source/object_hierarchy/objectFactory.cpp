/*
 * Keeps the process-wide list of object factories and builds objects from it. Registration appends
 * entries without a lock, by compare-and-swap on the head or on the last link. createObject then
 * walks that list, sorts the entries by type code and asks one factory after another until one
 * returns an object or fails.
 */
#include "source/object_hierarchy/iObject.h"
#include "source/object_hierarchy/tObjectFactoryEntry.h"

#include <map>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Constant-initialised, so registrations of any static initialiser find it ready.
constinit std::atomic<tObjectFactoryEntry*> g_pFirstFactory{nullptr};

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, iObject::kObjectFile, a_Line);
}

} // namespace

// Links the caller's entry itself, not a copy, so the entry must outlive later createObject calls
// and must be registered only once.
void registerObjectFactory(tObjectFactoryEntry* a_pEntry) {
    tObjectFactoryEntry* l_pNode = nullptr;
    if (g_pFirstFactory.compare_exchange_strong(l_pNode, a_pEntry)) {
        return;
    }
    // l_pNode holds the head now; walk to the end, one link at a time.
    for (;;) {
        tObjectFactoryEntry* l_pNext = nullptr;
        // Succeeds only on the last node, whose link is still null. On failure l_pNext receives
        // the link found there, so a racing registration is stepped over, not overwritten.
        if (l_pNode->m_pNext.compare_exchange_strong(l_pNext, a_pEntry)) {
            return;
        }
        l_pNode = l_pNext;
    }
}

iObject* iObject::createObject(cPxiSystemCache* a_pParent, uint64_t a_Item,
                               uint32_t a_ItemTypeFlags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // The map gives an order independent of registration: codes registered as 7, 3, 3 are asked as
    // the first 3, then 7.
    std::map<uint32_t, const tObjectFactoryEntry*> l_byCode;
    try {
        for (const tObjectFactoryEntry* l_pEntry = g_pFirstFactory.load(); l_pEntry != nullptr;
             l_pEntry = l_pEntry->m_pNext.load()) {
            l_byCode.emplace(l_pEntry->m_TypeCode, l_pEntry); // a taken code keeps its first node
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, kFactoryMapLine);
        return nullptr;
    }

    for (const auto& [l_code, l_pEntry] : l_byCode) {
        // A fresh status for each factory keeps a decline out of the caller's status.
        tStatus l_private;
        iObject* const l_pObject =
            l_pEntry->m_pfFactory(a_pParent, a_Item, a_ItemTypeFlags, &l_private);
        if (l_private.code == tStatus::kResourceNotFound) {
            delete l_pObject; // a factory that declines keeps nothing
            continue;
        }
        if (l_private.isError()) {
            delete l_pObject;
            a_pStatus->merge(l_private);
            return nullptr;
        }
        // Null without an error counts as a decline too, and the walk goes on.
        if (l_pObject != nullptr) {
            return l_pObject;
        }
    }
    record(a_pStatus, tStatus::kResourceNotFound, kNoFactoryLine);
    return nullptr;
}

} // namespace nQZPXISYSEXPERT_4_0_1
