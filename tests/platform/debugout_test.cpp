/*
 * Checks where debug text goes. The environment variable names a file, or stderr, or is unset for
 * silence, and a hook takes the text before the variable is looked at. Both settings are
 * process-wide.
 */
#include "platform/debugout.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

class DebugOutput : public ::testing::Test {
protected:
    // Runs after each test, also a failed one, so neither the variable nor a hook holding test
    // locals reaches the next test.
    void TearDown() override {
        unsetenv("QZ_DEBUG_OUTPUT");
        qzplat::setDebugOutputHook({});
    }
    qztest::TempFolder m_dir;
};

std::string readFile(const std::string& a_path) {
    std::ifstream l_in(a_path, std::ios::binary);
    std::stringstream l_text;
    l_text << l_in.rdbuf();
    return l_text.str();
}

TEST_F(DebugOutput, FileNamedByTheVariableGetsTextsAppendedAsGiven) {
    const std::string l_path = m_dir / "debug.txt";
    setenv("QZ_DEBUG_OUTPUT", l_path.c_str(), 1);
    qzplat::outputDebugText("first");
    qzplat::outputDebugText(" second\n");
    // The file is read right after the calls, so the text must be written out by the time they
    // return.
    EXPECT_EQ(readFile(l_path), "first second\n");
}

TEST_F(DebugOutput, StderrWhenAskedSilentOtherwise) {
    setenv("QZ_DEBUG_OUTPUT", "stderr", 1);
    testing::internal::CaptureStderr();
    qzplat::outputDebugText("to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    unsetenv("QZ_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    qzplat::outputDebugText("nowhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DebugOutput, HookCapturesInsteadOfTheFile) {
    const std::string l_path = m_dir / "debug.txt";
    setenv("QZ_DEBUG_OUTPUT", l_path.c_str(), 1);
    std::string l_captured;
    qzplat::setDebugOutputHook([&](const char* a_pText) { l_captured += a_pText; });
    qzplat::outputDebugText("caught");
    EXPECT_EQ(l_captured, "caught");
    // An empty hook brings the file back; "caught" must not show up in it.
    qzplat::setDebugOutputHook({});
    qzplat::outputDebugText("written");
    EXPECT_EQ(readFile(l_path), "written");
}

} // namespace
