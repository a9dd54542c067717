/*
 * Publishes per-link properties from two sources: the chassis' system module tells how many links
 * there are and which bus each uses, and the PCI bridge above each bus supplies further values.
 * refreshProperty sorts tags by family and takes the property lock; the helpers below it then
 * build the module wrapper, fill the bus list and write the bag. The private helpers take no lock
 * themselves, so they must be called with it held, and the bridge step needs the bus list filled
 * first.
 */
#include "source/object_hierarchy/controllers/iPxieController.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "deps/pcibrd/cPciBrdWrapper_sc.h"
#include "deps/wrapper/callSite.h"
#include "deps/wrapper/tStatusExchange.h"
#include "foundation/status/statusCodes.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kIndexMask = 0xFFF;

void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

} // namespace

template <class B>
iPxieController<B>::iPxieController(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : B(a_pParent, a_Item, a_pStatus) {}

template <class B> iPxieController<B>::~iPxieController() = default;

// Link 1 of two gives code 1 and link 1 of four gives code 3, so the two layouts never share a
// code. With any other count all links read code 0.
template <class B>
uint32_t iPxieController<B>::linkInformationCode(uint32_t a_Count, uint32_t a_Link) {
    if (a_Count == 2) {
        return a_Link;
    }
    if (a_Count == 4) {
        return 2 + a_Link;
    }
    return 0;
}

// The returned copy keeps the module alive for the caller even if refreshProperties drops the
// field meanwhile.
template <class B> std::shared_ptr<cPxieSysModWrapper> iPxieController<B>::getSysModule() {
    std::lock_guard l_guard(this->m_PropertyLock);
    return m_SysModWrapper;
}

template <class B> std::vector<uint32_t> iPxieController<B>::getLinkBuses() {
    std::lock_guard l_guard(this->m_PropertyLock);
    return m_LinkBuses;
}

template <class B> void iPxieController<B>::ensureSysModule(tStatus* a_pStatus) {
    // refreshProperty already holds this lock when it gets here through its helpers, so the lock
    // has to be one that the same thread can take again.
    std::lock_guard l_guard(this->m_PropertyLock);
    if (a_pStatus->isError() || m_SysModWrapper != nullptr) {
        return;
    }
    std::string l_descriptor;
    readContainingChassisText(this->getConfigApi(), this->m_Item, kAttributeSysModDescriptor,
                              l_descriptor, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        auto l_pWrapper = std::make_shared<cPxieSysModWrapper>(l_descriptor.c_str(), a_pStatus);
        // The constructor reports failure through the status, so the wrapper is kept only after
        // that check; otherwise later calls would find a broken one and not retry.
        if (!a_pStatus->isError()) {
            m_SysModWrapper = std::move(l_pWrapper);
        }
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

template <class B>
void iPxieController<B>::refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) {
    B::refreshProperties(a_rTags, a_pStatus);
    // Under the lock: a refresh on another thread may be copying the field.
    std::lock_guard l_guard(this->m_PropertyLock);
    // This runs even when the base's refresh failed, so the next cycle starts with a new wrapper.
    m_SysModWrapper.reset();
}

template <class B> void iPxieController<B>::refreshLinkInformation(tStatus* a_pStatus) {
    ensureSysModule(a_pStatus);
    const std::shared_ptr<cPxieSysModWrapper> l_pModule = m_SysModWrapper;
    if (a_pStatus->isError() || l_pModule == nullptr) {
        return;
    }
    // A filled bus list already holds the count and saves a query. While it is empty the module is
    // asked, which lets this family work for counts that ensureLinkBuses turns down, such as 3.
    uint32_t l_count = static_cast<uint32_t>(m_LinkBuses.size());
    if (l_count == 0) {
        l_pModule->GetInformationU32(kInformationLinkCount, &l_count, a_pStatus);
    }
    if (a_pStatus->isError() || l_count < 1) {
        return;
    }
    // Beyond four links the tags would run into the next family.
    const uint32_t l_links = std::min(l_count, kMaxLinks);
    for (uint32_t l_link = 0; l_link < l_links && !a_pStatus->isError(); ++l_link) {
        uint32_t l_value = 0;
        l_pModule->GetInformationU32(linkInformationCode(l_count, l_link), &l_value, a_pStatus);
        // For four links, link 3 reads code 5 and is stored under 0xB24A003.
        setHostULongProperty(this->m_pBag, kTagLinkInformation + l_link, l_value, a_pStatus);
    }
}

template <class B> bool iPxieController<B>::ensureLinkBuses(tStatus* a_pStatus) {
    if (!m_LinkBuses.empty()) {
        return true;
    }
    ensureSysModule(a_pStatus);
    const std::shared_ptr<cPxieSysModWrapper> l_pModule = m_SysModWrapper;
    if (a_pStatus->isError() || l_pModule == nullptr) {
        return false;
    }
    uint32_t l_count = 0;
    l_pModule->GetInformationU32(kInformationLinkCount, &l_count, a_pStatus);
    if (a_pStatus->isError()) {
        return false;
    }
    // The field stays empty here, so the next request asks the module again.
    if (l_count != 2 && l_count != 4) {
        recordHere(a_pStatus, S_FALSE, __LINE__);
        return false;
    }
    // The buses are gathered in a local list and moved to the field only when every read
    // succeeded, so the field is never partly filled. Four links use codes 101 to 104.
    std::vector<uint32_t> l_buses(l_count, 0);
    for (uint32_t l_link = 0; l_link < l_count; ++l_link) {
        l_pModule->GetInformationU32(kInformationFirstLinkBus + l_link, &l_buses[l_link],
                                     a_pStatus);
    }
    if (a_pStatus->isError()) {
        return false;
    }
    m_LinkBuses = std::move(l_buses);
    return true;
}

template <class B>
void iPxieController<B>::refreshBridgeAttribute(uint32_t a_Family, uint32_t a_Attribute,
                                                tStatus* a_pStatus) {
    // The session's and the bridges' errors come back into the status when the exchange ends.
    qzwrapper::tStatusExchange l_json(a_pStatus);
    // Declared after the exchange and so destroyed before it, while the status it was given still
    // exists.
    nQzPciBrdWrapper_15_0::cPciBrdWrapper_sc l_bridges(l_json.get());
    l_bridges.OpenSession(0, l_json.get());
    if (!qzwrapper::holdsError(l_json.get())) {
        for (size_t l_link = 0; l_link < m_LinkBuses.size(); ++l_link) {
            uint32_t l_bridge = 0;
            l_bridges.FindParentBridgeForBus(static_cast<uint8_t>(m_LinkBuses[l_link] & 0xFFu),
                                             l_bridge, l_json.get());
            l_bridges.OpenBridge(l_bridge, l_json.get());
            // A bridge that cannot be found or opened ends the loop for the remaining links too,
            // but the session is still closed below.
            if (qzwrapper::holdsError(l_json.get())) {
                break;
            }
            // Each read gets a status of its own, so that one link's failure does not enter the
            // shared one and stop the loop.
            tQzJsonStatus l_read;
            uint32_t l_value = 0;
            l_bridges.GetAttributeU32(l_bridge, a_Attribute, l_value, &l_read);
            if (qzwrapper::holdsError(&l_read)) {
                // The other links are still read.
                recordHere(a_pStatus, S_FALSE, __LINE__);
            } else {
                setHostULongProperty(this->m_pBag, a_Family + static_cast<uint32_t>(l_link),
                                     l_value, a_pStatus);
            }
            qzwrapper::releaseText(l_read);
            l_bridges.CloseBridge(l_bridge);
        }
    }
    l_bridges.CloseSession();
}

template <class B> void iPxieController<B>::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Tag 0xB24B002 splits into family 0xB24B000 and index 2. The index matters only for the link
    // count, which has a single value; elsewhere the whole family is refreshed.
    const uint32_t l_family = a_Tag & ~kIndexMask;
    const uint32_t l_index = a_Tag & kIndexMask;
    if (l_family != kTagLinkCount && l_family != kTagLinkBridgeC &&
        l_family != kTagLinkInformation && l_family != kTagLinkBridgeA &&
        l_family != kTagLinkBridgeNine) {
        B::refreshProperty(a_Tag, a_pStatus);
        return;
    }
    std::lock_guard l_guard(this->m_PropertyLock);
    // Handled before ensureLinkBuses because these values need no bus list and exist for other
    // link counts as well.
    if (l_family == kTagLinkInformation) {
        refreshLinkInformation(a_pStatus);
        return;
    }
    if (!ensureLinkBuses(a_pStatus)) {
        return;
    }
    switch (l_family) {
    case kTagLinkCount:
        if (l_index == 0) {
            setHostLongProperty(this->m_pBag, kTagLinkCount,
                                static_cast<int32_t>(m_LinkBuses.size()), a_pStatus);
        } else {
            recordHere(a_pStatus, S_FALSE, __LINE__);
        }
        return;
    case kTagLinkBridgeC:
        refreshBridgeAttribute(l_family, kBridgeAttributeC, a_pStatus);
        return;
    case kTagLinkBridgeA:
        refreshBridgeAttribute(l_family, kBridgeAttributeA, a_pStatus);
        return;
    default:
        refreshBridgeAttribute(l_family, kBridgeAttributeNine, a_pStatus);
        return;
    }
}

template <class B>
void iPxieController<B>::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    B::addDynamicPropertyTags(a_rTags, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        // Only the index 0 tag of each family is listed; refreshing it also stores the values of
        // the other links.
        a_rTags.insert({kTagLinkCount, kTagLinkBridgeA, kTagLinkBridgeNine, kTagLinkBridgeC,
                        kTagLinkInformation});
    } catch (const std::bad_alloc&) {
        recordHere(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// The member definitions are visible only in this source, so a further base needs a line here and
// a matching extern declaration in the header.
template class iPxieController<iObject>;
template class iPxieController<iLocalSystem>;
template class iPxieController<iRemoteController>;

} // namespace nQZPXISYSEXPERT_4_0_1
