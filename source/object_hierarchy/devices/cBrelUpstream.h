// The end of a cabled Brel link that sits in a chassis and leads up to the host computer: a
// peripheral module that carries the link, or a PXI Express remote controller. Beside its base's
// properties it publishes the link record that the Brel manager keeps for the device at its PCI
// location or, when the manager does not describe the device, a link label made from that
// location.
//
//     cBrelUpstream<cPeripheral>            code 12, kind flags with bit 6 or 7; the updatable
//                                           Brel peripheral derives from it
//     cBrelUpstream<cPxieRemoteController>  code 1, kind flags 0xA0 exactly
#pragma once

#include "source/object_hierarchy/controllers/cPxieRemoteController.h"
#include "source/object_hierarchy/devices/cPeripheral.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryBrelUpstreamRemoteController = 0x10800;
// The label of port 0 and its copy.
inline constexpr uint32_t kTagBrelPortLabel = 0x1D002000;
inline constexpr uint32_t kTagBrelPortLabelCopy = 0xB008000;

template <class T> class cBrelUpstream : public T {
public:
    using tStatus = nQZQUOBES100::tStatus;

    // T's constructor.
    cBrelUpstream(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cBrelUpstream() override;

    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // initializeLink through the table, so that a derived class's runs; the peripheral form
    // then publishes configuration attributes 279 and 280 (0 when unreadable).
    void initialize(tStatus* a_pStatus) override;
    // The peripheral form: 0x10000 when the low byte of the kind flags has a Brel bit, else
    // E_UNEXPECTED. The remote-controller form: 0x10800.
    void initializeCategory(tStatus* a_pStatus) override;
    // T's initialize, then the Brel link of the item's PCI location (bag tags 0x1018000 to
    // 0x101A000); a link the manager does not describe gets the "BRELLINKB<bus>D<device>"
    // label as port 0's text and its copy.
    virtual void initializeLink(tStatus* a_pStatus);

private:
    void initializeUpstream(tStatus* a_pStatus);
};

template <> void cBrelUpstream<cPeripheral>::initializeUpstream(nQZQUOBES100::tStatus* a_pStatus);
template <>
void cBrelUpstream<cPxieRemoteController>::initializeUpstream(nQZQUOBES100::tStatus* a_pStatus);
template <> void cBrelUpstream<cPeripheral>::initializeCategory(nQZQUOBES100::tStatus* a_pStatus);
template <>
void cBrelUpstream<cPxieRemoteController>::initializeCategory(nQZQUOBES100::tStatus* a_pStatus);

extern template class cBrelUpstream<cPeripheral>;
extern template class cBrelUpstream<cPxieRemoteController>;

} // namespace nQZPXISYSEXPERT_4_0_1
