// The access-code setting, read once per process: each case runs in a child process of its own.
#include "source/object_hierarchy/privilegedAccessCode.h"

#include "tests/support/TempFolder.h"

#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;

const char16_t kDeliveredCode[] = u"Tq7Lm2Xw9Rb4Kd8Vn3Hs6Jf1Pz5Cg0Yt?Mu!Ew+Ok";
const char16_t kOtherCode[] = u"Another-Code-42";
// SHA-256 of "Another-Code-42".
const char kOtherDigest[] = "B8EE222C62745041E4D3F3B9D06FDFF53E5AA5B0EFB36EFAD121F96CB9BB7BA0";

// Points the registry at a file with the setting's value (none: an empty registry), then
// exits with 0 when the delivered and the other code are accepted as expected.
void checkInChild(const char* a_pValueJson, bool a_delivered, bool a_other) {
    qztest::TempFolder l_folder;
    std::string l_registry = R"({"keys": {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Carvell\\Ravelin": [)";
    if (a_pValueJson != nullptr) {
        l_registry +=
            std::string(R"({"name": "PrivilegedAccessCodeSha256", )") + a_pValueJson + "}";
    }
    l_registry += "]}}";
    setenv("QZ_REGISTRY", l_folder.write("registry.json", l_registry).c_str(), 1);
    bool l_ok = sys::isPrivilegedAccessCode(kDeliveredCode) == a_delivered &&
                sys::isPrivilegedAccessCode(kOtherCode) == a_other &&
                !sys::isPrivilegedAccessCode(u"");
    // Read once: a registry that no longer holds the setting changes nothing.
    setenv("QZ_REGISTRY", l_folder.write("empty.json", R"({"keys": {}})").c_str(), 1);
    l_ok = l_ok && qzplat::regReload() == 0 &&
           sys::isPrivilegedAccessCode(kDeliveredCode) == a_delivered &&
           sys::isPrivilegedAccessCode(kOtherCode) == a_other;
    std::exit(l_ok ? 0 : 1);
}

TEST(PrivilegedAccessCode, WithoutTheSettingTheDeliveredCodeHolds) {
    EXPECT_EXIT(checkInChild(nullptr, true, false), ::testing::ExitedWithCode(0), "");
}

TEST(PrivilegedAccessCode, TheSettingReplacesTheCode) {
    const std::string l_value = std::string(R"("type": "REG_SZ", "data": ")") + kOtherDigest + "\"";
    EXPECT_EXIT(checkInChild(l_value.c_str(), false, true), ::testing::ExitedWithCode(0), "");
}

TEST(PrivilegedAccessCode, AnUnusableSettingAcceptsNoCode) {
    // Too short, of another type, the code itself instead of its digest, not hexadecimal.
    for (const char* l_pValue :
         {R"("type": "REG_SZ", "data": "1234")", R"("type": "REG_DWORD", "data": 7)",
          R"("type": "REG_SZ", "data": "Tq7Lm2Xw9Rb4Kd8Vn3Hs6Jf1Pz5Cg0Yt?Mu!Ew+Ok")",
          R"("type": "REG_SZ",
             "data": "B8EE222C62745041E4D3F3B9D06FDFF53E5AA5B0EFB36EFAD121F96CB9BB7BAG")"}) {
        EXPECT_EXIT(checkInChild(l_pValue, false, false), ::testing::ExitedWithCode(0), "")
            << l_pValue;
    }
}

TEST(PrivilegedAccessCode, TextsThatAreNotUtf16AreNoCode) {
    EXPECT_EXIT(
        {
            const std::u16string l_unpaired = std::u16string(kDeliveredCode) + char16_t(0xD800);
            std::exit(sys::isPrivilegedAccessCode(l_unpaired) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
