// The simulated PCI bridge library "qzpcibrd.dll" (entry points: qzpcibrd.h).
//
// Machine section "qzpcibrd.dll":
//   "attributes"  "rootBuses": bytes, the root bus numbers in order. Without it the root buses
//                 are the buses of bridges that no bridge leads to, in ascending order.
//   "items"       the PCI bridges. A bridge's reference is its item handle, which must fit in
//                 32 bits (items with larger handles are no bridges). Named values:
//                   "bus", "device", "function"   u32 (bus 0..255, device 0..31, function
//                                                 0..7), the bridge's own address
//                   "secondaryBus"                u32 0..255, the bus behind the bridge
//                   "vendorId", "deviceId", "subsystemVendorId", "subsystemId"   u32 0..0xFFFF
//                   "slotPath"                    text, the slot path ("MR00:08,1C")
//                   "eeprom"                      bytes, the EEPROM's content
//                   "eepromSize"                  u32, optional: the largest image it takes
//                   "eepromWrites"                u32, kept by the simulator: images written
//                 and u32 attributes by id ("0x20000300": 5).
// Relations come from the bus numbers alone ("parent" is not read): a bridge's children are the
// bridges whose "bus" is its "secondaryBus"; its parent, the bridge whose "secondaryBus" is its
// "bus"; the parent bridge of a bus, the bridge whose "secondaryBus" it is. Lists are in machine
// order. Slot paths compare by value (root and elements), so "0:8" finds "MR00:08";
// GetBridgeSlotPath answers the canonical text form "MR%02X:" with "%02X" elements and commas.
//
// Sessions: OpenSession opens one (handle kind "session"), CloseSession closes it with the
// bridges it still has open; every other entry point refuses an unknown or closed session with
// -313004. OpenBridge opens the bridge in the session once more (handle kind "bridge"; opens
// nest), CloseBridge closes one such open (-313007 when none is left). Reads and
// SetAttributeU32 need no open bridge; SetAttributeU32 changes only an attribute the bridge has.
//
// EepromUpdate needs the bridge open in the session (-313007), an image (-313003 for none or
// zero bytes), method 1 or 2 (-313003), the bridge's "vendorId" and "deviceId" (-313012 when
// they differ or the bridge has none) and an image no larger than "eepromSize" (-313012). It
// then stores the image as "eeprom" and counts it in "eepromWrites"; an image equal to the
// stored one is not written again unless always-overwrite is set.
//
// Journal (handle / attribute of each call): OpenSession the new session / the flags;
// CloseSession, FindBridgesByPciIds, FindBridgeBySlotPath (detail: the text) and GetRootBuses
// the session; FindBridgeByAddress the session / bus << 16 | device << 8 | function;
// FindParentBridgeForBus and GetBusChildren the session / the bus; Get/SetAttributeU32 the
// bridge / the id; EepromUpdate the bridge / the method (detail: "<n> bytes written" or
// "unchanged"); the other bridge calls the bridge (GetBridgeParent the child, GetBridgeChildren
// the parent).
//
// Codes: -313003 for a null pointer; -313005 for an unknown bridge, address, bus or slot path;
// -313006 for an attribute or named value the bridge lacks; -313009 for a slot-path text that
// cannot be read; -313002 with the needed count or size.
#pragma once

#include "deps/include/qzpcibrd.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace qzsim {

class tCall;

inline constexpr const char* kPciBrdLibrary = "qzpcibrd.dll";

class cPciBrdSimulator {
public:
    cPciBrdSimulator();
    ~cPciBrdSimulator();
    cPciBrdSimulator(const cPciBrdSimulator&) = delete;
    cPciBrdSimulator& operator=(const cPciBrdSimulator&) = delete;

    int32_t openSession(uint32_t a_flags, uint32_t* a_pSession);
    int32_t closeSession(uint32_t a_session);
    int32_t findByIds(uint32_t a_session, const uint16_t* const a_ids[4], uint32_t* a_pBridges,
                      uint32_t* a_pCount);
    int32_t findByAddress(uint32_t a_session, uint8_t a_bus, uint8_t a_device, uint8_t a_function,
                          uint32_t* a_pBridge);
    int32_t findBySlotPath(uint32_t a_session, const char* a_slotPath, uint32_t* a_pBridge);
    int32_t parentForBus(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridge);
    int32_t bridgeParent(uint32_t a_session, uint32_t a_child, uint32_t* a_pParent);
    int32_t bridgeChildren(uint32_t a_session, uint32_t a_parent, uint32_t* a_pBridges,
                           uint32_t* a_pCount);
    int32_t busChildren(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridges,
                        uint32_t* a_pCount);
    int32_t rootBuses(uint32_t a_session, uint8_t* a_pBuses, uint32_t* a_pCount);
    int32_t bridgeAddress(uint32_t a_session, uint32_t a_bridge, uint8_t* a_pBus,
                          uint8_t* a_pDevice, uint8_t* a_pFunction);
    int32_t bridgeSlotPath(uint32_t a_session, uint32_t a_bridge, char* a_pText, uint32_t* a_pSize);
    int32_t bridgeIds(uint32_t a_session, uint32_t a_bridge, uint16_t* const a_ids[4]);
    int32_t setAttribute(uint32_t a_session, uint32_t a_bridge, uint32_t a_id, uint32_t a_value);
    int32_t getAttribute(uint32_t a_session, uint32_t a_bridge, uint32_t a_id, uint32_t* a_pValue);
    int32_t openBridge(uint32_t a_session, uint32_t a_bridge);
    int32_t closeBridge(uint32_t a_session, uint32_t a_bridge);
    int32_t eepromUpdate(uint32_t a_session, uint32_t a_bridge, uint16_t a_vendorId,
                         uint16_t a_deviceId, uint32_t a_alwaysOverwrite, uint32_t a_method,
                         uint32_t a_byteCount, const uint8_t* a_pImage);

private:
    struct tSession {
        // Each open of a bridge, by bridge reference, with its handle.
        std::multimap<uint32_t, uint64_t> openBridges;
    };

    // Journals the call, consults the fault table and refuses an unknown session before the
    // body runs.
    template <typename tBody>
    int32_t call(const char* a_entry, uint32_t a_session, uint64_t a_handle, uint32_t a_attribute,
                 tBody a_body);
    bool isOpenIn(uint32_t a_session, uint32_t a_bridge);

    std::mutex m_lock;
    std::map<uint32_t, tSession> m_sessions;
};

} // namespace qzsim
