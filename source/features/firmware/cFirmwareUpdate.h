// The firmware update protocol that every updatable hardware object inherits beside iObject:
// the state the host polls, a one-time update id, the rights and image checks, and the update
// thread that hands the image's sections to the concrete class.
//
//     requestUpdate  -> an update id (state stays 2)
//     startUpdate    -> isUpdateAllowed, validateImage, checkVersion; state -1, -3, -2 and the
//                       thread runs: updateTarget per section, then onUpdateComplete
//     getUpdateStatus, polled -> the concrete class forwards it to getState
//
// The state lock guards state, error code, message and progress; the id lock the pending id.
// The two are never held together, and neither is held while a concrete class is called.
//
// A concrete class derives from iObject and cFirmwareUpdate. The update thread uses both halves
// and the concrete class's operations, so the object's owner runs iObject::uninitialize, which
// joins the thread, before it destroys the object.
#pragma once

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/binaryimage.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cFirmwareUpdateThread;

// Texts the concrete classes show the user.
inline constexpr char16_t kInvalidFileMessage[] =
    u"The system failed to update the firmware because the firmware file is invalid. Obtain the "
    u"latest version of the firmware file and update again. If this error persists, contact QZ "
    u"support.";
inline constexpr char16_t kUpdateInProgressMessage[] =
    u"There is already a firmware update in progress.";
inline constexpr char16_t kUpdateFailedMessage[] = u"The firmware failed to update.";
inline constexpr char16_t kChecksumMessage[] =
    u"The supplied firmware file's checksum is incorrect.";
inline constexpr char16_t kPowerCycleMessage[] =
    u"Power down the system and unplug the chassis' power cable. After thirty seconds have "
    u"passed, plug in the power cable to complete the firmware update.";
inline constexpr char16_t kUpdatePendingMessage[] =
    u"An update is already pending for the current device. You cannot install additional "
    u"updates until the previous update takes effect.";

class cFirmwareUpdate {
public:
    // Update states.
    static constexpr int32_t kStateNone = 0;
    static constexpr int32_t kStateIdle = 2;
    static constexpr int32_t kStateAccepted = -1;
    static constexpr int32_t kStateThreadMade = -3;
    static constexpr int32_t kStateThreadStarted = -2;
    static constexpr int32_t kStateWaiting = 3;
    static constexpr int32_t kStateFinished = 4;
    static constexpr int32_t kStateFailed = 5;
    // No progress is measured.
    static constexpr int32_t kNoProgress = -1;

    // Update methods: 1 updates from an image file; 0 and 3 are refused.
    static constexpr uint32_t kMethodFile = 1;

    // State 2, code 0, no message, no id. The locks need no set-up that can fail: a_pStatus is
    // the construction status of the object, left as it is.
    explicit cFirmwareUpdate(nQZQUOBES100::tStatus* a_pStatus);
    virtual ~cFirmwareUpdate();
    cFirmwareUpdate(const cFirmwareUpdate&) = delete;
    cFirmwareUpdate& operator=(const cFirmwareUpdate&) = delete;

    // Hands out the id that startUpdate takes. Refusals, in this order: method 0 or 3
    // 0x80040376; for method 1 a file type other than ".bin" 0x80040386 and an image that is
    // missing, shorter than 9 bytes or does not begin with "FileCRC::" 0x80040387; an id already
    // pending 0x80004005; a process that is not elevated 0x8004037D; an update in progress
    // 0x80040385. Then the state is reset to 2 with code 0. a_Flag and a_Value play no part.
    virtual void requestUpdate(bool a_Flag, uint32_t a_Method, const char16_t* a_pFileType,
                               int32_t a_Value, IkzSysBinaryImage* a_pImage,
                               std::u16string& a_rUpdateId, nQZQUOBES100::tStatus* a_pStatus);

    // Starts the update of the pending id with the image. An id that is not the pending one:
    // 0x80070057, and the pending id stays; past that check the id is consumed whatever happens.
    // A refusal by the checks, a version warning included, is returned as it is and leaves the
    // state as it was; isUpdateAllowed answering false returns success and starts nothing.
    // The thread takes a reference of its own on the image. a_pArgument plays no part.
    virtual void startUpdate(const char16_t* a_pUpdateId, bool a_Force, void* a_pArgument,
                             IkzSysBinaryImage* a_pImage, nQZQUOBES100::tStatus* a_pStatus);

    // validateFirmwareImage: the item's vendor and model, then the image's format, model list,
    // CRC and targets.
    virtual void validateImage(IkzSysBinaryImage* a_pImage,
                               nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi, uint64_t a_ConfigItem,
                               std::string& a_rModel, std::string& a_rPackageVersion,
                               nQZQUOBES100::tStatus* a_pStatus);

    // True unless the status holds an error.
    virtual void isUpdateAllowed(bool& a_rAllowed, nQZQUOBES100::tStatus* a_pStatus);

    // Called on the update thread once per section, in file order, with a pointer into the
    // image. Writes the payload to the target; on failure records the error and sets state 5.
    // An error left in the status stops the walk.
    virtual void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                              const std::string& a_Target, const std::string& a_PackageVersion,
                              nQZQUOBES100::tStatus* a_pStatus) = 0;

    // E_NOTIMPL here; every concrete class forwards it to getState through reportUpdateStatus.
    virtual void getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress,
                                 std::u16string& a_rMessage, nQZQUOBES100::tStatus* a_pStatus);

    // Called on the update thread after the last section, when at least one was handed on and
    // none failed; sets the final state (4 with the message for the user, or 5).
    virtual void onUpdateComplete(const std::string& a_PackageVersion,
                                  nQZQUOBES100::tStatus* a_pStatus) = 0;

    // Called during startUpdate: an error when the update must not run, a positive warning when
    // it need not (same version, not forced); either stops the start.
    virtual void checkVersion(bool a_Force, const std::string& a_PackageVersion,
                              nQZQUOBES100::tStatus* a_pStatus) = 0;

    // Each of the following takes the state lock for one change or one read as a whole. They
    // work whatever the status holds (a failing step sets state 5 with its error still held);
    // the status only receives -52000. A null status is allowed.

    // The state with code 0, no progress and the message; -52000 when the message cannot be
    // copied (the state is then left as it was).
    void setState(int32_t a_State, const std::u16string& a_Message,
                  nQZQUOBES100::tStatus* a_pStatus);
    // State 5 with the code, no progress, no message.
    void setFailed(int32_t a_Code);
    // State 2, code 0, no progress, no message.
    void resetState();
    // Copies state, message and progress out, then records the stored code in the status (a
    // stored 0 records nothing); -52000 when the message cannot be copied.
    void getState(int32_t& a_rState, std::u16string& a_rMessage, int32_t& a_rProgress,
                  nQZQUOBES100::tStatus* a_pStatus);

    // Whether a new request must wait: every state but 0, 2, 4 and 5.
    static bool isBusyState(int32_t a_State);

    // The pending id, under the id lock. A copy: another thread may change the id afterwards.
    std::u16string getPendingUpdateId();
    // An id already pending: 0x80004005; -52000 when it cannot be copied.
    void setPendingUpdateId(const std::u16string& a_Id, nQZQUOBES100::tStatus* a_pStatus);
    void clearPendingUpdateId();
    // A new GUID in its text form, stored with setPendingUpdateId.
    void createPendingUpdateId(nQZQUOBES100::tStatus* a_pStatus);

protected:
    // The one body of the concrete classes' getUpdateStatus: when the status holds no error,
    // getState, with state and progress handed out unsigned (progress -1 as 0xFFFFFFFF).
    void reportUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress, std::u16string& a_rMessage,
                            nQZQUOBES100::tStatus* a_pStatus);

private:
    friend class cFirmwareUpdateThread;

    // State, code, progress -1 and message in one locked change.
    void storeState(int32_t a_State, int32_t a_Code, const std::u16string& a_Message,
                    nQZQUOBES100::tStatus* a_pStatus);

    nQZQUOBE000::tFastMutex m_StateLock;
    int32_t m_State = kStateIdle;
    int32_t m_ErrorCode = 0;
    std::u16string m_Message;
    int32_t m_Progress = kNoProgress;
    nQZQUOBE000::tFastMutex m_IdLock;
    std::u16string m_PendingUpdateId;
};

} // namespace nQZPXISYSEXPERT_4_0_1
