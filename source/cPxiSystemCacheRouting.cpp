// The host's item requests on the system cache: find the object by its item name and let it do
// the work, under the map lock, so that requests never overlap each other or change handling.
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cFirmwareManager.h"
#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/iDiagnostic.h"
#include "source/object_hierarchy/iObject.h"

#include "kzcom/CkzDynamicPropertyBag.h"
#include "kzcom/CkzSysEnum.h"

#include "platform/utf.h"
#include "platform/wintypes.h"

#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Names the expert's source as the recorded place for failures of reads that these requests make
// on a bag, the capability and model reads, while most other places name the cache's own file.
constexpr char kExpertFile[] = "source\\cPxiSysExpert";

// These numbers are stored in the status as the place of a failure. They are fixed values that
// don't follow the lines of this file, so moving code must not change them. This one goes with
// iObject::kObjectFile, the next two with kExpertFile.
constexpr uint32_t kNothingCopiedLine = 978;
constexpr uint32_t kModelReadLine = 756;
constexpr uint32_t kCapabilityReadLine = 839;

// Tags looked up in an object's property bag: the model picks the firmware image in
// startCatalogueFirmwareUpdate, and the two capabilities decide whether runSelfTest and resetItem
// go ahead.
constexpr uint32_t kTagModel = 0x1006000;
constexpr uint32_t kTagSelfTestCapability = 0x1086000;
constexpr uint32_t kTagResetCapability = 0x1085000;
// The low bits of a tag that number the members of an indexed family.
constexpr uint32_t kFamilyPositionMask = 0xFFF;

// Also called with success codes: cloneBagOf and the sink call in enumerateItems record whatever
// HRESULT they got, so a call here does not by itself mean a failure. Callers test the status
// afterwards.
void record(tStatus* a_pStatus, int32_t a_Code, const char* a_pFile, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, a_pFile, a_Line);
}
void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    record(a_pStatus, a_Code, cPxiSystemCache::kCacheFile, a_Line);
}
// A fixed code in place of whatever the status held.
void replace(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    // Clearing first makes the outcome independent of how the status treats a new code while it
    // still holds an earlier one.
    a_pStatus->clear();
    recordHere(a_pStatus, a_Code, a_Line);
}

// Releases a COM pointer at the end of a scope.
template <class tInterface> struct tReleaser {
    // No null test is needed, because unique_ptr calls its deleter only for a non-null pointer.
    void operator()(tInterface* a_p) const { a_p->Release(); }
};
// Takes over a reference the caller already owns and adds none, so wrap only pointers that came
// with a reference of their own, such as a clone.
template <class tInterface> using tComPtr = std::unique_ptr<tInterface, tReleaser<tInterface>>;

// A u32 of the object's bag; a failed read records the bag's code at the expert's place and
// answers it.
HRESULT readCapability(iObject* a_pObject, uint32_t a_Tag, uint32_t& a_rValue, tStatus* a_pStatus) {
    // Zero stays in place when the read fails. Both callers take zero as "not supported", so a
    // failed read ends there as E_NOTIMPL in place of the code recorded below.
    a_rValue = 0;
    IkzSysPropertyBag4* const l_pBag = a_pObject->getPropertyBag();
    ULONG l_value = 0;
    const HRESULT l_result = l_pBag == nullptr ? E_POINTER : l_pBag->GetULong(a_Tag, &l_value);
    // Only S_OK counts as a value read; another success code such as S_FALSE leaves the zero and
    // is recorded like a failure.
    if (l_result == S_OK) {
        a_rValue = l_value;
    } else {
        record(a_pStatus, l_result, kExpertFile, kCapabilityReadLine);
    }
    return l_result;
}

// One group of places per request, so that the status tells which step ended it: a missing item,
// an object without the needed interface, an empty result. A few serve two steps, for example
// kSelfTestTypeLine for a refused type and for a substituted test.
constexpr uint32_t kEnumerateSinkLine = 1100;
constexpr uint32_t kEnumerateNothingLine = 1113;
constexpr uint32_t kNamesMemoryLine = 1624;
constexpr uint32_t kNamesNothingLine = 1637;
constexpr uint32_t kGetPropertiesLine = 494;
constexpr uint32_t kRefreshLine = 555;
constexpr uint32_t kDynamicSetLine = 589;
constexpr uint32_t kDynamicFailedLine = 614;
constexpr uint32_t kDynamicNoObjectLine = 622;
constexpr uint32_t kDynamicMissLine = 630;
constexpr uint32_t kDynamicNothingLine = 650;
constexpr uint32_t kSetLine = 694;
constexpr uint32_t kApplyLine = 734;
constexpr uint32_t kRequestNotUpdatableLine = 783;
constexpr uint32_t kRequestLine = 791;
constexpr uint32_t kStartLine = 823;
constexpr uint32_t kStartNotUpdatableLine = 833;
constexpr uint32_t kCatalogueLine = 873;
constexpr uint32_t kCatalogueNotUpdatableLine = 883;
constexpr uint32_t kStatusNotUpdatableLine = 967;
constexpr uint32_t kStatusLine = 975;
constexpr uint32_t kSelfTestUnsupportedLine = 1692;
constexpr uint32_t kSelfTestTypeLine = 1724;
constexpr uint32_t kSelfTestNoDiagnosticLine = 1731;
constexpr uint32_t kSelfTestLine = 1739;
constexpr uint32_t kResetUnsupportedLine = 1789;
constexpr uint32_t kResetNoDiagnosticLine = 1805;
constexpr uint32_t kResetLine = 1813;

// What every enumeration does first: re-enumerate and reload, then let the configuration API
// deliver every queued notification, so that the map is up to date.
void refreshAndFlush(cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
    // Both enumerations call this before they take m_MapLock themselves, so another thread may
    // still change the map between the flush and their walk.
    a_rCache.refreshSystem(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The refresh can succeed and still leave no configuration API to flush; the enumeration then
    // ends with kNoSession instead of calling through a null pointer.
    if (a_rCache.getConfigApi() == nullptr) {
        recordHere(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, __LINE__);
        return;
    }
    a_rCache.getConfigApi()->FlushNotificationQueue(a_pStatus);
}

// The object of the name in the map, or null with 0x80040375 at a_Line (also for an entry
// without an object, unless a_NoObjectLine names a place of its own). Call under the map lock.
iObject* lookup(const std::map<std::u16string, iObject*>& a_rItems, const char16_t* a_pName,
                uint32_t a_Line, tStatus* a_pStatus, uint32_t a_NoObjectLine = 0) {
    // An earlier error is kept and answered with null. A non-null result therefore means that the
    // status held no error, which is why several callers test only the pointer.
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // A null name is treated as a miss before the search, since find would have to build a string
    // key from it, which is undefined for a null pointer.
    const auto l_entry = a_pName == nullptr ? a_rItems.end() : a_rItems.find(a_pName);
    if (l_entry == a_rItems.end()) {
        recordHere(a_pStatus, KZ_E_NO_SUCH_ITEM, a_Line);
        return nullptr;
    }
    // The map may hold a name without an object. With the default of 0 such an entry is reported
    // at a_Line like a miss; getDynamicPropertyTags passes 622 for it and 630 for a real miss.
    if (l_entry->second == nullptr) {
        recordHere(a_pStatus, KZ_E_NO_SUCH_ITEM, a_NoObjectLine != 0 ? a_NoObjectLine : a_Line);
    }
    return l_entry->second;
}

// A clone of the object's bag with one reference for the caller; the bag's code at the
// object's place when it fails.
void cloneBagOf(iObject* a_pObject, IkzSysPropertyBag4** a_ppBag, tStatus* a_pStatus) {
    // The caller gets a clone, never the object's own bag, and has to release it. The result is
    // recorded whether or not the clone succeeded, and an object without a bag gives E_POINTER.
    IkzSysPropertyBag4* const l_pBag = a_pObject->getPropertyBag();
    record(a_pStatus, l_pBag == nullptr ? E_POINTER : l_pBag->Clone(a_ppBag), iObject::kObjectFile,
           cPxiSystemCache::kCloneLine);
}

} // namespace

// The names in one buffer, since a string apiece would cost an allocation per item, and the
// objects, valid while the map generation the index was made at stays.
struct cPxiSystemCache::tWalkIndex {
    // Two passes: the first adds up the lengths of the names that have an object, so that the
    // buffer is allocated once; the second fills the three members in step. Entries without an
    // object are left out, so an index here is not a position in the map.
    explicit tWalkIndex(const std::map<std::u16string, iObject*>& a_rItems) {
        size_t l_length = 0;
        for (const auto& [l_name, l_pObject] : a_rItems) {
            l_length += l_pObject != nullptr ? l_name.size() : 0;
        }
        m_Names.reserve(l_length);
        // The map's size is an upper limit, as entries without an object add nothing.
        m_Ends.reserve(a_rItems.size());
        m_Objects.reserve(a_rItems.size());
        for (const auto& [l_name, l_pObject] : a_rItems) {
            if (l_pObject != nullptr) {
                m_Names += l_name;
                m_Ends.push_back(m_Names.size());
                m_Objects.push_back(l_pObject);
            }
        }
    }
    size_t size() const { return m_Objects.size(); }
    // Cuts one name out of the shared buffer. With the names "ab" and "cde" the buffer is "abcde"
    // and the ends are 2 and 5, so name(1) starts at 2 and takes 5 - 2 = 3 characters: "cde".
    // a_Index must be below size().
    std::u16string name(size_t a_Index) const {
        const size_t l_begin = a_Index == 0 ? 0 : m_Ends[a_Index - 1];
        return m_Names.substr(l_begin, m_Ends[a_Index] - l_begin);
    }

    std::u16string m_Names;
    // Entry i is the offset just past name i in m_Names, and so also the start of name i + 1. It
    // runs parallel to m_Objects.
    std::vector<size_t> m_Ends;
    // Not owned. Once the map generation has moved on, a pointer here may refer to an object that
    // is gone, so the walk then goes by name instead.
    std::vector<iObject*> m_Objects;
};

// Hands the sink a clone of each object's bag, one at a time, while holding the map lock. The
// sink's code runs under that lock, so a slow sink holds up requests from other threads.
void cPxiSystemCache::enumerateItems(IkzSysItemSink* a_pSink, tStatus* a_pStatus) {
    refreshAndFlush(*this, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Has to be a lock that the same thread can take again: getItemProperties locks it once more
    // during the walk, and so does a sink that calls back into the cache.
    std::lock_guard l_guard(m_MapLock);
    // The sink may call back into the cache on this thread and change the map: the walk goes
    // over the names the map held at its start, and an item gone meanwhile is skipped like one
    // that vanished. While the map's generation stays, the map is the index, and the walk takes
    // the objects from it without looking each name up.
    if (m_pWalkIndex == nullptr || m_WalkIndexGeneration != m_MapGeneration) {
        // Built again only when the map has changed since the last walk; repeated enumerations of
        // an unchanged map share one index.
        m_pWalkIndex = std::make_shared<const tWalkIndex>(m_Items);
        m_WalkIndexGeneration = m_MapGeneration;
    }
    // Held for the walk: a nested enumeration may replace the cache's index.
    const std::shared_ptr<const tWalkIndex> l_pIndex = m_pWalkIndex;
    // Compared before each item. If the sink changes the map while item 3 is handed on, the
    // generation differs from item 4 onwards and the rest are looked up by name. Items added
    // during the walk are not visited.
    const uint64_t l_generation = m_MapGeneration;
    bool l_handedOn = false;
    for (size_t l_index = 0; l_index < l_pIndex->size(); ++l_index) {
        // Stops the walk after the sink has answered with an error, which is recorded at the end
        // of the previous round.
        if (a_pStatus->isError()) {
            break;
        }
        IkzSysPropertyBag4* l_pClone = nullptr;
        if (m_MapGeneration == l_generation) {
            cloneBagOf(l_pIndex->m_Objects[l_index], &l_pClone, a_pStatus);
        } else {
            getItemProperties(l_pIndex->name(l_index).c_str(), &l_pClone, a_pStatus);
        }
        // An item that vanished during the walk is no failure of the enumeration. The code must be
        // cleared, or the test at the top of the loop would end the walk.
        if (a_pStatus->code == KZ_E_NO_SUCH_ITEM) {
            a_pStatus->clear();
            continue;
        }
        // Other errors end the walk; a clone that was handed out in spite of the error is released
        // first.
        if (a_pStatus->isError()) {
            if (l_pClone != nullptr) {
                l_pClone->Release();
            }
            break;
        }
        // The clone is lent for the length of the call. The walk drops its reference right after,
        // so a sink that keeps the bag must add a reference of its own.
        recordHere(a_pStatus, a_pSink->OnItem(l_pClone), kEnumerateSinkLine);
        l_pClone->Release();
        l_handedOn = true;
    }
    // S_FALSE tells the host that no item reached the sink. An item counts as handed on even if
    // the sink refused it.
    if (!l_handedOn) {
        recordHere(a_pStatus, S_FALSE, kEnumerateNothingLine);
    }
}

// Collects the names under the lock and hands them out as an enumerator over a separate list, so
// later changes of the map don't affect what the host reads.
void cPxiSystemCache::enumerateItemNames(IkzSysEnumStringList** a_ppNames, tStatus* a_pStatus) {
    refreshAndFlush(*this, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_MapLock);
    std::unique_ptr<std::vector<qz::olm::WideString>> l_pNames;
    try {
        // On the heap, because the enumerator created below takes the vector over.
        l_pNames = std::make_unique<std::vector<qz::olm::WideString>>();
        for (const auto& [l_name, l_pObject] : m_Items) {
            if (l_pObject != nullptr) {
                l_pNames->emplace_back(l_name.c_str());
            }
        }
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, kNamesMemoryLine);
        return;
    }
    // With no names the answer is S_FALSE and a_ppNames is left untouched.
    if (l_pNames->empty()) {
        recordHere(a_pStatus, S_FALSE, kNamesNothingLine);
        return;
    }
    try {
        *a_ppNames = CkzSysEnumItemNamesSTL::CreateOnVector(l_pNames.get());
        // Given up only after CreateOnVector has returned. If it throws, the unique_ptr still owns
        // the vector and deletes it.
        l_pNames.release();
    } catch (const CQZComException& l_rError) {
        recordHere(a_pStatus, l_rError.result(), kNamesMemoryLine);
    }
}

// Also called by enumerateItems and startCatalogueFirmwareUpdate while they hold m_MapLock, which
// is taken a second time here.
void cPxiSystemCache::getItemProperties(const char16_t* a_pName, IkzSysPropertyBag4** a_ppBag,
                                        tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kGetPropertiesLine, a_pStatus);
    if (l_pObject == nullptr || a_pStatus->isError()) {
        return;
    }
    cloneBagOf(l_pObject, a_ppBag, a_pStatus);
}

// Lets the object refresh the requested tags first, then copies just those from its bag into a new
// one. Unlike getItemProperties, the host doesn't get a clone of the whole bag.
void cPxiSystemCache::refreshItemProperties(const char16_t* a_pName, IkzSysPropertyBag4** a_ppBag,
                                            const std::vector<uint32_t>& a_rTags,
                                            tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kRefreshLine, a_pStatus);
    if (l_pObject == nullptr || a_pStatus->isError()) {
        return;
    }
    l_pObject->refreshProperties(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // The new bag goes to the caller before anything is copied into it. The caller therefore owns
    // a bag to release even when the request ends with KZ_E_NO_SUCH_PROPERTY below.
    IkzSysPropertyBag4* const l_pNewBag = createPropertyBag(a_pStatus);
    if (l_pNewBag == nullptr) {
        return;
    }
    *a_ppBag = l_pNewBag;
    IkzSysPropertyBag4* const l_pOwnBag = l_pObject->getPropertyBag();
    bool l_copied = false;
    for (const uint32_t l_tag : a_rTags) {
        // A tag whose low 12 bits are zero stands for a family: 0x1006000 is tried at 0x1006000,
        // 0x1006001 and so on, at most up to 0x1006FFF. A tag such as 0x1006001 names one member
        // and is tried once.
        const bool l_family = (l_tag & kFamilyPositionMask) == 0;
        // A family has at most one member per position of its 12 bits.
        const uint32_t l_positions = l_family ? kFamilyPositionMask + 1 : 1;
        for (uint32_t l_position = 0; l_position < l_positions; ++l_position) {
            const uint32_t l_member = l_tag + l_position;
            // The first absent member ends the family, so members must be numbered without gaps to
            // be copied. A plain property whose tag ends in 000 is copied at position 0, and the
            // walk stops at position 1.
            if (l_pOwnBag == nullptr || l_pOwnBag->HasProperty(l_member) != S_OK) {
                break;
            }
            // A status of its own keeps a failed copy from failing the request; it ends this tag,
            // and the next one is still tried.
            tStatus l_copy;
            iObject::copyBagProperty(l_pNewBag, l_pOwnBag, l_member, &l_copy);
            if (l_copy.isError()) {
                break;
            }
            l_copied = true;
        }
    }
    // Copying some of the tags is enough for success; the request fails only when not one property
    // was copied.
    if (!l_copied) {
        record(a_pStatus, KZ_E_NO_SUCH_PROPERTY, iObject::kObjectFile, kNothingCopiedLine);
    }
}

void cPxiSystemCache::getDynamicPropertyTags(const char16_t* a_pName,
                                             IkzSysEnumPropertyTag** a_ppTags, tStatus* a_pStatus) {
    // Leaves an earlier error alone; the replace calls further down clear the status and could
    // otherwise overwrite it.
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_MapLock);
    // The nothrow form gives null when the set itself can't be allocated. Inserting tags can still
    // throw, which is why the call on the object has its own handler.
    std::unique_ptr<std::set<uint32_t>> l_pTags(new (std::nothrow) std::set<uint32_t>());
    if (l_pTags == nullptr) {
        replace(a_pStatus, E_FAIL, kDynamicSetLine);
        return;
    }
    iObject* const l_pObject =
        lookup(m_Items, a_pName, kDynamicMissLine, a_pStatus, kDynamicNoObjectLine);
    if (l_pObject == nullptr || a_pStatus->isError()) {
        return;
    }
    try {
        l_pObject->addDynamicPropertyTags(*l_pTags, a_pStatus);
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
    // Whatever error the object reported, the host gets E_FAIL at this one place; the object's own
    // code is dropped.
    if (a_pStatus->isError()) {
        replace(a_pStatus, E_FAIL, kDynamicFailedLine);
        return;
    }
    // An object without dynamic tags is a success without content: S_FALSE, and a_ppTags stays as
    // it was.
    if (l_pTags->empty()) {
        recordHere(a_pStatus, S_FALSE, kDynamicNothingLine);
        return;
    }
    try {
        *a_ppTags = CkzSysEnumPropertyTagsSTL<>::CreateOnSet(l_pTags.get());
        // The enumerator owns the set from here on; had CreateOnSet thrown, the unique_ptr would
        // delete it.
        l_pTags.release();
    } catch (const CQZComException& l_rError) {
        recordHere(a_pStatus, l_rError.result(), kDynamicNothingLine);
    }
}

// The object fills the accepted tags and the message. When the lookup fails, both stay as the
// caller passed them.
void cPxiSystemCache::setItemProperties(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten,
                                        std::vector<uint32_t>& a_rAccepted,
                                        std::u16string& a_rMessage, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kSetLine, a_pStatus);
    if (l_pObject != nullptr) {
        l_pObject->setProperties(a_pWritten, a_rAccepted, a_rMessage, a_pStatus);
    }
}

// The caller supplies the tags to apply along with the written bag; the choice is not made here.
void cPxiSystemCache::applyItemProperties(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten,
                                          const std::vector<uint32_t>& a_rTags, bool& a_rFlag,
                                          tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kApplyLine, a_pStatus);
    if (l_pObject != nullptr) {
        l_pObject->applyProperties(a_pWritten, a_rTags, a_rFlag, a_pStatus);
    }
}

namespace {
// The object's update protocol, or null with a_Code at a_Line.
cFirmwareUpdate* updatable(iObject* a_pObject, int32_t a_Code, uint32_t a_Line,
                           tStatus* a_pStatus) {
    // A null object means that lookup has already recorded why, so its code and place are kept and
    // no second one is added.
    if (a_pObject == nullptr || a_pStatus->isError()) {
        return nullptr;
    }
    // Support is a matter of the object's type: one that can be updated also derives from
    // cFirmwareUpdate, and the cast gives null for the others.
    cFirmwareUpdate* const l_pUpdate = dynamic_cast<cFirmwareUpdate*>(a_pObject);
    if (l_pUpdate == nullptr) {
        recordHere(a_pStatus, a_Code, a_Line);
    }
    return l_pUpdate;
}
// The counterpart of updatable for iDiagnostic, with E_NOTIMPL as its fixed code.
iDiagnostic* diagnosable(iObject* a_pObject, uint32_t a_Line, tStatus* a_pStatus) {
    if (a_pObject == nullptr || a_pStatus->isError()) {
        return nullptr;
    }
    iDiagnostic* const l_pDiagnostic = dynamic_cast<iDiagnostic*>(a_pObject);
    if (l_pDiagnostic == nullptr) {
        recordHere(a_pStatus, E_NOTIMPL, a_Line);
    }
    return l_pDiagnostic;
}
} // namespace

// An object that can't be updated gives E_NOTIMPL here, whereas the two start requests and the
// status request answer E_POINTER. The host can see the difference, so keep the codes apart.
void cPxiSystemCache::requestFirmwareUpdate(const char16_t* a_pName, bool a_Flag, uint32_t a_Method,
                                            const char16_t* a_pFileType, int32_t a_Value,
                                            IkzSysBinaryImage* a_pImage,
                                            std::u16string& a_rUpdateId, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    cFirmwareUpdate* const l_pUpdate = updatable(lookup(m_Items, a_pName, kRequestLine, a_pStatus),
                                                 E_NOTIMPL, kRequestNotUpdatableLine, a_pStatus);
    if (l_pUpdate != nullptr) {
        l_pUpdate->requestUpdate(a_Flag, a_Method, a_pFileType, a_Value, a_pImage, a_rUpdateId,
                                 a_pStatus);
    }
}

void cPxiSystemCache::startFirmwareUpdate(const char16_t* a_pName, const char16_t* a_pUpdateId,
                                          bool a_Force, void* a_pArgument,
                                          IkzSysBinaryImage* a_pImage, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    cFirmwareUpdate* const l_pUpdate = updatable(lookup(m_Items, a_pName, kStartLine, a_pStatus),
                                                 E_POINTER, kStartNotUpdatableLine, a_pStatus);
    if (l_pUpdate != nullptr) {
        l_pUpdate->startUpdate(a_pUpdateId, a_Force, a_pArgument, a_pImage, a_pStatus);
    }
}

// Starts the same update as startFirmwareUpdate, but finds the image itself: the model from the
// item's bag and the requested version select it in the firmware catalogue. The map lock is held
// throughout, also while the image is opened.
void cPxiSystemCache::startCatalogueFirmwareUpdate(const char16_t* a_pName,
                                                   const char16_t* a_pUpdateId, bool a_Force,
                                                   const char16_t* a_pVersion, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    cFirmwareUpdate* const l_pUpdate =
        updatable(lookup(m_Items, a_pName, kCatalogueLine, a_pStatus), E_POINTER,
                  kCatalogueNotUpdatableLine, a_pStatus);
    if (l_pUpdate == nullptr) {
        return;
    }
    cFirmwareManager* const l_pCatalogue = cFirmwareManager::getInstance(a_pStatus);
    IkzSysPropertyBag4* l_pRawClone = nullptr;
    // Does nothing if getInstance left an error, since lookup then answers null. One test below
    // can therefore cover the catalogue, the clone and the status.
    getItemProperties(a_pName, &l_pRawClone, a_pStatus);
    // Owns the clone before the first test, so each return below releases it.
    tComPtr<IkzSysPropertyBag4> l_pClone(l_pRawClone);
    if (a_pStatus->isError() || l_pCatalogue == nullptr || l_pClone == nullptr) {
        return;
    }
    std::string l_model;
    // The read gets its own status so that its code can be recorded at the expert's place rather
    // than where the accessor failed.
    tStatus l_read;
    getHostStringProperty(l_pClone.get(), kTagModel, l_model, &l_read);
    if (l_read.isError()) {
        record(a_pStatus, l_read.code, kExpertFile, kModelReadLine);
        return;
    }
    IkzSysBinaryImage* l_pRawImage = nullptr;
    try {
        // A null version becomes an empty string; openImage decides what that selects.
        const std::string l_version =
            qzplat::toUtf8(a_pVersion != nullptr ? a_pVersion : std::u16string_view());
        l_pCatalogue->openImage(&l_pRawImage, l_model, l_version, a_pStatus);
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
    // Wrapped before the status is tested, so that an image handed out along with an error is
    // released as well.
    tComPtr<IkzSysBinaryImage> l_pImage(l_pRawImage);
    if (a_pStatus->isError()) {
        return;
    }
    // The image is released when this method returns. An update that goes on reading it afterwards
    // needs a reference of its own.
    l_pUpdate->startUpdate(a_pUpdateId, a_Force, nullptr, l_pImage.get(), a_pStatus);
}

void cPxiSystemCache::getFirmwareUpdateStatus(const char16_t* a_pName, ULONG* /*a_pArgument*/,
                                              uint32_t& a_rState, std::u16string& a_rMessage,
                                              tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    cFirmwareUpdate* const l_pUpdate = updatable(lookup(m_Items, a_pName, kStatusLine, a_pStatus),
                                                 E_POINTER, kStatusNotUpdatableLine, a_pStatus);
    if (l_pUpdate != nullptr) {
        uint32_t l_progress = 0;
        l_pUpdate->getUpdateStatus(a_rState, l_progress, a_rMessage, a_pStatus);
    }
}

// Checks in a fixed order: item, diagnostic interface, capability, then test type. An object
// without the capability answers E_NOTIMPL even for a type that would be refused anyway.
void cPxiSystemCache::runSelfTest(const char16_t* a_pName, uint32_t a_Type,
                                  std::u16string& a_rMessage, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kSelfTestLine, a_pStatus);
    iDiagnostic* const l_pDiagnostic = diagnosable(l_pObject, kSelfTestNoDiagnosticLine, a_pStatus);
    if (l_pDiagnostic == nullptr) {
        return;
    }
    uint32_t l_capability = 0;
    const HRESULT l_read =
        readCapability(l_pObject, kTagSelfTestCapability, l_capability, a_pStatus);
    // Bit 0 of the capability decides: a value of 3 lets the test run, a value of 2 does not. The
    // replace call drops the code that a failed read has recorded.
    if ((l_capability & 1) == 0 || l_read == KZ_E_NO_SUCH_PROPERTY) {
        replace(a_pStatus, E_NOTIMPL, kSelfTestUnsupportedLine);
        return;
    }
    // Types 0 to 2 are accepted; 3 and above are refused before any test starts.
    if (a_Type > 2) {
        recordHere(a_pStatus, KZ_E_NOT_SUPPORTED, kSelfTestTypeLine);
        return;
    }
    // Every test the host asks for runs as the basic one.
    l_pDiagnostic->selfTest(0, a_rMessage, a_pStatus);
    // Types 1 and 2 are told that another test ran in place of the one they asked for; type 0 got
    // what it asked for and keeps the test's own result.
    if (a_Type != 0) {
        recordHere(a_pStatus, KZ_S_SELFTEST_SUBSTITUTED, kSelfTestTypeLine);
    }
}

// Follows the same steps as runSelfTest, but has no check of the type: the object's reset receives
// a_Type as it came and decides on it.
void cPxiSystemCache::resetItem(const char16_t* a_pName, uint32_t a_Type, bool& a_rFlag,
                                std::u16string& a_rMessage, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_MapLock);
    iObject* const l_pObject = lookup(m_Items, a_pName, kResetLine, a_pStatus);
    iDiagnostic* const l_pDiagnostic = diagnosable(l_pObject, kResetNoDiagnosticLine, a_pStatus);
    if (l_pDiagnostic == nullptr) {
        return;
    }
    uint32_t l_capability = 0;
    const HRESULT l_read = readCapability(l_pObject, kTagResetCapability, l_capability, a_pStatus);
    // Any bit set is enough here, unlike the self-test, which looks at bit 0 alone. A capability
    // of 2 allows a reset.
    if (l_capability == 0 || l_read == KZ_E_NO_SUCH_PROPERTY) {
        replace(a_pStatus, E_NOTIMPL, kResetUnsupportedLine);
        return;
    }
    l_pDiagnostic->reset(a_Type, a_rFlag, a_rMessage, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
