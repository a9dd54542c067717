// Peripheral modules over the simulated configuration library: what they publish, how their
// names, numbers and part number are read, and their self-test and reset.
#include "source/object_hierarchy/devices/cPeripheral.h"

#include "source/object_hierarchy/controllers/controllerProperties.h"

#include "tests/source/object_hierarchy/devices/deviceFixture.h"

#include "platform/wintypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cPeripheral;

// What the configuration library answers when an attribute is not there. Depending on the
// attribute, the module passes it on or publishes a fallback.
constexpr int32_t kMissing = -313049;

// A maker's module in chassis 2, slot 5, with every attribute it reads.
std::string module(const char* a_pName, uint32_t a_flags, const std::string& a_more = "") {
    // Chassis 2 in attribute 260 and slot 5 in 259 become "PXI2" and "PXI2Slot5". The flags choose
    // the kind of module and with it which attributes are asked for. Extra text lands inside the
    // attributes right after the last one, so it has to begin with a comma.
    return std::string(R"({"name": ")") + a_pName + R"(", "flags": )" + std::to_string(a_flags) +
           R"(, "attributes": {"bus": 9, "device": 3, "function": 1, "256": "Carvell",
           "257": "QZ PXIe-6570", "260": 2, "259": 5, "262": "01AB23CD", "281": "123456-01",
           "284": "bound", "4": 2, "5": 7, "282": ")" +
           a_pName + "\"" + a_more + "}}";
}

// Peripherals need just the configuration library, so the other sources are started empty. Tests
// often build a complete module first and change attributes afterwards, because refreshProperty
// and selfTest read the configuration again.
class Peripheral : public qztest::DeviceFixture {
protected:
    void startWith(const std::string& a_items) { startDevices({a_items, "", "", ""}); }
};

TEST_F(Peripheral, PublishesTheModuleAsTheConfigurationDescribesIt) {
    startWith(module("module", 0x400));
    auto l_pModule = build<cPeripheral>("module");
    IkzSysPropertyBag4* const l_pBag = l_pModule->getPropertyBag();
    struct tSigned {
        uint32_t tag;
        int32_t value;
    };
    // 0x1030000 carries attribute 5 as it is. 0x1079000 carries attribute 4 through a mapping,
    // here from 2 to 1. 0x100B000 is the slot number.
    for (const tSigned& l_case :
         {tSigned{0x1030000, 7}, tSigned{0x1031000, -1}, tSigned{0x1048000, 1},
          tSigned{0x1079000, 1}, tSigned{0x100B000, 5}}) {
        // Tags are printed in hex, so a failure names them as they are written in the table.
        EXPECT_EQ(qztest::longOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }
    struct tUnsigned {
        uint32_t tag;
        uint32_t value;
    };
    // 0x1018000 to 0x101A000 are bus, device and function. 0x1086000 is there because of the
    // module's kind and vendor together, and other modules do not publish it.
    for (const tUnsigned& l_case :
         {tUnsigned{0x1002000, 1}, tUnsigned{0x1003000, 0}, tUnsigned{0x1005000, 0},
          tUnsigned{0x107A000, 0}, tUnsigned{0x1086000, 1}, tUnsigned{0x1085000, 0},
          tUnsigned{0x1018000, 9}, tUnsigned{0x1019000, 3}, tUnsigned{0x101A000, 1},
          tUnsigned{0xB007000, 0x80000}}) {
        EXPECT_EQ(qztest::ulongOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }
    struct tText {
        uint32_t tag;
        const char* value;
    };
    for (const tText& l_case :
         {tText{0x1075000, "bound"}, tText{0x1004000, "Carvell"}, tText{0x1006000, "QZ PXIe-6570"},
          tText{0x1007000, "01AB23CD"}, tText{0x1074000, "123456-01"}, tText{0x100A000, "PXI2"},
          tText{0x101F000, "PXI2Slot5"}, tText{0x101D000, "module"}}) {
        EXPECT_EQ(qztest::textOf(l_pBag, l_case.tag), l_case.value) << std::hex << l_case.tag;
    }
    EXPECT_TRUE(qztest::boolOf(l_pBag, 0x1001000));
    EXPECT_FALSE(qztest::boolOf(l_pBag, 0x1028000));
}

// Each step changes the configuration under a built module and refreshes single properties. The
// status tells a fallback, which gives 0, from a value left as it was, which gives 1 or the read's
// error.
TEST_F(Peripheral, ChassisAndSlotNames) {
    startWith(module("module", 0x200));
    auto l_pModule = build<cPeripheral>("module");
    IkzSysPropertyBag4* const l_pBag = l_pModule->getPropertyBag();

    // A module whose chassis is not identified.
    setU32(qztest::kCfgApiLibrary, "module", "260", 0);
    tStatus l_status;
    // Chassis 0 counts as not identified: the slot name becomes the general "PXIDevice" and the
    // chassis name empty, both with status 0.
    l_pModule->refreshProperty(0x101F000, &l_status);
    l_pModule->refreshProperty(0x100A000, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIDevice");
    EXPECT_EQ(qztest::textOf(l_pBag, 0x100A000), "");

    // No chassis attribute at all: the slot name falls back, the chassis name is not handled.
    setU32(qztest::kCfgApiLibrary, "module", "260", 3);
    l_pModule->refreshProperty(0x100A000, &l_status);
    // Puts a recognizable name in place first, so that the later check can tell a kept value from
    // an emptied one.
    ASSERT_EQ(qztest::textOf(l_pBag, 0x100A000), "PXI3");
    remove("module", "260");
    tStatus l_slotName;
    l_pModule->refreshProperty(0x101F000, &l_slotName);
    EXPECT_EQ(l_slotName.code, 0);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIDevice");
    tStatus l_chassisName;
    l_pModule->refreshProperty(0x100A000, &l_chassisName);
    // Status 1 says the property was not handled. The bag therefore still holds "PXI3" from the
    // refresh before.
    EXPECT_EQ(l_chassisName.code, 1);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x100A000), "PXI3");

    // A chassis without a readable slot keeps the old slot name and reports why.
    setU32(qztest::kCfgApiLibrary, "module", "260", 4);
    remove("module", "259");
    tStatus l_noSlot;
    l_pModule->refreshProperty(0x101F000, &l_noSlot);
    // With a chassis but no slot there is no fallback: the read's error comes back. The plain slot
    // number below does the same and keeps its 5 from initialize.
    EXPECT_EQ(l_noSlot.code, kMissing);
    EXPECT_EQ(qztest::textOf(l_pBag, 0x101F000), "PXIDevice");
    tStatus l_slotNumber;
    l_pModule->refreshProperty(0x100B000, &l_slotNumber);
    EXPECT_EQ(l_slotNumber.code, kMissing);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x100B000), 5);
}

// Attribute 4 is published one lower for 1 to 3. Any other value tried, 0 and 7, and a missing
// attribute give -1 with status 0, so a caller cannot tell an unknown value from an absent one.
TEST_F(Peripheral, NumericAttributesWithTheirMappings) {
    startWith(module("module", 0x200));
    auto l_pModule = build<cPeripheral>("module");
    IkzSysPropertyBag4* const l_pBag = l_pModule->getPropertyBag();
    struct tCase {
        // Wider than the attribute itself, so that -1 can mean "missing" without clashing with a
        // 32-bit value.
        int64_t attribute4; // -1: missing
        int32_t published;
    };
    for (const tCase& l_case :
         {tCase{1, 0}, tCase{2, 1}, tCase{3, 2}, tCase{7, -1}, tCase{0, -1}, tCase{-1, -1}}) {
        if (l_case.attribute4 < 0) {
            remove("module", "4");
        } else {
            setU32(qztest::kCfgApiLibrary, "module", "4", static_cast<uint32_t>(l_case.attribute4));
        }
        tStatus l_status;
        l_pModule->refreshProperty(0x1079000, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(qztest::longOf(l_pBag, 0x1079000), l_case.published) << l_case.attribute4;
    }
    // Attribute 5 is published unmapped, but its absence gives the same -1.
    remove("module", "5");
    tStatus l_status;
    l_pModule->refreshProperty(0x1030000, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qztest::longOf(l_pBag, 0x1030000), -1);
}

// Shows which attributes a module can do without. Vendor, model and location are required. A
// missing serial number becomes empty text, and a missing attribute 284 does no harm.
TEST_F(Peripheral, WhatAMissingAttributeDoesToInitialize) {
    struct tCase {
        const char* name;
        uint32_t flags;
        const char* missing;
        int32_t initialized;
        const char* partNumber; // null: not published
    };
    // The part number depends on the kind. Flags 0x200 publish none, and 0x240, with the Brel bit
    // 0x40, publishes empty text when it cannot be read. For 0xC00 the same gap fails initialize.
    const tCase l_cases[] = {
        {"serial number", 0x200, "262", 0, nullptr},
        {"attribute 284", 0x400, "284", 0, "123456-01"},
        {"vendor", 0x200, "256", kMissing, nullptr},
        {"model", 0x200, "257", kMissing, nullptr},
        {"Brel part number", 0x240, "281", 0, ""},
        {"module part number", 0xC00, "281", kMissing, nullptr},
        {"location", 0x200, "bus", kMissing, nullptr},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        startWith(module("module", l_case.flags));
        // Removed before build, so that initialize itself meets the gap.
        remove("module", l_case.missing);
        tStatus l_status;
        auto l_pModule = build<cPeripheral>("module", &l_status);
        EXPECT_EQ(l_status.code, l_case.initialized);
        IkzSysPropertyBag4* const l_pBag = l_pModule->getPropertyBag();
        // After a failed initialize the bag may be filled in part, so its contents are checked
        // just for the rows that succeed.
        if (l_case.initialized == 0) {
            EXPECT_EQ(qztest::holds(l_pBag, 0x1074000), l_case.partNumber != nullptr);
            if (l_case.partNumber != nullptr) {
                EXPECT_EQ(qztest::textOf(l_pBag, 0x1074000), l_case.partNumber);
            }
            EXPECT_EQ(qztest::textOf(l_pBag, 0x1007000),
                      l_case.missing == std::string("262") ? "" : "01AB23CD");
        }
        // The module is destroyed before TearDown ends the configuration it reads from.
        l_pModule.reset();
        TearDown();
    }
}

// The category is the same 0x80000 for the kinds accepted here, while tag 0x1086000 needs both a
// fitting kind and the exact vendor name.
TEST_F(Peripheral, CategoryAndMakerFlagFollowTheKind) {
    struct tCase {
        uint32_t flags;
        const char* vendor;
        int32_t initialized;
        bool makerModule;
    };
    // Flags 0x200 alone do not give the tag, but 0x280, the same with bit 7 added, do. "Carvell
    // Ltd" shows that the vendor is compared whole and not by its beginning. 0x20 is a kind that a
    // plain peripheral does not accept, so initialize fails and no category is published.
    for (const tCase& l_case :
         {tCase{0x200, "Carvell", 0, false}, tCase{0x800, "Carvell", 0, true},
          tCase{0x280, "Carvell", 0, true}, tCase{0x400, "Carvell Ltd", 0, false},
          tCase{0x20, "Carvell", E_UNEXPECTED, false}}) {
        SCOPED_TRACE(l_case.flags);
        startWith(module("module", l_case.flags));
        setText(qztest::kCfgApiLibrary, "module", "256", l_case.vendor);
        tStatus l_status;
        auto l_pModule = build<cPeripheral>("module", &l_status);
        EXPECT_EQ(l_status.code, l_case.initialized);
        IkzSysPropertyBag4* const l_pBag = l_pModule->getPropertyBag();
        if (l_case.initialized == 0) {
            EXPECT_EQ(qztest::ulongOf(l_pBag, 0xB007000), 0x80000u);
            EXPECT_EQ(qztest::holds(l_pBag, 0x1086000), l_case.makerModule);
        } else {
            EXPECT_FALSE(qztest::holds(l_pBag, 0xB007000));
        }
        l_pModule.reset();
        TearDown();
    }
}

// The self-test asks no hardware. It reads the kind flags and, depending on them, checks that the
// configuration can still give what identifies the module: serial number, slot and, for some
// kinds, attribute 284.
TEST_F(Peripheral, SelfTestAsksTheConfigurationForTheModule) {
    struct tCase {
        const char* name;
        uint32_t flags;
        const char* model;
        const char* attribute284; // null: missing
        const char* missing;      // an attribute removed, or null
        uint32_t type;
        int32_t result;
        bool message;
    };
    // Missing or empty information gives E_FAIL with the communication message. Two failures carry
    // no message: a test type other than 0, and kind flags that cannot be read, whose own error is
    // returned. Attribute 284 may be empty or absent for the exempt models, which are compared
    // exactly: a trailing blank in the name is enough to lose the exemption.
    const tCase l_cases[] = {
        {"plain module, nothing else read", 0x200, "QZ PXIe-6570", "", "262", 0, 0, false},
        {"module with attribute 284", 0x400, "QZ PXIe-6570", "bound", nullptr, 0, 0, false},
        {"exempt model", 0x400, "QZ PXIe-5163", "", nullptr, 0, 0, false},
        {"exempt model without 284", 0x800, "QZ PXIe-6174", nullptr, nullptr, 0, 0, false},
        {"empty 284", 0x400, "QZ PXIe-6570", "", nullptr, 0, E_FAIL, true},
        {"missing 284", 0x400, "QZ PXIe-6570", nullptr, nullptr, 0, E_FAIL, true},
        {"exempt only exactly", 0x400, "QZ PXIe-5163 ", "", nullptr, 0, E_FAIL, true},
        {"Brel bit 7: no 284 asked", 0x280, "QZ PXIe-6570", "", nullptr, 0, 0, false},
        {"slot unreadable", 0x280, "QZ PXIe-6570", "", "259", 0, E_FAIL, true},
        {"serial unreadable", 0x400, "QZ PXIe-6570", "bound", "262", 0, E_FAIL, true},
        {"kind flags unreadable", 0x400, "QZ PXIe-6570", "bound", "258", 0, kMissing, false},
        {"another test type", 0x400, "QZ PXIe-6570", "bound", nullptr, 1, E_FAIL, false},
    };
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        startWith(module("module", l_case.flags));
        // Built while the module is complete, since initialize would fail or read differently with
        // the row's changes. The self-test reads the changed values afterwards.
        auto l_pModule = build<cPeripheral>("module");
        setText(qztest::kCfgApiLibrary, "module", "257", l_case.model);
        if (l_case.attribute284 != nullptr) {
            setText(qztest::kCfgApiLibrary, "module", "284", l_case.attribute284);
        } else {
            remove("module", "284");
        }
        if (l_case.missing != nullptr && std::string(l_case.missing) == "258") {
            // The kind flags come from the item's flags: the read is failed instead.
            fault(qztest::kCfgApiLibrary, "QzPxiCfgApi_GetAttribute", kMissing, 258);
        } else if (l_case.missing != nullptr) {
            remove("module", l_case.missing);
        }
        // Taken after build and the changes, so that the difference counts the self-test's reads
        // alone.
        const uint32_t l_readsBefore =
            qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_GetAttribute");
        std::u16string l_message;
        tStatus l_status;
        l_pModule->selfTest(l_case.type, l_message, &l_status);
        EXPECT_EQ(l_status.code, l_case.result);
        EXPECT_EQ(l_message, l_case.message ? std::u16string(sys::kCommunicationMessage) : u"");
        // For this kind a single read settles the result. The row's serial number is missing, and
        // the test still passes because it is not asked for.
        if (l_case.flags == 0x200) {
            EXPECT_EQ(qzsim_journalCalls(qztest::kCfgApiLibrary, "QzPxiCfgApi_GetAttribute"),
                      l_readsBefore + 1);
        }
        l_pModule.reset();
        TearDown();
    }
}

TEST_F(Peripheral, HasNoReset) {
    startWith(module("module", 0x400));
    auto l_pModule = build<cPeripheral>("module");
    // Starts as true to show that reset clears it even though it does nothing else and answers
    // E_NOTIMPL.
    bool l_flag = true;
    std::u16string l_message;
    tStatus l_status;
    l_pModule->reset(0, l_flag, l_message, &l_status);
    EXPECT_EQ(l_status.code, E_NOTIMPL);
    EXPECT_FALSE(l_flag);
}

} // namespace
