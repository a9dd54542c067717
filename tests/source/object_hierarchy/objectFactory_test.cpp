// The registry against the factories of testFactories.cpp, which reach it only through static
// registration from a library nothing refers to.
#include "tests/source/object_hierarchy/tTestObject.h"
#include "tests/source/object_hierarchy/testFactories.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;

using nQZQUOBES100::tStatus;
using qztest::tFactoryAnswer;
using tAnswers = std::map<uint32_t, tFactoryAnswer>;

// One walk over the factories: `answers` scripts them by code, and the remaining members are what
// must come out. `asked` is compared as a sequence, so a change in the order of the walk fails a
// case even when the same factory builds.
struct tRegistryCase {
    const char* name;
    tAnswers answers;
    uint32_t builtBy; // 0: no object
    std::vector<uint32_t> asked;
    int32_t code;
    std::string file;
    uint32_t line;
};

class ObjectFactoryRegistry : public ::testing::TestWithParam<tRegistryCase> {};

// The script is emptied and refilled before the call, so `asked` and `flags` afterwards belong to
// this one walk. The handle 0x1234 and the flags 0xA0 differ from each other, so a mix-up of the
// two arguments would show.
TEST_P(ObjectFactoryRegistry, AsksInCodeOrderUntilOneBuilds) {
    const tRegistryCase& l_case = GetParam();
    qztest::factoryScript().reset(l_case.answers);
    tStatus l_status;
    std::unique_ptr<sys::iObject> l_pObject(
        sys::iObject::createObject(nullptr, 0x1234, 0xA0, &l_status));

    EXPECT_EQ(qztest::factoryScript().asked, l_case.asked);
    EXPECT_EQ(l_status.code, l_case.code);
    EXPECT_EQ(l_status.file, l_case.file);
    EXPECT_EQ(l_status.line, l_case.line);
    if (l_case.builtBy == 0) {
        EXPECT_EQ(l_pObject, nullptr);
        return;
    }
    ASSERT_NE(l_pObject, nullptr);
    // The cast is unchecked: it relies on the scripted factories making a tTestObject.
    EXPECT_EQ(static_cast<qztest::tTestObject*>(l_pObject.get())->builtBy, l_case.builtBy);
    EXPECT_EQ(l_pObject->getItemHandle(), 0x1234u);
    EXPECT_EQ(qztest::factoryScript().flags, 0xA0u);
}

// In "AnotherErrorStopsTheWalk" factory 3 fails with -7001, so 5, which would build, is not asked
// and the error stays. A factory without an answer in the map lets the walk go on: with nothing
// scripted, 3, 5, 9 and 12 are asked and the registry itself reports -52006.
const tRegistryCase kRegistryCases[] = {
    {"NoneBuilds", {}, 0, {3, 5, 9, 12}, -52006, sys::iObject::kObjectFile, 188},
    {"LowerCodeWinsOverLaterRegistration",
     {{5, tFactoryAnswer::kBuild}, {9, tFactoryAnswer::kBuild}},
     5,
     {3, 5},
     0,
     "",
     0},
    {"AnotherErrorStopsTheWalk",
     {{3, tFactoryAnswer::kFail}, {5, tFactoryAnswer::kBuild}},
     0,
     {3},
     -7001,
     "factory",
     3},
    {"NoObjectWithoutCodeMovesOn",
     {{3, tFactoryAnswer::kNothing}, {12, tFactoryAnswer::kBuild}},
     12,
     {3, 5, 9, 12},
     0,
     "",
     0},
    {"WarningOfTheBuilderIsDropped",
     {{9, tFactoryAnswer::kBuildWithWarning}},
     9,
     {3, 5, 9},
     0,
     "",
     0},
    {"SecondNodeOfACodeIsNeverAsked",
     {{qztest::kSecondFiveKey, tFactoryAnswer::kBuild}},
     0,
     {3, 5, 9, 12},
     -52006,
     sys::iObject::kObjectFile,
     188},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectFactoryRegistry, ::testing::ValuesIn(kRegistryCases),
                         [](const auto& a_rInfo) { return std::string(a_rInfo.param.name); });

// Factory 3 is ready to build, so a null result with an empty `asked` shows that the error already
// in the status ended the call before the walk. The earlier code and file must survive.
TEST(ObjectFactoryRegistryHeld, ErrorHeldAsksNobody) {
    qztest::factoryScript().reset({{3, tFactoryAnswer::kBuild}});
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "earlier", 1);
    EXPECT_EQ(sys::iObject::createObject(nullptr, 1, 1, &l_status), nullptr);
    EXPECT_TRUE(qztest::factoryScript().asked.empty());
    EXPECT_EQ(l_status.code, -1);
    EXPECT_STREQ(l_status.file, "earlier");
}

} // namespace
