// The Brel link properties of an object: what the Brel manager library tells of the link in
// front of the device at a PCI location.
#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/iObject.h"

#include "deps/wrapper/tStatusExchange.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;
using tBrelManager = nQzBrelManagerWrapper_15_0::iBrelManagerWrapper_sc;

// Brel attributes and the tags they feed (k counts the link's ports).
constexpr uint32_t kAttrLinkType = 0x1006700;
constexpr int32_t kLinkTypePublished = 0x14;
constexpr uint32_t kAttrLinkText = 0x2006500;
constexpr uint32_t kAttrLinkValueA = 0x1006B00; // -1 when not given: no further link values
constexpr uint32_t kAttrLinkValueB = 0x1006C00;
constexpr uint32_t kAttrLinkValueC = 0x1006D00;
constexpr uint32_t kAttrPortCount = 0x1006600;
constexpr uint32_t kAttrPortText = 0x2006700;   // + k
constexpr uint32_t kAttrPortValueA = 0x1006E00; // + k
constexpr uint32_t kAttrPortValueB = 0x1006F00; // + k; 0 when the manager has none
constexpr uint32_t kAttrLinkName = 0x2006D00;

constexpr uint32_t kTagLinkType = 0x1D008000;
constexpr uint32_t kTagLinkText = 0x1D001000;
constexpr uint32_t kTagLinkTextCopy = 0xB009000;
constexpr uint32_t kTagLinkValueA = 0x1D00A000;
constexpr uint32_t kTagLinkValueB = 0x1D00B000;
constexpr uint32_t kTagLinkValueC = 0x1D00C000;
constexpr uint32_t kTagPortCount = 0x1D000000;
constexpr uint32_t kTagPortText = 0x1D002000;     // + k
constexpr uint32_t kTagFirstPortText = 0xB008000; // port 0 again
constexpr uint32_t kTagPortValueA = 0x1D00D000;   // + k
constexpr uint32_t kTagPortValueB = 0x1D00E000;   // + k

// From 256 ports on, the attribute of one port family would reach the next family's.
constexpr int32_t kMaxPorts = 256;

// What the manager answers for a value it does not have.
constexpr int32_t kValueNotAvailable = kBrelManErrValueNotAvailable;

// The process-wide cache's manager with its construction lock held, for one operation.
class tBrelSession {
public:
    tBrelSession() {
        tStatus l_noCache;
        m_pCache = cPxiSystemCache::getInstance(&l_noCache);
        if (m_pCache != nullptr) {
            m_pCache->getConstructionLock().lock();
        }
    }
    ~tBrelSession() {
        if (m_pCache != nullptr) {
            m_pCache->getConstructionLock().unlock();
        }
    }
    tBrelSession(const tBrelSession&) = delete;
    tBrelSession& operator=(const tBrelSession&) = delete;

    tBrelManager* manager() const {
        return m_pCache != nullptr ? m_pCache->getBrelManager() : nullptr;
    }

private:
    cPxiSystemCache* m_pCache = nullptr;
};

// Each manager call reports into a JSON status of its own, carried into the record afterwards.
void deviceHandle(tBrelManager& a_rManager, uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                  uint32_t& a_rHandle, tStatus* a_pStatus) {
    qzwrapper::tStatusExchange l_json(a_pStatus);
    a_rManager.GetDeviceHandle(a_Bus, a_Device, a_Function, a_rHandle, l_json.get());
}

// a_rValue is changed only by a read that succeeded.
void readI32(tBrelManager& a_rManager, uint32_t a_Handle, uint32_t a_Attribute, int32_t& a_rValue,
             tStatus* a_pStatus) {
    int32_t l_value = a_rValue;
    {
        qzwrapper::tStatusExchange l_json(a_pStatus);
        a_rManager.GetDeviceAttributeI32(a_Handle, a_Attribute, l_value, l_json.get());
    }
    if (!a_pStatus->isError()) {
        a_rValue = l_value;
    }
}

void readText(tBrelManager& a_rManager, uint32_t a_Handle, uint32_t a_Attribute,
              std::string& a_rValue, tStatus* a_pStatus) {
    qzwrapper::tStatusExchange l_json(a_pStatus);
    a_rManager.GetDeviceAttributeUTF8(a_Handle, a_Attribute, a_rValue, l_json.get());
}

// Reads a value that the manager may not have: false, with the status cleared, when it has
// none; false with the status as it was when an error was held already.
bool readI32IfGiven(tBrelManager& a_rManager, uint32_t a_Handle, uint32_t a_Attribute,
                    int32_t& a_rValue, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    readI32(a_rManager, a_Handle, a_Attribute, a_rValue, a_pStatus);
    if (a_pStatus->code == kValueNotAvailable) {
        a_pStatus->clear();
        return false;
    }
    return !a_pStatus->isError();
}

void setULong(IkzSysPropertyBag4* a_pBag, uint32_t a_Tag, int32_t a_Value, tStatus* a_pStatus) {
    setHostULongProperty(a_pBag, a_Tag, static_cast<uint32_t>(a_Value), a_pStatus);
}

// A link value read as -1 when not given: on an absent value the status is cleared and nothing
// is published.
void publishLinkValue(tBrelManager& a_rManager, uint32_t a_Handle, uint32_t a_Attribute,
                      IkzSysPropertyBag4* a_pBag, uint32_t a_Tag, tStatus* a_pStatus) {
    int32_t l_value = -1;
    if (readI32IfGiven(a_rManager, a_Handle, a_Attribute, l_value, a_pStatus)) {
        setULong(a_pBag, a_Tag, l_value, a_pStatus);
    }
}

} // namespace

bool iObject::publishBrelLinkProperties(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                                        tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    const tBrelSession l_session;
    tBrelManager* const l_pManager = l_session.manager();
    if (l_pManager == nullptr) {
        return false;
    }
    tBrelManager& l_manager = *l_pManager;

    uint32_t l_handle = 0;
    deviceHandle(l_manager, a_Bus, a_Device, a_Function, l_handle, a_pStatus);
    if (a_pStatus->isError() && (a_Bus != 0 || a_Device != 0 || a_Function != 0)) {
        // The session knows only the devices of its start: reopen it once.
        a_pStatus->clear();
        l_manager.Finalize();
        {
            tStatus l_ignored;
            qzwrapper::tStatusExchange l_json(&l_ignored);
            l_manager.InitializeDefault(l_json.get());
        }
        deviceHandle(l_manager, a_Bus, a_Device, a_Function, l_handle, a_pStatus);
    }
    if (a_pStatus->isError()) {
        return false;
    }

    int32_t l_type = 0;
    readI32(l_manager, l_handle, kAttrLinkType, l_type, a_pStatus);
    if (l_type != kLinkTypePublished) {
        return false;
    }
    setULong(m_pBag, kTagLinkType, kLinkTypePublished, a_pStatus);

    std::string l_text;
    readText(l_manager, l_handle, kAttrLinkText, l_text, a_pStatus);
    if (a_pStatus->code == kValueNotAvailable) {
        a_pStatus->clear();
        l_text.clear();
    }
    if (!l_text.empty()) {
        setHostStringProperty(m_pBag, kTagLinkText, l_text.c_str(), a_pStatus);
        setHostStringProperty(m_pBag, kTagLinkTextCopy, l_text.c_str(), a_pStatus);
    }

    int32_t l_valueA = -1;
    if (!a_pStatus->isError()) {
        readI32IfGiven(l_manager, l_handle, kAttrLinkValueA, l_valueA, a_pStatus);
        if (l_valueA != -1) {
            setULong(m_pBag, kTagLinkValueA, l_valueA, a_pStatus);
            publishLinkValue(l_manager, l_handle, kAttrLinkValueB, m_pBag, kTagLinkValueB,
                             a_pStatus);
            publishLinkValue(l_manager, l_handle, kAttrLinkValueC, m_pBag, kTagLinkValueC,
                             a_pStatus);
        }
    }

    int32_t l_ports = 0;
    readI32(l_manager, l_handle, kAttrPortCount, l_ports, a_pStatus);
    l_ports = std::min(l_ports, kMaxPorts);
    setHostLongProperty(m_pBag, kTagPortCount, l_ports, a_pStatus);

    for (int32_t l_port = 0; l_port < l_ports && !a_pStatus->isError(); ++l_port) {
        const uint32_t l_k = static_cast<uint32_t>(l_port);
        std::string l_portText;
        readText(l_manager, l_handle, kAttrPortText + l_k, l_portText, a_pStatus);
        setHostStringProperty(m_pBag, kTagPortText + l_k, l_portText.c_str(), a_pStatus);
        if (l_k == 0) {
            setHostStringProperty(m_pBag, kTagFirstPortText, l_portText.c_str(), a_pStatus);
        }
        if (l_valueA != -1) {
            int32_t l_valuePortA = 0;
            readI32(l_manager, l_handle, kAttrPortValueA + l_k, l_valuePortA, a_pStatus);
            setULong(m_pBag, kTagPortValueA + l_k, l_valuePortA, a_pStatus);
            int32_t l_valuePortB = 0;
            if (!readI32IfGiven(l_manager, l_handle, kAttrPortValueB + l_k, l_valuePortB,
                                a_pStatus)) {
                l_valuePortB = 0;
            }
            setULong(m_pBag, kTagPortValueB + l_k, l_valuePortB, a_pStatus);
        }
    }

    refreshBrelLinkName(a_Bus, a_Device, a_Function, a_pStatus);
    return true;
}

void iObject::refreshBrelLinkName(uint32_t a_Bus, uint32_t a_Device, uint32_t a_Function,
                                  tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const tBrelSession l_session;
    tBrelManager* const l_pManager = l_session.manager();
    if (l_pManager == nullptr) {
        return;
    }
    uint32_t l_handle = 0;
    std::string l_name;
    deviceHandle(*l_pManager, a_Bus, a_Device, a_Function, l_handle, a_pStatus);
    readText(*l_pManager, l_handle, kAttrLinkName, l_name, a_pStatus);
    if (a_pStatus->isError() || l_name.empty()) {
        a_pStatus->clear(); // the tag stays as it was
        return;
    }
    setHostStringProperty(m_pBag, kTagBrelLinkName, l_name.c_str(), a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
