/*
 * Carries a firmware update through two steps: requestUpdate checks the request and issues an id,
 * then startUpdate takes that id, checks the image and its version and hands the work to a
 * cFirmwareUpdateThread. The pending id, under m_IdLock, ties the steps together and admits one
 * request at a time. State, error code, progress and message lie under m_StateLock; storeState
 * writes them together, and getState reads them for status reports and for the busy test. No
 * method here holds both locks at once.
 */
#include "source/features/firmware/cFirmwareUpdate.h"

#include "source/features/firmware/cFirmwareUpdateThread.h"
#include "source/features/firmware/firmwareImageValidation.h"
#include "source/object_hierarchy/iObject.h"

#include "deps/firmwareimage/firmwareImageUtils.h"
#include "foundation/quobe/memoryallocation.h"
#include "foundation/qz/olm/Exception.h"
#include "foundation/qz/olm/Guid.h"

#include "platform/elevation.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr std::u16string_view kFileImageType = u".bin";
// The image of a file update begins with the "FileCRC::" line.
constexpr size_t kCrcKeyLength = sizeof firmwareImageUtils::kFileCrcKey - 1;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

// The checks of a file update's image: ".bin", and data that begin with "FileCRC::".
void checkFileImage(const char16_t* a_pFileType, IkzSysBinaryImage* a_pImage, tStatus* a_pStatus) {
    // The comparison is exact, so ".BIN" is refused like a missing type.
    if (a_pFileType == nullptr || std::u16string_view(a_pFileType) != kFileImageType) {
        record(a_pStatus, KZ_E_FW_VENDOR_MODEL, __LINE__);
        return;
    }
    if (a_pImage == nullptr) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
        return;
    }
    BYTE* l_pData = nullptr;
    ULONG l_size = 0;
    getImageBytes(a_pImage, l_pData, l_size, a_pStatus);
    // The size is tested before memcmp runs, so an image shorter than the key is refused without
    // reading past its end. The key's terminating null is not part of the comparison.
    if (l_pData == nullptr || l_size < kCrcKeyLength ||
        std::memcmp(l_pData, firmwareImageUtils::kFileCrcKey, kCrcKeyLength) != 0) {
        record(a_pStatus, KZ_E_FW_CHECKSUM, __LINE__);
    }
}

} // namespace

cFirmwareUpdate::cFirmwareUpdate(tStatus* /*a_pStatus*/) {}

cFirmwareUpdate::~cFirmwareUpdate() = default;

void cFirmwareUpdate::requestUpdate(bool /*a_Flag*/, uint32_t a_Method, const char16_t* a_pFileType,
                                    int32_t /*a_Value*/, IkzSysBinaryImage* a_pImage,
                                    std::u16string& a_rUpdateId, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    // Methods 0 and 3 are refused outright. Of the others, only kMethodFile has its image checked
    // at this point; startUpdate validates the image it is given whatever the method was.
    if (a_Method == 0 || a_Method == 3) {
        record(a_pStatus, KZ_E_NOT_SUPPORTED, __LINE__);
        return;
    }
    if (a_Method == kMethodFile) {
        checkFileImage(a_pFileType, a_pImage, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
    }
    // An id stays pending until startUpdate has used it, and until then further requests end in
    // E_FAIL. This and the next two checks come before an id is made, so a request they refuse
    // leaves nothing new pending.
    if (!getPendingUpdateId().empty()) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    if (!qzplat::isProcessElevated()) {
        record(a_pStatus, KZ_E_UPDATE_REFUSED, __LINE__);
        return;
    }
    // A stored error code is the last update's, not this request's.
    tStatus l_stateStatus;
    int32_t l_state = kStateNone;
    int32_t l_progress = kNoProgress;
    std::u16string l_message;
    getState(l_state, l_message, l_progress, &l_stateStatus);
    if (isBusyState(l_state)) {
        record(a_pStatus, KZ_E_UPDATE_BUSY, __LINE__);
        return;
    }
    createPendingUpdateId(a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rUpdateId = getPendingUpdateId();
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    // Clears the message and error code of the last update, so that status reports for the new
    // request begin at idle.
    resetState();
}

void cFirmwareUpdate::startUpdate(const char16_t* a_pUpdateId, bool a_Force, void* /*a_pArgument*/,
                                  IkzSysBinaryImage* a_pImage, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    {
        std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_IdLock);
        // A wrong or null id leaves the pending one in place, so the caller holding the right id
        // can still start. The lock covers only the comparison and is released before the slower
        // checks.
        if (m_PendingUpdateId.empty() || a_pUpdateId == nullptr ||
            std::u16string_view(a_pUpdateId) != m_PendingUpdateId) {
            record(a_pStatus, E_INVALIDARG, __LINE__);
            return;
        }
    }

    // The object hierarchy is reached by a cast across to iObject, which gives null when this
    // object is not one. The configuration interface is then null too, and the E_POINTER recorded
    // for it keeps the later steps from using either pointer.
    iObject* const l_pObject = dynamic_cast<iObject*>(this);
    tStatus l_stateStatus;
    int32_t l_state = kStateNone;
    int32_t l_progress = kNoProgress;
    std::u16string l_message;
    // The state is read to be put back if the start is refused. It gets a status of its own, so an
    // error code stored by an earlier update does not stop this one.
    getState(l_state, l_message, l_progress, &l_stateStatus);

    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pCfgApi =
        l_pObject != nullptr ? l_pObject->getConfigApi() : nullptr;
    if (l_pCfgApi == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
    }
    const uint64_t l_item = l_pObject != nullptr ? l_pObject->getItemHandle() : 0;
    bool l_allowed = false;
    std::string l_model;
    std::string l_packageVersion;
    isUpdateAllowed(l_allowed, a_pStatus);
    if (!a_pStatus->isError()) {
        validateImage(a_pImage, *l_pCfgApi, l_item, l_model, l_packageVersion, a_pStatus);
    }
    if (!a_pStatus->isError()) {
        checkVersion(a_Force, l_packageVersion, a_pStatus);
    }

    // Any nonzero code refuses the start, so a warning left by the checks is enough, although the
    // steps above stop only on errors.
    if (a_pStatus->code != 0 || !l_allowed) {
        // A refusal leaves the state as the start found it and the status as the checks left it.
        tStatus l_restoreStatus;
        setState(l_state, std::u16string(), &l_restoreStatus);
    } else {
        setState(kStateAccepted, std::u16string(), a_pStatus);
        std::unique_ptr<cFirmwareUpdateThread> l_pThread(
            nQZQUOBE000::allocateObject<cFirmwareUpdateThread>(a_pStatus, a_pImage, l_model, l_item,
                                                               a_Force, this));
        if (l_pThread != nullptr) {
            setState(kStateThreadMade, std::u16string(), a_pStatus);
        }
        if (!a_pStatus->isError()) {
            // The state is set before the thread starts, so a state the running thread sets comes
            // later and is not overwritten from here.
            setState(kStateThreadStarted, std::u16string(), a_pStatus);
            l_pThread->start(*l_pThread, a_pStatus);
            // The object owns the thread from here on; one it cannot take it joins and deletes,
            // so that the thread ends before anything it uses is freed.
            l_pObject->addThread(std::move(l_pThread), a_pStatus);
        }
        // Without the reset a failed start would leave a state that isBusyState counts as busy,
        // and later requests would be refused.
        if (a_pStatus->isError()) {
            resetState();
        }
    }
    // The id is used up whether the start succeeded or was refused; another attempt needs a new
    // requestUpdate.
    clearPendingUpdateId();
}

void cFirmwareUpdate::validateImage(IkzSysBinaryImage* a_pImage,
                                    nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi,
                                    uint64_t a_ConfigItem, std::string& a_rModel,
                                    std::string& a_rPackageVersion, tStatus* a_pStatus) {
    validateFirmwareImage(a_pImage, a_rCfgApi, a_ConfigItem, a_rModel, a_rPackageVersion,
                          a_pStatus);
}

void cFirmwareUpdate::isUpdateAllowed(bool& a_rAllowed, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    // This implementation allows the update without a condition. With an error in the status
    // a_rAllowed is not written, so the false that startUpdate begins with stands.
    a_rAllowed = true;
}

void cFirmwareUpdate::getUpdateStatus(uint32_t& /*a_rState*/, uint32_t& /*a_rProgress*/,
                                      std::u16string& /*a_rMessage*/, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    // The outputs stay untouched here; the stored state is available through reportUpdateStatus.
    record(a_pStatus, E_NOTIMPL, __LINE__);
}

void cFirmwareUpdate::reportUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress,
                                         std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    int32_t l_state = 0;
    int32_t l_progress = 0;
    // getState also records a stored error code in a_pStatus, so after a failed update the caller
    // receives the failed state and its reason in one call.
    getState(l_state, a_rMessage, l_progress, a_pStatus);
    a_rState = static_cast<uint32_t>(l_state);
    a_rProgress = static_cast<uint32_t>(l_progress);
}

void cFirmwareUpdate::storeState(int32_t a_State, int32_t a_Code, const std::u16string& a_Message,
                                 tStatus* a_pStatus) {
    std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_StateLock);
    try {
        // The message is copied first because it is the one step that can fail: when memory runs
        // out, the state, code and progress keep their old values too.
        m_Message = a_Message;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return;
    }
    m_State = a_State;
    m_ErrorCode = a_Code;
    // Each change of state discards the progress reached in the state before.
    m_Progress = kNoProgress;
}

void cFirmwareUpdate::setState(int32_t a_State, const std::u16string& a_Message,
                               tStatus* a_pStatus) {
    // The code 0 clears an error kept from an earlier failure; setFailed is the way to store one.
    storeState(a_State, 0, a_Message, a_pStatus);
}

void cFirmwareUpdate::setFailed(int32_t a_Code) {
    storeState(kStateFailed, a_Code, std::u16string(), nullptr);
}

void cFirmwareUpdate::resetState() {
    storeState(kStateIdle, 0, std::u16string(), nullptr);
}

void cFirmwareUpdate::getState(int32_t& a_rState, std::u16string& a_rMessage, int32_t& a_rProgress,
                               tStatus* a_pStatus) {
    int32_t l_code = 0;
    {
        std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_StateLock);
        try {
            a_rMessage = m_Message;
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return;
        }
        a_rState = m_State;
        a_rProgress = m_Progress;
        l_code = m_ErrorCode;
    }
    // The stored code is recorded after the outputs are filled and the lock is released, so an
    // error in the status does not mean that the outputs are missing. Only when the message cannot
    // be copied are they left unwritten.
    if (l_code != 0) {
        record(a_pStatus, l_code, __LINE__);
    }
}

bool cFirmwareUpdate::isBusyState(int32_t a_State) {
    // The idle and finished states are listed, not the busy ones, so a newly added state counts as
    // busy until it is named here.
    return a_State != kStateNone && a_State != kStateIdle && a_State != kStateFinished &&
           a_State != kStateFailed;
}

std::u16string cFirmwareUpdate::getPendingUpdateId() {
    std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_IdLock);
    // The caller gets a copy made under the lock and can use it while another thread changes the
    // id.
    return m_PendingUpdateId;
}

void cFirmwareUpdate::setPendingUpdateId(const std::u16string& a_Id, tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_IdLock);
    // requestUpdate has tested this already, but released the lock in between. Testing again under
    // the lock that covers the assignment lets only one of two simultaneous requests store its id;
    // the other gets E_FAIL.
    if (!m_PendingUpdateId.empty()) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    try {
        m_PendingUpdateId = a_Id;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cFirmwareUpdate::clearPendingUpdateId() {
    std::lock_guard<nQZQUOBE000::tFastMutex> l_lock(m_IdLock);
    m_PendingUpdateId.clear();
}

void cFirmwareUpdate::createPendingUpdateId(tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    // Exceptions from making the GUID or its text become status codes here, so requestUpdate has
    // only the status to check.
    try {
        const qz::olm::WideString l_text = qz::olm::GuidToString(qz::olm::Guid::create());
        setPendingUpdateId(std::u16string(l_text.view()), a_pStatus);
    } catch (const qz::olm::exception::Exception& l_error) {
        record(a_pStatus, static_cast<int32_t>(l_error.code()), __LINE__);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
