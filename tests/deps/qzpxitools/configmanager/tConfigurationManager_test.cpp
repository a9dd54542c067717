/*
 * Checks when a resource or trigger manager choice may replace the stored one, and what the
 * setters write. A case starts as file text: the fixture writes it, a storage opens it, and a
 * configuration manager works on that storage through a raw pointer. The installed managers are
 * put straight into the manager's maps, so no registry text is needed. The outcome is judged by
 * the return value, the status and, for validation and setters, the file read back afterwards.
 */
#include "deps/qzpxitools/configmanager/configurationStatus.h"
#include "deps/qzpxitools/configmanager/tConfigurationManager.h"
#include "deps/qzpxitools/configmanager/tConfigurationStorage.h"
#include "tests/deps/qzpxitools/configmanager/configFixture.h"

namespace {

using namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000;
using qztest::constantOf;
using qztest::detailsOf;
using qztest::tOwnedJsonStatus;

class ConfigurationManager : public qztest::ConfigMachine {
protected:
    // A manager over the stored file, with the resource managers A and B and the trigger
    // managers V and W installed.
    void openManager(const std::string& a_file, bool a_writable = true) {
        writeConfig(a_file);
        tOwnedJsonStatus l_status;
        m_pStorage = std::make_unique<tConfigurationStorage>(a_writable, &l_status.status);
        m_pStorage->Open(&l_status.status);
        ASSERT_EQ(l_status->code, 0) << l_status.text();
        m_pManager = std::make_unique<tConfigurationManager>(m_pStorage.get());
        // Validation measures names against these maps, so A, B, V and W are accepted while X and
        // Q are not. The version numbers play no part in these tests.
        m_pManager->resourceManagers() = {{"A", {1, 1, 1, "A"}}, {"B", {1, 1, 1, "B"}}};
        m_pManager->triggerManagers() = {{"V", {"V", "v.dll", 1}}, {"W", {"W", "w.dll", 1}}};
    }

    // The manager points into the storage. Members are destroyed in reverse order of declaration,
    // so with this order the manager goes first.
    std::unique_ptr<tConfigurationStorage> m_pStorage;
    std::unique_ptr<tConfigurationManager> m_pManager;
};

// The text has no spaces around the equals sign and no quotes, unlike what the storage writes. A
// rewritten file therefore differs from its input even when the values are the same, and the tests
// can tell "left alone" from "written again".
std::string resman(const char* a_pName, const char* a_pMethod) {
    return std::string("[ResourceManager]\r\nName=") + a_pName + "\r\nMethod=" + a_pMethod + "\r\n";
}
std::string trigman(const char* a_pVendor, const char* a_pMethod) {
    return std::string("[TriggerManager]\r\nVendor=") + a_pVendor + "\r\nMethod=" + a_pMethod +
           "\r\n";
}
// The argument follows the additionalInfo key directly, so it can carry the message and then
// further members, such as the rejected name.
std::string debug(const std::string& a_members) {
    return ",\"qzpxiTools_debug\":{\"additionalInfo\":" + a_members + "}";
}

TEST_F(ConfigurationManager, ValidationAndSettersAgainstTheCurrentSelection) {
    enum tOperation { kValidateResman, kValidateTrigman, kSetResman, kSetTrigman };
    const std::string kStoredA = "[ResourceManager]\r\nName = \"A\"\r\nMethod = \"User\"\r\n";
    // A refused replacement is an answer, not an error. With A stored by "User", a request for B
    // with method 1 returns false and leaves the status at 0, while the same request with method 0
    // returns true. A name that is not installed, or a method other than 0 and 1, returns false
    // and sets -52005 as well.
    const struct {
        std::string file;
        tOperation operation;
        const char* name;
        // 0 stands for the stored text "User" and 1 for "Resource Manager". The setters take no
        // method, so their cases leave it at 0.
        int32_t method;
        bool result;
        int32_t code;
        // Compared only when the expected code is not 0.
        std::string details;
        std::string after; // empty: the file is unchanged
        bool writable;
    } kCases[] = {
        // A resource manager's choice replaces only a resource manager's choice, or names the
        // same resource manager again.
        {resman("A", "Resource Manager"), kValidateResman, "B", 1, true, 0, "", "", true},
        {resman("A", "User"), kValidateResman, "B", 1, false, 0, "", "", true},
        {resman("A", "User"), kValidateResman, "A", 1, true, 0, "", "", true},
        {resman("A", "User"), kValidateResman, "B", 0, true, 0, "", "", true},
        {resman("A", "User"), kValidateResman, "None", 0, true, 0, "", "", true},
        // No valid current selection: anything installed goes.
        {"", kValidateResman, "B", 1, true, 0, "", "", true},
        {resman("A", "user"), kValidateResman, "B", 1, true, 0, "", "", true},
        {resman("X", "User"), kValidateResman, "B", 1, true, 0, "", "", true},
        {"", kValidateResman, "none", 0, false, -52005,
         debug("\"Invalid Resman name\",\"Name\":\"none\""), "", true},
        {"", kValidateResman, "a", 0, false, -52005,
         debug("\"Invalid Resman name\",\"Name\":\"a\""), "", true},
        {"", kValidateResman, "A", 2, false, -52005,
         debug("\"Invalid Resman Config Method\",\"Method\":2"), "", true},
        {"", kValidateResman, "A", -1, false, -52005,
         debug("\"Invalid Resman Config Method\",\"Method\":-1"), "", true},
        // For trigger managers the vendor plays no part in the method rule.
        {trigman("V", "User"), kValidateTrigman, "V", 1, false, 0, "", "", true},
        {trigman("V", "Resource Manager"), kValidateTrigman, "W", 1, true, 0, "", "", true},
        {trigman("V", "User"), kValidateTrigman, "W", 0, true, 0, "", "", true},
        {trigman("X", "User"), kValidateTrigman, "W", 1, true, 0, "", "", true},
        {"", kValidateTrigman, "X", 0, false, -52005,
         debug("\"Invalid Trigman Vendor\",\"Vendor\":\"X\""), "", true},
        {"", kValidateTrigman, "V", 5, false, -52005,
         debug("\"Invalid Trigman Config Method\",\"Method\":5"), "", true},
        // Setters store the user's choice, and leave a choice the user made alone.
        {resman("A", "User"), kSetResman, "A", 0, true, 0, "", "", true},
        {resman("A", "Resource Manager"), kSetResman, "A", 0, true, 0, "", kStoredA, true},
        {resman("B", "User"), kSetResman, "A", 0, true, 0, "", kStoredA, true},
        {"", kSetResman, "None", 0, true, 0, "",
         "[ResourceManager]\r\nName = \"None\"\r\nMethod = \"User\"\r\n", true},
        {resman("A", "Resource Manager"), kSetResman, "Q", 0, false, -52005,
         debug("\"Invalid Resman name\",\"Name\":\"Q\""), "", true},
        {trigman("V", "User"), kSetTrigman, "V", 0, true, 0, "", "", true},
        {resman("A", "User") + trigman("V", "Resource Manager"), kSetTrigman, "W", 0, true, 0, "",
         "[ResourceManager]\r\nName = A\r\nMethod = User\r\n\r\n"
         "[TriggerManager]\r\nVendor = \"W\"\r\nMethod = \"User\"\r\n",
         true},
        {"", kSetTrigman, "none", 0, false, -52005,
         debug("\"Invalid Trigman Vendor\",\"Vendor\":\"none\""), "", true},
        // The storage's refusal ends the setter.
        {resman("A", "Resource Manager"), kSetResman, "B", 0, false, -50208,
         debug("\"Attempted to write to configuration after opening as read only.\""), "", false},
    };
    for (size_t l_index = 0; l_index < std::size(kCases); ++l_index) {
        const auto& l_case = kCases[l_index];
        SCOPED_TRACE(testing::Message() << "case " << l_index);
        // Each case gets its own storage and manager, because the file text and the access mode
        // change from case to case.
        openManager(l_case.file, l_case.writable);
        tOwnedJsonStatus l_status;
        bool l_result = false;
        switch (l_case.operation) {
        case kValidateResman:
            l_result =
                m_pManager->ValidateResourceManager(l_case.name, l_case.method, &l_status.status);
            break;
        case kValidateTrigman:
            l_result =
                m_pManager->ValidateTriggerManager(l_case.name, l_case.method, &l_status.status);
            break;
        // A setter also returns true when the same name is already stored by "User", and the
        // unquoted text then survives. A different name is written even over a user's choice: B by
        // "User" becomes A by "User".
        case kSetResman:
            l_result = m_pManager->SetResourceManager(l_case.name, &l_status.status);
            break;
        case kSetTrigman:
            l_result = m_pManager->SetTriggerManager(l_case.name, &l_status.status);
            break;
        }
        EXPECT_EQ(l_result, l_case.result);
        EXPECT_EQ(l_status->code, l_case.code) << l_status.text();
        if (l_case.code == -52005) {
            EXPECT_EQ(constantOf(l_status), "kQUOBEStatusInvalidParameter");
        }
        if (l_case.code != 0) {
            EXPECT_EQ(detailsOf(l_status), l_case.details);
        }
        // Validation cases are read back too, which shows that asking the question leaves the file
        // as it was.
        EXPECT_EQ(readConfig(), l_case.after.empty() ? l_case.file : l_case.after);
        // The manager goes before the storage it points to. Destroying the storage releases its
        // lock, so the next case replaces a file that nobody holds.
        m_pManager.reset();
        m_pStorage.reset();
    }
}

TEST_F(ConfigurationManager, CurrentSelectionAndItsMethodCode) {
    // The method code is worked out even when the selection is not valid: 0 for "User", 1 for
    // "Resource Manager" and 2 for other or absent text. Lower case "user" gives 2 because the
    // match is exact, and X by "User" gives 0 although X is not installed. A false result leaves
    // the status at 0.
    const struct {
        std::string file;
        bool result;
        const char* name;
        int32_t method;
    } kCases[] = {
        {resman("B", "Resource Manager"), true, "B", 1},
        {resman("None", "User"), true, "None", 0},
        {resman("A", "user"), false, "A", 2},
        {"[ResourceManager]\r\nName=A\r\n", false, "A", 2},
        {resman("X", "User"), false, "X", 0},
        {"", false, "", 2},
    };
    for (const auto& l_case : kCases) {
        SCOPED_TRACE(l_case.file);
        // The trigger manager section is the same in each case, so an unusable resource manager
        // section can be seen not to disturb it.
        openManager(l_case.file + trigman("V", "User"));
        tOwnedJsonStatus l_status;
        // No case expects these start values, so the checks prove that both outputs are set even
        // when the call returns false.
        std::string l_name = "stale";
        int32_t l_method = -1;
        EXPECT_EQ(m_pManager->GetResourceManager(l_name, l_method, &l_status.status),
                  l_case.result);
        EXPECT_EQ(l_name, l_case.name);
        EXPECT_EQ(l_method, l_case.method);
        EXPECT_EQ(l_status->code, 0);
        EXPECT_TRUE(m_pManager->GetTriggerManager(l_name, l_method, &l_status.status));
        EXPECT_EQ(l_name, "V");
        EXPECT_EQ(l_method, 0);
        m_pManager.reset();
        m_pStorage.reset();
    }
}

TEST_F(ConfigurationManager, NoneIsValidWithoutInstalledManagers) {
    // This manager is given no storage and no installed entries, so None can be accepted only as a
    // fixed name, and its spelling has to match exactly.
    tConfigurationManager l_manager;
    tOwnedJsonStatus l_status;
    EXPECT_TRUE(l_manager.IsValidResourceManager("None", &l_status.status));
    EXPECT_TRUE(l_manager.IsValidTriggerManager("None", &l_status.status));
    EXPECT_FALSE(l_manager.IsValidResourceManager("none", &l_status.status));
    EXPECT_FALSE(l_manager.IsValidTriggerManager("", &l_status.status));
    EXPECT_EQ(l_status->code, 0);
    // With an error held, even the name accepted above is refused, and the bad name and method do
    // not replace -1 with -52005. The setter has to stop before it needs a storage.
    l_status->code = -1;
    EXPECT_FALSE(l_manager.IsValidResourceManager("None", &l_status.status));
    EXPECT_FALSE(l_manager.ValidateResourceManager("x", 7, &l_status.status));
    EXPECT_FALSE(l_manager.SetTriggerManager("x", &l_status.status));
    EXPECT_EQ(l_status->code, -1);
}

} // namespace
