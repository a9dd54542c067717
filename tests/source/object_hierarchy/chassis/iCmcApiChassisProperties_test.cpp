// The properties of a CMC chassis: the sensor and fan families, the value translations, the
// firmware tags and the port tables, on the simulated CMC.
#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::cmcKey;

// Both codes are cast to the signed type that tStatus::code is compared with below. E_INVALIDARG,
// for one, has its top bit set and is negative as an int32_t, so comparing it unsigned would mix
// signs.
constexpr int32_t kInvalidArgument = static_cast<int32_t>(E_INVALIDARG);
constexpr int32_t kInvalidValue = static_cast<int32_t>(KZ_E_INVALID_VALUE);

// The two helpers keep the tests short; the bag belongs to the chassis, so a pointer from bagOf is
// good just as long as the chassis it came from.
class CmcProperties : public qztest::CmcChassisFixture {
protected:
    IkzSysPropertyBag4* bagOf(const qztest::tChassisPtr& a_pChassis) {
        return a_pChassis->getPropertyBag();
    }
    // The chassis' value of the tag refreshed alone.
    tStatus refresh(const qztest::tChassisPtr& a_pChassis, uint32_t a_tag) {
        // A new status for each call keeps an error of an earlier refresh from reaching this one.
        // The whole status is returned, so a test can check the code and still have the file and
        // line it came from.
        tStatus l_status;
        a_pChassis->refreshProperties({a_tag}, &l_status);
        return l_status;
    }
};

// A position is the offset from a family's base tag and counts present instances. With Absent
// marked 0 in its third field, Inlet, Exhaust and Board are instances 0, 2 and 3 but positions 0,
// 1 and 2, so no gap shows in the tags.
TEST_F(CmcProperties, SensorFamiliesPublishTheirPresentInstancesByPosition) {
    m_chassis.fans = {{"Fan 1", 1234}, {"Fan 2", 1235}};
    m_chassis.voltageSensors = {{"3.3 V", 3.31}, {"12 V", 12.02}};
    m_chassis.temperatureSensors = {
        {"Inlet", 24.4}, {"Absent", 0, 0}, {"Exhaust", 31.5}, {"Board", 40.5}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    EXPECT_TRUE(qztest::boolOf(l_pBag, sys::kTagCmcPresent));

    // One refresh of the base tag is followed by checks of three positions: 0x1065000 to 0x1065002
    // hold the names, and 0x1065003 stays unset because the fourth configured sensor is not
    // present.
    EXPECT_EQ(refresh(l_pChassis, 0x1065000).code, 0);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1065000), "Inlet");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1065001), "Exhaust");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1065002), "Board");
    EXPECT_FALSE(qztest::holds(l_pBag, 0x1065003));
    EXPECT_EQ(refresh(l_pChassis, 0x1064000).code, 0);
    // The count is that of present sensors, 3, not of the 4 configured.
    EXPECT_EQ(qztest::longOf(l_pBag, 0x1064000), 3);
    // Rounded temperatures, the instance behind each position.
    EXPECT_EQ(refresh(l_pChassis, 0x102E001).code, 0);
    double l_exhaust = 0;
    EXPECT_EQ(l_pBag->GetDouble(0x102E001, &l_exhaust), S_OK);
    // Position 1 must lead to instance 2: its 31.5 rounds up to 32. Using the position as the
    // instance would read Absent and give 0.
    EXPECT_EQ(l_exhaust, 32.0);
    // Position 3 is the first past the three present sensors. It is refused as an invalid argument
    // when asked for by itself, rather than being quietly skipped.
    tStatus l_beyond;
    l_pChassis->refreshProperty(0x1065003, &l_beyond);
    EXPECT_EQ(l_beyond.code, kInvalidArgument);
    tStatus l_release;
    // The single-tag call above is made directly, so the test gives up this thread's part in the
    // session here. The check for 0 open sessions at the end then does not depend on what that
    // call left open.
    l_pChassis->releaseCmcSession(&l_release);

    // Fan speeds to the nearest 10.
    EXPECT_EQ(refresh(l_pChassis, 0x1063000).code, 0);
    // Halves go up: 1234 becomes 1230 and 1235 becomes 1240.
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1063000), 1230u);
    EXPECT_EQ(qztest::ulongOf(l_pBag, 0x1063001), 1240u);
    EXPECT_EQ(refresh(l_pChassis, 0x105B000).code, 0);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x105B000), 2);

    std::set<uint32_t> l_dynamic;
    tStatus l_tags;
    l_pChassis->addDynamicPropertyTags(l_dynamic, &l_tags);
    // The size pins the whole set for a chassis that has all three families. A chassis with none
    // of them has 3 tags, as ChassisWithoutSensorsOrFans checks, so the other 14 come with the
    // families; a new dynamic tag changes this number.
    EXPECT_EQ(l_dynamic.size(), 17u);
    EXPECT_EQ(openSessions(), 0u);
}

// With one fan and no temperature sensors, the temperature family exists but is empty. Refreshing
// all the dynamic tags in one go must still succeed, because one empty family would otherwise
// spoil the status of the whole request.
TEST_F(CmcProperties, EmptyFamilyPublishesNothingAndFailsNoRefresh) {
    m_chassis.fans = {{"Fan 1", 1200}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    std::set<uint32_t> l_dynamic;
    tStatus l_tags;
    l_pChassis->addDynamicPropertyTags(l_dynamic, &l_tags);
    const sys::iObject::tTagList l_list(l_dynamic.begin(), l_dynamic.end());
    tStatus l_status;
    l_pChassis->refreshProperties(l_list, &l_status);
    EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
    // An empty family still publishes its count, as 0, while its first name stays unset. A reader
    // can therefore tell that there are no sensors from the count alone.
    EXPECT_EQ(qztest::longOf(l_pBag, 0x1064000), 0);
    EXPECT_FALSE(qztest::holds(l_pBag, 0x1065000));
    EXPECT_EQ(qztest::textOf(l_pBag, 0x1062000), "Fan 1");
    tStatus l_second;
    l_pChassis->refreshProperty(0x1065001, &l_second);
    // Asking for position 1 of the empty family by itself is an error, although the refresh of the
    // full tag list passed.
    EXPECT_EQ(l_second.code, kInvalidArgument);
}

TEST_F(CmcProperties, ChassisWithoutSensorsOrFans) {
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    // The simulated CMC is there, yet the tag is false: with neither sensors nor fans the chassis
    // counts as having no CMC to show. The first test sees true with sensors and fans configured.
    EXPECT_FALSE(qztest::boolOf(l_pBag, sys::kTagCmcPresent));
    std::set<uint32_t> l_dynamic;
    tStatus l_tags;
    l_pChassis->addDynamicPropertyTags(l_dynamic, &l_tags);
    // Comparing the exact set catches a tag too many as well as one that is lacking.
    EXPECT_EQ(l_dynamic, (std::set<uint32_t>{0x1075000, sys::kTagFirmwareVersion, 0xB015000}));
    // Sensor tags are not the chassis' then.
    EXPECT_EQ(refresh(l_pChassis, 0x1061000).code, static_cast<int32_t>(KZ_E_NO_SUCH_PROPERTY));
}

// No refresh is made here, so the values checked are those that initialize alone leaves in the
// bag.
TEST_F(CmcProperties, StaticTagsOfInitialize) {
    m_chassis.ports = {{2, 3}, {4, 1}};
    m_chassis.portGroups = {{3, 2, 5, 4}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagResetCapable), 0u);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagSelfTestCapable), 1u);
    EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagFirmwareVersion), "1.0.0f0");
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x104A000));
    EXPECT_EQ(qztest::textOf(l_pBag, 0x104B000), "*.bin");
    EXPECT_EQ(qztest::longOf(l_pBag, 0x104C000), 0);
    // Tags ending in 000 belong to port 0 and those ending in 001 to port 1. Port 0, {2, 3}, gives
    // 4 at 0xB201000 and 2 at 0xB202000; port 1, {4, 1}, gives 16 and 0. The configured codes are
    // translated, not copied.
    const std::vector<std::pair<uint32_t, int32_t>> l_ports = {
        {0xB200000, 2}, {0xB201000, 4}, {0xB202000, 2}, {0xB201001, 16}, {0xB202001, 0},
        {0x108B000, 8}, {0x108C000, 1}, {0xB203000, 4}, {0xB204000, 4}};
    for (const auto& [l_tag, l_value] : l_ports) {
        EXPECT_EQ(qztest::longOf(l_pBag, l_tag), l_value) << std::hex << l_tag;
    }
}

TEST_F(CmcProperties, UntranslatablePortCountLeavesItsTagUnsetAndTheChassisUp) {
    // Two ports translate to a count in StaticTagsOfInitialize; three do not. The count tag is
    // then left unset, while the tag of the last port, position 2, and the self-test tag are still
    // published.
    m_chassis.ports = {{}, {}, {}};
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    EXPECT_FALSE(qztest::holds(l_pBag, 0xB200000));
    EXPECT_EQ(qztest::longOf(l_pBag, 0xB201002), 1);
    EXPECT_EQ(qztest::ulongOf(l_pBag, sys::kTagSelfTestCapable), 1u);
    tStatus l_status;
    // Called directly, the step reports the invalid value that initialize kept to itself. This
    // shows that the unset tag comes from a failed translation and not from a step that was
    // skipped.
    l_pChassis->initializePortCount(&l_status);
    EXPECT_EQ(l_status.code, kInvalidValue);
    l_pChassis->releaseCmcSession(&l_status);
}

TEST_F(CmcProperties, PortsBeyondAPositionsRangeDoNotSpillIntoTheNextTag) {
    // A family has 4096 positions, 0 to 0xFFF, before the next base tag begins, so 4097 ports are
    // one too many: 0xB201000 + 0x1000 is 0xB202000.
    m_chassis.ports.assign(4097, {});
    m_chassis.ports[0] = {1, 3};    // speed code 3: 2
    m_chassis.ports[4096] = {4, 1}; // width code 4: 16, would land on 0xB202000
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    // The 2 is port 0's own speed. Had port 4096 been published by plain addition, its width of 16
    // could stand here instead.
    EXPECT_EQ(qztest::longOf(l_pBag, 0xB202000), 2);
    // Position 4095 is still published, so the cut comes after the last position that fits and not
    // before it.
    EXPECT_EQ(qztest::longOf(l_pBag, 0xB201FFF), 1);
}

TEST_F(CmcProperties, FailedCountReadLeavesTheChassisWithoutItsCmcTags) {
    m_chassis.fans = {{"Fan 1", 1200}};
    start();
    // The chassis is made without being initialised, so that the fault can be put in place between
    // construction and the initialize call under test.
    qztest::tChassisPtr l_pChassis = make();
    // The fault hits every read of the fan count and leaves reads of other attributes alone, as
    // the match is on the attribute.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_GetAttributeU32",
                              -313135,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              sys::kCmcFanCount};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    tStatus l_status;
    l_pChassis->initialize(&l_status);
    // The failed read does not fail initialize. The chassis comes up as one without a CMC, and the
    // session is closed in spite of the error.
    EXPECT_EQ(l_status.code, 0);
    EXPECT_FALSE(l_pChassis->isCmcPresent());
    EXPECT_FALSE(qztest::boolOf(l_pChassis->getPropertyBag(), sys::kTagCmcPresent));
    EXPECT_EQ(openSessions(), 0u);
}

// One value read from the CMC and published: (kind, attribute, CMC value) -> host value.
struct tTranslation {
    // Handed on to publishIndexedAttribute, where it decides how the value is read and stored. In
    // the cases below kind 1 gives text, 2 an unsigned number, 3 a signed one, 4 and 5 a double
    // and 7 a boolean, while 6 is refused with E_FAIL.
    uint32_t kind;
    uint32_t attribute;
    const char* cmcValue; // machine-file value; null: the CMC lacks the attribute
    // The position of the case in the table is added to this, so cases with the same base do not
    // overwrite each other's values.
    uint32_t baseTag;
    int32_t code;          // of the publication
    const char* published; // what the bag holds, as text; null: nothing
};

// The letter in front carries the stored type, so that an unsigned 3, "u3", differs from a signed
// one, "l3". A value of the right size but the wrong type therefore fails the comparison.
std::string publishedText(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    if (a_pBag->HasProperty(a_tag) != S_OK) {
        return "(none)";
    }
    ULONG l_type = 0;
    a_pBag->GetPropertyType(a_tag, &l_type);
    switch (l_type) {
    case 1: {
        BOOL l_value = FALSE;
        a_pBag->GetBool(a_tag, &l_value);
        return l_value ? "true" : "false";
    }
    case 2: {
        LONG l_value = 0;
        a_pBag->GetLong(a_tag, &l_value);
        return "l" + std::to_string(l_value);
    }
    case 3: {
        ULONG l_value = 0;
        a_pBag->GetULong(a_tag, &l_value);
        return "u" + std::to_string(l_value);
    }
    case 4: {
        double l_value = 0;
        a_pBag->GetDouble(a_tag, &l_value);
        // NaN is unequal to itself as a double, but its text can be compared. Other doubles get
        // the six decimals of std::to_string, so 3.25 reads "d3.250000".
        return std::isnan(l_value) ? "NaN" : "d" + std::to_string(l_value);
    }
    case 6:
        return "s" + qztest::textOf(a_pBag, a_tag);
    default:
        return "?";
    }
}

TEST_F(CmcProperties, PublicationKindsAndTranslations) {
    constexpr int32_t kUnsupported = sys::kCmcAttributeNotSupported;
    // Rounding stays within 32 bits: 4294967295 gives 4294967290, since 4294967300 would not fit.
    // Attribute 0x20000007 is divided by 1000 and rounded up, but never below 1: 1001 gives 2 and
    // 0 gives 1. The tag matters too: 8 from 0x20000220 becomes 2147483648 under 0xB100000 but
    // stays 8 under 0x1063000. A lacking attribute may leave the tag unset with code 1 or with an
    // error, or stand for 0 or NaN, depending on the attribute.
    const std::vector<tTranslation> l_cases = {
        {1, 0x10100201, "\"Fan A\"", 0x1062000, 0, "sFan A"},
        {2, 0x20100202, "1234", 0x1063000, 0, "u1230"},
        {2, 0x20100202, "1235", 0x1063000, 0, "u1240"},
        {2, 0x20100202, "4294967295", 0x1063000, 0, "u4294967290"},
        {2, 0x2000021A, "4294967284", 0x1063000, 0, "u4294967280"},
        {2, 0x20100202, nullptr, 0x1063000, 1, "(none)"},
        {2, 0x20100407, nullptr, 0x1063000, 0, "u0"},
        {2, 0x20000261, nullptr, 0x1063000, 0, "u0"},
        {2, 0x20000220, "8", 0xB100000, 0, "u2147483648"},
        {2, 0x20000220, "8", 0x1063000, 0, "u8"},
        {2, 0x20000220, "3", 0xB100000, 0, "u3"},
        {2, 0x20000254, "16", 0x1063000, 0, "u1024"},
        {2, 0x20000408, "3", 0x1063000, 0, "u0"},
        {2, 0x20100406, "2", 0x1063000, 0, "u1200"},
        {2, 0x20100406, "7", 0x1063000, 0, "u0"},
        {2, 0x20000555, "77", 0x1063000, 0, "u77"},
        {3, 0x20000007, "1001", 0x1063000, 0, "l2"},
        {3, 0x20000007, "0", 0x1063000, 0, "l1"},
        {3, 0x20000107, "4294967295", 0x1063000, 0, "l4294968"},
        {3, 0x20100010, "3", 0x1063000, 0, "l3"},
        {3, 0x20100010, "4294967295", 0x1063000, 0, "l-1"},
        {3, 0x20100221, "4", 0x1063000, 0, "l-1"},
        {3, 0x20100415, nullptr, 0x1063000, 0, "l0"},
        {3, 0x20100416, nullptr, 0x1063000, kUnsupported, "(none)"},
        {4, 0x60100001, R"({"i64": -5})", 0x1063000, 0, "d-5.000000"},
        {5, 0x40100002, R"({"double": 21.5})", 0x1063000, 0, "d22.000000"},
        {5, 0x40100002, R"({"double": -21.5})", 0x1063000, 0, "d-22.000000"},
        {5, 0x40100102, R"({"double": 3.25})", 0x1063000, 0, "d3.250000"},
        {5, 0x4010040E, nullptr, 0x1063000, 0, "NaN"},
        {5, 0x40100411, nullptr, 0x1063000, 0, "NaN"},
        {5, 0x40100102, nullptr, 0x1063000, kUnsupported, "(none)"},
        {7, 0x20000701, "2", 0x1063000, 0, "true"},
        {6, 0x20000701, "2", 0x1063000, static_cast<int32_t>(E_FAIL), "(none)"}};
    // Each case reads an instance of its own (position + 1); the boolean reads instance 0,
    // and 0x20000261 reads as 0 only there.
    const auto l_instanceOf = [](const tTranslation& a_case, uint32_t a_position) {
        return a_case.attribute == 0x20000261 ? 0u : a_position + 1;
    };
    // The values go in before start, while cases with a null value are left out so that the CMC
    // really lacks their attribute.
    for (uint32_t l_position = 0; l_position < l_cases.size(); ++l_position) {
        const tTranslation& l_case = l_cases[l_position];
        if (l_case.cmcValue != nullptr) {
            // The boolean's value is placed at instance 0, yet the call below still passes
            // position + 1 for it. Its "true" therefore shows that the instance passed in is
            // ignored for that kind.
            const uint32_t l_instance = l_case.kind == 7 ? 0 : l_instanceOf(l_case, l_position);
            m_chassis.cmcAttributes[cmcKey(l_case.attribute, l_instance)] = l_case.cmcValue;
        }
    }
    start();
    qztest::tChassisPtr l_pChassis = make();
    IkzSysPropertyBag4* const l_pBag = bagOf(l_pChassis);
    for (uint32_t l_position = 0; l_position < l_cases.size(); ++l_position) {
        const tTranslation& l_case = l_cases[l_position];
        tStatus l_status;
        l_pChassis->publishIndexedAttribute(l_case.attribute, l_instanceOf(l_case, l_position),
                                            l_case.baseTag, l_position, l_case.kind, &l_status);
        EXPECT_EQ(l_status.code, l_case.code) << std::hex << l_case.attribute;
        EXPECT_EQ(publishedText(l_pBag, l_case.baseTag + l_position), l_case.published)
            << std::hex << l_case.attribute << " " << (l_case.cmcValue ? l_case.cmcValue : "-");
    }
    tStatus l_release;
    l_pChassis->releaseCmcSession(&l_release);
}

// A range publishes instances 0 to n - 1 whatever their presence; an instance the CMC lacks fails
// on its own, and the first error reaches the caller.
TEST_F(CmcProperties, RangeOfInstances) {
    m_chassis.fans = {{"Fan 1", 1200}, {"Fan 2", 1300, 0}};
    start();
    qztest::tChassisPtr l_pChassis = make();
    tStatus l_status;
    // Three instances are asked for where two are configured. Fan 2 is published though marked as
    // not present, unlike in the families by position; instance 2 fails and gives the status its
    // code.
    l_pChassis->publishIndexedRange(0x10100201, 0x1062000, 3, sys::kPublishText, &l_status);
    EXPECT_EQ(l_status.code, sys::kCmcAttributeNotSupported);
    EXPECT_EQ(qztest::textOf(bagOf(l_pChassis), 0x1062000), "Fan 1");
    EXPECT_EQ(qztest::textOf(bagOf(l_pChassis), 0x1062001), "Fan 2");
    EXPECT_FALSE(qztest::holds(bagOf(l_pChassis), 0x1062002));
    tStatus l_release;
    l_pChassis->releaseCmcSession(&l_release);
}

TEST_F(CmcProperties, FirmwareVersionOfACmcWithoutTheAttribute) {
    m_chassis.firmwareVersion.reset();
    start();
    qztest::tChassisPtr l_pChassis = initialized();
    // A missing version attribute is no error: the tag reads "1.0.0f0" all the same.
    EXPECT_EQ(qztest::textOf(bagOf(l_pChassis), sys::kTagFirmwareVersion), "1.0.0f0");
    // Any other failure is one.
    const tQzSimFault l_fault{
        qztest::kCmcLibrary, "QzCmcApi_GetAttributeString", -313135, kQzSimFaultEvery, 0, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    // The injected -313135 is not passed on as it is; the refresh reports E_FAIL. The fault is set
    // after initialisation, so this refresh alone meets it.
    EXPECT_EQ(refresh(l_pChassis, sys::kTagFirmwareVersion).code, static_cast<int32_t>(E_FAIL));
}

TEST_F(CmcProperties, FirmwareStatusAgainstTheCataloguesMinimum) {
    struct tCase {
        const char* model;
        const char* installed;
        uint32_t expected;
    };
    // For the 7682 the limit lies above 17.9.0f0 and no higher than 18.0.0f0, so the first case
    // gives 0x200 and the second 1. The 1092 gives 1 even at 0.0.0d1.
    for (const tCase& l_case :
         {tCase{"QZ PXIe-7682", "17.9.0f0", 0x200}, tCase{"QZ PXIe-7682", "18.0.0f0", 1},
          tCase{"QZ PXIe-1092", "0.0.0d1", 1}}) {
        m_chassis.model = l_case.model;
        m_chassis.firmwareVersion = l_case.installed;
        start();
        qztest::tChassisPtr l_pChassis = initialized();
        EXPECT_EQ(refresh(l_pChassis, sys::kTagFirmwareStatus).code, 0);
        EXPECT_EQ(qztest::ulongOf(bagOf(l_pChassis), sys::kTagFirmwareStatus), l_case.expected)
            << l_case.model << " " << l_case.installed;
        // The chassis has to go before the simulation under it is torn down. The framework runs
        // TearDown once more after the last round, so TearDown must stand being called twice in a
        // row.
        l_pChassis.reset();
        TearDown();
    }
}

TEST_F(CmcProperties, IndicatorTags) {
    struct tCase {
        uint32_t tag;
        uint32_t attribute;
        const char* value; // null: not supported
        int32_t expected;
    };
    // A value with no translation and an attribute that is not supported both give -1, and the
    // refresh still succeeds. For 0xB015000, 2 gives 0 and 512 gives 2, but 7 gives -1.
    const std::vector<tCase> l_cases = {
        {0xB015000, 0x20000851, "2", 0},     {0xB015000, 0x20000851, "512", 2},
        {0xB015000, 0x20000851, "7", -1},    {0xB015000, 0x20000851, nullptr, -1},
        {0xB016000, 0x20000853, "65536", 0}, {0xB016000, 0x20000853, "2", 1},
        {0xB016000, 0x20000853, "1", -1},    {0xB017000, 0x20000856, "9", 1},
        {0xB017000, 0x20000856, "0", 0},     {0xB017000, 0x20000856, nullptr, -1}};
    for (const tCase& l_case : l_cases) {
        if (l_case.value != nullptr) {
            m_chassis.cmcAttributes[cmcKey(l_case.attribute)] = l_case.value;
        } else {
            // m_chassis outlives the rounds, so a value set by an earlier case must be erased or
            // the null case would read it.
            m_chassis.cmcAttributes.erase(cmcKey(l_case.attribute));
        }
        start();
        qztest::tChassisPtr l_pChassis = make();
        tStatus l_status;
        l_pChassis->refreshProperty(l_case.tag, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(qztest::longOf(bagOf(l_pChassis), l_case.tag), l_case.expected)
            << std::hex << l_case.attribute << " " << (l_case.value ? l_case.value : "-");
        l_pChassis->releaseCmcSession(&l_status);
        l_pChassis.reset();
        TearDown();
    }
}

TEST_F(CmcProperties, IndicatorStateDetail) {
    // The cast gives the list one element type; a bare nullptr next to string literals would not
    // compile here.
    for (const char* l_detail : {"2", "1", static_cast<const char*>(nullptr)}) {
        m_chassis.cmcAttributes[cmcKey(0x20000851)] = "256";
        if (l_detail != nullptr) {
            m_chassis.cmcAttributes[cmcKey(0x20000858)] = l_detail;
        } else {
            m_chassis.cmcAttributes.erase(cmcKey(0x20000858));
        }
        start();
        qztest::tChassisPtr l_pChassis = make();
        tStatus l_status;
        l_pChassis->refreshProperty(0xB015000, &l_status);
        // State 256 alone gives 1. A detail of "2" turns it into 3, while a detail of "1" and a
        // missing detail both leave it at 1.
        EXPECT_EQ(qztest::longOf(bagOf(l_pChassis), 0xB015000),
                  l_detail != nullptr && std::string(l_detail) == "2" ? 3 : 1);
        l_pChassis->releaseCmcSession(&l_status);
        l_pChassis.reset();
        TearDown();
    }
}

} // namespace
