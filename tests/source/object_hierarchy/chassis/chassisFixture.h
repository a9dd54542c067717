// A system cache over a machine with PXI Express chassis, their trigger manager, system module
// and session-library items, found through a registry of the test's own; the cache's
// placeholder is a local system whose active resource manager the test sets, and the chassis
// factory of the chassis library (linked whole) makes the chassis objects.
#pragma once

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/deps/wrapper/journalFixture.h"
#include "tests/source/object_hierarchy/cacheFixture.h"
#include "tests/support/ComRef.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/chassis/cPxieChassis.h"

#include "kzcom/CkzDynamicPropertyBag.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qztest {

inline constexpr const char* kTrigManLibrary = "qztrigman.dll";
inline constexpr const char* kOwnClient = "QZ Static Trigger Settings";
inline constexpr const char16_t* kLocalSystemName = u"PXISystemController";
inline constexpr uint32_t kTagActiveResourceManager = 0xB00D000;

// Attributes of an item: key to the JSON text of its value.
using tAttributes = std::map<std::string, std::string>;

inline std::string quoted(const std::string& a_text) {
    return "\"" + jsonEscaped(a_text) + "\"";
}

inline std::string itemJson(const std::string& a_name, uint32_t a_flags,
                            const tAttributes& a_attributes, const std::string& a_parent = "") {
    std::string l_text =
        "{\"name\": " + quoted(a_name) + ", \"flags\": " + std::to_string(a_flags) +
        (a_parent.empty() ? "" : ", \"parent\": " + quoted(a_parent)) + ", \"attributes\": {";
    const char* l_pSeparator = "";
    for (const auto& [l_key, l_value] : a_attributes) {
        l_text += l_pSeparator + quoted(l_key) + ": " + l_value;
        l_pSeparator = ", ";
    }
    return l_text + "}}";
}

// The configuration items of chassis "c<number>", a PXI Express chassis of the maker with three
// trigger buses, its trigger resource "PXI<number>::TRIG" and system module "PXI<number>".
inline tAttributes chassisAttributes(uint32_t a_number) {
    const std::string l_number = std::to_string(a_number);
    return {{"256", quoted("Carvell")},
            {"257", quoted("QZ PXIe-1092")},
            {"260", l_number},
            {"262", quoted("SN-" + l_number)},
            {"265", "1"},
            {"266", "0"},
            {"270", "3"},
            {"271", "-5"},
            {"276", quoted("Carvell##QZ-PXIe-SM##PXI" + l_number + "##0")},
            {"282", quoted("PXIChassis" + l_number)},
            {"285", quoted("PXI" + l_number + "::TRIG")},
            {"286", quoted("Bus one")},
            {"287", quoted("Bus two")},
            {"288", quoted("Bus three")},
            {"289", quoted("not a bus name")}};
}

struct tChassisMachine {
    // "c1", the chassis the tests look at.
    tAttributes chassis = chassisAttributes(1);
    // Further configuration items, as JSON.
    std::vector<std::string> otherItems;
    // The lines of c1's trigger manager that are held ("line2.5": "reserved:X").
    std::map<std::string, std::string> lines;
    uint32_t triggerBuses = 3;
    // The session library's chassis of number 1: its bridge text and bridges.
    std::string bridgeText = "PXI1 bridge";
    uint32_t bridges = 1;
    // Further sections, as JSON members ("\"qzcmmu.dll\": {...}").
    std::vector<std::string> otherSections;

    std::string json() const {
        std::string l_items = itemJson("c1", 2, chassis);
        for (const std::string& l_item : otherItems) {
            l_items += ", " + l_item;
        }
        tAttributes l_trigger = {{"resource", quoted("PXI1::TRIG")},
                                 {"buses", std::to_string(triggerBuses)}};
        for (const auto& [l_key, l_text] : lines) {
            l_trigger[l_key] = quoted(l_text);
        }
        std::string l_yandle = itemJson("y1", 1, {{"number", "1"}, {"4098", quoted(bridgeText)}});
        for (uint32_t l_bridge = 0; l_bridge < bridges; ++l_bridge) {
            l_yandle += ", " + itemJson("y1b" + std::to_string(l_bridge), 4, {}, "y1");
        }
        return R"({"sections": {"qzpxicfgapi.dll": {"items": [)" + l_items + R"(]},
          "qzbrelmgr.dll": {}, "qzpcibrd.dll": {},
          "qzyandle.dll": {"items": [)" +
               l_yandle + R"(]},
          "qztrigman.dll": {"items": [)" +
               itemJson("t1", 0, l_trigger) + R"(]},
          "qzpxiesysmod.dll": {"items": [{"name": "m1", "attributes": {"vendor": "Carvell",
            "module": "QZ-PXIe-SM", "moduleArg1": "PXI1", "moduleArg2": "0", "bus": "smb1"}}]},
          "smbus": {"items": [{"name": "smb1", "attributes": {"0x50": {"bytes": "00"}}}]})" +
               sections() + "}}";
    }

private:
    std::string sections() const {
        std::string l_text;
        for (const std::string& l_section : otherSections) {
            l_text += ", " + l_section;
        }
        return l_text;
    }
};

// The cache's placeholder: a local system without properties of its own.
class tTestLocalSystem : public sys::iObject, public sys::iLocalSystemKind {
public:
    tTestLocalSystem(sys::cPxiSystemCache* a_pCache, nQZQUOBES100::tStatus* a_pStatus)
        : iObject(a_pCache, 0, a_pStatus) {
        m_Name = kLocalSystemName;
    }
    static sys::iObject* make(sys::cPxiSystemCache* a_pCache, nQZQUOBES100::tStatus* a_pStatus) {
        return new tTestLocalSystem(a_pCache, a_pStatus);
    }
    void initializeCategory(nQZQUOBES100::tStatus*) override {}
    void collectPropertyTags(tTagList&, const nQzPxiCfgWrapper::tCfgApiNotification*,
                             nQZQUOBES100::tStatus*) override {}
};

struct tUninitializeAndDeleteChassis {
    void operator()(sys::cPxieChassis* a_pChassis) const {
        a_pChassis->uninitialize();
        delete a_pChassis;
    }
};
using tChassisPtr = std::unique_ptr<sys::cPxieChassis, tUninitializeAndDeleteChassis>;

using tBag = ComRef<IkzSysPropertyBag4>;

// A written bag with one value.
inline IkzSysPropertyBag4* writtenULong(uint32_t a_tag, uint32_t a_value) {
    nQZQUOBES100::tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    sys::setHostULongProperty(l_pBag, a_tag, a_value, &l_status);
    EXPECT_EQ(l_status.code, 0);
    return l_pBag;
}
inline IkzSysPropertyBag4* writtenBool(uint32_t a_tag, bool a_value) {
    nQZQUOBES100::tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    sys::setHostBoolProperty(l_pBag, a_tag, a_value, &l_status);
    EXPECT_EQ(l_status.code, 0);
    return l_pBag;
}

// What a host write gave: the validation's status and message, and the apply's status when the
// tag was accepted.
struct tWrite {
    int32_t validated = 0;
    std::u16string message;
    std::optional<int32_t> applied;
};

class ChassisFixture : public CacheFixture {
protected:
    void TearDown() override {
        m_pChassis.reset();
        CacheFixture::TearDown();
        sys::setSystemControllerMaker(nullptr);
        clearRegistry();
    }

    // Loads the machine with the test's registry and builds and initialises the cache, whose
    // placeholder is a local system unless a_localSystem is false.
    void startMachine(const tChassisMachine& a_machine, bool a_localSystem = true) {
        const auto l_library = [](const char* a_pFolder, const char* a_pName) {
            return R"([{"name": "Library", "type": "REG_SZ", "data": ")" +
                   jsonEscaped(std::string(a_pFolder) + "/" + a_pName) + R"("}])";
        };
        useRegistry(
            m_folder,
            std::string(R"({"keys": {)") +
                R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\Trigger Managers\\Carvell": )" +
                l_library(QZSIM_FOLDER_SIMULATORS_QZTRIGMAN, "qztrigman.dll") + ", " +
                R"("HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules\\Carvell\\QZ-PXIe-SM": )" +
                l_library(QZSIM_FOLDER_SIMULATORS_QZPXIESYSMOD, "qzpxiesysmod.dll") +
                m_moreRegistryKeys + "}}");
        sys::setSystemControllerMaker(a_localSystem ? &tTestLocalSystem::make : nullptr);
        start(a_machine.json());
        nQZQUOBES100::tStatus l_status;
        m_pCache->initialize(&l_status);
        ASSERT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        setIdentityByte('Q');
    }

    void setIdentityByte(uint8_t a_byte) {
        ASSERT_EQ(qzsim_smbusWriteEeprom("smb1", 0x69, &a_byte, 1), kQzSimOk);
    }

    // Sets the local system's active resource manager; none removes the tag.
    void setActiveResourceManager(const std::optional<std::u16string>& a_name) {
        IkzSysPropertyBag4* const l_pBag = m_pCache->findObject(kLocalSystemName)->getPropertyBag();
        if (a_name.has_value()) {
            ASSERT_EQ(l_pBag->SetString(kTagActiveResourceManager, a_name->c_str()), S_OK);
        } else {
            l_pBag->RemoveProperty(kTagActiveResourceManager);
        }
    }

    // The item announced to the cache, as the configuration library does for a new item.
    void announce(const char* a_pItem) {
        ASSERT_EQ(qzsim_notify(kCfgApiLibrary, 3, qzsim_itemHandle(kCfgApiLibrary, a_pItem)), 0);
        flushNotifications();
    }
    // The cache's chassis object of that name, or null.
    sys::cPxieChassis* cached(const char16_t* a_pName) {
        return dynamic_cast<sys::cPxieChassis*>(m_pCache->findObject(a_pName));
    }

    // A chassis of the item, constructed and initialised as the cache does; its status.
    int32_t makeChassis(const char* a_pItem = "c1") {
        nQZQUOBES100::tStatus l_status;
        m_pChassis.reset(new sys::cPxieChassis(
            m_pCache.get(), qzsim_itemHandle(kCfgApiLibrary, a_pItem), &l_status));
        EXPECT_EQ(l_status.code, 0);
        m_pChassis->initialize(&l_status);
        m_pChassis->setBuilt();
        return l_status.code;
    }

    IkzSysPropertyBag4* bag() const { return m_pChassis->getPropertyBag(); }

    // One tag refreshed through the chassis' list refresh; the code.
    int32_t refresh(uint32_t a_tag) {
        nQZQUOBES100::tStatus l_status;
        m_pChassis->refreshProperty(a_tag, &l_status);
        return l_status.code;
    }

    // The host's two steps on the cache's object of that name, each under the map lock as the
    // cache's request routing holds it.
    std::vector<uint32_t> validate(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten,
                                   std::u16string& a_rMessage, nQZQUOBES100::tStatus* a_pStatus) {
        std::vector<uint32_t> l_accepted;
        std::lock_guard l_guard(m_pCache->getMapLock());
        sys::iObject* const l_pObject = m_pCache->findObject(a_pName);
        EXPECT_NE(l_pObject, nullptr);
        if (l_pObject != nullptr) {
            l_pObject->setProperties(a_pWritten, l_accepted, a_rMessage, a_pStatus);
        }
        return l_accepted;
    }
    tWrite write(const char16_t* a_pName, IkzSysPropertyBag4* a_pWritten) {
        tWrite l_result;
        nQZQUOBES100::tStatus l_validate;
        const std::vector<uint32_t> l_accepted =
            validate(a_pName, a_pWritten, l_result.message, &l_validate);
        l_result.validated = l_validate.code;
        if (!l_validate.isError() && !l_accepted.empty()) {
            bool l_flag = false;
            nQZQUOBES100::tStatus l_apply;
            {
                std::lock_guard l_guard(m_pCache->getMapLock());
                m_pCache->findObject(a_pName)->applyProperties(a_pWritten, l_accepted, l_flag,
                                                               &l_apply);
            }
            EXPECT_FALSE(l_flag);
            l_result.applied = l_apply.code;
        }
        return l_result;
    }

    // The line's text in the trigger manager; "free" when it holds none.
    static std::string lineText(const std::string& a_key) {
        char l_text[300] = {};
        uint32_t l_type = 0;
        uint32_t l_size = sizeof l_text - 1;
        if (qzsim_getAttribute(kTrigManLibrary, "t1", a_key.c_str(), &l_type, l_text, &l_size) !=
            kQzSimOk) {
            return "free";
        }
        return std::string(l_text, l_size);
    }
    static void setLineText(const std::string& a_key, const std::string& a_text) {
        ASSERT_EQ(qzsim_setAttribute(kTrigManLibrary, "t1", a_key.c_str(), kQzSimText,
                                     a_text.data(), static_cast<uint32_t>(a_text.size())),
                  kQzSimOk);
    }

    static void injectFault(const char* a_pLibrary, const char* a_pEntry, int32_t a_code,
                            uint64_t a_handle = 0, uint32_t a_attribute = 0, uint32_t a_match = 0) {
        tQzSimFault l_fault{a_pLibrary, a_pEntry, a_code,   kQzSimFaultEvery,
                            0,          a_match,  a_handle, a_attribute};
        ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    }

    tChassisPtr m_pChassis;
    // Further keys of the registry, as JSON members each preceded by a comma.
    std::string m_moreRegistryKeys;
};

} // namespace qztest
