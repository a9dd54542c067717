/*
 * Finds the chassis LEDs the system may drive, publishes their properties and keeps writing their
 * states from a background thread. Setup reads through the chassis' controller wrapper, while the
 * thread works through the manager's own wrapper and session. The LED list is shared between owner
 * and thread without a lock, which is why stop has to join the thread before the list, the flags
 * or the session change. A session must be opened again after each completed stop sequence, before
 * a new thread is started.
 */
#include "source/features/leds/cChassisLedManager.h"

#include "source/accessors/hostPropertyAccessors.h"

#include "deps/pxihardwaredatabase/cPxieChassisDriverDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"

#include <algorithm>
#include <memory>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Host tags of the chassis' vendor and model.
constexpr uint32_t kTagVendor = 0x1004000;
constexpr uint32_t kTagModel = 0x1006000;

constexpr char kDescriptionSection[] = "Chassis";
constexpr char kLabelIdKey[] = "ChassisLedLabelId";

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

cChassisLedManager::cChassisLedManager(const std::string& a_ResourceName, tStatus* a_pStatus,
                                       uint32_t a_PeriodMs)
    : m_PeriodMs(a_PeriodMs) {
    // The status is used without a null test, here and in the other methods, so callers must pass
    // one.
    if (!a_pStatus->isError()) {
        m_CmcApi.Load(a_pStatus);
    }
    try {
        m_ResourceName = a_ResourceName;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// The thread uses the members, so it has to be joined before they are destroyed.
cChassisLedManager::~cChassisLedManager() {
    stop();
}

void cChassisLedManager::stop() {
    // Every thread the controller made is joined: also one started just now, before it could
    // set m_Active, and one whose start was reported as failed after it was created.
    if (!m_Active.load() && !isRunning() && !handle().isOpen()) {
        return;
    }
    // The flag ends the loop when the thread is busy with the controller, the event when it is
    // pausing. The event is a manual one and stays set, so a thread that reaches its pause later
    // does not sleep either.
    m_StopRequested.store(true);
    m_StopEvent.set();
    // Must not be reached from run, which would wait for its own end.
    if (handle().isOpen()) {
        handle().wait();
    }
    clearRunning();
    // Event and flag are reset only after the join: sooner, the thread could miss the request;
    // left set, they would end the next thread at once.
    m_StopEvent.reset();
    m_StopRequested.store(false);
    m_Active.store(false);
    // Comes last because the thread's final write, which turns the LEDs off, still needs the
    // session.
    m_CmcApi.Close();
}

void cChassisLedManager::startThread(tStatus* a_pStatus) {
    start(*this, a_pStatus);
}

void cChassisLedManager::openSession(tStatus* a_pStatus) {
    m_CmcApi.OpenSession(m_ResourceName.c_str(), a_pStatus);
}

void cChassisLedManager::findLeds(nQzCmcApi::iCmcApiWrapper& a_rCmcApi, tStatus* a_pStatus) {
    // A count beyond any position, or a controller that stops answering, ends the search.
    const uint32_t l_count = std::min(m_LedCount, kMaxInstances);
    for (uint32_t l_index = 0; l_index < l_count; ++l_index) {
        uint32_t l_owner = 0;
        a_rCmcApi.GetAttributeU32(kAttributeLedOwner, l_index, l_owner, a_pStatus);
        if (a_pStatus->isError()) {
            return;
        }
        // With four LEDs whose owners read 0, 1, 0, 0, instances 0, 2 and 3 are kept, which makes
        // three driven LEDs.
        if (l_owner == kOwnerSystem) {
            try {
                m_Leds.push_back({l_index, false});
            } catch (const std::bad_alloc&) {
                record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
                return;
            }
        }
    }
}

uint32_t cChassisLedManager::readLabelId(IkzSysPropertyBag4* a_pBag, tStatus* a_pStatus) {
    std::string l_vendor;
    std::string l_model;
    getHostStringProperty(a_pBag, kTagVendor, l_vendor, a_pStatus);
    getHostStringProperty(a_pBag, kTagModel, l_model, a_pStatus);
    uint32_t l_labelId = 0;
    if (a_pStatus->isError()) {
        return l_labelId;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    // Held while the description is read: the database owns it.
    const std::shared_ptr<cRavlDeviceDbManager> l_pDatabase = cRavlDeviceDbManager::GetInstance();
    if (l_pDatabase == nullptr) {
        // The static form reports the database's absence at its own place.
        cRavlDeviceDbManager::FindDeviceStatic(kDeviceKindPxieChassisDriver, l_vendor.c_str(),
                                               l_model.c_str(), &l_pDescription, a_pStatus);
        return l_labelId;
    }
    l_pDatabase->FindDevice(kDeviceKindPxieChassisDriver, l_vendor.c_str(), l_model.c_str(),
                            &l_pDescription, a_pStatus);
    // The cast also yields null for a null description. Without a description of this type, the
    // label id stays 0.
    if (auto* const l_pDriver = dynamic_cast<cPxieChassisDriverDescIni*>(l_pDescription);
        l_pDriver != nullptr && !a_pStatus->isError()) {
        l_pDriver->GetUInt(kDescriptionSection, kLabelIdKey, l_labelId, a_pStatus);
    }
    return l_labelId;
}

void cChassisLedManager::initializeLeds(IkzSysPropertyBag4* a_pBag,
                                        nQzCmcApi::iCmcApiWrapper& a_rChassisCmcApi,
                                        tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // A setup after a failed one starts afresh, and never under a running thread.
    stop();
    m_Leds.clear();
    m_LedCount = 0;
    a_rChassisCmcApi.GetAttributeU32(kAttributeLedCount, 0, m_LedCount, a_pStatus);
    // A count of 0 is no error: the chassis simply has no LEDs, and its tags are left alone.
    if (m_LedCount == 0 || a_pStatus->isError()) {
        return;
    }
    findLeds(a_rChassisCmcApi, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_modeMask = 0;
    // Counts the LEDs driven, not those reported. Bit n-1 of a mask stands for mode n: 0x3 has
    // bits 0 and 1 for modes 1 and 2, while 0x1FD lacks bit 1 and so excludes mode 2.
    switch (m_Leds.size()) {
    case 1:
        l_modeMask = kModeMaskOneLed;
        break;
    case 3:
        l_modeMask = kModeMaskThreeLeds;
        break;
    default:
        record(a_pStatus, kStatusUnsupportedLedCount, __LINE__);
        return;
    }
    const uint32_t l_labelId = readLabelId(a_pBag, a_pStatus);
    setHostULongProperty(a_pBag, kTagLedLabelId, l_labelId, a_pStatus);
    setHostULongProperty(a_pBag, kTagLedMode, kModeOff, a_pStatus);
    setHostULongProperty(a_pBag, kTagLedModeMask, l_modeMask, a_pStatus);
}

bool cChassisLedManager::mustReleaseLeds() {
    tStatus l_status;
    uint32_t l_count = 0;
    m_CmcApi.GetAttributeU32(kAttributeReleaseCount, 0, l_count, &l_status);
    bool l_release = false;
    l_count = std::min(l_count, kMaxInstances);
    for (uint32_t l_instance = 0; l_instance < l_count && !l_status.isError(); ++l_instance) {
        uint32_t l_value = 0;
        m_CmcApi.GetAttributeU32(kAttributeRelease, l_instance, l_value, &l_status);
        // Once true, the answer stays true: values 0, 2, 0 still give a release although the last
        // one is below the threshold.
        l_release = l_release || (!l_status.isError() && l_value >= kReleaseThreshold);
    }
    // A controller that cannot be read counts as asking for its LEDs, so a failure ends the
    // thread's loop as well.
    return l_release || l_status.isError();
}

void cChassisLedManager::writeLeds(tStatus* a_pStatus) {
    for (const tChassisLed& l_led : m_Leds) {
        m_CmcApi.SetAttributeU32(kAttributeLedState, l_led.m_Index,
                                 l_led.m_Lit ? kLedStateLit : kLedStateOff, a_pStatus);
    }
}

void cChassisLedManager::run() {
    tStatus l_status;
    // Stays set when the thread ends by itself, so it tells that a stop is still due, not that the
    // loop is running.
    m_Active.store(true);
    // The release check comes before the write in each pass, so LEDs that have been asked for are
    // not lit again.
    while (!m_StopRequested.load() && !l_status.isError() && !mustReleaseLeds()) {
        writeLeds(&l_status);
        // A wait that runs out its period starts the next pass; a signal from stop ends the loop
        // without waiting for the rest of it.
        if (m_StopEvent.wait(m_PeriodMs) == qzplat::tWaitResult::kSignaled ||
            m_StopRequested.load()) {
            break;
        }
    }
    // The LEDs are given back dark; what fails now is of no further use.
    l_status.clear();
    // The thread changes the list here, so the owner has to set m_Lit again before another start.
    for (tChassisLed& l_led : m_Leds) {
        l_led.m_Lit = false;
    }
    writeLeds(&l_status);
}

} // namespace nQZPXISYSEXPERT_4_0_1
