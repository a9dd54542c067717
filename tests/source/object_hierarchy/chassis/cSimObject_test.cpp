/*
 * Checks cSimObject on its own: the tags that initialize publishes, the serial and chassis numbers
 * taken from names, the diagnostic answers, and the static checks on a request to create a
 * simulated chassis. The object tests start from initialized() and end with uninitialize; the
 * request tests build a property bag with requestBag and pass it to the static methods. Those
 * methods depend on process-wide state, namely the device database manager and the
 * m_pfLinkNameInUse hook. Several tests also expect exact source line numbers in the status, so
 * moving code in cSimObject means updating them here.
 */
#include "source/object_hierarchy/chassis/cSimObject.h"

#include "tests/deps/pxipaths/installRegistry.h"
#include "tests/source/object_hierarchy/chassis/chassisDatabase.h"
#include "tests/support/ComRef.h"
#include "tests/support/TempFolder.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzDynamicPropertyBag.h"
#include "source/accessors/hostPropertyAccessors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cSimObject;

// The serial number expected from this name is A1B2C3D4E5F6, the twelve characters before the
// closing brace.
const std::u16string kGuidName = u"{0D1B6B0E-5A3C-4F12-9E44-A1B2C3D4E5F6}";

// The constructor and initialize share one status, which is checked after both. The object is
// returned even when that check fails, and the caller has to uninitialize it before the pointer
// deletes it.
std::unique_ptr<cSimObject> initialized(const std::u16string& a_name) {
    tStatus l_status;
    auto l_pObject = std::make_unique<cSimObject>(nullptr, a_name, &l_status);
    l_pObject->initialize(&l_status);
    EXPECT_EQ(l_status.code, 0);
    return l_pObject;
}

TEST(SimObject, FixedTagsAfterInitialize) {
    auto l_pObject = initialized(kGuidName);
    IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
    tStatus l_read;
    for (const uint32_t l_tag : {0x1008000u, 0xB001000u, 0x1001000u, 0x1028000u}) {
        // Starts as the opposite of what is expected, so a read that stores nothing fails the
        // check.
        bool l_value = false;
        sys::getHostBoolProperty(l_pBag, l_tag, l_value, &l_read);
        EXPECT_TRUE(l_value) << std::hex << l_tag;
    }
    // The simulated flag is the creator's: the record's or the request's.
    EXPECT_NE(l_pBag->HasProperty(sys::kTagSimulated), S_OK);
    const std::vector<std::pair<uint32_t, uint32_t>> l_ulongs = {
        {0x1002000, 0}, {0x1026000, 1}, {0x1086000, 1}, {0xB007000, 2}};
    for (const auto& [l_tag, l_expected] : l_ulongs) {
        // 99 is not among the expected values, so a read that stores nothing is noticed, also for
        // the tag expected to be 0.
        uint32_t l_value = 99;
        sys::getHostULongProperty(l_pBag, l_tag, l_value, &l_read);
        EXPECT_EQ(l_value, l_expected) << std::hex << l_tag;
    }
    LONG l_signed = 0;
    EXPECT_EQ(l_pBag->GetLong(0x103B000, &l_signed), S_OK);
    EXPECT_EQ(l_signed, 1);
    std::string l_vendor;
    std::string l_serial;
    std::u16string l_name;
    sys::getHostStringProperty(l_pBag, 0x1004000, l_vendor, &l_read);
    sys::getHostStringProperty(l_pBag, 0x1007000, l_serial, &l_read);
    sys::getHostWideStringProperty(l_pBag, sys::kTagItemName, l_name, &l_read);
    EXPECT_EQ(l_read.code, 0);
    EXPECT_EQ(l_vendor, "Carvell");
    EXPECT_EQ(l_serial, "A1B2C3D4E5F6");
    EXPECT_EQ(l_name, kGuidName);
    l_pObject->uninitialize();
}

TEST(SimObject, ShortNamesGiveTheTextBeforeTheirLastCharacter) {
    // The last character is dropped whatever it is, then at most twelve are kept from the end:
    // "x0123456789AB}" loses the brace, has thirteen left and so loses the x. A lone brace gives
    // an empty text. The two-byte last character counts as one. The literals are split after \xAC
    // because a hex escape would otherwise take in the digits that follow.
    const std::vector<std::pair<std::string, std::string>> l_cases = {
        {"", ""},
        {"}", ""},
        {"ABC}", "ABC"},
        {"0123456789AB}", "0123456789AB"},
        {"x0123456789AB}", "0123456789AB"},
        // Characters, not bytes.
        {"x\xE2\x82\xAC"
         "0123456789A}",
         "\xE2\x82\xAC"
         "0123456789A"},
        {"x0123456789AB\xC3\xA9", "0123456789AB"},
        {"\xF0\x9F\x98\x80}", "\xF0\x9F\x98\x80"}};
    for (const auto& [l_name, l_expected] : l_cases) {
        EXPECT_EQ(cSimObject::serialNumberFromName(l_name), l_expected) << l_name;
    }
    // The same rule through initialize: "PXI" loses its I, and "PX" becomes the published serial
    // number.
    auto l_pObject = initialized(u"PXI");
    std::string l_serial;
    tStatus l_read;
    sys::getHostStringProperty(l_pObject->getPropertyBag(), 0x1007000, l_serial, &l_read);
    EXPECT_EQ(l_serial, "PX");
    l_pObject->uninitialize();
}

TEST(SimObject, RefreshesNothingAndListsNoTags) {
    auto l_pObject = initialized(kGuidName);
    tStatus l_refresh;
    l_pObject->refreshProperty(0x1004000, &l_refresh);
    // 1 is S_FALSE. The vendor tag is one that initialize has published, yet asking to refresh it
    // does nothing and is no error.
    EXPECT_EQ(l_refresh.code, 1);
    sys::iObject::tTagList l_tags;
    tStatus l_collect;
    l_pObject->collectPropertyTags(l_tags, nullptr, &l_collect);
    EXPECT_TRUE(l_tags.empty());
    l_pObject->uninitialize();
}

TEST(SimObject, SelfTestOnlyOfTypeZeroAndResetNotImplemented) {
    auto l_pObject = initialized(kGuidName);
    // A plain view of the object through its diagnostic interface; l_pObject keeps the ownership.
    sys::iDiagnostic* const l_pDiagnostic = l_pObject.get();
    std::u16string l_message;
    tStatus l_zero;
    l_pDiagnostic->selfTest(0, l_message, &l_zero);
    EXPECT_EQ(l_zero.code, 0);
    tStatus l_other;
    l_pDiagnostic->selfTest(1, l_message, &l_other);
    EXPECT_EQ(l_other.code, E_FAIL);
    EXPECT_TRUE(l_message.empty());
    // Starts as true to show that reset clears the flag even though it answers E_NOTIMPL.
    bool l_flag = true;
    tStatus l_reset;
    l_pDiagnostic->reset(0, l_flag, l_message, &l_reset);
    EXPECT_FALSE(l_flag);
    EXPECT_EQ(l_reset.code, E_NOTIMPL);
    l_pObject->uninitialize();
}

TEST(SimObject, ChassisNumberFromName) {
    // Zero means that no number was found, so "PXI0" cannot be told from "PXI". Reading stops at
    // the first character that is no digit, which gives 5 for "PXI5abc", and "PXI3I7" gives the
    // later number, 7, not 3.
    const std::vector<std::pair<std::string, int32_t>> l_cases = {
        {"PXI12", 12}, {"PXI", 0},    {"PXIx", 0},    {"chassis", 0},
        {"", 0},       {"PXI3I7", 7}, {"PXI5abc", 5}, {"PXI0", 0}};
    for (const auto& [l_name, l_expected] : l_cases) {
        EXPECT_EQ(cSimObject::chassisNumberFromName(l_name), l_expected) << l_name;
    }
}

using tBag = qztest::ComRef<IkzSysPropertyBag4>;

// A null text or a negative a_simulated leaves that property out, which differs from an empty text
// or false. The caller has to take charge of the returned bag, which the tests do by handing it to
// a tBag at once.
IkzSysPropertyBag4* requestBag(const char* a_pModel, const char* a_pVendor, const char* a_pAlias,
                               int a_simulated) {
    tStatus l_status;
    IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
    if (a_pModel != nullptr) {
        sys::setHostStringProperty(l_pBag, sys::kTagModel, a_pModel, &l_status);
    }
    if (a_pVendor != nullptr) {
        sys::setHostStringProperty(l_pBag, sys::kTagVendor, a_pVendor, &l_status);
    }
    if (a_pAlias != nullptr) {
        sys::setHostStringProperty(l_pBag, sys::kTagAlias, a_pAlias, &l_status);
    }
    if (a_simulated >= 0) {
        sys::setHostBoolProperty(l_pBag, sys::kTagSimulated, a_simulated != 0, &l_status);
    }
    EXPECT_EQ(l_status.code, 0);
    return l_pBag;
}

// Without the database the answer is false with code 1, S_FALSE, and not a failure. The file and
// line show which check gave that answer.
TEST(SimObject, RequestWithoutTheDatabaseIsNotForASimulatedChassis) {
    tBag l_request(requestBag("QZ PXIe-1092", nullptr, nullptr, -1));
    tStatus l_status;
    EXPECT_FALSE(cSimObject::isSimulatedChassisRequest(l_request.get(), &l_status));
    EXPECT_EQ(l_status.code, 1);
    EXPECT_EQ(l_status.line, 246u);
    EXPECT_STREQ(l_status.file, "source\\object_hierarchy\\chassis\\cSimObject");
}

TEST(SimObject, RequestIsForASimulatedChassisWhenItsModelIsTheMakersChassis) {
    // Locals are destroyed in reverse order, so the database scope ends before the folder that was
    // set up for the database.
    qztest::TempFolder l_folder;
    qztest::useChassisDatabase(l_folder);
    const qztest::tDeviceDatabaseScope l_scope;
    tStatus l_created;
    sys::cRavlDeviceDbManager::CreateInstance(&l_created);
    ASSERT_EQ(l_created.code, 0);

    struct tCase {
        const char* model;
        bool expected;
    };
    // An unknown model and a request without a model get the same answer, false with code 1.
    for (const tCase& l_case :
         {tCase{"QZ PXIe-1092", true}, tCase{"QZ PXIe-9999", false}, tCase{nullptr, false}}) {
        tBag l_request(requestBag(l_case.model, nullptr, nullptr, -1));
        tStatus l_status;
        EXPECT_EQ(cSimObject::isSimulatedChassisRequest(l_request.get(), &l_status),
                  l_case.expected);
        EXPECT_EQ(l_status.code, l_case.expected ? 0 : 1);
    }
}

// Asks for up to eight tags and trims the result to the number fetched. The lists compared here
// have four, so a longer one would still show as different.
std::vector<ULONG> tagsOf(IkzSysEnumPropertyTag* a_pTags) {
    std::vector<ULONG> l_tags(8);
    ULONG l_fetched = 0;
    a_pTags->Next(8, l_tags.data(), &l_fetched);
    l_tags.resize(l_fetched);
    return l_tags;
}

bool g_aliasInUse = false;
bool aliasInUse(const std::string& a_alias, tStatus*) {
    return g_aliasInUse && a_alias == "PXI4";
}

TEST(SimObject, PrepareCreationCodes) {
    struct tCase {
        const char* vendor;
        const char* alias;
        int simulated;
        bool inUse;
        int32_t code;
        uint32_t line;
        bool tags;
    };
    // The vendor may be missing, but one that is given has to match exactly, including case. A
    // name already in use is the one failure here that still hands out the tag list.
    const tCase l_cases[] = {
        {"Carvell", "PXI4", 1, false, 0, 0, true},
        {nullptr, "PXI4", 1, false, 0, 0, true},
        {"Carvell", nullptr, 1, false, sys::kErrPropertyAbsent, 289, false},
        {"Carvell", "PXI4", -1, false, sys::kErrPropertyAbsent, 289, false},
        {"Carvell", "PXI4", 0, false, sys::kErrBadRequest, 298, false},
        {"Carvell", "PXI0", 1, false, sys::kErrBadRequest, 308, false},
        {"Carvell", "chassis", 1, false, sys::kErrBadRequest, 308, false},
        {"Carvell", "PXI4", 1, true, sys::kErrNameInUse, 321, true},
        {"Other", "PXI4", 1, false, sys::kErrBadRequest, 338, false},
        {"carvell", "PXI4", 1, false, sys::kErrBadRequest, 338, false},
    };
    // The hook is shared by the whole process, so the default is kept and put back below.
    const cSimObject::tLinkNameInUse l_default = cSimObject::m_pfLinkNameInUse;
    cSimObject::m_pfLinkNameInUse = aliasInUse;
    for (const tCase& l_case : l_cases) {
        g_aliasInUse = l_case.inUse;
        tBag l_request(requestBag("QZ PXIe-1092", l_case.vendor, l_case.alias, l_case.simulated));
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        tStatus l_status;
        cSimObject::prepareSimulatedChassisCreation(l_request.get(), &l_pTags, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << l_case.alias;
        EXPECT_EQ(l_status.line, l_case.line) << l_case.alias;
        ASSERT_EQ(l_pTags != nullptr, l_case.tags) << l_case.alias;
        if (l_pTags != nullptr) {
            qztest::ComRef<IkzSysEnumPropertyTag> l_held(l_pTags);
            // The list is the same for a success and for a name in use.
            EXPECT_EQ(tagsOf(l_pTags),
                      (std::vector<ULONG>{0x1004000, 0x1006000, 0x1009000, 0x1027000}));
        }
    }
    // Cleared so that the next request passes the name check and fails only for its null output
    // pointer.
    g_aliasInUse = false;
    tBag l_request(requestBag("QZ PXIe-1092", "Carvell", "PXI4", 1));
    tStatus l_null;
    cSimObject::prepareSimulatedChassisCreation(l_request.get(), nullptr, &l_null);
    EXPECT_EQ(l_null.code, E_POINTER);
    EXPECT_EQ(l_null.line, 349u);

    // By default the check asks the process-wide cache, whose absence is an error of its own.
    cSimObject::m_pfLinkNameInUse = l_default;
    tStatus l_noCache;
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    cSimObject::prepareSimulatedChassisCreation(l_request.get(), &l_pTags, &l_noCache);
    EXPECT_EQ(l_noCache.code, E_POINTER);
    EXPECT_EQ(l_noCache.line, 391u);
    // Whether a list comes with this error is left open; if there is one, its reference has to be
    // released.
    if (l_pTags != nullptr) {
        l_pTags->Release();
    }
}

} // namespace
