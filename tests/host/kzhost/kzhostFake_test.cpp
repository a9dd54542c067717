// kzhost's own paths against a stand-in plug-in (fakePlugin.cpp): reads that refresh the dynamic
// tags, accepted writes with their message, events, firmware updates from a file and from the
// catalogue, self-test and reset, and several commands in one run.
#include "tests/host/kzhost/kzhostRun.h"
#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// GoogleTest builds a new fixture for each test, so folders are not shared. m_folder has to stay
// declared before m_runner, which is initialised from it and destroyed ahead of it.
class KzhostFake : public ::testing::Test {
protected:
    qztest::TempFolder m_folder;
    qztest::KzhostRunner m_runner{m_folder, QZHOST_FAKE_PLUGIN, "none"};
};

// The stand-in refuses a write whose copy of the item's bag holds a stale dynamic value, so this
// also shows that set copies the refreshed properties.
TEST_F(KzhostFake, WriteIsValidatedThenAppliedWithItsMessageAndEvent) {
    const auto l_run = m_runner.run("set dev 0x101F000=PXIChassis4");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_EQ(l_run.out, "validation: 0x00000000 S_OK: success\n"
                         "  0x101F000 accepted\n"
                         "  message: alias noted\n"
                         "event: item properties changed: dev\n"
                         "apply: 0x00000000 S_OK: success (flag 1)\n"
                         "dev\n"
                         "  0x101F000   string    \"PXIChassis4\"\n");
}

TEST_F(KzhostFake, OnlyTheAcceptedTagsAreApplied) {
    const auto l_run = m_runner.run("--json set dev 0x101F000=PXIChassis4 0x5000=u32:3");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    cJSON* l_pRoot = cJSON_Parse(l_run.out.c_str());
    // ASSERT stops here on unparsable output and prints it. Nothing leaks, because there is no
    // tree to delete then.
    ASSERT_NE(l_pRoot, nullptr) << l_run.out;
    cJSON* l_pValidation = cJSON_GetObjectItem(l_pRoot, "validation");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pValidation, "accepted")), 1);
    EXPECT_STREQ(
        cJSON_GetStringValue(cJSON_GetArrayItem(cJSON_GetObjectItem(l_pValidation, "refused"), 0)),
        "0x5000");
    // The stand-in refuses an apply that carries a tag it did not accept.
    EXPECT_STREQ(
        cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetObjectItem(l_pRoot, "apply"), "hresult")),
        "0x00000000");
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pRoot, "events")), 1);
    cJSON_Delete(l_pRoot);
}

TEST_F(KzhostFake, RefusedWriteShowsTheMessage) {
    const auto l_run = m_runner.run("set dev 0x5000=u32:3");
    // Exit 1 means that the command ran and failed; the tests below expect 2 for arguments that
    // kzhost itself turns down.
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.out.find("  0x5000 refused\n  message: tag is read-only\n"), std::string::npos)
        << l_run.out;
    // The plug-in's message appears twice: among the validation lines on standard output and after
    // the HRESULT's own meaning on standard error.
    EXPECT_EQ(l_run.err,
              "kzhost: SetItemProperties(dev) failed: 0x8004037F KZ_E_INVALID_VALUE: invalid "
              "value for the property: tag is read-only\n");
}

TEST_F(KzhostFake, FirmwareFromTheCatalogueIsFollowedToItsEnd) {
    const auto l_run = m_runner.run("firmware dev --version 1.2");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_EQ(l_run.out,
              "update id: {UPDATE}\nstate: starting (writing)\nstate: finished (done)\n");

    // An update waiting for the device (a power cycle, say) ends the following: nothing moves
    // on until then.
    const auto l_waiting = m_runner.run("firmware dev --version 3.0");
    EXPECT_EQ(l_waiting.exit, 0) << l_waiting.err;
    EXPECT_EQ(l_waiting.out,
              "update id: {UPDATE}\nstate: starting (writing)\nstate: waiting for the device "
              "(waiting)\n");

    // Request and start both succeed for this version; the failure comes from the first status
    // poll, whose message is added to the error text.
    const auto l_failed = m_runner.run("firmware dev --version 9.9");
    EXPECT_EQ(l_failed.exit, 1);
    EXPECT_EQ(l_failed.err,
              "kzhost: GetFirmwareUpdateStatus(dev) failed: 0x8004038E KZ_E_DEVICE_FAULT: "
              "the device reported a fault: device fault\n");
}

TEST_F(KzhostFake, FirmwareFromAFileHandsTheImageOver) {
    const auto l_run = m_runner.run("--json firmware dev --force --file '" +
                                    m_folder.write("QZ_fw_1.0.bin", "FileCRC::0") + "'");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    cJSON* l_pRoot = cJSON_Parse(l_run.out.c_str());
    ASSERT_NE(l_pRoot, nullptr) << l_run.out;
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pRoot, "states")), 2);
    cJSON_Delete(l_pRoot);

    const auto l_wrongType =
        m_runner.run("firmware dev --file '" + m_folder.write("image.hex", "FileCRC::0") + "'");
    // The content is the same as before, so the refusal comes from the file type. The file was
    // read, and it is the plug-in's answer to the request that fails.
    EXPECT_EQ(l_wrongType.exit, 1);
    EXPECT_NE(l_wrongType.err.find("RequestFirmwareUpdate(dev) failed: 0x80040386"),
              std::string::npos)
        << l_wrongType.err;
    const auto l_missing = m_runner.run("firmware dev --file '" + (m_folder / "none.bin") + "'");
    // An unreadable image is a failed command, exit 1, not a usage error, and the message names
    // the reading step instead of a plug-in call.
    EXPECT_EQ(l_missing.exit, 1);
    EXPECT_NE(l_missing.err.find("reading the image failed: cannot read"), std::string::npos)
        << l_missing.err;
}

TEST_F(KzhostFake, SelfTestAndResetShowTheirMessages) {
    const auto l_test = m_runner.run("selftest dev 1");
    EXPECT_EQ(l_test.exit, 0) << l_test.err;
    EXPECT_EQ(l_test.out, "result: 0x00000000 S_OK: success\nmessage: all good\n");
    const auto l_reset = m_runner.run("reset dev 2");
    EXPECT_EQ(l_reset.exit, 0) << l_reset.err;
    EXPECT_EQ(l_reset.out, "flag: 1\nresult: 0x00000000 S_OK: success\nmessage: reset done\n");
    const auto l_badType = m_runner.run("--json reset dev -1");
    EXPECT_EQ(l_badType.exit, 2);
    EXPECT_NE(l_badType.err.find("\"-1\" is not a reset type"), std::string::npos);
    cJSON* l_pRoot = cJSON_Parse(l_badType.out.c_str());
    ASSERT_NE(l_pRoot, nullptr) << l_badType.out;
    EXPECT_STREQ(
        cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetObjectItem(l_pRoot, "error"), "message")),
        "\"-1\" is not a reset type");
    cJSON_Delete(l_pRoot);
}

// The stand-in's bag keeps 0 for the dynamic 0x5001000; only its refresh gives the count of reads.
TEST_F(KzhostFake, ShowRefreshesTheDynamicTagsFirst) {
    const auto l_all = m_runner.run("show dev");
    EXPECT_EQ(l_all.exit, 0) << l_all.err;
    // The last line is the proof: without a refresh it would show the bag's 0. A value of 1 also
    // means that the tag was refreshed just once for the whole listing.
    EXPECT_EQ(l_all.out, "dev\n"
                         "  0x101D000   string    \"dev\"\n"
                         "  0x101F000   string    \"PXIChassis1\"\n"
                         "  0x1086000   u32       1\n"
                         "  0x5001000   u32       1\n");

    const auto l_chosen = m_runner.run("show dev 0x5001000 0x7777");
    // A tag that cannot be read does not fail the command; its row carries the reason instead. The
    // count is 1 again because each run is a new process.
    EXPECT_EQ(l_chosen.exit, 0) << l_chosen.err;
    EXPECT_EQ(l_chosen.out, "dev\n"
                            "  0x5001000   u32       1\n"
                            "  0x7777      -         (cannot be read: 0x80040371 "
                            "KZ_E_NO_SUCH_PROPERTY: no such property)\n");

    // An item without dynamic tags is shown from its bag; every item is refreshed on its own.
    const auto l_every = m_runner.run("show");
    EXPECT_EQ(l_every.exit, 0) << l_every.err;
    // "dev" and "plain" hold the same tag, yet only "dev" lists it as dynamic, so one shows 1 and
    // the other keeps its 0.
    EXPECT_NE(l_every.out.find("dev\n  0x101D000   string    \"dev\"\n"
                               "  0x101F000   string    \"PXIChassis1\"\n"
                               "  0x1086000   u32       1\n  0x5001000   u32       1\n"
                               "plain\n  0x101D000   string    \"plain\"\n"
                               "  0x5001000   u32       0\n"),
              std::string::npos)
        << l_every.out;
}

TEST_F(KzhostFake, RefreshShowsItsResultAndWhatCameBack) {
    const auto l_chosen = m_runner.run("refresh dev 0x5001000 0x101F000");
    EXPECT_EQ(l_chosen.exit, 0) << l_chosen.err;
    // The rows come in ascending tag order, not in the order asked for.
    EXPECT_EQ(l_chosen.out, "refresh: 0x00000000 S_OK: success\n"
                            "dev\n"
                            "  0x101F000   string    \"PXIChassis1\"\n"
                            "  0x5001000   u32       1\n");

    // Without tags: every tag the item's bag holds.
    const auto l_held = m_runner.run("refresh dev");
    EXPECT_EQ(l_held.exit, 0) << l_held.err;
    EXPECT_EQ(l_held.out, "refresh: 0x00000000 S_OK: success\n"
                          "dev\n"
                          "  0x101D000   string    \"dev\"\n"
                          "  0x101F000   string    \"PXIChassis1\"\n"
                          "  0x1086000   u32       1\n"
                          "  0x5001000   u32       1\n");

    const auto l_absent = m_runner.run("--json refresh dev 0x7777");
    EXPECT_EQ(l_absent.exit, 1);
    EXPECT_EQ(l_absent.err, "kzhost: RefreshItemProperties(dev) failed: 0x80040371 "
                            "KZ_E_NO_SUCH_PROPERTY: no such property\n");
    cJSON* l_pRoot = cJSON_Parse(l_absent.out.c_str());
    ASSERT_NE(l_pRoot, nullptr) << l_absent.out;
    EXPECT_STREQ(cJSON_GetStringValue(
                     cJSON_GetObjectItem(cJSON_GetObjectItem(l_pRoot, "refresh"), "hresult")),
                 "0x80040371");
    // The expert handed out an empty bag.
    cJSON* l_pItem = cJSON_GetArrayItem(cJSON_GetObjectItem(l_pRoot, "items"), 0);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pItem, "name")), "dev");
    // The failed refresh is still listed in full: its HRESULT, the item by name with no
    // properties, and the error beside them.
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pItem, "properties")), 0);
    EXPECT_NE(cJSON_GetObjectItem(l_pRoot, "error"), nullptr);
    cJSON_Delete(l_pRoot);
}

TEST_F(KzhostFake, ChainedCommandsShareOneSession) {
    const std::string l_chain = "show dev 0x5001000 -- refresh dev 0x5001000 -- show dev 0x5001000";
    const auto l_run = m_runner.run(l_chain);
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    // Each of the three commands refreshes once, giving 1, 2 and 3. This holds only if all of them
    // use the same expert object.
    EXPECT_EQ(l_run.out, "dev\n  0x5001000   u32       1\n"
                         "refresh: 0x00000000 S_OK: success\n"
                         "dev\n  0x5001000   u32       2\n"
                         "dev\n  0x5001000   u32       3\n");
    // Another run is another process: it starts over.
    EXPECT_EQ(m_runner.run(l_chain).out, l_run.out);

    // A write lasts for the commands after it; set copies the bag as refreshed by then.
    const auto l_written = m_runner.run(
        "refresh dev 0x5001000 -- set dev 0x101F000=PXIChassis4 -- show dev 0x101F000");
    EXPECT_EQ(l_written.exit, 0) << l_written.err;
    // Only the end is compared, since the point is that the last show reads the value the apply
    // stored. The set succeeds only if its copy of the bag carries the current count and not the
    // stored 0.
    EXPECT_TRUE(l_written.out.ends_with("dev\n  0x101F000   string    \"PXIChassis4\"\n"))
        << l_written.out;
}

TEST_F(KzhostFake, ChainStopsAtTheFirstFailingCommand) {
    struct tCase {
        const char* arguments;
        int exit;
        const char* out;
        const char* err;
    };
    // The first two rows fail while running, so the first command's output stands and the third
    // command leaves no trace. A bad tag such as "zz" is found only when its command's turn comes,
    // whereas an unknown command, a wrong argument count or a misplaced "--" stops the run with no
    // output and a hint to the help.
    const tCase l_cases[] = {
        {"show dev 0x5001000 -- set dev 0x5000=u32:3 -- show dev 0x5001000", 1,
         "dev\n  0x5001000   u32       1\n"
         "validation: 0x8004037F KZ_E_INVALID_VALUE: invalid value for the property\n"
         "  0x5000 refused\n  message: tag is read-only\n",
         "kzhost: SetItemProperties(dev) failed: 0x8004037F KZ_E_INVALID_VALUE: invalid value for "
         "the property: tag is read-only\n"},
        {"show dev 0x5001000 -- show dev zz -- info", 2, "dev\n  0x5001000   u32       1\n",
         "kzhost: \"zz\" is not a tag\n"},
        // Every command is checked before the first one runs.
        {"show dev -- bogus", 2, "", "kzhost: unknown command \"bogus\"\nTry 'kzhost --help'.\n"},
        {"show dev -- items extra", 2, "",
         "kzhost: wrong number of arguments for items\nTry 'kzhost --help'.\n"},
        {"show dev --", 2, "",
         "kzhost: \"--\" must stand between two commands\nTry 'kzhost --help'.\n"},
        {"-- show dev", 2, "",
         "kzhost: \"--\" must stand between two commands\nTry 'kzhost --help'.\n"},
        {"show dev -- -- info", 2, "",
         "kzhost: \"--\" must stand between two commands\nTry 'kzhost --help'.\n"},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.arguments);
        const auto l_run = m_runner.run(l_case.arguments);
        EXPECT_EQ(l_run.exit, l_case.exit);
        EXPECT_EQ(l_run.out, l_case.out);
        EXPECT_EQ(l_run.err, l_case.err);
    }
}

// One document: the result of each command that ran, with the events that came while it ran.
TEST_F(KzhostFake, ChainedJsonIsAnArrayOfTheResults) {
    const auto l_run = m_runner.run("--json show dev 0x5001000 -- set dev 0x101F000=PXIChassis4 "
                                    "-- set dev 0x5000=u32:3 -- info");
    EXPECT_EQ(l_run.exit, 1);
    cJSON* l_pRoot = cJSON_Parse(l_run.out.c_str());
    ASSERT_NE(l_pRoot, nullptr) << l_run.out;
    ASSERT_TRUE(cJSON_IsArray(l_pRoot));
    // Four commands were given but three results are expected: the failing set is included and
    // info never ran. ASSERT, because the loop below indexes the array up to 2.
    ASSERT_EQ(cJSON_GetArraySize(l_pRoot), 3);
    struct tExpected {
        const char* command;
        int events;
        bool error;
    };
    // The accepted set brings one event. The refused one brings none, because events come only
    // from an apply and it never gets that far.
    const tExpected l_expected[] = {{"show", 0, false}, {"set", 1, false}, {"set", 0, true}};
    for (int l_i = 0; l_i < 3; ++l_i) {
        SCOPED_TRACE(l_i);
        cJSON* const l_pResult = cJSON_GetArrayItem(l_pRoot, l_i);
        EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(l_pResult, "command")),
                     l_expected[l_i].command);
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(l_pResult, "events")),
                  l_expected[l_i].events);
        EXPECT_EQ(cJSON_GetObjectItem(l_pResult, "error") != nullptr, l_expected[l_i].error);
    }
    cJSON* const l_pShown = cJSON_GetArrayItem(
        cJSON_GetObjectItem(
            cJSON_GetArrayItem(cJSON_GetObjectItem(cJSON_GetArrayItem(l_pRoot, 0), "items"), 0),
            "properties"),
        0);
    // cJSON's getters pass a null on, and cJSON_GetNumberValue gives NaN for it, so a missing
    // level in this long path fails the comparison instead of crashing.
    EXPECT_EQ(cJSON_GetNumberValue(cJSON_GetObjectItem(l_pShown, "value")), 1);
    EXPECT_STREQ(cJSON_GetStringValue(cJSON_GetObjectItem(
                     cJSON_GetObjectItem(cJSON_GetArrayItem(l_pRoot, 2), "error"), "hresult")),
                 "0x8004037F");
    cJSON_Delete(l_pRoot);

    // A single command keeps its one object.
    const auto l_single = m_runner.run("--json info");
    cJSON* const l_pSingle = cJSON_Parse(l_single.out.c_str());
    // No null check is needed first: cJSON_IsObject is false for null, and cJSON_Delete accepts
    // it.
    EXPECT_TRUE(cJSON_IsObject(l_pSingle)) << l_single.out;
    cJSON_Delete(l_pSingle);
}

} // namespace
