/*
 * Checks how cPxiSystemCache handles the sim chassis file: where it lies, how its text becomes a
 * cJSON tree and what a failed slot count returns. Parsing works on the caller's tree pointer,
 * either replacing the tree or throwing and leaving it as it was, so tests seed a tree first and
 * then look at what remains.
 */
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/qzerr/Exception.h"

#include <gtest/gtest.h>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

// Deletes the tree at scope end, also when a parse throws. Don't copy it: two holders of one
// pointer would delete the tree twice.
struct tTree {
    cJSON* m_p = nullptr;
    ~tTree() { qzjsonlh::deleteTree(m_p); }
};

TEST(SimChassisFile, PathIsTheDataFolderAndTheFileName) {
    nQZQUOBES100::tStatus l_status;
    const std::string l_folder = cPxiFilePaths::GetDataFolder(&l_status);
    const std::string l_path = cPxiSystemCache::getSimChassisConfigPath();
    EXPECT_EQ(l_path, (l_status.isError() ? std::string() : l_folder) + "simChassis.config");
}

TEST(SimChassisFile, EmptyTextGivesTheDefaultDocumentAndReplacesTheTree) {
    tTree l_tree;
    cPxiSystemCache::parseSimChassisConfig("{\"a\":1}", l_tree.m_p);
    cPxiSystemCache::parseSimChassisConfig("", l_tree.m_p);
    EXPECT_EQ(
        qzjsonlh::printFormatted(l_tree.m_p),
        "{\n\t\"version\":\t1,\n\t\"oldest_compatible_version\":\t1,\n\t\"devices\":\t{\n\t}\n}");
}

TEST(SimChassisFile, InvalidTextThrowsInvalidJsonAndKeepsTheTree) {
    // The last text is a complete document with one closing brace too many, so trailing characters
    // must be refused as well.
    for (const char* l_pText : {"{", "not json", "{\"devices\":{}}}"}) {
        tTree l_tree;
        cPxiSystemCache::parseSimChassisConfig("{\"kept\":true}", l_tree.m_p);
        try {
            cPxiSystemCache::parseSimChassisConfig(l_pText, l_tree.m_p);
            ADD_FAILURE() << l_pText;
        } catch (qzerr::Exception& l_rError) {
            EXPECT_EQ(l_rError.status().code, -52005) << l_pText;
        }
        EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(l_tree.m_p, "kept"))) << l_pText;
    }
}

TEST(SimChassisFile, MembersAreFoundInAnyCaseAndUnknownOnesSurviveAPrint) {
    const std::string l_text = "{\"Version\":1,\"extra\":[1,2],\"DEVICES\":{\"{A}\":"
                               "{\"ITEMNAME\":\"{A}\",\"custom\":\"x\"}}}";
    tTree l_tree;
    cPxiSystemCache::parseSimChassisConfig(l_text, l_tree.m_p);
    cJSON* const l_pDevices = qzjsonlh::getObjectItem(l_tree.m_p, "devices");
    cJSON* const l_pRecord = qzjsonlh::getObjectItem(l_pDevices, "{a}");
    EXPECT_STREQ(cJSON_GetStringValue(qzjsonlh::getObjectItem(l_pRecord, "itemName")), "{A}");
    // A record missing a member raises not-found.
    try {
        qzjsonlh::getObjectItem(l_pRecord, "modelName");
        ADD_FAILURE();
    } catch (qzerr::Exception& l_rError) {
        EXPECT_EQ(l_rError.status().code, -52006);
    }
    tTree l_again;
    cPxiSystemCache::parseSimChassisConfig(qzjsonlh::printFormatted(l_tree.m_p), l_again.m_p);
    // The last argument makes the comparison case-sensitive, so "DEVICES" and "ITEMNAME" must be
    // printed with their original spelling.
    EXPECT_TRUE(cJSON_Compare(l_tree.m_p, l_again.m_p, true));
}

TEST(SimChassisFile, SlotCountFailsWithoutADatabaseOrAfterAnError) {
    nQZQUOBES100::tStatus l_status;
    EXPECT_EQ(cPxiSystemCache::getChassisSlotCount("X", &l_status), -1);
    EXPECT_EQ(l_status.code, -313328);
    // The status still holds the first call's error here.
    EXPECT_EQ(cPxiSystemCache::getChassisSlotCount("X", &l_status), -1);
    EXPECT_EQ(l_status.code, -313328);
}

} // namespace

} // namespace nQZPXISYSEXPERT_4_0_1
