// The PXI Express system controller over an object base B (iObject, iLocalSystem or
// iRemoteController): the controller's PCI Express links. The chassis' PXISA system module gives
// the link count, the bus of each link and a value per link; the PCI bridge above each link's
// bus gives three more.
//
// Link tags carry the link index in their low 12 bits; a refresh of any of a family refreshes
// the family for every link. The link buses are read once per object; the system-module wrapper
// is kept between single-tag refreshes and dropped at the end of each refreshProperties, so
// that every refresh cycle builds it at most once. Both fields change only under the property
// lock, and every use of the wrapper holds a reference of its own.
#pragma once

#include "source/object_hierarchy/controllers/iRemoteController.h"
#include "source/object_hierarchy/system/iLocalSystem.h"

#include "deps/sysmod/cPxieSysModWrapper.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {

// Link tags (+ link index).
inline constexpr uint32_t kTagLinkCount = 0xB248000;
inline constexpr uint32_t kTagLinkBridgeC = 0xB249000;
inline constexpr uint32_t kTagLinkInformation = 0xB24A000;
inline constexpr uint32_t kTagLinkBridgeA = 0xB24B000;
inline constexpr uint32_t kTagLinkBridgeNine = 0xB24C000;

template <class B> class iPxieController : public B {
public:
    using tStatus = nQZQUOBES100::tStatus;
    using tTagList = iObject::tTagList;

    // The system module's information codes: the link count, the bus of link 0 (then 1 to 3).
    static constexpr uint32_t kInformationLinkCount = 100;
    static constexpr uint32_t kInformationFirstLinkBus = 101;
    // The PCI-bridge attributes of the bridge above a link's bus, by tag family.
    static constexpr uint32_t kBridgeAttributeC = 0x20000C00;
    static constexpr uint32_t kBridgeAttributeA = 0x20000A00;
    static constexpr uint32_t kBridgeAttributeNine = 0x20000900;
    // Links a controller has at most; a reported count above it publishes this many.
    static constexpr uint32_t kMaxLinks = 4;

    iPxieController(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~iPxieController() override;

    // The base's refresh, then the system-module wrapper dropped under the property lock.
    void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) override;
    // The link tags; every other tag goes to the base.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The base's dynamic tags and the five link families.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    // Builds the wrapper of the system module named by attribute 276 of the chassis that
    // contains the item, unless one is kept; a build that fails keeps none.
    virtual void ensureSysModule(tStatus* a_pStatus);

    // The kept wrapper, or null; a reference of the caller's own.
    std::shared_ptr<cPxieSysModWrapper> getSysModule();
    // The link buses read so far (none, 2 or 4).
    std::vector<uint32_t> getLinkBuses();

    // The information code of link a_Link for a module of a_Count links: 0 and 1 for two links,
    // 2 to 5 for four, 0 for any other count.
    static uint32_t linkInformationCode(uint32_t a_Count, uint32_t a_Link);

private:
    // The per-link system-module values, for every link.
    void refreshLinkInformation(tStatus* a_pStatus);
    // Reads the link buses once; false with 1 (not handled) for a count other than 2 or 4.
    bool ensureLinkBuses(tStatus* a_pStatus);
    // One bridge attribute for every link, in one PCI-bridge session.
    void refreshBridgeAttribute(uint32_t a_Family, uint32_t a_Attribute, tStatus* a_pStatus);

    std::vector<uint32_t> m_LinkBuses;
    std::shared_ptr<cPxieSysModWrapper> m_SysModWrapper;
};

extern template class iPxieController<iObject>;
extern template class iPxieController<iLocalSystem>;
extern template class iPxieController<iRemoteController>;

} // namespace nQZPXISYSEXPERT_4_0_1
