// The CMC chassis base: its family lookup, construction, the shared session and the lists of
// present instances. Properties: iCmcApiChassisProperties.cpp; firmware and self-test:
// iCmcApiChassisFirmware.cpp.
#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include "platform/thread.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// An attribute of the configuration API, read on the chassis item in the constructor; the ids
// passed to the CMC wrapper are a separate set.
constexpr uint32_t kAttributeResourceName = 276;

// The line is a parameter because __LINE__ written in here would name this helper for every error;
// __FILE__ can stay inside, as all callers are in this file.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

// Finds the vendor and model of the item, looks up their description in the device database and
// reads the family from it. Errors stay in the local status, so a caller sees a failure only as
// kFamilyUnknown.
uint32_t iCmcApiChassis::readChassisFamily(cPxiSystemCache* a_pParent, uint64_t a_Item) {
    tStatus l_status;
    std::string l_vendor;
    std::string l_model;
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        a_pParent != nullptr ? a_pParent->getConfigApi() : nullptr;
    if (l_pConfigApi == nullptr) {
        return kFamilyUnknown;
    }
    l_pConfigApi->GetAttributeString(a_Item, kQzPxiCfgApiAttrVendor, l_vendor, &l_status);
    l_pConfigApi->GetAttributeString(a_Item, kQzPxiCfgApiAttrModel, l_model, &l_status);
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    const std::shared_ptr<cRavlDeviceDbManager> l_pDatabase = cRavlDeviceDbManager::GetInstance();
    // One check covers both attribute reads above, so the lookup never runs with a vendor or model
    // whose read failed.
    if (l_pDatabase == nullptr || l_status.isError()) {
        return kFamilyUnknown;
    }
    l_pDatabase->FindDevice(kDeviceKindChassisWithStarTiming, l_vendor.c_str(), l_model.c_str(),
                            &l_pDescription, &l_status);
    // The cast gives null both for a lookup that found nothing and for a description of another
    // kind, so this one test covers both before the pointer is used.
    if (l_status.isError() || dynamic_cast<cChassisDescIni*>(l_pDescription) == nullptr) {
        return kFamilyUnknown;
    }
    int32_t l_family = 0;
    l_pDescription->GetInt("Chassis", "QZChassisArch", l_family, &l_status);
    return l_status.isError() ? kFamilyUnknown : static_cast<uint32_t>(l_family);
}

// The order matters: the resource name and the loaded library must be in place before
// acquireCmcSession, which opens the session with both. An error from a base class ends
// construction early with m_pCmcApi still null, a state the session methods and the forwarder test
// for.
iCmcApiChassis::iCmcApiChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : cPxieChassis(a_pParent, a_Item, a_pStatus), cFirmwareUpdate(a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
        l_pConfigApi->GetAttributeString(m_Item, kAttributeResourceName, m_ResourceName, a_pStatus);
    }
    try {
        m_pCmcApi = std::make_shared<nQzCmcApi::cCmcApiWrapper>();
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    m_pCmcApi->Load(a_pStatus);
    // Returns at once when a step above left an error, so no session is opened then. On success
    // the constructing thread is listed as a participant and owes a release.
    acquireCmcSession(0, a_pStatus);
}

iCmcApiChassis::~iCmcApiChassis() = default;

// Changes only the flag. Clearing it does not close an idle session; the next releaseCmcSession
// that finds no participants does. The lock keeps the flag from changing in the middle of a
// release.
void iCmcApiChassis::setKeepSessionOpen(bool a_Keep) {
    std::lock_guard l_guard(m_SessionLock);
    m_KeepSessionOpen = a_Keep;
}

// Acquires do not nest: a thread is listed once however often it calls, so after three acquires a
// single release ends its part. On an error from the caller nothing is opened or listed.
void iCmcApiChassis::acquireCmcSession(uint32_t a_Flags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_SessionLock);
    if (m_pCmcApi == nullptr) {
        record(a_pStatus, nQzCmcApi::kCmcApiErrEntryMissing, __LINE__);
        return;
    }
    // The probe has its own status, so a failing IsOpen does not mark the request as failed; its
    // false result just leads to OpenSession.
    tStatus l_probe;
    if (!m_pCmcApi->IsOpen(&l_probe)) {
        m_pCmcApi->OpenSession(m_ResourceName.c_str(), a_pStatus);
        if (a_pStatus->isError()) {
            return; // the next acquire tries again
        }
    }
    const uint32_t l_thread = qzplat::currentThreadId();
    // The thread is listed only after the session is open, so a failed open leaves no participant
    // behind that would keep a later session from closing.
    if (std::find(m_SessionThreads.begin(), m_SessionThreads.end(), l_thread) ==
        m_SessionThreads.end()) {
        try {
            m_SessionThreads.push_back(l_thread);
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return;
        }
    }
    // While another batch is active the flag has no effect: m_BatchThread keeps naming the first
    // starter, and the second thread's release leaves that batch alone.
    if ((a_Flags & kStartBatch) != 0 && !m_BatchActive) {
        // A batch whose start fails stays active, so that its starter's release reverts it.
        m_BatchActive = true;
        m_BatchThread = l_thread;
        m_pCmcApi->StartBatchUpdate(a_pStatus);
    }
}

// Has no early return on an error status, because a failed request must still revert its batch and
// leave the session. The batch is ended before the session can close, since both calls go to the
// same wrapper.
void iCmcApiChassis::releaseCmcSession(tStatus* a_pStatus) {
    std::lock_guard l_guard(m_SessionLock);
    if (m_pCmcApi == nullptr) {
        return;
    }
    const uint32_t l_thread = qzplat::currentThreadId();
    if (m_BatchActive && m_BatchThread == l_thread) {
        // Cleared before the commit or revert, so that even if that call fails the next acquire
        // with kStartBatch can start a new batch.
        m_BatchActive = false;
        m_BatchThread = 0;
        if (a_pStatus->isError()) {
            tStatus l_revert; // its own failure is dropped: the request's error stays
            m_pCmcApi->RevertBatchUpdate(&l_revert);
        } else {
            // A failed commit is reported through the caller's status, unlike a failed revert.
            m_pCmcApi->CommitBatchUpdate(a_pStatus);
        }
    }
    // Removes nothing for a thread that never acquired, or whose acquire failed, so such a release
    // is harmless to the other participants.
    m_SessionThreads.erase(std::remove(m_SessionThreads.begin(), m_SessionThreads.end(), l_thread),
                           m_SessionThreads.end());
    // With threads 7 and 9 listed, the release by 7 leaves 9 and the session stays open; the
    // release by 9 empties the list and closes it, unless the keep flag is set.
    if (m_SessionThreads.empty() && !m_KeepSessionOpen) {
        m_pCmcApi->Close();
    }
}

// Joins the calling thread to the session when it has to read, so the caller must release
// afterwards. The lock is taken again by acquireCmcSession and by each cmcApi() call, so
// m_SessionLock has to allow re-entry by the thread that holds it.
void iCmcApiChassis::getPresentIndices(uint32_t a_CountAttribute, uint32_t a_PresenceAttribute,
                                       tIndexList& a_rList, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_SessionLock);
    if (!a_rList.empty()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    // Starts at 0 because the forwarder leaves the output untouched when the acquire has already
    // failed.
    uint32_t l_count = 0;
    cmcApi().GetAttributeU32(a_CountAttribute, 0, l_count, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // A position has 12 bits; the first failed read ends the walk.
    for (uint32_t l_instance = 0;
         l_instance < std::min(l_count, kMaxCmcInstances) && !a_pStatus->isError(); ++l_instance) {
        uint32_t l_present = 0;
        cmcApi().GetAttributeU32(a_PresenceAttribute, l_instance, l_present, a_pStatus);
        // Only the value 1 counts as present. A count of 3 with presence values 1, 0, 1 gives the
        // list 0, 2, so entries are instance numbers and need not be contiguous.
        if (a_pStatus->isError() || l_present != 1) {
            continue;
        }
        try {
            a_rList.push_back(l_instance);
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        }
    }
}

// Holds the lock over both the fill and the copy, so no other thread can append to the list while
// it is copied. The caller can then walk its copy without the lock.
iCmcApiChassis::tIndexList iCmcApiChassis::presentIndices(uint32_t a_CountAttribute,
                                                          uint32_t a_PresenceAttribute,
                                                          tIndexList& a_rList, tStatus* a_pStatus) {
    std::lock_guard l_guard(m_SessionLock);
    getPresentIndices(a_CountAttribute, a_PresenceAttribute, a_rList, a_pStatus);
    try {
        // The copy is made inside the try, because a_rList is a reference; running out of memory
        // here becomes a status error.
        return a_rList;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return {};
    }
}

// Keeps each count attribute paired with its presence attribute and its cached list; a wrong pair
// would fill the cache with another family's instances. An unknown attribute sets no error, so its
// result looks the same as a family without instances.
iCmcApiChassis::tIndexList iCmcApiChassis::presentFamilyIndices(uint32_t a_CountAttribute,
                                                                tStatus* a_pStatus) {
    switch (a_CountAttribute) {
    case kCmcTemperatureSensorCount:
        return presentIndices(a_CountAttribute, 0x2010000F, m_TemperatureSensorIndices, a_pStatus);
    case kCmcVoltageSensorCount:
        return presentIndices(a_CountAttribute, 0x2010010C, m_VoltageSensorIndices, a_pStatus);
    case kCmcFanCount:
        return presentIndices(a_CountAttribute, 0x20100218, m_FanIndices, a_pStatus);
    default:
        return {};
    }
}

// Stays true from a successful acquire until this thread's own release; releases by other threads
// do not affect it.
bool iCmcApiChassis::isCmcSessionParticipant() {
    std::lock_guard l_guard(m_SessionLock);
    return std::find(m_SessionThreads.begin(), m_SessionThreads.end(), qzplat::currentThreadId()) !=
           m_SessionThreads.end();
}

template <class tCall>
void iCmcApiChassis::tLockedCmcApi::forward(tStatus* a_pStatus, tCall a_Call) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_rOwner.m_SessionLock);
    if (m_rOwner.m_pCmcApi == nullptr) {
        record(a_pStatus, nQzCmcApi::kCmcApiErrEntryMissing, __LINE__);
        return;
    }
    // Runs before forward returns, which is why the callers' lambdas may capture their arguments
    // by reference. The lock is held for the whole call, so a long one delays acquires and
    // releases of other threads.
    a_Call(*m_rOwner.m_pCmcApi);
}

// Leaves the status unchanged, so a caller gets no error and no session from it.
void iCmcApiChassis::tLockedCmcApi::OpenSession(const char*, tStatus*) {}

void iCmcApiChassis::tLockedCmcApi::Close() {}

void iCmcApiChassis::tLockedCmcApi::GetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                                       std::string& a_rValue, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.GetAttributeString(a_AttributeId, a_Index, a_rValue, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::SetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                                       const std::string& a_Value,
                                                       tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.SetAttributeString(a_AttributeId, a_Index, a_Value, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::GetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    double& a_rValue, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.GetAttributeD64(a_AttributeId, a_Index, a_rValue, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::SetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    double a_Value, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.SetAttributeD64(a_AttributeId, a_Index, a_Value, a_pStatus);
    });
}

// When the call is skipped a_rValue is not written, so callers should initialize it, as
// getPresentIndices does with its count.
void iCmcApiChassis::tLockedCmcApi::GetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index,
                                                    uint32_t& a_rValue, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.GetAttributeU32(a_AttributeId, a_Index, a_rValue, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index,
                                                    uint32_t a_Value, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.SetAttributeU32(a_AttributeId, a_Index, a_Value, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::GetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    int64_t& a_rValue, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.GetAttributeI64(a_AttributeId, a_Index, a_rValue, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::SetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    int64_t a_Value, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.SetAttributeI64(a_AttributeId, a_Index, a_Value, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::GetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    uint64_t& a_rValue, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.GetAttributeU64(a_AttributeId, a_Index, a_rValue, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::SetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index,
                                                    uint64_t a_Value, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.SetAttributeU64(a_AttributeId, a_Index, a_Value, a_pStatus);
    });
}

// Does not set m_BatchActive or m_BatchThread, so releaseCmcSession will not end a batch started
// this way. Use acquireCmcSession with kStartBatch for one tied to the request.
void iCmcApiChassis::tLockedCmcApi::StartBatchUpdate(tStatus* a_pStatus) {
    forward(a_pStatus,
            [&](nQzCmcApi::cCmcApiWrapper& a_rApi) { a_rApi.StartBatchUpdate(a_pStatus); });
}

// Skipped while the status holds an error, so reverting after a failure needs a fresh status;
// releaseCmcSession uses one for the same purpose.
void iCmcApiChassis::tLockedCmcApi::RevertBatchUpdate(tStatus* a_pStatus) {
    forward(a_pStatus,
            [&](nQzCmcApi::cCmcApiWrapper& a_rApi) { a_rApi.RevertBatchUpdate(a_pStatus); });
}

void iCmcApiChassis::tLockedCmcApi::CommitBatchUpdate(tStatus* a_pStatus) {
    forward(a_pStatus,
            [&](nQzCmcApi::cCmcApiWrapper& a_rApi) { a_rApi.CommitBatchUpdate(a_pStatus); });
}

void iCmcApiChassis::tLockedCmcApi::FirmwareUpdate(const uint8_t* a_pImage, uint32_t a_ByteCount,
                                                   uint32_t a_Value, uint32_t a_Force,
                                                   tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.FirmwareUpdate(a_pImage, a_ByteCount, a_Value, a_Force, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::PerformSelfTest(uint32_t a_TestType, uint32_t& a_rResult,
                                                    tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.PerformSelfTest(a_TestType, a_rResult, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::PerformDeviceReset(tStatus* a_pStatus) {
    forward(a_pStatus,
            [&](nQzCmcApi::cCmcApiWrapper& a_rApi) { a_rApi.PerformDeviceReset(a_pStatus); });
}

void iCmcApiChassis::tLockedCmcApi::Raw(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3,
                                        uint8_t* a_pData, tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.Raw(a_Value1, a_Value2, a_Value3, a_pData, a_pStatus);
    });
}

void iCmcApiChassis::tLockedCmcApi::ReadMemory(uint32_t a_Value1, uint32_t a_Value2,
                                               uint32_t a_Value3, uint8_t* a_pData,
                                               tStatus* a_pStatus) {
    forward(a_pStatus, [&](nQzCmcApi::cCmcApiWrapper& a_rApi) {
        a_rApi.ReadMemory(a_Value1, a_Value2, a_Value3, a_pData, a_pStatus);
    });
}

// False also stands for a status already in error or a missing wrapper, so it does not by itself
// prove that the session is closed.
bool iCmcApiChassis::tLockedCmcApi::IsOpen(tStatus* a_pStatus) {
    bool l_open = false;
    forward(a_pStatus,
            [&](nQzCmcApi::cCmcApiWrapper& a_rApi) { l_open = a_rApi.IsOpen(a_pStatus); });
    return l_open;
}

} // namespace nQZPXISYSEXPERT_4_0_1
