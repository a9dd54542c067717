// The install, chassis-description and data paths and their process-wide caches. Each cache is
// used by one test only, so that the tests also hold when they share a process.
#include "deps/pxipaths/cPxiFilePaths.h"
#include "platform/knownfolder.h"
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using nQZPXISYSEXPERT_4_0_1::cPxiFilePaths;
using nQZPXISYSEXPERT_4_0_1::joinFolderPath;
using nQZQUOBES100::tStatus;

using qztest::kPxisaKey;
using qztest::kPxisaKey32;

// The file name "earlier" is a marker: finding it afterwards shows that a call left the held error
// as it was.
tStatus errorStatus() {
    tStatus l_status;
    l_status.setCode(-1, "vorbex", "earlier", 1);
    return l_status;
}

std::string pathValue(const char* a_pKey, const char* a_pName, const char* a_pData) {
    return std::string("\"") + a_pKey + R"(": [{"name": ")" + a_pName +
           R"(", "type": "REG_SZ", "data": ")" + a_pData + R"("}])";
}

// Both install values, per view.
std::string installRegistry(const char* a_pNative, const char* a_pView32) {
    return "{\"keys\": {" + pathValue(qztest::kInstallKey, "Path", a_pNative) + ", " +
           pathValue(qztest::kInstallKey32, "Path", a_pView32) + "}}";
}

// TearDown resets the registry and the folder lookup, but the path caches last as long as the
// process. A second test on the same cache would get the first one's answer.
class PxiFilePaths : public ::testing::Test {
protected:
    // This runs before m_folder is destroyed, so the registry setting is dropped while the file it
    // names is still there.
    void TearDown() override {
        qztest::clearRegistry();
        qzplat::clearCommonAppDataResult();
        ::unsetenv("QZ_COMMON_APPDATA");
    }
    qztest::TempFolder m_folder;
};

TEST_F(PxiFilePaths, InstallPathIsReadOncePerViewAndOnlyWhenFound) {
    tStatus l_held = errorStatus();
    // A status that already failed gives an empty string, and its recorded origin stays.
    EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(true, &l_held), "");
    EXPECT_STREQ(l_held.file, "earlier");

    // No key: the registry reader's code, and nothing cached.
    tStatus l_missing;
    EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(true, &l_missing), "");
    EXPECT_EQ(l_missing.code, -52006);
    EXPECT_STREQ(l_missing.file, "pxidrivertools\\registry\\user\\cregistryhelper");

    // An empty value is a successful answer that is not kept.
    qztest::useRegistry(m_folder, installRegistry("", ""));
    // Both views are asked, because each has a cache of its own. The real paths read further down
    // prove that neither kept the empty answer.
    for (const bool l_view32 : {true, false}) {
        tStatus l_status;
        EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(l_view32, &l_status), "");
        EXPECT_EQ(l_status.code, 0);
    }

    // Concurrent first calls all get the one cache.
    qztest::useRegistry(m_folder, installRegistry("C:\\\\Native\\\\", "C:\\\\Wow\\\\"));
    // The vector gets its full size up front, so the references handed to the threads stay valid.
    // Each thread writes only its own element, and no lock is needed.
    std::vector<const char*> l_answers(8, nullptr);
    std::vector<std::thread> l_threads;
    for (const char*& l_rAnswer : l_answers) {
        l_threads.emplace_back([&l_rAnswer] {
            tStatus l_status;
            l_rAnswer = cPxiFilePaths::GetPxiInstallPath(true, &l_status);
        });
    }
    // The answers may be read only after every thread has been joined.
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    for (const char* l_answer : l_answers) {
        // This compares addresses, not text: all callers must get the same buffer, not equal
        // copies.
        EXPECT_EQ(l_answer, l_answers[0]);
    }
    EXPECT_STREQ(l_answers[0], "C:\\Wow\\") << "taken as stored";

    // The views are independent; once filled, neither changes.
    tStatus l_status;
    // The pointer is kept so that the later check can show that the buffer itself is still the
    // same after the registry has changed.
    const char* const l_pNative = cPxiFilePaths::GetPxiInstallPath(false, &l_status);
    EXPECT_STREQ(l_pNative, "C:\\Native\\");
    qztest::useRegistry(m_folder, installRegistry("D:\\\\Other\\\\", "D:\\\\Other\\\\"));
    EXPECT_EQ(cPxiFilePaths::GetPxiInstallPath(false, &l_status), l_pNative);
    EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(true, &l_status), "C:\\Wow\\");
    qztest::clearRegistry();
    EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(true, &l_status), "C:\\Wow\\");
    EXPECT_EQ(l_status.code, 0);

    // An error held still gets nothing.
    tStatus l_heldAgain = errorStatus();
    EXPECT_STREQ(cPxiFilePaths::GetPxiInstallPath(false, &l_heldAgain), "");
    EXPECT_EQ(l_heldAgain.code, -1);
}

TEST_F(PxiFilePaths, ChassisDescriptionPathComesFromThe32BitView) {
    // Only the native key is written, so a lookup in the wrong view would succeed here. The
    // failure must not be cached either, since the next lookup has to find a value.
    qztest::useRegistry(m_folder,
                        "{\"keys\": {" +
                            pathValue(kPxisaKey, "ChassisDescriptionFilePath", "C:\\\\Native\\\\") +
                            "}}");
    tStatus l_missing;
    EXPECT_STREQ(cPxiFilePaths::GetChassisDescriptionPath(&l_missing), "");
    EXPECT_EQ(l_missing.code, -52006) << "the native view's value is not the one";

    // A value that is not a string is read only as far as it goes.
    qztest::useRegistry(m_folder,
                        std::string("{\"keys\": {\"") + kPxisaKey32 +
                            R"(": [{"name": "ChassisDescriptionFilePath", "type": "REG_BINARY",
                                    "data": "4142"}]}})");
    // The data is the two bytes 0x41 and 0x42 with no terminator, so the result must end after
    // "AB".
    tStatus l_binary;
    EXPECT_STREQ(cPxiFilePaths::GetChassisDescriptionPath(&l_binary), "AB");
    qztest::clearRegistry();
    // The registry is empty by now, so this answer can only come from the cache.
    EXPECT_STREQ(cPxiFilePaths::GetChassisDescriptionPath(&l_binary), "AB");
    EXPECT_EQ(l_binary.code, 0);
}

TEST_F(PxiFilePaths, DataFolderAfterAFailedLookupAndNeverOverwritten) {
    ::setenv("QZ_COMMON_APPDATA", (m_folder / "appdata").c_str(), 1);
    // The literal is too large for a signed 32-bit value, and the cast gives the negative HRESULT
    // that the status code is compared with.
    const HRESULT l_denied = static_cast<HRESULT>(0x80070005u);
    qzplat::setCommonAppDataResult(l_denied);
    tStatus l_failed;
    EXPECT_STREQ(cPxiFilePaths::GetDataFolder(&l_failed), "");
    EXPECT_EQ(l_failed.code, l_denied) << "the lookup's HRESULT is the code";

    // S_FALSE (the folder does not exist yet) is an answer.
    qzplat::setCommonAppDataResult(S_FALSE);
    tStatus l_status;
    // The / operator binds before +, so the folder path is built first. The second part brings its
    // own leading backslash, and no other separator may be added.
    const std::string l_expected = m_folder / "appdata" + "\\Carvell\\PXI\\";
    EXPECT_EQ(cPxiFilePaths::GetDataFolder(&l_status), l_expected);
    EXPECT_EQ(l_status.code, 0);

    // A new lookup would now fail, so an unchanged path with code 0 shows that the cached one was
    // used.
    qzplat::setCommonAppDataResult(E_FAIL);
    EXPECT_EQ(cPxiFilePaths::GetDataFolder(&l_status), l_expected);
    EXPECT_EQ(l_status.code, 0);
    tStatus l_held = errorStatus();
    EXPECT_STREQ(cPxiFilePaths::GetDataFolder(&l_held), "");
}

TEST(JoinFolderPath, PutsOneSeparatorBetween) {
    // A separator is added only when neither side has one, and one is dropped when both do. A
    // forward slash at the end of the folder counts as a separator, but an added one is a
    // backslash. An empty sub path leaves the folder without a trailing separator.
    const struct {
        const char* folder;
        const char* sub;
        const char* expected;
    } l_cases[] = {
        {"C:\\Carvell\\", "Drivers\\a.dll", "C:\\Carvell\\Drivers\\a.dll"},
        {"C:\\Carvell", "Drivers\\a.dll", "C:\\Carvell\\Drivers\\a.dll"},
        {"/opt/carvell/", "Drivers\\a.dll", "/opt/carvell/Drivers\\a.dll"},
        {"/srv/appdata", "\\Carvell\\PXI\\", "/srv/appdata\\Carvell\\PXI\\"},
        {"C:\\Carvell\\", "\\Carvell\\PXI\\", "C:\\Carvell\\Carvell\\PXI\\"},
        {"C:\\Carvell", "", "C:\\Carvell"},
        {"", "Drivers\\a.dll", ""}, // never a path relative to the current folder
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(joinFolderPath(l_case.folder, l_case.sub), l_case.expected)
            << l_case.folder << " + " << l_case.sub;
    }
}

} // namespace
