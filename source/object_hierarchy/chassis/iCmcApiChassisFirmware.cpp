// The firmware update and the diagnostics of a CMC chassis. Each operation that talks to the CMC
// uses a wrapper of its own, opened on the chassis' resource name and closed (with the library
// unloaded) when the operation returns; none touches the shared session.
#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cVersion.h"

#include "deps/sysmod/cPxieSysModWrapper.h"

#include "platform/wintypes.h"

#include <algorithm>
#include <array>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Attributes onUpdateComplete writes with empty text on either side of the version write: this one
// first, kCmcUpdateFinish last and only when this one was accepted.
constexpr uint32_t kCmcUpdateScratch = 0x10100602;
constexpr uint32_t kCmcUpdateFinish = 0x10100603;

// CMC codes of a failed firmware write.
constexpr int32_t kCmcFirmwareFormat = kQzCmcApiErrFirmwareFormat;
constexpr int32_t kCmcUpdateInProgress = kQzCmcApiErrUpdateInProgress;
constexpr int32_t kCmcFirmwareChecksum = kQzCmcApiErrFirmwareChecksum;
constexpr int32_t kCmcWriteFailed = kQzCmcApiErrWriteFailed;
constexpr int32_t kCmcInvalidFirmwareFile = kQzCmcApiErrInvalidFirmwareFile;
// A warning, not a failure: onUpdateComplete clears it after the scratch write, so the closing
// write still goes out.
constexpr int32_t kCmcWriteReservation = kQzCmcApiWarning;

// Pending actions the CMC reports after a firmware write.
constexpr uint32_t kActionWaits = 16;
constexpr uint32_t kActionPowerCycle = 32;
// finalUpdateState compares whole values, not bits, so 48 is a case of its own and not the sum of
// 16 and 32.
constexpr uint32_t kActionWaitsPending = 48;
constexpr uint32_t kActionPowerCyclePending = 64;

// The checksum of the chassis EEPROM: a little-endian 16-bit sum at 121 of every other byte.
constexpr size_t kChecksumOffset = 121;

constexpr char16_t kCommunicationMessage[] =
    u"Unable to communicate with the hardware. Restart the system and try again. If you continue "
    u"to experience this problem, contact QZ.";

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// A private wrapper: the library loaded and a session opened on the resource name; the
// destructor closes and unloads.
struct tPrivateCmcSession {
    // Load and OpenSession share the caller's status, so a failure of either is left there for the
    // caller to see.
    tPrivateCmcSession(const std::string& a_rResourceName, tStatus* a_pStatus) {
        m_Api.Load(a_pStatus);
        m_Api.OpenSession(a_rResourceName.c_str(), a_pStatus);
    }
    // Asks with a status of its own, so the answer does not depend on an error already in the
    // caller's status. updateTarget relies on this to query the CMC after a failed write.
    bool isOpen() {
        tStatus l_probe;
        return m_Api.IsOpen(&l_probe);
    }
    nQzCmcApi::cCmcApiWrapper m_Api;
};

// The sum is kept to 16 bits and wraps at 65536. Bytes 121 and 122 hold the stored sum and are
// left out, since they would otherwise change the very value they record. With 0x34 at 121 and
// 0x12 at 122, the other bytes must add up to 0x1234.
bool eepromChecksumMatches(const std::array<uint8_t, cPxieSysModWrapper::kEepromSize>& a_rImage) {
    uint16_t l_sum = 0;
    for (size_t l_offset = 0; l_offset < a_rImage.size(); ++l_offset) {
        if (l_offset != kChecksumOffset && l_offset != kChecksumOffset + 1) {
            l_sum = static_cast<uint16_t>(l_sum + a_rImage[l_offset]);
        }
    }
    const uint16_t l_stored =
        static_cast<uint16_t>(a_rImage[kChecksumOffset] | (a_rImage[kChecksumOffset + 1] << 8));
    return l_sum == l_stored;
}

} // namespace

void iCmcApiChassis::updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                                  const std::string& /*a_Target*/,
                                  const std::string& /*a_PackageVersion*/, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    {
        // The inner block closes the private session and unloads the library before failUpdate
        // changes the state.
        tPrivateCmcSession l_cmc(m_ResourceName, a_pStatus);
        l_cmc.m_Api.FirmwareUpdate(a_pData, a_ByteCount, 0, a_Force ? 1 : 0, a_pStatus);
        if (l_cmc.isOpen()) {
            // What the CMC must do before the new firmware runs; a failed read tells nothing.
            tStatus l_read;
            uint32_t l_action = 0;
            l_cmc.m_Api.GetAttributeU32(kCmcPendingUpdateAction, 0, l_action, &l_read);
            // Only a larger action replaces the kept one, so the value can only grow over several
            // writes: 16 followed by 48 gives 48, while 32 followed by 16 stays 32.
            // onUpdateComplete later turns it into the final state.
            if (!l_read.isError() && l_action > m_PendingUpdateAction) {
                m_PendingUpdateAction = l_action;
            }
        }
    }
    if (a_pStatus->isError()) {
        failUpdate(a_pStatus->code); // the CMC code stays, so the walk stops
    }
}

// Turns the CMC's code into the failed state the user sees. Two codes go to setFailed with a code
// of their own; the rest set kStateFailed with a text, and an unlisted code keeps the general
// text. The caller's status is not touched.
void iCmcApiChassis::failUpdate(int32_t a_CmcCode) {
    const char16_t* l_pMessage = kUpdateFailedMessage;
    switch (a_CmcCode) {
    case kCmcFirmwareFormat:
        setFailed(KZ_E_FW_FORMAT);
        return;
    case kCmcWriteFailed:
        setFailed(KZ_E_UPDATE_REFUSED);
        return;
    case kCmcUpdateInProgress:
        l_pMessage = kUpdateInProgressMessage;
        break;
    case kCmcFirmwareChecksum:
        l_pMessage = kChecksumMessage;
        break;
    case kCmcInvalidFirmwareFile:
        l_pMessage = kInvalidFileMessage;
        break;
    default:
        break;
    }
    // The state change gets its own status, so trouble with storing the message cannot replace the
    // CMC code the caller still holds.
    tStatus l_state;
    try {
        setState(kStateFailed, l_pMessage, &l_state);
    } catch (const std::bad_alloc&) {
        record(&l_state, kQUOBEStatusMemoryFull, __LINE__);
    }
    if (l_state.isError()) {
        setFailed(l_state.code); // no room for the message: the failure shows all the same
    }
}

void iCmcApiChassis::getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress,
                                     std::u16string& a_rMessage, tStatus* a_pStatus) {
    reportUpdateStatus(a_rState, a_rProgress, a_rMessage, a_pStatus);
}

// Gives the final state and text for a pending action. False means that no listed action is
// pending, but also that memory ran out, so the caller must check the status before it trusts the
// result.
bool iCmcApiChassis::finalUpdateState(uint32_t a_Action, int32_t& a_rState,
                                      std::u16string& a_rMessage, tStatus* a_pStatus) {
    try {
        switch (a_Action) {
        case kActionWaits:
            a_rState = kStateWaiting;
            a_rMessage.clear();
            return true;
        case kActionPowerCycle:
            a_rState = kStateFinished;
            a_rMessage = kPowerCycleMessage;
            return true;
        case kActionWaitsPending:
            a_rState = kStateWaiting;
            a_rMessage = std::u16string(u"\n") + kUpdatePendingMessage;
            return true;
        case kActionPowerCyclePending:
            a_rState = kStateFinished;
            a_rMessage = std::u16string(kPowerCycleMessage) + u"\n\n" + kUpdatePendingMessage;
            return true;
        default:
            a_rState = kStateIdle;
            a_rMessage.clear();
            return false;
        }
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        return false;
    }
}

// Runs after the writes of updateTarget, whose highest pending action decides the final state
// here. A failure to record the package version in the CMC makes the whole update failed, whereas
// failures of the scratch and finish writes do not reach the caller's status.
void iCmcApiChassis::onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tPrivateCmcSession l_cmc(m_ResourceName, a_pStatus);
    if (l_cmc.isOpen()) {
        tStatus l_scratch;
        l_cmc.m_Api.SetAttributeString(kCmcUpdateScratch, 0, "", &l_scratch);
        if (l_scratch.code == kCmcWriteReservation) {
            l_scratch.clear();
        }
        l_cmc.m_Api.SetAttributeString(kCmcFirmwareVersion, 0, a_PackageVersion, a_pStatus);
        // The finish write depends on the scratch write alone, not on the version write between
        // them. Its own result is dropped.
        if (!l_scratch.isError()) {
            tStatus l_dropped;
            l_cmc.m_Api.SetAttributeString(kCmcUpdateFinish, 0, "", &l_dropped);
        }
    }
    if (a_pStatus->isError()) {
        setState(kStateFailed, u"", nullptr);
        return;
    }
    int32_t l_state = kStateIdle;
    std::u16string l_message;
    // With an action of 32 this gives kStateFinished and the power cycle text, and the version tag
    // is left alone. With 0 it gives kStateIdle and false, which leads to the version being read
    // again below.
    const bool l_known =
        finalUpdateState(m_PendingUpdateAction.load(), l_state, l_message, a_pStatus);
    if (a_pStatus->isError()) {
        setState(kStateFailed, u"", nullptr);
        return;
    }
    setState(l_state, l_message, a_pStatus);
    if (!l_known) {
        // Nothing pending: the new firmware runs already.
        tStatus l_read;
        std::string l_version;
        // Uses the session opened at the top, which is why that session lives to the end of the
        // method. A failed read leaves the version tag as it was and does not undo the finished
        // update.
        l_cmc.m_Api.GetAttributeString(kCmcFirmwareVersion, 0, l_version, &l_read);
        if (!l_read.isError()) {
            setHostStringProperty(m_pBag, kTagFirmwareVersion, l_version.c_str(), a_pStatus);
        }
    }
}

// Success without S_FALSE means that the package may be installed. S_FALSE means the same version
// is already there, and an error means an older package, an unusable version text or a CMC that
// could not be asked.
void iCmcApiChassis::checkVersion(bool a_Force, const std::string& a_PackageVersion,
                                  tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::string l_installedText;
    {
        nQzCmcApi::cCmcApiWrapper l_cmc;
        l_cmc.Load(a_pStatus);
        if (a_pStatus->isError()) {
            // Only a library that does not load sets the failed state here; a failed session or
            // read is reported through the status alone.
            setState(kStateFailed, u"", nullptr);
            return;
        }
        l_cmc.OpenSession(m_ResourceName.c_str(), a_pStatus);
        l_cmc.GetAttributeString(kCmcFirmwareVersion, 0, l_installedText, a_pStatus);
    }
    // A CMC without the version attribute is taken to run the default version, so the comparison
    // can go on. Other read errors end the check.
    if (a_pStatus->code == kCmcAttributeNotSupported) {
        a_pStatus->clear();
        try {
            l_installedText = kDefaultCmcFirmwareVersion;
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        }
    }
    if (a_pStatus->isError()) {
        return;
    }
    cVersion l_installed;
    cVersion l_package;
    // Both texts must parse even when the update is forced, because this test comes before the one
    // for a_Force.
    if (!l_installed.set(l_installedText) || a_PackageVersion.empty() ||
        !l_package.set(a_PackageVersion)) {
        record(a_pStatus, KZ_E_FW_VERSION_TEXT, __LINE__);
        return;
    }
    if (a_Force || l_package > l_installed) {
        return;
    }
    if (l_installed > l_package) {
        record(a_pStatus, KZ_E_FW_VERSION_ORDER, __LINE__);
    } else {
        record(a_pStatus, S_FALSE, __LINE__); // the same version: nothing to do
    }
}

void iCmcApiChassis::selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Type != 0) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    // The steps below collect their errors here, so that the caller gets one message and E_FAIL
    // whichever step failed.
    tStatus l_test;
    {
        // Maker's modules hand out their EEPROM whole, others are read byte by byte.
        cPxieSysModWrapper l_module(m_ResourceName.c_str(), &l_test);
        std::array<uint8_t, cPxieSysModWrapper::kEepromSize> l_image{};
        l_module.ReadChassisEeprom(l_image.data(), &l_test);
        // The read's status is tested first: an image left at its initial zeros would sum to 0 and
        // match its stored 0.
        if (!l_test.isError() && !eepromChecksumMatches(l_image)) {
            record(&l_test, E_FAIL, __LINE__);
        }
        if (!l_test.isError()) {
            // Constructing the wrapper on the resource name is the whole CMC part of the test. It
            // is reached only after the EEPROM has passed, and the object is destroyed at once.
            const nQzCmcApi::cCmcApiWrapper l_cmc(m_ResourceName.c_str(), &l_test);
        }
    }
    if (l_test.isError()) {
        try {
            a_rMessage = kCommunicationMessage;
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
            return;
        }
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

void iCmcApiChassis::reset(uint32_t /*a_Type*/, bool& a_rFlag, std::u16string& /*a_rMessage*/,
                           tStatus* a_pStatus) {
    a_rFlag = false;
    // An error the caller already had is kept rather than replaced by E_NOTIMPL.
    if (!a_pStatus->isError()) {
        record(a_pStatus, E_NOTIMPL, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
