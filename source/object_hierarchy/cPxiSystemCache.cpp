#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/wrapper/tStatusExchange.h"

#include "platform/wintypes.h"

#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Guarded by the global lock.
cPxiSystemCache* g_pInstance = nullptr;

void recordMemoryFull(tStatus* a_pStatus, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr, __FILE__,
                                         a_Line);
}

} // namespace

cPxiSystemCache::cPxiSystemCache(cKorbelNotifier* a_pExpert, tStatus* a_pStatus)
    : m_pExpert(a_pExpert) {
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

    std::lock_guard l_guard(m_ConstructionLock);
    try {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        m_pBrelManager =
            std::make_shared<nQzBrelManagerWrapper_15_0::cBrelManagerWrapper_sc>(l_json.get());
    } catch (const std::bad_alloc&) {
        recordMemoryFull(a_pStatus, __LINE__);
    }
    if (!a_pStatus->isError() && m_pBrelManager != nullptr) {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        m_pBrelManager->InitializeDefault(l_json.get());
    }
}

cPxiSystemCache::~cPxiSystemCache() {
    {
        std::lock_guard l_guard(m_ConstructionLock);
        if (m_pBrelManager != nullptr) {
            m_pBrelManager->Finalize();
        }
    }
    m_pBrelManager.reset();
    // Last: every other library may still have been using the configuration session.
    m_pConfigApi.reset();
}

nQZQUOBE000::tFastMutex& cPxiSystemCache::getGlobalLock() {
    static nQZQUOBE000::tFastMutex s_Lock;
    return s_Lock;
}

cPxiSystemCache* cPxiSystemCache::getInstance(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    cPxiSystemCache* l_pCache = nullptr;
    {
        std::lock_guard l_guard(getGlobalLock());
        l_pCache = g_pInstance;
    }
    if (l_pCache == nullptr) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, E_POINTER, nullptr, kCacheFile,
                                             kNoInstanceLine);
    }
    return l_pCache;
}

void cPxiSystemCache::setInstance(cPxiSystemCache* a_pCache) {
    std::lock_guard l_guard(getGlobalLock());
    g_pInstance = a_pCache;
}

} // namespace nQZPXISYSEXPERT_4_0_1
