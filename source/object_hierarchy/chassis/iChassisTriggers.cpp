// The trigger lines of a chassis: their state words, the checks of a written state, the changes
// in the trigger manager, and the chassis' session with it.
#include "source/object_hierarchy/chassis/iChassis.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/trigman/cTriggerManagerWrapper.h"
#include "deps/yandle/Item.h"
#include "foundation/pxidrivertools/stringutil.h"
#include "foundation/qzerr/Exception.h"

#include "platform/widefmt.h"
#include "platform/wintypes.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// iChassis.cpp has its own copy of this constant in its unnamed namespace; the two must stay
// equal, or the published bus count and the bus names would come from different attributes.
constexpr uint32_t kAttributeBusCount = 270;
// Names the resource that OpenChassis is given when the session is opened.
constexpr uint32_t kAttributeTriggerResource = 285;
// The first of three consecutive attributes; the zero-based bus index is added to it.
constexpr uint32_t kAttributeFirstBusName = 286;
// Of the session library's chassis item: the trigger-bridge description.
constexpr uint32_t kBridgeAttribute = 4098;

// Kept separately from the helper in iChassis.cpp because __FILE__ has to expand to this file for
// the recorded line to make sense.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// For example 0x20102, a route from bus 2 held by another client, gives 2, kLineRouted.
uint32_t kindOf(uint32_t a_State) {
    return a_State & kLineKindMask;
}

// The states this program can have left on a line.
bool isOwnState(uint32_t a_State) {
    // The four words are 0x201, 0x10202, 0x20202 and 0x30202.
    return a_State == kLineReservedByOwn || a_State == lineRoutedFrom(1, kLineOwnerOwn) ||
           a_State == lineRoutedFrom(2, kLineOwnerOwn) ||
           a_State == lineRoutedFrom(3, kLineOwnerOwn);
}

} // namespace

uint32_t iChassis::busFromTag(uint32_t a_Tag) {
    // The line index is masked off, so 0xB034003 gives 2. The dispatchers also use the result 0 as
    // the test for "not a line tag".
    switch (a_Tag & ~0xFFFu) {
    case kTagTriggerBus1Lines:
        return 1;
    case kTagTriggerBus2Lines:
        return 2;
    case kTagTriggerBus3Lines:
        return 3;
    default:
        return 0;
    }
}

uint32_t iChassis::sourceBusFromState(uint32_t a_State) {
    // 0x30202 gives 3. The field has four bits, so 0x40202 would give 4, which is no bus with line
    // tags and becomes 0.
    const uint32_t l_bus = (a_State & kLineSourceMask) >> 16;
    return l_bus >= 1 && l_bus <= 3 ? l_bus : 0;
}

void iChassis::refreshTriggerTag(uint32_t a_Base, uint32_t a_Tag, bool a_Locked, uint32_t a_Number,
                                 tStatus* a_pStatus) {
    // Bus names and bridges are handled before the lock is tested because they have a value for a
    // locked chassis too: an empty name and false. The tags below store nothing when it is locked.
    if (a_Base == kTagTriggerBusName) {
        refreshBusNames(a_Locked, a_pStatus);
        return;
    }
    if (a_Base == kTagTriggerBridgesPresent) {
        refreshTriggerBridges(a_Locked, a_Number, a_pStatus);
        return;
    }
    if (a_Locked) {
        record(a_pStatus, S_FALSE, __LINE__);
        return;
    }
    if (a_Base == kTagTriggerLinesPerBus) {
        setHostULongProperty(m_pBag, kTagTriggerLinesPerBus, kLinesPerBus, a_pStatus);
    } else if (a_Base == kTagStaticTriggerSettings) {
        setHostBoolProperty(m_pBag, kTagStaticTriggerSettings, m_TriggerSessionOpen.load(),
                            a_pStatus);
    } else if (!m_TriggerSessionOpen.load()) {
        // Line states are read with the session's handle, so without an open session there is
        // nothing to show.
        record(a_pStatus, E_FAIL, __LINE__);
    } else {
        refreshTriggerLines(a_Tag, a_pStatus);
    }
}

void iChassis::refreshBusNames(bool a_Locked, tStatus* a_pStatus) {
    if (a_Locked) {
        // Only the tag of the first bus is written, since the number of buses is not read for a
        // locked chassis.
        setHostStringProperty(m_pBag, kTagTriggerBusName, "", a_pStatus);
        return;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus);
    if (l_pConfigApi == nullptr) {
        return;
    }
    uint32_t l_count = 0;
    l_pConfigApi->GetAttribute(m_Item, kAttributeBusCount, l_count, a_pStatus);
    // Names exist for three segments only; the attributes after them mean something else.
    for (uint32_t l_bus = 0; l_bus < l_count && l_bus < kNamedBusCount && !a_pStatus->isError();
         ++l_bus) {
        std::string l_name;
        // Attribute and tag advance together: index 1 reads attribute 287 and stores it under
        // 0xB037001, the name of bus 2. The first failure ends the loop, and names stored before
        // it remain.
        l_pConfigApi->GetAttributeString(m_Item, kAttributeFirstBusName + l_bus, l_name, a_pStatus);
        setHostStringProperty(m_pBag, kTagTriggerBusName + l_bus, l_name.c_str(), a_pStatus);
    }
}

void iChassis::refreshTriggerBridges(bool a_Locked, uint32_t a_Number, tStatus* a_pStatus) {
    if (a_Locked) {
        setHostBoolProperty(m_pBag, kTagTriggerBridgesPresent, false, a_pStatus);
        return;
    }
    if (m_pParent == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    bool l_present = false;
    // The query has its own status so that its failure can be dropped during initialisation
    // without touching what a_pStatus already holds.
    tStatus l_query;
    try {
        if (const std::shared_ptr<qzyandle::Session> l_pSession =
                m_pParent->getYandleSession(&l_query)) {
            const qzyandle::Chassis l_chassis = l_pSession->openChassisByNumber(a_Number);
            const std::string l_bridge = l_chassis.getStringAttribute(kBridgeAttribute);
            const std::vector<qzyandle::TriggerBridge> l_bridges = l_chassis.getTriggerBridges();
            // Both are needed: a bridge description that is not empty and at least one bridge in
            // the list.
            l_present = !l_bridge.empty() && !l_bridges.empty();
        }
    } catch (const qzerr::Exception&) {
        record(&l_query, E_FAIL, __LINE__);
    } catch (const std::bad_alloc&) {
        // Recorded in a_pStatus directly, not in l_query, so that running out of memory is
        // reported even while m_Initializing is set.
        record(a_pStatus, E_OUTOFMEMORY, __LINE__);
        return;
    }
    // A chassis the session library does not know (not numbered yet, or not under that number)
    // has no bridges to show; failing its initialisation would drop it for good.
    if (l_query.isError() && m_Initializing) {
        l_query.clear();
        l_present = false;
    }
    // Outside initialize a failed query reaches the caller here.
    a_pStatus->merge(l_query);
    setHostBoolProperty(m_pBag, kTagTriggerBridgesPresent, l_present, a_pStatus);
}

void iChassis::readLineState(uint32_t a_Bus, uint32_t a_Line, uint32_t& a_rState,
                             std::string* a_pClient, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    cTriggerManagerWrapper* const l_pTriggers =
        m_pParent != nullptr ? m_pParent->getTriggerManager() : nullptr;
    if (l_pTriggers == nullptr) {
        record(a_pStatus, cTriggerManagerWrapper::kUnknownSession, __LINE__);
        return;
    }
    uint32_t l_kind = 0;
    uint32_t l_sourceBus = 0;
    uint32_t l_sourceLine = 0;
    std::string l_client;
    l_pTriggers->GetLineInformation(m_TriggerSession.load(), a_Bus, a_Line, l_kind, l_sourceBus,
                                    l_sourceLine, l_client, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pClient != nullptr) {
        *a_pClient = l_client;
    }
    // Ownership goes by client name, not by session handle, so a line reserved through an earlier
    // session under the same name is still this program's. A reserved line gives 0x201 for that
    // name and 0x101 for any other.
    const uint32_t l_owner =
        std::string_view(l_client) == kTriggerClientName ? kLineOwnerOwn : kLineOwnerOther;
    // The kinds the trigger manager reports are compared directly with the kind bits of the state
    // word: 0 free, 1 reserved, 2 routed.
    switch (l_kind) {
    case kLineFree:
        a_rState = kLineFree;
        return;
    case kLineReserved:
        a_rState = l_owner | kLineReserved;
        return;
    case kLineRouted:
        // Routes join the same line of two neighbouring segments.
        if (l_sourceLine != a_Line || l_sourceBus < 1 || l_sourceBus > 3) {
            // The state word has a field for the source bus but none for a source line, so a route
            // from a different line could not be expressed.
            record(a_pStatus, E_UNEXPECTED, __LINE__);
            return;
        }
        // A route from bus 2 held by this program becomes 0x20202.
        a_rState = lineRoutedFrom(l_sourceBus, l_owner);
        return;
    default:
        record(a_pStatus, E_UNEXPECTED, __LINE__);
        return;
    }
}

void iChassis::refreshTriggerLines(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const uint32_t l_bus = busFromTag(a_Tag);
    // Brings the count in the bag up to date before it is read back from there. This enters
    // refreshProperty again, which answers the bus count in its own switch and does not return to
    // this method.
    refreshProperty(kTagTriggerBusCount, a_pStatus);
    uint32_t l_count = 0;
    getHostULongProperty(m_pBag, kTagTriggerBusCount, l_count, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_bus == 0) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    if (l_bus > l_count || (a_Tag & 0xFFFu) >= kLinesPerBus) {
        // A bus or line the chassis does not have is recorded as S_FALSE, and no state is stored
        // for it.
        record(a_pStatus, S_FALSE, __LINE__);
        return;
    }
    const uint32_t l_base = a_Tag & ~0xFFFu;
    // Asking for one line refreshes its whole bus: 0xB033005 stores 0xB033000 to 0xB033007.
    for (uint32_t l_line = 0; l_line < kLinesPerBus; ++l_line) {
        uint32_t l_state = 0;
        tStatus l_read;
        readLineState(l_bus, l_line, l_state, nullptr, &l_read);
        if (l_read.isError()) {
            // Whatever code the read gave, the caller gets E_FAIL. Lines before the failed one are
            // already stored.
            record(a_pStatus, E_FAIL, __LINE__);
            return;
        }
        setHostULongProperty(m_pBag, l_base + l_line, l_state, a_pStatus);
    }
}

void iChassis::formatTriggerConflict(uint32_t a_Bus, uint32_t a_Line, uint32_t a_State,
                                     const std::string& a_rClient, std::u16string& a_rMessage,
                                     tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::u16string l_client;
    nQzPxiDriverTools_1_0::utf8ToWide(a_rClient.c_str(), l_client,
                                      nQzPxiDriverTools_1_0::kEncodingUtf8, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        // The inserted word brings its own trailing space, giving for example "existing
        // reservation at Bus:2, Line: 3". Every kind other than reserved reads as "route", which
        // validateLineState relies on when it passes source bits alone, such as 0x20000, whose
        // kind is 0.
        a_rMessage =
            qzplat::formatWide("One or more of the requested trigger routes or reservations is in "
                               "conflict with existing %sat Bus:%u, Line: %u, by client: ",
                               kindOf(a_State) == kLineReserved ? "reservation " : "route ", a_Bus,
                               a_Line) +
            l_client + u".";
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void iChassis::validateLineState(uint32_t a_Bus, uint32_t a_Line, uint32_t a_NewState,
                                 std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_current = 0;
    std::string l_client;
    readLineState(a_Bus, a_Line, l_current, &l_client, a_pStatus);
    if (a_pStatus->isError()) {
        // The read's own code is cleared first, so that the host gets KZ_E_INVALID_VALUE for a
        // refused write whatever the cause.
        a_pStatus->clear();
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    // A line reserved by another client is 0x101; its owner bits, 0x100, are not 0x200, so it is
    // protected and the message names the holder. Free lines and this program's own lines go on.
    if (l_current != kLineFree && (l_current & kLineOwnerMask) != kLineOwnerOwn) {
        formatTriggerConflict(a_Bus, a_Line, l_current, l_client, a_rMessage, a_pStatus);
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    // A route takes the same line of its source segment, which must not lead back here.
    uint32_t l_sourceBits = 0;
    std::string l_sourceClient;
    if (kindOf(a_NewState) == kLineRouted) {
        uint32_t l_source = 0;
        tStatus l_read;
        readLineState(sourceBusFromState(a_NewState), a_Line, l_source, &l_sourceClient, &l_read);
        if (l_read.isError()) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
            return;
        }
        l_sourceBits = l_source & kLineSourceMask;
    }
    // The whole word is compared, so a state that names another client as owner, such as 0x101,
    // falls to the default and is refused.
    switch (a_NewState) {
    case kLineFree:
    case kLineReservedByOwn:
        return;
    case lineRoutedFrom(1, kLineOwnerOwn):
    case lineRoutedFrom(3, kLineOwnerOwn):
        // Bus 2 is the middle segment: only it takes a route from bus 1 or 3.
        if (a_Bus != 2) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        } else if (l_sourceBits == 2u << 16) {
            formatTriggerConflict(sourceBusFromState(a_NewState), a_Line, l_sourceBits,
                                  l_sourceClient, a_rMessage, a_pStatus);
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
        return;
    // Buses 1 and 3 can take a route only from bus 2. For bus 1 a source line that is itself
    // routed from bus 3 passes, making the chain 3 to 2 to 1; one routed from bus 1 would lead
    // back and is refused.
    case lineRoutedFrom(2, kLineOwnerOwn):
        if (a_Bus == 2) {
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        } else if ((a_Bus == 1 && l_sourceBits == 1u << 16) ||
                   (a_Bus == 3 && l_sourceBits == 3u << 16)) {
            formatTriggerConflict(2, a_Line, l_sourceBits, l_sourceClient, a_rMessage, a_pStatus);
            record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        }
        return;
    default:
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
}

void iChassis::commitLineState(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, tStatus* a_pStatus) {
    if (!m_TriggerSessionOpen.load()) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    const uint32_t l_bus = busFromTag(a_Tag);
    const uint32_t l_line = a_Tag & 0xFFFu;
    uint32_t l_new = 0;
    getHostULongProperty(a_pWritten, a_Tag, l_new, a_pStatus);
    // What the line holds now, not what this bag last showed: the bag may never have been
    // refreshed, or another session of this client may have changed the line since.
    uint32_t l_old = 0;
    readLineState(l_bus, l_line, l_old, nullptr, a_pStatus);
    if (a_pStatus->isError() || l_old == l_new) {
        return;
    }
    // No null test is needed: readLineState has just used the same parent and manager, and records
    // an error when either is missing.
    cTriggerManagerWrapper* const l_pTriggers = m_pParent->getTriggerManager();
    const uint64_t l_session = m_TriggerSession.load();
    if (l_old != kLineFree) {
        // The line may have been taken by another client between the validation and this commit;
        // such a line is left alone.
        if (!isOwnState(l_old)) {
            record(a_pStatus, E_UNEXPECTED, __LINE__);
            return;
        }
        if (kindOf(l_old) == kLineRouted) {
            // The route has to go before the reservation. From 0x10202 to free, this clears the
            // route and the next step releases the line; from 0x10202 to 0x201, clearing the route
            // is all that is needed.
            l_pTriggers->ClearRoute(l_session, l_bus, l_line, a_pStatus);
        }
        if (l_new == kLineFree) {
            l_pTriggers->SetReservation(l_session, l_bus, l_line, 0, a_pStatus);
            return;
        }
        // A cleared route leaves the line reserved.
        if (kindOf(l_new) != kLineRouted) {
            return;
        }
    } else {
        if (kindOf(l_new) != kLineReserved && kindOf(l_new) != kLineRouted) {
            return;
        }
        l_pTriggers->SetReservation(l_session, l_bus, l_line, 1, a_pStatus);
        if (kindOf(l_new) == kLineReserved) {
            return;
        }
    }
    // Reached from a free line just reserved, from a line that was only reserved, and from a
    // cleared route that is to get a new source. Source and destination use the same line number.
    l_pTriggers->SetRoute(l_session, sourceBusFromState(l_new), l_line, l_bus, l_line, a_pStatus);
}

void iChassis::commitStaticTriggerSettings(IkzSysPropertyBag4* a_pWritten, tStatus* a_pStatus) {
    bool l_enable = false;
    getHostBoolProperty(a_pWritten, kTagStaticTriggerSettings, l_enable, a_pStatus);
    // A value that cannot be read leaves the session as it is.
    if (a_pStatus->isError()) {
        return;
    }
    if (!l_enable) {
        closeTriggerSession();
        return;
    }
    // Enabling a session that is already open keeps it, and with it the handle the line calls use.
    if (!m_TriggerSessionOpen.load()) {
        std::string l_resource;
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = configApi(a_pStatus)) {
            l_pConfigApi->GetAttributeString(m_Item, kAttributeTriggerResource, l_resource,
                                             a_pStatus);
        }
        cTriggerManagerWrapper* const l_pTriggers =
            m_pParent != nullptr ? m_pParent->getTriggerManager() : nullptr;
        if (l_pTriggers == nullptr) {
            record(a_pStatus, E_POINTER, __LINE__);
        } else {
            cTriggerManagerWrapper::tHandle l_session = cTriggerManagerWrapper::kNoSession;
            l_pTriggers->OpenChassis(l_resource, kTriggerClientName, l_session, a_pStatus);
            if (!a_pStatus->isError()) {
                // The handle is stored before the flag below turns true, so a thread that sees the
                // flag set by this opening also finds the handle.
                m_TriggerSession = l_session;
            }
        }
    }
    m_TriggerSessionOpen = !a_pStatus->isError();
}

void iChassis::closeTriggerSession() {
    // The exchange takes the handle out in one step, so of two callers only one gets it and closes
    // it; the other sees 0. That lets commit, uninitialize and the destructor all call this
    // method.
    const uint64_t l_session = m_TriggerSession.exchange(0);
    cTriggerManagerWrapper* const l_pTriggers =
        m_pParent != nullptr ? m_pParent->getTriggerManager() : nullptr;
    if (l_session != 0 && l_pTriggers != nullptr) {
        l_pTriggers->CloseChassis(l_session);
    }
    // Cleared even when there was no handle or no trigger manager, so line tags are refused until
    // a new session is opened.
    m_TriggerSessionOpen = false;
}

} // namespace nQZPXISYSEXPERT_4_0_1
