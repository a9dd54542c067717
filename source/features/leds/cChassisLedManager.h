// The identification LEDs of a chassis, driven through its chassis-management controller (CMC):
// which LEDs the system may drive, the three LED properties of the chassis, and a thread that
// writes each LED's state once a period until it is stopped or the CMC asks for the LEDs back,
// and then turns them off.
//
// The chassis owns one manager for its life and drives it from its host calls:
//
//     l_manager.initializeLeds(l_pBag, *m_CmcApi, a_pStatus);   // publishes the LED tags
//     ...
//     l_manager.stop();                  // before every change of the LEDs or the mode
//     l_manager.setMode(l_mode);
//     l_manager.openSession(a_pStatus);
//     if (!l_manager.mustReleaseLeds()) { set leds()[i].m_Lit; writeLeds; startThread }
//
// The manager has a CMC wrapper and session of its own. Its thread reads m_Leds and the manager's
// wrapper; the owner touches them only while no thread runs: stop joins the thread first, and
// initializeLeds stops it itself. The owner's calls come from one thread at a time.
#pragma once

#include "deps/cmcapi/cCmcApiWrapper.h"
#include "foundation/quobe/iThread.h"
#include "foundation/quobe/tThreadController.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/propertybag.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

// One LED the manager drives: its CMC instance and whether it is to be shown lit.
struct tChassisLed {
    uint32_t m_Index = 0;
    bool m_Lit = false;
};

class cChassisLedManager final : public nQZQUOBE000::iThread,
                                 public nQZQUOBE000::tThreadController {
public:
    static constexpr uint32_t kDefaultPeriodMs = 1000;

    // Chassis tags.
    static constexpr uint32_t kTagLedLabelId = 0xB019000;
    static constexpr uint32_t kTagLedMode = 0xB01A000;
    static constexpr uint32_t kTagLedModeMask = 0xB01B000;
    // The mode that turns identification off.
    static constexpr uint32_t kModeOff = 1;
    // Accepted modes with one LED (1 and 2) and with three (every mode but 2).
    static constexpr uint32_t kModeMaskOneLed = 0x3;
    static constexpr uint32_t kModeMaskThreeLeds = 0x1FD;

    // CMC attributes.
    static constexpr uint32_t kAttributeLedCount = 0x20000800;
    static constexpr uint32_t kAttributeLedOwner = 0x20100803;
    static constexpr uint32_t kAttributeLedState = 0x20000805;
    static constexpr uint32_t kAttributeReleaseCount = 0x20000400;
    static constexpr uint32_t kAttributeRelease = 0x20100405;
    // An LED whose owner attribute reads this is driven by the manager.
    static constexpr uint32_t kOwnerSystem = 0;
    static constexpr uint32_t kLedStateLit = 2;
    static constexpr uint32_t kLedStateOff = 0;
    // A release value from which on the LEDs are given up.
    static constexpr uint32_t kReleaseThreshold = 2;
    // No CMC count is followed further: instances are 12-bit positions.
    static constexpr uint32_t kMaxInstances = 4096;

    // The number of driven LEDs is neither 1 nor 3.
    static constexpr int32_t kStatusUnsupportedLedCount = -52003;

    // Copies the resource name and, when the status holds no error, loads the CMC library into
    // the manager's own wrapper (its failure stays in the status). a_PeriodMs is the pause
    // between two passes of the thread.
    cChassisLedManager(const std::string& a_ResourceName, nQZQUOBES100::tStatus* a_pStatus,
                       uint32_t a_PeriodMs = kDefaultPeriodMs);
    // The stop sequence, then the wrapper closes a session still open and unloads the library.
    ~cChassisLedManager() override;
    cChassisLedManager(const cChassisLedManager&) = delete;
    cChassisLedManager& operator=(const cChassisLedManager&) = delete;

    // Stops a thread of the manager, then finds the LEDs to drive anew through the chassis'
    // wrapper (its session open) and publishes 0xB019000 (the description's
    // "ChassisLedLabelId"), 0xB01A000 = 1 and 0xB01B000 (the mode mask) into the chassis' bag.
    // A CMC without LEDs publishes nothing and records nothing. Failures, each leaving the tags
    // unpublished: a CMC read's code, -52003 when neither 1 nor 3 LEDs are driven (the records
    // found stay), the bag's code for vendor or model, -313328 without a description database,
    // -313331 for a chassis it does not know, -313322 and -313320 for a missing or bad label id.
    void initializeLeds(IkzSysPropertyBag4* a_pBag, nQzCmcApi::iCmcApiWrapper& a_rChassisCmcApi,
                        nQZQUOBES100::tStatus* a_pStatus);

    // True when the CMC asks for the LEDs back (a release value of 2 or more) or a read through
    // the manager's wrapper failed. Reports nothing.
    bool mustReleaseLeds();

    // Writes each LED's state (2 lit, 0 off) through the manager's wrapper.
    void writeLeds(nQZQUOBES100::tStatus* a_pStatus);

    // The thread body: a pass (the release check, then writeLeds) per period until a stop, a
    // release or a CMC error; then every LED is turned off and written once more. Its errors
    // stay with the thread.
    void run() override;

    // Starts the thread; -52016 while the controller still counts one as started (also one
    // that ended by itself), until the next stop.
    void startThread(nQZQUOBES100::tStatus* a_pStatus);

    // The stop sequence: wakes and joins a thread of the manager (any the controller made), then
    // clears the stop request, the active flag and the controller's started flag and closes the
    // manager's session. Nothing when no thread was ever made.
    void stop();

    // The manager's session on its resource name; an open one is closed first.
    void openSession(nQZQUOBES100::tStatus* a_pStatus);

    // Set by run when it starts; cleared only by stop.
    bool isActive() const { return m_Active.load(); }

    const std::string& resourceName() const { return m_ResourceName; }
    nQzCmcApi::cCmcApiWrapper& cmcApi() { return m_CmcApi; }
    // The number of LEDs the CMC reported at the last setup.
    uint32_t ledCount() const { return m_LedCount; }
    // The LEDs driven, in index order; change them only while no thread runs.
    std::vector<tChassisLed>& leds() { return m_Leds; }
    const std::vector<tChassisLed>& leds() const { return m_Leds; }
    // The LED mode the host wrote last; the manager itself does not read it.
    uint32_t mode() const { return m_Mode; }
    void setMode(uint32_t a_Mode) { m_Mode = a_Mode; }

private:
    // The LED records of a setup; an error ends it.
    void findLeds(nQzCmcApi::iCmcApiWrapper& a_rCmcApi, nQZQUOBES100::tStatus* a_pStatus);
    // The label id of the chassis' PXI Express chassis driver description.
    uint32_t readLabelId(IkzSysPropertyBag4* a_pBag, nQZQUOBES100::tStatus* a_pStatus);

    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_Active{false};
    // Set by stop, so that a pause ends at once.
    qzplat::tEvent m_StopEvent{qzplat::tEventReset::kManual};
    const uint32_t m_PeriodMs;
    nQzCmcApi::cCmcApiWrapper m_CmcApi;
    std::string m_ResourceName;
    uint32_t m_LedCount = 0;
    std::vector<tChassisLed> m_Leds;
    uint32_t m_Mode = kModeOff;
};

} // namespace nQZPXISYSEXPERT_4_0_1
