// The cache's simulated chassis: reloads of "simChassis.config", the host's creations and
// deletions, and the watch of the file.
#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/cacheFixture.h"
#include "tests/source/object_hierarchy/chassis/chassisDatabase.h"
#include "tests/support/ComRef.h"
#include "tests/support/Unprivileged.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "foundation/jsonfile/tLockableFile.h"
#include "kzcom/CkzDynamicPropertyBag.h"
#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/chassis/cSimObject.h"

#include "platform/debugout.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::tRecordingNotifier;
using tEvents = std::vector<tRecordingNotifier::tEvent>;
using tBag = qztest::ComRef<IkzSysPropertyBag4>;

// The system controller reads the root's attribute 3.
constexpr const char* kMachine =
    R"({"sections": {"qzpxicfgapi.dll": {"attributes": {"3": 1}}, "qzbrelmgr.dll": {}}})";

// The names differ in their last digit alone, so their map order is A, B, C, D, and the expected
// lists below are written in that order.
const std::u16string kA = u"{00000000-0000-0000-0000-00000000000A}";
const std::u16string kB = u"{00000000-0000-0000-0000-00000000000B}";
const std::u16string kC = u"{00000000-0000-0000-0000-00000000000C}";
const std::u16string kD = u"{00000000-0000-0000-0000-00000000000D}";
// Its serial number, the 12 characters before the brace, starts with a character of 3 bytes.
const std::u16string kWide = u"{00000000-0000-0000-0000-\u20AC00000000000}";
// An item that `initialize` puts into the map and that is no cSimObject. The tests use it to show
// that reloads and deletions leave other items alone.
const std::u16string kPlaceholder = sys::cPxiSystemCache::kSystemControllerName;
constexpr char kModel[] = "QZ PXIe-1092";

// Map keys are UTF-16 and the file is UTF-8, so names pass through here before they are put into
// or looked for in the file's text.
std::string narrow(const std::u16string& a_text) {
    return qzplat::toUtf8(a_text);
}

// One record of the file, as this system writes it, and the member that holds it.
std::string recordValue(const std::u16string& a_name, const char* a_pModel = kModel,
                        const char* a_pLinkName = "PXI3") {
    // The alias is the same whatever link name is passed, so two records of one document share it.
    // Tests that need distinct chassis vary the name and the link name.
    return "{\"modelName\": \"" + std::string(a_pModel) +
           "\", \"alias\": \"PXIChassis3\", \"itemName\": \"" + narrow(a_name) +
           "\", \"providesLinkName\": \"" + a_pLinkName + "\", \"isSimulated\": true}";
}
// Stores the record under its own name. Tests that need the member's name and "itemName" to differ
// call `recordValue` and write the member name themselves.
std::string record(const std::u16string& a_name, const char* a_pModel = kModel,
                   const char* a_pLinkName = "PXI3") {
    return "\"" + narrow(a_name) + "\": " + recordValue(a_name, a_pModel, a_pLinkName);
}
std::string document(const std::string& a_records) {
    return R"({"version": 1, "oldest_compatible_version": 1, "devices": {)" + a_records + "}}";
}

// A missing file gives an empty text just as an empty file does, so a test that has to tell them
// apart checks for existence as well.
std::string fileText() {
    std::ifstream l_file(qztest::simChassisFilePath(), std::ios::binary);
    std::stringstream l_text;
    l_text << l_file.rdbuf();
    return l_text.str();
}

// An outside writer's edit: a new file renamed into the folder, newer than the one it replaces.
void replaceFromOutside(const std::string& a_text) {
    const std::filesystem::path l_target = qztest::simChassisFilePath();
    const std::filesystem::path l_new = l_target.string() + ".outside";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its time is set and it is renamed.
    std::ofstream(l_new, std::ios::binary) << a_text;
    // Setting the time explicitly makes the edit visible even when both files were written within
    // one tick of the file system's clock.
    std::filesystem::last_write_time(l_new, std::filesystem::last_write_time(l_target) +
                                                std::chrono::seconds(1));
    // The rename swaps the file in one step, so a reload by the watch meets either the old text or
    // the new one, not a half-written one.
    std::filesystem::rename(l_new, l_target);
}

// A request to create a chassis of a model that provides a link name (either may be missing).
IkzSysPropertyBag4* request(const char* a_pModel, const char* a_pLinkName) {
    // The caller owns the returned bag; `createIn` and the tests put it into a tBag at once. One
    // status runs through the setters and is checked once at the end.
    tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    sys::setHostBoolProperty(l_pBag, sys::kTagSimulated, true, &l_status);
    if (a_pModel != nullptr) {
        sys::setHostStringProperty(l_pBag, sys::kTagModel, a_pModel, &l_status);
    }
    if (a_pLinkName != nullptr) {
        sys::setHostStringProperty(l_pBag, sys::kTagLinkName, a_pLinkName, &l_status);
    }
    EXPECT_EQ(l_status.code, 0);
    return l_pBag;
}

// Creates a chassis; its name, or an empty one on failure (with the status in a_rStatus).
std::u16string createIn(sys::cPxiSystemCache& a_rCache, const char* a_pLinkName, tStatus& a_rStatus,
                        const char* a_pModel = kModel) {
    tBag l_request(request(a_pModel, a_pLinkName));
    IkzSysPropertyBag4* l_pOut = nullptr;
    a_rCache.createSimulatedChassis(l_request.get(), &l_pOut, &a_rStatus);
    // Taken over before the status is looked at, so a bag handed out together with an error is
    // released too.
    tBag l_out(l_pOut);
    std::u16string l_name;
    if (l_pOut != nullptr && !a_rStatus.isError()) {
        // A status of its own keeps a failure to read the name out of the creation's status, which
        // the caller goes on to check.
        tStatus l_read;
        sys::getHostWideStringProperty(l_pOut, sys::kTagItemName, l_name, &l_read);
    }
    return l_name;
}

// The waits between attempts on the file, made at once; a held lock goes after a few of them.
std::vector<uint32_t> g_waits;
// -1 means that no lock is held. Both `recordWait` and the destructor of tOtherWriter close the
// descriptor, and resetting it to -1 keeps the second of them from closing it again.
int g_heldLock = -1;
// 0 matches no wait, because `recordWait` compares after adding one and the count is then at least
// 1.
size_t g_releaseAfter = 0;

// Stands in for the sleep between two tries. With a release after 3, the third call brings the
// count to 3 and closes the descriptor, which drops the lock, so the next try gets it.
void recordWait(uint32_t a_milliseconds) {
    g_waits.push_back(a_milliseconds);
    if (g_heldLock >= 0 && g_waits.size() == g_releaseAfter) {
        ::close(g_heldLock);
        g_heldLock = -1;
    }
}

// Holds the lock of the file's writers as another process would, until a_releaseAfter waits
// (0: to the end of the scope).
struct tOtherWriter {
    // A flock belongs to the open file description, so this separately opened descriptor shuts out
    // the cache's own writers although they run in the same process.
    explicit tOtherWriter(size_t a_releaseAfter) {
        g_heldLock = ::open((qztest::simChassisFilePath() + ".lock").c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Without LOCK_NB a lock still held by someone else would hang the test here instead of
        // failing it.
        EXPECT_EQ(::flock(g_heldLock, LOCK_EX | LOCK_NB), 0);
        g_releaseAfter = a_releaseAfter;
        g_waits.clear();
        qzjsonconfig::tLockableFile::setRetryWait(&recordWait);
    }
    // The normal wait comes back first, so later tests sleep again and no longer touch these
    // globals. The descriptor is still open here when the writer was to last to the end of the
    // scope, or when too few waits took place.
    ~tOtherWriter() {
        qzjsonconfig::tLockableFile::setRetryWait(nullptr);
        if (g_heldLock >= 0) {
            ::close(g_heldLock);
            g_heldLock = -1;
        }
    }
};

// The environment variable that makes SimChassisCacheSecondProcess.Creates run: the
// descriptor on which it says it is ready.
constexpr char kSecondProcess[] = "QZ_TEST_SIM_CHASSIS_SECOND_PROCESS";
// Each process creates this many chassis, so the file and the map must hold 60 at the end.
constexpr int kCreatedByEachProcess = 30;

// Tests write the file and start a cache through `restart`, then act through the helpers, which
// turn statuses into plain codes. The file, the map, the notifier's events and the debugger output
// are the four places where results are checked. The cache's watch can reload on its own at the
// same time, so a test must not depend on which reload comes first.
class SimChassisCache : public qztest::CacheFixture {
protected:
    // The maker, the chassis database and the device database manager are set up here, ahead of
    // the cache that a test starts with `restart`.
    void SetUp() override {
        sys::setSimChassisMaker(&sys::cSimObject::make);
        qztest::useChassisDatabase(m_folder);
        tStatus l_status;
        sys::cRavlDeviceDbManager::CreateInstance(&l_status);
        ASSERT_EQ(l_status.code, 0);
        // The lock is needed because output can come from the watch's reload while the test reads
        // the text.
        qzplat::setDebugOutputHook([this](const char* a_pText) {
            std::lock_guard l_guard(m_debugLock);
            m_debug += a_pText;
        });
    }
    void TearDown() override {
        CacheFixture::TearDown();
        // The hook holds `this`, so it has to go before the fixture does; output written later
        // would otherwise reach a destroyed object.
        qzplat::setDebugOutputHook({});
        sys::cRavlDeviceDbManager::DestroyInstance();
        qztest::clearRegistry();
    }

    // A fresh cache over the file's text (none: no file).
    void restart(const char* a_pText) {
        // The order matters: the global pointer is cleared before its cache dies, and the old
        // cache is gone before its file is removed, so it cannot take the removal for an outside
        // edit. The new text is in place before `start`, so the new cache begins with it. Null
        // leaves no file, while "" leaves an empty one.
        sys::cPxiSystemCache::setInstance(nullptr);
        m_pCache.reset();
        std::filesystem::remove(qztest::simChassisFilePath());
        if (a_pText != nullptr) {
            qztest::writeSimChassisFile(a_pText);
        }
        start(kMachine);
    }

    // Reloads on the test's own thread. A file or record that is refused still gives 0, so tests
    // of bad input look at the map and the debugger output instead of this code.
    int32_t reload() {
        tStatus l_status;
        m_pCache->reloadSimulatedChassis(&l_status);
        return l_status.code;
    }

    // The simulated chassis of the map, in key order.
    std::vector<std::u16string> simulated() {
        // Chosen by the object's type and not by its properties, so a chassis whose record says
        // "isSimulated": false is listed too. In key order capitals come before small letters: a
        // name ending in "a" follows those ending in "A" and "B".
        std::vector<std::u16string> l_names;
        for (const std::u16string& l_name : m_pCache->getItemNames()) {
            if (dynamic_cast<sys::cSimObject*>(m_pCache->findObject(l_name)) != nullptr) {
                l_names.push_back(l_name);
            }
        }
        return l_names;
    }
    // Null when the name is not in the map. The bag is borrowed from the object, so callers do not
    // release it, and must not use it once the chassis has been removed.
    IkzSysPropertyBag4* bagOf(const std::u16string& a_name) {
        sys::iObject* const l_pObject = m_pCache->findObject(a_name);
        return l_pObject != nullptr ? l_pObject->getPropertyBag() : nullptr;
    }

    std::u16string create(const char* a_pLinkName, tStatus& a_rStatus,
                          const char* a_pModel = kModel) {
        return createIn(*m_pCache, a_pLinkName, a_rStatus, a_pModel);
    }
    // For creations that must succeed; a failure prints the file and line held in the status,
    // which point to the refusing branch. Tests of refusals use the overload with a status.
    std::u16string create(const char* a_pLinkName) {
        tStatus l_status;
        const std::u16string l_name = create(a_pLinkName, l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_name;
    }
    // Several failures share the code E_FAIL, so the file and line in the status are compared too:
    // 1468 comes from a refused creation and 1574 from a refused deletion. These values belong to
    // the cache's own source, so they are part of what it promises.
    void expectFailure(const tStatus& a_status, int32_t a_code, uint32_t a_line) {
        EXPECT_EQ(a_status.code, a_code);
        EXPECT_STREQ(a_status.file, sys::cPxiSystemCache::kCacheFile);
        EXPECT_EQ(a_status.line, a_line);
    }
    // Mode 0 deletes; 0xFFFFFFFF checks whether the deletion would be accepted and changes
    // nothing.
    int32_t remove(const std::u16string& a_name, uint32_t a_mode = 0) {
        tStatus l_status;
        m_pCache->deleteSimulatedChassis(a_name, a_mode, &l_status);
        return l_status.code;
    }
    // The debugger output so far, emptied.
    std::string takeDebugOutput() {
        // Text and reset are one step under the lock, so output arriving meanwhile lands in this
        // result or in the next one and is not lost.
        std::lock_guard l_guard(m_debugLock);
        return std::exchange(m_debug, std::string());
    }
    // The folders down to the file open to every user, as a test that gives up root needs them.
    void openFoldersToEveryone() {
        // 0755 lets other users enter and list the folders but not create files in them. The tests
        // that give up root depend on both halves: the file can be reached, and a new file beside
        // it cannot be made.
        const std::filesystem::path l_folder =
            std::filesystem::path(qztest::simChassisFilePath()).parent_path();
        for (const std::filesystem::path& l_path :
             {qztest::appDataFolder().path(), l_folder.parent_path(), l_folder, m_folder.path()}) {
            ASSERT_EQ(::chmod(l_path.c_str(), 0755), 0) << l_path;
        }
    }

    // Guards `m_debug`, which the output hook appends to and `takeDebugOutput` empties.
    std::mutex m_debugLock;
    std::string m_debug;
};

// Unusable text or records give code 0 and no chassis, whereas a well-formed record whose model
// has no description makes the reload itself fail with -313331.
TEST_F(SimChassisCache, FileContents) {
    struct tCase {
        const char* label;
        const char* text; // null: no file
        int32_t code;
        std::vector<std::u16string> simulated;
    };
    // The member is called "any", so the chassis can get its name only from "itemName", here
    // spelled in capitals.
    const std::string l_cases = document("\"any\": {\"ITEMNAME\": \"" + narrow(kA) +
                                         "\", \"ModelName\": \"QZ PXIe-1092\", \"ALIAS\": "
                                         "\"PXIChassis3\", \"providesLINKname\": \"PXI3\", "
                                         "\"IsSimulated\": true}");
    const std::string l_missingMember =
        document("\"x\": {\"itemName\": \"" + narrow(kA) + "\", \"isSimulated\": true}");
    // The five members are present; "isSimulated" holds the text "yes" where a boolean belongs,
    // and that alone disqualifies the record.
    const std::string l_mistyped = document("\"x\": {\"itemName\": \"" + narrow(kA) +
                                            "\", \"isSimulated\": \"yes\", \"modelName\": \"m\", "
                                            "\"alias\": \"a\", \"providesLinkName\": \"p\"}");
    const std::string l_laterBad = document(record(kA) + ", \"x\": {\"itemName\": \"" + narrow(kB) +
                                            "\", \"isSimulated\": true}");
    const std::string l_unknownModel = document(record(kA, "QZ PXIe-9999"));
    const std::string l_two = document(record(kA) + "," + record(kB, kModel, "PXI4"));
    const std::string l_wide = document(record(kWide));
    const tCase l_table[] = {
        {"missing", nullptr, 0, {}},
        {"empty", "", 0, {}},
        {"invalid", "{", 0, {}},
        {"devices not an object", R"({"devices": []})", 0, {}},
        {"record without a member", l_missingMember.c_str(), 0, {}},
        {"mistyped member", l_mistyped.c_str(), 0, {}},
        {"members in other letter cases", l_cases.c_str(), 0, {kA}},
        {"bad record after a good one", l_laterBad.c_str(), 0, {kA}},
        {"model without a description", l_unknownModel.c_str(), -313331, {}},
        {"two records", l_two.c_str(), 0, {kA, kB}},
        {"a name with a character of several bytes", l_wide.c_str(), 0, {kWide}},
    };
    for (const tCase& l_case : l_table) {
        SCOPED_TRACE(l_case.label);
        restart(l_case.text);
        // Taken after the restart, so events told before this reload are part of the expectation
        // and the loop below adds just the new ones.
        tEvents l_expected = m_notifier.events();
        EXPECT_EQ(reload(), l_case.code);
        EXPECT_EQ(simulated(), l_case.simulated);
        for (const std::u16string& l_name : l_case.simulated) {
            // In an event 1 stands for an added item and 2 for a removed one.
            l_expected.push_back({1, l_name, true});
        }
        EXPECT_EQ(m_notifier.events(), l_expected);
    }
    // A missing file is made, empty.
    restart(nullptr);
    EXPECT_EQ(reload(), 0);
    EXPECT_TRUE(std::filesystem::exists(qztest::simChassisFilePath()));
    EXPECT_EQ(fileText(), "");

    // The values of a record, read whatever the letter case of its members.
    restart(l_cases.c_str());
    EXPECT_EQ(reload(), 0);
    IkzSysPropertyBag4* const l_pBag = bagOf(kA);
    ASSERT_NE(l_pBag, nullptr);
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagModel), kModel);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIChassis3");
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagLinkName), "PXI3");
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x1072000));
    // The 3 does not come from the link name "PXI3": a chassis created with "PXI12" has the same
    // value.
    EXPECT_EQ(qztest::longOf(l_pBag, 0x100C000), 3);
    // The name has 38 characters. Without the closing brace, its last 12 are those at positions 25
    // to 36, counted from 0.
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagSerialNumber), "00000000000A");

    // Cut by characters, not bytes.
    restart(l_wide.c_str());
    EXPECT_EQ(reload(), 0);
    ASSERT_NE(bagOf(kWide), nullptr);
    // The 12 characters take 3 + 11 = 14 bytes. Cutting the last 12 bytes instead would start
    // inside the first character and leave invalid UTF-8.
    EXPECT_EQ(qztest::textOf(bagOf(kWide), sys::kTagSerialNumber), "\xE2\x82\xAC"
                                                                   "00000000000");
}

// A reload compares names alone: a new name is added, a vanished one removed, and a known one is
// not read again. B therefore keeps its model QZ PXIe-1092 although its record now says QZ
// PXIe-1095.
TEST_F(SimChassisCache, ReloadAddsAndRemovesAndTellsTheHost) {
    restart(document(record(kA) + "," + record(kB, kModel, "PXI4")).c_str());
    EXPECT_EQ(reload(), 0);
    // Another writer drops A, adds C and changes B, which stays as it was.
    replaceFromOutside(
        document(record(kB, "QZ PXIe-1095", "PXI4") + "," + record(kC, kModel, "PXI5")));
    // The watch may run it first: either way each change is told once.
    EXPECT_EQ(reload(), 0);
    // Two events come from the first reload and two from the second, which tells of the addition
    // of C before the removal of A.
    EXPECT_EQ(m_notifier.waitForEvents(4),
              (tEvents{{1, kA, true}, {1, kB, true}, {1, kC, true}, {2, kA, true}}));
    EXPECT_EQ(simulated(), (std::vector<std::u16string>{kB, kC}));
    EXPECT_EQ(qztest::textOf(bagOf(kB), sys::kTagModel), kModel);
}

TEST_F(SimChassisCache, RecordOfANameAlreadyInTheMapIsSkipped) {
    restart(document(record(kPlaceholder)).c_str());
    tStatus l_status;
    // Has to run before the first reload, so that the placeholder holds the name when the record
    // claiming it is read.
    m_pCache->initialize(&l_status);
    ASSERT_EQ(l_status.code, 0);
    sys::iObject* const l_pPlaceholder = m_pCache->findObject(kPlaceholder);
    // The second pass shows that the skipped record is neither taken up later nor counted as gone,
    // which would remove the placeholder.
    for (int l_pass = 0; l_pass < 2; ++l_pass) {
        EXPECT_EQ(reload(), 0);
    }
    // The same pointer, so the object was not exchanged for another of the same name.
    EXPECT_EQ(m_pCache->findObject(kPlaceholder), l_pPlaceholder);
    EXPECT_TRUE(simulated().empty());
    EXPECT_EQ(m_notifier.events(), (tEvents{{1, kPlaceholder, true}}));
}

TEST_F(SimChassisCache, ARecordNotSimulatedIsNotAChassisOfTheFile) {
    std::string l_record = record(kA);
    // Nothing earlier in the record contains "true", so the first match is the value of
    // "isSimulated".
    l_record.replace(l_record.find("true"), 4, "false");
    restart(document(l_record).c_str());
    EXPECT_EQ(reload(), 0);
    IkzSysPropertyBag4* const l_pBag = bagOf(kA);
    ASSERT_NE(l_pBag, nullptr);
    // The object is made by the same maker as the others, and kTagSimulatedChassis is still true;
    // the record's false reaches just the two properties checked before it. Deletion and removal
    // go by the record's flag, not by the type.
    EXPECT_FALSE(qztest::boolOf(l_pBag, sys::kTagSimulated));
    EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1072000));
    EXPECT_TRUE(qztest::boolOf(l_pBag, sys::kTagSimulatedChassis));
    // Neither deleted nor removed with its record; never made twice.
    tStatus l_deleted;
    m_pCache->deleteSimulatedChassis(kA, 0, &l_deleted);
    expectFailure(l_deleted, sys::cPxiSystemCache::kErrNotSimulatedChassis, 1520);
    EXPECT_EQ(reload(), 0);
    // An empty file removes an ordinary simulated chassis, as the test of the watch shows. This
    // one has to stay.
    qztest::writeSimChassisFile("");
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
    EXPECT_EQ(m_notifier.events(), (tEvents{{1, kA, true}}));
}

TEST_F(SimChassisCache, CreateAppendsTheRecordKeepsOtherMembersAndTellsNoOne) {
    // "extra" is a member the cache has no use for; the rewrite must carry it along in its place.
    restart(R"({"version": 1, "oldest_compatible_version": 1, "extra": [1], "devices": {}})");
    tBag l_request(request(kModel, "PXI12"));
    IkzSysPropertyBag4* l_pOut = nullptr;
    tStatus l_status;
    m_pCache->createSimulatedChassis(l_request.get(), &l_pOut, &l_status);
    ASSERT_EQ(l_status.code, 0);
    tBag l_out(l_pOut);
    ASSERT_NE(l_pOut, nullptr);

    const std::string l_name = qztest::textOf(l_pOut, sys::kTagItemName);
    // 38 is 32 hexadecimal digits, 4 hyphens and 2 braces.
    ASSERT_EQ(l_name.size(), 38u);
    EXPECT_EQ(l_name.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos) << l_name;
    // The alias takes its number from the link name: "PXI12" gives "PXIChassis12".
    EXPECT_EQ(qztest::textOf(l_pOut, 0x101F000), "PXIChassis12");
    EXPECT_EQ(qztest::longOf(l_pOut, 0x100C000), 3);
    EXPECT_EQ(qztest::textOf(l_pOut, sys::kTagLinkName), "PXI12");
    EXPECT_TRUE(qztest::boolOf(l_pOut, sys::kTagSimulated));
    EXPECT_EQ(simulated(),
              std::vector<std::u16string>(1, std::u16string(l_name.begin(), l_name.end())));
    // Compared byte for byte: the order of the members, the tabs and the array on one line are
    // part of the format. The new record goes into "devices" under its own name, which it repeats
    // in "itemName".
    EXPECT_EQ(fileText(), "{\n\t\"version\":\t1,\n\t\"oldest_compatible_version\":\t1,\n"
                          "\t\"extra\":\t[1],\n\t\"devices\":\t{\n\t\t\"" +
                              l_name +
                              "\":\t{\n\t\t\t\"modelName\":\t\"QZ PXIe-1092\",\n"
                              "\t\t\t\"alias\":\t\"PXIChassis12\",\n\t\t\t\"itemName\":\t\"" +
                              l_name +
                              "\",\n\t\t\t\"providesLinkName\":\t\"PXI12\",\n"
                              "\t\t\t\"isSimulated\":\ttrue\n\t\t}\n\t}\n}");
    // The watch's reload of the new record finds it in the map.
    EXPECT_EQ(reload(), 0);
    // Neither the creation nor the reload that follows tells the host; an event here would
    // announce a chassis the caller already got as a result.
    EXPECT_TRUE(m_notifier.events().empty());
}

// Each refusal has to leave the file's text and the map as the first creation left them, whichever
// check stops it.
TEST_F(SimChassisCache, CreateRefusals) {
    restart("");
    const std::u16string l_first = create("PXI12");
    const std::string l_text = fileText();
    struct tCase {
        const char* label;
        const char* model;
        const char* linkName;
        int32_t code;
        const char* file; // null: not checked
        uint32_t line;
    };
    // The later rows ask for "PXI13", which is free, so the model alone is the reason for their
    // refusal. The casts are needed because 0x80040371 does not fit a signed 32-bit value; it
    // becomes a negative code.
    const tCase l_table[] = {
        {"link name in use", kModel, "PXI12", sys::kErrNameInUse, sys::cPxiSystemCache::kCacheFile,
         1371},
        {"no link name", kModel, nullptr, static_cast<int32_t>(0x80040371), "source\\cPxiSysExpert",
         756},
        {"no model", nullptr, "PXI13", static_cast<int32_t>(0x80040371), nullptr, 0},
        {"model without a description", "QZ PXIe-9999", "PXI13", -313331, nullptr, 0},
    };
    for (const tCase& l_case : l_table) {
        SCOPED_TRACE(l_case.label);
        tStatus l_status;
        EXPECT_EQ(create(l_case.linkName, l_status, l_case.model), u"");
        EXPECT_EQ(l_status.code, l_case.code);
        if (l_case.file != nullptr) {
            EXPECT_STREQ(l_status.file, l_case.file);
            EXPECT_EQ(l_status.line, l_case.line);
        }
        EXPECT_EQ(fileText(), l_text);
        EXPECT_EQ(simulated(), std::vector<std::u16string>{l_first});
    }
    // Case matters.
    EXPECT_NE(create("pxi12"), u"");
    EXPECT_TRUE(m_notifier.events().empty());
}

// The rows run in order on one cache and build on each other: "deleted again" fails just because
// the row before it removed the chassis. `recordStays` is checked against the file and the map,
// which have to agree after every row.
TEST_F(SimChassisCache, DeleteCodes) {
    restart("");
    tStatus l_initialized;
    m_pCache->initialize(&l_initialized);
    const std::u16string l_name = create("PXI2");
    const std::string l_text = fileText();
    // `rfind` with position 0 can match at the start alone, so this is a test of the prefix. The
    // file was empty, so the creation wrote the version members itself.
    EXPECT_EQ(l_text.rfind("{\n\t\"version\":\t1,\n\t\"oldest_compatible_version\":\t1,\n\t"
                           "\"devices\":\t{\n",
                           0),
              0u)
        << l_text;
    struct tCase {
        const char* label;
        std::u16string name;
        uint32_t mode;
        int32_t code;
        uint32_t line;
        bool recordStays;
    };
    const tCase l_table[] = {
        {"no such item", kA, 0, sys::cPxiSystemCache::kErrNoSuchItem, 1528, true},
        {"not a simulated chassis", kPlaceholder, 0, sys::cPxiSystemCache::kErrNotSimulatedChassis,
         1520, true},
        {"check only", l_name, 0xFFFFFFFF, 0, 0, true},
        {"deleted", l_name, 0, 0, 0, false},
        {"deleted again", l_name, 0, sys::cPxiSystemCache::kErrNoSuchItem, 1528, false},
    };
    for (const tCase& l_case : l_table) {
        SCOPED_TRACE(l_case.label);
        tStatus l_status;
        m_pCache->deleteSimulatedChassis(l_case.name, l_case.mode, &l_status);
        if (l_case.code != 0) {
            expectFailure(l_status, l_case.code, l_case.line);
        } else {
            EXPECT_EQ(l_status.code, 0);
        }
        EXPECT_EQ(fileText().find(narrow(l_name)) != std::string::npos, l_case.recordStays);
        EXPECT_EQ(m_pCache->findObject(l_name) != nullptr, l_case.recordStays);
        EXPECT_NE(m_pCache->findObject(kPlaceholder), nullptr);
    }
    // The emptied "devices" object stays in the file, at the offset where it stood before, so the
    // text ahead of it is unchanged. The prefix check above makes sure that the right side was
    // found.
    EXPECT_EQ(fileText().find("\"devices\":\t{\n\t}"), l_text.find("\"devices\":\t{\n"));
    EXPECT_EQ(m_notifier.events(), (tEvents{{1, kPlaceholder, true}}));
}

TEST_F(SimChassisCache, DeleteOfAChassisWithoutItsRecordFailsAndKeepsIt) {
    // The reader takes the name from "itemName", the deleter looks the member up by name.
    const std::string l_text = document("\"other\": " + recordValue(kA));
    restart(l_text.c_str());
    ASSERT_EQ(reload(), 0);
    ASSERT_EQ(simulated(), std::vector<std::u16string>{kA});
    tStatus l_status;
    m_pCache->deleteSimulatedChassis(kA, 0, &l_status);
    // The file is dealt with before the map: when the record cannot be taken out, the chassis
    // stays in the map, and the two do not drift apart.
    expectFailure(l_status, E_FAIL, 1574);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
    EXPECT_EQ(fileText(), l_text);
}

// Creation and deletion both write the file before they change the map, so a failed write must
// leave both as they were.
TEST_F(SimChassisCache, AFailedWriteLeavesTheOldFile) {
    restart("");
    const std::u16string l_name = create("PXI2");
    const std::string l_text = fileText();

    // Writes past a few bytes fail, as on a full disk.
    struct tFileSizeLimit {
        tFileSizeLimit() {
            getrlimit(RLIMIT_FSIZE, &m_saved);
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
            // that the cache can handle.
            m_handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit l_small = m_saved;
            // Only the soft limit is lowered. The hard limit stays, because without privileges it
            // could not be raised again in the destructor.
            l_small.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &l_small);
        }
        ~tFileSizeLimit() {
            // The limit is lifted before the signal's handler comes back, so no write can meet the
            // small limit with the signal active.
            setrlimit(RLIMIT_FSIZE, &m_saved);
            std::signal(SIGXFSZ, m_handler);
        }
        rlimit m_saved{};
        void (*m_handler)(int) = nullptr;
    };
    {
        // The limit holds for the whole process, so the scope is kept short and the files are
        // examined after it has ended.
        tFileSizeLimit l_limit;
        tStatus l_created;
        EXPECT_EQ(create("PXI3", l_created), u"");
        expectFailure(l_created, E_FAIL, 1468);
        tStatus l_deleted;
        m_pCache->deleteSimulatedChassis(l_name, 0, &l_deleted);
        expectFailure(l_deleted, E_FAIL, 1574);
    }
    EXPECT_EQ(fileText(), l_text);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{l_name});
    // Nothing is left beside the file but the writers' lock file.
    const std::filesystem::path l_folder =
        std::filesystem::path(qztest::simChassisFilePath()).parent_path();
    // Two entries are the file and its lock; a third would be a temporary file left by a failed
    // write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(l_folder),
                            std::filesystem::directory_iterator()),
              2);
    EXPECT_TRUE(std::filesystem::exists(qztest::simChassisFilePath() + ".lock"));
}

TEST_F(SimChassisCache, CreateAndDeleteWaitForAnotherWriterOfTheFile) {
    restart("");
    const std::u16string l_first = create("PXI2");
    const std::string l_text = fileText();
    {
        // Another writer that never ends: after 5 s of tries nothing is changed.
        tOtherWriter l_other(0);
        tStatus l_created;
        EXPECT_EQ(create("PXI3", l_created), u"");
        expectFailure(l_created, E_FAIL, 1468);
        tStatus l_deleted;
        m_pCache->deleteSimulatedChassis(l_first, 0, &l_deleted);
        expectFailure(l_deleted, E_FAIL, 1574);
        // The creation and the deletion each give up after 100 waits of 50 ms, which is 5 s, and
        // together they leave 200 entries. No time really passes, because `recordWait` does not
        // sleep.
        EXPECT_EQ(g_waits, std::vector<uint32_t>(200, 50));
    }
    EXPECT_EQ(fileText(), l_text);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{l_first});
    {
        // One that ends after three tries: the creation reads the file it left.
        tOtherWriter l_other(3);
        // Three waits are recorded, the lock goes with the third, and the fourth try succeeds. The
        // descriptor is then already -1, so the destructor does not close it again.
        const std::u16string l_second = create("PXI3");
        EXPECT_EQ(g_waits, std::vector<uint32_t>(3, 50));
        EXPECT_NE(fileText().find(narrow(l_first)), std::string::npos);
        EXPECT_NE(fileText().find(narrow(l_second)), std::string::npos);
    }
}

// The second process of TwoProcessesCreatingAtOnceKeepEveryRecord: creates chassis in the data
// folder of its parent, whose environment it has, from when it says it is ready. Registered
// only in that process, so that no one else lists it.
class SecondProcessCreates : public ::testing::Test {
public:
    // Does by hand what the fixture does for the other tests, since this process runs without it.
    // The ready byte is written once the cache exists, so the parent's creations overlap with the
    // loop below and not with this setup.
    void TestBody() override {
        qztest::TempFolder l_folder;
        ASSERT_TRUE(qztest::loadMachine(l_folder, kMachine));
        sys::setSimChassisMaker(&sys::cSimObject::make);
        tStatus l_status;
        sys::cRavlDeviceDbManager::CreateInstance(&l_status);
        const qztest::tDeviceDatabaseScope l_database;
        tRecordingNotifier l_notifier;
        auto l_pCache = std::make_unique<sys::cPxiSystemCache>(&l_notifier, &l_status);
        ASSERT_EQ(l_status.code, 0);
        sys::cPxiSystemCache::setInstance(l_pCache.get());
        const int l_ready = std::atoi(std::getenv(kSecondProcess));
        // The parent blocks until this byte arrives. Were the descriptor closed without it, the
        // parent's read would return 0 and its check would fail rather than hang.
        EXPECT_EQ(::write(l_ready, "r", 1), 1);
        ::close(l_ready);
        for (int l_index = 0; l_index < kCreatedByEachProcess; ++l_index) {
            tStatus l_created;
            // Link names "PXI20" to "PXI229" with a leading 2, against the parent's with a leading
            // 1: the sets do not meet, so no creation can fail because a link name is in use.
            createIn(*l_pCache, ("PXI2" + std::to_string(l_index)).c_str(), l_created);
            EXPECT_EQ(l_created.code, 0);
        }
        sys::cPxiSystemCache::setInstance(nullptr);
        l_pCache.reset();
        qzsim_reset();
    }
};

// The initializer runs before main, and so before the tests are run, which is when RegisterTest
// has to be called. The value true has no meaning of its own.
const bool g_secondProcessRegistered = [] {
    if (std::getenv(kSecondProcess) != nullptr) {
        ::testing::RegisterTest("SimChassisCacheSecondProcess", "Creates", nullptr, nullptr,
                                __FILE__, __LINE__,
                                []() -> ::testing::Test* { return new SecondProcessCreates; });
    }
    return true;
}();

// Each process reads the file, adds a record and writes it back. If one of them read before the
// other had written, that other record would be lost and the counts at the end would fall below
// 60.
TEST_F(SimChassisCache, TwoProcessesCreatingAtOnceKeepEveryRecord) {
    restart("");
    int l_ready[2];
    // O_CLOEXEC keeps the two original descriptors out of the child; the copy on descriptor 100
    // does not have that flag and survives the exec.
    ASSERT_EQ(::pipe2(l_ready, O_CLOEXEC), 0);
    constexpr int kReadyDescriptor = 100;
    posix_spawn_file_actions_t l_actions;
    posix_spawn_file_actions_init(&l_actions);
    posix_spawn_file_actions_adddup2(&l_actions, l_ready[1], kReadyDescriptor);
    std::string l_filter = "--gtest_filter=SimChassisCacheSecondProcess.Creates";
    // The child runs this same test program, and the filter narrows it to the one test that the
    // variable makes it register.
    char l_program[] = "/proc/self/exe";
    char* l_arguments[] = {l_program, l_filter.data(), nullptr};
    // Set just around the spawn: the child inherits it through `environ`, and the parent removes
    // it again right after.
    setenv(kSecondProcess, std::to_string(kReadyDescriptor).c_str(), 1);
    pid_t l_child = -1;
    const int l_spawned =
        posix_spawn(&l_child, l_program, &l_actions, nullptr, l_arguments, environ);
    unsetenv(kSecondProcess);
    posix_spawn_file_actions_destroy(&l_actions);
    ::close(l_ready[1]);
    ASSERT_EQ(l_spawned, 0);
    char l_byte = 0;
    // The parent has closed its own writing end, so a child that dies early gives end of file, and
    // the read returns 0 instead of waiting for good.
    EXPECT_EQ(::read(l_ready[0], &l_byte, 1), 1);
    ::close(l_ready[0]);
    for (int l_index = 0; l_index < kCreatedByEachProcess; ++l_index) {
        create(("PXI1" + std::to_string(l_index)).c_str());
    }
    int l_status = 0;
    // Waits for the child before anything is counted, so its last record is in the file when the
    // reload reads it.
    ASSERT_EQ(::waitpid(l_child, &l_status, 0), l_child);
    EXPECT_TRUE(WIFEXITED(l_status) && WEXITSTATUS(l_status) == 0);
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated().size(), 2u * kCreatedByEachProcess);
    // The records in the text are counted as well as the chassis in the map, because the map could
    // hold the parent's own 30 even if their records had been overwritten.
    const std::string l_text = fileText();
    size_t l_records = 0;
    for (size_t l_at = l_text.find("\"itemName\""); l_at != std::string::npos;
         l_at = l_text.find("\"itemName\"", l_at + 1)) {
        ++l_records;
    }
    EXPECT_EQ(l_records, 2u * kCreatedByEachProcess);
}

TEST_F(SimChassisCache, DeleteTakesTheRecordOfTheNameAskedFor) {
    // Two names that differ only in case, and a record under a name in other letter cases.
    const std::u16string l_lowerA = u"{00000000-0000-0000-0000-00000000000a}";
    restart(
        document(record(kA) + "," + record(l_lowerA, kModel, "PXI4") +
                 ", \"{00000000-0000-0000-0000-00000000000b}\": " + recordValue(kB, kModel, "PXI5"))
            .c_str());
    ASSERT_EQ(reload(), 0);
    ASSERT_EQ(simulated(), (std::vector<std::u16string>{kA, kB, l_lowerA}));
    // An exact match of the member's name has to win here, since the record of A fits as well once
    // case is ignored. The reload then shows that the right record went: A is still there and its
    // small-letter twin does not return.
    EXPECT_EQ(remove(l_lowerA), 0);
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), (std::vector<std::u16string>{kA, kB}));
    // The record of B is stored under a name ending in a small "b", so this deletion succeeds just
    // because a name in other letter cases is accepted when no exact one exists.
    EXPECT_EQ(remove(kB), 0);
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
    EXPECT_NE(fileText().find(narrow(kA)), std::string::npos);
}

// Three records name the item: two members with its name and "other" through its "itemName". If
// one were left behind, the next reload would bring the deleted chassis back.
TEST_F(SimChassisCache, DeleteRemovesEveryRecordOfTheItem) {
    // The name twice, and another name whose "itemName" is the item's.
    restart(document(record(kA) + ", \"other\": " + recordValue(kA) + ", " + record(kA) + ", " +
                     record(kB, kModel, "PXI4"))
                .c_str());
    ASSERT_EQ(reload(), 0);
    ASSERT_EQ(simulated(), (std::vector<std::u16string>{kA, kB}));
    // The check alone changes nothing.
    const std::string l_text = fileText();
    EXPECT_EQ(remove(kA, 0xFFFFFFFF), 0);
    EXPECT_EQ(fileText(), l_text);
    EXPECT_EQ(remove(kA), 0);
    EXPECT_EQ(fileText().find(narrow(kA)), std::string::npos);
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kB});
    EXPECT_EQ(m_notifier.events(), (tEvents{{1, kA, true}, {1, kB, true}}));
}

TEST_F(SimChassisCache, ABadFileOrRecordKeepsEveryChassisAndSaysWhy) {
    // Whole files only: the watch reloads too, and a file cut short to nothing is empty.
    restart(document(record(kA) + "," + record(kB, kModel, "PXI4")).c_str());
    ASSERT_EQ(reload(), 0);
    // Discards what the setup wrote, so that the first case finds its own message.
    takeDebugOutput();
    const std::string l_good = document(record(kA) + "," + record(kB, kModel, "PXI4"));
    struct tCase {
        const char* label;
        std::string text;
        const char* said;
    };
    // The positions count from 0. "{" breaks off at 1, just past its single byte; in the text with
    // 01, offset 13 is the digit after the leading zero; the NUL stands at offset 15. That text is
    // given its length of 16, because a plain C string would end before the NUL.
    const tCase l_table[] = {
        {"cut short", "{", "is not JSON from byte 1 on"},
        {"a leading zero", R"({"version": 01, "devices": {}})", "is not JSON from byte 13 on"},
        {"a number ending in a point", R"({"version": 1., "devices": {}})", "is not JSON"},
        {"a NUL byte", std::string("{\"devices\": {}}\0", 16), "is not JSON from byte 15 on"},
        {"a raw control character", "{\"devices\": {}, \"x\": \"a\x01\"}", "is not JSON"},
        {"a byte that is not UTF-8", "{\"devices\": {}, \"x\": \"\xC3(\"}", "is not JSON"},
        {"no devices", R"({"version": 1})", "has no \"devices\" object"},
        {"devices not an object", R"({"devices": [1]})", "has no \"devices\" object"},
    };
    for (const tCase& l_case : l_table) {
        SCOPED_TRACE(l_case.label);
        replaceFromOutside(l_case.text);
        EXPECT_EQ(reload(), 0);
        // A file that cannot be understood is not taken for one without chassis, so nothing is
        // removed.
        EXPECT_EQ(simulated(), (std::vector<std::u16string>{kA, kB}));
        EXPECT_NE(takeDebugOutput().find(l_case.said), std::string::npos);
        // Create and delete refuse such a file and leave it.
        tStatus l_created;
        EXPECT_EQ(create("PXI7", l_created), u"");
        expectFailure(l_created, E_FAIL, 1468);
        EXPECT_EQ(remove(kA), E_FAIL);
        EXPECT_EQ(fileText(), l_case.text);
    }
    // A bad record is passed over; the records after it are read.
    replaceFromOutside(document("\"x\": 1, " + record(kC, kModel, "PXI5")));
    EXPECT_EQ(reload(), 0);
    // A and B are missing from this file and stay all the same: with one record unreadable, their
    // absence proves nothing. C is readable and is added.
    EXPECT_EQ(simulated(), (std::vector<std::u16string>{kA, kB, kC}));
    EXPECT_NE(takeDebugOutput().find("the record \"x\" of "), std::string::npos);
    replaceFromOutside(document(record(kA) + ", \"x\": {\"itemName\": \"" + narrow(kD) + "\"}"));
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), (std::vector<std::u16string>{kA, kB, kC}));
    EXPECT_NE(takeDebugOutput().find("is passed over: it has no \"isSimulated\""),
              std::string::npos);
    // It stays as it is through a rewrite.
    EXPECT_NE(create("PXI7"), u"");
    // The passed-over record has no use for the cache, yet the creation above must write it back
    // with its one member.
    EXPECT_NE(fileText().find("\t\t\"x\":\t{\n\t\t\t\"itemName\":\t\"" + narrow(kD) + "\"\n\t\t},"),
              std::string::npos)
        << fileText();
    // Once every record is read, what the file lacks goes.
    replaceFromOutside(document(record(kC, kModel, "PXI5")));
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kC});
}

TEST_F(SimChassisCache, ARewriteKeepsEveryValueOrIsNotMade) {
    struct tCase {
        const char* member;
        bool rewritten;
    };
    // 1.0 may be rewritten as 1, the same value. The others would change: 9007199254740993 is 2^53
    // + 1, which a double rounds to 9007199254740992; 1e400 is beyond the largest double;
    // 0.30000000000000004 would be shortened to 0.3; and a NUL would end a C string after "a".
    const tCase l_table[] = {
        {R"("one": 1.0)", true},
        {R"("beyond 2^53": 9007199254740993)", false},
        {R"("beyond the doubles": 1e400)", false},
        {R"("digits cJSON prints fewer of": 0.30000000000000004)", false},
        {R"("text": "a\u0000b")", false},
        {R"("a\u0000b": 1)", false},
    };
    for (const tCase& l_case : l_table) {
        SCOPED_TRACE(l_case.member);
        const std::string l_text = R"({"version": 1, )" + std::string(l_case.member) +
                                   R"(, "devices": {)" + record(kA) + "}}";
        restart(l_text.c_str());
        // Valid JSON all the same.
        EXPECT_EQ(reload(), 0);
        EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
        tStatus l_created;
        const std::u16string l_name = create("PXI7", l_created);
        // The deletion goes through the same rewrite as the creation, so both succeed or both are
        // refused for a given member.
        EXPECT_EQ(remove(kA), l_case.rewritten ? 0 : E_FAIL);
        if (l_case.rewritten) {
            EXPECT_EQ(l_created.code, 0);
            EXPECT_NE(fileText().find("\t\"one\":\t1,\n"), std::string::npos) << fileText();
        } else {
            expectFailure(l_created, E_FAIL, 1468);
            EXPECT_EQ(fileText(), l_text);
        }
    }
    // A byte-order mark is read over and kept.
    const std::string l_marked = "\xEF\xBB\xBF" + document(record(kA));
    restart(l_marked.c_str());
    EXPECT_EQ(reload(), 0);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
    EXPECT_NE(create("PXI7"), u"");
    // The mark is the three bytes EF BB BF. The match at position 0 shows that it still stands
    // first, directly before the rewritten text.
    EXPECT_EQ(fileText().rfind("\xEF\xBB\xBF{\n", 0), 0u);
}

// Reading must not ask for write access: the reload works on a file of mode 0444 while creation
// and deletion fail.
TEST_F(SimChassisCache, AFileThatCannotBeWrittenIsStillRead) {
    restart(document(record(kA)).c_str());
    const std::string l_path = qztest::simChassisFilePath();
    const std::string l_text = fileText();
    openFoldersToEveryone();
    ASSERT_EQ(::chmod(l_path.c_str(), 0444), 0);
    {
        qztest::Unprivileged l_unprivileged;
        // Root is not held back by file modes, so without the change of user the test would prove
        // nothing.
        ASSERT_TRUE(l_unprivileged.active());
        EXPECT_EQ(reload(), 0);
        EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
        tStatus l_created;
        EXPECT_EQ(create("PXI7", l_created), u"");
        expectFailure(l_created, E_FAIL, 1468);
        EXPECT_EQ(remove(kA), E_FAIL);
    }
    EXPECT_EQ(fileText(), l_text);
    EXPECT_EQ(simulated(), std::vector<std::u16string>{kA});
}

TEST_F(SimChassisCache, AFolderThatTakesNoNewFileHasItsFileRewrittenInPlace) {
    restart(document(record(kA)).c_str());
    const std::string l_path = qztest::simChassisFilePath();
    EXPECT_EQ(reload(), 0);
    openFoldersToEveryone();
    // The file may be written by everyone while its folder, at 0755, takes no new file from this
    // user. A replacement by rename is therefore impossible, and writing into the existing file is
    // what is left.
    ASSERT_EQ(::chmod(l_path.c_str(), 0666), 0);
    struct stat l_before = {};
    ASSERT_EQ(::stat(l_path.c_str(), &l_before), 0);
    std::u16string l_created;
    {
        qztest::Unprivileged l_unprivileged;
        ASSERT_TRUE(l_unprivileged.active());
        l_created = create("PXI7");
        EXPECT_EQ(remove(kA), 0);
    }
    EXPECT_EQ(simulated(), std::vector<std::u16string>{l_created});
    EXPECT_EQ(fileText().find(narrow(kA)), std::string::npos);
    EXPECT_NE(fileText().find(narrow(l_created)), std::string::npos);
    struct stat l_after = {};
    ASSERT_EQ(::stat(l_path.c_str(), &l_after), 0);
    // The same inode means that the text was written into the existing file; a renamed replacement
    // would have brought a new one.
    EXPECT_EQ(l_after.st_ino, l_before.st_ino);
}

TEST_F(SimChassisCache, RewritesKeepTheModeTheOwnerAndTheLink) {
    restart("");
    // The file is a link to another in the same folder, private to its owner.
    const std::string l_path = qztest::simChassisFilePath();
    const std::string l_target = l_path + ".real";
    std::filesystem::rename(l_path, l_target);
    // The link holds a bare file name, which is resolved in the link's own folder.
    std::filesystem::create_symlink(std::filesystem::path(l_target).filename(), l_path);
    ASSERT_EQ(::chmod(l_target.c_str(), 0600), 0);
    // Giving a file to another user takes root, so without it the owner is neither changed nor
    // checked, and the mode and the link still are.
    const bool l_privileged = ::geteuid() == 0;
    if (l_privileged) {
        ASSERT_EQ(
            ::chown(l_target.c_str(), qztest::Unprivileged::kNobody, qztest::Unprivileged::kNobody),
            0);
    }
    // Two creations and a deletion make three rewrites, so a mode or an owner lost in one of them
    // would show at the end.
    const std::u16string l_name = create("PXI2");
    const std::u16string l_other = create("PXI3");
    EXPECT_EQ(remove(l_name), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(l_path));
    const std::string l_text = fileText();
    EXPECT_EQ(l_text.find(narrow(l_name)), std::string::npos);
    EXPECT_NE(l_text.find(narrow(l_other)), std::string::npos);
    struct stat l_info = {};
    // The target is examined by its own path. Had a rewrite replaced the link with a plain file,
    // the target would have kept its old mode, which is why the link is checked as well.
    ASSERT_EQ(::stat(l_target.c_str(), &l_info), 0);
    // The mask leaves out the file type and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(l_info.st_mode & 07777, 0600u);
    if (l_privileged) {
        EXPECT_EQ(l_info.st_uid, qztest::Unprivileged::kNobody);
        EXPECT_EQ(l_info.st_gid, qztest::Unprivileged::kNobody);
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so a reload or creation that
// opened it in the ordinary way would hang here.
TEST_F(SimChassisCache, AFifoInPlaceOfTheFileIsRefusedWithoutWaiting) {
    restart(nullptr);
    // Works because the cache has not made the missing file yet; the first reload does that, and
    // mkfifo fails on an existing path.
    ASSERT_EQ(::mkfifo(qztest::simChassisFilePath().c_str(), 0644), 0);
    EXPECT_EQ(reload(), 0);
    EXPECT_NE(takeDebugOutput().find("cannot be read"), std::string::npos);
    tStatus l_created;
    EXPECT_EQ(create("PXI7", l_created), u"");
    expectFailure(l_created, E_FAIL, 1468);
    EXPECT_TRUE(simulated().empty());
}

TEST_F(SimChassisCache, AnOutsideEditMakesTheWatchReload) {
    restart("");
    replaceFromOutside(document(record(kA)));
    // No reload is called in this test, so the event can come only from the watch. The wait also
    // makes sure that the first edit has been read before the second replaces it.
    EXPECT_EQ(m_notifier.waitForEvents(1), (tEvents{{1, kA, true}}));
    // An empty file counts as a valid one without chassis, unlike a damaged one, so A is removed.
    replaceFromOutside("");
    EXPECT_EQ(m_notifier.waitForEvents(2), (tEvents{{1, kA, true}, {2, kA, true}}));
    EXPECT_TRUE(simulated().empty());
}

TEST_F(SimChassisCache, ConstructionFailsWithoutTheDataFolder) {
    const std::filesystem::path l_folder =
        std::filesystem::path(qztest::simChassisFilePath()).parent_path();
    const std::filesystem::path l_away = l_folder.string() + ".away";
    std::filesystem::rename(l_folder, l_away);
    // The cache is built by hand, since `restart` would touch the file in the folder that has just
    // been moved away and expects a cache that works.
    ASSERT_TRUE(qztest::loadMachine(m_folder, kMachine));
    setenv("QZ_LIBRARY_PATH", QZSIM_FOLDER_SIMULATORS_QZPXICFGAPI, 1);
    tStatus l_status;
    auto l_pCache = std::make_unique<sys::cPxiSystemCache>(&m_notifier, &l_status);
    EXPECT_TRUE(l_status.isError());
    // The failed cache is destroyed while the folder is still away, which shows that a half-built
    // one can be taken down. The folder then returns for the fixture and the tests after this one.
    l_pCache.reset();
    std::filesystem::rename(l_away, l_folder);
}

} // namespace
