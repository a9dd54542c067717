// The PXI Express link properties, through a PXI Express remote controller of another vendor
// (which reaches no SMBus), over the simulated system module and PCI bridge library: link
// counts, per-link values, the bridges above the link buses, and how often the system module is
// opened and asked.
#include "source/object_hierarchy/controllers/cPxieRemoteController.h"

#include "tests/source/object_hierarchy/controllers/controllerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace sys = nQZPXISYSEXPERT_4_0_1;
using nQZQUOBES100::tStatus;
using sys::cPxieRemoteController;

// These are the members that tControllerMachine::text puts after the controller item's name and
// parent, so the text starts with "flags" and has no outer braces. Its 260 is 3, the same number
// as the default chassis item.
constexpr const char* kController = R"("flags": 32, "attributes": {"256": "Acme", "257": "R",
    "259": 1, "265": 0, "260": 3, "282": "Remote", "bus": 10, "device": 0, "function": 0})";

class PxieLinks : public qztest::ControllerFixture {
protected:
    // The journal is cleared last, after the controller is initialised, so the counts of
    // moduleOpens and informationReads cover just what a test asks for afterwards and not the
    // reads of initialize.
    void startWith(const std::string& a_module,
                   const std::string& a_bridges = qztest::kLinkBridges) {
        qztest::tControllerMachine l_machine;
        l_machine.controller = kController;
        l_machine.module = a_module;
        l_machine.bridges = a_bridges;
        start(l_machine);
        m_pController = initialized<cPxieRemoteController>();
        qzsim_journalClear();
    }
    // The controller goes first because it was constructed on the fixture's cache and its deleter
    // still calls uninitialize. After the table test this runs once more on what that test has
    // already dropped, and the reset of an empty pointer then does nothing.
    void TearDown() override {
        m_pController.reset();
        ControllerFixture::TearDown();
    }
    IkzSysPropertyBag4* bag() const { return m_pController->getPropertyBag(); }
    bool holds(uint32_t a_tag) const { return qztest::holds(bag(), a_tag); }
    // One call of GetCount is taken as one opening of the system module.
    uint32_t moduleOpens() const {
        return qzsim_journalCalls(qztest::kSysModLibrary, "PXISA_SystemModule_GetCount");
    }
    uint32_t informationReads(uint32_t a_code) const {
        return qztest::journalCalls(qztest::kSysModLibrary, "PXISA_SystemModule_GetInformation",
                                    a_code);
    }

    qztest::tOwned<cPxieRemoteController> m_pController;
};

TEST_F(PxieLinks, CountsAndValuesOfTheLinks) {
    struct tCase {
        const char* name;
        std::string module;
        // The same code is expected from a refresh of the first bridge family, because without a
        // usable count there are no buses to look up bridges for. Counts of 2 and 4 answer 0,
        // while 0, 3 and all ones answer 1.
        int32_t countAnswer;               // of 0xB248000
        std::vector<uint32_t> buses;       // the link buses read
        // Which information code serves a link depends on the count. With four links, link i has
        // code 2 + i, so link 0 gets 1002 although codes 0 and 1 hold values too. With two links
        // it has code i, giving 1000 and 1001. With other counts code 0 serves each link, and a
        // count of all ones stops at four links.
        std::vector<uint32_t> information; // 0xB24A000 + i; none beyond
        // linkBridge derives the value as 0xA00 plus the bus, so bus 13 gives 0xA0D and bus 17
        // gives 0xA11.
        std::vector<uint32_t> bridgeA;     // 0xB24B000 + i
    };
    const tCase l_cases[] = {
        {"four links",
         qztest::kFourLinks,
         0,
         {5, 9, 13, 17},
         {1002, 1003, 1004, 1005},
         {0xA05, 0xA09, 0xA0D, 0xA11}},
        {"two links",
         R"("100": 2, "101": 5, "102": 9, "0": 1000, "1": 1001, "2": 1002)",
         0,
         {5, 9},
         {1000, 1001},
         {0xA05, 0xA09}},
        {"three links",
         R"("100": 3, "101": 5, "102": 9, "103": 13, "0": 1000, "1": 1001)",
         1,
         {},
         {1000, 1000, 1000},
         {}},
        {"no link", R"("100": 0, "0": 1000)", 1, {}, {}, {}},
        {"a count of all ones",
         R"("100": 4294967295, "0": 1000, "1": 1001)",
         1,
         {},
         {1000, 1000, 1000, 1000},
         {}},
    };
    // Each case builds its own machine and takes it down at the end of the body, so neither buses
    // nor bag contents carry over from one module to the next.
    for (const tCase& l_case : l_cases) {
        SCOPED_TRACE(l_case.name);
        startWith(l_case.module);
        // A second link of the count is no tag, but the buses are read for it.
        EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkCount + 1).code, 1);
        EXPECT_EQ(m_pController->getLinkBuses(), l_case.buses);
        EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkCount).code, l_case.countAnswer);
        if (l_case.countAnswer == 0) {
            EXPECT_EQ(qztest::longOf(bag(), sys::kTagLinkCount),
                      static_cast<int32_t>(l_case.buses.size()));
        } else {
            // A refused count leaves the tag out of the bag instead of storing a 0 or the odd
            // number itself.
            EXPECT_FALSE(holds(sys::kTagLinkCount));
        }

        // Asking any link refreshes them all.
        EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkInformation + 3).code, 0);
        // The loop runs to 5, one past the largest number of links, to show that a fifth tag is
        // not written. For two links it also shows that asking for link 3 succeeds without
        // creating that tag.
        for (uint32_t l_link = 0; l_link < 5; ++l_link) {
            if (l_link < l_case.information.size()) {
                EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkInformation + l_link),
                          l_case.information[l_link]);
            } else {
                EXPECT_FALSE(holds(sys::kTagLinkInformation + l_link)) << l_link;
            }
        }
        // The link tags never reach the next family.
        EXPECT_FALSE(holds(sys::kTagLinkBridgeA));

        // Link 2 is asked on purpose: with two links it lies beyond the last one, yet the refresh
        // answers 0 and fills links 0 and 1.
        EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeA + 2).code,
                  l_case.countAnswer);
        for (uint32_t l_link = 0; l_link < 4; ++l_link) {
            if (l_link < l_case.bridgeA.size()) {
                EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeA + l_link),
                          l_case.bridgeA[l_link]);
                // The other two families differ by a fixed step from the same bus: 0xC00 + 5 is
                // 0xA05 + 0x200, and 0x900 + 5 is 0xA05 - 0x100.
                EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeC + l_link).code, 0);
                EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeC + l_link),
                          l_case.bridgeA[l_link] + 0x200);
                EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeNine).code, 0);
                EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeNine + l_link),
                          l_case.bridgeA[l_link] - 0x100);
            } else {
                EXPECT_FALSE(holds(sys::kTagLinkBridgeA + l_link)) << l_link;
            }
        }
        m_pController.reset();
        ControllerFixture::TearDown();
    }
}

TEST_F(PxieLinks, ABridgeWithoutTheAttributeLeavesItsLinkAlone) {
    std::string l_bridges = qztest::kLinkBridges;
    // This must match the text linkBridge writes, character for character, with the value in
    // decimal (2569). If it did not, find would return npos and erase would throw
    // std::out_of_range.
    const std::string l_attribute = R"(, "0x20000A00": )" + std::to_string(0xA09);
    l_bridges.erase(l_bridges.find(l_attribute), l_attribute.size());
    startWith(qztest::kFourLinks, l_bridges);
    // The missing attribute shows in the status, but the pass goes on: links 2 and 3 come after
    // the gap at link 1 and still get their values.
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeA).code, 1);
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeA), 0xA05u);
    EXPECT_FALSE(holds(sys::kTagLinkBridgeA + 1));
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeA + 2), 0xA0Du);
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeA + 3), 0xA11u);
    // Each bridge that was opened was closed, and the session with them.
    EXPECT_EQ(qzsim_openHandles(qztest::kPciBrdLibrary, nullptr), 0u);
}

TEST_F(PxieLinks, ABridgeThatCannotBeFoundEndsThePass) {
    std::string l_bridges =
        qztest::linkBridge(5) + ", " + qztest::linkBridge(9) + ", " + qztest::linkBridge(17);
    startWith(qztest::kFourLinks, l_bridges);
    // The bridge of bus 13 is left out, so the pass stops at link 2. Link 3 stays empty although
    // the bridge of bus 17 exists, while the values stored before the stop remain.
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeA).code, -313005);
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkBridgeA + 1), 0xA09u);
    EXPECT_FALSE(holds(sys::kTagLinkBridgeA + 2));
    EXPECT_FALSE(holds(sys::kTagLinkBridgeA + 3));
    EXPECT_EQ(qzsim_openHandles(qztest::kPciBrdLibrary, nullptr), 0u);
}

TEST_F(PxieLinks, WithoutTheBridgeLibraryNothingIsStored) {
    startWith(qztest::kFourLinks);
    // The value is copied into a string because the setenv below may invalidate the pointer getenv
    // returned. The variable has to be set, as a null pointer cannot initialise a string.
    const std::string l_path = std::getenv("QZ_LIBRARY_PATH");
    setenv("QZ_LIBRARY_PATH", (m_folder / "nothing").c_str(), 1);
    // The path is put back right after this one call, before the checks, so that later library
    // lookups are unaffected. The system module does not depend on the change, since the registry
    // names it with its folder.
    const tStatus l_status = qztest::refreshed(*m_pController, sys::kTagLinkBridgeA);
    setenv("QZ_LIBRARY_PATH", l_path.c_str(), 1);
    EXPECT_EQ(l_status.code, -52005);
    EXPECT_FALSE(holds(sys::kTagLinkBridgeA));
    // The link buses were read all the same.
    EXPECT_EQ(m_pController->getLinkBuses(), (std::vector<uint32_t>{5, 9, 13, 17}));
}

TEST_F(PxieLinks, WithoutTheModuleDescriptorNoWrapperIsKept) {
    qztest::tControllerMachine l_machine;
    l_machine.controller = kController;
    // Replacing the chassis attributes drops 276, the module descriptor, which startWith cannot
    // do; hence the machine is built by hand here.
    l_machine.chassis = R"("260": 3, "282": "Chassis")";
    start(l_machine);
    m_pController = initialized<cPxieRemoteController>();
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkInformation).code,
              kQzPxiCfgApiErrAttributeNotFound);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkCount).code,
              kQzPxiCfgApiErrAttributeNotFound);
    EXPECT_EQ(m_pController->getSysModule(), nullptr);
}

TEST_F(PxieLinks, TheWrapperLastsOneRefreshCycleAndTheBusesTheObject) {
    startWith(qztest::kFourLinks);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkBridgeA).code, 0);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkInformation).code, 0);
    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkCount).code, 0);
    // Three separate refreshProperty calls share one wrapper, because a single-tag refresh does
    // not end the cycle.
    EXPECT_EQ(moduleOpens(), 1u);
    const std::shared_ptr<sys::cPxieSysModWrapper> l_pFirst = m_pController->getSysModule();
    ASSERT_NE(l_pFirst, nullptr);

    tStatus l_status;
    // refreshProperties ends the cycle: it still uses the first wrapper, as the count of 2 further
    // down shows, and then lets go of it.
    m_pController->refreshProperties({sys::kTagLinkInformation, sys::kTagLinkBridgeNine},
                                     &l_status);
    EXPECT_EQ(l_status.code, 0);
    EXPECT_EQ(m_pController->getSysModule(), nullptr);
    // A holder keeps its wrapper.
    EXPECT_EQ(l_pFirst.use_count(), 1);

    EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkInformation).code, 0);
    EXPECT_EQ(moduleOpens(), 2u);
    // The comparison is sound because l_pFirst keeps the old wrapper alive, so a new one cannot
    // reuse its address.
    EXPECT_NE(m_pController->getSysModule(), l_pFirst);
    // Code 100 is the count and 101 to 104 are the four buses. One read of each over two openings
    // shows that the controller keeps them when the wrapper goes.
    for (uint32_t l_code = 100; l_code <= 104; ++l_code) {
        EXPECT_EQ(informationReads(l_code), 1u) << l_code;
    }
}

TEST_F(PxieLinks, RefreshesOnOtherThreadsMeetTheEndOfACycle) {
    startWith(qztest::kFourLinks);
    std::atomic<bool> l_stop{false};
    std::vector<std::thread> l_threads;
    for (const uint32_t l_tag : {sys::kTagLinkInformation, sys::kTagLinkBridgeA}) {
        // The tag is captured by value because the loop variable ends with its iteration. The rest
        // is captured by reference, so the threads must be joined before this function returns.
        l_threads.emplace_back([&, l_tag] {
            while (!l_stop) {
                tStatus l_status;
                m_pController->refreshProperties({l_tag}, &l_status);
                EXPECT_EQ(l_status.code, 0);
            }
        });
    }
    for (int l_round = 0; l_round < 50; ++l_round) {
        // The checks here are EXPECT and not ASSERT: an early return would destroy joinable
        // threads, which terminates the process.
        EXPECT_EQ(qztest::refreshed(*m_pController, sys::kTagLinkInformation + 1).code, 0);
        // The result is dropped, as the point is to read the wrapper pointer while the other
        // threads are releasing it.
        static_cast<void>(m_pController->getSysModule());
    }
    l_stop = true;
    for (std::thread& l_thread : l_threads) {
        l_thread.join();
    }
    EXPECT_EQ(qztest::ulongOf(bag(), sys::kTagLinkInformation + 1), 1003u);
}

TEST_F(PxieLinks, DynamicTagsAreTheLinkFamiliesAndThePartNumber) {
    startWith(qztest::kFourLinks);
    std::set<uint32_t> l_tags;
    tStatus l_status;
    m_pController->addDynamicPropertyTags(l_tags, &l_status);
    EXPECT_EQ(l_status.code, 0);
    // A family is announced by its first tag alone, so kTagLinkInformation + 1 and the like must
    // not appear, even on a module of four links.
    EXPECT_EQ(l_tags, (std::set<uint32_t>{sys::kTagLinkCount, sys::kTagLinkBridgeC,
                                          sys::kTagLinkInformation, sys::kTagLinkBridgeA,
                                          sys::kTagLinkBridgeNine, sys::kTagAssemblyPartNumber}));
}

} // namespace
