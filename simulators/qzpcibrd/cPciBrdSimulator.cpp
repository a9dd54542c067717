/*
 * Answers the calls of a simulated PCI bridge driver from the items of its machine section. Apart
 * from openSession, the entry points run as a lambda inside call(), which handles injected faults
 * and unknown sessions first. The bodies fetch the items anew on each call and work out the bus
 * tree by matching one bridge's "bus" with another's "secondaryBus", so a changed item shows in
 * the next answer. The state held here is m_sessions, the open sessions with their open bridges,
 * guarded by m_lock. A session must be opened first, and eepromUpdate also needs the bridge opened
 * in that session.
 */
#include "simulators/qzpcibrd/cPciBrdSimulator.h"

#include "simulators/qzsimctl/qzsimcore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

namespace qzsim {

namespace {

// Asks the dynamic loader which shared object holds one of this library's own functions, which
// gives the path it was loaded from. The result is empty when the lookup fails or yields no name.
std::string ownPath() {
    Dl_info l_info{};
    const bool l_found = dladdr(reinterpret_cast<void*>(&QzPciBrd_OpenSession), &l_info) != 0;
    return l_found && l_info.dli_fname != nullptr ? l_info.dli_fname : std::string();
}

// The order is a contract: findByIds and bridgeIds walk this table and their a_ids array with the
// same index.
const char* const kIdKeys[4] = {"vendorId", "deviceId", "subsystemVendorId", "subsystemId"};

// A named number of an item, when it has one within the limit.
std::optional<uint32_t> number(const tItem& a_item, const char* a_key, uint64_t a_limit) {
    // A missing key, a value that is no number and one above the limit all end as nullopt. The
    // limit is tested on the 64-bit value before it is narrowed, so a limit no larger than 32 bits
    // makes the cast lossless.
    const auto l_it = a_item.attributes.find(a_key);
    if (l_it == a_item.attributes.end() || !l_it->second.isNumber() ||
        l_it->second.asU64() > a_limit) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(l_it->second.asU64());
}

// PCI bus numbers have eight bits. With this limit 256 counts as no bus at all, and callers can
// cast the result to uint8_t without loss.
std::optional<uint32_t> busOf(const tItem& a_item, const char* a_key) {
    return number(a_item, a_key, 255);
}

// The bridges of the machine: the items whose handle is a 32-bit reference.
std::vector<tItem> bridges() {
    std::vector<tItem> l_items = items(kPciBrdLibrary);
    // References are uint32_t in the entry points. A larger handle would be cut by the casts and
    // could pass for another bridge: 0x100000005 would become 5.
    std::erase_if(l_items, [](const tItem& a_item) { return a_item.handle > 0xFFFFFFFFu; });
    return l_items;
}

// The result points into a_bridges and is valid only as long as that vector; it is null when no
// bridge has the reference.
const tItem* byReference(const std::vector<tItem>& a_bridges, uint32_t a_bridge) {
    const auto l_it = std::find_if(a_bridges.begin(), a_bridges.end(),
                                   [&](const tItem& a_item) { return a_item.handle == a_bridge; });
    return l_it != a_bridges.end() ? &*l_it : nullptr;
}

// Reference 0 never names a bridge. The store uses handle 0 for values of the section itself, as
// rootBuses does, so it is turned away before the lookup.
bool findBridge(uint32_t a_bridge, tItem& a_rOut) {
    return a_bridge != 0 && findItem(kPciBrdLibrary, a_bridge, a_rOut);
}

// A u32 attribute of a bridge, or the code why it has none.
int32_t bridgeAttribute(uint32_t a_bridge, uint32_t a_id, uint32_t& a_rOut) {
    tItem l_item;
    if (!findBridge(a_bridge, l_item)) {
        return kQzPciBrdErrNotFound;
    }
    const auto l_it = l_item.attributes.find(attributeKey(a_id));
    // The test is on the size of the type, so a four-byte type other than u32 would pass too.
    // a_rOut stays untouched on both failures.
    if (l_it == l_item.attributes.end() || typeSize(l_it->second.type()) != 4) {
        return kQzPciBrdErrAttributeNotFound;
    }
    a_rOut = l_it->second.asU32();
    return kQzPciBrdSuccess;
}

// The first bridge that leads to the bus.
const tItem* parentOfBus(const std::vector<tItem>& a_bridges, uint32_t a_bus) {
    // Finds the bridge directly above the bus, not one further up. An item without a usable
    // "secondaryBus" yields nullopt, which never equals a number. When two bridges name the same
    // bus, the earlier one in the list wins.
    const auto l_it = std::find_if(a_bridges.begin(), a_bridges.end(), [&](const tItem& a_item) {
        return busOf(a_item, "secondaryBus") == a_bus;
    });
    return l_it != a_bridges.end() ? &*l_it : nullptr;
}

// "bus" is the bus a bridge sits on and "secondaryBus" the one it leads to; this matches the
// first, parentOfBus the second. The order of the list is kept.
std::vector<uint32_t> bridgesOnBus(const std::vector<tItem>& a_bridges, uint32_t a_bus) {
    std::vector<uint32_t> l_list;
    for (const tItem& l_item : a_bridges) {
        if (busOf(l_item, "bus") == a_bus) {
            l_list.push_back(static_cast<uint32_t>(l_item.handle));
        }
    }
    return l_list;
}

// Count in, count out; nothing is written into a buffer that is too small.
template <typename tElement>
int32_t answerList(const std::vector<tElement>& a_list, tElement* a_pBuffer, uint32_t* a_pCount) {
    const uint32_t l_count = static_cast<uint32_t>(a_list.size());
    // The capacity has to be read before the count replaces it, since both use the same variable.
    // With three elements and a capacity of 2 the caller gets the count 3 and the error, and can
    // call again with enough room.
    const uint32_t l_capacity = *a_pCount;
    *a_pCount = l_count;
    // An empty list succeeds even with a null buffer, as there is nothing to copy.
    if (l_count != 0 && (a_pBuffer == nullptr || l_capacity < l_count)) {
        return kQzPciBrdErrBufferTooSmall;
    }
    std::copy(a_list.begin(), a_list.end(), a_pBuffer);
    return kQzPciBrdSuccess;
}

// Returns -1 for a character that is no hexadecimal digit; hexByte tests for the sign.
int hexDigit(char a_c) {
    if (a_c >= '0' && a_c <= '9') {
        return a_c - '0';
    }
    if (a_c >= 'a' && a_c <= 'f') {
        return a_c - 'a' + 10;
    }
    return a_c >= 'A' && a_c <= 'F' ? a_c - 'A' + 10 : -1;
}

// One or two hexadecimal digits.
bool hexByte(std::string_view a_text, uint8_t& a_rOut) {
    // Two digits at most keep the value within a byte: "ff" gives 15 * 16 + 15 = 255. Empty text
    // is refused, and a_rOut is written only on success.
    if (a_text.empty() || a_text.size() > 2) {
        return false;
    }
    unsigned l_value = 0;
    for (const char l_c : a_text) {
        const int l_digit = hexDigit(l_c);
        if (l_digit < 0) {
            return false;
        }
        l_value = l_value * 16 + static_cast<unsigned>(l_digit);
    }
    a_rOut = static_cast<uint8_t>(l_value);
    return true;
}

// A slot path's root number followed by its elements; the root is "MRxx:" in hexadecimal, a
// decimal number before a colon, or 0 when there is no colon.
std::optional<std::vector<uint8_t>> parseSlotPath(std::string_view a_text) {
    // Element 0 is the root and exists from the start, so a parsed path is never empty.
    // "MR01:02,1F" gives {1, 2, 31}, and "02,1F" gives {0, 2, 31}.
    std::vector<uint8_t> l_path(1, 0);
    const size_t l_colon = a_text.find(':');
    if (l_colon != std::string_view::npos) {
        const std::string_view l_root = a_text.substr(0, l_colon);
        // More than two characters are required so that a digit follows the letters. A bare "MR:"
        // drops to the decimal branch and is refused there for its letters.
        if (l_root.size() > 2 && (l_root[0] == 'M' || l_root[0] == 'm') &&
            (l_root[1] == 'R' || l_root[1] == 'r')) {
            if (!hexByte(l_root.substr(2), l_path[0])) {
                return std::nullopt;
            }
        } else {
            unsigned l_value = 0;
            // The order of the tests matters: with one to three characters, all of them digits,
            // std::stoul cannot throw and just the range is left to check. "256:" is refused.
            // "10:" is root 10, while "MR10:" is root 16.
            if (l_root.empty() || l_root.size() > 3 ||
                !std::all_of(l_root.begin(), l_root.end(),
                             [](char a_c) { return a_c >= '0' && a_c <= '9'; }) ||
                (l_value = static_cast<unsigned>(std::stoul(std::string(l_root)))) > 255) {
                return std::nullopt;
            }
            l_path[0] = static_cast<uint8_t>(l_value);
        }
        a_text.remove_prefix(l_colon + 1);
    }
    while (!a_text.empty()) {
        // Without a further comma l_comma is npos; substr then takes the rest and the prefix
        // removal empties the text, which ends the loop. Two commas in a row give an empty
        // element, which hexByte refuses. Nothing after the colon leaves a path of the root alone.
        const size_t l_comma = a_text.find(',');
        uint8_t l_element = 0;
        if (!hexByte(a_text.substr(0, l_comma), l_element)) {
            return std::nullopt;
        }
        l_path.push_back(l_element);
        a_text.remove_prefix(l_comma == std::string_view::npos ? a_text.size() : l_comma + 1);
    }
    return l_path;
}

// Gives nullopt both for a missing path and for one that cannot be parsed; a caller that must tell
// them apart has to test for the key itself.
std::optional<std::vector<uint8_t>> slotPathOf(const tItem& a_item) {
    const auto l_it = a_item.attributes.find("slotPath");
    if (l_it == a_item.attributes.end() || l_it->second.type() != tType::kText) {
        return std::nullopt;
    }
    return parseSlotPath(l_it->second.data());
}

// Writes one canonical form whatever the stored spelling: "1:2,1f" is parsed to {1, 2, 31} and
// comes out as "MR01:02,1F". It reads element 0 unchecked, so the path must not be empty.
std::string formatSlotPath(const std::vector<uint8_t>& a_path) {
    // The longest piece is the root, five characters and a terminator.
    char l_hex[8];
    std::snprintf(l_hex, sizeof l_hex, "MR%02X:", a_path[0]);
    std::string l_text = l_hex;
    for (size_t l_i = 1; l_i < a_path.size(); ++l_i) {
        std::snprintf(l_hex, sizeof l_hex, l_i == 1 ? "%02X" : ",%02X", a_path[l_i]);
        l_text += l_hex;
    }
    return l_text;
}

} // namespace

// Reports the library under the path it was loaded from; the destructor reports the same name and
// path on unloading.
cPciBrdSimulator::cPciBrdSimulator() {
    libraryLoaded(kPciBrdLibrary, ownPath());
}

cPciBrdSimulator::~cPciBrdSimulator() {
    libraryUnloaded(kPciBrdLibrary, ownPath());
}

// Common frame of the entry points that need a session. A faulted call returns its result before
// the session is looked at, and an unknown session is answered without running the body. Otherwise
// the body's code is passed through finish().
template <typename tBody>
int32_t cPciBrdSimulator::call(const char* a_entry, uint32_t a_session, uint64_t a_handle,
                               uint32_t a_attribute, tBody a_body) {
    tCall l_call(kPciBrdLibrary, a_entry, a_handle, a_attribute);
    if (l_call.faulted()) {
        return l_call.result();
    }
    bool l_known = false;
    {
        // The lock covers just this lookup, because bodies such as closeBridge take m_lock
        // themselves. Another thread may close the session before the body runs, so bodies that
        // use the session's entry look it up again.
        std::lock_guard l_guard(m_lock);
        l_known = m_sessions.count(a_session) != 0;
    }
    return l_call.finish(l_known ? a_body(l_call) : kQzPciBrdErrNoSession);
}

// An unknown session counts as one in which the bridge is not open.
bool cPciBrdSimulator::isOpenIn(uint32_t a_session, uint32_t a_bridge) {
    std::lock_guard l_guard(m_lock);
    const auto l_it = m_sessions.find(a_session);
    return l_it != m_sessions.end() && l_it->second.openBridges.count(a_bridge) != 0;
}

// Cannot use call(), as there is no session to check yet, and so handles the fault itself. The
// flags are passed to the call record and have no effect on the session.
int32_t cPciBrdSimulator::openSession(uint32_t a_flags, uint32_t* a_pSession) {
    tCall l_call(kPciBrdLibrary, "QzPciBrd_OpenSession", 0, a_flags);
    if (l_call.faulted()) {
        return l_call.result();
    }
    // Tested before the handle is opened, so a refused call leaves no handle behind.
    if (a_pSession == nullptr) {
        return l_call.finish(kQzPciBrdErrInvalidArgument);
    }
    const uint32_t l_session = static_cast<uint32_t>(openHandle(kPciBrdLibrary, "session"));
    // The call began with handle 0 because the session did not exist; from here on it carries the
    // new one.
    l_call.setHandle(l_session);
    {
        // The session is registered before its number is handed out, so the caller's next call
        // finds it.
        std::lock_guard l_guard(m_lock);
        m_sessions.emplace(l_session, tSession());
    }
    *a_pSession = l_session;
    return l_call.finish(kQzPciBrdSuccess);
}

// Bridges still open in the session are closed with it, so the caller need not close them first.
int32_t cPciBrdSimulator::closeSession(uint32_t a_session) {
    return call("QzPciBrd_CloseSession", a_session, a_session, 0, [&](tCall&) -> int32_t {
        std::multimap<uint32_t, uint64_t> l_open;
        {
            std::lock_guard l_guard(m_lock);
            // Two threads closing the same session can both pass the check in call(); the one that
            // comes second finds no entry here.
            const auto l_it = m_sessions.find(a_session);
            if (l_it == m_sessions.end()) {
                return kQzPciBrdErrNoSession;
            }
            // Taking the bridges out and erasing the session under one lock means no bridge can be
            // added to it afterwards. The handles can then be closed without holding the lock.
            l_open = std::move(l_it->second.openBridges);
            m_sessions.erase(l_it);
        }
        for (const auto& [l_bridge, l_handle] : l_open) {
            closeHandle(kPciBrdLibrary, l_handle);
        }
        closeHandle(kPciBrdLibrary, a_session);
        return kQzPciBrdSuccess;
    });
}

int32_t cPciBrdSimulator::findByIds(uint32_t a_session, const uint16_t* const a_ids[4],
                                    uint32_t* a_pBridges, uint32_t* a_pCount) {
    return call("QzPciBrd_FindBridgesByPciIds", a_session, a_session, 0, [&](tCall&) -> int32_t {
        if (a_pCount == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        std::vector<uint32_t> l_list;
        for (const tItem& l_item : bridges()) {
            bool l_matches = true;
            for (int l_i = 0; l_i < 4; ++l_i) {
                // A null pointer accepts any value, so four of them list all bridges. An id that
                // is asked for but missing from the item is nullopt and does not match; an id that
                // is not asked for may be missing.
                l_matches = l_matches && (a_ids[l_i] == nullptr ||
                                          number(l_item, kIdKeys[l_i], 0xFFFF) == *a_ids[l_i]);
            }
            if (l_matches) {
                l_list.push_back(static_cast<uint32_t>(l_item.handle));
            }
        }
        return answerList(l_list, a_pBridges, a_pCount);
    });
}

int32_t cPciBrdSimulator::findByAddress(uint32_t a_session, uint8_t a_bus, uint8_t a_device,
                                        uint8_t a_function, uint32_t* a_pBridge) {
    // Packs the address into one number for the call record: bus 3, device 4, function 1 gives
    // 0x030401.
    const uint32_t l_address = uint32_t(a_bus) << 16 | uint32_t(a_device) << 8 | a_function;
    return call(
        "QzPciBrd_FindBridgeByAddress", a_session, a_session, l_address, [&](tCall&) -> int32_t {
            if (a_pBridge == nullptr) {
                return kQzPciBrdErrInvalidArgument;
            }
            for (const tItem& l_item : bridges()) {
                // PCI has five bits for the device and three for the function, hence 31 and 7. A
                // larger argument matches no item and ends as not found.
                if (busOf(l_item, "bus") == a_bus && number(l_item, "device", 31) == a_device &&
                    number(l_item, "function", 7) == a_function) {
                    *a_pBridge = static_cast<uint32_t>(l_item.handle);
                    return kQzPciBrdSuccess;
                }
            }
            return kQzPciBrdErrNotFound;
        });
}

int32_t cPciBrdSimulator::findBySlotPath(uint32_t a_session, const char* a_slotPath,
                                         uint32_t* a_pBridge) {
    return call("QzPciBrd_FindBridgeBySlotPath", a_session, a_session, 0,
                [&](tCall& a_rCall) -> int32_t {
                    if (a_slotPath == nullptr || a_pBridge == nullptr) {
                        return kQzPciBrdErrInvalidArgument;
                    }
                    // Set before the path is parsed, so a call refused for a malformed path
                    // carries its text too.
                    a_rCall.setDetail(a_slotPath);
                    const auto l_path = parseSlotPath(a_slotPath);
                    if (!l_path) {
                        return kQzPciBrdErrBadSlotPath;
                    }
                    for (const tItem& l_item : bridges()) {
                        // Parsed paths are compared, not texts: "MR0A:1" finds a bridge stored as
                        // "10:01". l_path holds a value here, so items whose own path is missing
                        // or malformed cannot match.
                        if (slotPathOf(l_item) == l_path) {
                            *a_pBridge = static_cast<uint32_t>(l_item.handle);
                            return kQzPciBrdSuccess;
                        }
                    }
                    return kQzPciBrdErrNotFound;
                });
}

int32_t cPciBrdSimulator::parentForBus(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridge) {
    return call("QzPciBrd_FindParentBridgeForBus", a_session, a_session, a_bus,
                [&](tCall&) -> int32_t {
                    if (a_pBridge == nullptr) {
                        return kQzPciBrdErrInvalidArgument;
                    }
                    // The list needs a named variable: parentOfBus returns a pointer into it,
                    // which is read further down.
                    const std::vector<tItem> l_bridges = bridges();
                    const tItem* l_pParent = parentOfBus(l_bridges, a_bus);
                    if (l_pParent == nullptr) {
                        return kQzPciBrdErrNotFound;
                    }
                    *a_pBridge = static_cast<uint32_t>(l_pParent->handle);
                    return kQzPciBrdSuccess;
                });
}

// Goes up one level: a child on bus 2 has as parent the bridge whose "secondaryBus" is 2. An
// unknown child, a child without a usable bus and a child on a root bus all give the same
// not-found code.
int32_t cPciBrdSimulator::bridgeParent(uint32_t a_session, uint32_t a_child, uint32_t* a_pParent) {
    return call("QzPciBrd_GetBridgeParent", a_session, a_child, 0, [&](tCall&) -> int32_t {
        if (a_pParent == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        const std::vector<tItem> l_bridges = bridges();
        const tItem* l_pChild = byReference(l_bridges, a_child);
        if (l_pChild == nullptr) {
            return kQzPciBrdErrNotFound;
        }
        const std::optional<uint32_t> l_bus = busOf(*l_pChild, "bus");
        const tItem* l_pParent = l_bus ? parentOfBus(l_bridges, *l_bus) : nullptr;
        if (l_pParent == nullptr) {
            return kQzPciBrdErrNotFound;
        }
        *a_pParent = static_cast<uint32_t>(l_pParent->handle);
        return kQzPciBrdSuccess;
    });
}

int32_t cPciBrdSimulator::bridgeChildren(uint32_t a_session, uint32_t a_parent,
                                         uint32_t* a_pBridges, uint32_t* a_pCount) {
    return call("QzPciBrd_GetBridgeChildren", a_session, a_parent, 0, [&](tCall&) -> int32_t {
        if (a_pCount == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        const std::vector<tItem> l_bridges = bridges();
        const tItem* l_pParent = byReference(l_bridges, a_parent);
        if (l_pParent == nullptr) {
            return kQzPciBrdErrNotFound;
        }
        // A known bridge without a usable "secondaryBus" succeeds with a count of 0, whereas an
        // unknown parent is an error.
        const std::optional<uint32_t> l_bus = busOf(*l_pParent, "secondaryBus");
        return answerList(l_bus ? bridgesOnBus(l_bridges, *l_bus) : std::vector<uint32_t>(),
                          a_pBridges, a_pCount);
    });
}

// The bus itself is not looked up, so a number no bridge sits on is answered with success and a
// count of 0.
int32_t cPciBrdSimulator::busChildren(uint32_t a_session, uint8_t a_bus, uint32_t* a_pBridges,
                                      uint32_t* a_pCount) {
    return call("QzPciBrd_GetBusChildren", a_session, a_session, a_bus, [&](tCall&) -> int32_t {
        if (a_pCount == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        return answerList(bridgesOnBus(bridges(), a_bus), a_pBridges, a_pCount);
    });
}

int32_t cPciBrdSimulator::rootBuses(uint32_t a_session, uint8_t* a_pBuses, uint32_t* a_pCount) {
    return call("QzPciBrd_GetRootBuses", a_session, a_session, 0, [&](tCall&) -> int32_t {
        if (a_pCount == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        std::vector<uint8_t> l_buses;
        tValue l_given;
        // A bytes value in the section replaces the computed list, one bus per byte, with its
        // order and duplicates kept. A value of another type is ignored and the list is computed.
        if (getValue(kPciBrdLibrary, 0, "rootBuses", l_given) && l_given.type() == tType::kBytes) {
            l_buses.assign(l_given.data().begin(), l_given.data().end());
        } else {
            const std::vector<tItem> l_bridges = bridges();
            for (const tItem& l_item : l_bridges) {
                const std::optional<uint32_t> l_bus = busOf(l_item, "bus");
                // A root bus is one that a bridge sits on and none leads to. With one bridge from
                // bus 0 to 1 and another from 1 to 2, only bus 0 is listed.
                if (l_bus && parentOfBus(l_bridges, *l_bus) == nullptr) {
                    l_buses.push_back(static_cast<uint8_t>(*l_bus));
                }
            }
            // std::unique removes equal neighbours only, so the sort must come first; several
            // bridges on one root bus then count once.
            std::sort(l_buses.begin(), l_buses.end());
            l_buses.erase(std::unique(l_buses.begin(), l_buses.end()), l_buses.end());
        }
        return answerList(l_buses, a_pBuses, a_pCount);
    });
}

int32_t cPciBrdSimulator::bridgeAddress(uint32_t a_session, uint32_t a_bridge, uint8_t* a_pBus,
                                        uint8_t* a_pDevice, uint8_t* a_pFunction) {
    return call("QzPciBrd_GetBridgeAddress", a_session, a_bridge, 0, [&](tCall&) -> int32_t {
        if (a_pBus == nullptr || a_pDevice == nullptr || a_pFunction == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        tItem l_item;
        if (!findBridge(a_bridge, l_item)) {
            return kQzPciBrdErrNotFound;
        }
        const std::optional<uint32_t> l_bus = busOf(l_item, "bus");
        const std::optional<uint32_t> l_device = number(l_item, "device", 31);
        const std::optional<uint32_t> l_function = number(l_item, "function", 7);
        // The outputs are written only when all three parts are usable, so a failed call leaves
        // them as they were.
        if (!l_bus || !l_device || !l_function) {
            return kQzPciBrdErrAttributeNotFound;
        }
        *a_pBus = static_cast<uint8_t>(*l_bus);
        *a_pDevice = static_cast<uint8_t>(*l_device);
        *a_pFunction = static_cast<uint8_t>(*l_function);
        return kQzPciBrdSuccess;
    });
}

int32_t cPciBrdSimulator::bridgeSlotPath(uint32_t a_session, uint32_t a_bridge, char* a_pText,
                                         uint32_t* a_pSize) {
    return call("QzPciBrd_GetBridgeSlotPath", a_session, a_bridge, 0, [&](tCall&) -> int32_t {
        if (a_pSize == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        tItem l_item;
        if (!findBridge(a_bridge, l_item)) {
            return kQzPciBrdErrNotFound;
        }
        // Asked apart from the parsing below, so that a missing path and a malformed one get
        // different codes.
        if (l_item.attributes.count("slotPath") == 0) {
            return kQzPciBrdErrAttributeNotFound;
        }
        const auto l_path = slotPathOf(l_item);
        if (!l_path) {
            return kQzPciBrdErrBadSlotPath;
        }
        const std::string l_text = formatSlotPath(*l_path);
        // The size includes the terminator, so "MR00:01" needs 8. It is reported even when the
        // buffer is null or too small, which lets a caller ask for the size first.
        const uint32_t l_needed = static_cast<uint32_t>(l_text.size() + 1);
        const uint32_t l_capacity = *a_pSize;
        *a_pSize = l_needed;
        if (a_pText == nullptr || l_capacity < l_needed) {
            return kQzPciBrdErrBufferTooSmall;
        }
        std::memcpy(a_pText, l_text.c_str(), l_needed);
        return kQzPciBrdSuccess;
    });
}

int32_t cPciBrdSimulator::bridgeIds(uint32_t a_session, uint32_t a_bridge,
                                    uint16_t* const a_ids[4]) {
    return call("QzPciBrd_GetBridgeIds", a_session, a_bridge, 0, [&](tCall&) -> int32_t {
        // All four outputs are required here, unlike in findByIds, where a null pointer means any
        // value.
        if (std::find(a_ids, a_ids + 4, nullptr) != a_ids + 4) {
            return kQzPciBrdErrInvalidArgument;
        }
        tItem l_item;
        if (!findBridge(a_bridge, l_item)) {
            return kQzPciBrdErrNotFound;
        }
        // The ids are gathered here first, so one that is missing leaves all of the caller's
        // outputs unwritten.
        uint16_t l_ids[4] = {};
        for (int l_i = 0; l_i < 4; ++l_i) {
            const std::optional<uint32_t> l_id = number(l_item, kIdKeys[l_i], 0xFFFF);
            if (!l_id) {
                return kQzPciBrdErrAttributeNotFound;
            }
            l_ids[l_i] = static_cast<uint16_t>(*l_id);
        }
        for (int l_i = 0; l_i < 4; ++l_i) {
            *a_ids[l_i] = l_ids[l_i];
        }
        return kQzPciBrdSuccess;
    });
}

int32_t cPciBrdSimulator::setAttribute(uint32_t a_session, uint32_t a_bridge, uint32_t a_id,
                                       uint32_t a_value) {
    return call("QzPciBrd_SetAttributeU32", a_session, a_bridge, a_id, [&](tCall&) -> int32_t {
        uint32_t l_old = 0;
        // The old value itself is not used. Reading it makes sure the bridge already has a
        // four-byte attribute with this id, so the call changes attributes but never adds one.
        if (const int32_t l_result = bridgeAttribute(a_bridge, a_id, l_old)) {
            return l_result;
        }
        return setValue(kPciBrdLibrary, a_bridge, attributeKey(a_id), tValue::u32(a_value)) ==
                       kQzSimOk
                   ? kQzPciBrdSuccess
                   : kQzPciBrdErrNotFound;
    });
}

int32_t cPciBrdSimulator::getAttribute(uint32_t a_session, uint32_t a_bridge, uint32_t a_id,
                                       uint32_t* a_pValue) {
    return call("QzPciBrd_GetAttributeU32", a_session, a_bridge, a_id, [&](tCall&) -> int32_t {
        if (a_pValue == nullptr) {
            return kQzPciBrdErrInvalidArgument;
        }
        // Writes straight into the caller's variable, which keeps its value when the bridge or the
        // attribute is not found.
        return bridgeAttribute(a_bridge, a_id, *a_pValue);
    });
}

int32_t cPciBrdSimulator::openBridge(uint32_t a_session, uint32_t a_bridge) {
    return call("QzPciBrd_OpenBridge", a_session, a_bridge, 0, [&](tCall&) -> int32_t {
        tItem l_item;
        if (!findBridge(a_bridge, l_item)) {
            return kQzPciBrdErrNotFound;
        }
        const uint64_t l_handle = openHandle(kPciBrdLibrary, "bridge");
        std::lock_guard l_guard(m_lock);
        const auto l_it = m_sessions.find(a_session);
        // The session may have been closed since call() checked it. The new handle would then
        // belong to no session, so it is closed again at once.
        if (l_it == m_sessions.end()) {
            closeHandle(kPciBrdLibrary, l_handle);
            return kQzPciBrdErrNoSession;
        }
        // openBridges is a multimap: opening a bridge twice in a session keeps two handles and
        // takes two calls of closeBridge to undo.
        l_it->second.openBridges.emplace(a_bridge, l_handle);
        return kQzPciBrdSuccess;
    });
}

// The bridge is looked up among the session's open ones and not in the machine, so one whose item
// is gone can still be closed.
int32_t cPciBrdSimulator::closeBridge(uint32_t a_session, uint32_t a_bridge) {
    return call("QzPciBrd_CloseBridge", a_session, a_bridge, 0, [&](tCall&) -> int32_t {
        uint64_t l_handle = 0;
        {
            std::lock_guard l_guard(m_lock);
            const auto l_session = m_sessions.find(a_session);
            if (l_session == m_sessions.end()) {
                return kQzPciBrdErrNoSession;
            }
            // Picks one entry of this reference, so one close undoes one open and the bridge stays
            // open while others remain.
            const auto l_it = l_session->second.openBridges.find(a_bridge);
            if (l_it == l_session->second.openBridges.end()) {
                return kQzPciBrdErrBridgeNotOpen;
            }
            l_handle = l_it->second;
            l_session->second.openBridges.erase(l_it);
        }
        closeHandle(kPciBrdLibrary, l_handle);
        return kQzPciBrdSuccess;
    });
}

// The first failing check decides the code: the bridge exists, it is open in this session, the
// arguments are valid, the ids and the size fit. Nothing is stored before all have passed. The
// method must be one of the two known values but makes no other difference to the update.
int32_t cPciBrdSimulator::eepromUpdate(uint32_t a_session, uint32_t a_bridge, uint16_t a_vendorId,
                                       uint16_t a_deviceId, uint32_t a_alwaysOverwrite,
                                       uint32_t a_method, uint32_t a_byteCount,
                                       const uint8_t* a_pImage) {
    return call(
        "QzPciBrd_EepromUpdate", a_session, a_bridge, a_method, [&](tCall& a_rCall) -> int32_t {
            tItem l_item;
            if (!findBridge(a_bridge, l_item)) {
                return kQzPciBrdErrNotFound;
            }
            if (!isOpenIn(a_session, a_bridge)) {
                return kQzPciBrdErrBridgeNotOpen;
            }
            if (a_pImage == nullptr || a_byteCount == 0 ||
                (a_method != kQzPciBrdUpdateMethod1 && a_method != kQzPciBrdUpdateMethod2)) {
                return kQzPciBrdErrInvalidArgument;
            }
            // The size limit is optional: without "eepromSize" any count is accepted. With 256
            // configured, 256 bytes pass and 257 are refused.
            const std::optional<uint32_t> l_limit = number(l_item, "eepromSize", 0xFFFFFFFF);
            // The caller's ids must equal the bridge's own; a bridge lacking either id is refused,
            // since nullopt equals no number.
            if (number(l_item, "vendorId", 0xFFFF) != a_vendorId ||
                number(l_item, "deviceId", 0xFFFF) != a_deviceId ||
                (l_limit && a_byteCount > *l_limit)) {
                return kQzPciBrdErrEepromRefused;
            }
            const std::string l_image(reinterpret_cast<const char*>(a_pImage), a_byteCount);
            const auto l_stored = l_item.attributes.find("eeprom");
            // An image equal to the stored one is a success that leaves the image and the write
            // counter alone. A nonzero a_alwaysOverwrite skips the comparison, so the same image
            // is then written and counted again.
            if (a_alwaysOverwrite == 0 && l_stored != l_item.attributes.end() &&
                l_stored->second == tValue::bytes(l_image)) {
                a_rCall.setDetail("unchanged");
                return kQzPciBrdSuccess;
            }
            // A missing or non-numeric counter starts from 0, so the first write stores 1.
            const uint32_t l_writes = number(l_item, "eepromWrites", 0xFFFFFFFF).value_or(0);
            if (setValue(kPciBrdLibrary, a_bridge, "eeprom", tValue::bytes(l_image)) != kQzSimOk ||
                setValue(kPciBrdLibrary, a_bridge, "eepromWrites", tValue::u32(l_writes + 1)) !=
                    kQzSimOk) {
                return kQzPciBrdErrNotFound;
            }
            a_rCall.setDetail(std::to_string(a_byteCount) + " bytes written");
            return kQzPciBrdSuccess;
        });
}

} // namespace qzsim
