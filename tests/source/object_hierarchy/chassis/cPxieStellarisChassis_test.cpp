// The Stellaris chassis over the simulated CMC: the network ports its driver description gives,
// the network tags and the two controller settings, the rules of host names and addresses, and
// what a write of them makes reach the controller, in one batch.
#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"
#include "tests/support/ComRef.h"

#include "source/object_hierarchy/chassis/cPxieStellarisChassis.h"

#include "kzcom/CkzDynamicPropertyBag.h"
#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::jsonDouble;
using qztest::jsonQuoted;
using qztest::jsonU32;
using sys::cPxieStellarisChassis;

// Cast because tStatus::code is signed: with its top bit set the value is negative there, and
// comparing it unsigned would mix signs.
constexpr int32_t kInvalidValue = static_cast<int32_t>(0x8004037Fu);
constexpr int32_t kNotSupported = -313116;

using tBag = qztest::ComRef<IkzSysPropertyBag4>;
using tStellarisPtr = std::unique_ptr<cPxieStellarisChassis, qztest::tUninitializeAndDeleteChassis>;

// The controller's network values.
std::map<std::string, std::string> networkAttributes() {
    return {{qztest::cmcKey(0x10200300), jsonQuoted("stellaris-5")},
            {qztest::cmcKey(0x10000308), jsonQuoted("00:80:2F:11:22:33")},
            {qztest::cmcKey(0x20200303), jsonU32(0)},
            {qztest::cmcKey(0x10200302), jsonQuoted("10.0.0.5")},
            {qztest::cmcKey(0x10000301), jsonQuoted("192.168.1.50")},
            {qztest::cmcKey(0x10200304), jsonQuoted("255.255.255.0")},
            {qztest::cmcKey(0x10200305), jsonQuoted("10.0.0.1")},
            {qztest::cmcKey(0x10200306), jsonQuoted("10.0.0.2")},
            {qztest::cmcKey(0x10200307), jsonQuoted("10.0.0.3")},
            {qztest::cmcKey(0x2000030E), jsonU32(1)},
            {qztest::cmcKey(0x20000211), jsonU32(1)},
            {qztest::cmcKey(0x20100204), jsonU32(7)},
            {qztest::cmcKey(0x1000050A), jsonQuoted("controller 3")}};
}

// Tests change m_chassis, m_descriptions or m_networkPorts first, then call start() to build the
// machine from them, then makeStellaris(). A change to those members after start() does not belong
// to that order; later changes go through the simulator's own calls.
class StellarisChassis : public qztest::CmcChassisFixture {
protected:
    // Family 3 is the one this class's factory takes, and one network port turns the network tags
    // on, so the default machine is a complete chassis and each test takes away only what it is
    // about.
    StellarisChassis() {
        m_chassis.item = "chassis5";
        m_chassis.model = "QZ PXIe-1085";
        m_chassis.chassisNumber = 5;
        m_chassis.cmcAttributes = networkAttributes();
        m_descriptions.family = 3;
        m_networkPorts = 1;
    }

    // Hides the base's start, so a test cannot pass descriptions as an argument here; it sets
    // m_descriptions instead.
    void start() { CmcChassisFixture::start(m_descriptions); }
    // The chassis goes before the cache it uses.
    void TearDown() override {
        m_pStellaris.reset();
        CmcChassisFixture::TearDown();
    }

    // Constructed and initialised on the test's thread; the status of initialize.
    int32_t makeStellaris() {
        tStatus l_status;
        // The constructor's status is checked before the same object is handed to initialize, so a
        // failure is put down to the right step.
        m_pStellaris.reset(new cPxieStellarisChassis(m_pCache.get(), item(), &l_status));
        EXPECT_EQ(l_status.code, 0);
        m_pStellaris->initialize(&l_status);
        // Runs after a failed initialize too. It takes no status, so the code returned below is
        // still the one initialize left.
        m_pStellaris->setBuilt();
        return l_status.code;
    }
    IkzSysPropertyBag4* bag() const { return m_pStellaris->getPropertyBag(); }

    // Uses the call for a list of tags, which releases the controller session by itself. The
    // single refreshProperty does not, and a test that calls it directly has to follow it with
    // releaseCmcSession.
    int32_t refresh(uint32_t a_tag) {
        tStatus l_status;
        m_pStellaris->refreshProperties({a_tag}, &l_status);
        return l_status.code;
    }
    // Starts from an empty set, so the result is what the chassis and its bases add together;
    // 0x1075000, for example, comes from a base.
    std::set<uint32_t> dynamicTags() {
        std::set<uint32_t> l_tags;
        tStatus l_status;
        m_pStellaris->addDynamicPropertyTags(l_tags, &l_status);
        EXPECT_EQ(l_status.code, 0);
        return l_tags;
    }

    // The host's two steps; the apply's status, none when validation refused.
    std::optional<int32_t> write(IkzSysPropertyBag4* a_pWritten, int32_t* a_pValidated = nullptr) {
        // setProperties validates and fills the list of accepted tags; applyProperties then works
        // from that same list and the same bag, so the two calls cannot be swapped or given
        // different bags. No refusal in these tests carries a message, hence the check for an
        // empty one.
        std::vector<uint32_t> l_accepted;
        std::u16string l_message;
        tStatus l_validate;
        m_pStellaris->setProperties(a_pWritten, l_accepted, l_message, &l_validate);
        EXPECT_EQ(l_message, u"");
        if (a_pValidated != nullptr) {
            *a_pValidated = l_validate.code;
        }
        // An empty optional means that apply never ran, which a test can tell apart from an apply
        // that ran and returned 0.
        if (l_validate.isError()) {
            return std::nullopt;
        }
        bool l_flag = false;
        tStatus l_apply;
        m_pStellaris->applyProperties(a_pWritten, l_accepted, l_flag, &l_apply);
        return l_apply.code;
    }

    std::string ownText(uint32_t a_tag) const { return qztest::textOf(bag(), a_tag); }

    qztest::tChassisDescriptions m_descriptions;
    tStellarisPtr m_pStellaris;
};

// A written bag: the values, of which only a_marked count as written.
struct tWritten {
    // Values and marks are kept apart so that a case can hand over a bag that holds a value
    // without having written it. With the mode 1 under 0xD105000 but only 0xB10C000 marked, the
    // chassis can consult the mode although it must not write it.
    std::map<uint32_t, std::string> texts;
    std::map<uint32_t, uint32_t> numbers;
    std::set<uint32_t> marked;

    // A new bag, the caller's reference.
    IkzSysPropertyBag4* make() const {
        tStatus l_status;
        IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
        for (const auto& [l_tag, l_text] : texts) {
            sys::setHostStringProperty(l_pBag, l_tag, l_text.c_str(), &l_status);
        }
        for (const auto& [l_tag, l_value] : numbers) {
            sys::setHostULongProperty(l_pBag, l_tag, l_value, &l_status);
        }
        EXPECT_EQ(l_status.code, 0);
        // Has to stand between the setters and the marks: it wipes whatever marks the setters
        // left, so that the modified tags are exactly those in marked. Done last, it would wipe
        // those as well.
        EXPECT_EQ(l_pBag->ClearModifiedTags(), S_OK);
        for (const uint32_t l_tag : marked) {
            EXPECT_EQ(l_pBag->MarkModified(l_tag), S_OK);
        }
        // The callers put the pointer straight into a tBag, which then owns the reference; a
        // caller that does not must release it.
        return l_pBag;
    }
};

TEST_F(StellarisChassis, FactoryTakesPxiExpressItemsOfFamilyThree) {
    struct tCase {
        int32_t family;
        uint32_t flags;
        bool reachable;
        bool taken;
    };
    // Family 2, which the Cypress factory takes, is refused here, so an item cannot end up with
    // both classes. As there, the flags are a mask (0x22 passes, 0x01 does not) and the controller
    // must answer.
    for (const tCase& l_case :
         {tCase{3, 0x02, true, true}, tCase{3, 0x22, true, true}, tCase{2, 0x02, true, false},
          tCase{4, 0x02, true, false}, tCase{3, 0x01, true, false}, tCase{3, 0x02, false, false}}) {
        m_descriptions.family = l_case.family;
        start();
        if (!l_case.reachable) {
            ASSERT_EQ(qzsim_removeItem(qztest::kCmcLibrary, m_chassis.descriptor().c_str()),
                      kQzSimOk);
        }
        tStatus l_status;
        std::unique_ptr<sys::iObject> l_pObject(
            cPxieStellarisChassis::create(m_pCache.get(), item(), l_case.flags, &l_status));
        // A null object casts to null, so this one comparison covers both a refusal and an object
        // of the wrong class.
        EXPECT_EQ(dynamic_cast<cPxieStellarisChassis*>(l_pObject.get()) != nullptr, l_case.taken)
            << l_case.family << " " << l_case.flags;
        EXPECT_EQ(l_status.code, l_case.taken ? 0 : tStatus::kResourceNotFound);
        l_pObject.reset();
        EXPECT_EQ(openSessions(), 0u);
        TearDown();
    }
}

// A name has 1 to 16 characters, letters, digits and hyphens only, begins with a letter and does
// not end with a hyphen. The sixteen letters up to p pass and the seventeen up to q do not. The
// rule is a static function, so no machine is started.
TEST(StellarisRules, HostNames) {
    // Some literals are split before the letter c because a hex escape takes in each hex digit
    // that follows: written in one piece, \x01c would be the single byte 0x1C and the case would
    // test something else.
    const std::pair<const char*, bool> l_cases[] = {
        {"a", true},
        {"A1", true},
        {"lab-chassis-01", true},
        {"abcdefghijklmnop", true},
        {"", false},
        {"abcdefghijklmnopq", false},
        {"1abc", false},
        {"abc-", false},
        {"-abc", false},
        {"my host", false},
        {"name.local", false},
        {"a_b", false},
        // Control bytes, DEL and non-ASCII bytes are no part of a host name.
        {"ab\x01"
         "c",
         false},
        {"ab\tc", false},
        {"ab\x7f"
         "c",
         false},
        {"h\xc3\xa9llo", false},
        {"abc\xc3\xa9", false},
    };
    for (const auto& [l_name, l_valid] : l_cases) {
        EXPECT_EQ(cPxieStellarisChassis::isValidHostName(l_name), l_valid) << l_name;
    }
}

TEST(StellarisRules, Addresses) {
    const uint32_t l_address = sys::kTagNetworkAddress;
    const uint32_t l_mask = sys::kTagNetworkSubnetMask;
    const struct {
        uint32_t tag;
        const char* text;
        bool valid;
    } l_cases[] = {
        {l_address, "10.0.0.1", true},
        {l_mask, "10.0.0.1", true},
        {sys::kTagNetworkGateway, "10.0.0.1", true},
        {sys::kTagNetworkPrimaryDns, "10.0.0.1", true},
        {sys::kTagNetworkSecondaryDns, "10.0.0.1", true},
        {l_address, "1.0.0.0", true},
        {l_address, "255.255.255.254", true},
        {l_address, "0.1.2.3", false},
        {l_address, "10.0.0.255", false},
        {l_mask, "10.0.0.255", true},
        {l_mask, "255.255.255.255", true},
        {l_address, "10.0.0", false},
        {l_address, "10.0.0.1.5", false},
        {l_address, "256.0.0.1", false},
        {l_address, "10.256.0.1", false},
        {l_address, "1000.0.0.1", false},
        // Only the dotted form itself: nothing before, between or after.
        {l_address, "10.0.0.1junk", false},
        {l_address, "10.0.0.1 ", false},
        {l_address, " 10.0.0.1", false},
        {l_address, "10. 0.0.1", false},
        {l_address, "+10.0.0.1", false},
        {l_address, "-4294967295.0.0.1", false},
        {l_address, "010.0.0.1", false},
        {l_address, "10.0.0.01", false},
        {l_address, "10..0.1", false},
        {l_address, "10.0.0.", false},
        {l_address, "", false},
        {l_address, "0x0A.0.0.1", false},
    };
    for (const auto& l_case : l_cases) {
        EXPECT_EQ(cPxieStellarisChassis::isValidAddress(l_case.tag, l_case.text), l_case.valid)
            << std::hex << l_case.tag << " " << l_case.text;
    }
}

// What the driver description says about the network ports.
struct tPortsCase {
    const char* name;
    bool description;
    // No value means that the description exists but lacks the entry, which is not the same as 0
    // ports; without a description the field says nothing.
    std::optional<uint32_t> ports;
    // The status expected from initialize. When it is not 0 the test stops after the session
    // check, so the category of such a case is never compared.
    int32_t initialized;
    uint32_t category;
};

class StellarisPorts : public StellarisChassis, public ::testing::WithParamInterface<tPortsCase> {};

// The descriptions are altered before start(), since the machine is built from them there. The
// session count comes ahead of the early return so that it holds for the failing case as well.
TEST_P(StellarisPorts, FollowTheDriverDescription) {
    const tPortsCase& l_case = GetParam();
    m_descriptions.driverDescription = l_case.description;
    m_networkPorts = l_case.ports;
    start();
    EXPECT_EQ(makeStellaris(), l_case.initialized);
    EXPECT_EQ(openSessions(), 0u) << "initialize releases the session, also after a failure";
    if (l_case.initialized != 0) {
        return;
    }
    // The category carries the answer about ports: 2 without a network, and 2 with the bit
    // 0x100000 added, 0x100002, with one. The checks below derive from it which tags to expect.
    EXPECT_EQ(qztest::ulongOf(bag(), 0xB007000), l_case.category);
    EXPECT_EQ(ownText(0x1074000), "controller 3");
    // The network tags stand or fall together: all of them are listed as dynamic with a port and
    // none without.
    const std::set<uint32_t> l_network = {0xD111000, 0xD104000, 0x1025000, 0xD105000, 0xD106000,
                                          0xD107000, 0xD109000, 0xD10A000, 0xD10B000, 0xB10C000};
    const std::set<uint32_t> l_tags = dynamicTags();
    for (const uint32_t l_tag : l_network) {
        EXPECT_EQ(l_tags.count(l_tag), l_case.category == 0x100002 ? 1u : 0u) << std::hex << l_tag;
    }
    // The two controller settings do not depend on ports. Whether they are listed is found out by
    // asking the controller, which opens a session that must be closed again when
    // addDynamicPropertyTags returns.
    EXPECT_EQ(l_tags.count(0xB100000), 1u);
    EXPECT_EQ(l_tags.count(0xB101000), 1u);
    EXPECT_EQ(l_tags.count(0x1075000), 1u) << "the CMC chassis' own";
    EXPECT_EQ(openSessions(), 0u) << "the probe of the settings is a request of its own";
    EXPECT_EQ(m_pStellaris->hasNetworkPorts(), l_case.category == 0x100002);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// tPortsCase. Without it a failure would print the raw bytes of the parameter.
void PrintTo(const tPortsCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

// Zero ports and no description at all end alike, with category 2 and status 0; only a description
// without the entry makes initialize fail, with -313322. The names become part of the test names,
// so they must be unique and contain no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StellarisPorts,
    ::testing::Values(tPortsCase{"OnePort", true, 1, 0, 0x100002},
                      tPortsCase{"NoPorts", true, 0, 0, 2},
                      // No description: nothing known of ports.
                      tPortsCase{"NoDescription", false, std::nullopt, 0, 2},
                      // A description that does not say is a description in error.
                      tPortsCase{"NoKey", true, std::nullopt, -313322, 0}),
    [](const ::testing::TestParamInfo<tPortsCase>& a_info) { return a_info.param.name; });

TEST_F(StellarisChassis, PublishesTheNetworkFromTheController) {
    start();
    ASSERT_EQ(makeStellaris(), 0);
    for (const uint32_t l_tag : {0x1025000u, 0xD104000u, 0xD105000u, 0xD106000u, 0xD107000u,
                                 0xD109000u, 0xD10A000u, 0xD10B000u, 0xB10C000u, 0xD111000u}) {
        EXPECT_EQ(refresh(l_tag), 0) << std::hex << l_tag;
    }
    EXPECT_EQ(ownText(0x1025000), "stellaris-5");
    EXPECT_EQ(ownText(0xD104000), "00:80:2F:11:22:33");
    // The mode is translated, not copied: the controller's 0 in 0x20200303 is shown as 8, and its
    // 1 as 1, as checked at the end of this test.
    EXPECT_EQ(qztest::ulongOf(bag(), 0xD105000), 8u);
    EXPECT_EQ(qztest::ulongOf(bag(), 0xD106000), 9u);
    EXPECT_EQ(ownText(0xD107000), "192.168.1.50") << "the network's address";
    EXPECT_EQ(ownText(0xD109000), "255.255.255.0");
    EXPECT_EQ(ownText(0xD10A000), "10.0.0.1");
    EXPECT_EQ(ownText(0xD10B000), "10.0.0.2");
    EXPECT_EQ(ownText(0xB10C000), "10.0.0.3");
    EXPECT_EQ(qztest::ulongOf(bag(), 0xD111000), 4u);
    EXPECT_EQ(openSessions(), 0u);

    const uint32_t l_static = 1;
    ASSERT_EQ(qzsim_setAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(), "0x20200303",
                                 kQzSimU32, &l_static, sizeof l_static),
              kQzSimOk);
    EXPECT_EQ(refresh(0xD107000), 0);
    EXPECT_EQ(ownText(0xD107000), "10.0.0.5") << "the user's address";
    EXPECT_EQ(refresh(0xD105000), 0);
    EXPECT_EQ(qztest::ulongOf(bag(), 0xD105000), 1u);
}

// The two controller settings: the controller's value of 0x20000211 and what a host value
// writes.
TEST_F(StellarisChassis, ControllerSettingsTranslate) {
    start();
    ASSERT_EQ(makeStellaris(), 0);
    // Reading maps 1 to 2 and any other tried value to 1: the 5 shows that an unknown number is
    // treated like 0 and is not passed on.
    for (const auto& [l_controller, l_host] :
         std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {0, 1}, {5, 1}}) {
        ASSERT_EQ(qzsim_setAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(),
                                     "0x20000211", kQzSimU32, &l_controller, sizeof l_controller),
                  kQzSimOk);
        EXPECT_EQ(refresh(0xB100000), 0);
        EXPECT_EQ(qztest::ulongOf(bag(), 0xB100000), l_host) << l_controller;
    }
    // This setting is passed through without translation, the 7 of attribute 0x20100204 arriving
    // as 7.
    EXPECT_EQ(refresh(0xB101000), 0);
    EXPECT_EQ(qztest::ulongOf(bag(), 0xB101000), 7u);

    // The way back is just as tolerant: only 2 writes 1, and 3 writes 0 just as 1 does.
    for (const auto& [l_host, l_controller] :
         std::vector<std::pair<uint32_t, const char*>>{{2, "1"}, {1, "0"}, {3, "0"}}) {
        // The simulator keeps its log of writes as an attribute that grows, so it is removed
        // before each turn; otherwise the second turn would compare two lines with one.
        qzsim_removeAttribute(qztest::kCmcLibrary, m_chassis.descriptor().c_str(), "writeLog");
        const tBag l_written(tWritten{{}, {{0xB100000, l_host}}, {0xB100000}}.make());
        EXPECT_EQ(write(l_written.get()), 0);
        EXPECT_EQ(writeLog(), std::string("0x20000211:0=") + l_controller + "\n") << l_host;
    }
    EXPECT_EQ(calls("QzCmcApi_StartBatchUpdate"), 0u) << "written at once";
}

TEST_F(StellarisChassis, AControllerWithoutTheSettingsDoesNotListThem) {
    // Erased before start(), which builds the controller from this map. None of the three is
    // needed for initialize to succeed; a missing 0x1000050A only leaves 0x1074000 empty.
    m_chassis.cmcAttributes.erase(qztest::cmcKey(0x20000211));
    m_chassis.cmcAttributes.erase(qztest::cmcKey(0x20100204));
    m_chassis.cmcAttributes.erase(qztest::cmcKey(0x1000050A));
    start();
    ASSERT_EQ(makeStellaris(), 0);
    EXPECT_EQ(ownText(0x1074000), "");
    const std::set<uint32_t> l_tags = dynamicTags();
    EXPECT_EQ(l_tags.count(0xB100000), 0u);
    EXPECT_EQ(l_tags.count(0xB101000), 0u);
    EXPECT_EQ(l_tags.count(0x1025000), 1u);
    // The same absence has two answers. A list from which nothing could be refreshed is an error,
    // while the single refreshProperty below returns 1, which is not a failure, and neither puts a
    // value in the bag.
    EXPECT_EQ(refresh(0xB100000), static_cast<int32_t>(0x80040371u))
        << "not available, and nothing else was refreshed";
    EXPECT_FALSE(qztest::holds(bag(), 0xB100000));
    tStatus l_status;
    m_pStellaris->refreshProperty(0xB101000, &l_status);
    EXPECT_EQ(l_status.code, 1);
    // refreshProperty was called outside refreshProperties, so the session it used has to be
    // released here by hand.
    m_pStellaris->releaseCmcSession(&l_status);
}

// A temperature of exactly 200.0 is no reading.
TEST_F(StellarisChassis, TwoHundredDegreesIsNoReading) {
    // The sensors fill consecutive tags from 0x1067000. 199.99 just misses the special value and
    // must stay as it is, and the third sensor, with 0 in its last field, must leave no tag at
    // all.
    m_chassis.temperatureSensors = {{"Inlet", 200.0}, {"Outlet", 199.99}, {"Absent", 200.0, 0}};
    start();
    ASSERT_EQ(makeStellaris(), 0);
    EXPECT_EQ(refresh(0x1067000), 0);
    double l_value = 0;
    // The tag is present and holds NaN, so the read succeeds; a reader has to test the value and
    // not just the result. isnan is needed because NaN compares unequal even to itself.
    ASSERT_EQ(bag()->GetDouble(0x1067000, &l_value), S_OK);
    EXPECT_TRUE(std::isnan(l_value));
    ASSERT_EQ(bag()->GetDouble(0x1067001, &l_value), S_OK);
    EXPECT_EQ(l_value, 199.99);
    EXPECT_FALSE(qztest::holds(bag(), 0x1067002));
    EXPECT_EQ(refresh(0x102E000), 0);
    ASSERT_EQ(bag()->GetDouble(0x102E000, &l_value), S_OK);
    EXPECT_EQ(l_value, 200.0) << "only the one family";
}

// A write of network tags: what the bag holds and marks, what reaches the controller (one
// batch, in order) and what the chassis' own bag then shows.
struct tWriteCase {
    const char* name;
    tWritten written;
    // The complete expected log, order included; an empty text means that nothing may reach the
    // controller.
    std::string log;
    // Own texts after the write.
    std::map<uint32_t, std::string> shown;
};

// Each case runs the full path from refresh through validation and apply, so the parameter carries
// only the written bag and the two outcomes, the log and the shown texts.
class StellarisWrites : public StellarisChassis,
                        public ::testing::WithParamInterface<tWriteCase> {};

void PrintTo(const tWriteCase& a_case, std::ostream* a_pStream) {
    *a_pStream << a_case.name;
}

TEST_P(StellarisWrites, ReachTheControllerInOneBatch) {
    const tWriteCase& l_case = GetParam();
    start();
    ASSERT_EQ(makeStellaris(), 0);
    for (const uint32_t l_tag : {0x1025000u, 0xD107000u, 0xD109000u, 0xB10C000u}) {
        ASSERT_EQ(refresh(l_tag), 0);
    }
    const tBag l_written(l_case.written.make());
    EXPECT_EQ(write(l_written.get()), 0);
    EXPECT_EQ(writeLog(), l_case.log);
    // At most one and not exactly one, because in some cases nothing is left to write.
    EXPECT_LE(calls("QzCmcApi_CommitBatchUpdate"), 1u);
    for (const auto& [l_tag, l_text] : l_case.shown) {
        EXPECT_EQ(ownText(l_tag), l_text) << std::hex << l_tag;
    }
    EXPECT_EQ(openSessions(), 0u);
}

// The map sorts 0xB10C000 ahead of the other tags, yet its line, 0x10200307, comes last in the log
// below. The order of the writes is therefore the chassis' own and not that of the tags.
const std::map<uint32_t, std::string> kAddresses = {{0xD107000, "10.1.0.7"},
                                                    {0xD109000, "255.255.0.0"},
                                                    {0xD10A000, "10.1.0.1"},
                                                    {0xD10B000, "10.1.0.2"},
                                                    {0xB10C000, "10.1.0.3"}};
const char kAddressLog[] = "0x10200302:0=10.1.0.7\n0x10200304:0=255.255.0.0\n"
                           "0x10200305:0=10.1.0.1\n0x10200306:0=10.1.0.2\n0x10200307:0=10.1.0.3\n";

// Takes the map by value, so the shared kAddresses stays without a host name for the cases that
// must not write one.
std::map<uint32_t, std::string> withHostName(std::map<uint32_t, std::string> a_texts) {
    a_texts[0x1025000] = "rack-7";
    return a_texts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StellarisWrites,
    ::testing::Values(
        // The addresses follow the mode that makes them the user's, in their own order.
        tWriteCase{"StaticWithAddresses",
                   {withHostName(kAddresses),
                    {{0xD105000, 1}},
                    {0x1025000, 0xD105000, 0xD107000, 0xD109000, 0xD10A000, 0xD10B000, 0xB10C000}},
                   std::string("0x10200300:0=rack-7\n0x20200303:0=1\n") + kAddressLog,
                   withHostName(kAddresses)},
        // Mode 1 alone writes the addresses the bag holds.
        tWriteCase{"StaticAlone",
                   {kAddresses, {{0xD105000, 1}}, {0xD105000}},
                   std::string("0x20200303:0=1\n") + kAddressLog,
                   kAddresses},
        tWriteCase{"StaticAloneWithoutAddresses",
                   {{}, {{0xD105000, 1}}, {0xD105000}},
                   "0x20200303:0=1\n",
                   {{0xD107000, "192.168.1.50"}}},
        // Another mode: the addresses are the network's; neither written nor shown.
        tWriteCase{"NetworkWithAnAddress",
                   {kAddresses, {{0xD105000, 8}}, {0xD105000, 0xD107000}},
                   "0x20200303:0=0\n",
                   {{0xD107000, "192.168.1.50"}}},
        tWriteCase{"AnAddressUnderTheNetworkMode",
                   {kAddresses, {{0xD105000, 8}}, {0xD107000}},
                   "",
                   {{0xD107000, "192.168.1.50"}, {0xD109000, "255.255.255.0"}}},
        tWriteCase{"AnAddressWithoutAMode",
                   {kAddresses, {}, {0xD107000}},
                   "",
                   {{0xD107000, "192.168.1.50"}}},
        tWriteCase{"AnAddressUnderTheStaticMode",
                   {kAddresses, {{0xD105000, 1}}, {0xB10C000}},
                   "0x10200307:0=10.1.0.3\n",
                   {{0xB10C000, "10.1.0.3"}, {0xD107000, "192.168.1.50"}}}),
    [](const ::testing::TestParamInfo<tWriteCase>& a_info) { return a_info.param.name; });

// A setter that fails reverts the batch: nothing reaches the controller, nothing is shown.
TEST_F(StellarisChassis, AFailedSetterRevertsTheBatch) {
    start();
    ASSERT_EQ(makeStellaris(), 0);
    ASSERT_EQ(refresh(0xD109000), 0);
    // The second text write fails, not the first, so one address has already been accepted into
    // the batch when the error comes. The empty log then shows that this earlier write was
    // discarded too.
    const tQzSimFault l_fault{
        qztest::kCmcLibrary, "QzCmcApi_SetAttributeString", -313140, kQzSimFaultNth, 2, 0, 0, 0};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    const tBag l_written(
        tWritten{kAddresses, {{0xD105000, 1}}, {0xD105000, 0xD107000, 0xD109000}}.make());
    // The setter's own code must reach the caller; the revert that follows the failure may not
    // replace it.
    EXPECT_EQ(write(l_written.get()), -313140);
    EXPECT_EQ(writeLog(), "");
    EXPECT_EQ(calls("QzCmcApi_RevertBatchUpdate"), 1u);
    EXPECT_EQ(calls("QzCmcApi_CommitBatchUpdate"), 0u);
    EXPECT_EQ(ownText(0xD109000), "255.255.255.0");
    EXPECT_EQ(openSessions(), 0u);
}

// Refused values replace whatever the status held; the mode takes any number.
TEST_F(StellarisChassis, RefusedValuesReplaceTheStatus) {
    start();
    ASSERT_EQ(makeStellaris(), 0);
    const struct {
        uint32_t tag;
        const char* text;
    } l_cases[] = {{0x1025000, "1abc"}, {0xD107000, "10.0.0.1junk"}, {0xD109000, "10.0.0"}};
    for (const auto& l_case : l_cases) {
        const tBag l_written(tWritten{{{l_case.tag, l_case.text}}, {}, {l_case.tag}}.make());
        tStatus l_status;
        // Starts with a warning in the status. The refusal must overwrite it: if validateProperty
        // kept the code it found, the caller would see 5 and take the value as accepted.
        l_status.setCode(5, "test", "warning", 1);
        std::u16string l_message;
        m_pStellaris->validateProperty(l_written.get(), l_case.tag, l_message, &l_status);
        EXPECT_EQ(l_status.code, kInvalidValue) << l_case.text;
        EXPECT_EQ(l_message, u"");
    }
    // A host name given as a number is no host name.
    const tBag l_number(tWritten{{}, {{0x1025000, 7}}, {0x1025000}}.make());
    int32_t l_validated = 0;
    // Validation refuses the wrong type, so apply is not reached and the optional stays empty; the
    // code comes back through the second argument.
    EXPECT_EQ(write(l_number.get(), &l_validated), std::nullopt);
    EXPECT_EQ(l_validated, kInvalidValue);
    // 77 passes validation and is written as 0, like each mode other than 1 tried here. The log
    // holds this one line, so none of the refused values above left a trace.
    const tBag l_mode(tWritten{{}, {{0xD105000, 77}}, {0xD105000}}.make());
    EXPECT_EQ(write(l_mode.get()), 0);
    EXPECT_EQ(writeLog(), "0x20200303:0=0\n");
}

// Without network ports nothing of the network is written or shown; other tags are committed
// as on any chassis.
TEST_F(StellarisChassis, WithoutPortsOnlyTheNetworkIsLeftOut) {
    // Set before start(), so that initialize finds no ports and the network tags are off for the
    // life of this chassis.
    m_networkPorts = 0;
    start();
    ASSERT_EQ(makeStellaris(), 0);
    const tBag l_written(tWritten{
        withHostName(kAddresses),
        {{0xD105000, 1}, {0xB101000, 9}},
        {0x1025000, 0xD105000, 0xD107000,
         0xB101000}}.make());
    // The marked network tags are passed over without an error, and 0xB101000 from the same bag
    // still goes through: one write may mix both kinds, and its status 0 does not mean that each
    // tag was written.
    EXPECT_EQ(write(l_written.get()), 0);
    EXPECT_EQ(writeLog(), "0x20100204:0=9\n");
    // The skipped tags must not appear in the chassis' own bag either, or a host would be shown
    // network settings that the chassis does not have.
    EXPECT_FALSE(qztest::holds(bag(), 0x1025000));
    EXPECT_FALSE(qztest::holds(bag(), 0xD105000));
    EXPECT_FALSE(qztest::holds(bag(), 0xD107000));
    EXPECT_EQ(qztest::ulongOf(bag(), 0xB101000), 9u);

    // The chassis number is the chassis base's, with or without a network.
    const tBag l_number(tWritten{{}, {{0xB004000, 9}}, {0xB004000}}.make());
    bool l_flag = true;
    tStatus l_status;
    // Commits the one tag directly, without the validate and apply steps of write(), to reach the
    // base's handling of the chassis number from this class.
    m_pStellaris->commitProperty(l_number.get(), 0xB004000, l_flag, &l_status);
    EXPECT_EQ(l_status.code, 0);
    uint32_t l_attribute = 0;
    uint32_t l_size = sizeof l_attribute;
    // Read back from the configuration library's item and not from the chassis' bag: the number is
    // stored there, in attribute 260, and not in the controller that takes the other settings.
    ASSERT_EQ(qzsim_getAttribute(qztest::kCfgApiLibrary, m_chassis.item.c_str(), "260", nullptr,
                                 &l_attribute, &l_size),
              kQzSimOk);
    EXPECT_EQ(l_attribute, 9u);
}

} // namespace
