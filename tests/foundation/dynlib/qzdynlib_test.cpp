/*
 * Loads a test library through qzdynlib, looks up its entry points and checks the handles,
 * function pointers and error texts that result. The fixture copies the library into a temporary
 * folder and puts that folder in QZ_LIBRARY_PATH, so a bare file name is enough to find it. Load
 * fills a handle, getSymbol reads from it and Free empties it, with Load and getSymbol reporting
 * through a status. Once that status holds an error, further loads and lookups do nothing, which
 * lets a caller make a series of them and check once at the end.
 */
#include "foundation/dynlib/qzdynlib.h"
#include "platform/debugout.h"
#include "platform/lasterror.h"
#include "tests/foundation/jsonStatusFixture.h"
#include "tests/support/FailingNothrowNew.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;
using qztest::tOwnedJsonStatus;

constexpr const char* kName = "qzdyntest.dll";

// The text a failed load or lookup leaves, its file taken from the status itself.
std::string failureText(const tOwnedJsonStatus& a_status, int a_line, const std::string& a_debug,
                        uint32_t a_error) {
    size_t l_length = 0;
    const char* l_file = qzJsonGetString(qzJsonFindMember(a_status.status.text, "file"), &l_length);
    std::string l_message = qzplat::errorMessage(a_error);
    // The system message ends in a raw carriage return and line feed, while the status text holds
    // them escaped. The last two characters are therefore swapped for the four characters \r\n; a
    // message shorter than two would make replace throw.
    l_message.replace(l_message.size() - 2, 2, "\\r\\n");
    return "{\"error_constant\":\"qzquobeerr_invalidParameter\",\"file\":\"" +
           std::string(l_file, l_length) + "\",\"line\":" + std::to_string(a_line) +
           ",\"component\":\"vorbex\",\"qzdynlib_debug\":{" + a_debug +
           "},\"internal_error\":{\"api\":\"win32\",\"code\":" + std::to_string(a_error) +
           ",\"string\":\"" + l_message + "\"}}";
}

class QzDynLib : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(QZ_TEST_LIBRARY, m_dir.path() / kName);
        // A file that exists but is no library, so that loading it gives a format error instead of
        // "not found".
        m_dir.write("broken.dll", "not a library");
        setenv("QZ_LIBRARY_PATH", m_dir.path().c_str(), 1);
        qzplat::setDebugOutputHook([this](const char* a_pText) { m_debug += a_pText; });
    }
    void TearDown() override {
        // Unloads before the temporary folder with the library file goes away. Tests that loaded
        // nothing arrive here with a null handle, which Free accepts.
        qzdynlib::Free(m_module);
        qzplat::setDebugOutputHook({});
        unsetenv("QZ_LIBRARY_PATH");
    }

    qztest::TempFolder m_dir;
    // Owned by the fixture and freed in TearDown. A test that copies the handle must not free the
    // copy as well.
    qzdynlib::tModuleHandle m_module = nullptr;
    std::string m_debug;
};

TEST_F(QzDynLib, LoadsByBareNameAndFreesOnce) {
    tOwnedJsonStatus l_status;
    qzdynlib::Load(m_module, kName, &l_status.status);
    ASSERT_NE(m_module, nullptr) << m_debug;
    int (*l_pfEntry)() = nullptr;
    // The function type is taken from the pointer passed in, so no cast is needed. The entry
    // points used here return their own number, hence the 10.
    qzdynlib::getSymbol(m_module, "qzDynEntry10", l_pfEntry, &l_status.status);
    ASSERT_NE(l_pfEntry, nullptr);
    EXPECT_EQ(l_pfEntry(), 10);
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(l_status->text, nullptr);

    qzdynlib::Free(m_module);
    EXPECT_EQ(m_module, nullptr);
    qzdynlib::Free(m_module); // an empty holder is left alone
    EXPECT_EQ(m_module, nullptr);
}

TEST_F(QzDynLib, PathBeyondTheBmpReachesTheLoader) {
    // The four UTF-8 bytes become the two UTF-16 units D834 DD1E, so a conversion that handled one
    // unit per character would produce a different folder name.
    const fs::path l_folder = m_dir.path() / "\xf0\x9d\x84\x9e"; // U+1D11E, a surrogate pair
    fs::create_directories(l_folder);
    fs::copy_file(QZ_TEST_LIBRARY, l_folder / kName);
    tOwnedJsonStatus l_status;
    qzdynlib::Load(m_module, (l_folder.string() + "\\" + kName).c_str(), &l_status.status);
    EXPECT_NE(m_module, nullptr) << l_status.text();
}

// The rows differ in the system error: a missing file, a file that is no library, and an empty
// path. The last row ends in the middle of a UTF-8 sequence, and its bytes must reach the error
// text unchanged.
TEST_F(QzDynLib, FailedLoadNamesThePathAndTheSystemError) {
    const struct {
        const char* path;
        uint32_t error;
        const char* debugPath; // as it appears in the text
    } kCases[] = {
        {"qzmissing.dll", qzplat::kErrorModNotFound, "qzmissing.dll"},
        {"C:\\Carvell\\qzmissing.dll", qzplat::kErrorModNotFound, "C:\\\\Carvell\\\\qzmissing.dll"},
        {"broken.dll", qzplat::kErrorBadExeFormat, "broken.dll"},
        {"", qzplat::kErrorInvalidParameter, ""},
        {"qz\xf0\x9d", qzplat::kErrorModNotFound, "qz\xf0\x9d"}, // cut short at the text's end
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.path);
        tOwnedJsonStatus l_status;
        // Starts as a non-null dummy, so the null afterwards proves that a failed Load clears the
        // handle.
        qzdynlib::tModuleHandle l_module = reinterpret_cast<qzdynlib::tModuleHandle>(&l_status);
        qzdynlib::Load(l_module, l_case.path, &l_status.status);
        EXPECT_EQ(l_module, nullptr);
        EXPECT_EQ(l_status->code, -52005);
        EXPECT_EQ(l_status.text(),
                  failureText(l_status, 49,
                              "\"debug\":\"failed to qzdynlib_load library\",\"path\":\"" +
                                  std::string(l_case.debugPath) + "\"",
                              l_case.error));
    }
}

// Looks up all ten names without checking in between, as a caller filling a table of functions
// would. The third is missing, and its error has to survive the seven lookups after it.
TEST_F(QzDynLib, FirstMissingOfTenEntryPointsStopsTheRest) {
    tOwnedJsonStatus l_status;
    qzdynlib::Load(m_module, kName, &l_status.status);
    ASSERT_NE(m_module, nullptr) << m_debug;
    const char* const kEntries[10] = {"qzDynEntry1", "qzDynEntry2", "qzDynEntry3", "qzDynEntry4",
                                      "qzDynEntry5", "qzDynEntry6", "qzDynEntry7", "qzDynEntry8",
                                      "qzDynEntry9", "qzDynEntry10"};
    int (*l_pfEntries[10])() = {};
    std::string l_textAfterThird;
    for (int l_i = 0; l_i < 10; ++l_i) {
        qzdynlib::getSymbol(m_module, kEntries[l_i], l_pfEntries[l_i], &l_status.status);
        // Index 2 is the third entry; the text kept here is compared after the loop to show that
        // later lookups left it alone.
        if (l_i == 2) {
            l_textAfterThird = l_status.text();
        }
    }
    ASSERT_NE(l_pfEntries[0], nullptr);
    ASSERT_NE(l_pfEntries[1], nullptr);
    EXPECT_EQ(l_pfEntries[0]() + l_pfEntries[1](), 3);
    for (int l_i = 2; l_i < 10; ++l_i) {
        // Four to ten are exported: null means they were not looked up.
        EXPECT_EQ(l_pfEntries[l_i], nullptr) << kEntries[l_i];
    }
    EXPECT_EQ(l_status->code, -52005);
    EXPECT_EQ(l_status.text(), l_textAfterThird);
    EXPECT_EQ(l_status.text(),
              failureText(l_status, 132,
                          "\"debug\":\"failed to get symbol\",\"qzdynlib_symbol\":\"qzDynEntry3\"",
                          qzplat::kErrorProcNotFound));
}

TEST_F(QzDynLib, ErrorAlreadyHeldMakesEveryCallANoOp) {
    // The library is loaded with a status of its own, since the one under test must already hold
    // an error before its first use.
    tOwnedJsonStatus l_clean;
    qzdynlib::Load(m_module, kName, &l_clean.status);
    ASSERT_NE(m_module, nullptr) << m_debug;

    const tQzStatusLocation kEarlier = {"earlier", 7, "vorbex", "qzquobeerr_osFault"};
    tOwnedJsonStatus l_status;
    ASSERT_TRUE(qzStatusSetError(&l_status.status, -52008, &kEarlier));
    const std::string l_before = l_status.text();

    // A copy of a live handle: had Load run, the missing file would have set it to null.
    qzdynlib::tModuleHandle l_holder = m_module;
    qzdynlib::Load(l_holder, "qzmissing.dll", &l_status.status);
    EXPECT_EQ(l_holder, m_module);
    // This entry is exported, so null means that the lookup was skipped.
    EXPECT_EQ(qzdynlib::getSymbol(m_module, "qzDynEntry1", &l_status.status), nullptr);
    EXPECT_EQ(l_status->code, -52008);
    EXPECT_EQ(l_status.text(), l_before);
}

TEST_F(QzDynLib, WarningHeldGivesWayToTheLoadError) {
    tOwnedJsonStatus l_status;
    // A positive code is a warning and does not block the call; the errors in these tests are
    // negative.
    l_status->code = 1;
    qzdynlib::Load(m_module, "qzmissing.dll", &l_status.status);
    EXPECT_EQ(m_module, nullptr);
    EXPECT_EQ(l_status->code, -52005);
}

// The library is present and would load, so the null handle comes from the failed allocation. The
// absent qzdynlib_debug member separates this error from the one a failed load reports.
TEST_F(QzDynLib, ExhaustedPathStorageLoadsNothing) {
    tOwnedJsonStatus l_status;
    {
        qztest::ScopedNothrowNewFailure l_failure;
        qzdynlib::Load(m_module, kName, &l_status.status);
    }
    EXPECT_EQ(m_module, nullptr);
    EXPECT_EQ(l_status->code, -52000);
    EXPECT_EQ(qzJsonFindMember(l_status->text, "qzdynlib_debug"), nullptr) << l_status.text();
}

} // namespace
