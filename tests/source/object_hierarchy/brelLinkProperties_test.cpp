// The Brel link properties of an object against the simulated Brel manager library, reached
// through the process-wide cache.
#include "tests/source/object_hierarchy/cacheFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using qztest::tObjectPtr;

// The code that publishing returns for a location no simulated device has, expected below for bus
// 11 and for bus 0.
constexpr int32_t kDeviceNotFound = -388803;

// A device behind a Brel link at bus a_bus, device 0, function 0, with the attributes given
// (JSON members) after its location.
std::string device(const char* a_pName, uint32_t a_bus, const std::string& a_attributes) {
    // The caller's attributes go into the same JSON object as the location, so the separating
    // comma is added only when there are some. The closing braces end the attributes first and
    // then the item.
    return std::string(R"({"name": ")") + a_pName + R"(", "attributes": {"bus": )" +
           std::to_string(a_bus) + R"(, "device": 0, "function": 0)" +
           (a_attributes.empty() ? "" : ", " + a_attributes) + "}}";
}

// A per-port key is a base plus the port index: 0x2006700 is port 0's text and 0x2006701 is port
// 1's. The port count under 0x1006600 is 2, yet 0x1006F01 is left out, so one test can see what is
// published for a value the manager lacks.
const std::string kFullLink = R"("0x1006700": 20, "0x2006500": "Link A", "0x1006B00": 7,
  "0x1006C00": 8, "0x1006D00": 9, "0x1006600": 2, "0x2006700": "Port 0", "0x2006701": "Port 1",
  "0x1006E00": 11, "0x1006E01": 12, "0x1006F00": 21, "0x2006D00": "Cable 1")";

// The device claims 300 ports but has texts for 256 of them, so a count published as 300 or a text
// past the last allowed port would show up in the clamp test.
std::string manyPorts() {
    std::string l_ports = R"("0x1006700": 20, "0x1006600": 300)";
    // The last round, 255, writes key 0x20067FF with the text "P255".
    for (int l_k = 0; l_k < 256; ++l_k) {
        char l_key[32];
        std::snprintf(l_key, sizeof l_key, "0x%X", 0x2006700 + l_k);
        l_ports += std::string(", \"") + l_key + "\": \"P" + std::to_string(l_k) + "\"";
    }
    return l_ports;
}

// The buses 5 to 9 pick the case in a test. Bus 6 differs from the full link by having 3 instead
// of 20 under 0x1006700. Bus 7 has a port count of 0 and no link text. Bus 8 lacks 0x1006B00 and
// has an empty link name.
std::string machine() {
    const std::string l_devices[] = {
        device("full", 5, kFullLink),
        device("otherType", 6, R"("0x1006700": 3, "0x2006500": "Link B", "0x1006600": 1,
          "0x2006700": "Port", "0x2006D00": "Cable")"),
        device("noPorts", 7, R"("0x1006700": 20, "0x1006600": 0, "0x2006D00": "Cable 7")"),
        device("noValues", 8, R"("0x1006700": 20, "0x2006500": "Link C", "0x1006600": 1,
          "0x2006700": "Only", "0x1006E00": 5, "0x1006F00": 6, "0x2006D00": "")"),
        device("many", 9, manyPorts()),
    };
    std::string l_items;
    for (const std::string& l_device : l_devices) {
        l_items += (l_items.empty() ? "" : ", ") + l_device;
    }
    return R"({"sections": {"qzpxicfgapi.dll": {}, "qzbrelmgr.dll": {"items": [)" + l_items +
           "]}}}";
}

class BrelLink : public qztest::CacheFixture {
protected:
    void SetUp() override {
        start(machine());
        // The braces choose the overload that takes a handle, since a plain 0 would fit the item
        // name pointer just as well and not compile. Which Brel device is read depends on the
        // location given to publish, not on this item.
        m_pObject = make(uint64_t{0});
        // Building the cache has already opened the Brel manager. Clearing the journal here lets
        // the tests count calls from zero.
        qzsim_journalClear();
    }
    void TearDown() override {
        // The deleter uninitializes the object, which was built on the cache, so it has to run
        // before the base class deletes the cache.
        m_pObject.reset();
        CacheFixture::TearDown();
    }

    // A fresh status for every call, so an error of an earlier call cannot stop this one. The
    // function number is 0 throughout, as in the simulated devices.
    tStatus publish(uint32_t a_bus, uint32_t a_device = 0) {
        tStatus l_status;
        m_pObject->publishBrelLinkProperties(a_bus, a_device, 0, &l_status);
        return l_status;
    }
    IkzSysPropertyBag4* bag() const { return m_pObject->getPropertyBag(); }
    bool holds(uint32_t a_tag) const { return qztest::holds(bag(), a_tag); }
    uint32_t calls(const char* a_pEntry) const {
        return qzsim_journalCalls(qztest::kBrelLibrary, a_pEntry);
    }

    tObjectPtr m_pObject;
};

TEST_F(BrelLink, PublishesTheWholeLink) {
    EXPECT_EQ(publish(5).code, 0);
    // 0x14 is the 20 that the device has under 0x1006700, the value that lets the link be
    // published.
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D008000), 0x14u);
    EXPECT_EQ(qztest::textOf(bag(), 0x1D001000), "Link A");
    // The link text is written under two tags, and port 0's text likewise further down.
    EXPECT_EQ(qztest::textOf(bag(), 0xB009000), "Link A");
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00A000), 7u);
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00B000), 8u);
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00C000), 9u);
    EXPECT_EQ(qztest::longOf(bag(), 0x1D000000), 2);
    EXPECT_EQ(qztest::textOf(bag(), 0x1D002000), "Port 0");
    EXPECT_EQ(qztest::textOf(bag(), 0x1D002001), "Port 1");
    EXPECT_EQ(qztest::textOf(bag(), 0xB008000), "Port 0");
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00D000), 11u);
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00D001), 12u);
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00E000), 21u);
    // The manager has no value for port 1.
    EXPECT_EQ(qztest::ulongOf(bag(), 0x1D00E001), 0u);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagBrelLinkName), "Cable 1");
    // The device was found at the first lookup, so the manager was not closed and reopened.
    EXPECT_EQ(calls("brelManager_finalize"), 0u);
}

TEST_F(BrelLink, AnotherLinkTypePublishesNothing) {
    EXPECT_EQ(publish(6).code, 0);
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    // Skipping the device is a success with nothing written. S_FALSE without an enumerator is how
    // the bag reports that it has no tags.
    EXPECT_EQ(bag()->GetPropertyTags(&l_pTags), S_FALSE) << "the bag stays empty";
    EXPECT_EQ(l_pTags, nullptr);
}

TEST_F(BrelLink, NoPortsPublishesACountOfZeroAndNoPortTexts) {
    EXPECT_EQ(publish(7).code, 0);
    EXPECT_EQ(qztest::longOf(bag(), 0x1D000000), 0);
    EXPECT_FALSE(holds(0x1D002000));
    EXPECT_FALSE(holds(0xB008000));
    EXPECT_FALSE(holds(0x1D001000)) << "no link text given";
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagBrelLinkName), "Cable 7");
}

TEST_F(BrelLink, WithoutTheFirstLinkValueNoLinkOrPortValuesArePublished) {
    EXPECT_EQ(publish(8).code, 0);
    // The device does have values for port 0 under 0x1006E00 and 0x1006F00. They stay unpublished
    // because 0x1006B00, which is read before them, is missing, while the texts do not depend on
    // it.
    for (const uint32_t l_tag : {0x1D00A000u, 0x1D00B000u, 0x1D00C000u, 0x1D00D000u, 0x1D00E000u}) {
        EXPECT_FALSE(holds(l_tag)) << std::hex << l_tag;
    }
    EXPECT_EQ(qztest::textOf(bag(), 0x1D002000), "Only");
    EXPECT_EQ(qztest::textOf(bag(), 0x1D001000), "Link C");
    EXPECT_FALSE(holds(sys::kTagBrelLinkName)) << "an empty link name is not written";
}

TEST_F(BrelLink, PortCountIsClampedTo256) {
    EXPECT_EQ(publish(9).code, 0);
    EXPECT_EQ(qztest::longOf(bag(), 0x1D000000), 256);
    // Port 255 is the last one: 0x1D002000 + 0xFF = 0x1D0020FF. The next tag, 0x1D002100, would
    // belong to port 256.
    EXPECT_EQ(qztest::textOf(bag(), 0x1D0020FF), "P255");
    EXPECT_FALSE(holds(0x1D002100));
}

TEST_F(BrelLink, ADeviceThatCameLaterIsFoundAfterOneReopen) {
    // The item is added after the cache opened its session, so the first lookup misses it and the
    // reopened manager finds it.
    ASSERT_EQ(qzsim_addItem(qztest::kBrelLibrary, device("late", 10, kFullLink).c_str(), nullptr),
              kQzSimOk);
    EXPECT_EQ(publish(10).code, 0);
    EXPECT_EQ(calls("brelManager_finalize"), 1u);
    EXPECT_EQ(calls("brelManager_initialize"), 1u);
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagBrelLinkName), "Cable 1");
}

TEST_F(BrelLink, AnUnknownDeviceFailsAfterOneReopenAndLocationZeroIsNotRetried) {
    const tStatus l_unknown = publish(11);
    EXPECT_EQ(l_unknown.code, kDeviceNotFound);
    // One lookup before the reopen and one after it. A second failure is final, so a missing
    // device costs a single reopen.
    EXPECT_EQ(calls("brelManager_getDeviceHandle"), 2u);
    EXPECT_EQ(calls("brelManager_finalize"), 1u);

    // The counts for location zero start again, apart from those of bus 11.
    qzsim_journalClear();
    EXPECT_EQ(publish(0).code, kDeviceNotFound);
    EXPECT_EQ(calls("brelManager_getDeviceHandle"), 1u);
    EXPECT_EQ(calls("brelManager_finalize"), 0u);
    IkzSysEnumPropertyTag* l_pTags = nullptr;
    EXPECT_EQ(bag()->GetPropertyTags(&l_pTags), S_FALSE);
}

TEST_F(BrelLink, LinkNameRefreshKeepsTheOldNameAndNeverFails) {
    ASSERT_EQ(bag()->SetString(sys::kTagBrelLinkName, u"Old"), S_OK);
    // Neither case may overwrite the old name or report an error, although publishing for bus 11
    // does fail.
    for (const uint32_t l_bus : {8u, 11u}) { // an empty name; no such device
        tStatus l_status;
        m_pObject->refreshBrelLinkName(l_bus, 0, 0, &l_status);
        EXPECT_EQ(l_status.code, 0);
        EXPECT_EQ(qztest::textOf(bag(), sys::kTagBrelLinkName), "Old");
    }
    tStatus l_status;
    m_pObject->refreshBrelLinkName(5, 0, 0, &l_status);
    // A link name that can be read does replace the old one, so the two rounds above did not pass
    // merely because refreshing does nothing.
    EXPECT_EQ(qztest::textOf(bag(), sys::kTagBrelLinkName), "Cable 1");
}

TEST_F(BrelLink, WithoutAProcessWideCacheNothingHappens) {
    // The fixture still owns a working cache. Only the process-wide pointer is cleared, which
    // shows that both methods reach the Brel manager through that pointer and treat its absence as
    // nothing to do.
    sys::cPxiSystemCache::setInstance(nullptr);
    EXPECT_EQ(publish(5).code, 0);
    tStatus l_status;
    m_pObject->refreshBrelLinkName(5, 0, 0, &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(qzsim_journalCalls(qztest::kBrelLibrary, nullptr), 0u);
    EXPECT_FALSE(holds(0x1D008000));
}

TEST_F(BrelLink, HeldErrorCallsNothing) {
    tStatus l_status;
    // Both methods must return before their first library call when the status already holds an
    // error, and must leave its code as it is.
    l_status.setCode(-1, "vorbex", "earlier", 1);
    m_pObject->publishBrelLinkProperties(5, 0, 0, &l_status);
    m_pObject->refreshBrelLinkName(5, 0, 0, &l_status);
    EXPECT_EQ(l_status.code, -1);
    EXPECT_EQ(qzsim_journalCalls(qztest::kBrelLibrary, nullptr), 0u);
}

} // namespace
