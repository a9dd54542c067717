// The host-library loader against the simulated host libraries.
#include "source/kzsLibrary.h"

#include "tests/deps/wrapper/journalFixture.h"
#include "tests/source/rerun/hostLibraryFixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1;
using qztest::hostFolder;
using qztest::hostKey;
using qztest::textValue;

using tCalls = std::vector<std::string>;
// The calls of a successful round. Releasing the configuration object adds no entry.
const tCalls kOneRound = {"kzsInitialize", "kzsGetConfiguration", "kzsFinalize"};

// One user's round as the re-run thread makes it; the calls the host saw.
tCalls round(HRESULT a_expected) {
    const uint32_t l_from = qzsim_journalCount();
    // Initialising and finalising return 0 even if no library could be loaded; only the
    // configuration request then reports E_FAIL. A user therefore makes all three calls whatever
    // the registry says.
    EXPECT_EQ(initializeHostLibrary(), 0);
    HRESULT l_result = 0;
    IUnknown* const l_pConfiguration = getHostConfiguration(0x840, nullptr, &l_result);
    EXPECT_EQ(l_result, a_expected);
    // The pointer and the result must agree: an object comes with a success code, and null with a
    // failure code.
    EXPECT_EQ(l_pConfiguration != nullptr, SUCCEEDED(a_expected));
    // An object that is not released would still count as an open handle in the checks of
    // TearDown.
    if (l_pConfiguration != nullptr) {
        l_pConfiguration->Release();
    }
    EXPECT_EQ(finalizeHostLibrary(), 0);
    return qztest::journalSince(l_from, "");
}

// Where the registry points decides whether the host is reached.
struct tFolderCase {
    const char* name;
    std::string keys;
    // Sets both expectations: S_OK with the full list of calls, or E_FAIL with an empty list,
    // which means that not even kzsInitialize was reached.
    bool loads;
};

class HostFolder : public qztest::HostLibraryTest,
                   public ::testing::WithParamInterface<tFolderCase> {};

TEST_P(HostFolder, DecidesWhetherTheHostIsReached) {
    useRegistry(GetParam().keys);
    EXPECT_EQ(round(GetParam().loads ? S_OK : E_FAIL), GetParam().loads ? kOneRound : tCalls());
}

// A folder that does not exist. Placed in the value that should win, it makes the load fail; if
// the loader went on to the next value, which names the real folder, the host would be reached and
// the case would fail.
const std::string kNowhere = "/nonexistent/host\\";
const std::string kFolder = hostFolder();
// 259 characters: the most a value may have; the file names make the path too long to load.
const std::string kLongest = "/" + std::string(258, 'a');

// The cases fix the search order. SelfRegisteredKzsPath comes before SelfRegisteredPath and
// CurrentKzsPath, and SelfRegisteredPath before CurrentPath. The 32-bit view is used only if the
// native key exists but lacks the value. The first value present wins, even if its folder is
// missing. An empty value, one that is not text or one over 259 characters counts as absent:
// kLongest is a slash and 258 letters, so one more letter makes 260 and the search goes on.
INSTANTIATE_TEST_SUITE_P(
    Registry, HostFolder,
    ::testing::Values(
        tFolderCase{"NativeKey", hostKey(textValue("SelfRegisteredKzsPath", kFolder)), true},
        tFolderCase{"Only32BitKey", hostKey(textValue("SelfRegisteredKzsPath", kFolder), true),
                    false},
        tFolderCase{"ValueIn32BitView",
                    hostKey("") + "," + hostKey(textValue("SelfRegisteredKzsPath", kFolder), true),
                    true},
        tFolderCase{"NativeValueWins",
                    hostKey(textValue("SelfRegisteredKzsPath", kNowhere)) + "," +
                        hostKey(textValue("SelfRegisteredKzsPath", kFolder), true),
                    false},
        tFolderCase{"CurrentKzsPath", hostKey(textValue("CurrentKzsPath", kFolder)), true},
        tFolderCase{"CurrentPath", hostKey(textValue("CurrentPath", kFolder)), true},
        tFolderCase{"SelfRegisteredPathBeforeCurrentPath",
                    hostKey(textValue("SelfRegisteredPath", kNowhere) + "," +
                            textValue("CurrentPath", kFolder)),
                    false},
        tFolderCase{"KzsPathBeforeSelfRegisteredPath",
                    hostKey(textValue("SelfRegisteredKzsPath", kNowhere) + "," +
                            textValue("SelfRegisteredPath", kFolder)),
                    false},
        tFolderCase{"EmptyKzsPathTakesSelfRegisteredPath",
                    hostKey(textValue("SelfRegisteredKzsPath", "") + "," +
                            textValue("SelfRegisteredPath", kFolder)),
                    true},
        tFolderCase{"TooLongIsAbsent",
                    hostKey(textValue("SelfRegisteredKzsPath", kLongest + "a") + "," +
                            textValue("CurrentKzsPath", kFolder)),
                    true},
        tFolderCase{"LongestIsPresent",
                    hostKey(textValue("SelfRegisteredKzsPath", kLongest) + "," +
                            textValue("CurrentKzsPath", kFolder)),
                    false},
        // 130 characters, 260 bytes in UTF-8.
        tFolderCase{"TooLongInUtf8IsAbsent",
                    hostKey(textValue(
                                "SelfRegisteredKzsPath", "/" +
                                                             [] {
                                                                 std::string l_text;
                                                                 // The loop adds 129 two-byte letters and the return
                                                                 // one more, which is 260 bytes, or 261 with the
                                                                 // slash in front. That is only 131 characters, so
                                                                 // the case shows that the limit applies to the UTF-8
                                                                 // bytes.
                                                                 for (int l_i = 0; l_i < 129;
                                                                      ++l_i) {
                                                                     l_text += "\xC3\xA9";
                                                                 }
                                                                 return l_text + "\xC3\xA9";
                                                             }()) +
                            "," + textValue("CurrentKzsPath", kFolder)),
                    true},
        tFolderCase{
            "NotTextIsAbsent",
            hostKey(R"({"name": "SelfRegisteredKzsPath", "type": "REG_DWORD", "data": 5},)" +
                    textValue("CurrentKzsPath", kFolder)),
            true},
        tFolderCase{"ExpandableText",
                    hostKey(textValue("SelfRegisteredKzsPath", kFolder, "REG_EXPAND_SZ")), true},
        tFolderCase{"NoKey", "", false},
        tFolderCase{"NoValue", hostKey(textValue("InstallPath", kFolder)), false},
        tFolderCase{"MissingFolder", hostKey(textValue("SelfRegisteredKzsPath", kNowhere)), false}),
    [](const ::testing::TestParamInfo<tFolderCase>& a_info) { return a_info.param.name; });

using HostLibrary = qztest::HostLibraryTest;

TEST_F(HostLibrary, NeedsBothFilesInTheFolder) {
    const std::string l_kzs = std::string(QZSIM_FOLDER_SIMULATORS_KZS) + "/kzs.dll";
    const std::string l_utils = std::string(QZSIM_FOLDER_SIMULATORS_KZSUTILS) + "/kzsutils.dll";
    // No file, only the first library, only the second: each must leave nothing loaded.
    const std::vector<std::vector<std::string>> l_cases = {{}, {l_kzs}, {l_utils}};
    for (size_t l_i = 0; l_i < l_cases.size(); ++l_i) {
        // A failed load is remembered. Without this reset the second and third case would pass on
        // the failure of the first, with no attempt to load their own files.
        resetHostLibrary();
        // Each case has its own folder, host0 to host2, so files copied for one case cannot be
        // found by the next.
        useHostFolder(folderWith("host" + std::to_string(l_i), l_cases[l_i]));
        EXPECT_EQ(round(E_FAIL), tCalls()) << l_i;
        // A library that loaded without its partner is not kept.
        EXPECT_EQ(qzsim_libraryLoaded(qztest::kKzs), 0u) << l_i;
        EXPECT_EQ(qzsim_libraryLoaded(qztest::kKzsUtils), 0u) << l_i;
    }
}

TEST_F(HostLibrary, AFailedLoadIsNotTriedAgain) {
    useRegistry("");
    EXPECT_EQ(round(E_FAIL), tCalls());
    // The registry is now correct, but the loader keeps its earlier failure until resetHostLibrary
    // is called, so the second round must fail as well.
    useHostFolder();
    EXPECT_EQ(round(E_FAIL), tCalls());
}

TEST_F(HostLibrary, ReadsTheRegistryAgainAfterTheLastUser) {
    useHostFolder();
    EXPECT_EQ(round(S_OK), kOneRound);
    // Unlike a failure, a successful load is given up when the last user finalises. The next round
    // therefore looks in the registry again and meets the missing folder.
    useHostFolder(kNowhere);
    EXPECT_EQ(round(E_FAIL), tCalls());
}

TEST_F(HostLibrary, UsersShareOneInitialisation) {
    useHostFolder();
    // Finalising with no user gives E_FAIL and does not reach the host; the journal below holds no
    // kzsFinalize from it.
    EXPECT_EQ(finalizeHostLibrary(), E_FAIL);
    EXPECT_EQ(initializeHostLibrary(), 0);
    EXPECT_EQ(initializeHostLibrary(), 0);
    // Takes the count from 2 to 1. The host is not told, and the library stays loaded for the
    // remaining user.
    EXPECT_EQ(finalizeHostLibrary(), 0);
    EXPECT_EQ(qztest::journalSince(0, ""), tCalls{"kzsInitialize"});
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kKzs), 1u);
    // The last user: the count reaches 0, kzsFinalize is called and both libraries are unloaded,
    // in that order.
    EXPECT_EQ(finalizeHostLibrary(), 0);
    EXPECT_EQ(qztest::journalSince(0, "", qztest::kWithLoads),
              (tCalls{"(load)", "(load)", "kzsInitialize", "kzsFinalize", "(unload)", "(unload)"}));
    EXPECT_EQ(finalizeHostLibrary(), E_FAIL);
}

TEST_F(HostLibrary, HandsOnTheHostsResults) {
    useHostFolder();
    inject("kzsInitialize", E_ACCESSDENIED, kQzSimFaultNth, 1);
    // A refused initialisation still counts as a user of the loader, so it has to be finalised
    // like any other.
    EXPECT_EQ(initializeHostLibrary(), E_ACCESSDENIED);
    // The second user only raises the count to 2 and gets 0; the host is not asked again. The
    // first finalise brings the count back to 1, and the second one reaches the host.
    EXPECT_EQ(initializeHostLibrary(), 0);
    EXPECT_EQ(finalizeHostLibrary(), 0);
    // The host counts no user, since its initialisation failed.
    EXPECT_EQ(finalizeHostLibrary(), E_UNEXPECTED);
}

TEST_F(HostLibrary, ConfigurationRequestFailures) {
    struct tCase {
        const char* name;
        int32_t code;
        HRESULT expected;
    };
    // A success code without an object becomes E_FAIL, so a caller that checks only the result
    // does not go on with a null pointer. A failure code from the host is passed on unchanged.
    const tCase l_cases[] = {
        {"refused", E_ACCESSDENIED, E_ACCESSDENIED},
        {"success without an object", S_OK, E_FAIL},
        {"warning without an object", S_FALSE, E_FAIL},
    };
    useHostFolder();
    ASSERT_EQ(initializeHostLibrary(), 0);
    for (const tCase& l_case : l_cases) {
        // Injected faults hit every call and stay until cleared, so the previous case's fault is
        // removed first.
        qzsim_clearFaults();
        inject("kzsGetConfiguration", l_case.code);
        HRESULT l_result = 0;
        EXPECT_EQ(getHostConfiguration(0x840, nullptr, &l_result), nullptr) << l_case.name;
        EXPECT_EQ(l_result, l_case.expected) << l_case.name;
        // The result pointer is optional; the null return alone must show the failure.
        EXPECT_EQ(getHostConfiguration(0x840, nullptr, nullptr), nullptr) << l_case.name;
    }
    EXPECT_EQ(finalizeHostLibrary(), 0);
}

TEST_F(HostLibrary, PassesFlagsAndArgumentOn) {
    useHostFolder();
    ASSERT_EQ(initializeHostLibrary(), 0);
    // Only the address matters: the journal notes whether an argument was given, not its value.
    int l_argument = 0;
    IUnknown* const l_pConfiguration = getHostConfiguration(0x12, &l_argument, nullptr);
    ASSERT_NE(l_pConfiguration, nullptr);
    l_pConfiguration->Release();
    EXPECT_EQ(finalizeHostLibrary(), 0);
    tQzSimJournalEntry l_entry{};
    // Stops with l_entry at the wanted call. If the journal runs out first, the check of the entry
    // name after the loop fails.
    for (uint32_t l_i = 0; qzsim_journalEntry(l_i, &l_entry) == kQzSimOk; ++l_i) {
        if (std::string_view(l_entry.entry) == "kzsGetConfiguration") {
            break;
        }
    }
    EXPECT_STREQ(l_entry.entry, "kzsGetConfiguration");
    EXPECT_EQ(l_entry.attribute, 0x12u);
    EXPECT_STREQ(l_entry.detail, "argument");
}

TEST_F(HostLibrary, MissingConfigurationEntryPoint) {
    useHostFolder(folderWithoutConfiguration());
    // The library is kept although one entry point is missing: initialising and finalising reach
    // the host, and only the configuration request fails.
    EXPECT_EQ(round(E_FAIL), (tCalls{"kzsInitialize", "kzsFinalize"}));
}

TEST_F(HostLibrary, InitialisationCountSaturates) {
    useHostFolder();
    // Runs from 0 up to and including the limit, one call more than the limit. Each call must
    // still return 0, and the host sees only the first.
    for (uint32_t l_i = 0; l_i <= kHostInitializeCountLimit; ++l_i) {
        ASSERT_EQ(initializeHostLibrary(), 0);
    }
    EXPECT_EQ(finalizeHostLibrary(), 0);
    EXPECT_EQ(finalizeHostLibrary(), 0);
    EXPECT_EQ(qztest::journalSince(0, ""), tCalls{"kzsInitialize"});
    EXPECT_EQ(qzsim_libraryLoaded(qztest::kKzs), 1u);
    // The library is still loaded here, and TearDown checks for that before it resets the loader
    // itself.
    resetHostLibrary();
}

TEST_F(HostLibrary, BelowTheLimitTheCountComesBackToZero) {
    useHostFolder();
    // Starting at 1 makes one call fewer than the limit; a limit of 4 would give 3 users. As many
    // finalise calls follow, and only the last reaches the host.
    for (uint32_t l_i = 1; l_i < kHostInitializeCountLimit; ++l_i) {
        ASSERT_EQ(initializeHostLibrary(), 0);
    }
    for (uint32_t l_i = 1; l_i < kHostInitializeCountLimit; ++l_i) {
        ASSERT_EQ(finalizeHostLibrary(), 0);
    }
    EXPECT_EQ(qztest::journalSince(0, ""), (tCalls{"kzsInitialize", "kzsFinalize"}));
}

} // namespace
