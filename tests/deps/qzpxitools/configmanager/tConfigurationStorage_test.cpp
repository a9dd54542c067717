/*
 * Exercises the storage behind the configuration file: opening and locking it, reading and writing
 * the two manager sections, and mapping file errors to status codes. A test usually writes the
 * file through the fixture, opens a storage with the open helper, then checks the status and the
 * file text. The wait of the lock loop is replaced by a recorder, so a five second timeout costs
 * no time and its steps can be counted. An opened storage keeps its lock until it is destroyed, so
 * the scopes and resets of the pointers decide which openers conflict.
 */
#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "tests/deps/qzpxitools/configmanager/configFixture.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000;
using qztest::constantOf;
using qztest::detailsOf;
using qztest::tOwnedJsonStatus;

const char kReadOnlyDetails[] = ",\"qzpxiTools_debug\":{\"additionalInfo\":\"Attempted to write to "
                                "configuration after opening as read only.\"}";

// The waits of the lock loop, recorded instead of slept; an action may run at one of them.
struct tWaits {
    std::vector<uint32_t> steps;
    // The number of the wait, counted from 1, at which the action runs. 0 matches no wait, because
    // a step is recorded before the comparison.
    size_t actAt = 0;
    std::function<void()> action;
};
// recordWait is a free function without access to the fixture, so it finds the running test's
// record through this pointer.
tWaits* g_pWaits = nullptr;

void recordWait(uint32_t a_milliseconds) {
    g_pWaits->steps.push_back(a_milliseconds);
    // The size already includes the current wait. Clearing steps therefore restarts the count for
    // the action too.
    if (g_pWaits->action && g_pWaits->steps.size() == g_pWaits->actAt) {
        g_pWaits->action();
    }
}

class ConfigurationStorage : public qztest::ConfigMachine {
protected:
    void SetUp() override {
        ConfigMachine::SetUp();
        // The pointer is set before the recorder is installed, and TearDown goes the other way
        // round, so the recorder is not installed while the pointer is null.
        g_pWaits = &m_waits;
        tConfigurationStorage::setLockWait(recordWait);
    }
    void TearDown() override {
        tConfigurationStorage::setLockWait(nullptr);
        g_pWaits = nullptr;
        ConfigMachine::TearDown();
    }

    // Returns the storage even when Open failed, so that a test can see how a failed one behaves.
    // The caller has to keep the result, since dropping it releases the lock.
    std::unique_ptr<tConfigurationStorage> open(bool a_writable, tOwnedJsonStatus& a_rStatus) {
        auto l_pStorage = std::make_unique<tConfigurationStorage>(a_writable, &a_rStatus.status);
        l_pStorage->Open(&a_rStatus.status);
        return l_pStorage;
    }

    // The path as the error details spell it, with backslashes, while configPath serves for the
    // checks on the file system.
    std::string windowsPath() const { return (m_dir / "appdata") + "\\PXISA\\configuration.ini"; }

    tWaits m_waits;
};

TEST_F(ConfigurationStorage, ReadOnlyOpenOfAMissingFileGivesTheCError) {
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(false, l_status);
    EXPECT_EQ(l_status->code, kConfigErrorCannotOpen);
    // The constant is the text of a sum as written, not its result.
    EXPECT_EQ(constantOf(l_status), "(-204 + -50000)");
    std::string l_path;
    // The details are JSON text, in which a backslash is escaped: \PXISA appears as \\PXISA.
    for (const char l_char : windowsPath()) {
        l_path += l_char == '\\' ? std::string("\\\\") : std::string(1, l_char);
    }
    // Error 2 is ENOENT. Its message is taken from strerror, so the expectation follows the C
    // library in use.
    EXPECT_EQ(detailsOf(l_status),
              ",\"internal_error\":{\"api\":\"errno\",\"code\":2,\"string\":\"" +
                  std::string(std::strerror(ENOENT)) + "\"},\"qzpxiTools_debug\":{\"File\":\"" +
                  l_path + "\"}");
    // A read-only open must not create the file, whereas a writable one does.
    EXPECT_FALSE(std::filesystem::exists(configPath()));
}

TEST_F(ConfigurationStorage, WithoutTheApplicationDataFolderOpenFails) {
    // S_FALSE passes the SUCCEEDED test, so it stands for an answer that is formally a success and
    // still has to count as having no folder, just like E_FAIL.
    for (const HRESULT l_answer : {S_FALSE, E_FAIL}) {
        qzplat::setCommonAppDataResult(l_answer);
        tOwnedJsonStatus l_status;
        const auto l_pStorage = open(true, l_status);
        EXPECT_EQ(l_status->code, kConfigErrorNoFolder) << l_answer;
        EXPECT_EQ(constantOf(l_status), "");
        EXPECT_EQ(detailsOf(l_status), "");
    }
    EXPECT_FALSE(std::filesystem::exists(configPath()));
    // A folder that does not exist is the same as none.
    qzplat::clearCommonAppDataResult();
    setenv("QZ_COMMON_APPDATA", (m_dir / "missing").c_str(), 1);
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    EXPECT_EQ(l_status->code, kConfigErrorNoFolder);
}

TEST_F(ConfigurationStorage, WritableOpenCreatesAnEmptyFile) {
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_TRUE(std::filesystem::exists(configPath()));
    EXPECT_EQ(readConfig(), "");
    // An absent key reads as an empty string and leaves the status at 0.
    EXPECT_EQ(l_pStorage->GetResourceManagerName(&l_status.status), "");
    EXPECT_EQ(l_pStorage->GetResourceManagerMethod(&l_status.status), "");
    EXPECT_EQ(l_pStorage->GetTriggerManagerVendor(&l_status.status), "");
    EXPECT_EQ(l_pStorage->GetTriggerManagerMethod(&l_status.status), "");
    EXPECT_EQ(l_status->code, 0);
    // An uncontested lock is taken at the first attempt, without a wait.
    EXPECT_TRUE(m_waits.steps.empty());
}

TEST_F(ConfigurationStorage, GettersReadTheStoredValuesCaseSensitively) {
    // Two near misses are planted: a section spelled [triggermanager] with a Vendor, and the right
    // section with a key spelled vendor. A search that ignored case would return V or W, so the
    // empty result below shows that both names are matched exactly. Quotes around a value are
    // removed, and unquoted text may contain spaces.
    writeConfig("[ResourceManager]\r\nName = \"Alpha RM\"\r\nMethod = Resource Manager\r\n"
                "[triggermanager]\r\nVendor = V\r\n[TriggerManager]\r\nvendor = W\r\n"
                "Method = \"User\"\r\n");
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(false, l_status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_pStorage->GetResourceManagerName(&l_status.status), "Alpha RM");
    EXPECT_EQ(l_pStorage->GetResourceManagerMethod(&l_status.status), "Resource Manager");
    EXPECT_EQ(l_pStorage->GetTriggerManagerVendor(&l_status.status), "");
    EXPECT_EQ(l_pStorage->GetTriggerManagerMethod(&l_status.status), "User");
    EXPECT_EQ(l_status->code, 0);
}

TEST_F(ConfigurationStorage, LockConflictsWaitFiveSecondsInFiftyMillisecondSteps) {
    // The lock behaves like a reader-writer lock: of the four pairs, only two read-only storages
    // can hold the file together.
    const struct {
        bool holderWritable;
        bool writable;
        bool conflicts;
    } kCases[] = {
        {true, true, true},
        {true, false, true},
        {false, true, true},
        {false, false, false},
    };
    writeConfig("[ResourceManager]\r\nName = \"A\"\r\n");
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(testing::Message() << l_case.holderWritable << l_case.writable);
        // The record is shared by all cases, so the 100 waits of one case would be added to those
        // of the next.
        m_waits.steps.clear();
        tOwnedJsonStatus l_holderStatus;
        const auto l_pHolder = open(l_case.holderWritable, l_holderStatus);
        ASSERT_EQ(l_holderStatus->code, 0);
        tOwnedJsonStatus l_status;
        const auto l_pStorage = open(l_case.writable, l_status);
        if (!l_case.conflicts) {
            EXPECT_EQ(l_status->code, 0);
            EXPECT_TRUE(m_waits.steps.empty());
            continue;
        }
        EXPECT_EQ(l_status->code, kStatusPXISAConfigurationLocked);
        EXPECT_EQ(constantOf(l_status), "kStatusPXISAConfigurationLocked");
        EXPECT_EQ(detailsOf(l_status), "");
        // 101 attempts with 100 waits between them.
        EXPECT_EQ(m_waits.steps, std::vector<uint32_t>(100, 50));
        // The failed storage keeps nothing open: it refuses instead of writing unlocked.
        tOwnedJsonStatus l_setStatus;
        l_pStorage->SetResourceManager("B", "User", &l_setStatus.status);
        EXPECT_NE(l_setStatus->code, 0);
        EXPECT_EQ(readConfig(), "[ResourceManager]\r\nName = \"A\"\r\n");
    }
}

TEST_F(ConfigurationStorage, LockReleasedWithinTheBudgetIsTaken) {
    writeConfig("");
    tOwnedJsonStatus l_holderStatus;
    auto l_pHolder = open(false, l_holderStatus);
    ASSERT_EQ(l_holderStatus->code, 0);
    // The holder lets go during the third wait, so the first three attempts fail and the fourth
    // gets the lock. That leaves three recorded steps instead of a hundred.
    m_waits.actAt = 3;
    m_waits.action = [&] { l_pHolder.reset(); };
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    EXPECT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(m_waits.steps.size(), 3u);
    // Held now: the next opener waits.
    m_waits.steps.clear();
    // As the count starts again from the cleared steps, an action left in place would run once
    // more at the third wait of the next open.
    m_waits.action = nullptr;
    tOwnedJsonStatus l_otherStatus;
    const auto l_pOther = open(false, l_otherStatus);
    EXPECT_EQ(l_otherStatus->code, kStatusPXISAConfigurationLocked);
}

TEST_F(ConfigurationStorage, SettersRoundTripThroughTheFileAndKeepOtherSections) {
    writeConfig("; a note\r\n[Other]\r\nKey=1\r\n[ResourceManager]\r\nName=Old One With A Long "
                "Name\r\nExtra = x\r\n");
    {
        // The inner scope destroys the writable storage, whose lock would otherwise block the
        // read-only open below.
        tOwnedJsonStatus l_status;
        const auto l_pStorage = open(true, l_status);
        ASSERT_EQ(l_status->code, 0) << l_status.text();
        l_pStorage->SetResourceManager("Alpha", "User", &l_status.status);
        l_pStorage->SetTriggerManager("Vendor X", "Resource Manager", &l_status.status);
        EXPECT_EQ(l_status->code, 0) << l_status.text();
        // A write puts out the whole parsed file again. The comment line is lost, spacing becomes
        // uniform and an empty line separates the sections. Values given to a setter are quoted,
        // while the others keep the form they had. An existing key is replaced in place, a new key
        // goes to the end of its section, and a new section goes to the end of the file.
        EXPECT_EQ(readConfig(), "[Other]\r\nKey = 1\r\n\r\n"
                                "[ResourceManager]\r\nName = \"Alpha\"\r\nExtra = x\r\n"
                                "Method = \"User\"\r\n\r\n"
                                "[TriggerManager]\r\nVendor = \"Vendor X\"\r\n"
                                "Method = \"Resource Manager\"\r\n");
    }
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(false, l_status);
    ASSERT_EQ(l_status->code, 0) << l_status.text();
    EXPECT_EQ(l_pStorage->GetResourceManagerName(&l_status.status), "Alpha");
    EXPECT_EQ(l_pStorage->GetResourceManagerMethod(&l_status.status), "User");
    EXPECT_EQ(l_pStorage->GetTriggerManagerVendor(&l_status.status), "Vendor X");
    EXPECT_EQ(l_pStorage->GetTriggerManagerMethod(&l_status.status), "Resource Manager");
}

TEST_F(ConfigurationStorage, ReadOnlyStorageRefusesEveryWrite) {
    const std::string kText = "[ResourceManager]\r\nName=A\r\n[TriggerManager]\r\nVendor=V\r\n";
    writeConfig(kText);
    tOwnedJsonStatus l_openStatus;
    const auto l_pStorage = open(false, l_openStatus);
    ASSERT_EQ(l_openStatus->code, 0);
    const std::function<void(tQzJsonStatus*)> kWrites[] = {
        [&](tQzJsonStatus* a_pStatus) { l_pStorage->SetResourceManager("B", "User", a_pStatus); },
        [&](tQzJsonStatus* a_pStatus) { l_pStorage->SetTriggerManager("W", "User", a_pStatus); },
        [&](tQzJsonStatus* a_pStatus) {
            EXPECT_FALSE(l_pStorage->RemoveSection("TriggerManager", a_pStatus));
        },
    };
    for (const auto& l_write : kWrites) {
        // Each write needs a status of its own, because an error left by the first one would stop
        // the next before it reached the read-only test.
        tOwnedJsonStatus l_status;
        l_write(&l_status.status);
        EXPECT_EQ(l_status->code, kConfigErrorReadOnly);
        EXPECT_EQ(constantOf(l_status), "(-208 + -50000)");
        EXPECT_EQ(detailsOf(l_status), kReadOnlyDetails);
    }
    // The comparison is exact, so even a rewrite with the same values would fail it by turning
    // Name=A into Name = A.
    EXPECT_EQ(readConfig(), kText);
    // The refused writes leave the storage usable, and it still answers with the stored name.
    tOwnedJsonStatus l_status;
    EXPECT_EQ(l_pStorage->GetResourceManagerName(&l_status.status), "A");
}

TEST_F(ConfigurationStorage, RemoveSection) {
    const std::string kText = "[ResourceManager]\r\nName=A\r\nMethod=User\r\n";
    writeConfig(kText);
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    ASSERT_EQ(l_status->code, 0);
    // Absent (names are case-sensitive): nothing is written.
    EXPECT_FALSE(l_pStorage->RemoveSection("TriggerManager", &l_status.status));
    EXPECT_FALSE(l_pStorage->RemoveSection("resourcemanager", &l_status.status));
    EXPECT_EQ(l_status->code, 0);
    EXPECT_EQ(readConfig(), kText);

    l_pStorage->SetTriggerManager("V", "User", &l_status.status);
    EXPECT_TRUE(l_pStorage->RemoveSection("TriggerManager", &l_status.status));
    EXPECT_EQ(l_status->code, 0);
    // Adding a section and removing it again does not bring back the original bytes, because the
    // remaining section has been written anew with spaces. The text also gets shorter here, so a
    // write has to cut off the rest of the longer old file.
    EXPECT_EQ(readConfig(), "[ResourceManager]\r\nName = A\r\nMethod = User\r\n");
    EXPECT_TRUE(l_pStorage->RemoveSection("ResourceManager", &l_status.status));
    EXPECT_EQ(readConfig(), "");
}

TEST_F(ConfigurationStorage, UnreadableFileFailsTheOpenWithItsMappedCode) {
    // The bytes ff fe are the UTF-16 little-endian byte order mark, and [ and R follow as 16-bit
    // characters. The explicit length 6 keeps the embedded zeros, at the first of which the string
    // would otherwise end.
    writeConfig(std::string("\xff\xfe[\0R\0", 6));
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    EXPECT_EQ(l_status->code, kConfigErrorUnknown);
    // The file is not held after the failure: the next opener does not wait.
    tOwnedJsonStatus l_otherStatus;
    const auto l_pOther = open(true, l_otherStatus);
    EXPECT_EQ(l_otherStatus->code, kConfigErrorUnknown);
    EXPECT_TRUE(m_waits.steps.empty());
}

TEST_F(ConfigurationStorage, NothingHappensOnceTheStatusHoldsAnError) {
    writeConfig("[ResourceManager]\r\nName=A\r\n");
    tOwnedJsonStatus l_status;
    const auto l_pStorage = open(true, l_status);
    ASSERT_EQ(l_status->code, 0);
    // The storage is open and writable, so the held error alone can be what stops the three calls
    // below.
    l_status->code = -1;
    EXPECT_EQ(l_pStorage->GetResourceManagerName(&l_status.status), "");
    l_pStorage->SetResourceManager("B", "User", &l_status.status);
    EXPECT_FALSE(l_pStorage->RemoveSection("ResourceManager", &l_status.status));
    EXPECT_EQ(l_status->code, -1);
    EXPECT_EQ(readConfig(), "[ResourceManager]\r\nName=A\r\n");
}

TEST(ConfigurationStatus, ErrnoMapping) {
    // The small negative inputs are negated errno values, such as -28 for ENOSPC, -12 for ENOMEM
    // and -2 for ENOENT. The inputs from -5001 to -5024 have mappings too. -3, -5025, -1 and the
    // positive 5 share -50150, which acts as the catch-all. 0 is not treated as success: it sets
    // -50003, so the function is meant to be called only after a failure.
    const struct {
        int32_t input;
        int32_t code;
    } kCases[] = {
        {-5021, -50175}, {-5022, -50175}, {-5023, -50175}, {-5024, -50175}, {-5001, -50204},
        {-5003, -50204}, {-5004, -50204}, {-13, -50204},   {-22, -50204},   {-24, -50204},
        {-5002, -50207}, {-28, -50203},   {-12, -50352},   {-5, -50209},    {-2, -50005},
        {0, -50003},     {-3, -50150},    {-5025, -50150}, {-1, -50150},    {5, -50150},
    };
    for (const auto& l_case : kCases) {
        tOwnedJsonStatus l_status;
        SetStatusFromErrno(l_case.input, &l_status.status);
        EXPECT_EQ(l_status->code, l_case.code) << l_case.input;
        EXPECT_EQ(constantOf(l_status), "");
        EXPECT_EQ(detailsOf(l_status), "");
    }
    // The usual precedence: a warning gives way, an error stays.
    tOwnedJsonStatus l_status;
    // The warning 7 is replaced by -50005. The second call would set -50209 on a clear status, but
    // the error already held stays.
    l_status->code = 7;
    SetStatusFromErrno(-2, &l_status.status);
    EXPECT_EQ(l_status->code, -50005);
    SetStatusFromErrno(-5, &l_status.status);
    EXPECT_EQ(l_status->code, -50005);
}

} // namespace
