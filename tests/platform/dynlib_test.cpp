/*
 * Checks loading a shared library, finding its symbols and freeing it. The fixture builds a search
 * path of two folders, puts a working library and a fake one in the second, and collects debug
 * text through the hook. Bare names go through the search path, while names with a folder are
 * taken as given. Failures return null or false and set the last error.
 */
#include "platform/debugout.h"
#include "platform/dynlib.h"
#include "platform/lasterror.h"
#include "platform/utf.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "qzplattest.dll";

class DynLib : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir.path() / "empty");
        fs::create_directories(m_dir.path() / "libs");
        fs::copy_file(QZ_TEST_LIBRARY, m_dir.path() / "libs" / kName);
        m_dir.write("libs/bad.dll", "not a library");
        // The empty folder comes first, so a bare name is found only if the search goes on to the
        // second entry.
        setenv("QZ_LIBRARY_PATH", (m_dir / "empty" + ":" + m_dir / "libs").c_str(), 1);
        // The hook holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture goes away.
        qzplat::setDebugOutputHook([this](const char* a_pText) { m_debug += a_pText; });
    }
    void TearDown() override {
        qzplat::setDebugOutputHook({});
        unsetenv("QZ_LIBRARY_PATH");
    }

    qztest::TempFolder m_dir;
    std::string m_debug;
};

TEST_F(DynLib, BareNameComesFromTheLibraryPath) {
    qzplat::tModule l_module = qzplat::loadLibrary(qzplat::toUtf16(kName));
    ASSERT_NE(l_module, nullptr) << m_debug;
    // The symbol comes back untyped; the cast must match the signature in the test library, which
    // nothing checks.
    auto l_pAnswer = reinterpret_cast<int (*)()>(qzplat::findSymbol(l_module, "qzTestAnswer"));
    auto l_pAdd = reinterpret_cast<int (*)(int, int)>(qzplat::findSymbol(l_module, "qzTestAdd"));
    ASSERT_NE(l_pAnswer, nullptr);
    ASSERT_NE(l_pAdd, nullptr);
    EXPECT_EQ(l_pAnswer(), 42);
    EXPECT_EQ(l_pAdd(2, 3), 5);
    EXPECT_TRUE(qzplat::freeLibrary(l_module));
}

TEST_F(DynLib, PathWithBackslashesAndCharactersBeyondTheBmpLoads) {
    // The name becomes two UTF-16 units and has to turn back into the same four UTF-8 bytes to
    // match the folder on disk.
    const std::string l_folder = m_dir / "libs/\xf0\x9d\x84\x9e"; // U+1D11E, a surrogate pair
    fs::create_directories(l_folder);
    fs::copy_file(QZ_TEST_LIBRARY, l_folder + "/" + kName);
    for (const std::string& l_path : {m_dir / "libs" + "\\" + kName, l_folder + "\\" + kName}) {
        SCOPED_TRACE(l_path);
        qzplat::tModule l_module = qzplat::loadLibrary(qzplat::toUtf16(l_path));
        ASSERT_NE(l_module, nullptr) << m_debug;
        EXPECT_TRUE(qzplat::freeLibrary(l_module));
    }
}

TEST_F(DynLib, LoadFailuresGiveTheirErrorNumbers) {
    // A file that is missing never gets as far as a loader message, while one that exists but is
    // no library does; dlerrorShown tells the two apart.
    const struct {
        std::string path;
        uint32_t error;
        bool dlerrorShown;
    } kCases[] = {
        {"", qzplat::kErrorInvalidParameter, false},
        {"missing.dll", qzplat::kErrorModNotFound, false},
        {m_dir / "libs/missing.dll", qzplat::kErrorModNotFound, false},
        {"bad.dll", qzplat::kErrorBadExeFormat, true},
        {m_dir / "libs\\bad.dll", qzplat::kErrorBadExeFormat, true},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.path);
        m_debug.clear();
        EXPECT_EQ(qzplat::loadLibrary(qzplat::toUtf16(l_case.path)), nullptr);
        EXPECT_EQ(qzplat::getLastError(), l_case.error);
        // The system's text is for the debugger only; the message is the fixed one.
        EXPECT_EQ(m_debug.find("dlopen: ") != std::string::npos, l_case.dlerrorShown) << m_debug;
        // The message for the user must not name the file.
        EXPECT_EQ(std::string(qzplat::errorMessage(l_case.error)).find("bad.dll"),
                  std::string::npos);
    }
}

TEST_F(DynLib, BareNameIsNeverTakenFromTheCurrentFolder) {
    unsetenv("QZ_LIBRARY_PATH");
    const fs::path l_previous = fs::current_path();
    // The library does lie in the new current folder, so a null result proves that folder is not
    // searched, with the variable unset or empty.
    fs::current_path(m_dir.path() / "libs");
    EXPECT_EQ(qzplat::loadLibrary(qzplat::toUtf16(kName)), nullptr);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorModNotFound);
    setenv("QZ_LIBRARY_PATH", "", 1);
    EXPECT_EQ(qzplat::loadLibrary(qzplat::toUtf16(kName)), nullptr);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorModNotFound);
    // The current folder belongs to the whole process, so later tests would otherwise start inside
    // this temporary one.
    fs::current_path(l_previous);
}

TEST_F(DynLib, SymbolFailures) {
    qzplat::tModule l_module = qzplat::loadLibrary(qzplat::toUtf16(kName));
    ASSERT_NE(l_module, nullptr);
    EXPECT_EQ(qzplat::findSymbol(l_module, "qzTestMissing"), nullptr);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorProcNotFound);
    // The system's own text for a missing symbol goes to the debug output, as it does for a failed
    // load.
    EXPECT_NE(m_debug.find("dlsym: "), std::string::npos);
    EXPECT_EQ(qzplat::findSymbol(l_module, ""), nullptr);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidParameter);
    // A null module must not search the whole process.
    EXPECT_EQ(qzplat::findSymbol(nullptr, "malloc"), nullptr);
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidHandle);
    // The failed lookups leave the module loaded, so it is still freed once.
    EXPECT_TRUE(qzplat::freeLibrary(l_module));
    EXPECT_FALSE(qzplat::freeLibrary(nullptr));
    EXPECT_EQ(qzplat::getLastError(), qzplat::kErrorInvalidHandle);
}

} // namespace
