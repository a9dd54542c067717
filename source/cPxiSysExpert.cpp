/*
 * Answers the calls of a host about PXI items by passing them to the shared system cache and
 * mapping the resulting status to an HRESULT. Initialize builds the worker objects and the cache,
 * and Uninitialize takes them down; many of the item calls return E_FAIL before a successful
 * Initialize. Two locks protect the shared state: m_WorkerLock covers the pointers to the rerun
 * thread and the notification handler, and the cache's global lock covers the instance pointer. In
 * both cases an object is detached under its lock and destroyed after the lock is released. The
 * notify methods at the end go the other way and post item changes to the handler.
 */
#include "source/cPxiSysExpert.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/chassis/cSimObject.h"
#include "source/statusToHResult.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzSysEnum.h"

#include "platform/bstr.h"
#include "platform/utf.h"

#include <list>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Takes codes of both kinds, the status library's own, such as kQUOBEStatusMemoryFull, and
// HRESULTs such as S_FALSE.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, cPxiSysExpert::kExpertFile,
                                         a_Line);
}

// A new BSTR of the text for an out argument; E_OUTOFMEMORY when it cannot be made.
HRESULT handOut(const char16_t* a_pText, BSTR* a_pOut) {
    *a_pOut = qzplat::sysAllocString(a_pText);
    // On success the host owns the BSTR and has to free it; on failure the out argument holds
    // null.
    return *a_pOut == nullptr ? E_OUTOFMEMORY : S_OK;
}

// A message for an optional out argument: nothing when the caller passed none, else null for
// an empty message, else a new BSTR.
HRESULT handOutMessage(const std::u16string& a_rMessage, BSTR* a_pOut) {
    if (a_pOut == nullptr) {
        return S_OK;
    }
    if (a_rMessage.empty()) {
        *a_pOut = nullptr;
        return S_OK;
    }
    return handOut(a_rMessage.c_str(), a_pOut);
}

// The result of a self-test or reset with its message: a non-empty one becomes a new BSTR
// when the caller passed an out argument.
HRESULT withMessage(HRESULT a_result, const std::u16string& a_rMessage, BSTR* a_pOut) {
    // An empty message leaves the out argument as the caller set it, whereas handOutMessage writes
    // null in that case.
    if (a_rMessage.empty() || a_pOut == nullptr) {
        return a_result;
    }
    // A failing a_result is returned together with its message, so the host gets the explanation
    // as well. Only a failed allocation replaces the result.
    return handOut(a_rMessage.c_str(), a_pOut) != S_OK ? E_OUTOFMEMORY : a_result;
}

// The forwarding of every method that reaches the cache: a fresh status, the cache under the
// global lock, the work, the mapped status.
// No exception reaches the host.
template <class tWork> HRESULT forward(tWork&& a_rWork) noexcept {
    try {
        tStatus l_status;
        cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(&l_status);
        // The work receives the cache as a reference, so it is skipped when there is none. The
        // caller then gets what getInstance put into the status.
        if (l_pCache != nullptr && !l_status.isError()) {
            a_rWork(*l_pCache, &l_status);
        }
        return statusToHResult(l_status);
    } catch (...) {
        return QZComResultOfException();
    }
}

} // namespace

cPxiSysExpert::~cPxiSysExpert() {
    replaceRerunThread(nullptr);
    // A host that never called Uninitialize: the handler's thread must not outlive its owner.
    replaceHandler(nullptr);
}

void cPxiSysExpert::replaceRerunThread(std::unique_ptr<cRunKzsExpertThread> a_pThread) {
    {
        // After the swap a_pThread holds the previous thread, or null. Joining it under the lock
        // would keep requestRerun and the notify methods waiting, and would deadlock if that
        // thread needed the lock itself.
        std::unique_lock l_guard(m_WorkerLock);
        std::swap(m_pRerunThread, a_pThread);
    }
    // Stopped and joined outside the lock.
    a_pThread.reset();
}

void cPxiSysExpert::requestRerun() {
    // A shared lock is enough because the pointer is only read. It also keeps the thread object
    // alive during the call, since replaceRerunThread needs the exclusive lock to detach it.
    // Without a thread the request is dropped.
    std::shared_lock l_guard(m_WorkerLock);
    if (m_pRerunThread != nullptr) {
        m_pRerunThread->requestRerun();
    }
}

void cPxiSysExpert::replaceHandler(std::unique_ptr<cKorbelNotificationHandler> a_pHandler) {
    {
        // The exclusive lock waits for each holder of the shared lock, so once the swap is done no
        // notify method or SetNotificationSink call still uses the old handler.
        std::unique_lock l_guard(m_WorkerLock);
        std::swap(m_pHandler, a_pHandler);
    }
    // The previous handler, deleted outside the lock: its thread may be delivering to a sink
    // that calls SetNotificationSink.
    a_pHandler.reset();
}

// The four identity methods, from here to GetExpertId, answer from constants and so work before
// Initialize.
HRESULT cPxiSysExpert::GetClassId(GUID* a_pClassId) {
    if (a_pClassId == nullptr) {
        return E_POINTER;
    }
    *a_pClassId = CLSID_QzRavelinExpert;
    return S_OK;
}

HRESULT cPxiSysExpert::GetName(BSTR* a_pName) {
    return a_pName == nullptr ? E_POINTER : handOut(kDisplayName, a_pName);
}

HRESULT cPxiSysExpert::GetVersion(BSTR* a_pVersion) {
    if (a_pVersion == nullptr) {
        return E_POINTER;
    }
    *a_pVersion = nullptr;
    // Widening the version builds a string and can throw, which the plain constants of the other
    // getters cannot. The out argument is already null by then.
    try {
        return handOut(qzplat::toUtf16(kVersion).c_str(), a_pVersion);
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT cPxiSysExpert::GetExpertId(BSTR* a_pExpertId) {
    return a_pExpertId == nullptr ? E_POINTER : handOut(kExpertId, a_pExpertId);
}

// Each step runs only while l_status holds no error, and the order matters: the handler is in
// place before the cache, because the notify methods of this object, which the cache is given,
// post to it. A failed step or an exception ends in Uninitialize, which copes with parts that were
// never made.
HRESULT cPxiSysExpert::Initialize() {
    try {
        tStatus l_status;
        {
            // With nothrow a failed allocation gives null, but a constructor can still throw,
            // which the outer catch handles. A constructor that only reports an error leaves an
            // object, which is installed all the same and removed by Uninitialize.
            std::unique_ptr<cRunKzsExpertThread> l_pThread(new (std::nothrow)
                                                               cRunKzsExpertThread(&l_status));
            if (l_pThread == nullptr) {
                record(&l_status, kQUOBEStatusMemoryFull, __LINE__);
            }
            replaceRerunThread(std::move(l_pThread));
        }
        // A manager that already exists is kept and used again.
        if (!l_status.isError() && cRavlDeviceDbManager::GetInstance() == nullptr) {
            cRavlDeviceDbManager::CreateInstance(&l_status);
        }
        if (!l_status.isError()) {
            std::unique_ptr<cKorbelNotificationHandler> l_pHandler(
                new (std::nothrow) cKorbelNotificationHandler(this, &l_status));
            if (l_pHandler == nullptr) {
                record(&l_status, kQUOBEStatusMemoryFull, __LINE__);
            } else {
                l_pHandler->start(*l_pHandler, &l_status);
            }
            // Installed even when start failed, so that Uninitialize stops and deletes it in the
            // same way as a working one.
            replaceHandler(std::move(l_pHandler));
        }
        if (!l_status.isError()) {
            cPxiSystemCache* l_pFailed = nullptr;
            {
                // Held from the lookup to the end of initialize, so that two calls at once cannot
                // both create a cache.
                std::lock_guard l_guard(cPxiSystemCache::getGlobalLock());
                // The lookup has a status of its own, so whatever it records when there is no
                // cache yet does not count as a failure of Initialize.
                tStatus l_lookup;
                if (cPxiSystemCache::getInstance(&l_lookup) == nullptr) {
                    cPxiSystemCache* const l_pCache =
                        new (std::nothrow) cPxiSystemCache(this, &l_status);
                    if (l_pCache == nullptr) {
                        record(&l_status, kQUOBEStatusMemoryFull, __LINE__);
                    }
                    // Published before initialize runs, so getInstance already finds the cache
                    // during that call.
                    cPxiSystemCache::setInstance(l_pCache);
                    if (l_pCache != nullptr) {
                        if (!l_status.isError()) {
                            l_pCache->initialize(&l_status);
                        }
                        if (l_status.isError()) {
                            // Unpublished while the lock is still held, so no other thread can
                            // pick up the failed cache before it is deleted below.
                            cPxiSystemCache::setInstance(nullptr);
                            l_pFailed = l_pCache;
                        }
                    }
                }
            }
            // Deleted without the global lock: its teardown waits for configuration callbacks,
            // which may be waiting for the lock.
            delete l_pFailed;
        }
        if (!l_status.isError()) {
            m_Initialised = true;
            return S_OK;
        }
        Uninitialize();
        return statusToHResult(l_status);
    } catch (...) {
        // A constructor that threw: what was made is undone as for a failed step.
        const HRESULT l_result = QZComResultOfException();
        Uninitialize();
        return l_result;
    }
}

// The order is the point here. The rerun thread is stopped first, so it cannot act on a cache that
// is going away. The handler outlives the cache, so changes posted during the cache's teardown
// still find it. The database manager goes last. Initialize calls this after a failure too, when
// some of the parts may be missing.
HRESULT cPxiSysExpert::Uninitialize() {
    replaceRerunThread(nullptr);
    cPxiSystemCache* l_pCache = nullptr;
    {
        std::lock_guard l_guard(cPxiSystemCache::getGlobalLock());
        tStatus l_lookup;
        l_pCache = cPxiSystemCache::getInstance(&l_lookup);
        cPxiSystemCache::setInstance(nullptr);
    }
    // Outside the global lock for the reason given in Initialize; deleting null does nothing.
    delete l_pCache;
    replaceHandler(nullptr);
    cRavlDeviceDbManager::DestroyInstance();
    return S_OK;
}

HRESULT cPxiSysExpert::EnumerateItems(IkzSysItemSink* a_pSink) {
    if (a_pSink == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    // The lambda captures by reference, which is sound because forward runs it before returning
    // and does not store it.
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.enumerateItems(a_pSink, a_pStatus);
    });
}

HRESULT cPxiSysExpert::EnumerateItemNames(IkzSysEnumStringList** a_ppNames) {
    if (a_ppNames == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    *a_ppNames = nullptr;
    // The out argument is cleared only after the checks above, so a call refused with E_POINTER or
    // E_FAIL leaves it untouched.
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.enumerateItemNames(a_ppNames, a_pStatus);
    });
}

HRESULT cPxiSysExpert::GetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4** a_ppBag) {
    if (a_itemName == nullptr || a_ppBag == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    *a_ppBag = nullptr;
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.getItemProperties(a_itemName, a_ppBag, a_pStatus);
    });
}

HRESULT cPxiSysExpert::RefreshItemProperties(LPCWSTR a_itemName, ULONG a_count,
                                             const ULONG* a_pTags, IkzSysPropertyBag4** a_ppBag) {
    // A null tag list is accepted when the count is 0 and then means an empty list.
    if (a_itemName == nullptr || a_ppBag == nullptr || (a_pTags == nullptr && a_count != 0)) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    *a_ppBag = nullptr;
    std::vector<uint32_t> l_tags;
    try {
        l_tags.assign(a_pTags, a_pTags + a_count);
    } catch (const std::bad_alloc&) {
        // The failure goes through a status record like the others, so the host gets the same
        // mapping of a memory error as from the cache.
        tStatus l_status;
        record(&l_status, kQUOBEStatusMemoryFull, kRefreshListLine);
        return statusToHResult(l_status);
    }
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.refreshItemProperties(a_itemName, a_ppBag, l_tags, a_pStatus);
    });
}

HRESULT cPxiSysExpert::Reserved13() {
    return E_NOTIMPL;
}
HRESULT cPxiSysExpert::Reserved14() {
    return E_NOTIMPL;
}

HRESULT cPxiSysExpert::SetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                                         IkzSysEnumPropertyTag** a_ppAccepted, BSTR* a_pMessage) {
    if (a_itemName == nullptr || a_pWritten == nullptr || a_ppAccepted == nullptr) {
        return E_POINTER;
    }
    try {
        // Owns the list until an enumerator has taken it over, so an early return or an exception
        // frees it.
        auto l_pAccepted = std::make_unique<std::list<uint32_t>>();
        tStatus l_status;
        cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(&l_status);
        if (l_status.isError()) {
            return statusToHResult(l_status);
        }
        std::vector<uint32_t> l_accepted;
        std::u16string l_message;
        l_pCache->setItemProperties(a_itemName, a_pWritten, l_accepted, l_message, &l_status);
        // Copied into a list because the enumerator is built over one. The status is not tested
        // first: the host gets the accepted tags and the message even when the cache recorded an
        // error.
        l_pAccepted->assign(l_accepted.begin(), l_accepted.end());
        *a_ppAccepted = nullptr;
        try {
            *a_ppAccepted =
                CkzSysEnumPropertyTagsSTL<std::list<uint32_t>>::CreateOnList(l_pAccepted.get());
            // The enumerator exists now and owns the list. If CreateOnList throws, this line is
            // skipped and l_pAccepted still frees it.
            l_pAccepted.release();
        } catch (const CQZComException& l_rError) {
            return l_rError.result();
        }
        if (const HRESULT l_result = handOutMessage(l_message, a_pMessage); l_result != S_OK) {
            return l_result;
        }
        return statusToHResult(l_status);
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT cPxiSysExpert::ApplyItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                                           ULONG* a_pFlag) {
    if (a_itemName == nullptr || a_pWritten == nullptr || a_pFlag == nullptr) {
        return E_POINTER;
    }
    tStatus l_status;
    // The global lock and the map lock come before the written bag's lock, as for a validation,
    // whose object locks the bag under the map lock. The lookup's error counts only when the
    // apply gets as far as the cache.
    tStatus l_lookup;
    cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(&l_lookup);
    // Starts out empty and is locked only when there is a cache, because the map lock belongs to
    // the cache.
    std::unique_lock<nQZQUOBE000::tFastMutex> l_mapGuard;
    if (l_pCache != nullptr) {
        l_mapGuard = std::unique_lock(l_pCache->getMapLock());
    }
    // Declared after l_mapGuard and so destroyed before it: the locks are given back in the
    // reverse order of taking them.
    const tHostBagLock l_bagLock(a_pWritten);
    IkzSysEnumPropertyTag* l_pModified = nullptr;
    try {
        if (a_pWritten->GetModifiedTags(&l_pModified) != S_OK) {
            if (l_status.code == 0) {
                // S_FALSE is recorded as a warning, not an error. The cache is not called and
                // a_pFlag is not written in this case.
                record(&l_status, S_FALSE, kNoModifiedTagsLine);
            }
        } else {
            std::vector<uint32_t> l_tags;
            ULONG l_tag = 0;
            // Fetches one tag per call until the answer is no longer S_OK. With the tags 7 and 9
            // the answers are S_OK, S_OK and then S_FALSE, and l_tags holds 7 and 9. The null
            // third argument is allowed by the COM enumerator convention when one element is asked
            // for.
            while (!l_status.isError() && l_pModified != nullptr &&
                   l_pModified->Next(1, &l_tag, nullptr) == S_OK) {
                l_tags.push_back(l_tag);
            }
            l_status.merge(l_lookup);
            if (!l_status.isError()) {
                bool l_flag = false;
                l_pCache->applyItemProperties(a_itemName, a_pWritten, l_tags, l_flag, &l_status);
                *a_pFlag = l_flag ? 1 : 0;
            }
        }
    } catch (const std::bad_alloc&) {
        record(&l_status, kQUOBEStatusMemoryFull, __LINE__);
    } catch (...) {
        record(&l_status, QZComResultOfException(), __LINE__);
    }
    // The handlers above record into the status and do not return, so this release is reached
    // after an exception too.
    if (l_pModified != nullptr) {
        l_pModified->Release();
    }
    return statusToHResult(l_status);
}

HRESULT cPxiSysExpert::GetDynamicPropertyTags(LPCWSTR a_itemName,
                                              IkzSysEnumPropertyTag** a_ppTags) {
    if (a_itemName == nullptr) {
        // A null name is answered as an unknown item here, not with E_POINTER as in the
        // neighbouring methods.
        return KZ_E_NO_SUCH_ITEM;
    }
    if (a_ppTags == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    *a_ppTags = nullptr;
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.getDynamicPropertyTags(a_itemName, a_ppTags, a_pStatus);
    });
}

HRESULT cPxiSysExpert::SetNotificationSink(IkzSysNotificationSink* a_pSink) {
    if (!m_Initialised) {
        return E_FAIL;
    }
    // Keeps the handler from being replaced and deleted while the sink is being set.
    std::shared_lock l_guard(m_WorkerLock);
    // Uninitialize leaves m_pHandler null, so a call after it ends here.
    if (m_pHandler == nullptr) {
        return E_FAIL;
    }
    m_pHandler->setHostSink(a_pSink);
    return S_OK;
}

HRESULT cPxiSysExpert::Reserved3() {
    return E_NOTIMPL;
}
HRESULT cPxiSysExpert::Reserved6() {
    return E_NOTIMPL;
}

HRESULT cPxiSysExpert::StartFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId, BOOL a_force,
                                           void* a_pArgument, IkzSysBinaryImage* a_pImage) {
    if (a_itemName == nullptr || a_updateId == nullptr || a_pImage == nullptr) {
        return E_POINTER;
    }
    // There is no test of m_Initialised; without a cache, forward skips the work and returns the
    // status of the lookup. a_pArgument is passed on unchecked and may be null.
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.startFirmwareUpdate(a_itemName, a_updateId, a_force != 0, a_pArgument, a_pImage,
                                     a_pStatus);
    });
}

HRESULT cPxiSysExpert::StartCatalogueFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId,
                                                    BOOL a_force, LPCWSTR a_version) {
    if (a_itemName == nullptr || a_updateId == nullptr || a_version == nullptr) {
        return E_POINTER;
    }
    return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.startCatalogueFirmwareUpdate(a_itemName, a_updateId, a_force != 0, a_version,
                                              a_pStatus);
    });
}

HRESULT cPxiSysExpert::GetFirmwareUpdateStatus(LPCWSTR a_itemName, ULONG* a_pProgress,
                                               ULONG* a_pState, BSTR* a_pMessage) {
    if (a_itemName == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    if (a_pState == nullptr) {
        return E_POINTER;
    }
    IkzSysPropertyBag4* l_pBag = nullptr;
    // Serves only to find out whether the item exists, so that an unknown name fails with the
    // result of that lookup. The bag is not read, but its reference has to be released below.
    const HRESULT l_found = GetItemProperties(a_itemName, &l_pBag);
    // Only negative results end the call; a lookup that gave a warning goes on.
    if (l_found < 0) {
        return l_found;
    }
    if (l_pBag == nullptr) {
        return KZ_E_NO_SUCH_ITEM;
    }
    HRESULT l_result = S_OK;
    try {
        tStatus l_status;
        cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(&l_status);
        if (!l_status.isError()) {
            uint32_t l_state = 0;
            std::u16string l_message;
            l_pCache->getFirmwareUpdateStatus(a_itemName, a_pProgress, l_state, l_message,
                                              &l_status);
            // The message is handed out even when the status holds an error, while the state is
            // written only on success.
            l_result = handOutMessage(l_message, a_pMessage);
            if (l_result == S_OK && !l_status.isError()) {
                *a_pState = l_state;
            }
        }
        // A message that could not be allocated takes precedence over the status.
        if (l_result == S_OK) {
            l_result = statusToHResult(l_status);
        }
    } catch (...) {
        l_result = QZComResultOfException();
    }
    // Exceptions were turned into l_result above, so the bag is released on each path that
    // obtained one.
    l_pBag->Release();
    return l_result;
}

HRESULT cPxiSysExpert::RequestFirmwareUpdate(LPCWSTR a_itemName, BOOL a_flag, ULONG a_method,
                                             LPCWSTR a_fileType, ULONG a_value,
                                             IkzSysBinaryImage* a_pImage, BSTR* a_pUpdateId) {
    if (a_itemName == nullptr || a_pUpdateId == nullptr) {
        return E_POINTER;
    }
    try {
        std::u16string l_updateId;
        // Carries the result of handOut out of the lambda, because forward returns only the mapped
        // status.
        HRESULT l_handedOut = S_OK;
        const HRESULT l_result = forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
            // The cast keeps the bits and changes the sign, so 0xFFFFFFFF arrives as -1. The file
            // type and the image are not checked here and may be null.
            a_rCache.requestFirmwareUpdate(a_itemName, a_flag != 0, a_method, a_fileType,
                                           static_cast<int32_t>(a_value), a_pImage, l_updateId,
                                           a_pStatus);
            if (!a_pStatus->isError()) {
                l_handedOut = handOut(l_updateId.c_str(), a_pUpdateId);
            }
        });
        return l_handedOut != S_OK ? l_handedOut : l_result;
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT cPxiSysExpert::Reset(LPCWSTR a_itemName, ULONG a_resetType) {
    // ResetItem accepts null for both out arguments, so the flag and the message are dropped and
    // only the result comes back.
    return ResetItem(a_itemName, a_resetType, nullptr, nullptr);
}

HRESULT cPxiSysExpert::RunSelfTest(LPCWSTR a_itemName, ULONG a_testType, BSTR* a_pMessage) {
    if (a_itemName == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    // Declared outside the lambda so that the text outlives forward and reaches the host for a
    // failed test as well.
    std::u16string l_message;
    const HRESULT l_result = forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.runSelfTest(a_itemName, a_testType, l_message, a_pStatus);
    });
    return withMessage(l_result, l_message, a_pMessage);
}

HRESULT cPxiSysExpert::Reserved5() {
    return E_NOTIMPL;
}

HRESULT cPxiSysExpert::ResetItem(LPCWSTR a_itemName, ULONG a_resetType, ULONG* a_pFlag,
                                 BSTR* a_pMessage) {
    if (a_itemName == nullptr) {
        return E_POINTER;
    }
    if (!m_Initialised) {
        return E_FAIL;
    }
    bool l_flag = false;
    std::u16string l_message;
    const HRESULT l_result = forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
        a_rCache.resetItem(a_itemName, a_resetType, l_flag, l_message, a_pStatus);
    });
    // Written whatever the result was: when the cache was not reached, l_flag is still false and
    // the host reads 0.
    if (a_pFlag != nullptr) {
        *a_pFlag = l_flag ? 1 : 0;
    }
    return withMessage(l_result, l_message, a_pMessage);
}

HRESULT cPxiSysExpert::GetCreationTags(IkzSysPropertyBag4* a_pRequest,
                                       IkzSysEnumPropertyTag** a_ppTags) {
    if (a_pRequest == nullptr || a_ppTags == nullptr) {
        return E_POINTER;
    }
    try {
        tStatus l_status;
        // A request for some other kind of item is not an error. The tags are then left unwritten
        // and the status, if it holds no error, gives success. The cache plays no part in this.
        if (cSimObject::isSimulatedChassisRequest(a_pRequest, &l_status)) {
            cSimObject::prepareSimulatedChassisCreation(a_pRequest, a_ppTags, &l_status);
        }
        return statusToHResult(l_status);
    } catch (...) {
        return QZComResultOfException();
    }
}

HRESULT cPxiSysExpert::CreateItem(IkzSysPropertyBag4* a_pRequest, void* /*a_pReserved*/,
                                  IkzSysPropertyBag4** a_ppCreated) {
    if (a_pRequest == nullptr || a_ppCreated == nullptr) {
        return E_POINTER;
    }
    try {
        tStatus l_status;
        if (!cSimObject::isSimulatedChassisRequest(a_pRequest, &l_status)) {
            // False has two meanings, told apart by the status: a request that is not for a
            // simulated chassis gives S_OK with nothing created, and a check that failed gives
            // E_FAIL.
            return l_status.isError() ? E_FAIL : S_OK;
        }
        IkzSysPropertyBag4* l_pCreated = nullptr;
        cPxiSystemCache* const l_pCache = cPxiSystemCache::getInstance(&l_status);
        // Without a cache nothing is created, and the error recorded by the lookup is handled
        // below.
        if (l_pCache != nullptr) {
            l_pCache->createSimulatedChassis(a_pRequest, &l_pCreated, &l_status);
        }
        // A creation that failed after cloning leaves no bag to the host.
        if (l_status.isError()) {
            // The reference is still held here, so it has to be released before null goes to the
            // host. The precise code is not passed on; creation reports E_FAIL.
            if (l_pCreated != nullptr) {
                l_pCreated->Release();
            }
            *a_ppCreated = nullptr;
            return E_FAIL;
        }
        *a_ppCreated = l_pCreated;
        // The reference now belongs to the host, which has to release it.
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT cPxiSysExpert::DeleteItem(LPCWSTR a_itemName, ULONG a_mode, ULONG* a_pResult) {
    // Cleared before the name is checked, so the host reads 0 even when the call is refused.
    // Nothing later in the method writes it.
    if (a_pResult != nullptr) {
        *a_pResult = 0;
    }
    if (a_itemName == nullptr) {
        return E_POINTER;
    }
    try {
        // The copy can throw and happens before forward is entered, which is why this method has a
        // handler of its own.
        const std::u16string l_name(a_itemName);
        return forward([&](cPxiSystemCache& a_rCache, tStatus* a_pStatus) {
            a_rCache.deleteSimulatedChassis(l_name, a_mode, a_pStatus);
        });
    } catch (...) {
        return QZComResultOfException();
    }
}

// The shared lock is held while posting, so replaceHandler cannot delete the handler in the
// middle. Several threads can post at once. Before Initialize and after Uninitialize the pointer
// passed on is null. The two methods below follow the same pattern.
void cPxiSysExpert::notifyItemAdded(const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    std::shared_lock l_guard(m_WorkerLock);
    postItemAdded(m_pHandler.get(), a_rName, a_pStatus);
}

void cPxiSysExpert::notifyItemRemoved(const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    std::shared_lock l_guard(m_WorkerLock);
    postItemRemoved(m_pHandler.get(), a_rName, a_pStatus);
}

void cPxiSysExpert::notifyItemChanged(const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    std::shared_lock l_guard(m_WorkerLock);
    postItemChanged(m_pHandler.get(), a_rName, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
