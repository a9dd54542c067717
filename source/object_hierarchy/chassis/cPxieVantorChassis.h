// The PXI Express chassis whose chassis-management controller (CMC) is of the Vantor family
// (family 4 of the chassis description): on top of every CMC chassis it publishes cooling
// profiles and their capabilities, fan-speed settings, user overrides, per-instance readings of
// further CMC families, an extended configuration block with its digest, the two chassis-link
// ports and the identification LEDs, and it takes the host's settings of them.
//
// Properties: cPxieVantorChassis.cpp; settings: cPxieVantorChassisSettings.cpp; self-test, reset
// and the configuration digest: cPxieVantorChassisDiagnostics.cpp.
//
// Every CMC access goes through the shared session of the CMC base (acquire, then cmcApi());
// self-test and reset use CMC sessions of their own, the LEDs the LED manager's.
#pragma once

#include "source/features/leds/cChassisLedManager.h"
#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxieVantorChassis : public iCmcApiChassis {
public:
    // The factory of code 4: an item with kind flag 0x02 whose family is 4. A chassis whose CMC
    // cannot be reached is declined (-52006), so that a later code takes it.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The CMC chassis (its session open for the constructing thread, which initialize releases),
    // then the LED manager on the chassis' resource name; a_LedPeriodMs is the LED thread's
    // pause between two passes.
    cPxieVantorChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus,
                       uint32_t a_LedPeriodMs = cChassisLedManager::kDefaultPeriodMs);
    // Stops the LED manager's thread and releases the manager.
    ~cPxieVantorChassis() override;

    // The CMC chassis, then the Vantor tags of initialisation; always ends with the release of
    // the session.
    void initialize(tStatus* a_pStatus) override;
    // The Vantor tags; any other tag goes to the CMC chassis.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The CMC chassis' live tags and the Vantor ones.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // Checks a written Vantor setting against the capabilities and the CMC's state; writes
    // nothing. 0x8004037F (with a message where there is one) refuses the value.
    void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                          std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // The CMC chassis' apply, in which the text of 0x106D000 reaches the CMC once, before the
    // other values of the calibration block.
    void applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags, bool& a_rFlag,
                         tStatus* a_pStatus) override;
    // Writes an accepted Vantor setting to the CMC in its encoding.
    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override;
    // The chassis' tags, then the five port tags.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;

    // Type 0 only: the CMC's own self-test on a session of its own; a failure gives E_FAIL and
    // the message its result code stands for.
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Type 1 only: the CMC's device reset on a session of its own; a_rFlag stays false.
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;

    // Whether the CMC has the extended configuration block (attribute 0x20000856 not 0). Works
    // on a status of its own and answers false for any failure.
    virtual bool supportsExtendedConfiguration();
    // The 43 characters of the unpadded Base64 SHA-256 of the extended configuration block;
    // a_rDigest is changed only on success.
    virtual void computeConfigurationDigest(std::string& a_rDigest, tStatus* a_pStatus);

    cChassisLedManager* getLedManager() const { return m_LedManager.get(); }
    uint32_t getCoolingCapabilities() const { return m_CoolingCapabilities; }
    uint32_t getOverrideCapabilities() const { return m_OverrideCapabilities; }

private:
    // Refresh handlers; each returns false for a tag it does not own.
    bool refreshListTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus);
    bool refreshCountGroupTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus);
    bool refreshCoolingTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus);
    bool refreshExtendedTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus);
    bool refreshLedTag(uint32_t a_Tag, tStatus* a_pStatus);
    bool refreshPortTag(uint32_t a_Base, uint32_t a_Position, tStatus* a_pStatus);
    void refreshAuxiliaryTag(uint32_t a_Base, tStatus* a_pStatus);
    void refreshOverrideSetting(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshOverrideCapability(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshOverrideMode(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshPortLinkCount(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshPortLinks(uint32_t a_Base, tStatus* a_pStatus);

    // v(x): the unsigned CMC attribute of the instance, on the shared session.
    uint32_t readCmc(uint32_t a_Attribute, uint32_t a_Instance, tStatus* a_pStatus);
    // The present instances of a family of the CMC base, or the auxiliary one.
    tIndexList presentInstances(uint32_t a_CountAttribute, tStatus* a_pStatus);

    // Settings.
    void validateCoolingProfile(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                uint32_t a_Position, tStatus* a_pStatus);
    void validateOverride(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                          std::u16string& a_rMessage, tStatus* a_pStatus);
    void validateFanSpeed(IkzSysPropertyBag4* a_pWritten, uint32_t a_Position,
                          std::u16string& a_rMessage, tStatus* a_pStatus);
    void validateLedMode(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);
    // Refreshes a capability tag and reads it back from the own bag (absent: 0x80040371).
    void refreshCapability(uint32_t a_Tag, uint32_t& a_rValue, tStatus* a_pStatus);
    void validateExtendedTag(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                             std::u16string& a_rMessage, tStatus* a_pStatus);
    void validateListPosition(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                              tStatus* a_pStatus);
    // Whether a_Tag is a Vantor setting that validateProperty and commitProperty handle.
    static bool isVantorSetting(uint32_t a_Base);
    void commitPlainSetting(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                            tStatus* a_pStatus);
    void commitOverrideSetting(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag, tStatus* a_pStatus);
    void commitOverrideMode(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag, tStatus* a_pStatus);
    void commitOverrideEnable(IkzSysPropertyBag4* a_pWritten, bool& a_rFlag, tStatus* a_pStatus);
    void commitKeepSessionOpen(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);
    void commitCalibrationBlock(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base,
                                tStatus* a_pStatus);
    void commitListValue(IkzSysPropertyBag4* a_pWritten, uint32_t a_Base, uint32_t a_Position,
                         tStatus* a_pStatus);
    void commitLedMode(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);

    // Read once at initialize; the CMC's cooling-profile codes and the user-override bits.
    uint32_t m_CoolingCapabilities = 0;
    uint32_t m_OverrideCapabilities = 0;
    // The instances of the CMC group 0x1A0, filled on first use under the session lock.
    tIndexList m_AuxiliaryInstances;
    std::shared_ptr<cChassisLedManager> m_LedManager;
    // Within one apply: whether the text of 0x106D000 has reached the CMC.
    bool m_CalibrationTextSent = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
