// The base of every chassis object: the properties all chassis share (the chassis number and the
// names made from it, the trigger bus count, the static flags), the writing of a new chassis
// number, and the trigger lines of the chassis with the reservations and routes this program
// holds on them in the PXISA trigger manager.
//
// A chassis whose item has attribute 266 set has its trigger configuration locked: it answers
// its number as 0 in the names, 0 for the flags and the bus count, and handles no trigger tag.
//
// The lines are held through one trigger-manager session per chassis, opened under the client
// name kTriggerClientName when the host sets 0xB036000 and closed when it clears it or at
// uninitialize. Lines that client holds are this program's and may be changed; lines other
// clients hold are shown and protected. The state words are always read back from the trigger
// manager, where the holdings outlast the object.
#pragma once

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/iObject.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// Tags of every chassis.
inline constexpr uint32_t kTagChassisName = kTagSubclassRefresh; // "PXIChassis<number>"
inline constexpr uint32_t kTagChassisAlias = kTagLinkName;       // "PXI<number>"
inline constexpr uint32_t kTagChassisFlags = 0x100C000;
inline constexpr uint32_t kTagTriggerBusCount = 0xB003000;
inline constexpr uint32_t kTagChassisStaticFlag = 0xB005000;
// The trigger model; the low 12 bits of a line tag are the line, of a bus-name tag the bus - 1.
inline constexpr uint32_t kTagTriggerLinesPerBus = 0xB032000;
inline constexpr uint32_t kTagTriggerBus1Lines = 0xB033000;
inline constexpr uint32_t kTagTriggerBus2Lines = 0xB034000;
inline constexpr uint32_t kTagTriggerBus3Lines = 0xB035000;
inline constexpr uint32_t kTagStaticTriggerSettings = 0xB036000;
inline constexpr uint32_t kTagTriggerBusName = 0xB037000;
inline constexpr uint32_t kTagTriggerBridgesPresent = 0xB038000;

// The client name of every chassis' trigger session, by which this program's lines are known.
inline constexpr char kTriggerClientName[] = "QZ Static Trigger Settings";

// State words of a trigger line: the kind in bits 0-3, the holder in bits 8-11 (when not
// free), the source bus of a route in bits 16-19.
inline constexpr uint32_t kLineKindMask = 0xF;
inline constexpr uint32_t kLineOwnerMask = 0xF00;
inline constexpr uint32_t kLineSourceMask = 0xF0000;
inline constexpr uint32_t kLineFree = 0;
inline constexpr uint32_t kLineReserved = 1;
inline constexpr uint32_t kLineRouted = 2;
inline constexpr uint32_t kLineOwnerOther = 0x100;
inline constexpr uint32_t kLineOwnerOwn = 0x200;
inline constexpr uint32_t kLineReservedByOther = kLineOwnerOther | kLineReserved; // 0x101
inline constexpr uint32_t kLineReservedByOwn = kLineOwnerOwn | kLineReserved;     // 0x201
// The state word of a line routed from the same line of a_Bus by the owner (kLineOwnerOther or
// kLineOwnerOwn).
constexpr uint32_t lineRoutedFrom(uint32_t a_Bus, uint32_t a_Owner) {
    return a_Bus << 16 | a_Owner | kLineRouted;
}

inline constexpr uint32_t kLinesPerBus = 8;
// Only three bus segments have names (attributes 286 to 288).
inline constexpr uint32_t kNamedBusCount = 3;

class iChassis : public iObject {
public:
    iChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    // Closes a trigger session the owner left open.
    ~iChassis() override;

    // The base's initialize, then the constant tags, 0xB005000 from attribute 265, the bridges
    // tag 0xB038000 and the bus names.
    void initialize(tStatus* a_pStatus) override;
    // Closes the trigger session, then the base teardown.
    void uninitialize() override;
    // The base's refresh, under the property lock for the whole list.
    void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) override;
    // Reads the lock and the chassis number first (an absent number is 0), then answers the
    // chassis tags and the trigger tags; any other tag goes to the base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The chassis number (0xB004000), the line states and 0xB036000; any other tag goes to the
    // base.
    void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                          std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Writes a new chassis number and asks for a re-run; changes the lines in the trigger
    // manager; opens or closes the trigger session. a_rFlag is false for these.
    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override;
    // The base's tags, then the alias, the flags and the bus count.
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    // Whether the item's attribute 266 is set (a failed read counts as not set); without a
    // configuration API -313041.
    virtual bool isTriggerConfigLocked(tStatus* a_pStatus);

    // "PXIChassis<number>".
    static std::u16string formatChassisName(uint32_t a_Number);
    // The bus of a line tag (1 to 3), 0 for any other tag.
    static uint32_t busFromTag(uint32_t a_Tag);
    // The source bus (1 to 3) of a state word, 0 for any other source bits.
    static uint32_t sourceBusFromState(uint32_t a_State);

    // The line's state word from the trigger manager, and the holder's client name when
    // a_pClient is given; nothing written on failure (-3 for a session the facade does not
    // know, 0x8000FFFF for an answer that fits no state word).
    void readLineState(uint32_t a_Bus, uint32_t a_Line, uint32_t& a_rState, std::string* a_pClient,
                       tStatus* a_pStatus);
    // Stores the state words of the eight lines of the tag's bus; 1 for a bus beyond the bus
    // count or a line index of 8 or more, E_FAIL for a line that cannot be read.
    void refreshTriggerLines(uint32_t a_Tag, tStatus* a_pStatus);
    // Whether the line may take the new state word: 0x8004037F when not, with the conflict
    // message when another client holds a line in the way.
    void validateLineState(uint32_t a_Bus, uint32_t a_Line, uint32_t a_NewState,
                           std::u16string& a_rMessage, tStatus* a_pStatus);
    // The message of a line another client holds; a client name that cannot be widened
    // records the conversion's code and leaves the message as it was.
    static void formatTriggerConflict(uint32_t a_Bus, uint32_t a_Line, uint32_t a_State,
                                      const std::string& a_rClient, std::u16string& a_rMessage,
                                      tStatus* a_pStatus);
    // Closes the session when one is open, then clears the handle and the flag.
    void closeTriggerSession();

    // Every chassis class publishes its own category.
    void initializeCategory(tStatus* a_pStatus) override = 0;

    uint64_t getTriggerSession() const { return m_TriggerSession.load(); }
    bool isTriggerSessionOpen() const { return m_TriggerSessionOpen.load(); }

protected:
    // Refuses (0x80040380, with the message) unless the local system's active resource manager
    // is the maker's; a name that cannot be read refuses too.
    void checkActiveResourceManager(std::u16string& a_rMessage, tStatus* a_pStatus);
    // The parent's configuration API, or null with -313041.
    nQzPxiCfgWrapper::cCfgApiWrapper* configApi(tStatus* a_pStatus);

    // The chassis' session with the trigger manager, 0 when none is open.
    std::atomic<uint64_t> m_TriggerSession{0};
    // True while the session this chassis opened is usable.
    std::atomic<bool> m_TriggerSessionOpen{false};

private:
    // The item's number attribute 260; an absent attribute is 0.
    uint32_t readChassisNumber(tStatus* a_pStatus);
    void refreshTriggerTag(uint32_t a_Base, uint32_t a_Tag, bool a_Locked, uint32_t a_Number,
                           tStatus* a_pStatus);
    void refreshBusNames(bool a_Locked, tStatus* a_pStatus);
    void refreshTriggerBridges(bool a_Locked, uint32_t a_Number, tStatus* a_pStatus);
    void validateChassisNumber(IkzSysPropertyBag4* a_pWritten, std::u16string& a_rMessage,
                               tStatus* a_pStatus);
    void commitChassisNumber(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);
    void commitLineState(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, tStatus* a_pStatus);
    void commitStaticTriggerSettings(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus);
    // Set under the property lock while initialize refreshes the bridges tag: a chassis the
    // session library does not know then shows false instead of failing its initialisation.
    bool m_Initializing = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
