#include "tests/source/object_hierarchy/system/localSystemFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using qztest::textOf;
using qztest::ulongOf;

class LocalSystem : public qztest::LocalSystemFixture {};

TEST_F(LocalSystem, SelectionFromFileAndRegisteredManagers) {
    struct tCase {
        const char* what;
        std::optional<std::string> ini;
        std::vector<std::string> rms;
        std::vector<std::string> tms;
        uint32_t rmMethod;
        std::string rm;
        std::string rmList;
        uint32_t tmMethod;
        std::string tm;
        std::string tmList;
    };
    const std::string kNone = "(None Selected)";
    const std::vector<tCase> l_cases = {
        {"no file, no keys", std::nullopt, {}, {}, 1, kNone, kNone, 1, kNone, kNone},
        {"empty file", "", {"B", "A"}, {"Y", "X"}, 1, kNone, kNone + ",A,B", 1, kNone, "X,Y"},
        {"user, None",
         "[ResourceManager]\nName = \"None\"\nMethod = \"User\"\n"
         "[TriggerManager]\nVendor = \"X\"\nMethod = \"User\"\n",
         {},
         {"X"},
         2,
         kNone,
         kNone,
         2,
         "X",
         "X"},
        {"by the resource manager; user trigger manager without one registered",
         "[ResourceManager]\nName = \"A\"\nMethod = \"Resource Manager\"\n"
         "[TriggerManager]\nVendor = \"Y\"\nMethod = \"User\"\n",
         {"A"},
         {},
         1,
         "A",
         kNone + ",A",
         1,
         "Y",
         kNone},
        {"empty names",
         "[ResourceManager]\nName = \"\"\nMethod = \"User\"\n",
         {"A"},
         {"X"},
         2,
         kNone,
         kNone + ",A",
         1,
         kNone,
         "X"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.what);
        configure(l_case.ini, l_case.rms, l_case.tms);
        start(qztest::localSystemMachine());
        makeSystemController();
        EXPECT_EQ(refresh({sys::kTagResourceManagerList, sys::kTagTriggerManagerList}), 0);
        EXPECT_EQ(ulongOf(bag(), sys::kTagResourceManagerMethod), l_case.rmMethod);
        EXPECT_EQ(textOf(bag(), sys::kTagResourceManager), l_case.rm);
        EXPECT_EQ(textOf(bag(), sys::kTagResourceManagerList), l_case.rmList);
        EXPECT_EQ(ulongOf(bag(), sys::kTagTriggerManagerMethod), l_case.tmMethod);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerManager), l_case.tm);
        EXPECT_EQ(textOf(bag(), sys::kTagTriggerManagerList), l_case.tmList);
        TearDown();
    }
}

} // namespace
