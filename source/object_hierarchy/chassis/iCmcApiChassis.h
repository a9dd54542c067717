// The base of every PXI Express chassis with a chassis-management controller (CMC): the one
// shared CMC session of the chassis and its batches, the lists of present sensors and fans, the
// properties every CMC chassis publishes, its firmware update and its self-test.
//
// The CMC is named by the chassis' system-module descriptor (configuration attribute 276). The
// shared session is used by whole host requests:
//
//     acquireCmcSession(0, a_pStatus);          // opens the session when none is open
//     cmcApi().GetAttributeU32(l_id, 0, l_value, a_pStatus);
//     ...
//     releaseCmcSession(a_pStatus);             // at the end of the request
//
// A thread takes part in the session from its first acquire to its release, and the session
// closes when no thread takes part any more (unless it is held open). Every call on the shared
// wrapper runs under the session lock, so that no release closes it under another thread's
// call; cmcApi() is that locking forwarder. A batch (acquire with kStartBatch) is ended, committed
// or reverted, only by the release of the thread that started it.
//
// The firmware operations and the self-test use wrappers of their own, one per call, and never
// the shared session.
//
// Lock order: the property lock, then the session lock; the bag is never written under the
// session lock.
#pragma once

#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/chassis/cPxieChassis.h"
#include "source/object_hierarchy/iDiagnostic.h"

#include "deps/cmcapi/cCmcApiWrapper.h"
#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tStatus.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

// Tags of the CMC chassis.
inline constexpr uint32_t kTagFirmwareVersion = 0x102F000;
inline constexpr uint32_t kTagFirmwareStatus = 0x1073000;
inline constexpr uint32_t kTagCmcPresent = 0xB00A000;
inline constexpr uint32_t kTagSelfTestCapable = 0x1086000;
inline constexpr uint32_t kTagResetCapable = 0x1085000;

// CMC attributes the base reads and writes (bits 28-31: the value type).
inline constexpr uint32_t kCmcFirmwareVersion = 0x10000708;
inline constexpr uint32_t kCmcPendingUpdateAction = 0x20000709;
inline constexpr uint32_t kCmcFanCount = 0x20000200;
inline constexpr uint32_t kCmcVoltageSensorCount = 0x20000100;
inline constexpr uint32_t kCmcTemperatureSensorCount = 0x20000000;

// What the CMC reports for an attribute it does not have.
inline constexpr int32_t kCmcAttributeNotSupported = kQzCmcApiErrNotSupported;
// Answered for a CMC without a firmware-version attribute.
inline constexpr const char* kDefaultCmcFirmwareVersion = "1.0.0f0";
// Instances and positions a loop over a CMC count visits at most: a tag's position has 12 bits.
inline constexpr uint32_t kMaxCmcInstances = 4096;

// Value publications of publishIndexedAttribute.
enum tCmcPublication : uint32_t {
    kPublishText = 1,
    kPublishUnsigned = 2,
    kPublishSigned = 3,
    kPublishSigned64AsDouble = 4,
    kPublishDouble = 5,
    kPublishBoolean = 7
};

class iCmcApiChassis : public cPxieChassis, public iDiagnostic, public cFirmwareUpdate {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tIndexList = std::vector<uint32_t>;

    // Flags of acquireCmcSession.
    static constexpr uint32_t kStartBatch = 1;

    // The chassis-management family of the item's chassis description ("QZChassisArch" of
    // section "Chassis"), 0 when there is no database, no description or no key. Works on a
    // status of its own.
    static uint32_t readChassisFamily(cPxiSystemCache* a_pParent, uint64_t a_Item);

    // Does not release the session: the wrapper closes one still open, and an open batch is
    // dropped with it.
    ~iCmcApiChassis() override;

    // The CMC properties on top of the PXI Express chassis; the session stays open for the
    // derived class, which releases it at the end of its initialize.
    void initialize(tStatus* a_pStatus) override;
    // Each ends the request with releaseCmcSession.
    void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) override;
    void setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                       std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // 0x106D000 is committed first.
    void applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags, bool& a_rFlag,
                         tStatus* a_pStatus) override;
    // The firmware tags, then (with a CMC that reports sensors) the sensor tags, then the PXI
    // Express chassis.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;

    // Type 0 only: the chassis EEPROM's checksum, then a CMC session opened and closed. Every
    // failure gives E_FAIL with the one message for the user.
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // E_NOTIMPL for every type.
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;

    // One image section to the CMC; remembers the largest pending action the CMC reports.
    void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                      const std::string& a_Target, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;
    void getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress, std::u16string& a_rMessage,
                         tStatus* a_pStatus) override;
    // Stores the package version in the CMC and sets the final state by the pending action.
    void onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) override;
    // The installed version against the package's: older refused, equal warning 1 unless
    // forced.
    void checkVersion(bool a_Force, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;

    // Opens the shared session when none is open and makes the calling thread take part in it;
    // with kStartBatch, starts a batch when none is open.
    void acquireCmcSession(uint32_t a_Flags, tStatus* a_pStatus);
    // Whatever the status holds: ends the calling thread's batch (committed, or reverted when
    // the status holds an error, keeping that error), ends the thread's part, and closes the
    // session when no thread takes part any more and it is not held open.
    void releaseCmcSession(tStatus* a_pStatus);

    const std::string& getResourceName() const { return m_ResourceName; }
    bool isCmcPresent() const { return m_CmcPresent.load(); }

protected:
    // Reads the resource name, loads the CMC library and acquires the session for the
    // constructing thread, whose initialize releases it. Any failure stays in the status.
    iCmcApiChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);

    // The shared wrapper: every call under the session lock. OpenSession and Close do nothing:
    // the session is acquireCmcSession's and releaseCmcSession's.
    nQzCmcApi::iCmcApiWrapper& cmcApi() { return m_LockedCmcApi; }

    // While set, no release closes the session (a Vantor chassis holding it open).
    void setKeepSessionOpen(bool a_Keep);
    bool isKeepSessionOpen() const { return m_KeepSessionOpen.load(); }
    // Whether the calling thread takes part in the shared session (acquired, not yet released).
    bool isCmcSessionParticipant();

    // Fills an empty list, once, with the instances whose presence attribute reads 1, of the
    // first count (at most 4096) instances; a list that stays empty is read again next time.
    // Runs under the session lock.
    void getPresentIndices(uint32_t a_CountAttribute, uint32_t a_PresenceAttribute,
                           tIndexList& a_rList, tStatus* a_pStatus);

    // The present instances of a list, filled on first use, copied out under the session lock.
    tIndexList presentIndices(uint32_t a_CountAttribute, uint32_t a_PresenceAttribute,
                              tIndexList& a_rList, tStatus* a_pStatus);
    // The same for the base's families, named by their count attribute (0x20000000 temperature
    // sensors, 0x20000100 voltage sensors, 0x20000200 fans); an empty list for another.
    tIndexList presentFamilyIndices(uint32_t a_CountAttribute, tStatus* a_pStatus);

    // Reads the attribute of the instance and publishes it under base + position.
    void publishIndexedAttribute(uint32_t a_Attribute, uint32_t a_Instance, uint32_t a_BaseTag,
                                 uint32_t a_Position, uint32_t a_Kind, tStatus* a_pStatus);
    // publishIndexedAttribute for every position of the list (at most 4096), each on a status
    // of its own merged into the caller's.
    void publishIndexedList(uint32_t a_Attribute, uint32_t a_BaseTag, const tIndexList& a_rList,
                            uint32_t a_Kind, tStatus* a_pStatus);
    // The same over the instances 0 to a_Count - 1.
    void publishIndexedRange(uint32_t a_Attribute, uint32_t a_BaseTag, uint32_t a_Count,
                             uint32_t a_Kind, tStatus* a_pStatus);

    // The port tables of initialize; each stops at an untranslatable code (0x8004037F) or a
    // failed read, leaving the tags it wrote.
    void initializePortCount(tStatus* a_pStatus);
    void initializePortWidthsAndSpeeds(tStatus* a_pStatus);
    void initializePortTableC(tStatus* a_pStatus);
    void initializePortTableD(tStatus* a_pStatus);

    // The two tag handlers behind refreshProperty; each returns at once when a_rHandled is set
    // and sets it when it takes the tag.
    void refreshCmcProperty(uint32_t a_Tag, bool& a_rHandled, tStatus* a_pStatus);
    void refreshSensorProperty(uint32_t a_Tag, bool& a_rHandled, tStatus* a_pStatus);

private:
    // Forwards each call to the shared wrapper under the session lock.
    class tLockedCmcApi final : public nQzCmcApi::iCmcApiWrapper {
    public:
        explicit tLockedCmcApi(iCmcApiChassis& a_rOwner) : m_rOwner(a_rOwner) {}

        void OpenSession(const char* a_pResourceName, tStatus* a_pStatus) override;
        void Close() override;
        void GetAttributeString(uint32_t a_AttributeId, uint32_t a_Index, std::string& a_rValue,
                                tStatus* a_pStatus) override;
        void SetAttributeString(uint32_t a_AttributeId, uint32_t a_Index,
                                const std::string& a_Value, tStatus* a_pStatus) override;
        void GetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double& a_rValue,
                             tStatus* a_pStatus) override;
        void SetAttributeD64(uint32_t a_AttributeId, uint32_t a_Index, double a_Value,
                             tStatus* a_pStatus) override;
        void GetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t& a_rValue,
                             tStatus* a_pStatus) override;
        void SetAttributeU32(uint32_t a_AttributeId, uint32_t a_Index, uint32_t a_Value,
                             tStatus* a_pStatus) override;
        void GetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t& a_rValue,
                             tStatus* a_pStatus) override;
        void SetAttributeI64(uint32_t a_AttributeId, uint32_t a_Index, int64_t a_Value,
                             tStatus* a_pStatus) override;
        void GetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t& a_rValue,
                             tStatus* a_pStatus) override;
        void SetAttributeU64(uint32_t a_AttributeId, uint32_t a_Index, uint64_t a_Value,
                             tStatus* a_pStatus) override;
        void StartBatchUpdate(tStatus* a_pStatus) override;
        void RevertBatchUpdate(tStatus* a_pStatus) override;
        void CommitBatchUpdate(tStatus* a_pStatus) override;
        void FirmwareUpdate(const uint8_t* a_pImage, uint32_t a_ByteCount, uint32_t a_Value,
                            uint32_t a_Force, tStatus* a_pStatus) override;
        void PerformSelfTest(uint32_t a_TestType, uint32_t& a_rResult, tStatus* a_pStatus) override;
        void PerformDeviceReset(tStatus* a_pStatus) override;
        void Raw(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
                 tStatus* a_pStatus) override;
        void ReadMemory(uint32_t a_Value1, uint32_t a_Value2, uint32_t a_Value3, uint8_t* a_pData,
                        tStatus* a_pStatus) override;
        bool IsOpen(tStatus* a_pStatus) override;

    private:
        // The call on the owner's wrapper under its session lock; -52003 without a wrapper.
        template <class tCall> void forward(tStatus* a_pStatus, tCall a_Call);

        iCmcApiChassis& m_rOwner;
    };

    // Ends the request: releaseCmcSession at the end of the scope, also when an exception
    // passes.
    class tRequestScope;

    // The three count reads of initialize, on a status of their own: whether the CMC reports a
    // fan, a voltage or a temperature sensor, and whether the reads succeeded.
    bool readCmcPresence(bool& a_rPresent);
    // 0x1073000 from the installed version, the catalogue's minimum and 0xBF00000/0xBF01000.
    void refreshFirmwareStatus(tStatus* a_pStatus);
    // The pending action's final state and message; false for an action the table lacks.
    static bool finalUpdateState(uint32_t a_Action, int32_t& a_rState, std::u16string& a_rMessage,
                                 tStatus* a_pStatus);
    // The update state that a failed section's CMC code sets.
    void failUpdate(int32_t a_CmcCode);

    std::atomic<bool> m_KeepSessionOpen{false};
    std::string m_ResourceName;
    std::shared_ptr<nQzCmcApi::cCmcApiWrapper> m_pCmcApi;
    tLockedCmcApi m_LockedCmcApi{*this};
    tIndexList m_VoltageSensorIndices;
    tIndexList m_TemperatureSensorIndices;
    tIndexList m_FanIndices;
    // Guarded by m_SessionLock, as are the shared wrapper's calls and the index lists.
    bool m_BatchActive = false;
    uint32_t m_BatchThread = 0;
    std::vector<uint32_t> m_SessionThreads;
    nQZQUOBE000::tFastMutex m_SessionLock;
    std::atomic<bool> m_CmcPresent{false};
    // Written by the update thread only; atomic for the host's reads of a later update.
    std::atomic<uint32_t> m_PendingUpdateAction{0};
};

// Translations of CMC values into host values.
namespace cmcTranslation {
// Port tables A to D and the port count; false for a code the table lacks.
bool portTableA(uint32_t a_Code, int32_t& a_rValue);
bool portTableB(uint32_t a_Code, int32_t& a_rValue);
bool portTableC(uint32_t a_Code, int32_t& a_rValue);
bool portTableD(uint32_t a_Code, int32_t& a_rValue);
bool portCount(uint32_t a_Code, int32_t& a_rValue);
// Publication kind 2 of a read value (a_BaseTag: where it is published).
uint32_t unsignedValue(uint32_t a_Attribute, uint32_t a_BaseTag, uint32_t a_Raw);
// Publication kind 3 of a read value.
int32_t signedValue(uint32_t a_Attribute, uint32_t a_Raw);
// Publication kind 5 of a read value (NaN stays NaN).
double doubleValue(uint32_t a_Attribute, double a_Raw);
} // namespace cmcTranslation

} // namespace nQZPXISYSEXPERT_4_0_1
