// The PXI Express chassis on a simulated machine: what it publishes at initialize, a chassis with
// its trigger configuration locked, the system module's identity byte and the session library's
// trigger bridges.
#include "tests/source/object_hierarchy/chassis/chassisFixture.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::boolOf;
using qztest::holds;
using qztest::kCfgApiLibrary;
using qztest::longOf;
using qztest::textOf;
using qztest::ulongOf;

// Nothing is added to the shared fixture. Each test starts the simulated machine first and only
// then makes or announces a chassis, because the items are described to the machine before it
// starts; bag() is read after a chassis has been made.
class PxieChassis : public qztest::ChassisFixture {};

// Reads the property as UTF-16 with no detour through narrow text, so a character such as U+00FF
// can be compared as it is. A failed read is recorded against the tag and the test goes on with
// whatever text was filled in.
std::u16string wideOf(IkzSysPropertyBag4* a_pBag, uint32_t a_tag) {
    std::u16string l_text;
    tStatus l_status;
    sys::getHostWideStringProperty(a_pBag, a_tag, l_text, &l_status);
    EXPECT_EQ(l_status.code, 0) << std::hex << a_tag;
    return l_text;
}

TEST_F(PxieChassis, PublishesTheItemAndTheChassisTagsAtInitialize) {
    startMachine({});
    ASSERT_EQ(makeChassis(), 0);
    IkzSysPropertyBag4* const l_pBag = bag();
    EXPECT_EQ(textOf(l_pBag, sys::kTagItemName), "PXIChassis1");
    // The tag is streamed in hex on failure, since the value alone would not tell which pair of
    // the table broke. The 3 under 0xB003000 is the bus count and agrees with the three bus names
    // expected further down.
    for (const auto& [l_tag, l_value] : std::vector<std::pair<uint32_t, uint32_t>>{
             {0x1002000, 0}, {0x1026000, 1}, {0xB003000, 3}, {0xB004000, 1}, {0xB007000, 2}}) {
        EXPECT_EQ(ulongOf(l_pBag, l_tag), l_value) << std::hex << l_tag;
    }
    EXPECT_EQ(longOf(l_pBag, 0x103B000), 1);
    EXPECT_EQ(longOf(l_pBag, 0x100C000), -5);
    for (const auto& [l_tag, l_value] : std::vector<std::pair<uint32_t, bool>>{{0x1028000, true},
                                                                               {0xB005000, true},
                                                                               {0xB001000, true},
                                                                               {0x1001000, true},
                                                                               {0xB00A000, false},
                                                                               {0x1008000, true},
                                                                               {0xB038000, true}}) {
        EXPECT_EQ(boolOf(l_pBag, l_tag), l_value) << std::hex << l_tag;
    }
    // Bus names take one tag per bus, the index added to 0xB037000: the first bus is at 0xB037000,
    // the third at 0xB037002.
    for (const auto& [l_tag, l_value] :
         std::vector<std::pair<uint32_t, std::string>>{{0x101F000, "PXIChassis1"},
                                                       {0x1027000, "PXI1"},
                                                       {0x1004000, "Carvell"},
                                                       {0x1006000, "QZ PXIe-1092"},
                                                       {0x1007000, "SN-1"},
                                                       {0xB037000, "Bus one"},
                                                       {0xB037001, "Bus two"},
                                                       {0xB037002, "Bus three"}}) {
        EXPECT_EQ(textOf(l_pBag, l_tag), l_value) << std::hex << l_tag;
    }
    // The session to the trigger manager is the user's to open.
    EXPECT_FALSE(holds(l_pBag, 0xB036000));
    EXPECT_FALSE(m_pChassis->isTriggerSessionOpen());

    // The call adds to the set it is given, so the set starts empty; comparing the whole set also
    // fails if a second dynamic tag appears.
    std::set<uint32_t> l_dynamic;
    tStatus l_status;
    m_pChassis->addDynamicPropertyTags(l_dynamic, &l_status);
    EXPECT_EQ(l_dynamic, std::set<uint32_t>{0x1075000});
}

// Attribute 270 claims five buses. The count is published as it stands, 5, while the names end at
// index 2, so a reader of the bag must not take the count as the number of name tags present.
TEST_F(PxieChassis, BusNamesStopAtTheThirdBus) {
    qztest::tChassisMachine l_machine;
    qztest::tAttributes l_five = qztest::chassisAttributes(5);
    l_five["270"] = "5";
    l_five["290"] = qztest::quoted("also not a bus name");
    l_machine.otherItems.push_back(qztest::itemJson("c5", 2, l_five));
    startMachine(l_machine);
    ASSERT_EQ(makeChassis("c5"), 0);
    EXPECT_EQ(ulongOf(bag(), 0xB003000), 5u);
    EXPECT_EQ(textOf(bag(), 0xB037002), "Bus three");
    EXPECT_FALSE(holds(bag(), 0xB037003));
    EXPECT_FALSE(holds(bag(), 0xB037004));
}

TEST_F(PxieChassis, ALockedChassisShowsNumberZeroAndHandlesNoTriggerTag) {
    qztest::tChassisMachine l_machine;
    // The value 4 in attribute 266 is what makes this chassis a locked one; the rest of the
    // machine is the default that the first test publishes with number 1 and three buses.
    l_machine.chassis["266"] = "4";
    startMachine(l_machine);
    ASSERT_EQ(makeChassis(), 0);
    IkzSysPropertyBag4* const l_pBag = bag();
    EXPECT_EQ(textOf(l_pBag, 0x101F000), "PXIChassis0");
    EXPECT_EQ(textOf(l_pBag, 0x1027000), "PXI0");
    EXPECT_EQ(longOf(l_pBag, 0x100C000), 0);
    EXPECT_EQ(ulongOf(l_pBag, 0xB003000), 0u);
    // The first name tag reads as an empty text, whereas the second is not in the bag at all; the
    // two checks differ for that reason.
    EXPECT_EQ(textOf(l_pBag, 0xB037000), "");
    EXPECT_FALSE(holds(l_pBag, 0xB037001));
    EXPECT_FALSE(boolOf(l_pBag, 0xB038000));
    // The base still reads the number itself.
    EXPECT_EQ(ulongOf(l_pBag, 0xB004000), 1u);
    // S_FALSE separates a tag the chassis does not handle from a refresh that worked, 0, and from
    // one that failed, a negative code.
    for (const uint32_t l_tag : {0xB032000u, 0xB033000u, 0xB035007u, 0xB036000u}) {
        EXPECT_EQ(refresh(l_tag), S_FALSE) << std::hex << l_tag;
    }
    // The value is written with the type that goes with its tag, a boolean for 0xB036000 and an
    // unsigned number for 0xB034001, so that the refusal is not owed to a value of the wrong kind.
    for (const uint32_t l_tag : {0xB036000u, 0xB034001u}) {
        qztest::tBag l_written(l_tag == 0xB036000u ? qztest::writtenBool(l_tag, true)
                                                   : qztest::writtenULong(l_tag, 0x201));
        std::u16string l_message;
        tStatus l_status;
        m_pChassis->validateProperty(l_written.get(), l_tag, l_message, &l_status);
        EXPECT_EQ(l_status.code, KZ_E_INVALID_VALUE) << std::hex << l_tag;
        EXPECT_TRUE(l_message.empty());
    }
}

TEST_F(PxieChassis, SystemModuleIdentityIsOneCharacterOfTheByteOrEmpty) {
    qztest::tChassisMachine l_machine;
    qztest::tAttributes l_noText = qztest::chassisAttributes(2);
    l_noText["276"] = qztest::quoted("");
    qztest::tAttributes l_noModule = qztest::chassisAttributes(3);
    // The descriptor is a text of fields parted by ##. This one names a module for which no
    // library can be loaded, which has to end in an empty identity and status 0 rather than in an
    // error.
    l_noModule["276"] = qztest::quoted("Carvell##QZ-None##PXI3##0");
    l_machine.otherItems = {qztest::itemJson("c2", 2, l_noText),
                            qztest::itemJson("c3", 2, l_noModule)};
    startMachine(l_machine);

    ASSERT_EQ(makeChassis(), 0);
    EXPECT_EQ(refresh(0x1075000), 0);
    EXPECT_EQ(wideOf(bag(), 0x1075000), u"Q");
    // An erased EEPROM reads 0xFF: the character U+00FF, not a text that cannot be converted.
    setIdentityByte(0xFF);
    EXPECT_EQ(refresh(0x1075000), 0);
    EXPECT_EQ(wideOf(bag(), 0x1075000), u"\u00FF");

    // A failing read of the descriptor is reported and keeps the value.
    const uint64_t l_item = qzsim_itemHandle(kCfgApiLibrary, "c1");
    // The two match flags narrow the fault to attribute 276 on the handle of c1, so other
    // attribute reads keep working. The code -313040 must come back from refresh unchanged.
    injectFault(kCfgApiLibrary, "QzPxiCfgApi_GetAttribute", -313040, l_item, 276,
                kQzSimMatchHandle | kQzSimMatchAttribute);
    EXPECT_EQ(refresh(0x1075000), -313040);
    EXPECT_EQ(wideOf(bag(), 0x1075000), u"\u00FF");
    qzsim_clearFaults();

    // No descriptor, and a module that cannot be loaded: empty, and no failure.
    for (const char* l_pItem : {"c2", "c3"}) {
        ASSERT_EQ(makeChassis(l_pItem), 0) << l_pItem;
        EXPECT_EQ(refresh(0x1075000), 0) << l_pItem;
        EXPECT_EQ(wideOf(bag(), 0x1075000), u"") << l_pItem;
    }
    // The last chassis is still alive at this point, so its destruction cannot be what unloaded
    // the library: a refresh has to let go of the module by itself, whether it succeeded, failed
    // or found nothing.
    EXPECT_EQ(qzsim_libraryLoaded("qzpxiesysmod.dll"), 0u);
}

// The bridge flag 0xB038000 is settled at initialize, which is why each change to the machine is
// followed by a new makeChassis before the flag is read.
TEST_F(PxieChassis, TriggerBridgesFromTheSessionLibrary) {
    startMachine({});
    ASSERT_EQ(makeChassis(), 0);
    EXPECT_TRUE(boolOf(bag(), 0xB038000));

    // No bridge text, or no bridge.
    const std::string l_empty;
    ASSERT_EQ(qzsim_setAttribute("qzyandle.dll", "y1", "4098", kQzSimText, l_empty.data(), 0), 0);
    ASSERT_EQ(makeChassis(), 0);
    EXPECT_FALSE(boolOf(bag(), 0xB038000));
    const std::string l_text = "PXI1 bridge";
    // The bridge text is put back before the item y1b0 is removed, so that the second false comes
    // from the missing bridge alone.
    ASSERT_EQ(qzsim_setAttribute("qzyandle.dll", "y1", "4098", kQzSimText, l_text.data(),
                                 static_cast<uint32_t>(l_text.size())),
              0);
    ASSERT_EQ(qzsim_removeItem("qzyandle.dll", "y1b0"), 0);
    ASSERT_EQ(makeChassis(), 0);
    EXPECT_FALSE(boolOf(bag(), 0xB038000));

    // A number the session library does not know, and no number at all: the chassis is still
    // made, without bridges; asked again by the host, the failure is reported.
    const uint32_t l_unknown = 9;
    // Attribute 260 of the configuration item is the chassis number. Set to 9 it matches nothing
    // in the session library: initialize swallows that failure and publishes false, while the
    // later refresh returns E_FAIL and leaves the false in place.
    ASSERT_EQ(qzsim_setAttribute(kCfgApiLibrary, "c1", "260", kQzSimU32, &l_unknown, 4), 0);
    ASSERT_EQ(makeChassis(), 0);
    EXPECT_FALSE(boolOf(bag(), 0xB038000));
    EXPECT_EQ(refresh(0xB038000), E_FAIL);
    EXPECT_FALSE(boolOf(bag(), 0xB038000));
    // With the attribute gone the number falls back to 0, so the name becomes PXIChassis0 and
    // 0xB004000 reads 0, and initialize still succeeds.
    ASSERT_EQ(qzsim_removeAttribute(kCfgApiLibrary, "c1", "260"), 0);
    ASSERT_EQ(makeChassis(), 0);
    EXPECT_FALSE(boolOf(bag(), 0xB038000));
    EXPECT_EQ(textOf(bag(), 0x101F000), "PXIChassis0");
    EXPECT_EQ(ulongOf(bag(), 0xB004000), 0u);
}

// Goes through announcement and cache instead of constructing the chassis directly. The cache is
// searched by item name, which is built from the number: c4 with number 4 would be PXIChassis4 if
// the factory had taken it.
TEST_F(PxieChassis, AnItemTheFactoryTakesBecomesACachedChassis) {
    qztest::tChassisMachine l_machine;
    qztest::tAttributes l_pxi1 = qztest::chassisAttributes(4);
    l_machine.otherItems = {qztest::itemJson("c4", 1, l_pxi1)};
    startMachine(l_machine);
    announce("c1");
    announce("c4");
    ASSERT_NE(cached(u"PXIChassis1"), nullptr);
    // A PXI-1 chassis is not this class's.
    EXPECT_EQ(m_pCache->findObject(u"PXIChassis4"), nullptr);
}

} // namespace
