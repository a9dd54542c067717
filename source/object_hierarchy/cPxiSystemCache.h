// The one process-wide store of hardware objects, and the parent context of every object it
// makes. This part holds what the objects reach through their parent: the configuration-API
// wrapper, the host notifier, the construction lock and the Brel manager, and the process-wide
// pointer with its lock.
//
// The expert creates the cache under the global lock, stores it with setInstance and clears the
// pointer again before it deletes the cache; objects and the expert find it with getInstance.
#pragma once

#include "deps/brelmgr/cBrelManagerWrapper_sc.h"
#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"
#include "source/features/notifications/cKorbelNotifier.h"

#include <cstdint>
#include <memory>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSystemCache {
public:
    // getInstance without a cache.
    static constexpr char kCacheFile[] = "source\\cPxiSystemCache";
    static constexpr uint32_t kNoInstanceLine = 391;

    // Opens the configuration API (its session too) and, under the construction lock, the Brel
    // manager with its manager session. a_pExpert (not owned) receives the item events. A
    // library that cannot be loaded fails the status and leaves the cache half-built: the
    // caller deletes it.
    cPxiSystemCache(cKorbelNotifier* a_pExpert, nQZQUOBES100::tStatus* a_pStatus);
    cPxiSystemCache(const cPxiSystemCache&) = delete;
    cPxiSystemCache& operator=(const cPxiSystemCache&) = delete;
    // Closes the Brel manager session under the construction lock; the wrappers go last.
    ~cPxiSystemCache();

    // The process-wide cache, read under the global lock; E_POINTER at line 391 when there is
    // none. The caller uses it without the lock. Null when the status holds an error.
    static cPxiSystemCache* getInstance(nQZQUOBES100::tStatus* a_pStatus);
    // The global lock, which the expert holds while it creates, initialises and replaces the
    // cache; recursive, so setInstance may be called under it.
    static nQZQUOBE000::tFastMutex& getGlobalLock();
    static void setInstance(cPxiSystemCache* a_pCache);

    // True once the cache's locks were set up: embedded controllers are then made in their
    // local-system form.
    bool isLocalSystem() const { return m_LocalSystem; }
    cKorbelNotifier* getExpert() const { return m_pExpert; }
    // Null only for a cache whose construction failed before the wrapper was made.
    nQzPxiCfgWrapper::cCfgApiWrapper* getConfigApi() const { return m_pConfigApi.get(); }
    // Held while the Brel manager and the other shared libraries are set up and while the Brel
    // manager session is used or closed. Recursive.
    nQZQUOBE000::tFastMutex& getConstructionLock() { return m_ConstructionLock; }
    // Null when it could not be made.
    nQzBrelManagerWrapper_15_0::iBrelManagerWrapper_sc* getBrelManager() const {
        return m_pBrelManager.get();
    }

private:
    bool m_LocalSystem = false;
    cKorbelNotifier* const m_pExpert;
    std::shared_ptr<nQzPxiCfgWrapper::cCfgApiWrapper> m_pConfigApi;
    nQZQUOBE000::tFastMutex m_ConstructionLock;
    std::shared_ptr<nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc> m_pBrelManager;
};

} // namespace nQZPXISYSEXPERT_4_0_1
