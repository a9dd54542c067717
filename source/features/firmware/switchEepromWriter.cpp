/*
 * Parses a switch EEPROM section completely, finds the switch on the PCI bus and has the bridge
 * library program it. Parsing comes first, so a malformed section is refused before the
 * configuration API or a bridge is touched. The link number in the anchor leads to a bus, the bus
 * to its parent bridge, and that bridge's slot path, extended by the traversal map, to the switch.
 * One status supplied by the caller runs through these steps and carries their errors. Local
 * objects own the session and the opened switch, so an early return releases them too.
 */
#include "source/features/firmware/switchEepromWriter.h"

#include "source/features/firmware/tSwitchEepromImageParser.h"

#include "deps/cmcapi/cCmcApiWrapper.h"
#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "deps/sysmod/cPxieSysModWrapper.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/pxidrivertools/slotpath/cSlotPath.h"

#include "platform/crt.h"
#include "platform/wintypes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc;
using nQzPxiDriverTools_1_0::cSlotPath;
using nQZQUOBES100::tStatus;
using tParser = tSwitchEepromImageParser;

constexpr uint32_t kLinkCountInformation = 100;
// 101 to 104: the bus of links 1 to 4.
constexpr uint32_t kLinkBusInformation = 100;
constexpr int32_t kLastLink = 4;
constexpr uint32_t kLargestBus = 255;
constexpr uint32_t kMethod1 = 1;
constexpr uint32_t kMethod2 = 2;
// A traversal map of these two characters leads nowhere: the link's bridge is the switch.
constexpr std::string_view kNoTraversal = "\"\"";

// Takes the line from the caller, so that the status points at the refusal and not at this helper.
void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

// "Link<n>ParentBridge", the number read as "%d" reads it.
bool readAnchor(std::string_view a_text, int32_t& a_rLink) {
    constexpr std::string_view kPrefix = "Link";
    constexpr std::string_view kSuffix = "ParentBridge";
    if (a_text.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    a_text.remove_prefix(kPrefix.size());
    const char* const l_pEnd = a_text.data() + a_text.size();
    const qzplat::tNumberScan l_scan = qzplat::scanNumber(a_text.data(), l_pEnd, 10);
    // What follows the digits must equal the suffix exactly. For "Link3ParentBridge" the scan
    // starts at "3" and stops at "P", leaving "ParentBridge"; one more character at the end would
    // make the anchor unreadable.
    if (!l_scan.found || std::string_view(l_scan.end, l_pEnd - l_scan.end) != kSuffix) {
        return false;
    }
    // The range is not checked here: readLinkBus compares the number with the links the module
    // has.
    a_rLink = qzplat::signedOf(l_scan);
    return true;
}

void toLowerAscii(std::string& a_rText) {
    for (char& l_c : a_rText) {
        if (l_c >= 'A' && l_c <= 'Z') {
            l_c = static_cast<char>(l_c - 'A' + 'a');
        }
    }
}

// One call of the PCI bridge session, reported into the caller's status at once, so that the
// first error stays first; nothing is called once the status holds an error.
template <class tCall> void pciStep(tStatus* a_pStatus, tCall a_call) {
    qzwrapper::tStatusExchange l_json(a_pStatus);
    a_call(l_json.get());
}

// The switch, while it is open in the session.
class tOpenSwitch {
public:
    tOpenSwitch() = default;
    // A copy would close the same bridge a second time.
    tOpenSwitch(const tOpenSwitch&) = delete;
    tOpenSwitch& operator=(const tOpenSwitch&) = delete;
    ~tOpenSwitch() { close(); }

    // To be called after OpenBridge has succeeded, since from here on the destructor closes the
    // bridge. The session is borrowed and must outlive this object.
    void opened(cPciBrdWrapper_sc* a_pSession, uint32_t a_Bridge) {
        m_pSession = a_pSession;
        m_Bridge = a_Bridge;
    }
    void close() {
        if (m_pSession != nullptr) {
            m_pSession->CloseBridge(m_Bridge);
            // Forgetting the session turns a second close, such as the destructor's after an
            // explicit one, into a no-op.
            m_pSession = nullptr;
        }
    }

private:
    cPciBrdWrapper_sc* m_pSession = nullptr;
    uint32_t m_Bridge = 0;
};

// The link's bus from the system module named by the item's configuration text.
bool readLinkBus(const std::string& a_Module, int32_t a_Link, uint8_t& a_rBus, tStatus* a_pStatus) {
    cPxieSysModWrapper l_module(a_Module.c_str(), a_pStatus);
    uint32_t l_links = 0;
    l_module.GetInformationU32(kLinkCountInformation, &l_links, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    // The link is signed and the count unsigned, so both are compared as 64-bit values; otherwise
    // a negative link would be converted to a huge unsigned one. With 2 links, link 3 is refused;
    // with 6 links, link 5 is still refused because of kLastLink.
    if (a_Link > static_cast<int64_t>(l_links) || a_Link < 1 || a_Link > kLastLink) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return false;
    }
    uint32_t l_bus = 0;
    // Link 3 reads information 103. The check above keeps this sum within 101 to 104.
    l_module.GetInformationU32(kLinkBusInformation + static_cast<uint32_t>(a_Link), &l_bus,
                               a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    // A bus number is one byte: a larger one would name another bus.
    if (l_bus > kLargestBus) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return false;
    }
    a_rBus = static_cast<uint8_t>(l_bus);
    return true;
}

} // namespace

void writeSwitchEeprom(nQzPxiCfgWrapper::cCfgApiWrapper* a_pCfgApi, uint64_t a_ConfigItem,
                       const uint8_t* a_pPayload, uint32_t a_ByteCount, bool a_Force,
                       tStatus* a_pStatus) {
    if (a_pStatus == nullptr || a_pStatus->isError()) {
        return;
    }
    std::string l_vendorText;
    std::string l_deviceText;
    std::string l_anchor;
    std::string l_map;
    uint32_t l_method = 0;
    std::unique_ptr<uint8_t[]> l_pEeprom;
    uint32_t l_eepromSize = 0;
    // The parser's operations do nothing once the status holds an error, so the single check after
    // the last of these calls covers them all and the first failure is the one reported.
    tParser::getString(a_pPayload, a_ByteCount, tParser::kVendorIdKey, l_vendorText, a_pStatus);
    tParser::getString(a_pPayload, a_ByteCount, tParser::kDeviceIdKey, l_deviceText, a_pStatus);
    tParser::getString(a_pPayload, a_ByteCount, tParser::kAnchorKey, l_anchor, a_pStatus);
    tParser::getString(a_pPayload, a_ByteCount, tParser::kTraversalMapKey, l_map, a_pStatus);
    tParser::getU32(a_pPayload, a_ByteCount, tParser::kUpdateMethodKey, l_method, a_pStatus);
    tParser::parseBody(a_pPayload, a_ByteCount, l_pEeprom, l_eepromSize, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // Lowered for applySteps. The comparison with kNoTraversal is unaffected, as that text has no
    // letters; the anchor is not lowered and must match in case.
    toLowerAscii(l_map);

    uint16_t l_vendorId = 0;
    uint16_t l_deviceId = 0;
    int32_t l_link = 0;
    if (!tParser::readHex16(l_vendorText, l_vendorId) ||
        !tParser::readHex16(l_deviceText, l_deviceId) || !readAnchor(l_anchor, l_link)) {
        record(a_pStatus, KZ_E_INVALID_VALUE, __LINE__);
        return;
    }
    // Tested after the section has been parsed, so a malformed section is reported in preference
    // to a null API pointer.
    if (a_pCfgApi == nullptr) {
        record(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    std::string l_module;
    a_pCfgApi->GetAttributeString(a_ConfigItem, kSystemModuleAttribute, l_module, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    if (l_module.empty()) {
        record(a_pStatus, E_NOTIMPL, __LINE__);
        return;
    }
    uint8_t l_bus = 0;
    if (!readLinkBus(l_module, l_link, l_bus, a_pStatus)) {
        return;
    }

    std::optional<cPciBrdWrapper_sc> l_pciBrd;
    // pciStep runs its argument unconditionally, so the optional holds a wrapper for the later
    // steps even when its construction reported an error.
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) { l_pciBrd.emplace(a_pJson); });
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) { l_pciBrd->OpenSession(0, a_pJson); });
    nQzCmcApi::cCmcApiWrapper l_cmc(l_module.c_str(), a_pStatus);

    uint32_t l_parent = 0;
    uint32_t l_switch = 0;
    cSlotPath l_path;
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) {
        l_pciBrd->FindParentBridgeForBus(l_bus, l_parent, a_pJson);
    });
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) {
        l_pciBrd->GetBridgeSlotPath(l_parent, l_path, a_pJson);
    });
    // getString refuses an empty value, which is why a section without steps has to carry the two
    // quote characters. The path then stays the parent bridge's own, and the search below looks
    // for that same bridge.
    if (!a_pStatus->isError() && l_map != kNoTraversal) {
        nQzPxiDriverTools_1_0::tString l_steps;
        l_steps.assign(l_map, a_pStatus);
        l_path.applySteps(l_steps, a_pStatus);
        // A map that cannot be followed ends the write before anything is changed.
        if (a_pStatus->isError()) {
            return;
        }
    }
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) {
        l_pciBrd->FindBridgeBySlotPath(l_path, l_switch, a_pJson);
    });
    // Declared after the session wrapper and therefore destroyed before it, so that the bridge is
    // closed while its session still exists.
    tOpenSwitch l_openSwitch;
    if (!a_pStatus->isError()) {
        pciStep(a_pStatus,
                [&](tQzJsonStatus* a_pJson) { l_pciBrd->OpenBridge(l_switch, a_pJson); });
        // Only a bridge that really opened is handed over; after a failed OpenBridge there is
        // nothing to close.
        if (!a_pStatus->isError()) {
            l_openSwitch.opened(&*l_pciBrd, l_switch);
        }
    }

    // Only method 2 needs the controller's attribute cleared around the write. An unknown method
    // puts its error into the status before the update step is reached.
    if (l_method == kMethod2) {
        l_cmc.SetAttributeU32(kSwitchEepromCmcAttribute, 0, 0, a_pStatus);
    } else if (l_method != kMethod1) {
        record(a_pStatus, E_INVALIDARG, __LINE__);
    }
    // The library gets a plain pointer to the decoded image; l_pEeprom keeps ownership and lives
    // until the function returns.
    pciStep(a_pStatus, [&](tQzJsonStatus* a_pJson) {
        l_pciBrd->EepromUpdate(l_switch, l_vendorId, l_deviceId, a_Force ? 1 : 0, l_method,
                               l_eepromSize, l_pEeprom.get(), a_pJson);
    });
    if (l_method == kMethod2) {
        // Set back whatever happened since it was cleared.
        tStatus l_restore;
        // Goes through a fresh status, because a failed update leaves an error in the caller's and
        // the attribute must be set back all the same. The merge then brings a failure of this
        // call to the caller.
        l_cmc.SetAttributeU32(kSwitchEepromCmcAttribute, 0, 1, &l_restore);
        a_pStatus->merge(l_restore);
    }

    // Closed explicitly after the attribute has been set back, which still needs this session.
    l_cmc.Close();
    l_openSwitch.close();
}

} // namespace nQZPXISYSEXPERT_4_0_1
