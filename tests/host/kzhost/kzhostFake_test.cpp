// kzhost's own paths against a stand-in plug-in (fakePlugin.cpp): accepted writes with their
// message, events, firmware updates from a file and from the catalogue, self-test and reset.
#include "tests/host/kzhost/kzhostRun.h"
#include "tests/support/TempFolder.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <string>

namespace {

class KzhostFake : public ::testing::Test {
protected:
    qztest::TempFolder m_folder;
    qztest::KzhostRunner m_runner{m_folder, QZHOST_FAKE_PLUGIN, "none"};
};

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
    EXPECT_EQ(l_run.exit, 1);
    EXPECT_NE(l_run.out.find("  0x5000 refused\n  message: tag is read-only\n"), std::string::npos)
        << l_run.out;
    EXPECT_EQ(l_run.err,
              "kzhost: SetItemProperties(dev) failed: 0x8004037F KZ_E_INVALID_VALUE: invalid "
              "value for the property: tag is read-only\n");
}

TEST_F(KzhostFake, FirmwareFromTheCatalogueIsFollowedToItsEnd) {
    const auto l_run = m_runner.run("firmware dev --version 1.2");
    EXPECT_EQ(l_run.exit, 0) << l_run.err;
    EXPECT_EQ(l_run.out,
              "update id: {UPDATE}\nstate: updating (writing)\nstate: finished (done)\n");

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
    EXPECT_EQ(l_wrongType.exit, 1);
    EXPECT_NE(l_wrongType.err.find("RequestFirmwareUpdate(dev) failed: 0x80040386"),
              std::string::npos)
        << l_wrongType.err;
    const auto l_missing = m_runner.run("firmware dev --file '" + (m_folder / "none.bin") + "'");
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

} // namespace
