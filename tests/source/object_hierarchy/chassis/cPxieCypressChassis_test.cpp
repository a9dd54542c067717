// The Cypress chassis: which items its factory takes, and the assembly part number of its
// initialize.
#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"

#include "source/object_hierarchy/hardwareRegistrations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;

class CypressChassis : public qztest::CmcChassisFixture {};

TEST_F(CypressChassis, FactoryTakesPxiExpressItemsOfFamilyTwo) {
    // All three conditions must hold: family 2, bit 0x02 in the flags and a controller that
    // answers. The flags are tested as a mask, so 0x22 is taken as well as 0x02, while 0x01 is
    // refused although the family fits.
    struct tCase {
        int32_t family;
        uint32_t flags;
        bool reachable;
        bool taken;
    };
    const std::vector<tCase> l_cases = {{2, 0x02, true, true},  {2, 0x22, true, true},
                                        {3, 0x02, true, false}, {4, 0x02, true, false},
                                        {0, 0x02, true, false}, {2, 0x01, true, false},
                                        {2, 0x02, false, false}};
    for (const tCase& l_case : l_cases) {
        start({l_case.family});
        if (!l_case.reachable) {
            ASSERT_EQ(qzsim_removeItem(qztest::kCmcLibrary, m_chassis.descriptor().c_str()),
                      kQzSimOk);
        }
        tStatus l_status;
        std::unique_ptr<sys::iObject> l_pObject(
            sys::cPxieCypressChassis::create(m_pCache.get(), item(), l_case.flags, &l_status));
        EXPECT_EQ(l_pObject != nullptr, l_case.taken) << l_case.family << " " << l_case.flags;
        // An unreachable controller gives the same kResourceNotFound as a wrong family or wrong
        // flags.
        EXPECT_EQ(l_status.code, l_case.taken ? 0 : tStatus::kResourceNotFound);
        if (l_pObject != nullptr) {
            EXPECT_NE(dynamic_cast<sys::cPxieCypressChassis*>(l_pObject.get()), nullptr);
        }
        // The object was created with the cache, so it goes before TearDown. The session count
        // then covers what the factory opened to find out the family, in the refused cases too.
        l_pObject.reset();
        EXPECT_EQ(openSessions(), 0u);
        // Called by hand so that each case gets a fresh machine. GoogleTest calls it once more
        // after the test, so TearDown has to bear being run twice.
        TearDown();
    }
}

TEST_F(CypressChassis, AssemblyPartNumberOfTheDriverDescription) {
    struct tCase {
        bool driverDescription;
        std::optional<std::string> partNumber;
    };
    // A part number that is missing leaves the tag out of the bag instead of publishing an empty
    // text, with or without a driver description.
    for (const tCase& l_case :
         {tCase{true, "157432A-01L"}, tCase{true, std::nullopt}, tCase{false, std::nullopt}}) {
        start({2, l_case.driverDescription, l_case.partNumber});
        qztest::tChassisPtr l_pChassis = initialized();
        IkzSysPropertyBag4* const l_pBag = l_pChassis->getPropertyBag();
        if (l_case.partNumber) {
            EXPECT_EQ(qztest::textOf(l_pBag, sys::kTagAssemblyPartNumber), *l_case.partNumber);
        } else {
            EXPECT_FALSE(qztest::holds(l_pBag, sys::kTagAssemblyPartNumber));
        }
        // One open for the whole of initialize: its controller reads share a single session, which
        // is closed again before the chassis is destroyed.
        EXPECT_EQ(calls("QzCmcApi_OpenSession"), 1u);
        EXPECT_EQ(openSessions(), 0u);
        l_pChassis.reset();
        TearDown();
    }
}

TEST_F(CypressChassis, FailedInitializeStillReleasesTheSession) {
    start();
    qztest::tChassisPtr l_pChassis = make();
    // Each read of the firmware version fails with -313135, yet initialize reports E_FAIL, so
    // callers do not see the controller's own code. The chassis still exists when sessions are
    // counted, so initialize itself must release on its error path.
    const tQzSimFault l_fault{qztest::kCmcLibrary,
                              "QzCmcApi_GetAttributeString",
                              -313135,
                              kQzSimFaultEvery,
                              0,
                              kQzSimMatchAttribute,
                              0,
                              sys::kCmcFirmwareVersion};
    ASSERT_EQ(qzsim_injectFault(&l_fault, nullptr), kQzSimOk);
    tStatus l_status;
    l_pChassis->initialize(&l_status);
    EXPECT_EQ(l_status.code, static_cast<int32_t>(E_FAIL));
    EXPECT_EQ(openSessions(), 0u);
}

} // namespace
