// Vantor chassis over the simulated libraries: the CMC chassis fixture with a "QZ PXIe-1095" of
// family 4, whose CMC holds every attribute the Vantor chassis reads and writes, and the helpers
// of a host write.
//
//     m_cmc[qztest::cmcKey(0x20000220)] = "8";     // a CMC value, machine-file form
//     startVantor();
//     auto l_pChassis = initializedVantor();
//     tWrite l_write = write(l_pChassis, [](IkzSysPropertyBag4* a_pBag) { ... });
#pragma once

#include "tests/source/object_hierarchy/chassis/cmcChassisFixture.h"

#include "tests/support/ComRef.h"

#include "kzcom/CkzDynamicPropertyBag.h"
#include "source/object_hierarchy/chassis/cPxieVantorChassis.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qztest {

// The Vantor chassis with the protected parts of the CMC base in reach.
class tVantorChassis_ : public nQZPXISYSEXPERT_4_0_1::cPxieVantorChassis {
public:
    using cPxieVantorChassis::cPxieVantorChassis;
    using iCmcApiChassis::isKeepSessionOpen;
};

using tVantorPtr = std::unique_ptr<tVantorChassis_, tUninitializeAndDeleteChassis>;

// The code the system is delivered with (no registry setting in these tests).
inline constexpr char16_t kDeliveredAccessCode[] = u"Tq7Lm2Xw9Rb4Kd8Vn3Hs6Jf1Pz5Cg0Yt?Mu!Ew+Ok";

// A host write: what validation and apply answered.
struct tWrite {
    nQZPXISYSEXPERT_4_0_1::iObject::tTagList accepted;
    std::u16string message;
    int32_t validated = 0;
    int32_t applied = 0;
    bool flag = false;
};

class VantorChassisFixture : public CmcChassisFixture {
protected:
    VantorChassisFixture() {
        m_chassis.item = "chassis1";
        m_chassis.model = "QZ PXIe-1095";
        m_chassis.chassisNumber = 1;
        m_chassis.firmwareVersion = "1.2.0f3";
        m_chassis.fans = {{"Fan 1", 1200}};
        m_chassis.voltageSensors = {{"3.3 V", 3.3}, {"12 V", 12.0}};
        m_chassis.temperatureSensors = {{"Inlet", 24.0}, {"Absent", 0, 0}, {"Exhaust", 31.0}};
        m_chassis.leds = {0, 0, 0};
        // The group of 0x20000400: two instances.
        m_chassis.ledReleaseChecks = {0, 1};
        m_cmc = defaultCmc();
    }

    // What the CMC of a full Vantor chassis holds beside the builder's attributes.
    static std::map<std::string, std::string> defaultCmc() {
        std::map<std::string, std::string> l_cmc = {
            {cmcKey(0x1000050A), jsonQuoted("157432A-01L")},
            {cmcKey(0x2000021D), "39"},   // 0x27: profiles 1, 2, 4 and 0x20
            {cmcKey(0x20000250), "2055"}, // 0x807
            {cmcKey(0x2000021E), "0"},
            {cmcKey(0x2000021F), "0"},
            {cmcKey(0x20000220), "8"},
            {cmcKey(0x20000222), "0"},
            {cmcKey(0x2000021A, 1), "1234"},
            {cmcKey(0x2000021B, 1), "1000"},
            {cmcKey(0x2000021C, 1), "5000"},
            {cmcKey(0x20000223, 1), "500"},
            {cmcKey(0x20000251), "2"},
            {cmcKey(0x20000252), "2"},
            {cmcKey(0x20000253), "2"},
            {cmcKey(0x20000255), "0"},
            {cmcKey(0x20000257), "1"},
            {cmcKey(0x20000254), "1"},
            {cmcKey(0x20000408), "1"},
            {cmcKey(0x2000050C), "1"},
            {cmcKey(0x20000852), "65538"}, // 0x10002
            {cmcKey(0x20000853), "2"},
            {cmcKey(0x20000D00), "0"},
            {cmcKey(0x20000D01), "1"},
            {cmcKey(0x20000856), "1"},
            {cmcKey(0x20000987), "16909060"}, // 0x01020304
            {cmcKey(0x20000988), "84281096"}, // 0x05060708
            {cmcKey(0x60000989), R"({"i64": "-2"})"},
            {cmcKey(0x2000098A), "151653132"}, // 0x090A0B0C
            {cmcKey(0x20000A50), "7"},
            {cmcKey(0x40000A53), jsonDouble(1.5)},
            {cmcKey(0x50000A55), R"({"u64": "3792096000"})"},
            {cmcKey(0x50000A56), R"({"u64": "3823632000"})"},
            {cmcKey(0x20000A54), "0"},
            {cmcKey(0x10000A51), jsonQuoted("")},
            {cmcKey(0x10000A52), jsonQuoted("")},
            {cmcKey(0x10000995), jsonQuoted("")},
            {cmcKey(0x2000040A), "1"},
            {cmcKey(0x2000040B), "3"},
            {cmcKey(0x2000040F), "0"},
            {cmcKey(0x20000409), "0"},
            {cmcKey(0x20000410), "3"},
            {cmcKey(0x200001A0), "2"},
        };
        for (uint32_t l_i = 0; l_i < 2; ++l_i) {
            l_cmc[cmcKey(0x20000260 + l_i, 0)] = "10";
            l_cmc[cmcKey(0x20000260 + l_i, 1)] = "20";
            l_cmc[cmcKey(0x20000262 + l_i, 0)] = "30";
            l_cmc[cmcKey(0x20000262 + l_i, 1)] = "40";
            l_cmc[cmcKey(0x1010040C, l_i)] = jsonQuoted("Slot group " + std::to_string(l_i + 1));
            l_cmc[cmcKey(0x20100415, l_i)] = "1";
            l_cmc[cmcKey(0x20100416, l_i)] = std::to_string(100 + l_i);
            l_cmc[cmcKey(0x201001A3, l_i)] = std::to_string(l_i == 0 ? 1 : 0);
            l_cmc[cmcKey(0x101001A1, l_i)] = jsonQuoted("Aux " + std::to_string(l_i));
            l_cmc[cmcKey(0x401001A2, l_i)] = jsonDouble(2.5);
        }
        // Per present temperature and voltage instance its further values.
        for (uint32_t l_i = 0; l_i < 3; ++l_i) {
            l_cmc[cmcKey(0x40100004, l_i)] = jsonDouble(40.0 + l_i);
            l_cmc[cmcKey(0x40100003, l_i)] = jsonDouble(50.0 + l_i);
            l_cmc[cmcKey(0x20100010, l_i)] = "2";
            l_cmc[cmcKey(0x4010000E, l_i)] = jsonDouble(60.0);
            l_cmc[cmcKey(0x4010000D, l_i)] = jsonDouble(70.0);
            l_cmc[cmcKey(0x20100012, l_i)] = "1";
            l_cmc[cmcKey(0x20000007, l_i)] = "1500";
            l_cmc[cmcKey(0x40100011, l_i)] = jsonDouble(1.0);
        }
        for (uint32_t l_i = 0; l_i < 2; ++l_i) {
            l_cmc[cmcKey(0x40100104, l_i)] = jsonDouble(3.5);
            l_cmc[cmcKey(0x40100103, l_i)] = jsonDouble(3.1);
            l_cmc[cmcKey(0x2010010D, l_i)] = "7";
            l_cmc[cmcKey(0x4010010B, l_i)] = jsonDouble(3.6);
            l_cmc[cmcKey(0x4010010A, l_i)] = jsonDouble(3.0);
            l_cmc[cmcKey(0x2010010F, l_i)] = "1";
            l_cmc[cmcKey(0x20000107, l_i)] = "0";
            l_cmc[cmcKey(0x4010010E, l_i)] = jsonDouble(0.5);
        }
        l_cmc[cmcKey(0x20100221, 0)] = "3";
        return l_cmc;
    }

    // The machine with m_cmc in the chassis' CMC, the descriptions of family 4 with the LED
    // label id, and the cache.
    void startVantor(const std::function<void(tMachineJson&)>& a_extend = {}) {
        for (const auto& [l_key, l_value] : m_cmc) {
            m_chassis.cmcAttributes[l_key] = l_value;
        }
        tChassisDescriptions l_descriptions;
        l_descriptions.family = m_family;
        start(l_descriptions, a_extend);
        descriptionFolder().write("install/PXIe Chassis/" + m_chassis.model + ".ini",
                                  "[Chassis]\nVendor = " + m_chassis.vendor +
                                      "\nModel = " + m_chassis.model + "\nChassisLedLabelId = 7\n");
    }

    // The chassis constructed on this thread; a_LedPeriodMs for the LED thread.
    tVantorPtr makeVantor(int32_t a_expected = 0, uint32_t a_LedPeriodMs = 1000) {
        nQZQUOBES100::tStatus l_status;
        tVantorPtr l_pChassis(
            new tVantorChassis_(m_pCache.get(), item(), &l_status, a_LedPeriodMs));
        EXPECT_EQ(l_status.code, a_expected) << l_status.file << ":" << l_status.line;
        return l_pChassis;
    }
    tVantorPtr initializedVantor(uint32_t a_LedPeriodMs = 1000) {
        tVantorPtr l_pChassis = makeVantor(0, a_LedPeriodMs);
        nQZQUOBES100::tStatus l_status;
        l_pChassis->initialize(&l_status);
        EXPECT_EQ(l_status.code, 0) << l_status.file << ":" << l_status.line;
        return l_pChassis;
    }

    // A new host bag that a_fill writes into, with the caller's one reference.
    static IkzSysPropertyBag4*
    newWrittenBag(const std::function<void(IkzSysPropertyBag4*)>& a_fill) {
        nQZQUOBES100::tStatus l_status;
        IkzSysPropertyBag4* const l_pBag = sys::createPropertyBag(&l_status);
        EXPECT_EQ(l_status.code, 0);
        a_fill(l_pBag);
        return l_pBag;
    }
    // The host's two steps of a write; the apply only after an accepting validation.
    static tWrite write(sys::iObject& a_rObject,
                        const std::function<void(IkzSysPropertyBag4*)>& a_fill) {
        ComRef<IkzSysPropertyBag4> l_bag(newWrittenBag(a_fill));
        tWrite l_result;
        nQZQUOBES100::tStatus l_validated;
        a_rObject.setProperties(l_bag.get(), l_result.accepted, l_result.message, &l_validated);
        l_result.validated = l_validated.code;
        if (!l_validated.isError() && !l_result.accepted.empty()) {
            nQZQUOBES100::tStatus l_applied;
            a_rObject.applyProperties(l_bag.get(), l_result.accepted, l_result.flag, &l_applied);
            l_result.applied = l_applied.code;
        }
        return l_result;
    }
    // Enters privileged mode through the access code.
    static void enterPrivilegedMode(sys::iObject& a_rObject) {
        const tWrite l_write = write(a_rObject, [](IkzSysPropertyBag4* a_pBag) {
            a_pBag->SetString(sys::kTagAccessCode, kDeliveredAccessCode);
        });
        ASSERT_EQ(l_write.applied, 0);
        ASSERT_EQ(a_rObject.getPrivilegedMode(), 1u);
    }

    // The CMC's value of an attribute, as a number.
    uint64_t cmcValue(uint32_t a_id, uint32_t a_instance = 0) const {
        uint64_t l_value = 0;
        uint32_t l_type = 0;
        uint32_t l_size = sizeof l_value;
        EXPECT_EQ(qzsim_getAttribute(kCmcLibrary, m_chassis.descriptor().c_str(),
                                     cmcKey(a_id, a_instance).c_str(), &l_type, &l_value, &l_size),
                  kQzSimOk);
        return l_size == 4 ? static_cast<uint32_t>(l_value) : l_value;
    }
    void clearWriteLog() const {
        qzsim_removeAttribute(kCmcLibrary, m_chassis.descriptor().c_str(), "writeLog");
    }

    // CMC attributes by key, machine-file values; m_chassis' own are replaced by them.
    std::map<std::string, std::string> m_cmc;
    // "QZChassisArch" of the chassis description.
    int32_t m_family = 4;
};

} // namespace qztest
