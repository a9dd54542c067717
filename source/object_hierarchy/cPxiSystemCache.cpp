/*
 * Keeps a map of hardware objects, keyed by item name, in step with the configuration API's added,
 * changed and removed notices, and tells the host what came of them. Changes follow one path:
 * under the map lock an object is made and inserted, or erased, and an event is appended to a
 * list; the list goes to the expert once that lock is released. A placeholder system controller
 * holds its place until a local-system object is inserted, and returns when an embedded controller
 * is removed. setInstance must come before initialize, which works on the published pointer.
 * Teardown stops the incoming calls before it deletes the objects.
 */
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/iObject.h"

#include "deps/wrapper/tStatusExchange.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "foundation/qzerr/Exception.h"

#include "platform/utf.h"
#include "platform/wintypes.h"

#include <atomic>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Written under the global lock; read without it (getInstance).
std::atomic<cPxiSystemCache*> g_pInstance{nullptr};

constexpr uint32_t kKindAdded = 3;
constexpr uint32_t kKindRemoved = 4;
constexpr uint32_t kKindChanged = 6;
// Walked for both registration and unregistration, so a kind added here is also withdrawn in the
// destructor. onNotification and dispatchItemEvents branch on the kinds separately and need their
// own case for a new one.
constexpr uint32_t kRegisteredKinds[] = {kKindAdded, kKindRemoved, kKindChanged};
constexpr uint32_t kAttributeName = 282;

// The caller passes its own __LINE__, so the status points at the step that ran out of memory and
// not at this helper.
void recordMemoryFull(tStatus* a_pStatus, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr, __FILE__,
                                         a_Line);
}

// Any other exception, where it must go no further.
void recordException(tStatus* a_pStatus, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, E_FAIL, nullptr, __FILE__, a_Line);
}

// The placeholder until the local system's controller class fills the seam: no item, no
// properties of its own.
class cPlaceholderSystemController : public iObject {
public:
    cPlaceholderSystemController(cPxiSystemCache* a_pCache, tStatus* a_pStatus)
        : iObject(a_pCache, 0, a_pStatus) {
        // insertObject uses the object's name as the map key, while ensureSystemController and
        // removeSystemController look up this constant. With another name the placeholder would
        // neither be found again nor removed.
        m_Name = cPxiSystemCache::kSystemControllerName;
    }
    void initializeCategory(tStatus* a_pStatus) override { static_cast<void>(a_pStatus); }
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override {
        static_cast<void>(a_rTags);
        static_cast<void>(a_pRecord);
        static_cast<void>(a_pStatus);
    }
};

iObject* makePlaceholder(cPxiSystemCache* a_pCache, tStatus* a_pStatus) {
    // A failed allocation gives null here instead of throwing; make turns that null into the
    // memory-full status.
    return new (std::nothrow) cPlaceholderSystemController(a_pCache, a_pStatus);
}

// Not null at any time: it starts with the placeholder maker, and the setter puts that one back
// when it is given null. The two makers below may be null.
std::atomic<tCacheObjectMaker> g_pfSystemControllerMaker{&makePlaceholder};
std::atomic<tCacheObjectMaker> g_pfGpibPortMaker{nullptr};
std::atomic<tSimChassisMaker> g_pfSimChassisMaker{nullptr};

// Runs a maker, turning a failed allocation into -52000 and a failed construction into null.
iObject* make(tCacheObjectMaker a_pfMaker, cPxiSystemCache* a_pCache, tStatus* a_pStatus,
              uint32_t a_Line) {
    // A missing maker is not an error: the status stays as it was and the caller gets null. That
    // is how addGpibPort does nothing while no port maker is set.
    if (a_pfMaker == nullptr || a_pStatus->isError()) {
        return nullptr;
    }
    iObject* l_pObject = nullptr;
    try {
        l_pObject = a_pfMaker(a_pCache, a_pStatus);
    } catch (const std::bad_alloc&) {
        l_pObject = nullptr;
    }
    // Covers both ways of running out of memory, the caught bad_alloc and a maker that returned
    // null. An error the maker recorded itself is kept.
    if (l_pObject == nullptr && !a_pStatus->isError()) {
        recordMemoryFull(a_pStatus, a_Line);
    }
    if (a_pStatus->isError()) {
        // A constructor reports failure through the status, so a non-null object can still be
        // unusable. It is deleted without uninitialize because initialize has not run on it.
        // Callers therefore get either null or an object built without error, which they own.
        delete l_pObject;
        return nullptr;
    }
    return l_pObject;
}

} // namespace

void setSystemControllerMaker(tCacheObjectMaker a_pfMaker) {
    g_pfSystemControllerMaker = a_pfMaker != nullptr ? a_pfMaker : &makePlaceholder;
}
tCacheObjectMaker getSystemControllerMaker() {
    return g_pfSystemControllerMaker;
}
void setGpibPortMaker(tCacheObjectMaker a_pfMaker) {
    g_pfGpibPortMaker = a_pfMaker;
}
tCacheObjectMaker getGpibPortMaker() {
    return g_pfGpibPortMaker;
}
void setSimChassisMaker(tSimChassisMaker a_pfMaker) {
    g_pfSimChassisMaker = a_pfMaker;
}
tSimChassisMaker getSimChassisMaker() {
    return g_pfSimChassisMaker;
}

cPxiSystemCache::cPxiSystemCache(cKorbelNotifier* a_pExpert, tStatus* a_pStatus)
    : m_pExpert(a_pExpert), m_PciBridge(qzwrapper::tStatusExchange(a_pStatus).get()),
      m_Yandle(qzwrapper::tStatusExchange(a_pStatus).get()) {
    // An error at this point leaves m_LocalSystem false and the shared wrappers null, so the
    // destructor has to cope with null members.
    if (a_pStatus->isError()) {
        return;
    }
    m_LocalSystem = true;

    try {
        m_pConfigApi = std::make_shared<nQzPxiCfgWrapper::cCfgApiWrapper>(a_pStatus);
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    if (m_pConfigApi != nullptr) {
        m_pConfigApi->Initialize(a_pStatus);
    }

    std::unique_lock l_guard(m_ConstructionLock);
    try {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        m_pBrelManager =
            std::make_shared<nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc>(l_json.get());
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    try {
        m_pTriggerManager = std::make_shared<cTriggerManagerWrapper>(a_pStatus);
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    // Also skipped when the trigger manager above failed, since both steps report into the same
    // status.
    if (!a_pStatus->isError() && m_pBrelManager != nullptr) {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        m_pBrelManager->InitializeDefault(l_json.get());
    }
    if (!a_pStatus->isError()) {
        makeFileNotifier(a_pStatus);
    }
    // The watch starts outside the construction lock: its thread reloads under the map lock,
    // which teardown takes before the construction lock.
    l_guard.unlock();
    // From here on a reload can enter the cache from the watch, so this stays the last step, after
    // the members have been set up.
    if (!a_pStatus->isError() && m_pFileNotifier != nullptr) {
        m_pFileNotifier->addHandler(this, nullptr, a_pStatus);
    }
}

void cPxiSystemCache::makeFileNotifier(tStatus* a_pStatus) {
    std::unique_ptr<nQzPxiDriverTools_1_0::cFileChangeNotifier> l_pNotifier;
    try {
        l_pNotifier = std::make_unique<nQzPxiDriverTools_1_0::cFileChangeNotifier>(
            qzplat::toUtf16(getSimChassisConfigPath()), a_pStatus);
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    // The member is set only when the notifier was built without error. The constructor and
    // destructor can then take a non-null pointer to mean a usable notifier.
    if (!a_pStatus->isError() && l_pNotifier != nullptr) {
        m_pFileNotifier = std::move(l_pNotifier);
    }
}

void cPxiSystemCache::onFileChanged(const char16_t* a_pPath, tStatus* a_pStatus) {
    static_cast<void>(a_pPath);
    static_cast<void>(a_pStatus);
    tStatus l_dropped;
    // Set before the reload, which may otherwise pass over a file that looks unchanged. It is
    // atomic because the map lock is not held here.
    m_SimFileReported = true;
    reloadSimulatedChassis(&l_dropped);
}

cPxiSystemCache::~cPxiSystemCache() {
    // Waits for a reload that the watch is running.
    if (m_pFileNotifier != nullptr) {
        // Must run without the map lock: a reload in progress needs that lock, so waiting for it
        // while holding the lock would deadlock.
        m_pFileNotifier->removeHandler(this);
        m_pFileNotifier.reset();
    }
    // Before the map lock: once this returns, no notification reaches the cache.
    if (m_pConfigApi != nullptr && m_Registered) {
        forEachRegistration([this](uint32_t a_Kind, const auto* a_pFilter) {
            // A fresh status for each kind, so that a failure to unregister one does not carry
            // over to the next.
            tStatus l_ignored;
            m_pConfigApi->UnregisterNotificationHandler(a_Kind, a_pFilter, this, &l_ignored);
        });
    }
    {
        std::lock_guard l_map(m_MapLock);
        for (auto& [l_name, l_pObject] : m_Items) {
            if (l_pObject != nullptr) {
                // Objects go while the shared sessions and library wrappers still exist, because
                // they may use them in uninitialize. For the same reason the Brel manager is
                // finalized after this loop.
                l_pObject->uninitialize();
                delete l_pObject;
            }
        }
        m_Items.clear();
        ++m_MapGeneration;
        // Taken inside the map lock, in the same order as elsewhere: map lock first, construction
        // lock second.
        std::lock_guard l_guard(m_ConstructionLock);
        if (m_pBrelManager != nullptr) {
            m_pBrelManager->Finalize();
        }
    }
    // The libraries end with the members, in their declared order.
}

template <class tCall> void cPxiSystemCache::forEachRegistration(tCall a_Call) {
    const nQzPxiCfgWrapper::tCfgApiNotificationFilter l_filter{0, 0xFFFFFFFFu, 0};
    // Registration and unregistration both come through here, so they pass the same kinds with
    // equal filter values.
    for (const uint32_t l_kind : kRegisteredKinds) {
        a_Call(l_kind, &l_filter);
    }
}

void cPxiSystemCache::initialize(tStatus* a_pStatus) {
    // Uses the published cache and not this object, so setInstance must have been called.
    // Otherwise the status gets E_POINTER and nothing is registered.
    cPxiSystemCache* const l_pCache = getInstance(a_pStatus);
    if (l_pCache == nullptr) {
        return;
    }
    tItemEvents l_events;
    l_pCache->ensureSystemController(l_events, a_pStatus);
    // Sent before the registration below, so the host hears of the placeholder before any item
    // notice can remove it.
    l_pCache->dispatchItemEvents(l_events, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_pCache->m_pConfigApi == nullptr) {
        nQZQUOBES100::setStatusWithComponent(
            a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, nullptr, kCacheFile, __LINE__);
        return;
    }
    // Set before the first registration, so that the destructor unregisters all three kinds even
    // when a later one failed and only some took effect.
    l_pCache->m_Registered = true;
    l_pCache->forEachRegistration([l_pCache, a_pStatus](uint32_t a_Kind, const auto* a_pFilter) {
        l_pCache->m_pConfigApi->RegisterNotificationHandler(a_Kind, a_pFilter, l_pCache, a_pStatus);
    });
}

nQZQUOBE000::tFastMutex& cPxiSystemCache::getGlobalLock() {
    static nQZQUOBE000::tFastMutex s_Lock;
    return s_Lock;
}

cPxiSystemCache* cPxiSystemCache::getInstance(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // Without the global lock: objects ask for the cache under its map lock or its construction
    // lock, which the expert takes under the global lock while it initialises the cache.
    cPxiSystemCache* const l_pCache = g_pInstance.load(std::memory_order_acquire);
    if (l_pCache == nullptr) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, E_POINTER, nullptr, kCacheFile,
                                             kNoInstanceLine);
    }
    return l_pCache;
}

void cPxiSystemCache::setInstance(cPxiSystemCache* a_pCache) {
    std::lock_guard l_guard(getGlobalLock());
    // The release store pairs with the acquire load in getInstance: a thread that sees the new
    // pointer also sees the cache as it was built before this call.
    g_pInstance.store(a_pCache, std::memory_order_release);
}

std::shared_ptr<qzyandle::Session> cPxiSystemCache::getYandleSession(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    // Held over both the check and the replacement, so two callers that find the session stale do
    // not each open a new one.
    std::lock_guard l_guard(m_YandleSessionLock);
    try {
        if (m_pYandleSession != nullptr && m_pYandleSession->getU32Attribute(0) != 0) {
            return m_pYandleSession;
        }
        std::shared_ptr<qzyandle::Session> l_pSession =
            qzyandle::Session::openPXISession(&m_Yandle, 0);
        m_pYandleSession = l_pSession;
        return l_pSession;
    } catch (const qzerr::Exception& l_rError) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, l_rError.status().code, nullptr, kCacheFile,
                                             kYandleSessionLine);
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    return nullptr;
}

bool cPxiSystemCache::isLinkNameInUse(const std::string& a_rLinkName) {
    std::lock_guard l_guard(m_MapLock);
    for (const auto& [l_name, l_pObject] : m_Items) {
        if (l_pObject == nullptr || l_pObject->getPropertyBag() == nullptr) {
            continue;
        }
        // One status per object: an object whose link name cannot be read is skipped and does not
        // end the search. The comparison is exact, so names that differ only in case count as
        // different.
        tStatus l_status;
        std::string l_linkName;
        getHostStringProperty(l_pObject->getPropertyBag(), kTagLinkName, l_linkName, &l_status);
        if (!l_status.isError() && l_linkName == a_rLinkName) {
            return true;
        }
    }
    return false;
}

void cPxiSystemCache::refreshSystem(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    {
        // The block ends before the reload below. The reload takes the map lock, which must come
        // before this one; keeping this lock would reverse the order and risk a deadlock with a
        // thread that holds the map lock.
        std::lock_guard l_guard(m_ReenumerationLock);
        if (m_pConfigApi == nullptr) {
            nQZQUOBES100::setStatusWithComponent(a_pStatus,
                                                 nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession,
                                                 nullptr, kCacheFile, __LINE__);
            return;
        }
        m_pConfigApi->ReenumerateSystem(a_pStatus);
    }
    reloadSimulatedChassis(a_pStatus);
}

std::vector<std::u16string> cPxiSystemCache::getItemNames() {
    std::lock_guard l_guard(m_MapLock);
    // A snapshot: the names are copies, and an item may be gone by the time the caller looks it
    // up.
    std::vector<std::u16string> l_names;
    l_names.reserve(m_Items.size());
    for (const auto& [l_name, l_pObject] : m_Items) {
        if (l_pObject != nullptr) {
            l_names.push_back(l_name);
        }
    }
    return l_names;
}

iObject* cPxiSystemCache::findObject(const std::u16string& a_rName) {
    // This guard ends with the return, so it does not protect the pointer. The caller must already
    // hold the map lock, which is recursive, and keep it for as long as it uses the object; a
    // removal would otherwise delete it.
    std::lock_guard l_guard(m_MapLock);
    const auto l_entry = m_Items.find(a_rName);
    return l_entry != m_Items.end() ? l_entry->second : nullptr;
}

IkzSysPropertyBag4* cPxiSystemCache::getLocalSystemBag(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    std::lock_guard l_guard(m_MapLock);
    for (const auto& [l_name, l_pObject] : m_Items) {
        // A dynamic_cast of a null pointer gives null, so entries without an object need no test
        // of their own.
        if (dynamic_cast<iLocalSystemKind*>(l_pObject) != nullptr) {
            IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
            if (l_pBag == nullptr) {
                // A local system without a bag ends the search and is reported like a missing one;
                // later entries are not tried.
                break;
            }
            // The reference is taken while the map lock still keeps the object alive, so the bag
            // outlives a removal that follows the return.
            l_pBag->AddRef();
            return l_pBag;
        }
    }
    nQZQUOBES100::setStatusWithComponent(a_pStatus, KZ_E_NOT_ALLOWED, nullptr, kCacheFile,
                                         __LINE__);
    return nullptr;
}

bool cPxiSystemCache::insertObject(iObject* a_pObject, uint32_t a_Kind, tItemEvents& a_rEvents,
                                   tStatus* a_pStatus, uint32_t a_InsertLine) {
    // Takes ownership whatever the outcome: after false the object has been deleted and the caller
    // must not touch it. The object is initialised before its name is read as the key.
    std::lock_guard l_guard(m_MapLock);
    a_pObject->initialize(a_pStatus);
    a_pObject->setBuilt();
    bool l_inserted = false;
    if (!a_pStatus->isError()) {
        try {
            // A name already present keeps its entry; the newcomer goes.
            l_inserted = m_Items.emplace(a_pObject->getName(), a_pObject).second;
            // A duplicate is not an error. If "A" is already in the map, a second "A" gives false
            // here: no event, no new generation, status unchanged, and the newcomer is deleted
            // below.
            if (l_inserted) {
                ++m_MapGeneration;
                a_rEvents.push_back({a_pObject->getName(), a_Kind});
            }
        } catch (const std::bad_alloc&) {
            if (a_InsertLine != 0) {
                nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr,
                                                     kCacheFile, a_InsertLine);
            } else {
                recordMemoryFull(a_pStatus, __LINE__);
            }
            // Undoes an insert whose event could not be stored, so the map keeps no entry that the
            // host was not told of. If emplace itself threw, l_inserted is still false and nothing
            // is erased. The pointer comparison makes sure that the entry is this object's.
            const auto l_entry = m_Items.find(a_pObject->getName());
            if (l_inserted && l_entry != m_Items.end() && l_entry->second == a_pObject) {
                m_Items.erase(l_entry);
            }
            l_inserted = false;
        }
    }
    if (!l_inserted) {
        a_pObject->uninitialize();
        delete a_pObject;
    }
    return l_inserted;
}

void cPxiSystemCache::eraseObject(std::map<std::u16string, iObject*>::iterator a_Entry) {
    iObject* const l_pObject = a_Entry->second;
    // The entry goes first, so a lookup made during uninitialize, which the recursive lock
    // permits, no longer finds the dying object. The caller must hold the map lock, since it is
    // not taken here, and must copy the key beforehand if it still needs it.
    m_Items.erase(a_Entry);
    ++m_MapGeneration;
    if (l_pObject != nullptr) {
        l_pObject->uninitialize();
        delete l_pObject;
    }
}

void cPxiSystemCache::onNotification(const nQzPxiCfgWrapper::tCfgApiNotification* a_pNotification) {
    tStatus l_status;
    tItemEvents l_events;
    const uint32_t l_kind = a_pNotification->kind;
    // Either bit of the mask is enough: flags 0x10 & 0x14 give 0x10, a controller, while 0x08 &
    // 0x14 give 0.
    const bool l_controller = (a_pNotification->itemTypeFlags & kEmbeddedControllerMask) != 0;
    {
        std::lock_guard l_guard(m_MapLock);
        try {
            if (l_kind == kKindAdded || l_kind == kKindChanged) {
                std::string l_text;
                std::u16string l_name;
                if (m_pConfigApi != nullptr) {
                    m_pConfigApi->GetAttributeString(a_pNotification->item, kAttributeName, l_text,
                                                     &l_status);
                } else {
                    nQZQUOBES100::setStatusWithComponent(
                        &l_status, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, nullptr,
                        kCacheFile, __LINE__);
                }
                nQzPxiDriverTools_1_0::utf8ToWide(l_text.c_str(), l_name,
                                                  nQzPxiDriverTools_1_0::kEncodingUtf8, &l_status);
                if (l_status.isError()) {
                    // Nothing known of the item: nothing changes.
                } else if (m_Items.count(l_name) != 0) {
                    // A known name keeps its object, for an added notice as well as a changed one;
                    // only the host is told again. When the item is a controller, the GPIB port is
                    // announced with it.
                    l_events.push_back({l_name, l_kind});
                    if (l_controller && m_Items.count(kGpibPortName) != 0) {
                        l_events.push_back({kGpibPortName, l_kind});
                    }
                } else if (iObject* const l_pObject =
                               iObject::createObject(this, a_pNotification->item,
                                                     a_pNotification->itemTypeFlags, &l_status);
                           l_pObject != nullptr && !l_status.isError()) {
                    // Must be asked before insertObject, which deletes the object when it cannot
                    // insert it.
                    const bool l_localSystem =
                        dynamic_cast<iLocalSystemKind*>(l_pObject) != nullptr;
                    // A changed notice for an unknown item inserts it too; its event keeps kind 6,
                    // which dispatchItemEvents passes on as added.
                    if (insertObject(l_pObject, l_kind, l_events, &l_status) && l_controller) {
                        if (l_localSystem) {
                            // The placeholder leaves only after the real controller is in the map.
                            // For a new local controller "C" the host hears: "C" added,
                            // "PXISystemController" removed, then the GPIB port added if one could
                            // be made.
                            removeSystemController(l_events, &l_status);
                        }
                        addGpibPort(l_events);
                    }
                }
            } else if (l_kind == kKindRemoved) {
                // The map is keyed by name but the item is identified by its handle, so this is a
                // linear search. The GPIB port is left out of the match because it is removed
                // along with its controller below.
                auto l_entry = m_Items.begin();
                for (; l_entry != m_Items.end(); ++l_entry) {
                    if (l_entry->second != nullptr && l_entry->first != kGpibPortName &&
                        l_entry->second->getItemHandle() == a_pNotification->item) {
                        break;
                    }
                }
                if (l_entry != m_Items.end()) {
                    auto l_port = l_controller ? m_Items.find(kGpibPortName) : m_Items.end();
                    // The names are copied into the events before the erase, which destroys the
                    // keys.
                    l_events.push_back({l_entry->first, kKindRemoved});
                    if (l_port != m_Items.end()) {
                        l_events.push_back({l_port->first, kKindRemoved});
                    }
                    eraseObject(l_entry);
                    // Erasing one entry of a std::map leaves iterators to the others valid, so
                    // l_port, found before the first erase, can still be used.
                    if (l_port != m_Items.end()) {
                        eraseObject(l_port);
                    }
                    if (l_controller) {
                        // Puts the placeholder back unless it is still in the map. Removing
                        // controller "C" with a port thus gives the events: "C" removed, port
                        // removed, "PXISystemController" added.
                        ensureSystemController(l_events, &l_status);
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            recordMemoryFull(&l_status, __LINE__);
        } catch (...) {
            // A hardware object that threw; the configuration library's thread must not see it.
            recordException(&l_status, __LINE__);
        }
    }
    // What was changed is told even when a later step failed.
    tStatus l_dispatch;
    // Runs after the map lock is released, so the host is not called with it held by this
    // function. The separate status is needed because dispatchItemEvents returns at once on an
    // error. Both statuses end here, as the handler has no way to return one.
    try {
        dispatchItemEvents(l_events, &l_dispatch);
    } catch (const std::bad_alloc&) {
        recordMemoryFull(&l_dispatch, __LINE__);
    } catch (...) {
        recordException(&l_dispatch, __LINE__);
    }
}

void cPxiSystemCache::ensureSystemController(tItemEvents& a_rEvents, tStatus* a_pStatus) {
    // Held from the test to the insert, so two threads cannot both find the name absent.
    // insertObject takes the lock again, which works because it is recursive.
    std::lock_guard l_guard(m_MapLock);
    if (a_pStatus->isError() || m_Items.count(kSystemControllerName) != 0) {
        return;
    }
    if (iObject* const l_pObject =
            make(g_pfSystemControllerMaker.load(), this, a_pStatus, __LINE__)) {
        insertObject(l_pObject, kKindAdded, a_rEvents, a_pStatus);
    }
}

void cPxiSystemCache::removeSystemController(tItemEvents& a_rEvents, tStatus* a_pStatus) {
    static_cast<void>(a_pStatus);
    std::lock_guard l_guard(m_MapLock);
    const auto l_entry = m_Items.find(kSystemControllerName);
    if (l_entry != m_Items.end()) {
        eraseObject(l_entry);
        // Uses the constant and not the entry's key, which was destroyed by the erase above.
        a_rEvents.push_back({kSystemControllerName, kKindRemoved});
    }
}

void cPxiSystemCache::addGpibPort(tItemEvents& a_rEvents) {
    std::lock_guard l_guard(m_MapLock);
    // Never a second port.
    if (m_Items.count(kGpibPortName) != 0) {
        return;
    }
    // A status of its own that is dropped: a system without a port must not turn the controller's
    // insertion into a failure.
    tStatus l_status;
    if (iObject* const l_pObject = make(g_pfGpibPortMaker.load(), this, &l_status, __LINE__)) {
        insertObject(l_pObject, kKindAdded, a_rEvents, &l_status);
    }
}

void cPxiSystemCache::dispatchItemEvents(const tItemEvents& a_rEvents, tStatus* a_pStatus) {
    if (a_pStatus->isError() || m_pExpert == nullptr) {
        return;
    }
    for (const tItemEvent& l_event : a_rEvents) {
        // Built from a begin and an end pointer, so the length comes from the string's size and
        // not from a terminator. Events go out in list order, which is what lets the host see a
        // removal and its replacement in sequence.
        const qz::olm::WideString l_name(l_event.name.data(),
                                         l_event.name.data() + l_event.name.size());
        if (l_event.kind == kKindAdded || l_event.kind == kKindChanged) {
            m_pExpert->notifyItemAdded(l_name, a_pStatus);
        } else if (l_event.kind == kKindRemoved) {
            m_pExpert->notifyItemRemoved(l_name, a_pStatus);
        }
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
