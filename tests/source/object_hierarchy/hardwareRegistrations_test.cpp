// The registration table through the registry: a stand-in for each of the seventeen classes,
// made by the real factory body and acceptance rules, with the family, the model and failing
// constructions scripted.
#include "source/object_hierarchy/hardwareRegistrations.h"
#include "tests/source/object_hierarchy/tTestObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;

using nQZQUOBES100::tStatus;

constexpr int32_t kConstructionError = -7001;
constexpr int32_t kModelReadError = -313037;

// The lookups in kLookups are plain function pointers without a context argument, so what they
// answer and how often they were asked has to live in one global. Each table case assigns a whole
// new tScript, which also puts both counters back to zero.
struct tScript {
    uint32_t family = sys::kFamilyUnknown;
    std::string model;
    bool modelFails = false;
    std::set<uint32_t> failingConstructions;
    int familyLookups = 0;
    int modelLookups = 0;
};
tScript g_script;

uint32_t scriptedFamily(sys::cPxiSystemCache*, uint64_t) {
    ++g_script.familyLookups;
    return g_script.family;
}

void scriptedModel(sys::cPxiSystemCache*, uint64_t, std::string& a_rModel, tStatus* a_pStatus) {
    ++g_script.modelLookups;
    // On failure the model is left untouched and only the status speaks, so the factory has to
    // look at the status before it compares the model.
    if (g_script.modelFails) {
        a_pStatus->setCode(kModelReadError, "vorbex", "test", 1);
        return;
    }
    a_rModel = g_script.model;
}

constexpr sys::tItemLookups kLookups{&scriptedFamily, &scriptedModel};

// Code 2's two classes are told apart by this mark.
constexpr uint32_t kIntegratedVantor = 102;

// A tTestObject that carries the code it was built for, so a test can tell which factory won. A
// scripted failure is reported through the status alone: the constructor still completes, and the
// factory has to get rid of the finished object.
template <uint32_t tCode> class tStandIn : public qztest::tTestObject {
public:
    tStandIn(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
        : tTestObject(a_pParent, a_Item, a_pStatus) {
        builtBy = tCode;
        // The remainder maps the mark 102 back to code 2, so a failing set of {2} hits both
        // classes of code 2, while codes 1 to 17 stay as they are.
        if (g_script.failingConstructions.count(tCode % 100) != 0) {
            a_pStatus->setCode(kConstructionError, "vorbex", "test", 1);
        }
    }
};

template <uint32_t tCode>
sys::iObject* standInFactory(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                             tStatus* a_pStatus) {
    // Passing kLookups replaces the lookups that createHardwareObject would otherwise use, so no
    // cache is needed and the parent may be null.
    return sys::createHardwareObject<tStandIn<tCode>>(tCode, a_pParent, a_Item, a_Flags, a_pStatus,
                                                      kLookups);
}

// The choice depends on the family that the caller has already looked up. By the table, family 4
// gives the class marked 102, and families 3 and 0 give the one marked 2.
sys::iObject* constructIntegrated(sys::cPxiSystemCache* a_pParent, uint64_t a_Item,
                                  uint32_t a_Flags, uint32_t a_Family, tStatus* a_pStatus) {
    return sys::isVantorFamily(a_Family)
               ? sys::constructHardwareObject<tStandIn<kIntegratedVantor>>(
                     a_pParent, a_Item, a_Flags, a_Family, a_pStatus)
               : sys::constructHardwareObject<tStandIn<2>>(a_pParent, a_Item, a_Flags, a_Family,
                                                           a_pStatus);
}

// Code 2 needs a factory of its own because one code leads to two classes. The shared body still
// does the flag test and the family lookup, and hands the family to constructIntegrated, so one
// attempt costs one lookup.
sys::iObject* integratedFactory(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                                tStatus* a_pStatus) {
    return sys::runHardwareFactory(sys::kCodePxieIntegratedChassis, a_pParent, a_Item, a_Flags,
                                   a_pStatus, &constructIntegrated, kLookups);
}

// Registered out of order: the registry asks by code.
const sys::tObjectFactoryRegistrar s_17(&standInFactory<17>, 17);
const sys::tObjectFactoryRegistrar s_1(&standInFactory<1>, 1);
const sys::tObjectFactoryRegistrar s_2(&integratedFactory, 2);
const sys::tObjectFactoryRegistrar s_3(&standInFactory<3>, 3);
const sys::tObjectFactoryRegistrar s_4(&standInFactory<4>, 4);
const sys::tObjectFactoryRegistrar s_5(&standInFactory<5>, 5);
const sys::tObjectFactoryRegistrar s_6(&standInFactory<6>, 6);
const sys::tObjectFactoryRegistrar s_7(&standInFactory<7>, 7);
const sys::tObjectFactoryRegistrar s_8(&standInFactory<8>, 8);
const sys::tObjectFactoryRegistrar s_9(&standInFactory<9>, 9);
const sys::tObjectFactoryRegistrar s_10(&standInFactory<10>, 10);
const sys::tObjectFactoryRegistrar s_11(&standInFactory<11>, 11);
const sys::tObjectFactoryRegistrar s_12(&standInFactory<12>, 12);
const sys::tObjectFactoryRegistrar s_13(&standInFactory<13>, 13);
const sys::tObjectFactoryRegistrar s_14(&standInFactory<14>, 14);
const sys::tObjectFactoryRegistrar s_15(&standInFactory<15>, 15);
const sys::tObjectFactoryRegistrar s_16(&standInFactory<16>, 16);

struct tCase {
    const char* name;
    uint32_t flags;
    uint32_t family;
    const char* model;
    std::set<uint32_t> failing;
    // The mark of the class, not always the code: the Vantor class of code 2 shows up as 102.
    uint32_t builtBy; // 0: none
    int32_t code;
    // The count shows how far the registry walked. With flags 0x02, codes 4, 5 and 6 each ask for
    // the family once, so family 4 stops after one lookup, family 3 after two and family 2 after
    // three. Code 7 adds none.
    int familyLookups;
    // The model is read only in the rows with bit 0x80 and without 0x20: 0x80 and 0xC0 cost one
    // read, 0x40 costs none.
    int modelLookups = 0;
    bool modelFails = false;
};

class HardwareRegistrations : public ::testing::TestWithParam<tCase> {};

TEST_P(HardwareRegistrations, PickTheClassOfTheFirstCodeThatTakesTheItem) {
    const tCase& l_case = GetParam();
    // The values fill tScript in the order of its members, so reordering the struct would break
    // this line. The two counters are left out and start at zero.
    g_script = tScript{l_case.family, l_case.model, l_case.modelFails, l_case.failing};
    tStatus l_status;
    std::unique_ptr<sys::iObject> l_pObject(
        sys::iObject::createObject(nullptr, 0x1000, l_case.flags, &l_status));

    // The cast of a null pointer gives null, so a case without an object compares as builtBy 0.
    const auto* const l_pBuilt = dynamic_cast<qztest::tTestObject*>(l_pObject.get());
    EXPECT_EQ(l_pBuilt != nullptr ? l_pBuilt->builtBy : 0u, l_case.builtBy);
    EXPECT_EQ(l_status.code, l_case.code);
    EXPECT_EQ(g_script.familyLookups, l_case.familyLookups);
    EXPECT_EQ(g_script.modelLookups, l_case.modelLookups);
}

// The code left when no factory takes the item, as with flags 0 or 0x100. It differs from the two
// scripted errors, so a row can tell a refusal from a failure.
constexpr int32_t kDeclined = -52006;

// Failing constructions have two outcomes. Flags 0x22 with family 4 and code 2 failing go on to
// code 4, and 0x02 with code 4 failing ends at code 7, both with status 0. When code 7 or 12
// fails, the walk ends with no object and the construction error stays. A failed model read also
// ends it, without falling back to code 12.
INSTANTIATE_TEST_SUITE_P(
    Table, HardwareRegistrations,
    ::testing::Values(
        tCase{"BrelRemoteExactly", 0xA0, 0, "", {}, 1, 0, 0},
        tCase{"IntegratedVantor", 0x22, 4, "", {}, kIntegratedVantor, 0, 1},
        tCase{"IntegratedCypressForOtherFamilies", 0x22, 3, "", {}, 2, 0, 1},
        tCase{"IntegratedCypressUnknownFamily", 0xA2, 0, "", {}, 2, 0, 1},
        tCase{"IntegratedFailingGoesToVantor", 0x22, 4, "", {2}, 4, 0, 2},
        tCase{"Pxi1Integrated", 0x09, 0, "", {}, 3, 0, 0},
        tCase{"Vantor", 0x02, 4, "", {}, 4, 0, 1}, tCase{"Stellaris", 0x02, 3, "", {}, 5, 0, 2},
        tCase{"Cypress", 0x02, 2, "", {}, 6, 0, 3},
        tCase{"PlainPxieWithoutFamily", 0x02, 0, "", {}, 7, 0, 3},
        tCase{"FailingVantorBecomesPlainPxie", 0x02, 4, "", {4}, 7, 0, 3},
        tCase{"FailingPlainPxieStops", 0x02, 0, "", {7}, 0, kConstructionError, 3},
        tCase{"Pxi1", 0x01, 0, "", {}, 8, 0, 0}, tCase{"PxieRemote", 0x20, 0, "", {}, 9, 0, 0},
        tCase{"Pxi1Remote", 0x08, 0, "", {}, 10, 0, 0},
        tCase{"UpdatableBrel", 0xC0, 0, "QZ PXIe-5617", {}, 11, 0, 0, 1},
        tCase{"OtherCaseIsNotUpdatable", 0x80, 0, "qz pxie-5617", {}, 12, 0, 0, 1},
        tCase{"TrailingBlankIsNotUpdatable", 0xC0, 0, "QZ PXIe-5617 ", {}, 12, 0, 0, 1},
        tCase{"ModelReadFailureStops", 0x80, 0, "", {}, 0, kModelReadError, 0, 1, true},
        tCase{"BrelPeripheralWithoutModelRead", 0x40, 0, "", {}, 12, 0, 0, 0},
        tCase{"FailingBrelPeripheralStops", 0x40, 0, "", {12}, 0, kConstructionError, 0},
        tCase{"Peripheral", 0x400, 0, "", {}, 13, 0, 0},
        tCase{"PxiEmbedded", 0x04, 0, "", {}, 14, 0, 0},
        tCase{"PxieEmbedded", 0x10, 0, "", {}, 14, 0, 0},
        tCase{"Rem", 0x1000000, 0, "", {}, 15, 0, 0},
        tCase{"TriggerBusDevice", 0x2000000, 0, "", {}, 16, 0, 0},
        tCase{"HdCable", 0x4000000, 0, "", {}, 17, 0, 0},
        tCase{"NoFlags", 0, 0, "", {}, 0, kDeclined, 0},
        tCase{"UnknownBits", 0x100, 0, "", {}, 0, kDeclined, 0}),
    [](const ::testing::TestParamInfo<tCase>& a_rInfo) { return a_rInfo.param.name; });

// No code takes empty flags, and codes 0 and 18, just outside the table, take nothing even with
// all bits set. The last two checks add one bit to a value that the table accepts: 0xA1 is 0xA0
// with 0x01, and 0x0B is 0x09 with 0x02.
TEST(HardwareRegistrationRules, EveryCodeHasOneFlagTest) {
    for (uint32_t l_code = 1; l_code <= 17; ++l_code) {
        EXPECT_FALSE(sys::acceptsFlags(l_code, 0)) << l_code;
    }
    EXPECT_FALSE(sys::acceptsFlags(0, 0xFFFFFFFF));
    EXPECT_FALSE(sys::acceptsFlags(18, 0xFFFFFFFF));
    EXPECT_FALSE(sys::acceptsFlags(sys::kCodeBrelUpstreamRemoteController, 0xA1));
    EXPECT_FALSE(sys::acceptsFlags(sys::kCodePxi1IntegratedChassis, 0x0B));
}

// A class whose construction runs out of memory after the object base was built.
class tThrowingConstruction : public qztest::tTestObject {
public:
    tThrowingConstruction(sys::cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
        : tTestObject(a_pParent, a_Item, a_pStatus) {
        // The base is complete at this point, so the language destroys it and frees the memory
        // while the exception leaves. The factory never receives a pointer it could delete.
        throw std::bad_alloc();
    }
};

TEST(HardwareRegistrationRules, AConstructorOutOfMemoryLeavesNoException) {
    tStatus l_status;
    // If the exception got out, the assignment would not happen and this null would remain, so the
    // null check below means something only together with EXPECT_NO_THROW.
    sys::iObject* l_pObject = nullptr;
    EXPECT_NO_THROW(l_pObject = sys::createHardwareObject<tThrowingConstruction>(
                        sys::kCodePeripheral, nullptr, 1, 0x200, &l_status));
    EXPECT_EQ(l_pObject, nullptr);
    EXPECT_EQ(l_status.code, -52000);
}

} // namespace
