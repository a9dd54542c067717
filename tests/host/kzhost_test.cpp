// kzhost run as the user runs it, through the real plug-in, against the demo machine: the
// demo's registry, machine file and install folders, and a copy of its data folder in the
// test's temporary folder, so that nothing is written to the staged demo.
#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>

namespace {

// This path and the other paths are pasted between single quotes into shell text below, so none of
// them may itself contain a single quote.
const std::string kDemo = QZ_DEMO_DIR;

// The exit code stays -1 when the process could not be started or did not end by itself. No test
// expects -1, so such a run fails the first check of its exit code.
struct tRun {
    int exit = -1;
    std::string out;
    std::string err;
};

class Kzhost : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so each test copies the data folder
    // anew. The runs within one test share that copy, which is how a chassis created by one
    // process is found by the next.
    void SetUp() override {
        // Without the recursive option only the files directly in the folder would be copied, and
        // simChassis.config lies two folders further down.
        std::filesystem::copy(kDemo + "/appdata", m_folder / "appdata",
                              std::filesystem::copy_options::recursive);
        // Only the application data setting points into the copy. The registry, the machine file
        // and the install folders are read from the staged demo itself.
        m_settings = m_folder.write("machine.env",
                                    "export QZ_REGISTRY='" + kDemo + "/registry.json'\n" +
                                        "export QZ_COMMON_APPDATA='" + (m_folder / "appdata") +
                                        "'\nexport QZ_LIBRARY_PATH='" + QZSIM_LIBRARY_DIR +
                                        "'\nexport QZSIM_MACHINE='" + kDemo + "/machine.json'\n");
    }

    // The command line of kzhost with the test's machine and plug-in, then a_arguments (already
    // quoted), its standard error going to a_errFile.
    std::string command(const std::string& a_arguments, int a_settleMs,
                        const std::string& a_errFile) const {
        // The fixture's own options come first, so a test can name an option a second time in
        // a_arguments and expect the later one to count, as MissingPluginOrMachineIsSaid does with
        // --plugin and --machine.
        return std::string("'") + KZHOST_PATH + "' --plugin '" + QZHOST_PLUGIN + "' --machine '" +
               m_settings + "' --settle " + std::to_string(a_settleMs) + " " + a_arguments +
               " 2>'" + a_errFile + "'";
    }

    // Standard output up to the end or up to the first line that starts with a_until.
    static std::string readOutput(FILE* a_pPipe, const std::string& a_until = {}) {
        std::string l_out;
        char l_line[4096];
        // A line longer than 4095 characters arrives in several pieces. The pieces join up again
        // in l_out, but a_until is compared with the start of each piece.
        while (std::fgets(l_line, sizeof l_line, a_pPipe) != nullptr) {
            l_out += l_line;
            // Every text starts with the empty text, so without the test for empty the default
            // argument would stop the reading after one line. The matching line is part of the
            // result, and what follows it stays in the pipe for a later call.
            if (!a_until.empty() && std::string_view(l_line).starts_with(a_until)) {
                break;
            }
        }
        return l_out;
    }

    // A file that cannot be opened gives an empty text, so a search for a name in a file that does
    // not exist simply finds nothing.
    static std::string readFile(const std::string& a_path) {
        std::ifstream l_file(a_path);
        std::stringstream l_text;
        l_text << l_file.rdbuf();
        return l_text.str();
    }

    // Standard output comes through the pipe and standard error through a file. With two pipes
    // read one after the other, a child that filled the second would block while the first was
    // still being read. The shell truncates the file at each run, so err holds the text of this
    // run alone.
    tRun run(const std::string& a_arguments, int a_settleMs = 0) const {
        const std::string l_err = m_folder / "stderr";
        const std::string l_command = command(a_arguments, a_settleMs, l_err);
        tRun l_run;
        FILE* l_pPipe = ::popen(l_command.c_str(), "r");
        if (l_pPipe == nullptr) {
            // A fatal assertion can only be used in a function that returns void, so the failure
            // is recorded here and the default tRun goes back to the caller.
            ADD_FAILURE() << "cannot run " << l_command;
            return l_run;
        }
        // The output must be read to its end before pclose, which closes the reading side and
        // would cut off a child that is still writing.
        l_run.out = readOutput(l_pPipe);
        const int l_status = ::pclose(l_pPipe);
        // pclose returns a wait status, not the exit code: an exit with 2 typically arrives as
        // 512, and WEXITSTATUS turns it back into 2.
        l_run.exit = WIFEXITED(l_status) ? WEXITSTATUS(l_status) : -1;
        l_run.err = readFile(l_err);
        return l_run;
    }

    // The item name of the chassis that create-chassis --json reports.
    static std::string createdName(const tRun& a_rRun) {
        // The name is copied out of the document before cJSON_Delete frees it. Output that is no
        // JSON, or that has no items, gives an empty name, because the cJSON lookups pass a null
        // on and the loop then has nothing to visit. Callers must check for that before they use
        // the name.
        std::string l_name;
        cJSON* l_pRoot = cJSON_Parse(a_rRun.out.c_str());
        cJSON* l_pProperty = nullptr;
        cJSON_ArrayForEach(
            l_pProperty,
            cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0),
                                "properties")) {
            if (std::string(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "tag"))) ==
                "0x101D000") {
                l_name = cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "value"));
            }
        }
        cJSON_Delete(l_pRoot);
        return l_name;
    }

    // Whether this build's cache keeps a simulated-chassis file.
    bool hasSimulatedChassis() const {
        // The question is put by a delete request, and only E_NOTIMPL in the error output means
        // no. A request that fails for another reason still shows that the operation exists.
        return run("delete-chassis {00000000-0000-0000-0000-000000000000}").err.find("E_NOTIMPL") ==
               std::string::npos;
    }

    // The file is read afresh at each call, so a test sees what the last kzhost process left
    // there.
    std::string simChassisFile() const {
        return readFile(m_folder / "appdata/Carvell/PXI/simChassis.config");
    }

    qztest::TempFolder m_folder;
    std::string m_settings;
};

// The parsed document, or null after a failure naming the text.
cJSON* parseJson(const std::string& a_text) {
    // The caller owns the document and must pass it to cJSON_Delete. The check here does not end
    // the test, so callers assert on the result before they use it.
    cJSON* l_pRoot = cJSON_Parse(a_text.c_str());
    EXPECT_NE(l_pRoot, nullptr) << a_text;
    return l_pRoot;
}

TEST_F(Kzhost, ListsTheItems) {
    const tRun l_run = run("items");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_NE(l_run.out.find("PXISystemController\n"), std::string::npos) << l_run.out;
}

TEST_F(Kzhost, ShowsThePropertiesOfTheSystemControllerByTag) {
    const tRun l_run = run("show PXISystemController");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_TRUE(l_run.out.starts_with("PXISystemController\n")) << l_run.out;
    // The line breaks at both ends tie the pattern to one whole output line, while " +" leaves the
    // width of the columns open.
    EXPECT_TRUE(std::regex_search(l_run.out,
                                  std::regex("\n  0x101D000 +string +\"PXISystemController\"\n")))
        << l_run.out;

    // A tag the item does not have is reported in its own line of the output and does not make the
    // command fail: the exit code is still 0.
    const tRun l_chosen = run("show PXISystemController 0x101D000 0x7777");
    EXPECT_EQ(l_chosen.exit, 0) << l_chosen.err;
    EXPECT_TRUE(
        std::regex_search(l_chosen.out, std::regex("\n  0x7777 +- +\\(cannot be read: 0x80040371 "
                                                   "KZ_E_NO_SUCH_PROPERTY: no such property\\)\n")))
        << l_chosen.out;

    // Every item, through the item sink.
    const tRun l_all = run("show");
    EXPECT_EQ(l_all.exit, 0) << l_all.err;
    EXPECT_NE(l_all.out.find("\"PXISystemController\""), std::string::npos) << l_all.out;
}

TEST_F(Kzhost, JsonOutputParses) {
    const tRun l_show = run("--json show PXISystemController");
    EXPECT_EQ(l_show.exit, 0) << l_show.err;
    cJSON* l_pRoot = parseJson(l_show.out);
    ASSERT_NE(l_pRoot, nullptr);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "command")), "show");
    cJSON* l_pItem = cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pItem, "name")), "PXISystemController");
    // The checks in the loop run only if the tag turns up. Without this flag a document that lacks
    // the property would pass unnoticed.
    bool l_foundName = false;
    cJSON* l_pProperty = nullptr;
    cJSON_ArrayForEach(l_pProperty, cJSON_GetObjectItem(l_pItem, "properties")) {
        if (std::string(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "tag"))) ==
            "0x101D000") {
            l_foundName = true;
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "kind")), "string");
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "value")),
                         "PXISystemController");
        }
    }
    EXPECT_TRUE(l_foundName);
    // The events member must be there as an array even when nothing has happened, so that a reader
    // of the JSON need not handle its absence.
    EXPECT_TRUE(cJSON_IsArray(cJSON_GetObjectItem(l_pRoot, "events")));
    cJSON_Delete(l_pRoot);

    const tRun l_info = run("--json info");
    EXPECT_EQ(l_info.exit, 0) << l_info.err;
    l_pRoot = parseJson(l_info.out);
    ASSERT_NE(l_pRoot, nullptr);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "classId")),
                 "{A6121C52-7CCB-432C-A42F-E67276699731}");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pRoot, "version")), "26.3");
    cJSON_Delete(l_pRoot);
}

TEST_F(Kzhost, BadInputGivesTheErrorText) {
    // The text in said is looked for anywhere in standard error, so a case may leave out the start
    // or the end of the message.
    struct tCase {
        const char* arguments;
        int exit;
        const char* said;
    };
    // Exit code 1 goes with a call that was made and failed, 2 with a command line that was
    // refused. S_FALSE is a success code in COM, yet a property write that answers it counts as
    // failed here and gives 1.
    const tCase l_cases[] = {
        {"show NoSuchItem", 1,
         "kzhost: GetItemProperties failed: 0x80040375 KZ_E_NO_SUCH_ITEM: no such item\n"},
        {"selftest PXISystemController 0", 1, "RunSelfTest failed: 0x80004001 E_NOTIMPL"},
        {"set PXISystemController 0x101C000=5", 1,
         "SetItemProperties failed: 0x00000001 S_FALSE: not handled or not available: no "
         "property was accepted"},
        {"set PXISystemController 0x7777=5", 2, "has no property 0x7777: give its kind"},
        {"set PXISystemController 0x101C000=five", 2, "\"five\" is not a i32 value"},
        {"show PXISystemController zz", 2, "\"zz\" is not a tag"},
        {"bogus", 2, "unknown command \"bogus\""},
        {"items extra", 2, "wrong number of arguments for items"},
        {"firmware PXISystemController --force", 2, "give either --version or --file"},
        {"--settle x items", 2, "--settle takes 0 to 60000 milliseconds"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.arguments);
        const tRun l_run = run(l_case.arguments);
        EXPECT_EQ(l_run.exit, l_case.exit);
        EXPECT_NE(l_run.err.find(l_case.said), std::string::npos) << l_run.err;
    }

    // With --json the error is reported on standard output as an object whose code and meaning are
    // separate members, and the exit code stays the same as without it.
    const tRun l_json = run("--json show NoSuchItem");
    EXPECT_EQ(l_json.exit, 1);
    cJSON* l_pRoot = parseJson(l_json.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pError = cJSON_GetObjectItem(l_pRoot, "error");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pError, "hresult")), "0x80040375");
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pError, "meaning")), "no such item");
    cJSON_Delete(l_pRoot);
}

TEST_F(Kzhost, MissingPluginOrMachineIsSaid) {
    const std::string l_missing = m_folder / "none.so";
    tRun l_run = run("--plugin '" + l_missing + "' items");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("cannot load the plug-in " + l_missing + ": no such file"),
              std::string::npos)
        << l_run.err;
    l_run = run("--machine '" + (m_folder / "none.env") + "' items");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("reading the machine's settings failed: cannot read"),
              std::string::npos)
        << l_run.err;
}

TEST_F(Kzhost, CreatesShowsAndDeletesASimulatedChassis) {
    if (!hasSimulatedChassis()) {
        GTEST_SKIP() << "this build's cache keeps no simulated-chassis file";
    }
    // The model name contains a space, so it is quoted for the shell to reach kzhost as one
    // argument.
    const tRun l_created = run("--json create-chassis 'QZ PXIe-1092' PXI7");
    ASSERT_EQ(l_created.exit, 0) << l_created.err << l_created.out;
    cJSON* l_pRoot = parseJson(l_created.out);
    ASSERT_NE(l_pRoot, nullptr);
    cJSON* l_pProperty = nullptr;
    cJSON_ArrayForEach(
        l_pProperty,
        cJSON_GetObjectItem(cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0),
                            "properties")) {
        // The number in the PXI7 argument comes back in this property as PXIChassis7.
        if (std::string(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "tag"))) ==
            "0x101F000") {
            EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pProperty, "value")),
                         "PXIChassis7");
        }
    }
    // Creation tells the host nothing: it has the created bag.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pRoot, "events")), 0);
    cJSON_Delete(l_pRoot);
    const std::string l_name = createdName(l_created);
    // The item name is a GUID in braces: 32 hexadecimal digits, 4 hyphens and 2 braces make 38
    // characters. The test must stop here on an empty name, since a search for an empty text
    // succeeds in any output.
    ASSERT_EQ(l_name.size(), 38u) << l_created.out;
    EXPECT_NE(simChassisFile().find(l_name), std::string::npos);

    const tRun l_listed = run("items");
    EXPECT_EQ(l_listed.exit, 0) << l_listed.err;
    EXPECT_NE(l_listed.out.find(l_name + "\n"), std::string::npos) << l_listed.out;

    // PXI7 now belongs to the chassis made above, so a second chassis under that name must be
    // refused.
    const tRun l_taken = run("create-chassis 'QZ PXIe-1092' PXI7");
    EXPECT_EQ(l_taken.exit, 1);
    EXPECT_NE(l_taken.err.find("0x8004037B KZ_E_LINK_NAME_IN_USE"), std::string::npos)
        << l_taken.err;

    // With --check the command answers as the deletion would but leaves the chassis in the file.
    // The real deletion then takes it out of both the file and the item list.
    const tRun l_checked = run("delete-chassis '" + l_name + "' --check");
    EXPECT_EQ(l_checked.exit, 0) << l_checked.err;
    EXPECT_NE(simChassisFile().find(l_name), std::string::npos);
    const tRun l_deleted = run("delete-chassis '" + l_name + "'");
    EXPECT_EQ(l_deleted.exit, 0) << l_deleted.err;
    EXPECT_EQ(simChassisFile().find(l_name), std::string::npos);
    EXPECT_EQ(run("items").out.find(l_name), std::string::npos);

    const tRun l_notSimulated = run("delete-chassis PXISystemController");
    EXPECT_EQ(l_notSimulated.exit, 1);
    EXPECT_NE(l_notSimulated.err.find("0x8004038F KZ_E_NOT_SIMULATED"), std::string::npos)
        << l_notSimulated.err;
}

TEST_F(Kzhost, ChangesByAnotherHostArriveAsEvents) {
    if (!hasSimulatedChassis()) {
        GTEST_SKIP() << "this build's cache keeps no simulated-chassis file";
    }
    // The watching process runs alongside the calls of run(), which rewrite the file "stderr" each
    // time, so it needs a file of its own.
    const std::string l_watchErr = m_folder / "watch.stderr";
    // popen returns at once, and the watcher keeps running while the chassis is created and
    // deleted below.
    FILE* l_pWatch = ::popen(command("watch 5", 0, l_watchErr).c_str(), "r");
    ASSERT_NE(l_pWatch, nullptr);
    // The watching host has its sink once it says so.
    std::string l_watched = readOutput(l_pWatch, "watching");
    const tRun l_created = run("--json create-chassis 'QZ PXIe-1095' PXI9");
    EXPECT_EQ(l_created.exit, 0) << l_created.err;
    const std::string l_name = createdName(l_created);
    ASSERT_FALSE(l_name.empty()) << l_created.out;
    const tRun l_deleted = run("delete-chassis '" + l_name + "'");
    EXPECT_EQ(l_deleted.exit, 0) << l_deleted.err;
    // This read returns only when the watcher has closed its output, so the events that came after
    // the "watching" line are complete before they are searched.
    l_watched += readOutput(l_pWatch);
    EXPECT_EQ(::pclose(l_pWatch), 0) << readFile(l_watchErr);
    const size_t l_added = l_watched.find("event: item added: " + l_name + "\n");
    const size_t l_removed = l_watched.find("event: item removed: " + l_name + "\n");
    EXPECT_NE(l_added, std::string::npos) << l_watched;
    EXPECT_NE(l_removed, std::string::npos) << l_watched;
    // npos is the largest size_t, so a missing removal would pass this comparison. The two checks
    // above are what rules that out.
    EXPECT_LT(l_added, l_removed);
}

// This test does not ask hasSimulatedChassis first: the model is expected to be refused whether or
// not the build keeps a simulated-chassis file.
TEST_F(Kzhost, RefusesANonChassisModel) {
    const tRun l_run = run("create-chassis 'QZ PXIe-8861' PXI3");
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.err.find("is not a model of a simulated chassis"), std::string::npos)
        << l_run.err;
}

} // namespace
