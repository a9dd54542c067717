// The PXI Express chassis whose chassis-management controller is of the Stellaris family
// (family 3 of the chassis description): a CMC chassis that may sit on a network.
//
// When its chassis-driver description gives "NetworkPorts", the controller holds a host name
// and IPv4 settings: an address mode (1: the addresses below are the user's, written in one
// batch with the mode; else they are the network's) and five addresses in dotted form. Writes
// of these reach the controller in one batch, committed at the end of the host's request or
// reverted after an error. Two controller settings (0xB100000, 0xB101000) are published only
// when the controller has them.
#pragma once

#include "source/object_hierarchy/chassis/iCmcApiChassis.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

// Network tags.
inline constexpr uint32_t kTagHostName = 0x1025000;
inline constexpr uint32_t kTagNetworkAddressMode = 0xD105000;
inline constexpr uint32_t kTagNetworkAddress = 0xD107000;
inline constexpr uint32_t kTagNetworkSubnetMask = 0xD109000;
inline constexpr uint32_t kTagNetworkGateway = 0xD10A000;
inline constexpr uint32_t kTagNetworkPrimaryDns = 0xD10B000;
inline constexpr uint32_t kTagNetworkSecondaryDns = 0xB10C000;
// The address mode under which the addresses are the user's.
inline constexpr uint32_t kAddressModeStatic = 1;
// The category bit of a chassis with network ports.
inline constexpr uint32_t kCategoryNetworkPorts = 0x100000;

class cPxieStellarisChassis : public iCmcApiChassis {
public:
    // The factory of code 5: an item with kind flag 0x02 whose family is 3. A chassis whose CMC
    // cannot be reached is declined (-52006), so that a later code takes it.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // Opens the shared session for the constructing thread; initialize releases it.
    cPxieStellarisChassis(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cPxieStellarisChassis() override;

    // Whether the chassis has network ports (the driver description's "NetworkPorts"; a
    // description without the key fails), then the CMC chassis and 0x1074000; always ends with
    // the release of the session.
    void initialize(tStatus* a_pStatus) override;
    // The network tags (with network ports), the two controller settings and the temperatures,
    // where 200.0 stands for no reading; any other tag goes to the CMC chassis.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The network tags with network ports; the two controller settings when the controller has
    // them.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // A host name and the addresses as isValidHostName and isValidAddress take them; any other
    // value refused is 0x8004037F without a message.
    void validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                          std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // Commits the addresses after everything else and only together with the address mode 1
    // they belong to; network tags of a chassis without network ports are dropped.
    void applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags, bool& a_rFlag,
                         tStatus* a_pStatus) override;
    // The two controller settings at once, the network tags in the request's batch.
    void commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                        tStatus* a_pStatus) override;
    // 0x100002 with network ports, else 2.
    void initializeCategory(tStatus* a_pStatus) override;

    bool hasNetworkPorts() const { return m_HasNetworkPorts; }

    // 1 to 16 ASCII letters, digits and hyphens; the first a letter, the last a letter or digit.
    static bool isValidHostName(std::string_view a_Name);
    // Exactly four dot-separated decimals of one to three digits without sign, blank, leading
    // zero or trailing text, each at most 255; the first 1 to 255, the last at most 254 (255
    // for the subnet mask).
    static bool isValidAddress(uint32_t a_Tag, std::string_view a_Text);
    static bool isAddressSetting(uint32_t a_Tag);

private:
    void refreshNetworkTag(uint32_t a_Tag, tStatus* a_pStatus);
    void refreshControllerSetting(uint32_t a_Tag, tStatus* a_pStatus);
    // Readings of exactly 200.0 in the family 0x1067000 become NaN.
    void replaceMissingTemperatures();
    // Whether the written bag holds the address mode 1.
    static bool writtenModeIsStatic(IkzSysPropertyBag4* a_pWritten);
    // Whether the published category has the network bit (an unreadable one has not).
    bool hasNetworkCategory();

    bool m_HasNetworkPorts = false;
};

} // namespace nQZPXISYSEXPERT_4_0_1
