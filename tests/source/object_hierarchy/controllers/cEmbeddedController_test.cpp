// The embedded controller in its four forms over the simulated configuration library, controller
// driver and system module: which factory takes which item, what each form publishes, the
// controller driver's value, the self-test, and its place in the system cache.
#include "source/object_hierarchy/controllers/cEmbeddedController.h"

#include "tests/source/object_hierarchy/controllers/controllerFixture.h"

#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/controllers/cEmbeddedControllerGPIBPort.h"
#include "source/object_hierarchy/controllers/cPxi1RemoteController.h"
#include "source/object_hierarchy/controllers/cPxieRemoteController.h"
#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "platform/guid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::tEmbeddedControllerForm;
using tEvent = qztest::tRecordingNotifier::tEvent;

using tPxi = sys::cEmbeddedController<sys::iObject>;
using tPxiLocal = sys::cEmbeddedController<sys::iLocalSystem>;
using tPxie = sys::cEmbeddedController<sys::iPxieController<sys::iObject>>;
using tPxieLocal = sys::cEmbeddedController<sys::iPxieController<sys::iLocalSystem>>;

// These are the well-known COM codes E_FAIL, E_NOTIMPL and E_POINTER. The cast turns each unsigned
// literal into the negative number that a status code holds, so 0x80004005 is compared as
// -2147467259.
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kNotImplemented = static_cast<int32_t>(0x80004001u);
constexpr int32_t kNoPointer = static_cast<int32_t>(0x80004003u);
// The refusal for flags of a kind that a factory does not build. createObject leaves the same code
// when nothing in the registry takes the item.
constexpr int32_t kNotThisFactory = -52006;
// The driver's item carries 77 under the attribute that kTagControllerDriverValue is read from. A
// driver text without this item, such as "{}", stands for a machine whose driver knows no
// controller.
const std::string kDriverValue = R"({"items": [{"name": "controller", "attributes": {
    "0x20019800": 77}}]})";

// The controller item with the kind flags, the vendor and the chassis number.
std::string controller(uint32_t a_flags, const char* a_pVendor = "Carvell",
                       const std::string& a_chassis = R"("260": 3)") {
    // The result is a fragment of a JSON object without its outer braces. a_chassis is pasted in
    // as raw text just before the closing brace of the attributes, so it may hold several pairs,
    // as in "260": 0, "277": 2, but must not end in a comma.
    return R"("flags": )" + std::to_string(a_flags) + R"(, "attributes": {"256": ")" + a_pVendor +
           R"(", "257": "QZ PXIe-8861", "259": 1, "265": 1, "282": "Controller", )" + a_chassis +
           "}";
}

// Gives the item flags that agree with a form, so that the configuration and the object built on
// it tell the same story: 0x04 for the two PXI forms, 0x10 for the two PXI Express forms. kNone
// would also come out as 0x10 and is not passed here.
uint32_t formFlags(tEmbeddedControllerForm a_form) {
    return a_form == tEmbeddedControllerForm::kPxi ||
                   a_form == tEmbeddedControllerForm::kPxiLocalSystem
               ? 0x04
               : 0x10;
}

// The tests either let the registry choose the class from the flags or use build, which names the
// form outright. A test that loops over machines has to release its controller and call TearDown
// itself before it starts the next machine.
class EmbeddedController : public qztest::ControllerFixture {
protected:
    // The machine's texts have to be filled in before start, which takes the whole description at
    // once. Tests that also change the chassis or the vendor fill in a tControllerMachine
    // themselves.
    void startWith(uint32_t a_flags, const std::string& a_driver = kDriverValue) {
        qztest::tControllerMachine l_machine;
        l_machine.controller = controller(a_flags);
        l_machine.driver = a_driver;
        start(l_machine);
    }
    // Constructs the form asked for without looking at the item's flags, which lets a test pair a
    // form with an item that does not fit it. The status is handed back unchecked, for tests that
    // expect a failure.
    qztest::tOwned<sys::iObject> build(tEmbeddedControllerForm a_form, tStatus* a_pStatus) {
        qztest::tOwned<sys::iObject> l_pObject(
            sys::constructEmbeddedController(a_form, m_pCache.get(), controllerItem(), a_pStatus));
        // setBuilt follows initialize even when that failed, so the caller gets the object back in
        // either case and judges the outcome by the status alone.
        l_pObject->initialize(a_pStatus);
        l_pObject->setBuilt();
        return l_pObject;
    }
    // For tests that need a working controller. The check is an EXPECT because the fatal ASSERT
    // macros return without a value and do not compile in a function that returns one; the file
    // and line held in the status show where the error arose.
    qztest::tOwned<sys::iObject> build(tEmbeddedControllerForm a_form) {
        tStatus l_status;
        qztest::tOwned<sys::iObject> l_pObject = build(a_form, &l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_pObject;
    }
};

// The item in the configuration stays at 0x10 for the whole test; what changes is the flags
// argument. The test thereby shows that the choice of class follows the argument, first through
// the registry, then through embeddedControllerForm, then through the embedded factory on its own.
TEST_F(EmbeddedController, EachFactoryTakesItsKindsInTheFormOfTheLocalSystemFlag) {
    startWith(0x10);
    struct tCase {
        uint32_t flags;
        std::type_index localSystem;   // through the registry of the cache, whose flag is set
        tEmbeddedControllerForm clear; // the embedded controller's form without the flag
    };
    // void serves as the mark for "no object", since the dynamic type of an object can't be void.
    const std::type_index l_none = typeid(void);
    // With both bits set, 0x14, PXI Express wins over PXI. The kinds 0x08, 0x20 and 0xA0 belong to
    // the remote controllers, so the registry does build an object for them while the embedded
    // form is kNone.
    const tCase l_cases[] = {
        {0x00, l_none, tEmbeddedControllerForm::kNone},
        {0x04, typeid(tPxiLocal), tEmbeddedControllerForm::kPxi},
        {0x10, typeid(tPxieLocal), tEmbeddedControllerForm::kPxie},
        {0x14, typeid(tPxieLocal), tEmbeddedControllerForm::kPxie},
        {0x08, typeid(sys::cPxi1RemoteController), tEmbeddedControllerForm::kNone},
        {0x20, typeid(sys::cPxieRemoteController), tEmbeddedControllerForm::kNone},
        {0xA0, typeid(sys::cPxieRemoteController), tEmbeddedControllerForm::kNone},
    };
    // The localSystem column holds just while this flag is set; without it the registry would be
    // asked for the forms in the other column.
    ASSERT_TRUE(m_pCache->isLocalSystem());
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.flags);
        tStatus l_status;
        qztest::tOwned<sys::iObject> l_pObject(
            sys::iObject::createObject(m_pCache.get(), controllerItem(), l_case.flags, &l_status));
        if (l_case.localSystem == l_none) {
            EXPECT_EQ(l_pObject, nullptr);
            EXPECT_EQ(l_status.code, kNotThisFactory);
        } else {
            ASSERT_NE(l_pObject, nullptr);
            EXPECT_EQ(l_status.code, 0);
            EXPECT_EQ(std::type_index(typeid(*l_pObject)), l_case.localSystem);
        }
        // 0x14 joins the two embedded bits 0x04 and 0x10. For 0xA0 the result is 0, so the item is
        // not an embedded controller; for 0x14 it is not zero, and the 0x10 test below then
        // settles the form.
        const bool l_embedded = (l_case.flags & 0x14) != 0;
        EXPECT_EQ(sys::embeddedControllerForm(l_case.flags, false), l_case.clear);
        EXPECT_EQ(sys::embeddedControllerForm(l_case.flags, true),
                  !l_embedded                  ? tEmbeddedControllerForm::kNone
                  : (l_case.flags & 0x10) != 0 ? tEmbeddedControllerForm::kPxieLocalSystem
                                               : tEmbeddedControllerForm::kPxiLocalSystem);
        // A status of its own keeps the result apart from the registry's. For 0x20 the registry
        // succeeds with the remote controller, yet the embedded factory asked directly must still
        // refuse with kNotThisFactory.
        tStatus l_own;
        qztest::tOwned<sys::iObject> l_pEmbedded(
            sys::createEmbeddedController(m_pCache.get(), controllerItem(), l_case.flags, &l_own));
        EXPECT_EQ(l_pEmbedded != nullptr, l_embedded);
        EXPECT_EQ(l_own.code, l_embedded ? 0 : kNotThisFactory);
    }

    // The factory needs the process-wide instance even though a cache is passed to it: with the
    // instance gone, flags it would otherwise take give null and E_POINTER. This stands last
    // because the steps above rely on the instance.
    sys::cPxiSystemCache::setInstance(nullptr);
    tStatus l_noCache;
    EXPECT_EQ(sys::createEmbeddedController(m_pCache.get(), controllerItem(), 0x10, &l_noCache),
              nullptr);
    EXPECT_EQ(l_noCache.code, kNoPointer);
}

// The local-system forms add 0x40000 to the category of their plain form: 256 is 0x100 and becomes
// 0x40100, 512 is 0x200 and becomes 0x40200. They also rank 900 instead of 4000 and have no slot
// name, while the plain forms join chassis 3 and slot 1 into "PXI3Slot1".
TEST_F(EmbeddedController, EachFormPublishesItsCategoryRankAndSlotName) {
    struct tCase {
        tEmbeddedControllerForm form;
        std::type_index type;
        uint32_t category;
        int32_t rank;         // 0x102A000
        const char* slotName; // null: answered 1 and not stored
    };
    const tCase l_cases[] = {
        {tEmbeddedControllerForm::kPxi, typeid(tPxi), 256, 4000, "PXI3Slot1"},
        {tEmbeddedControllerForm::kPxiLocalSystem, typeid(tPxiLocal), 0x40100, 900, nullptr},
        {tEmbeddedControllerForm::kPxie, typeid(tPxie), 512, 4000, "PXI3Slot1"},
        {tEmbeddedControllerForm::kPxieLocalSystem, typeid(tPxieLocal), 0x40200, 900, nullptr},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.category);
        startWith(formFlags(l_case.form));
        auto l_pController = build(l_case.form);
        ASSERT_EQ(std::type_index(typeid(*l_pController)), l_case.type);
        IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagCategory), l_case.category);
        EXPECT_EQ(qztest::longOf(l_pBag, 0x102A000), l_case.rank);
        // A code of 1 is positive and so not an error: the controller answers that it has no value
        // for the tag. The bag is looked at as well, because an empty text stored there would be a
        // different result.
        EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagSlotName).code,
                  l_case.slotName != nullptr ? 0 : 1);
        if (l_case.slotName != nullptr) {
            EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagSlotName), l_case.slotName);
        } else {
            EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagSlotName));
        }
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagChassisName), "PXI3");
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagVendorName), "Carvell");
        EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagModel), "QZ PXIe-8861");
        EXPECT_EQ(qztest::longOf(l_pBag, sys::kTagSlotNumber), 1);
        EXPECT_TRUE(qztest::boolOf(l_pBag, sys::kTagSlotFlag));
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagPciBus), 0u);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagResettable), 0u);
        // The same GUID is expected in the four passes, so it does not depend on the form.
        GUID l_guid{};
        ASSERT_EQ(l_pBag->GetGuid(0x1022000, &l_guid), S_OK);
        EXPECT_EQ(qzplat::guidText(l_guid), "{62D12178-F446-44B6-8100-2EC8A1E93861}");

        // Dynamic tags are gathered into a set that the caller owns. The driver's value is dynamic
        // in the four forms, the link information just for PXI Express, and the resource manager
        // just for the local system; kPxieLocalSystem therefore has the three together.
        std::set<uint32_t> l_dynamic;
        tStatus l_status;
        l_pController->addDynamicPropertyTags(l_dynamic, &l_status);
        EXPECT_EQ(l_dynamic.count(sys::kTagControllerDriverValue), 1u);
        const bool l_pxie = l_case.form == tEmbeddedControllerForm::kPxie ||
                            l_case.form == tEmbeddedControllerForm::kPxieLocalSystem;
        const bool l_local = l_case.form == tEmbeddedControllerForm::kPxiLocalSystem ||
                             l_case.form == tEmbeddedControllerForm::kPxieLocalSystem;
        EXPECT_EQ(l_dynamic.count(sys::kTagLinkInformation), l_pxie ? 1u : 0u);
        EXPECT_EQ(l_dynamic.count(sys::kTagResourceManager), l_local ? 1u : 0u);
        // The controller goes before the fixture is torn down, as it was built on the fixture's
        // cache. The next pass starts a fresh machine, and GoogleTest calls TearDown once more
        // after the last one, so a repeated call has to be harmless.
        l_pController.reset();
        TearDown();
    }
}

// With a chassis number of 0 the name is not "PXI0": attribute 277, here 2, supplies the number
// behind a different prefix.
TEST_F(EmbeddedController, NamesAChassisWithoutANumberByTheConfigurationsCount) {
    qztest::tControllerMachine l_machine;
    l_machine.controller = controller(0x10, "Carvell", R"("260": 0, "277": 2)");
    start(l_machine);
    auto l_pController = build(tEmbeddedControllerForm::kPxie);
    EXPECT_EQ(qztest::textOf(l_pController->getPropertyBag(), sys::kTagChassisName),
              "UNIDENTIFIED_PXI2");
}

// Both conditions must hold, the 0x10 flag and the vendor. "Carvell Ltd" shows that the whole
// vendor text is compared and not its beginning. Where a controller cannot be tested the property
// is missing from the bag, not stored as 0.
TEST_F(EmbeddedController, OnlyTheMakersPxieControllersCanBeTested) {
    struct tCase {
        uint32_t flags;
        const char* vendor;
        bool testable;
    };
    const tCase l_cases[] = {
        {0x10, "Carvell", true},
        {0x04, "Carvell", false},
        {0x10, "Carvell Ltd", false},
        {0x10, "Acme", false},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(std::string(l_case.vendor) + " " + std::to_string(l_case.flags));
        qztest::tControllerMachine l_machine;
        l_machine.controller = controller(l_case.flags, l_case.vendor);
        start(l_machine);
        auto l_pController =
            build((l_case.flags & 0x10) != 0 ? tEmbeddedControllerForm::kPxieLocalSystem
                                             : tEmbeddedControllerForm::kPxiLocalSystem);
        IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
        EXPECT_EQ(qztest::holds(l_pBag, sys::kTagSelfTestable), l_case.testable);
        if (l_case.testable) {
            EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagSelfTestable), 1u);
        }
        l_pController.reset();
        TearDown();
    }
}

// The checks sit inside build, which expects a status of 0. The controller returned is dropped at
// the end of the statement, so its whole life falls under the injected fault.
TEST_F(EmbeddedController, AMissingOrFailingBrelManagerNeverFailsTheController) {
    startWith(0x10);
    const tQzSimFault l_fault{
        qztest::kBrelLibrary, "brelManager_getDeviceHandle", -388807, kQzSimFaultEvery, 0, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    build(tEmbeddedControllerForm::kPxieLocalSystem);
    qzsim_clearFaults();

    // Without the process-wide cache there is no Brel manager to ask.
    sys::cPxiSystemCache::setInstance(nullptr);
    build(tEmbeddedControllerForm::kPxie);
}

// build picks the PXI Express form itself, so flags with neither 0x04 nor 0x10 get as far as
// initialize. No category can be derived from them, and the result is E_UNEXPECTED, 0x8000FFFF.
TEST_F(EmbeddedController, AnItemOfNoControllerKindFailsAtTheCategory) {
    startWith(0x02);
    tStatus l_status;
    auto l_pController = build(tEmbeddedControllerForm::kPxie, &l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(0x8000FFFFu));
}

TEST_F(EmbeddedController, TheDriverValueKeepsItsLastReadingWhenTheDriverCannotGiveIt) {
    startWith(0x10);
    auto l_pController = build(tEmbeddedControllerForm::kPxieLocalSystem);
    IkzSysPropertyBag4* const l_pBag = l_pController->getPropertyBag();
    // A dynamic tag: not read at start.
    EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagControllerDriverValue));
    EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagControllerDriverValue).code, 0);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagControllerDriverValue), 77u);

    // What the failures have in common: the answer is 1 and not an error, the 77 read earlier
    // stays in the bag, and no driver handle is left open, whichever step failed.
    const auto l_fails = [&](const char* a_pWhat) {
        SCOPED_TRACE(a_pWhat);
        EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagControllerDriverValue).code, 1);
        EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagControllerDriverValue), 77u);
        EXPECT_EQ(qzsim_openHandles(qztest::kCntDrvLibrary, nullptr), 0u);
    };
    // The driver now holds 78 while the bag holds 77. A read that got through by mistake would
    // show up as 78, which an unchanged driver value could not reveal.
    const uint32_t l_other = 78;
    ASSERT_EQ(qzsim_setAttribute(qztest::kCntDrvLibrary, "controller", "0x20019800", kQzSimU32,
                                 &l_other, sizeof l_other),
              kQzSimOk);
    // The fault hits the first opening and is then used up, so the next case can open the
    // controller and fail at the read instead.
    const tQzSimFault l_open{
        qztest::kCntDrvLibrary, "QZCNTDRV_openController", -26932, kQzSimFaultFirst, 1, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_open, nullptr), kQzSimOk);
    l_fails("opening fails");
    ASSERT_EQ(qzsim_removeAttribute(qztest::kCntDrvLibrary, "controller", "0x20019800"), kQzSimOk);
    l_fails("the read fails");

    ASSERT_EQ(qzsim_setAttribute(qztest::kCntDrvLibrary, "controller", "0x20019800", kQzSimU32,
                                 &l_other, sizeof l_other),
              kQzSimOk);
    // The text is copied at once because setenv may overwrite or move the storage that getenv
    // points to. Attribute 78 is back by now, so the missing library is the one thing that can
    // make the read fail.
    const std::string l_path = std::getenv("QZ_LIBRARY_PATH");
    setenv("QZ_LIBRARY_PATH", (m_folder / "nothing").c_str(), 1);
    l_fails("no driver");
    // With the path restored the same controller reads 78, so an earlier failure does not stop
    // later readings.
    setenv("QZ_LIBRARY_PATH", l_path.c_str(), 1);
    EXPECT_EQ(qztest::refreshed(*l_pController, sys::kTagControllerDriverValue).code, 0);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagControllerDriverValue), 78u);
}

// The driver is asked first, then, for PXI Express, the system module. A driver that knows no
// controller is passed over without an error. A failed driver test, -26938, is reported as E_FAIL,
// whereas an error on the way to the system module, such as -410006, comes back unchanged.
TEST_F(EmbeddedController, SelfTestThroughTheDriverAndTheSystemModule) {
    const std::string l_noController = "{}";
    const std::string l_failing = R"({"items": [{"name": "controller", "attributes": {
        "selfTestResult": -26938}}]})";
    struct tCase {
        const char* name;
        tEmbeddedControllerForm form;
        std::string driver;
        bool withDescriptor;
        bool identityFails;
        int32_t code;
        bool message;
        uint32_t driverTests; // self-tests the driver was asked for
    };
    const tCase l_cases[] = {
        {"passes", tEmbeddedControllerForm::kPxieLocalSystem, kDriverValue, true, false, 0, false,
         1},
        {"PXI without a driver controller", tEmbeddedControllerForm::kPxiLocalSystem,
         l_noController, false, false, 0, false, 0},
        {"PXI Express without a driver controller", tEmbeddedControllerForm::kPxie, l_noController,
         true, false, 0, false, 0},
        {"the driver's test fails", tEmbeddedControllerForm::kPxi, l_failing, true, false, kFail,
         true, 1},
        {"no system module", tEmbeddedControllerForm::kPxie, kDriverValue, false, false,
         kQzPxiCfgApiErrAttributeNotFound, true, 1},
        {"the identity byte fails", tEmbeddedControllerForm::kPxieLocalSystem, kDriverValue, true,
         true, -410006, true, 1},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        qztest::tControllerMachine l_machine;
        l_machine.controller = controller(formFlags(l_case.form));
        l_machine.driver = l_case.driver;
        if (!l_case.withDescriptor) {
            // Replaces the chassis text with one that has no module descriptor. The PXI form still
            // passes with it, so it does not ask the system module; the PXI Express form fails
            // with the attribute missing.
            l_machine.chassis = R"("260": 3, "282": "Chassis")";
        }
        start(l_machine);
        auto l_pController = build(l_case.form);
        auto* const l_pDiagnostic = dynamic_cast<sys::iDiagnostic*>(l_pController.get());
        ASSERT_NE(l_pDiagnostic, nullptr);
        if (l_case.identityFails) {
            const tQzSimFault l_fault{qztest::kSysModLibrary,
                                      "PXISA_SystemModule_SMBusOperation",
                                      -410006,
                                      kQzSimFaultEvery,
                                      0,
                                      0,
                                      0,
                                      0};
            ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
        }
        // Cleared after the build, so that the count below covers the self-test alone.
        qzsim_journalClear();
        std::u16string l_message;
        tStatus l_status;
        l_pDiagnostic->selfTest(0, l_message, &l_status);
        EXPECT_EQ(l_status.code, l_case.code);
        // The message is filled in just when the test fails; a passed test leaves it empty.
        EXPECT_EQ(l_message, l_case.message ? sys::kCommunicationMessage : u"");
        EXPECT_EQ(qzsim_journalCalls(qztest::kCntDrvLibrary, "QZCNTDRV_performSelfTest"),
                  l_case.driverTests);
        EXPECT_EQ(qzsim_openHandles(qztest::kCntDrvLibrary, nullptr), 0u);
        EXPECT_EQ(qzsim_libraryLoaded(qztest::kSysModLibrary), 0u);
        l_pController.reset();
        TearDown();
    }
}

// Test type 2 is turned down before the driver is touched: the journal stays empty and the
// caller's message keeps its text. A reset is refused for the types tried, 0 among them, although
// 0 is the type the self-test accepts.
TEST_F(EmbeddedController, OtherTestTypesAndResetsAreRefused) {
    startWith(0x10);
    auto l_pController = build(tEmbeddedControllerForm::kPxieLocalSystem);
    auto* const l_pDiagnostic = dynamic_cast<sys::iDiagnostic*>(l_pController.get());
    ASSERT_NE(l_pDiagnostic, nullptr);
    qzsim_journalClear();
    std::u16string l_message = u"kept";
    tStatus l_status;
    l_pDiagnostic->selfTest(2, l_message, &l_status);
    EXPECT_EQ(l_status.code, kFail);
    EXPECT_EQ(l_message, u"kept");
    EXPECT_EQ(qzsim_journalCalls(qztest::kCntDrvLibrary, nullptr), 0u);

    for (const uint32_t l_type : {0u, 1u, 7u}) {
        bool l_flag = false;
        tStatus l_reset;
        l_pDiagnostic->reset(l_type, l_flag, l_message, &l_reset);
        EXPECT_EQ(l_reset.code, kNotImplemented);
        EXPECT_FALSE(l_flag);
    }
}

TEST_F(EmbeddedController, TakesThePlaceOfTheSystemControllerInTheCache) {
    startWith(0x10);
    // The maker is set before the cache is initialized and the controller arrives, so that a port
    // could be made for it; the last check relies on none being made.
    sys::setGpibPortMaker(&sys::cEmbeddedControllerGPIBPort::make);
    tStatus l_status;
    m_pCache->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0);
    // Before the notification the cache holds its own system controller under a fixed name. The
    // arriving controller has to replace this entry, not join it, which is why whole lists of
    // names are compared.
    EXPECT_EQ(m_pCache->getItemNames(),
              std::vector<std::u16string>{sys::cPxiSystemCache::kSystemControllerName});

    ASSERT_EQ(qzsim_notify(qztest::kCfgApiLibrary, 3, controllerItem()), kQzSimOk);
    // The notification must have been worked off before the cache is searched, or the old entry
    // could still be there.
    flushNotifications();
    {
        // The map lock is held for as long as the bare pointer from findObject is in use, since
        // the cache owns the object. The block ends the lock before the names are asked for.
        std::lock_guard l_guard(m_pCache->getMapLock());
        sys::iObject* const l_pController = m_pCache->findObject(u"Controller");
        ASSERT_NE(dynamic_cast<tPxieLocal*>(l_pController), nullptr);
        EXPECT_EQ(qztest::ulongOf(l_pController->getPropertyBag(), sys::kTagCategory), 0x40200u);
        EXPECT_EQ(qztest::longOf(l_pController->getPropertyBag(), 0x102A000), 900);
    }
    // The controller's driver knows no GPIB interface, its description not either: no port.
    EXPECT_EQ(m_pCache->getItemNames(), std::vector<std::u16string>{u"Controller"});
}

} // namespace
