// The remote controllers' common properties, through the PXI-1 remote controller over the
// simulated configuration library and Brel manager: identity and its fallbacks, chassis and slot
// names, the PCI location, the Brel link name or its label, and the link-change notification.
#include "source/object_hierarchy/controllers/cPxi1RemoteController.h"

#include "tests/source/object_hierarchy/controllers/controllerFixture.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using tEvent = qztest::tRecordingNotifier::tEvent;
using sys::cPxi1RemoteController;

// A Brel device at bus 10, device 0, with the members given.
std::string brelDevice(const std::string& a_members) {
    // The members follow a comma, so a_members must not be empty. Bus 10 and device 0 match the
    // location the tests give the controller, which is how the record is found for it.
    return R"({"name": "link", "attributes": {"bus": 10, "device": 0, "function": 0, )" +
           a_members + "}}";
}

// Unlike a fixture that keeps its controller, the tests here own it as a local, so it is released
// before the fixture takes the cache down. The table test, which calls TearDown itself, has to
// reset it by hand.
class RemoteController : public qztest::ControllerFixture {
protected:
    // The attributes given follow "282", so at least one is needed. The name "Remote" set here is
    // the one the link-change event is expected to carry.
    static std::string controller(const std::string& a_attributes) {
        return R"("flags": 8, "attributes": {"282": "Remote", )" + a_attributes + "}";
    }
};

TEST_F(RemoteController, PublishesItsIdentityWithTheFallbacksOfWhatIsMissing) {
    const std::string l_located = R"("bus": 10, "device": 0, "function": 0)";
    // The controller's 260 is 4 while the chassis item's is 3. The expected "PXI4" therefore shows
    // that the names follow the controller's own attribute.
    const std::string l_known = R"("256": "Carvell", "257": "QZ PXI-8370", "259": 1, "265": 1,
        "260": 4, "279": 7, "280": 8, )" +
                                l_located;
    struct tCase {
        const char* name;
        std::string attributes;
        std::string brelDevices;
        const char* faultEntry; // on the configuration library, null for none
        int32_t faultCode;
        uint32_t faultAttribute; // 0: any call of the entry
        const char* vendor;
        const char* model;
        const char* chassisName;
        const char* slotName;
        uint32_t bus;
        const char* linkName;
        // These come from attributes 279 and 280 and are 0 when the attribute is missing or its
        // read fails. The two are independent: a fault on 279 gives 0 and 8.
        uint32_t first, second;
        bool slotFlag;
    };
    // Without a usable chassis number, 0 or missing, the chassis name is built from attribute 277,
    // so 2 gives UNIDENTIFIED_PXI2, and the slot name loses its number. Without a matching Brel
    // record the link name is built from the location in two-digit lower-case hex: bus 10 and
    // device 0 give BRELLINKB0aD00. A record counts when its 0x1006700 is 20; with 3 the built
    // name stays.
    const tCase l_cases[] = {
        {"everything known, no Brel record", l_known, "", nullptr, 0, 0, "Carvell", "QZ PXI-8370",
         "PXI4", "PXI4Slot1", 10, "BRELLINKB0aD00", 7, 8, true},
        {"vendor and model missing", R"("259": 2, "265": 0, "260": 4, )" + l_located, "", nullptr,
         0, 0, "Unknown Vendor", "Unknown Model", "PXI4", "PXI4Slot1", 10, "BRELLINKB0aD00", 0, 0,
         false},
        {"vendor and model empty",
         R"("256": "", "257": "", "259": 2, "265": 0, "260": 4, )" + l_located, "", nullptr, 0, 0,
         "Unknown Vendor", "Unknown Model", "PXI4", "PXI4Slot1", 10, "BRELLINKB0aD00", 0, 0, false},
        {"chassis number 0",
         R"("256": "Acme", "257": "R", "259": 1, "265": 0, "260": 0, "277": 2, )" + l_located, "",
         nullptr, 0, 0, "Acme", "R", "UNIDENTIFIED_PXI2", "PXISlot1", 10, "BRELLINKB0aD00", 0, 0,
         false},
        {"chassis number missing",
         R"("256": "Acme", "257": "R", "259": 1, "265": 0, "277": 5, )" + l_located, "", nullptr, 0,
         0, "Acme", "R", "UNIDENTIFIED_PXI5", "PXISlot1", 10, "BRELLINKB0aD00", 0, 0, false},
        {"no location", R"("256": "Acme", "257": "R", "259": 1, "265": 0, "260": 4)", "", nullptr,
         0, 0, "Acme", "R", "PXI4", "PXI4Slot1", 0, "BRELLINKB00D00", 0, 0, false},
        {"location absent", l_known, "", "QzPxiCfgApi_GetDeviceBusDevFunc", -313037, 0, "Carvell",
         "QZ PXI-8370", "PXI4", "PXI4Slot1", 0, "BRELLINKB00D00", 7, 8, true},
        {"attribute 279 failing", l_known, "", "QzPxiCfgApi_GetAttribute", -313038, 279, "Carvell",
         "QZ PXI-8370", "PXI4", "PXI4Slot1", 10, "BRELLINKB0aD00", 0, 8, true},
        {"a Brel record of another kind", l_known, brelDevice(R"("0x1006700": 3)"), nullptr, 0, 0,
         "Carvell", "QZ PXI-8370", "PXI4", "PXI4Slot1", 10, "BRELLINKB0aD00", 7, 8, true},
        {"a Brel record", l_known,
         brelDevice(R"("0x1006700": 20, "0x2006500": "Link A", "0x1006600": 0)"), nullptr, 0, 0,
         "Carvell", "QZ PXI-8370", "PXI4", "PXI4Slot1", 10, "Link A", 7, 8, true},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qztest::tControllerMachine l_machine;
        l_machine.controller = controller(l_case.attributes);
        l_machine.brelDevices = l_case.brelDevices;
        start(l_machine);
        // The fault is set after the machine is started and before the controller is constructed,
        // so that initialize meets it.
        if (l_case.faultEntry != nullptr) {
            // The match flag is set just for a non-zero attribute; with 0 the fault hits the
            // entry's calls whatever they ask for.
            const tQzSimFault l_fault{qztest::kCfgApiLibrary,
                                      l_case.faultEntry,
                                      l_case.faultCode,
                                      kQzSimFaultEvery,
                                      0,
                                      l_case.faultAttribute != 0 ? uint32_t{kQzSimMatchAttribute}
                                                                 : 0u,
                                      0,
                                      l_case.faultAttribute};
            ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        }
        // This overload of initialized expects status 0, so a fallback must also swallow the error
        // that led to it, even for the two injected faults.
        auto l_pController = initialized<cPxi1RemoteController>();
        // The bag is used through a plain pointer, which is why nothing reads it after the reset
        // at the end of the body.
        IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagVendorName), l_case.vendor);
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagModel), l_case.model);
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagChassisName), l_case.chassisName);
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagSlotName), l_case.slotName);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciBus), l_case.bus);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciDevice), 0u);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciFunction), 0u);
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkText), l_case.linkName);
        // The link text is published under two tags, and both must follow the same choice between
        // label and built name.
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkTextCopy), l_case.linkName);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1003000), l_case.first);
        EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1005000), l_case.second);
        EXPECT_EQ(qztest::boolOf(l_pBag, sys::kTagSlotFlag), l_case.slotFlag);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagCategory), sys::kCategoryPxi1RemoteController);
        // This value and the empty serial text below are the same for the whole table, whatever
        // the item or the Brel record holds.
        EXPECT_EQ(qztest::longOf(l_pBag, 0x1079000), -1);
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagSerialText), "");
        // TearDown drops the cache the controller was constructed on, so the controller has to go
        // before it and not at the end of the scope.
        l_pController.reset();
        TearDown();
    }
}

TEST_F(RemoteController, AFailingSlotNumberFailsTheController) {
    qztest::tControllerMachine l_machine;
    // Attribute 259 is the one that matters here. The others left out, such as 257 and the
    // location, are also absent in tests that initialise with status 0, so they have fallbacks and
    // 259 has none.
    l_machine.controller = controller(R"("256": "Acme", "265": 0, "260": 4)");
    start(l_machine);
    tStatus l_status;
    // The overload with a status is needed because the other one would report the expected failure
    // as a test failure.
    auto l_pController = initialized<cPxi1RemoteController>(&l_status);
    EXPECT_EQ(l_status.code, kQzPxiCfgApiErrAttributeNotFound);
}

TEST_F(RemoteController, ASlotNameReadFailingOtherwiseLeavesTheTag) {
    qztest::tControllerMachine l_machine;
    // Attribute 277 is left out as well, so the chassis name's fallback further down finds nothing
    // to read and answers with the not-found code.
    l_machine.controller = controller(R"("259": 1, "265": 0, "260": 4)");
    start(l_machine);
    auto l_pController = initialized<cPxi1RemoteController>();
    // The fault comes after initialize, so the bag already holds PXI4Slot1. It hits just the reads
    // of attribute 260.
    const tQzSimFault l_fault{qztest::kCfgApiLibrary,
                              "QzPxiCfgApi_GetAttribute",
                              -313038,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              260};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    // A missing chassis number would give PXISlot1, but another error is passed on and the stored
    // name is kept.
    EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagSlotName).code, -313038);
    EXPECT_EQ(qztest::textOf(l_pController->getPropertyBag(), sys::kTagSlotName), "PXI4Slot1");
    // The chassis name falls back to the configuration's count on any failure.
    EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagChassisName).code,
              kQzPxiCfgApiErrAttributeNotFound);
}

TEST_F(RemoteController, ALinkChangeRefreshesTheLinkNameUntilUninitialized) {
    qztest::tControllerMachine l_machine;
    l_machine.controller =
        controller(R"("259": 1, "265": 0, "260": 4, "bus": 10, "device": 0, "function": 0)");
    // The record has two texts: 0x2006500 is the label behind the link text, and 0x2006D00 is the
    // one read for kTagBrelLinkName, which this test changes.
    l_machine.brelDevices = brelDevice(R"("0x1006700": 20, "0x2006500": "Link A",
        "0x1006600": 0, "0x2006D00": "Cable 1")");
    start(l_machine);
    auto l_pController = initialized<cPxi1RemoteController>();
    IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Cable 1");

    // An ASSERT in a lambda returns from the lambda alone, so a failed rename is reported but the
    // test goes on.
    const auto l_rename = [](const char* a_pName) {
        ASSERT_EQ(qzsim_setAttribute(qztest::kBrelLibrary, "link", "0x2006D00", kQzSimText, a_pName,
                                     static_cast<uint32_t>(std::strlen(a_pName))),
                  kQzSimOk);
    };
    l_rename("Cable 2");
    // Events recorded up to here are skipped below, so the comparison sees just what the
    // notification causes.
    const size_t l_first = m_notifier.events().size();
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 7, controllerItem()), kQzSimOk);
    // The notification must be delivered before the bag and the events are read; otherwise the old
    // name could still be there.
    flushNotifications();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Cable 2");
    auto l_events = m_notifier.events();
    EXPECT_EQ(std::vector<tEvent>(l_events.begin() + static_cast<std::ptrdiff_t>(l_first),
                                  l_events.end()),
              (std::vector<tEvent>{{3, u"Remote", true}}));

    // A link change of another item is not this controller's.
    l_rename("Cable 3");
    // The record now says "Cable 3", so a refresh set off by the chassis item's handle would show
    // up as a changed name.
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 7,
                           qzsim_itemHandle(qztest::kCfgApiLibrary, "chassis")),
              kQzSimOk);
    flushNotifications();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Cable 2");

    // The controller is uninitialised but not deleted, so its bag can still be read. The owner's
    // deleter calls uninitialize again at the end of the scope, so a second call has to be
    // harmless.
    l_pController->uninitialize();
    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 7, controllerItem()), kQzSimOk);
    flushNotifications();
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagBrelLinkName), "Cable 2");
    // One event in total means that neither the chassis item's notification nor the one after
    // uninitialize added another.
    EXPECT_EQ(m_notifier.events().size(), l_first + 1);
}

} // namespace
