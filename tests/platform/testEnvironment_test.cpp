// What CTest hands every test: the machine settings cleared, so that a shell's settings (a
// sourced demo.env) never reach a test.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TestEnvironment, MachineSettingsAreClearedForEveryTest) {
    // Run by hand, the test sees the caller's settings.
    const char* const l_pRegistry = std::getenv("QZ_REGISTRY");
    if (l_pRegistry == nullptr || *l_pRegistry != '\0') {
        GTEST_SKIP() << "not run by CTest";
    }
    for (const char* l_pName :
         {"QZ_COMMON_APPDATA", "QZ_LIBRARY_PATH", "QZSIM_MACHINE", "QZ_DEBUG_OUTPUT"}) {
        const char* const l_pValue = std::getenv(l_pName);
        ASSERT_NE(l_pValue, nullptr) << l_pName;
        EXPECT_STREQ(l_pValue, "") << l_pName;
    }
}

} // namespace
